// The sfnt font object against FreeType on installed fonts: character mapping, advances,
// kerning and the head values agree.

#include "text/fonts/tests/FontTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

// Checks what the font object reports about installed fonts, first with FreeType as the reference
// and then against fixed expectations. Each test reads a font file into an OpenedFont; the
// comparing tests pass its byte vector on to a ReferenceFace, so both libraries parse identical
// data. Values are compared in font units, which is why no size is set on the FreeType face. The
// OpenedFont has to be declared before the ReferenceFace, because FreeType reads those bytes in
// place until the face is destroyed.
struct ReferenceFace {
    FT_Library library {};
    FT_Face face {};
    explicit ReferenceFace(const std::vector<uint8_t>& bytes)
    {
        FT_Init_FreeType(&library);
        FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face);
    }
    ~ReferenceFace()
    {
        // The face goes first: FT_Done_FreeType also destroys the faces its library still owns, so
        // the reverse order would release this one twice.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

class FontsSfntAgainstFreeType : public ::testing::TestWithParam<const char*> { };

} // namespace

TEST_P(FontsSfntAgainstFreeType, CharacterMapAdvancesAndHeadAgree)
{
    GLIMT_REQUIRE_FONT(GetParam());
    OpenedFont opened(readFile(GetParam()));
    ASSERT_EQ(opened.status, 0);
    ASSERT_NE(opened.font, nullptr);
    ReferenceFace reference(opened.bytes);
    ASSERT_NE(reference.face, nullptr);
    SfntFont* font = opened.font;
    EngineStatus status = 0;

    EXPECT_EQ(sfntGetUnitsPerEm(font), reference.face->units_per_EM);
    int32_t xMin, yMin, xMax, yMax;
    sfntGetBoundingBox(font, &xMin, &yMin, &xMax, &yMax);
    EXPECT_EQ(xMin, reference.face->bbox.xMin);
    EXPECT_EQ(yMin, reference.face->bbox.yMin);
    EXPECT_EQ(xMax, reference.face->bbox.xMax);
    EXPECT_EQ(yMax, reference.face->bbox.yMax);

    // Every code point of the Basic Multilingual Plane and the first supplementary plane.
    FT_Select_Charmap(reference.face, FT_ENCODING_UNICODE);
    int mismatches = 0;
    for (uint32_t code = 0; code < 0x20000; ++code) {
        uint32_t ours = sfntMapCharacter(&status, font, code);
        uint32_t theirs = FT_Get_Char_Index(reference.face, code);
        // The counter rises only on a mismatch, and its old values 0 to 9 let ten messages
        // through. Later mismatches stay silent, but the test has failed by then. A code without a
        // glyph must give 0 on both sides.
        if (ours != theirs && mismatches++ < 10)
            ADD_FAILURE() << "code " << std::hex << code << ": " << ours << " vs " << theirs;
    }
    EXPECT_EQ(status, 0);

    for (FT_Long glyph = 0; glyph < reference.face->num_glyphs; ++glyph) {
        // FT_LOAD_NO_SCALE keeps the metrics in font units, so horiAdvance compares directly with
        // the unscaled advance.
        ASSERT_EQ(FT_Load_Glyph(reference.face, FT_UInt(glyph), FT_LOAD_NO_SCALE), 0);
        EXPECT_EQ(FT_Pos(sfntGetAdvanceWidth(&status, font, uint32_t(glyph))), reference.face->glyph->metrics.horiAdvance) << glyph;
    }
    EXPECT_EQ(status, 0);

    int32_t ascender, descender, lineGap;
    sfntGetLineMetrics(font, &ascender, &descender, &lineGap);
    // The table belongs to the face and is null when the font lacks it, hence the assertion before
    // it is read.
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(reference.face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    EXPECT_EQ(ascender, os2->sTypoAscender);
    EXPECT_EQ(sfntGetWeightClass(font), os2->usWeightClass);
    int32_t position, thickness;
    sfntGetUnderline(font, &position, &thickness);
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(reference.face, FT_SFNT_POST));
    ASSERT_NE(post, nullptr);
    // Compared with the raw table field, since FreeType's face->underline_position is the centre
    // of the stroke and differs by half the thickness.
    EXPECT_EQ(position, post->underlinePosition);
    EXPECT_EQ(thickness, post->underlineThickness);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontsSfntAgainstFreeType, ::testing::Values(dejaVuSansPath, dejaVuSansBoldPath, latinModernPath, cantarellPath),
    [](const ::testing::TestParamInfo<const char*>& info) { return fontTestName(info.param); });

