/*
 * Gathers the rectangles of a stage that must be repainted and turns them into a short list with
 * little double painting. Each add is clipped to the stage, appended and followed by one merge
 * step; finish() then merges and splits what is left, and clear() starts the next round. The merge
 * and split steps are static and work on the caller's arrays, with areas[i] kept equal to the area
 * of rects[i]. The factor must be set before the stage, which is scaled only once, when it is set.
 */
#include "render/software/DirtyRegion.h"

#include <algorithm>

namespace glimt::render {

namespace {

int64_t areaOf(const foundation::SRECT& r)
{
    if (r.isEmpty())
        return 0;
    return (int64_t(r.xmax) - r.xmin) * (int64_t(r.ymax) - r.ymin);
}

int32_t shiftOf(int32_t factor)
{
    switch (factor) {
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 16:
        return 4;
    default:
        return 0;
    }
}

// Saturates instead of wrapping, so widening a rectangle near the int32 limits cannot turn it
// inside out.
int32_t grown(int32_t v, int64_t by)
{
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(v) + by, INT32_MIN, INT32_MAX));
}

} // namespace

void DirtyRegion::setStage(int32_t widthPixels, int32_t heightPixels, bool hasCanvas)
{
    int64_t width = hasCanvas ? widthPixels : 2000;
    int64_t height = hasCanvas ? heightPixels : 2000;
    auto scaled = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v * m_factor, 0, INT32_MAX)); };
    m_stage = { 0, scaled(width), 0, scaled(height) };
}

void DirtyRegion::invalidateRect(const foundation::SRECT& input, bool grow)
{
    if (!m_active || m_bitmapDrawing)
        return;
    foundation::SRECT r = input;
    if (grow) {
        // Tested before widening, since moved edges could make an empty rectangle look like a real
        // one.
        if (r.isEmpty())
            return;
        // At factor 4 this is 8 sub-pixels, two device pixels: 100..200 becomes 92..208.
        int64_t by = 2 * int64_t(m_factor);
        r = { grown(r.xmin, -by), grown(r.xmax, by), grown(r.ymin, -by), grown(r.ymax, by) };
    }
    if (r.isEmpty() || r.xmax < r.xmin || r.ymax < r.ymin)
        return;
    // Edges that merely touch count as meeting, so the clipped rectangle may have zero width or
    // height.
    if (!(m_stage.xmax >= r.xmin && r.xmax >= m_stage.xmin && m_stage.ymax >= r.ymin && r.ymax >= m_stage.ymin))
        return;
    foundation::SRECT clipped { std::max(r.xmin, m_stage.xmin), std::min(r.xmax, m_stage.xmax), std::max(r.ymin, m_stage.ymin),
        std::min(r.ymax, m_stage.ymax) };
    m_rects[m_count] = clipped;
    m_bounds = foundation::rectUnion(m_bounds, clipped);
    m_areas[m_count] = areaOf(clipped);
    ++m_count;
    // Forced at four entries, which leaves three, so the next add has a free slot.
    mergeRegionOnce(m_count == kMaxRectangles, m_count, m_rects, m_areas);
}

void DirtyRegion::invalidateAll()
{
    m_count = 0;
    // The growth is clipped away again, leaving the stage itself as the one rectangle.
    invalidateRect(m_stage, true);
}

void DirtyRegion::finish()
{
    finishRegion(m_count, m_rects, m_areas);
}

void DirtyRegion::clear()
{
    m_count = 0;
    m_bounds = foundation::SRECT::empty();
}

// Cost is the union's area minus both areas. Unforced, only a negative cost merges: 10 x 10
// squares overlapping by half cost 150 - 200 = -50 and merge, while two side by side cost 0 and
// stay apart. Forced, the cheapest pair merges whatever its cost.
bool DirtyRegion::mergeRegionOnce(bool forced, int& count, foundation::SRECT* rects, int64_t* areas)
{
    if (count < 2)
        return false;
    int64_t best = forced ? INT64_MAX : 0;
    int first = -1, second = -1;
    for (int i = 0; i < count; ++i) {
        for (int k = i + 1; k < count; ++k) {
            int64_t cost = areaOf(foundation::rectUnion(rects[i], rects[k])) - areas[i] - areas[k];
            if (cost < best) {
                best = cost;
                first = i;
                second = k;
            }
        }
    }
    if (first < 0)
        return false;
    rects[first] = foundation::rectUnion(rects[first], rects[second]);
    areas[first] = areaOf(rects[first]);
    for (int k = second; k + 1 < count; ++k) {
        rects[k] = rects[k + 1];
        areas[k] = areas[k + 1];
    }
    --count;
    return true;
}

void DirtyRegion::finishRegion(int& count, foundation::SRECT* rects, int64_t* areas)
{
    while (mergeRegionOnce(false, count, rects, areas)) { }
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            foundation::SRECT& a = rects[i];
            foundation::SRECT& b = rects[j];
            bool overlap = a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
            if (!overlap)
                continue;
            const foundation::SRECT& upper = a.ymin < b.ymin ? a : b;
            const foundation::SRECT& lower = a.ymax > b.ymax ? a : (b.ymax > a.ymax ? b : a);
            int32_t top = std::min(a.ymin, b.ymin), top2 = std::max(a.ymin, b.ymin);
            int32_t bottom1 = std::min(a.ymax, b.ymax), bottom = std::max(a.ymax, b.ymax);
            // The bands are copies because upper and lower refer to a and b, which are overwritten
            // below.
            foundation::SRECT t { upper.xmin, upper.xmax, top, top2 };
            foundation::SRECT m { std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), top2, bottom1 };
            foundation::SRECT l { lower.xmin, lower.xmax, bottom1, bottom };
            foundation::SRECT tm = foundation::rectUnion(t, m), mb = foundation::rectUnion(m, l);
            // The middle band joins the neighbour that wastes less. Squares 0..10 and 5..15 on
            // both axes give bands of 50, 75 and 50; both gains are -25, and the tie joins the
            // middle to the lower band.
            int64_t gain1 = areaOf(t) + areaOf(m) - areaOf(tm);
            int64_t gain2 = areaOf(m) + areaOf(l) - areaOf(mb);
            if (gain1 > gain2) {
                a = tm;
                b = l;
            } else {
                a = t;
                b = mb;
            }
            areas[i] = areaOf(a);
            areas[j] = areaOf(b);
        }
    }
}

foundation::SRECT shrinkByFactor(const foundation::SRECT& rect, int32_t factor)
{
    int32_t shift = shiftOf(factor);
    if (rect.isEmpty() || shift == 0)
        return rect;
    return { rect.xmin >> shift, rect.xmax >> shift, rect.ymin >> shift, rect.ymax >> shift };
}

foundation::SPOINT toSubpixels(foundation::SPOINT point, int32_t factor)
{
    // Multiplied unsigned because signed overflow is undefined; large values wrap.
    return { static_cast<int32_t>(static_cast<uint32_t>(point.x) * static_cast<uint32_t>(factor)),
        static_cast<int32_t>(static_cast<uint32_t>(point.y) * static_cast<uint32_t>(factor)) };
}

foundation::SPOINT toDevicePoint(foundation::SPOINT point, int32_t factor)
{
    int32_t shift = shiftOf(factor);
    // The shift rounds down, also below zero: -5 at factor 4 gives -2.
    return { point.x >> shift, point.y >> shift };
}

} // namespace glimt::render
