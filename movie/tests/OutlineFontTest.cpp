// Fonts that carry a whole font file: the face, code and glyph maps both ways, and glyph
// outlines read as segments in twips.

#include "movie/OutlineFont.h"
#include "movie/SCharacter.h"
#include "shared/movieformat/MovieTags.h"
#include "text/fonts/engine/SfntFont.h"
#include "text/fonts/system/FontEngineHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace movie {
namespace {

const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<uint8_t> readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

SCharacter fontCharacter(MovieTag tag, const std::vector<uint8_t>& bytes)
{
    SCharacter font;
    font.type = CharacterType::Font;
    font.tagCode = uint16_t(tag);
    font.data = bytes.empty() ? nullptr : bytes.data();
    font.dataLength = int32_t(bytes.size());
    return font;
}

// 1024 units to the em: outline coordinates of a 2048-unit font become its units times ten
// in twips.
foundation::MATRIX emScale()
{
    foundation::MATRIX m;
    m.setScaleFloat(1024.0f, 1024.0f);
    return m;
}

TEST(OutlineFont, MapsCodesAndGlyphsBothWays)
{
    std::vector<uint8_t> bytes = readFile(kDejaVuSans);
    if (bytes.empty())
        GTEST_SKIP() << "DejaVu Sans not installed";
    SCharacter font = fontCharacter(MovieTag::DefineFont4, bytes);
    ASSERT_NE(font.getOutlineFont(), nullptr);
    ASSERT_NE(font.getOutlineScaler(), nullptr);
    struct Case {
        uint32_t code;
        uint16_t glyph;
    };
    const Case codes[] = { { 'A', 36 }, { 'l', 79 }, { '-', 16 }, { 0xE000, 0xFFFF }, { 0, 0xFFFF } };
    for (const Case& c : codes) {
        EXPECT_EQ(font.getGlyphForCode(c.code), c.glyph) << c.code;
        if (c.glyph != 0xFFFF)
            EXPECT_EQ(font.getCodeForGlyph(c.glyph), c.code) << c.glyph;
    }
    // The missing glyph and glyphs at or past the count have no code.
    const uint16_t noCode[] = { 0, font.outlineFont->glyphCount, 0xFFFF };
    for (uint16_t glyph : noCode)
        EXPECT_EQ(font.getCodeForGlyph(glyph), 0xFFFF) << glyph;
}

// A holder of the font record (a text line showing the movie's glyphs) keeps a face that reads
// its own copy of the file: it still maps and measures after the character and the movie's
// bytes are gone.
TEST(OutlineFont, SharedRecordOutlivesTheCharacterAndItsData)
{
    std::vector<uint8_t> bytes = readFile(kDejaVuSans);
    if (bytes.empty())
        GTEST_SKIP() << "DejaVu Sans not installed";
    std::shared_ptr<OutlineFont> kept;
    {
        SCharacter font = fontCharacter(MovieTag::DefineFont4, bytes);
        font.typeData.fontName = "Kept & Sans";
        font.typeData.fontFlags = 0x04 | 0x02;
        ASSERT_NE(font.getOutlineFont(), nullptr);
        kept = font.outlineFont;
    }
    std::fill(bytes.begin(), bytes.end(), 0xA5);
    std::vector<uint8_t>().swap(bytes);
    ASSERT_NE(kept->face, nullptr);
    EXPECT_EQ(kept->name, "Kept & Sans");
    EXPECT_EQ(kept->style, 2);
    fontengine::FontEngineUseGuard claim;
    fontengine::EngineStatus status = 0;
    EXPECT_EQ(fontengine::sfntMapCharacter(&status, kept->face, 'A'), 36u);
    EXPECT_EQ(fontengine::sfntGetUnitsPerEm(kept->face), 2048);
    EXPECT_EQ(status, 0);
}

TEST(OutlineFont, OutlinesAreSegmentsInTwips)
{
    std::vector<uint8_t> bytes = readFile(kDejaVuSans);
    if (bytes.empty())
        GTEST_SKIP() << "DejaVu Sans not installed";
    SCharacter font = fontCharacter(MovieTag::DefineFont4, bytes);
    foundation::MATRIX shift;
    shift.setIdentity();
    shift.setTranslation(100, 200);
    struct Case {
        const foundation::MATRIX* matrix;
        int32_t dx, dy;
    };
    const Case cases[] = { { nullptr, 0, 0 }, { &shift, 100, 200 } };
    for (const Case& c : cases) {
        // The hyphen: a move and four lines, the last back to the start.
        font.beginGlyphOutline(font.getGlyphForCode('-'), emScale());
        OutlineSegment segment {};
        ASSERT_EQ(font.nextOutlineSegment(c.matrix, segment), OutlineMove);
        const int32_t ends[][2] = { { 6390, -6430 }, { 6390, -4790 }, { 1000, -4790 }, { 1000, -6430 } };
        int32_t startX = 1000 + c.dx, startY = -6430 + c.dy;
        for (const auto& end : ends) {
            ASSERT_EQ(font.nextOutlineSegment(c.matrix, segment), OutlineEdge);
            int32_t endX = end[0] + c.dx, endY = end[1] + c.dy;
            EXPECT_TRUE(segment.line);
            EXPECT_EQ(segment.startX, startX);
            EXPECT_EQ(segment.startY, startY);
            EXPECT_EQ(segment.endX, endX);
            EXPECT_EQ(segment.endY, endY);
            EXPECT_EQ(segment.controlX, (startX + endX) >> 1);
            EXPECT_EQ(segment.controlY, (startY + endY) >> 1);
            startX = endX;
            startY = endY;
        }
        EXPECT_EQ(font.nextOutlineSegment(c.matrix, segment), OutlineEnd);
        EXPECT_EQ(font.nextOutlineSegment(c.matrix, segment), OutlineEnd);
    }
    // Curved glyphs give quadratic segments.
    font.beginGlyphOutline(font.getGlyphForCode('o'), emScale());
    OutlineSegment segment {};
    int curves = 0;
    for (int step; (step = font.nextOutlineSegment(nullptr, segment)) != OutlineEnd;)
        curves += step == OutlineEdge && !segment.line;
    EXPECT_GT(curves, 4);
}

// Fonts without a font file, or with one the engine refuses, have no face: every code is
// missing and outlines are empty.
TEST(OutlineFont, FontsWithoutAUsableFileHaveNoOutlines)
{
    std::vector<uint8_t> garbage(64, 0x5A);
    std::vector<uint8_t> dejaVu = readFile(kDejaVuSans);
    struct Case {
        const char* what;
        MovieTag tag;
        const std::vector<uint8_t>* bytes;
    };
    const std::vector<uint8_t> none;
    const Case cases[] = {
        { "classic font", MovieTag::DefineFont2, &dejaVu },
        { "no file", MovieTag::DefineFont4, &none },
        { "not a font file", MovieTag::DefineFont4, &garbage },
    };
    for (const Case& c : cases) {
        SCharacter font = fontCharacter(c.tag, *c.bytes);
        EXPECT_EQ(font.getOutlineFont(), nullptr) << c.what;
        EXPECT_EQ(font.getOutlineScaler(), nullptr) << c.what;
        EXPECT_EQ(font.getGlyphForCode('A'), 0xFFFF) << c.what;
        EXPECT_EQ(font.getCodeForGlyph(1), 0xFFFF) << c.what;
        font.beginGlyphOutline(1, emScale());
        OutlineSegment segment {};
        EXPECT_EQ(font.nextOutlineSegment(nullptr, segment), OutlineEnd) << c.what;
    }
}

} // namespace
} // namespace movie
