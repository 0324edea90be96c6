#pragma once

// Where the stage picture lands on a display's surface: the whole surface outside full screen;
// in full screen the source rectangle scaled to fit the surface, centred, with the bars left
// over on its two sides (or above and below).

#include <cstdint>

namespace glimt::render {

// Pixel rectangles as the renderer keeps them: x from xmin to xmax, y from ymin to ymax.
struct LayoutRect {
    int32_t xmin { 0 };
    int32_t xmax { 0 };
    int32_t ymin { 0 };
    int32_t ymax { 0 };
    bool isEmpty() const { return xmax <= xmin || ymax <= ymin; }
};

struct DisplayLayout {
    LayoutRect source;
    LayoutRect destination;
    // The letterbox bars with an area, first `barCount` of them.
    LayoutRect bars[2];
    int barCount { 0 };
};

// The full-screen source is unset when its xmin is this value.
constexpr int32_t kUnsetFullScreenSource = 0x7ffffff;

// Outside full screen the surface (width x height) shows the picture whole. In full screen
// the surface is the screen's (width x height too), and `fullScreenSource` is the stage area
// shown there (unset: the whole surface).
DisplayLayout computeDisplayLayout(int32_t width, int32_t height, bool fullScreen, const LayoutRect& fullScreenSource);

} // namespace glimt::render
