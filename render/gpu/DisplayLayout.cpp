/*
 * Fits a source picture into a surface by applying the smaller of the two axis scales to both
 * axes, then turns what remains into at most two bars. It keeps no state between calls.
 */
#include "render/gpu/DisplayLayout.h"

#include <cmath>

namespace glimt::render {

DisplayLayout computeDisplayLayout(int32_t width, int32_t height, bool fullScreen, const LayoutRect& fullScreenSource)
{
    DisplayLayout layout;
    LayoutRect whole { 0, width, 0, height };
    if (!fullScreen || fullScreenSource.xmin == kUnsetFullScreenSource) {
        layout.source = whole;
        layout.destination = whole;
        return layout;
    }
    int32_t sourceWidth = fullScreenSource.xmax - fullScreenSource.xmin;
    int32_t sourceHeight = fullScreenSource.ymax - fullScreenSource.ymin;
    layout.source = { 0, sourceWidth, 0, sourceHeight };
    // An empty or inverted source has no usable scale and could divide by zero below, so it gets
    // the whole surface and no bars.
    if (sourceWidth <= 0 || sourceHeight <= 0) {
        layout.destination = whole;
        return layout;
    }
    // The comparison is made in single precision: a source of the screen's own shape fits
    // by its height, with no bars.
    float widthScale = float(width) / float(sourceWidth);
    bool heightLimits = !(widthScale < float(height) / float(sourceHeight));
    LayoutRect candidates[2];
    if (heightLimits) {
        // An 800x600 source on 1920x1080 scales by 2.4 across and 1.8 down, so the height limits:
        // the picture is 1440 wide, from 240 to 1680, with a 240 bar on each side.
        int32_t scaled = int32_t(std::lrintf(float(height) / float(sourceHeight) * float(sourceWidth)));
        int32_t left = (width - scaled) / 2;
        layout.destination = { left, scaled + left, 0, height };
        candidates[0] = { 0, layout.destination.xmin, 0, height };
        candidates[1] = { layout.destination.xmax, width, 0, height };
    } else {
        int32_t scaled = int32_t(std::lrintf(widthScale * float(sourceHeight)));
        int32_t top = (height - scaled) / 2;
        layout.destination = { 0, width, top, scaled + top };
        candidates[0] = { 0, width, 0, layout.destination.ymin };
        candidates[1] = { 0, width, layout.destination.ymax, height };
    }
    for (const LayoutRect& bar : candidates) {
        // An exact fit makes both candidates empty, so barCount stays 0.
        if (!bar.isEmpty())
            layout.bars[layout.barCount++] = bar;
    }
    return layout;
}

} // namespace glimt::render
