/*
 * Checks how the raster resolves the stack of fills over each sub-pixel and averages the result
 * into device pixels, along with clips, erase areas, bitmap rectangles, dirty rectangles and
 * refused input. The usual path is to set up fills, gather their edges in builders, add the lists
 * from bottom to top, paint and read pixels. Edges refer to their fills by address, so fills and
 * builders stay alive until painting ends. Polygon points are in sub-pixels, with pixel x starting
 * at x times the factor, whereas addRectangle() takes pixels and the factor.
 */
#include "bitmap/SBitmapCore.h"
#include "render/software/CRaster.h"
#include "render/software/EdgeBuilder.h"
#include "render/software/tests/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace glimt::render;
using glimt::render::testing::addRectangle;
using glimt::render::testing::RasterFixture;

TEST(RasterStack, WindingAndParityOfEdgePairs)
{
    for (uint8_t rule : { kNonZero, kEvenOdd }) {
        RasterFixture fixture(8, 4, 2);
        RColor fill;
        fill.setSolid(nullptr, 255, 0, 0, 255);
        EdgeBuilder builder(&fill, rule);
        // The same rectangle twice: winding 2 stays inside, parity 0 is outside.
        addRectangle(builder, 2, 1, 0, 7, 4);
        addRectangle(builder, 2, 1, 0, 7, 4);
        fixture.raster.addEdges(builder.list(&fill));
        fixture.raster.paint();
        // The target starts at zero, so 0 means that nothing was painted there.
        EXPECT_EQ(fixture.pixel(3, 2), rule == kNonZero ? 0xFFFF0000u : 0u) << int(rule);
    }
}

TEST(RasterStack, ClipFillLimitsTheFillsItClips)
{
    RasterFixture fixture(8, 8, 4);
    RColor clip, fill;
    clip.setClip();
    // This clip is not itself clipped, so its own chain ends here; the same end marker is passed
    // when its edges are added.
    clip.clipLink = kClipChainEnd;
    fill.setSolid(nullptr, 0, 255, 0, 255);
    EdgeBuilder clipEdges(&clip, kNonZero), fillEdges(&fill, kNonZero);
    addRectangle(clipEdges, 4, 0, 0, 4, 8);
    addRectangle(fillEdges, 4, 2, 2, 8, 6);
    fixture.raster.addEdges(clipEdges.list(&clip), kClipChainEnd);
    fixture.raster.addEdges(fillEdges.list(&fill), &clip);
    fixture.raster.paint();
    // The clip spans x 0 to 4 and the fill x 2 to 8, y 2 to 6. Pixel 3,3 is in both, while 5,3 is
    // in the fill alone.
    EXPECT_EQ(fixture.pixel(3, 3), 0xFF00FF00u);
    EXPECT_EQ(fixture.pixel(5, 3), 0u); // Outside the clip.
    EXPECT_EQ(fixture.pixel(1, 1), 0u); // The clip itself paints nothing.
}

