/*
 * Checks bitmap fills by painting them through the raster and comparing the pixels with reference
 * tables or values worked out by hand. fillBitmap writes a source picture, and drawBitmap shows it
 * through an inverse matrix over a whole canvas and can report the mip level used. The table tests
 * read their files from the working directory and count the cases, so a file that is missing fails
 * the test instead of passing with nothing compared.
 */
#include "bitmap/SBitmapCore.h"
#include "render/software/EdgeBuilder.h"
#include "render/software/RColor.h"
#include "render/software/tests/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace glimt::render;
using glimt::bitmap::SBitmapCore;
using glimt::render::testing::RasterFixture;

namespace {

// The pixels come row by row without padding, while the bitmap's own rows are stepped by rowBytes.
// A failed ASSERT here leaves only this helper, and the calling test carries on.
void fillBitmap(
    SBitmapCore& core, int32_t width, int32_t height, const std::vector<uint32_t>& pixels, bool noMipmap = true)
{
    ASSERT_TRUE(core.allocBits(glimt::bitmap::kBitmapFormat32, width, height, nullptr, false, noMipmap));
    core.lockBits(true);
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(core.getBits() + static_cast<ptrdiff_t>(core.rowBytes()) * y);
        for (int32_t x = 0; x < width; ++x)
            row[x] = pixels[y * width + x];
    }
    core.unlockBits();
}

// The inverse matrix of a fill that shows bitmap x / scale - tx at device x.
foundation::MATRIX inverseFor(int32_t scale, int32_t tx, int32_t ty)
{
    foundation::MATRIX m {};
    m.fixed = { 65536 / scale, 0, 0, 65536 / scale };
    if (scale == 3)
        m.fixed.a = m.fixed.d = 21845;
    // The offset is in bitmap pixels as 16.16 and applies after the scaling: with scale 2 and tx
    // 2, device x 6 reads bitmap x 6 / 2 - 2 = 1.
    m.tx = -tx * 65536;
    m.ty = -ty * 65536;
    m.format = foundation::MATRIX::fixedFormat;
    return m;
}

// The fill's pixels over the whole canvas; level receives the mip level it sampled.
std::vector<uint32_t> drawBitmap(SBitmapCore& core, const foundation::MATRIX& inverse, bool clipped, bool smooth,
    int32_t width, int32_t height, int32_t factor, int* level = nullptr)
{
    RasterFixture fixture(width, height, factor);
    RColor fill;
    fill.setBitmap(nullptr, &core, {}, inverse, clipped ? kBitmapClipped : 0, smooth);
    // The fill and the builder must live until paint returns, because the raster reads the edges
    // while it paints.
    EdgeBuilder builder(&fill, kNonZero);
    glimt::render::testing::addRectangle(builder, factor, 0, 0, width, height);
    fixture.raster.addEdges(builder.list(&fill));
    if (level)
        *level = fill.bitmapData()->mipmapLevel;
    fixture.raster.paint();
    return fixture.pixels();
}

// The largest difference in any of the four bytes, alpha included. The bytes become int before the
// subtraction so that a negative difference does not wrap: 0x10 against 0x13 gives 3.
int channelDifference(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

} // namespace