TEST(FontsSfntFont, KerningPairsAgreeWithFreeType)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    OpenedFont opened(readFile(dejaVuSansPath));
    ASSERT_NE(opened.font, nullptr);
    ASSERT_TRUE(sfntHasKern(opened.font));
    ReferenceFace reference(opened.bytes);
    ASSERT_TRUE(FT_HAS_KERNING(reference.face));
    EngineStatus status = 0;
    // Guards against an empty success: if both sides returned 0 for all 160,000 pairs, the
    // comparisons would still pass.
    int nonZero = 0;
    // Latin pairs where the font kerns, plus a band of glyph ids around them.
    for (uint32_t left = 0; left < 400; ++left) {
        for (uint32_t right = 0; right < 400; ++right) {
            int32_t x, y;
            sfntGetKerning(&status, opened.font, left, right, &x, &y);
            FT_Vector delta;
            FT_Get_Kerning(reference.face, left, right, FT_KERNING_UNSCALED, &delta);
            ASSERT_EQ(x, delta.x) << left << "," << right;
            EXPECT_EQ(y, 0);
            nonZero += x != 0;
        }
    }
    EXPECT_EQ(status, 0);
    EXPECT_GT(nonZero, 100);
}

TEST(FontsSfntFont, DeviceAdvanceScalesTheAdvanceWithoutHdmx)
{
    GLIMT_REQUIRE_FONT(latinModernPath);
    OpenedFont opened(readFile(latinModernPath));
    ASSERT_NE(opened.font, nullptr);
    EngineStatus status = 0;
    uint32_t glyph = sfntMapCharacter(&status, opened.font, 'W');
    uint32_t advance = sfntGetAdvanceWidth(&status, opened.font, glyph);
    // Rounds advance * ppem / 1000 half up in integers, which presumes 1000 units per em. An
    // advance of 500 at 17 ppem is 8.5 pixels: (17000 + 1000) / 2000 = 9.
    for (uint32_t ppem : { 8u, 12u, 17u, 100u })
        EXPECT_EQ(sfntGetDeviceAdvance(&status, opened.font, glyph, ppem), int32_t((advance * ppem * 2 + 1000) / 2000)) << ppem;
}

TEST(FontsSfntFont, TrueTypeAndCffFacesKeepTheirOutlineTables)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    GLIMT_REQUIRE_FONT(latinModernPath);
    OpenedFont trueType(readFile(dejaVuSansPath));
    OpenedFont cff(readFile(latinModernPath));
    ASSERT_NE(trueType.font, nullptr);
    ASSERT_NE(cff.font, nullptr);
    EXPECT_FALSE(sfntHasCffOutlines(trueType.font));
    EXPECT_NE(trueType.font->glyfStream, nullptr);
    EXPECT_NE(trueType.font->fpgmStream, nullptr);
    EXPECT_EQ(trueType.font->glyphCount, 6253);
    EXPECT_TRUE(sfntHasCffOutlines(cff.font));
    // The count field stays 0 for a CFF face, so it cannot serve as a glyph limit there.
    EXPECT_EQ(cff.font->glyphCount, 0);
    EXPECT_TRUE(sfntHasGsub(cff.font));
}

TEST(FontsSfntFont, ClientDataIsReleasedWhenReplacedAndAtClose)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    // Static because a lambda that converts to a plain function pointer cannot capture a local.
    // The assignment below resets it when the test is repeated in one process.
    static int released;
    released = 0;
    {
        OpenedFont opened(readFile(dejaVuSansPath));
        ASSERT_NE(opened.font, nullptr);
        // Both integers leave scope before opened does, so the release at close gets a pointer to
        // an ended object; the callback must not read through it.
        int a = 1, b = 2;
        sfntSetClientData(opened.font, &a, [](void*) { ++released; });
        sfntSetClientData(opened.font, &b, [](void*) { ++released; });
        EXPECT_EQ(released, 1);
        EXPECT_EQ(sfntGetClientData(opened.font), &b);
    }
    EXPECT_EQ(released, 2);
}