TEST(RasterStack, TranslucentFillsCompositeInOrder)
{
    RasterFixture fixture(4, 4, 4);
    fixture.raster.addBackground(0xFFFFFF, false);
    RColor red, blue;
    red.setSolid(nullptr, 255, 0, 0, 128);
    blue.setSolid(nullptr, 0, 0, 255, 255);
    EdgeBuilder redEdges(&red, kNonZero), blueEdges(&blue, kNonZero);
    addRectangle(blueEdges, 4, 0, 0, 2, 4);
    addRectangle(redEdges, 4, 1, 0, 4, 4);
    fixture.raster.addEdges(blueEdges.list(&blue));
    // Added after blue, so red lies above it where they overlap, in pixel 1. Pixel 0 is blue alone
    // and pixel 3 is red over the white background.
    fixture.raster.addEdges(redEdges.list(&red));
    fixture.raster.paint();
    SpanPixel redOverWhite = sourceOver(red.colour, { 255, 255, 255, 255 });
    // SpanPixel lists its lanes as blue, green, red, alpha, so this second operand is opaque blue.
    SpanPixel redOverBlue = sourceOver(red.colour, { 255, 0, 0, 255 });
    EXPECT_EQ(fixture.pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(fixture.pixel(1, 0), redOverBlue.toArgb());
    EXPECT_EQ(fixture.pixel(3, 0), redOverWhite.toArgb());
}

TEST(RasterStack, StackLimitFollowsContentVersion)
{
    // 25 translucent layers of alpha 16: the deepest beyond the limit are not recorded.
    for (int32_t version : { 7, 8 }) {
        RasterFixture fixture(2, 1, 1);
        fixture.raster.setContentVersion(version);
        fixture.raster.beginPaint();
        // The fills and builders are held by pointer so that their addresses stay put while the
        // vectors grow; the edges already added refer to them.
        std::vector<std::unique_ptr<RColor>> fills;
        std::vector<std::unique_ptr<EdgeBuilder>> builders;
        for (int i = 0; i < 25; ++i) {
            fills.push_back(std::make_unique<RColor>());
            fills.back()->setSolid(nullptr, 255, 255, 255, 16);
            builders.push_back(std::make_unique<EdgeBuilder>(fills.back().get(), kNonZero));
            addRectangle(*builders.back(), 1, 0, 0, 2, 1);
            fixture.raster.addEdges(builders.back()->list(fills.back().get()));
        }
        fixture.raster.paint();
        SpanPixel expected {};
        // Below version 8 the stack keeps 12 layers, from 8 on 24, so 25 layers exceed both
        // limits. The layers share one colour, so the expected pixel depends on how many are
        // blended and not on which.
        int recorded = version < 8 ? 12 : 24;
        for (int i = 0; i < recorded; ++i)
            expected = sourceOver(fills[0]->colour, expected);
        EXPECT_EQ(fixture.pixel(0, 0), expected.toArgb()) << version;
    }
}

TEST(RasterStack, UncoveredPixelsKeepOrClearTheTarget)
{
    for (bool composite : { true, false }) {
        RasterFixture fixture(8, 1, 4);
        fixture.fill(0xFF112233);
        fixture.raster.setCompositeWithTarget(composite);
        RColor fill;
        fill.setSolid(nullptr, 255, 255, 255, 255);
        EdgeBuilder builder(&fill, kNonZero);
        // Covers only the right half of pixel 2's sub-columns on no sub-row: zero coverage.
        foundation::SPOINT sliver[4] = { { 9, 0 }, { 10, 0 }, { 10, 0 }, { 9, 0 } };
        builder.addPolygon(sliver, 4);
        // At factor 4 pixel 4 spans sub-pixels 16 to 20, so this covers two of its four columns, 8
        // of 16 cells.
        foundation::SPOINT half[4] = { { 16, 0 }, { 18, 0 }, { 18, 4 }, { 16, 4 } };
        builder.addPolygon(half, 4);
        fixture.raster.addEdges(builder.list(&fill));
        fixture.raster.paint();
        // A pixel with no coverage keeps the target in both modes; turning compositing off affects
        // covered pixels.
        EXPECT_EQ(fixture.pixel(0, 0), 0xFF112233u);
        // Half of pixel 4: 50% white over the target, or alone when not compositing.
        SpanPixel halfWhite { 127, 127, 127, 127 };
        uint32_t expected
            = composite ? sourceOver(halfWhite, SpanPixel::fromArgb(0xFF112233)).toArgb() : halfWhite.toArgb();
        EXPECT_EQ(fixture.pixel(4, 0), expected) << composite;
    }
}

TEST(RasterStack, TranslucentRunsCompositeOverEachTargetPixel)
{
    // A translucent run of whole pixels over a target whose pixels all differ, broken by a
    // half-covered opaque sliver and ending in a half-covered pixel: every pixel is composited
    // over its own target pixel, and pixels the run leaves uncovered keep theirs.
    for (uint32_t format : { 1u, 2u }) {
        RasterFixture fixture(16, 1, 4, format);
        // Gives every pixel its own colour, so blending with a neighbour's target would show. The
        // lanes stay within a byte: at x = 15 they are 225, 120 and 45.
        auto target = [](int32_t x) {
            return 0xFF000000u | uint32_t(x * 15) << 16 | uint32_t(255 - x * 9) << 8 | uint32_t(x * 3);
        };
        fixture.canvas.lock(nullptr);
        for (int32_t x = 0; x < 16; ++x)
            reinterpret_cast<uint32_t*>(fixture.canvas.getBits())[x] = target(x);
        fixture.canvas.unlock(0);
        RColor red, blue;
        red.setSolid(nullptr, 255, 0, 0, 128);
        blue.setSolid(nullptr, 0, 0, 255, 255);
        EdgeBuilder redEdges(&red, kNonZero), blueEdges(&blue, kNonZero);
        // Sub-pixels 4 to 42 cover pixels 1 to 9 whole and the first half of pixel 10. The blue
        // sliver from 20 to 22 takes half of pixel 5.
        foundation::SPOINT run[4] = { { 4, 0 }, { 42, 0 }, { 42, 4 }, { 4, 4 } };
        redEdges.addPolygon(run, 4);
        foundation::SPOINT sliver[4] = { { 20, 0 }, { 22, 0 }, { 22, 4 }, { 20, 4 } };
        blueEdges.addPolygon(sliver, 4);
        fixture.raster.addEdges(redEdges.list(&red));
        fixture.raster.addEdges(blueEdges.list(&blue));
        fixture.raster.paint();
        // Weighs two colours by the cells they cover out of the 4 x 4 in a pixel, hence the shift
        // by 4. Cells in neither count add nothing, which stands for transparent.
        auto average = [](SpanPixel a, uint32_t aCells, SpanPixel b, uint32_t bCells) {
            auto lane = [&](uint16_t x, uint16_t y) {
                return static_cast<uint16_t>(((x * aCells + y * bCells) >> 4) & 0xFF);
            };
            return SpanPixel { lane(a.blue, b.blue), lane(a.green, b.green), lane(a.red, b.red),
                lane(a.alpha, b.alpha) };
        };
        for (int32_t x = 0; x < 16; ++x) {
            SpanPixel under = SpanPixel::fromArgb(target(x));
            uint32_t expected = target(x);
            if (x >= 1 && x <= 9 && x != 5)
                expected = sourceOver(red.colour, under).toArgb();
            // The cells are averaged first and the result is composited once over the target.
            // Opaque blue hides the red beneath it, so the pixel is 8 cells of each.
            if (x == 5)
                expected = sourceOver(average(blue.colour, 8, red.colour, 8), under).toArgb();
            // Eight red cells and eight empty ones: alpha 128 falls to 64 before compositing.
            if (x == 10)
                expected = sourceOver(average(red.colour, 8, {}, 0), under).toArgb();
            EXPECT_EQ(fixture.pixel(x, 0), expected) << "format " << format << " pixel " << x;
        }
    }
}

TEST(RasterStack, HitTestAndDirtyRectangles)
{
    RColor fill;
    fill.setSolid(nullptr, 1, 2, 3, 255);
    EdgeBuilder builder(&fill, kEvenOdd);
    foundation::SPOINT square[4] = { { 10, 10 }, { 20, 10 }, { 20, 20 }, { 10, 20 } };
    builder.addPolygon(square, 4);
    EEdgeList list = builder.list(&fill);
    EXPECT_TRUE(CRaster::hitTestEdges(list, { 15, 15 }));
    EXPECT_FALSE(CRaster::hitTestEdges(list, { 25, 15 }));
    // The lower end row of an edge is not crossed.
    EXPECT_FALSE(CRaster::hitTestEdges(list, { 15, 20 }));

    RasterFixture fixture(100, 100, 2);
    foundation::SRECT rects[5]
        = { { 0, 10, 0, 10 }, { 20, 30, 20, 30 }, { 40, 50, 40, 50 }, { 60, 70, 60, 70 }, { 80, 90, 80, 90 } };
    // The clip rectangles are in pixels and the queries below in sub-pixels, so at factor 2 the
    // first covers 0 to 20 and the third 80 to 100. A shared border counts as touching. The last
    // query lies within the fourth, 120 to 140, and still misses.
    fixture.raster.setClipRects(rects, 5);
    EXPECT_TRUE(fixture.raster.intersectsDirty({ 20, 25, 20, 25 })); // Touches rectangle 1.
    EXPECT_TRUE(fixture.raster.intersectsDirty({ 100, 110, 100, 110 })); // Touches rectangle 3.
    EXPECT_FALSE(fixture.raster.intersectsDirty({ 130, 140, 130, 140 })); // Only the first 3 kept.
}

TEST(RasterStack, BadTargetsAndClipsPaintNothing)
{
    RasterFixture fixture(4, 4, 4);
    RColor fill;
    fill.setSolid(nullptr, 9, 9, 9, 255);
    EdgeBuilder builder(&fill, kNonZero);
    addRectangle(builder, 4, 0, 0, 4, 4);
    foundation::SRECT outside { 10, 20, 10, 20 };
    // Attaches the fixture's canvas again with a clip wholly outside its 4 x 4 pixels, which
    // leaves nothing to paint: addEdges() reports false and the pixel stays 0.
    fixture.raster.attach(&fixture.canvas, &outside, 4);
    fixture.raster.beginPaint();
    EXPECT_FALSE(fixture.raster.addEdges(builder.list(&fill)));
    fixture.raster.paint();
    EXPECT_EQ(fixture.pixel(0, 0), 0u);
    // A factor that is not a power of two up to 16 falls back to 2; a clip too large for
    // sub-pixel coordinates is refused.
    CRaster raster;
    raster.attach(nullptr, nullptr, 3);
    EXPECT_EQ(raster.antialiasFactor(), 2);
    // At factor 16 a side of 1 << 28 pixels would reach 1 << 32 sub-pixels, more than an int32_t
    // holds. The clip becomes empty, and the calls below must return without using the null
    // pointers.
    RasterTarget huge { nullptr, nullptr, 0, 1 << 28, 1 << 28, 2 };
    raster.attachPixels(huge, nullptr, 16);
    EXPECT_TRUE(raster.clip().isEmpty());
    raster.beginPaint();
    raster.paint();
}

TEST(RasterStack, EraseAreasAndBitmapRectangles)
{
    RasterFixture fixture(8, 4, 4);
    // Rectangles are given as left, right, top, bottom, with right and bottom excluded. The first
    // keeps the background off columns 2 and 3; the second must not remove column 6.
    foundation::SRECT erase[2] = { { 2, 4, 0, 4 }, { 6, 6, 0, 4 } }; // The second has zero width.
    fixture.raster.addBackground(0x336699, false, erase, 2);
    fixture.raster.paint();
    EXPECT_EQ(fixture.pixel(0, 0), 0xFF336699u);
    EXPECT_EQ(fixture.pixel(2, 1), 0u);
    EXPECT_EQ(fixture.pixel(6, 1), 0xFF336699u);

    // A 2 x 1 bitmap copied into a 4 x 2 rectangle: each source pixel twice as wide.
    glimt::bitmap::SBitmapCore core;
    ASSERT_TRUE(core.allocBits(glimt::bitmap::kBitmapFormat32, 2, 1, nullptr, false, true));
    core.lockBits(true);
    reinterpret_cast<uint32_t*>(core.getBits())[0] = 0xFFFF0000;
    reinterpret_cast<uint32_t*>(core.getBits())[1] = 0xFF0000FF;
    core.unlockBits();
    RasterFixture copy(8, 4, 4);
    // Destination first, then source. Four pixels are drawn from two, so destination columns 0 and
    // 1 read source 0, and 2 and 3 read source 1. The second rectangle goes with the null bitmap.
    BitmapRect rects[2] = { { 0, 4, 0, 2, 0, 2, 0, 1 }, { 4, 6, 2, 4, 0, 0, 0, 0 } };
    glimt::bitmap::SBitmapCore* bitmaps[2] = { &core, nullptr };
    copy.raster.addBitmapRects(rects, bitmaps, 2, false);
    copy.raster.paint();
    EXPECT_EQ(copy.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(copy.pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(copy.pixel(2, 0), 0xFF0000FFu);
    EXPECT_EQ(copy.pixel(3, 1), 0xFF0000FFu);
    EXPECT_EQ(copy.pixel(4, 3), 0xFF000000u); // No bitmap: opaque black.
    // Column 6 is the excluded right side of the second rectangle, so it stays unpainted.
    EXPECT_EQ(copy.pixel(6, 3), 0u);
}

TEST(RasterStack, LinearLightAveragesEdgesAtHighFactors)
{
    for (bool linear : { false, true }) {
        RasterFixture fixture(4, 1, 16);
        fixture.raster.setLinearLight(linear);
        fixture.raster.addBackground(0xFFFFFF, false);
        RColor black;
        black.setSolid(nullptr, 0, 0, 0, 255);
        EdgeBuilder builder(&black, kNonZero);
        // Black covers the left half of pixel 1.
        foundation::SPOINT half[4] = { { 0, 0 }, { 24, 0 }, { 24, 16 }, { 0, 16 } };
        builder.addPolygon(half, 4);
        fixture.raster.addEdges(builder.list(&black));
        fixture.raster.paint();
        int grey = static_cast<int>(fixture.pixel(1, 0) & 0xFF);
        // Half white and half black average to 128 as encoded values. Averaged as light, half the
        // intensity encodes to about 188.
        EXPECT_NEAR(grey, linear ? 188 : 128, 2) << linear;
        // Pixels covered by a single colour come out the same in both modes.
        EXPECT_EQ(fixture.pixel(0, 0), 0xFF000000u);
        EXPECT_EQ(fixture.pixel(3, 0), 0xFFFFFFFFu);
    }
}

TEST(RasterStack, EdgeWithoutFillStopsThePlayer)
{
    // Stands in for the player and records whether the raster asked it to stop. It is declared
    // before the raster, which is given its address, so it is destroyed after it.
    struct Player : RasterPlayer {
        void markTerminating() override { terminating = true; }
        int32_t contentVersion() const override { return 7; }
        bool terminating { false };
    } player;
    glimt::bitmap::MemoryCanvas canvas(nullptr, 4, 4, 2);
    CRaster raster(&player);
    raster.attach(&canvas, nullptr, 4);
    raster.beginPaint();
    RColor fill;
    fill.setSolid(nullptr, 1, 1, 1, 255);
    // Two linked vertical edges at x 0 and 8 with opposite directions outline one shape, but the
    // second has null in place of its fills. The list is built by hand to get such an edge.
    REdge edges[2] = { { &edges[1], nullptr, &fill, nullptr, 0, 0, 0, 0, 0, 16, 1, kNonZero, 1, 0 },
        { nullptr, nullptr, nullptr, nullptr, 8, 0, 8, 0, 8, 16, 1, kNonZero, -1, 0 } };
    EXPECT_FALSE(raster.addEdges({ edges, &fill }));
    EXPECT_TRUE(player.terminating);
    // Painting must still run to its end after the list has been refused.
    raster.paint();
}
