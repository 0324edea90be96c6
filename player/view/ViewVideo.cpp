/*
 * Does the arithmetic and pixel work of stage video on plain values and buffers. For a frame
 * update, each entry's viewport is mapped to a device rectangle, the entries with a plane are
 * sorted by depth, and the target is asked to take them in that order. The source rectangle of a
 * picture is worked out separately from its size, pan and zoom. The functions hold no state
 * between calls: results go into the entries, the returned values or the caller's buffer.
 */
#include "player/view/ViewVideo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace player {

namespace {

constexpr int32_t kUnset = 0x7FFFFFF;
constexpr double kLimitedRangeScale = 0.8784314;
constexpr double kCoefficientTolerance = 0.0001;

} // namespace

foundation::SRECT viewportToDeviceRect(
    const foundation::MATRIX& deviceMatrix, const StageViewport& viewport, bool visible)
{
    if (!visible || viewport.right <= viewport.left || viewport.bottom <= viewport.top)
        return foundation::SRECT::empty();
    // Only the four coefficients are scaled, as the translation is already in device units. With a
    // coefficient a of 0.05, b and c of 0 and tx of 5, stage pixels 10 to 110 land on 15 to 115.
    double a = deviceMatrix.getA() * 20;
    double b = deviceMatrix.getB() * 20;
    double c = deviceMatrix.getC() * 20;
    double d = deviceMatrix.getD() * 20;
    double tx = deviceMatrix.tx;
    double ty = deviceMatrix.ty;
    double xs[4];
    double ys[4];
    const double cornersX[4] = { viewport.left, viewport.right, viewport.left, viewport.right };
    const double cornersY[4] = { viewport.top, viewport.top, viewport.bottom, viewport.bottom };
    for (int i = 0; i < 4; ++i) {
        xs[i] = a * cornersX[i] + c * cornersY[i] + tx;
        ys[i] = b * cornersX[i] + d * cornersY[i] + ty;
        if (xs[i] == kUnset || ys[i] == kUnset)
            return foundation::SRECT { kUnset, kUnset, kUnset, kUnset };
    }
    // Taking the extremes of four corners keeps the box right under rotation or mirroring, where
    // the left edge of the viewport need not be the smallest x.
    auto [minX, maxX] = std::minmax_element(xs, xs + 4);
    auto [minY, maxY] = std::minmax_element(ys, ys + 4);
    return foundation::SRECT { int32_t(std::lrint(*minX)), int32_t(std::lrint(*maxX)), int32_t(std::lrint(*minY)),
        int32_t(std::lrint(*maxY)) };
}

namespace {

// The start and length of the shown part along one edge of size frame.
std::pair<int32_t, int32_t> shownSpan(int32_t frame, double pan, double zoom)
{
    if (frame <= 0)
        return { 0, 0 };
    // Zoom and pan are kept within 1..16 and -1..1 by their setters; anything else shows the
    // whole frame rather than a part outside it.
    if (!(zoom >= 1))
        zoom = 1;
    if (!(pan >= -1 && pan <= 1))
        pan = 0;
    // At least one pixel remains even when the zoom exceeds the frame size. A frame of 101 at zoom
    // 2 shows 50 pixels.
    int32_t length = std::max(int32_t(double(frame) / zoom), 1);
    // The margin is halved in doubles, so that pan 1 reaches the far edge when it is odd.
    double margin = double(frame - length) / 2;
    // For that frame the margin is 25.5: pan -1 starts at 0, pan 0 at 25 and pan 1 at 51, so the
    // span ends exactly at 101. The clamp keeps the span inside the frame.
    int32_t start = std::clamp(int32_t(margin * (1 + pan)), 0, frame - length);
    return { start, length };
}

} // namespace

foundation::SRECT videoSourceRect(int32_t width, int32_t height, StageVideoPoint pan, StageVideoPoint zoom)
{
    auto [left, w] = shownSpan(width, pan.x, zoom.x);
    auto [top, h] = shownSpan(height, pan.y, zoom.y);
    return foundation::SRECT { left, left + w, top, top + h };
}

