// Shaping against HarfBuzz: glyph ids, advances and offsets of whole texts in Debian's fonts,
// for the features the engine applies (data/make_shaping_tables.py runs hb-shape).

#include "text/fonts/tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

// The field order is also the print order of both describeGlyphs overloads, so an engine line and
// a HarfBuzz line can be read against each other position by position.
struct ExpectedGlyph {
    int32_t glyph;
    int32_t xAdvance;
    int32_t yAdvance;
    int32_t xOffset;
    int32_t yOffset;
};

// One parameter of the suite. The name becomes part of the test's name, so it has to be unique and
// hold only characters GoogleTest accepts there; text is a list of UTF-16 units, not code points.
struct ShapingCase {
    const char* name;
    const char* font;
    bool rightToLeft;
    std::vector<uint16_t> text;
    std::vector<ExpectedGlyph> glyphs;
};

const ShapingCase kCases[] = {
#include "text/fonts/tests/data/ShapingExpectations.inc"
};

std::string describeGlyphs(const GlyphBuffer* buffer)
{
    std::string text;
    for (int32_t i = 0; i < buffer->count(); ++i) {
        const GlyphAttrs& attrs = buffer->attrs(i);
        text += "{" + std::to_string(buffer->glyph(i)) + "," + std::to_string(buffer->record(i).advance) + ","
            + std::to_string(attrs.yAdvance) + "," + std::to_string(attrs.xPlacement) + "," + std::to_string(attrs.yPlacement) + "} ";
    }
    return text;
}

std::string describeGlyphs(const std::vector<ExpectedGlyph>& glyphs)
{
    std::string text;
    for (const ExpectedGlyph& g : glyphs) {
        text += "{" + std::to_string(g.glyph) + "," + std::to_string(g.xAdvance) + "," + std::to_string(g.yAdvance) + ","
            + std::to_string(g.xOffset) + "," + std::to_string(g.yOffset) + "} ";
    }
    return text;
}

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name; without
// it a failure would show the struct as raw bytes.
void PrintTo(const ShapingCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShapingAgainstHarfBuzz : public ::testing::TestWithParam<ShapingCase> { };

TEST_P(ShapingAgainstHarfBuzz, GlyphsAndPositionsAgree)
{
    const ShapingCase& c = GetParam();
    GLIMT_REQUIRE_FONT(c.font);
    OpenedFont opened(readFile(c.font));
    ASSERT_TRUE(opened.font) << c.font;
    std::u16string text(c.text.begin(), c.text.end());
    BufferPointer buffer = shapeInFont(opened.font, text, c.rightToLeft);
    ASSERT_EQ(buffer->status(), 0);
    // Comparing the counts first keeps the loop from indexing past the expected glyphs: with
    // unequal counts it never runs, and otherwise it stops at the first difference.
    bool same = buffer->count() == int32_t(c.glyphs.size());
    for (int32_t i = 0; same && i < buffer->count(); ++i) {
        const ExpectedGlyph& g = c.glyphs[size_t(i)];
        const GlyphAttrs& attrs = buffer->attrs(i);
        same = buffer->glyph(i) == g.glyph && buffer->record(i).advance == g.xAdvance && attrs.yAdvance == g.yAdvance
            && attrs.xPlacement == g.xOffset && attrs.yPlacement == g.yOffset;
    }
    // A single expectation for the whole text, so a mismatch prints both complete glyph runs once
    // instead of one failure for each differing field.
    EXPECT_TRUE(same) << "engine:   " << describeGlyphs(buffer.get()) << "\nHarfBuzz: " << describeGlyphs(c.glyphs);
}

INSTANTIATE_TEST_SUITE_P(Fonts, ShapingAgainstHarfBuzz, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<ShapingCase>& info) { return std::string(info.param.name); });

} // namespace
