/*
 * Finds where a classic font's character codes lie and looks them up in both directions, from
 * glyph to code and from code to glyph. The constructor picks the table and its entry width; the
 * lookups then read the font's own bytes, so the font data must outlive the object. If no usable
 * table is found, m_codes stays null and the lookups fail.
 */
#include "movie/FontCodeTable.h"

#include "movie/SCharacter.h"
#include "shared/movieformat/MovieTags.h"

#include <cstring>

namespace movie {

namespace {

std::string nameOfRecord(const uint8_t* record, int64_t length)
{
    // The length byte may claim no more than what follows it: in a record of 5 bytes a length of 4
    // passes and 5 gives an empty name.
    if (!record || length < 1 || record[0] > length - 1)
        return {};
    const char* bytes = reinterpret_cast<const char*>(record + 1);
    return std::string(bytes, strnlen(bytes, record[0]));
}

} // namespace

FontCodeTable::FontCodeTable(const SCharacter* font)
{
    if (!font || font->type != CharacterType::Font || font->tagCode == MovieTag::DefineFont4)
        return;
    m_count = font->typeData.glyphCount;
    if (font->tagCode == MovieTag::DefineFont) {
        readInfoTable(*font);
        return;
    }
    int32_t offset = font->codeTableOffset();
    if (offset < 0 || !font->data || offset > font->dataLength)
        return;
    m_wide = font->typeData.fontFlags & 0x04;
    m_codes = font->data + offset;
    m_length = int64_t(font->dataLength) - offset;
}

// A font-information tag: the name, its flags (bit 0 wide codes) and, for the second version,
// a language byte come before the codes.
void FontCodeTable::readInfoTable(const SCharacter& font)
{
    const uint8_t* record = font.typeData.codeTable;
    int64_t length = font.typeData.codeTableLength;
    if (!record || length < 1)
        return;
    // With a name of 5 bytes the flags are at 6 and the codes start at 7, or at 8 after a language
    // byte.
    int64_t flagsAt = 1 + int64_t(record[0]);
    int64_t codesAt = flagsAt + (font.typeData.infoTagCode == MovieTag::DefineFontInfo2 ? 2 : 1);
    if (codesAt > length)
        return;
    m_wide = record[flagsAt] & 0x01;
    m_codes = record + codesAt;
    m_length = length - codesAt;
}

bool FontCodeTable::code(uint32_t glyph, char16_t& out) const
{
    int64_t at = int64_t(glyph) * (m_wide ? 2 : 1);
    // The whole entry must fit: wide glyph 3 starts at byte 6 and needs a table of at least 8
    // bytes.
    if (!m_codes || glyph >= m_count || at + (m_wide ? 2 : 1) > m_length)
        return false;
    out = m_wide ? char16_t(m_codes[at] | m_codes[at + 1] << 8) : char16_t(m_codes[at]);
    return true;
}

bool FontCodeTable::isWhole() const
{
    return m_codes && m_count && int64_t(m_count) * (m_wide ? 2 : 1) <= m_length;
}

int32_t FontCodeTable::glyphOf(uint32_t unit) const
{
    // The search ignores the result of code(), which is sound because a whole table has an entry
    // for each index below m_count.
    if (!isWhole() || (!m_wide && unit > 0xFF))
        return -1;
    uint32_t low = 0;
    uint32_t high = m_count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        char16_t found = 0;
        code(middle, found);
        // A unit above 0xFFFF equals no 16-bit code, so the search runs off the upper end and
        // returns -1.
        if (found == unit)
            return int32_t(middle);
        if (found < unit)
            low = middle + 1;
        else
            high = middle;
    }
    return -1;
}

std::string classicFontName(const SCharacter& font)
{
    if (font.type != CharacterType::Font)
        return {};
    const CharacterTypeData& data = font.typeData;
    if (font.tagCode == MovieTag::DefineFont)
        return nameOfRecord(data.codeTable, data.codeTableLength);
    if ((font.tagCode == MovieTag::DefineFont2 || font.tagCode == MovieTag::DefineFont3) && data.glyphData
        && data.glyphDataLength > 2)
        return nameOfRecord(data.glyphData + 2, int64_t(data.glyphDataLength) - 2);
    return {};
}

} // namespace movie
