#pragma once

#include <cstdint>

// Where the stage lands on a screen: the source and destination rectangles of a presented
// frame (letterboxed in full screen), the colour-space codes of video surfaces, and the
// power-of-two texture a frame of a size is uploaded into.
namespace platform::window {

// Integer rectangle as the display code writes it: xmin, xmax, ymin, ymax.
struct LayoutRect {
    int32_t xmin { 0 };
    int32_t xmax { 0 };
    int32_t ymin { 0 };
    int32_t ymax { 0 };

    int32_t width() const { return xmax - xmin; }
    int32_t height() const { return ymax - ymin; }
    bool isEmpty() const { return xmax <= xmin || ymax <= ymin; }
    bool operator==(const LayoutRect&) const = default;
};

// The marker of an unset full-screen source rectangle (its xmin).
constexpr int32_t kUnsetSourceRect = 0x7ffffff;

struct ScreenLayout {
    LayoutRect source;
    LayoutRect destination;
    LayoutRect bars[2];
    int32_t barCount { 0 };
    int32_t surfaceWidth { 0 };
    int32_t surfaceHeight { 0 };
};

// Outside full screen the whole surface is both source and destination. In full screen the
// surface is the screen (screenWidth x screenHeight) and a full-screen source rectangle, when
// set, is scaled to fit it keeping its aspect, centred, with the two bars beside or above and
// below it (bars without area are left out).
ScreenLayout computeLayout(int32_t surfaceWidth, int32_t surfaceHeight, bool fullScreen, int32_t screenWidth,
    int32_t screenHeight, const LayoutRect& fullScreenSource);

// Colour-space codes: 0 "BT.601", 1 "BT.709", 2 "SMP240M", 3 "USFCC", 4 "Custom", 5 "Unknown",
// 6 "RGB"; 16 to 20 the first five in full range.
int32_t colorSpaceCode(int32_t type, bool fullRange);
// The colour spaces a screen offers, by index (0 to 8); false past the last.
bool colorSpaceAt(int32_t index, int32_t& code);
// The name of a code ("BT.709 full range"...), "Unknown" for any other.
const char* colorSpaceName(int32_t code);

// The texture a frame is uploaded into: the next powers of two at or above its size, and the
// share of the texture the frame covers.
struct TextureFit {
    int32_t width { 0 };
    int32_t height { 0 };
    float u { 0 };
    float v { 0 };
};
TextureFit textureFit(int32_t contentWidth, int32_t contentHeight);

} // namespace platform::window
