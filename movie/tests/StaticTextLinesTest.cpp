#include "movie/StaticTextLines.h"

#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace movie {
namespace {

// A version-2 font of three glyphs whose one-byte codes are "H", "i" and "!", and a text
// character of two records over it: the first on its baseline, the second moved down.
struct TextFixture {
    TextFixture()
    {
        SCharacter* font = movie.createCharacter(3);
        font->type = CharacterType::Font;
        font->typeData.glyphCount = 3;
        // Offsets of the three glyphs (two bytes each), the code-table offset, then the codes.
        fontData = { 8, 0, 8, 0, 8, 0, 8, 0, 'H', 'i', '!' };
        font->data = fontData.data();
        font->dataLength = int32_t(fontData.size());

        text = movie.createCharacter(4);
        text->type = CharacterType::Text;
        text->tagCode = 11;
        textData = {
            0x00, // identity matrix
            2, 1, // glyph bits, advance bits
            0x8B, 3, 0, 0, 0, 10, 0, 240, 0, // font 3, x 0, height 240
            2, 0b00001000, // glyphs 0 and 1, advances 0
            0x82, 100, 0, // y 100
            1, 0b10000000, // glyph 2
            0x00,
        };
        text->data = textData.data();
        text->dataLength = int32_t(textData.size());
        text->owner = &movie;
    }

    PlayerContext context {};
    // The data outlives the movie that points into it.
    std::vector<uint8_t> fontData;
    std::vector<uint8_t> textData;
    ScriptPlayer movie { &context };
    SCharacter* text { nullptr };
};

TEST(StaticTextLines, RecordsOnNewBaselinesStartLines)
{
    TextFixture fixture;
    EXPECT_EQ(staticTextLines(*fixture.text), (std::vector<std::u16string> { u"Hi", u"!" }));
}

// Data cut anywhere gives the lines read up to the cut, never a read past it.
TEST(StaticTextLines, TruncatedRecordsStopAtTheirEnd)
{
    TextFixture fixture;
    std::vector<std::u16string> whole = staticTextLines(*fixture.text);
    for (int32_t length = 0; length < int32_t(fixture.textData.size()); ++length) {
        std::vector<uint8_t> cut(fixture.textData.begin(), fixture.textData.begin() + length);
        fixture.text->data = cut.data();
        fixture.text->dataLength = length;
        std::vector<std::u16string> lines = staticTextLines(*fixture.text);
        ASSERT_LE(lines.size(), whole.size()) << length;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(whole[i].compare(0, lines[i].size(), lines[i]), 0) << length;
    }
    fixture.text->data = fixture.textData.data();
    fixture.text->dataLength = int32_t(fixture.textData.size());
}

// A glyph past its font's table and a font id that names nothing add nothing.
TEST(StaticTextLines, UnknownGlyphsAndFontsAddNothing)
{
    TextFixture fixture;
    fixture.textData[13] = 0b00011000; // glyphs 0 and 3: the font has three
    EXPECT_EQ(staticTextLines(*fixture.text), (std::vector<std::u16string> { u"H", u"!" }));
    fixture.textData[4] = 9; // font 9 does not exist
    EXPECT_EQ(staticTextLines(*fixture.text), (std::vector<std::u16string> { u"", u"" }));
}

// A version-1 font keeps its codes in its information tag; without one it has none, and the
// bytes after its glyph offsets (its first shape) are no code table.
TEST(StaticTextLines, VersionOneFontWithoutInformationAddsNothing)
{
    TextFixture fixture;
    SCharacter* font = fixture.movie.findCharacter(3);
    font->tagCode = 10;
    EXPECT_EQ(staticTextLines(*fixture.text), (std::vector<std::u16string> { u"", u"" }));
    const uint8_t info[] = { 2, 'S', 'a', 0x00, 'H', 'i', '!' };
    font->typeData.codeTable = info;
    font->typeData.codeTableLength = int32_t(sizeof info);
    font->typeData.infoTagCode = 13;
    EXPECT_EQ(staticTextLines(*fixture.text), (std::vector<std::u16string> { u"Hi", u"!" }));
    font->typeData.codeTable = nullptr;
}

} // namespace
} // namespace movie
