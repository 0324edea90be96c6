#include "render/software/Blend.h"
#include "render/software/CRaster.h"
#include "render/software/EdgeBuilder.h"
#include "render/software/tests/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace glimt::render;
using glimt::render::testing::RasterFixture;

namespace {

SpanPixel lanes(const int* v)
{
    return { static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]), static_cast<uint16_t>(v[2]),
        static_cast<uint16_t>(v[3]) };
}

} // namespace

// blend_table.txt comes from make_fill_tables.py, which evaluates the mode formulas
// with Python integers.
TEST(RasterBlend, ModesMatchFormulaTable)
{
    std::ifstream in("blend_table.txt");
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        int v[13];
        for (int& value : v)
            words >> value;
        SpanPixel s = lanes(v + 1), d = lanes(v + 5), expected = lanes(v + 9);
        SpanPixel actual = blendPixel(s, d, static_cast<uint8_t>(v[0]), nullptr);
        ASSERT_EQ(actual.toArgb(), expected.toArgb()) << line;
        // The span form gives the same pixels.
        SpanPixel span[2] = { d, d };
        blendSpan(&s, span, 2, static_cast<uint8_t>(v[0]), true, nullptr);
        ASSERT_EQ(span[1].toArgb(), expected.toArgb()) << line;
        ++rows;
    }
    EXPECT_GT(rows, 1000);
}

TEST(RasterBlend, KnownValues)
{
    SpanPixel grey { 128, 128, 128, 255 }, white { 255, 255, 255, 255 };
    EXPECT_EQ(blendPixel(grey, white, kBlendMultiply, nullptr).red, 128);
    EXPECT_EQ(blendPixel(grey, white, kBlendScreen, nullptr).red, 255);
    SpanPixel added = blendPixel({ 0, 0, 200, 255 }, { 0, 0, 100, 255 }, kBlendAdd, nullptr);
    EXPECT_EQ(added.red, 255);
    EXPECT_EQ(added.alpha, 255);
    // An alpha layer of source alpha 128 halves every lane (with the divide-by-255 form).
    SpanPixel halved = blendPixel({ 0, 0, 0, 128 }, { 200, 100, 50, 255 }, kBlendAlpha, nullptr);
    EXPECT_EQ(halved.toArgb(), SpanPixel({ 100, 50, 25, 128 }).toArgb());
    // Shader mode without a shader: the pixel form gives blue and green, the span form
    // falls back to normal blending.
    EXPECT_EQ(blendPixel(grey, white, kBlendShader, nullptr).toArgb(), 0x0000FFFFu);
    SpanPixel span = white;
    blendSpan(&grey, &span, 1, kBlendShader, true, nullptr);
    EXPECT_EQ(span.toArgb(), grey.toArgb());
}

TEST(RasterBlend, WritersOfTheTargetFormats)
{
    struct Case {
        uint32_t format;
        int red, green, blue, alpha;
        uint32_t expected[4];
    };
    // 555 with the ordered dither: white stays white; (7, 0, 0) rounds up where the
    // dither value is above 0 (row 0: 7, 0, 5, 1).
    const Case cases[] = {
        { 0, 255, 255, 255, 255, { 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF } },
        { 0, 7, 0, 0, 255, { 0x0400, 0x0000, 0x0400, 0x0400 } },
        { 2, 255, 0, 0, 255, { 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000 } },
        { 2, 200, 100, 50, 128, { 0x80643219, 0x80643219, 0x80643219, 0x80643219 } },
    };
    for (const Case& c : cases) {
        RasterFixture fixture(4, 1, 1, c.format);
        fixture.raster.setCompositeWithTarget(false);
        RColor fill;
        fill.setSolid(nullptr, c.red, c.green, c.blue, c.alpha);
        EdgeBuilder builder(&fill, kNonZero);
        glimt::render::testing::addRectangle(builder, 1, 0, 0, 4, 1);
        fixture.raster.addEdges(builder.list(&fill));
        fixture.raster.paint();
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(fixture.pixel(x, 0), c.expected[x]) << c.format << " " << c.red << " x " << x;
    }
}

TEST(RasterBlend, BlendFillOverBackground)
{
    // A multiply fill of 50% grey over an opaque white background.
    RasterFixture fixture(4, 4, 4);
    fixture.raster.addBackground(0xFFFFFF, false);
    RColor grey;
    grey.setSolid(nullptr, 128, 128, 128, 255);
    grey.blend = kBlendMultiply;
    EdgeBuilder builder(&grey, kNonZero);
    glimt::render::testing::addRectangle(builder, 4, 1, 1, 3, 3);
    fixture.raster.addEdges(builder.list(&grey));
    fixture.raster.paint();
    EXPECT_EQ(fixture.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(fixture.pixel(1, 1), 0xFF808080u);
}
