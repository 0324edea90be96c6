/*
 * Works out frame geometry, colour-space codes and texture sizes with functions that keep no state
 * between calls. computeLayout returns early when nothing needs scaling, and otherwise fits the
 * source and derives the bars from the result. The colour-space functions share one numbering, in
 * which full range adds 16.
 */
#include "platform/window/ScreenLayout.h"

#include <cmath>

namespace platform::window {

ScreenLayout computeLayout(int32_t surfaceWidth, int32_t surfaceHeight, bool fullScreen, int32_t screenWidth,
    int32_t screenHeight, const LayoutRect& fullScreenSource)
{
    ScreenLayout layout;
    if (!fullScreen) {
        layout.source = layout.destination = { 0, surfaceWidth, 0, surfaceHeight };
        layout.surfaceWidth = surfaceWidth;
        layout.surfaceHeight = surfaceHeight;
        return layout;
    }
    const int32_t W = screenWidth, H = screenHeight;
    layout.surfaceWidth = W;
    layout.surfaceHeight = H;
    int32_t sw = fullScreenSource.width(), sh = fullScreenSource.height();
    // An unset or empty source shows the whole screen: nothing to scale against.
    if (fullScreenSource.xmin == kUnsetSourceRect || sw <= 0 || sh <= 0) {
        layout.source = layout.destination = { 0, W, 0, H };
        return layout;
    }
    layout.source = { 0, sw, 0, sh };
    float across = static_cast<float>(W) / sw;
    float down = static_cast<float>(H) / sh;
    // The smaller ratio wins, so the scaled source fits both ways. A 400x300 source on 1920x1080
    // gives across 4.8 and down 3.6: height limits, the width becomes 1440 and left 240. Equal
    // ratios also count as height-limited.
    bool heightLimits = !(across < down);
    if (heightLimits) {
        int32_t scaled = static_cast<int32_t>(std::lrintf(down * sw));
        int32_t left = (W - scaled) / 2; // C division truncates toward zero, as a negative odd difference needs
        layout.destination = { left, scaled + left, 0, H };
    } else {
        int32_t scaled = static_cast<int32_t>(std::lrintf(across * sh));
        int32_t top = (H - scaled) / 2;
        layout.destination = { 0, W, top, scaled + top };
    }
    const LayoutRect& d = layout.destination;
    LayoutRect candidates[2];
    // The bars are what the destination leaves uncovered: in the 1920x1080 example, x from 0 to
    // 240 and from 1680 to 1920.
    if (heightLimits) {
        candidates[0] = { 0, d.xmin, d.ymin, d.ymax };
        candidates[1] = { d.xmax, W, d.ymin, d.ymax };
    } else {
        candidates[0] = { d.xmin, d.xmax, 0, d.ymin };
        candidates[1] = { d.xmin, d.xmax, d.ymax, H };
    }
    for (const LayoutRect& bar : candidates) {
        if (!bar.isEmpty())
            layout.bars[layout.barCount++] = bar;
    }
    return layout;
}

int32_t colorSpaceCode(int32_t type, bool fullRange)
{
    // Type 4 ends here too, and the full-range flag is ignored for such types.
    if (type < 0 || type > 3)
        return 5;
    return type + (fullRange ? 16 : 0);
}

bool colorSpaceAt(int32_t index, int32_t& code)
{
    // Each type's plain code precedes its full-range one; 4, 5 and 20 are not offered.
    static const int32_t codes[] = { 0, 16, 1, 17, 2, 18, 3, 19, 6 };
    if (index < 0 || index >= static_cast<int32_t>(sizeof codes / sizeof codes[0]))
        return false;
    code = codes[index];
    return true;
}

const char* colorSpaceName(int32_t code)
{
    static const char* const names[] = { "BT.601", "BT.709", "SMP240M", "USFCC", "Custom", "Unknown", "RGB" };
    static const char* const fullRangeNames[]
        = { "BT.601 full range", "BT.709 full range", "SMP240M full range", "USFCC full range", "Custom full range" };
    if (code >= 0 && code <= 6)
        return names[code];
    if (code >= 16 && code <= 20)
        return fullRangeNames[code - 16];
    return "Unknown";
}

namespace {

int32_t nextPowerOfTwo(int32_t value)
{
    // Values of 1 or less give 1, and stopping at 2^30 keeps the shift from overflowing.
    int32_t power = 1;
    while (power < value && power < (1 << 30))
        power <<= 1;
    return power;
}

} // namespace

TextureFit textureFit(int32_t contentWidth, int32_t contentHeight)
{
    TextureFit fit;
    fit.width = nextPowerOfTwo(contentWidth);
    fit.height = nextPowerOfTwo(contentHeight);
    // Content of 640x480 gets a 1024x512 texture, so u is 0.625 and v is 0.9375; the cast avoids
    // integer division.
    fit.u = static_cast<float>(contentWidth) / fit.width;
    fit.v = static_cast<float>(contentHeight) / fit.height;
    return fit;
}

} // namespace platform::window
