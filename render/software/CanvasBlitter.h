#pragma once

#include "bitmap/Canvas.h"
#include "bitmap/SBitmapCore.h"
#include "foundation/geometry/Geometry.h"
#include "render/commands/ColorTransform.h"

#include <cstdint>

namespace glimt::bitmap {
class BandWorkers;
}

namespace glimt::render {

// The source of a pixel copy: a canvas or a bitmap core, with its size and canvas format
// (0 = 5-5-5, 1 = opaque 32-bit, 2 = premultiplied ARGB). copyPixels clips the rectangles,
// converts between formats row by row (optionally through a separate alpha source) and
// cuts copies of more than kBandMinimumPixels pixels into row bands for idle workers.
class CanvasBlitter {
public:
    static constexpr int64_t kBandMinimumPixels = 65536;
    static constexpr int kMaxBandWorkers = 15;

    explicit CanvasBlitter(bitmap::Canvas* canvas);
    // A bitmap core source; its bits stay locked while the blitter lives.
    explicit CanvasBlitter(bitmap::SBitmapCore* core);
    ~CanvasBlitter();
    CanvasBlitter(const CanvasBlitter&) = delete;
    CanvasBlitter& operator=(const CanvasBlitter&) = delete;

    // Copies the source rectangle to the destination point; alpha, when given with its
    // point, multiplies the source by its alpha first. replace copies premultiplied pixels
    // as they are instead of blending them source-over. Returns false when nothing was
    // copied; the clipped destination rectangle goes to destinationOut.
    bool copyPixels(bitmap::Canvas* destination, const foundation::SRECT& sourceRect, foundation::SPOINT destinationPoint,
        bitmap::Canvas* alpha = nullptr, const foundation::SPOINT* alphaPoint = nullptr, bool replace = false,
        foundation::SRECT* destinationOut = nullptr, bitmap::BandWorkers* workers = nullptr);
    // One band of a copy, the rectangles already clipped and the canvases locked.
    void copyRows(bitmap::Canvas* destination, const foundation::SRECT& sourceRect, const foundation::SRECT& destinationRect,
        bitmap::Canvas* alpha, const foundation::SRECT& alphaRect, bool replace);
    bool sourceHasPixels() const;

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    uint32_t format() const { return m_format; }
    // How many workers took bands in the last copy.
    int lastBandCount() const { return m_lastBandCount; }

private:
    const uint8_t* sourceRow(int32_t x, int32_t y) const;

    bitmap::Canvas* m_canvas { nullptr };
    bitmap::SBitmapCore* m_core { nullptr };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    uint32_t m_format { 2 };
    int m_lastBandCount { 0 };
};

// Clips a copy: the source rectangle to the source, the destination (the point moved by
// what the source lost) to the destination, and the source again by what the destination
// lost. True when both results are non-empty and of equal size.
bool clipCopyRects(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight,
    const foundation::SRECT& sourceRect, foundation::SPOINT destinationPoint, foundation::SRECT& sourceOut, foundation::SRECT& destinationOut);

// Scales each premultiplied pixel of row by the alpha of the matching alpha pixel.
void multiplyByAlpha(uint32_t* row, const uint32_t* alphaRow, int32_t count);

// Fills a rectangle of a 32-bit canvas with a colour (a 16-bit canvas is left alone).
void fillCanvasRect(bitmap::Canvas* canvas, const foundation::SRECT& rect, uint32_t colour);

// Applies a colour transform to a rectangle of a 32-bit canvas, the rows cut into one band
// per idle worker plus the calling thread's (no minimum area). An alpha-only multiplier
// scales every byte of the premultiplied pixels; other transforms go through channel
// tables (un-premultiplied first when the result may be translucent).
void applyCanvasColourTransform(bitmap::Canvas* canvas, const foundation::SRECT& rect, const glimt::render::ColorTransform& transform,
    bitmap::BandWorkers* workers = nullptr);
// One band of it on the calling thread; the canvas must be locked.
void applyCanvasColourTransformBand(bitmap::Canvas* canvas, const foundation::SRECT& rect, const glimt::render::ColorTransform& transform);

// Moves a canvas's content right by dx and down by dy; what is uncovered keeps its pixels.
void scrollCanvas(bitmap::Canvas* canvas, int32_t dx, int32_t dy);
// The same over pixels of the given size in bytes.
void scrollPixels(uint8_t* bits, int32_t rowBytes, int32_t width, int32_t height, int bytes, int32_t dx, int32_t dy);

} // namespace glimt::render
