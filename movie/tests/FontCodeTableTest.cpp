/*
 * Tests how a font's code table is located, read and searched, and how its name is found, on small
 * hand-made records. Both tests are tables of cases run through one loop, with the case's
 * description printed on failure. The character is filled in directly, without loading a movie, so
 * the byte layouts in the cases are the full input. Many cases are cut short or point past their
 * data and must come back empty instead of being read.
 */
#include "movie/FontCodeTable.h"

#include "movie/SCharacter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace movie {
namespace {

// A font character over bytes it does not own: for tag codes 48 and 75 the bytes are the glyph
// offset table onwards, for tag code 10 the information record (infoTag 13 or 62, 0 for none).
SCharacter fontCharacter(uint16_t tagCode, uint8_t flags, uint16_t glyphCount, const std::vector<uint8_t>& bytes, uint16_t infoTag = 0)
{
    SCharacter font;
    font.type = CharacterType::Font;
    font.tagCode = tagCode;
    font.typeData.fontFlags = flags;
    font.typeData.glyphCount = glyphCount;
    // Version 1 fonts keep their codes in a separate information record. With infoTag 0 that
    // record is absent while the glyph data is still set, which is how a case can show that glyph
    // bytes are not mistaken for codes.
    if (tagCode == 10) {
        font.typeData.codeTable = infoTag ? bytes.data() : nullptr;
        font.typeData.codeTableLength = infoTag ? int32_t(bytes.size()) : 0;
        font.typeData.infoTagCode = infoTag;
        font.data = bytes.data();
        font.dataLength = int32_t(bytes.size());
    } else {
        font.data = bytes.data();
        font.dataLength = int32_t(bytes.size());
    }
    return font;
}

TEST(FontCodeTable, CodesAndSearches)
{
    struct Case {
        const char* what;
        uint16_t tagCode;
        uint8_t flags;
        uint16_t glyphCount;
        std::vector<uint8_t> bytes;
        uint16_t infoTag;
        bool whole;
        std::u16string codes; // the codes read glyph by glyph until the first missing one
        // Left empty for a table that is not whole: glyph by glyph reading may still give some
        // codes, but searches find nothing.
        std::vector<uint32_t> found;
        // Holds near misses too. 0x141 shares its low byte with 'A' (0x41), so a search that cut
        // the unit to one byte would wrongly find it.
        std::vector<uint32_t> missing;
    };
    // In the first case three glyph offsets of two bytes are followed by the code table's offset,
    // 8, and the codes A, C, E start at byte 8. Flag 0x04 makes codes two bytes wide, low byte
    // first (42 30 is 0x3042), and 0x08 makes offsets four bytes. In an information record the
    // codes follow the name's length, the name and a flags byte, plus a language byte for tag 62.
    const Case cases[] = {
        { "one-byte codes", 48, 0x00, 3, { 6, 0, 6, 0, 6, 0, 8, 0, 'A', 'C', 'E' }, 0, true, u"ACE", { 'A', 'C', 'E' },
            { 'B', 'F', 0x141, 0x100 + 'A' } },
        { "two-byte codes", 75, 0x04, 2, { 4, 0, 4, 0, 6, 0, 0x41, 0x00, 0x42, 0x30 }, 0, true, u"A\u3042", { 0x41, 0x3042 },
            { 0x42, 0x3041 } },
        { "four-byte offsets", 48, 0x08, 1, { 8, 0, 0, 0, 8, 0, 0, 0, 'Z' }, 0, true, u"Z", { 'Z' }, { 'Y' } },
        { "table cut short", 48, 0x00, 3, { 6, 0, 6, 0, 6, 0, 8, 0, 'A', 'C' }, 0, false, u"AC", {}, { 'A', 'C' } },
        { "offset past the data", 48, 0x00, 1, { 2, 0, 9, 0 }, 0, false, u"", {}, { 0 } },
        { "offset table cut short", 48, 0x00, 4, { 2, 0, 9, 0 }, 0, false, u"", {}, { 0 } },
        { "information tag", 10, 0x00, 2, { 2, 'S', 'a', 0x00, 'a', 'b' }, 13, true, u"ab", { 'a', 'b' }, { 'c' } },
        { "information tag with a language", 10, 0x00, 2, { 1, 'S', 0x01, 0x01, 0x61, 0x00, 0xA2, 0x30 }, 62, true, u"a\u30A2",
            { 'a', 0x30A2 }, { 0x0101 } },
        { "information name past its record", 10, 0x00, 1, { 9, 'S', 0x00 }, 13, false, u"", {}, { 'S' } },
        { "version 1 without information", 10, 0x00, 2, { 4, 0, 6, 0, 'A', 'B' }, 0, false, u"", {}, { 'A', 'B', 4, 6 } },
        { "no glyphs", 48, 0x00, 0, { 2, 0 }, 0, false, u"", {}, { 0 } },
    };
    for (const Case& c : cases) {
        SCharacter font = fontCharacter(c.tagCode, c.flags, c.glyphCount, c.bytes, c.infoTag);
        FontCodeTable table(&font);
        EXPECT_EQ(table.isWhole(), c.whole) << c.what;
        std::u16string codes;
        char16_t code = 0;
        // The loop has no count of its own: it ends when code returns false. The comparison below
        // therefore also fails if codes are given past the last glyph.
        for (uint32_t glyph = 0; table.code(glyph, code); ++glyph)
            codes += code;
        EXPECT_EQ(codes, c.codes) << c.what;
        for (uint32_t unit : c.found)
            EXPECT_TRUE(table.contains(unit)) << c.what << " " << unit;
        for (uint32_t unit : c.missing)
            EXPECT_FALSE(table.contains(unit)) << c.what << " " << unit;
    }
    SCharacter compact = fontCharacter(91, 0x04, 1, { 2, 0, 4, 0, 'A' });
    EXPECT_FALSE(FontCodeTable(&compact).isWhole());
    // A table over no font at all can be built and simply is not whole.
    EXPECT_FALSE(FontCodeTable(nullptr).isWhole());
}

TEST(FontCodeTable, ClassicFontNames)
{
    struct Case {
        const char* what;
        uint16_t tagCode;
        std::vector<uint8_t> record; // information record (tag 10) or flags, language, name record
        std::string name;
    };
    // The information record starts with the name's length; the others have flags and language
    // first, so the length is at byte 2 and the name at byte 3. A length of 6 with two bytes left
    // gives an empty name, not a shortened one. The compact font has a readable name in its
    // record, yet none is reported.
    const Case cases[] = {
        { "information tag", 10, { 4, 'S', 'a', 'n', 's', 0x00 }, "Sans" },
        { "own record", 48, { 0x80, 0x01, 5, 'S', 'e', 'r', 'i', 'f' }, "Serif" },
        { "version 3", 75, { 0x80, 0x00, 2, 'M', 'o' }, "Mo" },
        { "NUL ends the name", 48, { 0x80, 0x00, 4, 'A', 0, 'B', 'C' }, "A" },
        { "name past its record", 48, { 0x80, 0x00, 6, 'A', 'B' }, "" },
        { "no name record", 48, { 0x80, 0x00 }, "" },
        { "empty information record", 10, {}, "" },
        { "compact font", 91, { 0x84, 0x00, 2, 'A', 'B' }, "" },
    };
    for (const Case& c : cases) {
        SCharacter font;
        font.type = CharacterType::Font;
        font.tagCode = c.tagCode;
        if (c.tagCode == 10) {
            // An empty vector may still return a non-null pointer, so the missing record is made
            // an explicit null.
            font.typeData.codeTable = c.record.empty() ? nullptr : c.record.data();
            font.typeData.codeTableLength = int32_t(c.record.size());
        } else {
            // Here the name is read from the glyph data fields, while for tag 10 it comes from the
            // code table fields.
            font.typeData.glyphData = c.record.data();
            font.typeData.glyphDataLength = int32_t(c.record.size());
        }
        EXPECT_EQ(classicFontName(font), c.name) << c.what;
    }
}

} // namespace
} // namespace movie
