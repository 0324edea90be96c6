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

void fillBitmap(SBitmapCore& core, int32_t width, int32_t height, const std::vector<uint32_t>& pixels)
{
    ASSERT_TRUE(core.allocBits(glimt::bitmap::kBitmapFormat32, width, height, nullptr, false, true));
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
    m.tx = -tx * 65536;
    m.ty = -ty * 65536;
    m.format = foundation::MATRIX::fixedFormat;
    return m;
}

std::vector<uint32_t> drawBitmap(
    SBitmapCore& core, const foundation::MATRIX& inverse, bool clipped, bool smooth, int32_t width, int32_t height, int32_t factor)
{
    RasterFixture fixture(width, height, factor);
    RColor fill;
    fill.setBitmap(nullptr, &core, {}, inverse, clipped ? kBitmapClipped : 0, smooth);
    EdgeBuilder builder(&fill, kNonZero);
    glimt::render::testing::addRectangle(builder, factor, 0, 0, width, height);
    fixture.raster.addEdges(builder.list(&fill));
    fixture.raster.paint();
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            out.push_back(fixture.pixel(x, y));
    }
    return out;
}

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
        ASSERT_TRUE(static_cast<bool>(words)) << name;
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
    SBitmapCore empty;
    RColor fill;
    fill.setBitmap(nullptr, &empty, {}, inverseFor(1, 0, 0), 0, false);
    EXPECT_EQ(fill.kind, RColor::kSolid);
    EXPECT_EQ(fill.colour.alpha, 0);
}

TEST(RasterBitmap, ColourTransformTable)
{
    uint8_t table[256];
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
    fillBitmap(core, 12, 12, checker);
    foundation::MATRIX third {};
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
        for (int y = 1; y < 3; ++y) {
            for (int x = 1; x < 3; ++x) {
                int grey = static_cast<int>(fixture.pixel(x, y) & 0xFF);
                if (highQuality)
                    EXPECT_NEAR(grey, 128, 40) << x << "," << y;
                else
                    EXPECT_TRUE(grey == 0 || grey == 255) << grey;
            }
        }
    }
}
