#pragma once

#include "foundation/geometry/Geometry.h"

#include <cstdint>

namespace glimt::render {

// Which parts of a stage must be repainted: at most three rectangles in sub-pixels
// between calls (a fourth only inside an add), merged whenever that wastes no area, or
// the cheapest pair when a fourth arrives. The members a render surface keeps.
class DirtyRegion {
public:
    static constexpr int kMaxRectangles = 4;

    void setFactor(int32_t factor) { m_factor = factor; }
    // The stage: the canvas in sub-pixels, or 2000 x 2000 pixels without a canvas.
    void setStage(int32_t widthPixels, int32_t heightPixels, bool hasCanvas);
    void setActive(bool active) { m_active = active; }
    void setBitmapDrawing(bool drawing) { m_bitmapDrawing = drawing; }

    // grow: the rectangle is widened by twice the factor on every side first.
    void invalidateRect(const foundation::SRECT& rect, bool grow);
    void invalidateAll();
    // Merges without waste, then splits overlapping pairs so that nothing is painted twice.
    void finish();
    void clear();

    int count() const { return m_count; }
    const foundation::SRECT& rect(int index) const { return m_rects[index]; }
    const foundation::SRECT& bounds() const { return m_bounds; }
    const foundation::SRECT& stage() const { return m_stage; }

    // One merge step over a region of count rectangles; true when two were merged.
    static bool mergeRegionOnce(bool forced, int& count, foundation::SRECT* rects, int64_t* areas);
    static void finishRegion(int& count, foundation::SRECT* rects, int64_t* areas);

private:
    int32_t m_factor { 1 };
    foundation::SRECT m_stage { 0, 2000, 0, 2000 };
    foundation::SRECT m_bounds { foundation::SRECT::empty() };
    int m_count { 0 };
    int64_t m_areas[kMaxRectangles] {};
    foundation::SRECT m_rects[kMaxRectangles] {};
    bool m_active { true };
    bool m_bitmapDrawing { false };
};

// Rectangle and point conversions between sub-pixels and device pixels.
foundation::SRECT shrinkByFactor(const foundation::SRECT& rect, int32_t factor);
foundation::SPOINT toSubpixels(foundation::SPOINT point, int32_t factor);
foundation::SPOINT toDevicePoint(foundation::SPOINT point, int32_t factor);

} // namespace glimt::render
