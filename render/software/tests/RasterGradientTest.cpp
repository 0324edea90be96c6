/*
 * Exercises gradient colour ramps, the cache that shares them, the spread modes and the painting
 * of linear and radial gradients. Ramps and linear rows are compared exactly with values read from
 * a text table, while radial and high-factor results are held to a tolerance. Painted cases go
 * through a fill, an edge builder and the fixture's raster, and then the finished pixels are read
 * back. The builder, and the edges it lists, refer to the fill by address, so fill and builder
 * have to live until paint() returns.
 */
#include "render/software/EdgeBuilder.h"
#include "render/software/Gradient.h"
#include "render/software/GradientRampCache.h"
#include "render/software/RColor.h"
#include "render/software/tests/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace glimt::render;
using glimt::render::testing::RasterFixture;

namespace {

// Leaves the stream just after the last ratio and colour pair, so the caller can go on to the
// separator. The count must fit the arrays of GradientStops, as it is used unchecked.
GradientStops readStops(std::istringstream& words, int count)
{
    GradientStops stops {};
    stops.count = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        // The ratio is read into a 32-bit integer because extracting into a uint8_t would take a
        // single character: "100" would give the code of "1".
        uint32_t ratio, colour;
        words >> ratio >> colour;
        stops.ratios[i] = static_cast<uint8_t>(ratio);
        stops.colours[i] = colour;
    }
    return stops;
}

// Stops of the linear rows in gradient_table.txt (the third set of the script).
GradientStops mixedStops()
{
    return { 4, { 0, 100, 180, 200 }, { 0x80FF8040, 0x00000000, 0xFF10E0A0, 0xC0202020 } };
}

// Paints one rectangle covering the whole canvas and returns its pixels. Width and height are in
// device pixels; addRectangle() is handed the factor to reach sub-pixels.
std::vector<uint32_t> drawGradient(const GradientStops& stops, bool linear, uint8_t spread, int32_t focal,
    const foundation::MATRIX& deviceToGradient, int32_t width, int32_t height, int32_t factor)
{
    RasterFixture fixture(width, height, factor);
    // Without compositing, the translucent stops of mixedStops() come back as the gradient's own
    // colours, not blended with the target.
    fixture.raster.setCompositeWithTarget(false);
    RColor fill;
    fill.setGradient(nullptr, linear, spread, focal, {}, deviceToGradient, stops);
    EdgeBuilder builder(&fill, kNonZero);
    glimt::render::testing::addRectangle(builder, factor, 0, 0, width, height);
    fixture.raster.addEdges(builder.list(&fill));
    fixture.raster.paint();
    return fixture.pixels();
}

} // namespace

// gradient_table.txt comes from make_fill_tables.py.
TEST(RasterGradient, RampsAndLinearSpreadsMatchTable)
{
    std::ifstream in("gradient_table.txt");
    std::string line;
    int ramps = 0, rows = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, colon;
        words >> kind;
        // A ramp row holds the interpolation, the stop count, that many pairs, a separator and
        // then kRampEntries expected colours.
        if (kind == "ramp") {
            int interpolation, count;
            words >> interpolation >> count;
            GradientStops stops = readStops(words, count);
            // Read to step over the separator; its text is not checked.
            words >> colon;
            uint32_t ramp[kRampEntries];
            buildGradientRamp(stops, ramp, static_cast<uint8_t>(interpolation));
            for (int i = 0; i < kRampEntries; ++i) {
                uint32_t expected;
                words >> expected;
                ASSERT_EQ(ramp[i], expected) << "entry " << i << " of " << line.substr(0, 60);
            }
            ++ramps;
        } else if (kind == "linear") {
            int spread;
            double a, tx;
            words >> spread >> a >> tx >> colon;
            // A canvas of one row at factor 1 gives one sample per pixel, so the 64 painted values
            // line up with the 64 in the table.
            std::vector<uint32_t> row = drawGradient(
                mixedStops(), true, static_cast<uint8_t>(spread), 0, makeDeviceToGradient(a, 0, 0, 1, tx, 0), 64, 1, 1);
            for (int x = 0; x < 64; ++x) {
                uint32_t expected;
                words >> expected;
                ASSERT_EQ(row[x], expected) << "pixel " << x << " of " << line.substr(0, 40);
            }
            ++rows;
        }
    }
    // If the table cannot be opened, the loop above ends at once and checks nothing. These counts
    // turn that, or a shortened table, into a failure.
    EXPECT_EQ(ramps, 8);
    EXPECT_EQ(rows, 9);
}

