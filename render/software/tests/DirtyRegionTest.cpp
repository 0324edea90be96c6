/*
 * Checks how a dirty region gathers invalidated rectangles on a 100 by 100 stage. Rectangles are
 * given as xmin, xmax, ymin, ymax. Most tests take a region whose factor and stage are already
 * set, invalidate areas, then read back the count and rectangles; the rest call the splitting step
 * and the unit conversions directly.
 */
#include "render/software/DirtyRegion.h"

#include <gtest/gtest.h>

using namespace glimt::render;

namespace {

DirtyRegion stageOf(int32_t factor)
{
    DirtyRegion region;
    region.setFactor(factor);
    region.setStage(100, 100, true);
    return region;
}

} // namespace

TEST(RasterDirtyRegion, MergesAndForcesAtFour)
{
    DirtyRegion region = stageOf(1);
    region.invalidateRect({ 10, 20, 10, 20 }, false);
    region.invalidateRect({ 10, 20, 10, 20 }, false);
    EXPECT_EQ(region.count(), 1);

    DirtyRegion four = stageOf(1);
    // Four separate 2 by 2 spots near the corners: the fourth forces a merge, so three rectangles
    // remain, while the bounds still run from 0 to 92 both ways.
    foundation::SRECT spots[4] = { { 0, 2, 0, 2 }, { 50, 52, 0, 2 }, { 0, 2, 50, 52 }, { 90, 92, 90, 92 } };
    for (const foundation::SRECT& r : spots)
        four.invalidateRect(r, false);
    EXPECT_EQ(four.count(), 3);
    EXPECT_EQ(four.bounds(), (foundation::SRECT { 0, 92, 0, 92 }));
}

TEST(RasterDirtyRegion, GrowClipAndIgnore)
{
    DirtyRegion region = stageOf(4);
    region.invalidateRect({ 40, 60, 40, 60 }, true);
    ASSERT_EQ(region.count(), 1);
    // With factor 4 the grown rectangle gains 8 on each side: 40 becomes 32 and 60 becomes 68.
    EXPECT_EQ(region.rect(0), (foundation::SRECT { 32, 68, 32, 68 }));
    // Touching the stage only at its border keeps a zero-width strip.
    DirtyRegion edge = stageOf(1);
    edge.invalidateRect({ 100, 120, 10, 20 }, false);
    ASSERT_EQ(edge.count(), 1);
    EXPECT_EQ(edge.rect(0), (foundation::SRECT { 100, 100, 10, 20 }));
    // Outside the stage, overflowing growth and bitmap-drawing surfaces: nothing.
    edge.invalidateRect({ 200, 220, 10, 20 }, false);
    edge.invalidateRect({ INT32_MAX - 1, INT32_MAX, 0, 10 }, true);
    EXPECT_EQ(edge.count(), 1);
    DirtyRegion drawing = stageOf(1);
    drawing.setBitmapDrawing(true);
    drawing.invalidateAll();
    EXPECT_EQ(drawing.count(), 0);
}

TEST(RasterDirtyRegion, OverlapsAreSplitIntoStackedRectangles)
{
    int count = 2;
    foundation::SRECT rects[4] = { { 0, 100, 0, 50 }, { 40, 60, 30, 200 } };
    int64_t areas[4] = { 100 * 50, 20 * 170 };
    DirtyRegion::finishRegion(count, rects, areas);
    ASSERT_EQ(count, 2);
    const foundation::SRECT& a = rects[0];
    const foundation::SRECT& b = rects[1];
    bool overlap = a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
    EXPECT_FALSE(overlap);
    EXPECT_EQ(a, (foundation::SRECT { 0, 100, 0, 50 }));
    // The 20 rows shared with the first rectangle, 30 to 50, are cut from the second, which now
    // starts at 50.
    EXPECT_EQ(b, (foundation::SRECT { 40, 60, 50, 200 }));
}

TEST(RasterDirtyRegion, UnitConversions)
{
    EXPECT_EQ(shrinkByFactor({ 5, 13, 5, 13 }, 4), (foundation::SRECT { 1, 3, 1, 3 }));
    EXPECT_EQ(shrinkByFactor(foundation::SRECT::empty(), 4), foundation::SRECT::empty());
    EXPECT_EQ(shrinkByFactor({ 5, 13, 5, 13 }, 3), (foundation::SRECT { 5, 13, 5, 13 }));
    EXPECT_EQ(toSubpixels({ 3, -2 }, 4), (foundation::SPOINT { 12, -8 }));
    // Division rounds down, not towards zero: -9 / 8 gives -2, and 17 / 8 gives 2.
    EXPECT_EQ(toDevicePoint({ -9, 17 }, 8), (foundation::SPOINT { -2, 2 }));
}