StageVideoUpdate updateStageVideoPlanes(std::vector<StageVideoEntry>& entries, const foundation::MATRIX& deviceMatrix,
    VideoPlaneTarget& target, bool disableHardwarePlanes, size_t planeCount)
{
    std::vector<size_t> order;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Rectangles are refreshed for entries without a plane too; their orderIndex keeps its
        // earlier value.
        entries[i].deviceRect = viewportToDeviceRect(deviceMatrix, entries[i].viewport, entries[i].visible);
        if (entries[i].hasPlane)
            order.push_back(i);
    }
    // An exchange sort that stops after a pass without exchanges keeps equal depths in list order.
    for (bool exchanged = true; exchanged;) {
        exchanged = false;
        for (size_t k = 1; k < order.size(); ++k) {
            // The strict comparison leaves equal depths alone, which keeps list order and lets the
            // loop end. Depths 5, 2, 2 give the order 1, 2, 0.
            if (entries[order[k - 1]].depth > entries[order[k]].depth) {
                std::swap(order[k - 1], order[k]);
                exchanged = true;
            }
        }
    }
    StageVideoUpdate update;
    for (size_t k = 0; k < order.size(); ++k) {
        entries[order[k]].orderIndex = int32_t(k);
        // When hardware planes are disabled, attach is not called at all. Only a refusal at k 0,
        // the lowest depth, selects the software path; refusals further on leave no trace in the
        // result.
        bool taken = !disableHardwarePlanes && target.attach(order[k], k);
        if (k == 0 && !taken)
            update.firstVideoPlane = int32_t(order[k]);
    }
    for (size_t k = order.size(); k < planeCount; ++k)
        target.detach(k);
    // This is the number of indexes handled, not of planes taken; the view uses it later as the
    // range to detach.
    update.attachedCount = planeCount;
    return update;
}

YuvMatrix chooseYuvMatrix(double coefficient, bool limitedRange)
{
    // The scale is applied before matching, so a limited range coefficient of 2.1124 becomes about
    // 1.8556 and selects BT709. Anything outside both tolerances, NaN included, ends at BT601.
    if (limitedRange)
        coefficient *= kLimitedRangeScale;
    if (std::fabs(coefficient - 1.8556) <= kCoefficientTolerance)
        return YuvMatrix::BT709;
    if (std::fabs(coefficient - 1.826) <= kCoefficientTolerance)
        return YuvMatrix::SMPTE240M;
    return YuvMatrix::BT601;
}

void copyVideoRows(uint8_t* destination, size_t destinationRowBytes, const uint8_t* source, size_t sourceStride,
    int32_t width, int32_t height, bool source24Bit)
{
    if (!destination || !source || width <= 0 || height <= 0)
        return;
    for (int32_t row = 0; row < height; ++row) {
        // The row is widened before multiplying, so offsets in large bitmaps do not overflow 32
        // bits. Each side steps by its own row length, which lets either have padding.
        uint8_t* out = destination + size_t(row) * destinationRowBytes;
        const uint8_t* in = source + size_t(row) * sourceStride;
        if (!source24Bit) {
            std::memcpy(out, in, size_t(width) * 4);
            continue;
        }
        for (int32_t x = 0; x < width; ++x)
            std::memcpy(out + size_t(x) * 4, in + size_t(x) * 3, 3);
    }
}

void markClearedPlane(uint8_t* pixels, size_t rowBytes, int32_t width, int32_t height)
{
    static const uint8_t kMarker[4] = { 0xFF, 0x00, 0x00, 0xFF };
    // Width 9 and height 5 are the smallest sizes for which the marker stays inside the plane. At
    // width 9 the two runs are pixels 1 to 4 and 4 to 7, sharing one pixel; at width 640 they are
    // 1 to 4 and 635 to 638.
    if (!pixels || width < 9 || height < 5)
        return;
    for (int32_t row = 1; row <= 4; ++row) {
        uint8_t* line = pixels + size_t(row) * rowBytes;
        for (int32_t start : { 1, width - 5 }) {
            for (int32_t x = start; x < start + 4; ++x)
                std::memcpy(line + size_t(x) * 4, kMarker, 4);
        }
    }
}

const char* buttonStateName(int32_t state, bool upWhenSixteen)
{
    switch (state) {
    case 10:
    case 15:
        return "_down";
    case 11:
    case 13:
        return "_over";
    case 12:
    case 14:
        return "_up";
    case 16:
        return upWhenSixteen ? "_up" : "_over";
    default:
        return nullptr;
    }
}

bool isButtonStateCode(int32_t state)
{
    // Accepts more codes than have a label: 0 to 9 and 18 are valid here yet get null from
    // buttonStateName, while 17 is refused.
    return (state >= 0 && state <= 16) || state == 18;
}

} // namespace player
