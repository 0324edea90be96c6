#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace movie {

struct SCharacter;

// The flags of a static text's style record: which of its fields follow it.
namespace static_text_record {
constexpr uint8_t kHasFont = 0x08;
constexpr uint8_t kHasColor = 0x04;
constexpr uint8_t kHasYOffset = 0x02;
constexpr uint8_t kHasXOffset = 0x01;
} // namespace static_text_record

// The characters a static text character shows, one string for each line: a text record that
// moves to another baseline (it carries a y offset) starts a new line. Each glyph index becomes
// a character code through the code table of its record's font; a glyph its font has no code
// for, or a record without a font, adds nothing. Reading stops at the end of the records or at
// the first record that runs past the character's data.
std::vector<std::u16string> staticTextLines(const SCharacter& text);

} // namespace movie
