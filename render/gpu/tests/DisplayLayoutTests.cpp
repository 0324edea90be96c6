/*
 * Runs computeDisplayLayout over a table of surface sizes and sources, and compares the
 * destination, the number of bars and each expected bar edge by edge. Failures carry the case's
 * name, and the loop goes on to the remaining cases.
 */
#include "render/gpu/DisplayLayout.h"

#include <gtest/gtest.h>

using namespace glimt::render;

namespace {

bool same(const LayoutRect& a, const LayoutRect& b)
{
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

} // namespace

// Outside full screen (or with no source) the picture covers the surface; in full screen it is
// scaled to fit and centred, the bars with an area listed first.
TEST(DisplayLayout, FitsTheSourceAndCountsTheBars)
{
    // The marker in xmin alone stands for having no source.
    const LayoutRect unset { kUnsetFullScreenSource, 0, 0, 0 };
    struct Case {
        const char* what;
        int32_t width, height;
        bool fullScreen;
        LayoutRect source;
        LayoutRect destination;
        int bars;
        LayoutRect firstBar, secondBar;
    };
    // Rectangles are xmin, xmax, ymin, ymax. The 400 x 400 source on 1024 x 768 scales by 1.92 to
    // 768 x 768, leaving (1024 - 768) / 2 = 128 on each side. In the odd case the spare pixel
    // halves to 0, so the left bar is empty and the right one is listed first.
    const Case cases[] = {
        { "windowed", 480, 320, false, { 0, 400, 0, 400 }, { 0, 480, 0, 320 }, 0, {}, {} },
        { "full screen, no source", 1024, 768, true, unset, { 0, 1024, 0, 768 }, 0, {}, {} },
        { "same shape: no bars", 1024, 768, true, { 0, 400, 0, 300 }, { 0, 1024, 0, 768 }, 0, {}, {} },
        { "square on wide", 1024, 768, true, { 0, 400, 0, 400 }, { 128, 896, 0, 768 }, 2, { 0, 128, 0, 768 },
            { 896, 1024, 0, 768 } },
        { "wide on square", 600, 600, true, { 10, 410, 20, 220 }, { 0, 600, 150, 450 }, 2, { 0, 600, 0, 150 },
            { 0, 600, 450, 600 } },
        { "odd difference truncated", 101, 100, true, { 0, 100, 0, 100 }, { 0, 100, 0, 100 }, 1, { 100, 101, 0, 100 },
            {} },
    };
    for (const Case& c : cases) {
        DisplayLayout layout = computeDisplayLayout(c.width, c.height, c.fullScreen, c.source);
        EXPECT_TRUE(same(layout.destination, c.destination)) << c.what << ": " << layout.destination.xmin << " "
                                                             << layout.destination.xmax << " " << layout.destination.ymin
                                                             << " " << layout.destination.ymax;
        EXPECT_EQ(layout.barCount, c.bars) << c.what;
        // Only bars the case expects are compared, so the empty rectangles in the table are mere
        // fillers.
        if (c.bars > 0)
            EXPECT_TRUE(same(layout.bars[0], c.firstBar)) << c.what;
        if (c.bars > 1)
            EXPECT_TRUE(same(layout.bars[1], c.secondBar)) << c.what;
    }
}
