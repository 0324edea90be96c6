#pragma once

#include <cstdint>
#include <string>

namespace movie {

struct SCharacter;

// The character codes of a classic font's glyphs, one code per glyph in glyph order (and so in
// ascending code order): the table inside a version-2 or version-3 font definition, or the one
// its font-information tag gave a version-1 font. A version-1 font without that tag has none.
// Every read is checked against the data that holds the table.
class FontCodeTable {
public:
    explicit FontCodeTable(const SCharacter* font);

    // The code of one glyph; false when the font has no code for it or the data ends first.
    bool code(uint32_t glyph, char16_t& out) const;
    // The table holds a code for every glyph of the font within its data.
    bool isWhole() const;
    // A whole table holds the unit (a binary search); a one-byte table never holds a unit above
    // 255, and a table that is not whole holds nothing.
    bool contains(uint32_t unit) const { return glyphOf(unit) >= 0; }
    // The glyph whose code is the unit, by the same search; -1 when there is none.
    int32_t glyphOf(uint32_t unit) const;

private:
    void readInfoTable(const SCharacter& font);

    const uint8_t* m_codes { nullptr };
    int64_t m_length { 0 };
    uint32_t m_count { 0 };
    bool m_wide { false };
};

// The name of a classic font with layout, as its name record gives it: a length byte and that
// many bytes (a NUL among them ends the name), from the information tag of a version-1 font or
// after the flags and language bytes of a version-2 or version-3 font's own record. Empty when
// the record is missing or cut short, or the character is no classic font.
std::string classicFontName(const SCharacter& font);

} // namespace movie