// Equal gradients share one colour table while a fill holds it; the spread bits above the
// interpolation do not tell gradients apart; a table no fill holds any more is dropped.
TEST(RasterGradient, EqualGradientsShareTheirRamp)
{
    GradientRampCache cache;
    GradientStops blackWhite { 2, { 0, 255 }, { 0xFF000000, 0xFFFFFFFF } };
    GradientStops blackRed { 2, { 0, 255 }, { 0xFF000000, 0xFFFF0000 } };
    GradientStops laterWhite { 2, { 0, 200 }, { 0xFF000000, 0xFFFFFFFF } };
    std::shared_ptr<const GradientRamp> first = cache.acquire(blackWhite, kSpreadPad);
    std::shared_ptr<const GradientRamp> again = cache.acquire(blackWhite, kSpreadReflect);
    EXPECT_EQ(first, again);
    // The ramps acquired here and on the next line are held by temporaries alone, which are gone
    // at the end of each statement.
    EXPECT_NE(cache.acquire(blackWhite, kGradientLinearLight), first);
    EXPECT_NE(cache.acquire(blackRed, kSpreadPad), first);
    // The colours match blackWhite and just the last ratio differs, 200 against 255. The hash does
    // not cover ratios, so both have the same hash and the lookup must compare the stops
    // themselves.
    std::shared_ptr<const GradientRamp> other = cache.acquire(laterWhite, kSpreadPad);
    EXPECT_NE(other, first);
    // One ramp is shared by first and again, the second is held by other.
    EXPECT_EQ(cache.liveRamps(), 2u);
    uint32_t built[kRampEntries];
    buildGradientRamp(blackWhite, built, 0);
    EXPECT_TRUE(std::equal(built, built + kRampEntries, first->colours.begin()));
    first.reset();
    again.reset();
    other.reset();
    EXPECT_EQ(cache.liveRamps(), 0u);
    // The hash: stop count, spread byte and the two end colours.
    EXPECT_EQ(GradientRampCache::hash(blackWhite, 1), ((2u << 26) + (1u << 30)) | (0x00FFFFFFu & 0x3FFFFFFF));
}

TEST(RasterGradient, SpreadAndRampEdges)
{
    // Reflect mirrors about the end of the ramp: 256 gives 511 - 256 = 255, and 257 gives 254.
    // Repeat wraps 256 to 0, but pad clamps to 256 rather than 255, so a ramp indexed this way
    // needs an entry beyond 255.
    EXPECT_EQ(spreadIndex(256, kSpreadReflect), 255);
    EXPECT_EQ(spreadIndex(257, kSpreadReflect), 254);
    EXPECT_EQ(spreadIndex(256, kSpreadRepeat), 0);
    EXPECT_EQ(spreadIndex(-5, kSpreadPad), 0);
    EXPECT_EQ(spreadIndex(300, kSpreadPad), 256);
    GradientStops blackWhite { 2, { 0, 255 }, { 0xFF000000, 0xFFFFFFFF } };
    uint32_t ramp[kRampEntries];
    buildGradientRamp(blackWhite, ramp, 0);
    EXPECT_EQ(ramp[128] & 0xFF, 128u);
    buildGradientRamp(blackWhite, ramp, kGradientLinearLight);
    // Interpolating light instead of encoded values makes the middle of the ramp brighter, 187
    // against 128.
    EXPECT_EQ(ramp[128] & 0xFF, 187u);
    GradientStops half { 1, { 0 }, { 0x80C86432 } };
    buildGradientRamp(half, ramp, 0);
    // Ramp entries are premultiplied. Alpha 128 becomes the multiplier 129, so 200 gives 25800 >>
    // 8 = 100, 100 gives 50 and 50 gives 25: 0x80643219.
    EXPECT_EQ(ramp[0], 0x80U << 24 | ((129u * 200) >> 8) << 16 | ((129u * 100) >> 8) << 8 | ((129u * 50) >> 8));
}

TEST(RasterGradient, RadialFollowsDistanceAndReflectUsesFocalForm)
{
    // The gradient square (half-width 16384) placed over a 32 x 32 canvas centred at 16.
    double scale = 16.0 / 16384.0;
    foundation::MATRIX toGradient = makeDeviceToGradient(scale, 0, 0, scale, 16, 16);
    GradientStops stops { 2, { 0, 255 }, { 0xFF000000, 0xFFFFFFFF } };
    std::vector<uint32_t> pad = drawGradient(stops, false, kSpreadPad, 0, toGradient, 32, 32, 1);
    std::vector<uint32_t> reflect = drawGradient(stops, false, kSpreadReflect, 0, toGradient, 32, 32, 1);
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            // Ramp index expected at this pixel: 8 pixels from the centre is 8 / 16 * 256 = 128.
            // The corner at 0,0 gives about 362, which pad holds at 255.
            double distance = std::hypot(x - 16.0, y - 16.0) / 16.0 * 256.0;
            int expected = static_cast<int>(std::min(255.0, distance));
            int value = static_cast<int>(pad[y * 32 + x] & 0xFF);
            EXPECT_NEAR(value, expected, 2) << x << "," << y;
            // Beyond the end of the ramp reflect turns back while pad stays at the last colour, so
            // they are compared just short of it.
            if (distance < 250)
                EXPECT_NEAR(static_cast<int>(reflect[y * 32 + x] & 0xFF), value, 2) << x << "," << y;
        }
    }
}

