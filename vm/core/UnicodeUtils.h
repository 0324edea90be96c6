#pragma once

#include <cstdint>

// UTF-8 and UTF-16 conversions of the script engine. They differ from the foundation's
// on purpose: the VM keeps encoded surrogates, replaces unpaired surrogates on output
// and can turn every invalid byte into a Latin-1 unit.

namespace pondrak {

// Decodes one sequence of at most n bytes starting with a lead of 0x80 or above into
// codePoint. Continuation bytes must be 10xxxxxx and the value must not be overlong;
// leads of 0xF0 and above (4- to 6-byte forms) only when longForms is set. Returns the
// byte count, or 0 when the bytes are no valid sequence.
int utf8DecodeSequence(const uint8_t* bytes, int n, uint32_t& codePoint, bool longForms);

// Writes the 1 to 6 bytes of a code point; 0 for values with bit 31 set.
int utf8EncodeCodePoint(uint32_t codePoint, uint8_t* out);

// With a null output, the number of UTF-8 bytes the units need. Otherwise writes them
// (no terminator) and returns the count, or -1 when the capacity is too small. A valid
// surrogate pair becomes one 4-byte sequence, an unpaired surrogate U+FFFD.
int32_t utf16ToUtf8(const char16_t* units, int32_t count, uint8_t* out, int32_t capacity);

// With a null output, the number of UTF-16 units the bytes give. Otherwise writes them
// and returns the count, or -1 when the capacity runs out. Strict decoding answers -1
// for an invalid sequence; otherwise every invalid byte becomes the unit of its value.
// Leads of 0xF8 and above count as 4-byte leads by their low three bits, and only
// without strict decoding. A 4-byte sequence above U+10FFFF has no UTF-16 form and is
// invalid.
int32_t utf8ToUtf16(const uint8_t* bytes, int32_t length, char16_t* out, int32_t capacity, bool strict);

// The kind of one UTF-8 sequence as the string scanners see it.
struct Utf8Sequence {
    enum Kind { Ascii, Narrow, Wide, Supplementary, Invalid };
    Kind kind;
    int32_t length; // bytes taken (1 for an invalid byte)
    uint32_t value;
};

// Classifies the sequence at bytes[0] of at most n bytes: Narrow for 2-byte values up to
// 0xFE, Wide for other values up to 0xFFFF, Supplementary for a 4-byte form. Leads of
// 0xF8 and above are 4-byte leads unless strict.
Utf8Sequence scanUtf8Sequence(const uint8_t* bytes, int32_t n, bool strict);

// How many of the n bytes, from the first, are ASCII; read sixteen at a time.
int32_t asciiRunLength(const uint8_t* bytes, int32_t n);

inline bool isHighSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

inline bool isLowSurrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace pondrak
