#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace foundation {

// Functions on NUL-terminated byte strings used throughout the runtime. New texts are blocks of the runtime
// allocator that the caller frees with grumel::systemFree. Case-insensitive functions fold ASCII letters only.

class GlimtString;

char* stringDuplicate(const char* s);
char* stringDuplicateN(const char* p, size_t n);
char* stringConcatNew(const char* a, const char* b);

bool stringEqualsNoCase(const char* a, const char* b);
enum StringCaseFlags : int { kStringCaseSensitive = 1 };
bool stringEqualsCase(const char* a, const char* b, int flags);
int stringCompareNoCase(const char* a, const char* b);
int stringCompareNoCaseN(const char* a, const char* b, size_t n);

const char* skipPrefix(const char* s, const char* prefix);
const char* skipPrefixNoCase(const char* s, const char* prefix);
const char* skipWhitespace(const char* s);
const char* skipSpaceThenPrefixNoCase(const char* s, const char* prefix);
const uint16_t* skipPrefix16(const uint16_t* s, const char* prefix);
const uint16_t* skipPrefixNoCase16(const uint16_t* s, const char* prefix);
const char* skipLeadingSlashes(const char* s);

int32_t parseDecimalInt(const char* s);
int32_t parseDecimalIntN(const char* s, size_t n);
int32_t parseDecimalInt16(const uint16_t* s);

const char* stringFindChar(const char* s, int c);
int stringIndexOfChar(const char* s, int c);
const char* stringFindLastChar(const char* s, int c);
const char* stringFindSubstring(const char* s, const char* t);
const char* stringFindSubstringNoCase(const char* s, const char* t);

char hexDigitUpper(int v);
int hexDigitValue(int c);
bool isHexDigit(int c);
// 0 when c1 is not a hexadecimal digit, 1 when only c2 is not (out untouched), else stores the byte and gives 2.
int parseHexPair(int c1, int c2, uint8_t* out);
GlimtString bytesToHexString(const uint8_t* bytes, size_t n);

// ASCII case folding: the byte XOR these tables gives its lower or upper case.
extern const std::array<uint8_t, 256> kToLowerXor;
extern const std::array<uint8_t, 256> kToUpperXor;
inline int asciiToLower(int c)
{
    return c ^ kToLowerXor[c & 0xFF];
}
inline int asciiToUpper(int c)
{
    return c ^ kToUpperXor[c & 0xFF];
}

} // namespace foundation
