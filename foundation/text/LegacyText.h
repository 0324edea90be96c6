#pragma once

#include <cstdint>

namespace foundation {

// Text of content older than file-format version 6 keeps one 16-bit unit per character of the system code
// page: a single byte, or lead byte x 256 + trail byte for a double-byte character.

// A new zero-filled NUL-terminated text of count units from start: a unit below 256 gives one byte, any
// other unit its high byte then its low byte. A count of 2^30 or more is a too-large request.
char* legacyUnitsToBytes(const uint16_t* units, int32_t start, int32_t count);

// New NUL-terminated units of count bytes from start (count -1: up to the NUL) in the system code page: a
// byte that is not a lead byte gives one unit, a lead byte and the byte after it one unit; a lead byte at the
// very end is dropped. A count below -1 is a too-large request.
uint16_t* codePageToLegacyUnits(const char* bytes, int32_t start, int32_t count);
// The same for a given code page.
uint16_t* codePageToLegacyUnitsIn(int codePage, const char* bytes, int32_t start, int32_t count);

} // namespace foundation