TEST(RasterGradient, HighQualityRampIsDitheredAndClose)
{
    double scale = 32.0 / 32768.0;
    foundation::MATRIX toGradient = makeDeviceToGradient(scale, 0, 0, 1, 16, 0);
    GradientStops stops { 2, { 0, 255 }, { 0xFF000000, 0xFFFFFFFF } };
    std::vector<uint32_t> low = drawGradient(stops, true, kSpreadPad, 0, toGradient, 32, 8, 4);
    std::vector<uint32_t> high = drawGradient(stops, true, kSpreadPad, 0, toGradient, 32, 8, 16);
    // The ramp spans 32 pixels, so neighbours differ by about 8 levels; the tolerance of 9 is
    // little more than one such step.
    for (size_t i = 0; i < low.size(); ++i)
        EXPECT_NEAR(static_cast<int>(high[i] & 0xFF), static_cast<int>(low[i] & 0xFF), 9) << i;
}

// A linear gradient whose axis runs down the device takes one colour per row, summed as a
// solid colour; a matrix whose x term is too small to move the ramp index within the canvas
// goes through the per-pixel colours instead. Both must paint the same bytes, under and over
// translucent shapes with slanted edges, composited onto the target or written.
TEST(RasterGradient, RowConstantGradientsPaintAsPerPixelOnes)
{
    struct Case {
        const char* name;
        GradientStops stops;
        bool composite;
        int32_t factor;
    };
    const Case cases[] = {
        { "opaque, written", { 3, { 0, 128, 255 }, { 0xFF102030, 0xFFF0A020, 0xFF20E0C0 } }, false, 4 },
        { "translucent, composited", mixedStops(), true, 4 },
        { "translucent, written", mixedStops(), false, 2 },
    };
    constexpr int32_t width = 200, height = 40;
    // Paints the same scene whichever xTerm is given: 0 for the row-constant path, 1 for the
    // per-pixel one.
    auto draw = [&](const Case& c, int32_t xTerm) {
        RasterFixture fixture(width, height, c.factor);
        fixture.fill(0xFF336699);
        fixture.raster.setCompositeWithTarget(c.composite);
        foundation::MATRIX toGradient {};
        // Down the canvas the index crosses the whole ramp and beyond.
        toGradient.fixed = { xTerm, 0, 60000000, 0 };
        toGradient.tx = -(1 << 22);
        toGradient.format = foundation::MATRIX::fixedFormat;
        RColor gradient, veil, block;
        gradient.setGradient(nullptr, true, kSpreadPad, 0, {}, toGradient, c.stops);
        veil.setSolid(nullptr, 200, 40, 90, 128);
        block.setSolid(nullptr, 10, 250, 10, 255);
        const int32_t f = c.factor;
        EdgeBuilder under(&gradient, kNonZero);
        // The corners lie off the pixel grid to leave partly covered pixels on the sides. At
        // factor 4 the left edge is at 41, a quarter into pixel 10, and the right at 762, half way
        // through pixel 190.
        foundation::SPOINT area[4] = { { 10 * f + 1, 2 * f + 1 }, { 190 * f + f / 2, 2 * f + 1 }, { 190 * f + f / 2, 38 * f - 1 },
            { 10 * f + 1, 38 * f - 1 } };
        under.addPolygon(area, 4);
        fixture.raster.addEdges(under.list(&gradient));
        EdgeBuilder over(&veil, kNonZero);
        foundation::SPOINT triangle[3] = { { 30 * f, 0 }, { 170 * f + 1, 20 * f + 3 }, { 60 * f + 3, 40 * f } };
        over.addPolygon(triangle, 3);
        fixture.raster.addEdges(over.list(&veil));
        EdgeBuilder top(&block, kNonZero);
        glimt::render::testing::addRectangle(top, f, 120, 10, 140, 30);
        fixture.raster.addEdges(top.list(&block));
        // Proves that the two draws really take different paths; otherwise the comparison below
        // could match one path with itself.
        EXPECT_EQ(gradient.gradientData()->constantAlongRows, xTerm == 0) << c.name;
        fixture.raster.paint();
        return fixture.pixels();
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> rowConstant = draw(c, 0);
        std::vector<uint32_t> perPixel = draw(c, 1);
        ASSERT_EQ(rowConstant.size(), perPixel.size());
        for (size_t i = 0; i < rowConstant.size(); ++i)
            ASSERT_EQ(rowConstant[i], perPixel[i]) << c.name << " at " << i % width << ", " << i / width;
        // The rows differ: the gradient is not one colour.
        EXPECT_NE(rowConstant[5 * width + 20], rowConstant[30 * width + 20]) << c.name;
    }
}