// bitmap_table.txt comes from make_bitmap_table.py (Pillow's resize and numpy).
TEST(RasterBitmap, FillsMatchPillowAndTiling)
{
    std::ifstream in("bitmap_table.txt");
    std::string line;
    SBitmapCore core;
    int cases = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        // A source line refills the bitmap that the case lines after it draw, so it has to come
        // before them.
        if (kind == "source") {
            int32_t width, height;
            words >> width >> height;
            std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
            for (uint32_t& p : pixels)
                words >> p;
            fillBitmap(core, width, height, pixels);
            continue;
        }
        std::string name;
        int32_t scale, tx, ty, clipped, smooth, width, height;
        words >> name >> scale >> tx >> ty >> clipped >> smooth >> width >> height;
        // Nearest sampling is exact; the fill's bilinear weights are 8-bit.
        int tolerance = name == "bilinear_x3" ? 3 : 0;
        std::vector<uint32_t> expected(static_cast<size_t>(width) * height);
        for (uint32_t& p : expected)
            words >> p;
        // A line cut short leaves the stream failed, which stops the test before zeros are taken
        // for expected pixels.
        ASSERT_TRUE(static_cast<bool>(words)) << name;
        // The rectangle ends on whole pixels, so its coverage is full at either factor and the
        // same expected pixels serve both.
        for (int32_t factor : { 1, 4 }) {
            std::vector<uint32_t> actual
                = drawBitmap(core, inverseFor(scale, tx, ty), clipped, smooth, width, height, factor);
            for (size_t i = 0; i < actual.size(); ++i) {
                uint32_t want = expected[i];
                EXPECT_LE(channelDifference(actual[i], want), tolerance)
                    << name << " factor " << factor << " pixel " << i % width << "," << i / width << " got " << std::hex
                    << actual[i] << " want " << want;
            }
        }
        ++cases;
    }
    EXPECT_EQ(cases, 5);
}

TEST(RasterBitmap, EmptyBitmapBecomesTransparentSolid)
{
    // No bits are ever allocated, so there is nothing to sample, and the fill has to turn into a
    // solid of alpha 0.
    SBitmapCore empty;
    RColor fill;
    fill.setBitmap(nullptr, &empty, {}, inverseFor(1, 0, 0), 0, false);
    EXPECT_EQ(fill.kind, RColor::kSolid);
    EXPECT_EQ(fill.colour.alpha, 0);
}

TEST(RasterBitmap, ColourTransformTable)
{
    uint8_t table[256];
    // The multiplier is in 256ths, so 512 doubles: 100 gives 200 - 128 = 72, 200 gives 272 and is
    // held at 255, and 0 gives -128 and is held at 0.
    buildChannelTable(512, -128, table);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[200], 255);
    EXPECT_EQ(table[100], 72);
}

TEST(RasterBitmap, HighQualityMinificationAveragesTheBox)
{
    // A one-pixel checkerboard shown at a third of its size: bilinear sampling lands on
    // single texels, the minifying box averages them to grey.
    std::vector<uint32_t> checker(12 * 12);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x)
            checker[y * 12 + x] = (x + y) & 1 ? 0xFFFFFFFF : 0xFF000000;
    }
    SBitmapCore core;
    // The default arguments switch mip levels off, so averaging can come only from the quality
    // flag.
    fillBitmap(core, 12, 12, checker);
    foundation::MATRIX third {};
    // The matrix goes from device to bitmap, so showing a third of the size takes a factor of 3.
    third.fixed = { 3 * 65536, 0, 0, 3 * 65536 };
    third.format = foundation::MATRIX::fixedFormat;
    for (bool highQuality : { false, true }) {
        RasterFixture fixture(4, 4, 1);
        fixture.raster.setQualityFlags(
            CRaster::kQualitySmoothing | (highQuality ? CRaster::kQualityHighMinification : 0));
        RColor fill;
        fill.setBitmap(nullptr, &core, {}, third, kBitmapClipped, true);
        EdgeBuilder builder(&fill, kNonZero);
        glimt::render::testing::addRectangle(builder, 1, 0, 0, 4, 4);
        fixture.raster.addEdges(builder.list(&fill));
        fixture.raster.paint();
        // Only the four inner pixels are checked; device pixel 1 spans texels 3 to 5, clear of the
        // bitmap's border.
        for (int y = 1; y < 3; ++y) {
            for (int x = 1; x < 3; ++x) {
                // The checkerboard is black and white, so the blue byte stands for all three
                // colours. A 3 x 3 box holds four or five white texels, about 113 or 142, both
                // within 40 of 128.
                int grey = static_cast<int>(fixture.pixel(x, y) & 0xFF);
                if (highQuality)
                    EXPECT_NEAR(grey, 128, 40) << x << "," << y;
                else
                    EXPECT_TRUE(grey == 0 || grey == 255) << grey;
            }
        }
    }
}

namespace {

// The device-to-bitmap matrix of a picture shown shrink times smaller; a fraction beyond 16.16 is
// cut off, so 1.9 becomes 124518.
foundation::MATRIX shrinkBy(double shrink)
{
    foundation::MATRIX m {};
    int32_t a = static_cast<int32_t>(shrink * 65536);
    m.fixed = { a, 0, 0, a };
    m.format = foundation::MATRIX::fixedFormat;
    return m;
}

// The mean difference per colour channel, with alpha left out. It needs a non-empty a and a b at
// least as long; one pixel that differs by 3 in blue alone gives 1.0.
double meanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8)
            sum += std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
    }
    return sum / (3.0 * a.size());
}

} // namespace

TEST(RasterBitmap, ShrinkingPicksTheMipLevel)
{
    // The expected level is the whole part of the shrink's base-2 logarithm: 1.9 stays at 0, 3
    // gives 1 and 5 gives 2. With noMipmap set, even 5 stays at 0.
    struct Case {
        double shrink;
        bool noMipmap;
        int level;
    };
    static const Case cases[] = { { 1, false, 0 }, { 1.9, false, 0 }, { 2, false, 1 }, { 3, false, 1 }, { 4, false, 2 },
        { 5, false, 2 }, { 8, false, 3 }, { 5, true, 0 } };
    for (const Case& c : cases) {
        SBitmapCore core;
        // With one colour throughout, every level averages to that same colour, so the pixel check
        // holds whichever level is sampled.
        fillBitmap(core, 16, 16, std::vector<uint32_t>(256, 0xFF336699), c.noMipmap);
        int level = -1;
        std::vector<uint32_t> pixels = drawBitmap(core, shrinkBy(c.shrink), true, true, 2, 2, 1, &level);
        EXPECT_EQ(level, c.level) << c.shrink;
        EXPECT_EQ(pixels[0], 0xFF336699u) << c.shrink;
    }
    // A 6 x 6 bitmap stops at its 3 x 3 level however far it shrinks.
    SBitmapCore odd;
    fillBitmap(odd, 6, 6, std::vector<uint32_t>(36, 0xFF336699), false);
    int level = -1;
    // A shrink of 6 would otherwise call for level 2, as 5 does above.
    drawBitmap(odd, shrinkBy(6), true, true, 1, 1, 1, &level);
    EXPECT_EQ(level, 1);
}

// mip_fill_table.txt comes from make_mip_fill_table.py (Pillow's box reductions).
TEST(RasterBitmap, ShrunkFillsComeCloseToABoxFilter)
{
    std::ifstream in("mip_fill_table.txt");
    std::string line, word;
    std::vector<uint32_t> source;
    int32_t width = 0, height = 0;
    int cases = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        int32_t w = 0, h = 0;
        double shrink = 0;
        words >> word;
        if (word == "case")
            words >> shrink;
        words >> w >> h;
        std::vector<uint32_t> pixels;
        uint32_t value;
        // Reads to the end of the line, so the pixel count comes from the table. A case's count
        // must match the w x w canvas drawn below, or the comparison would run past it.
        while (words >> value)
            pixels.push_back(value);
        if (word == "source") {
            source = pixels;
            width = w;
            height = h;
            continue;
        }
        // The same source with and without mip levels: the levels must come strictly closer to the
        // box filter than plain sampling does, as well as stay under the bound.
        SBitmapCore levels, plain;
        fillBitmap(levels, width, height, source, false);
        fillBitmap(plain, width, height, source, true);
        int level = 0;
        double withLevels = meanDifference(drawBitmap(levels, shrinkBy(shrink), true, true, w, w, 1, &level), pixels);
        double without = meanDifference(drawBitmap(plain, shrinkBy(shrink), true, true, w, w, 1, &level), pixels);
        // Powers of two sample a level at one texel per pixel: the box means themselves.
        double bound = shrink == 2 || shrink == 4 || shrink == 8 ? 1.0 : 12.0;
        EXPECT_LE(withLevels, bound) << shrink;
        EXPECT_LT(withLevels, without) << shrink;
        ++cases;
    }
    EXPECT_EQ(cases, 5);
}
