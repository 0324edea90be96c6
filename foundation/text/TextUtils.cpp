/*
 * Copies, compares, searches and parses NUL-terminated text, and converts between bytes and
 * hexadecimal digits. New copies come from newTextBlock, which enforces a size limit. The prefix
 * functions for 8-bit and 16-bit text share one template that takes a folding function, and the
 * number parsers share another. Copying, equality and prefix functions accept null, while the
 * ordering comparisons and the character searches need real texts.
 */
#include "foundation/text/TextUtils.h"

#include "foundation/text/GlimtString.h"
#include "foundation/text/internal/TextSupport.h"
#include "gc/SystemAlloc.h"

#include <cstring>

namespace foundation {

namespace {

// The two cases of an ASCII letter differ in bit 0x20 alone, so 'A', 0x41, becomes 0x61. Entries
// left at 0 keep their byte unchanged.
constexpr std::array<uint8_t, 256> caseXorTable(char first, char last)
{
    std::array<uint8_t, 256> table {};
    for (int c = first; c <= last; ++c)
        table[c] = 0x20;
    return table;
}

char* newTextBlock(uint64_t size)
{
    if (size > 0xFFFFFFFEull)
        textsupport::abortTooLargeRequest();
    return static_cast<char*>(grumel::systemAlloc(static_cast<size_t>(size)));
}

bool isWhitespace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Takes an optional minus sign and digits, without leading spaces or a plus sign, and stops at the
// first other character: "-12px" gives -12. The terminator stops it too, so callers may pass
// SIZE_MAX.
template <typename Unit> int32_t parseDecimal(const Unit* s, size_t n)
{
    if (!s || n == 0)
        return 0;
    size_t i = 0;
    bool negative = false;
    if (s[0] == '-') {
        negative = true;
        i = 1;
    }
    // Unsigned arithmetic makes overflow wrap instead of being undefined: "4294967297" gives 1.
    uint32_t value = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i)
        value = value * 10 + static_cast<uint32_t>(s[i] - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

int sameUnit(int c)
{
    return c;
}
// asciiToUpper looks at the low byte alone, so without the limit 0x0161, whose low byte is 'a',
// would turn into 0x0141.
int upperUnit(int c)
{
    return c < 256 ? asciiToUpper(c) : c;
}

template <typename Unit> const Unit* skipPrefixFolded(const Unit* s, const char* prefix, int (*fold)(int))
{
    if (!s || !prefix)
        return nullptr;
    // If s is shorter than the prefix, its terminator differs from the prefix character and the
    // loop stops there. An empty prefix gives s itself.
    for (; *prefix; ++s, ++prefix) {
        int unit = sizeof(Unit) == 1 ? static_cast<uint8_t>(*s) : *s;
        if (fold(unit) != fold(static_cast<uint8_t>(*prefix)))
            return nullptr;
    }
    return s;
}

} // namespace

const std::array<uint8_t, 256> kToLowerXor = caseXorTable('A', 'Z');
const std::array<uint8_t, 256> kToUpperXor = caseXorTable('a', 'z');

char* stringDuplicate(const char* s)
{
    if (!s)
        return nullptr;
    return stringDuplicateN(s, std::strlen(s));
}

// Copies exactly n bytes, zero bytes included, so p must hold at least that many.
char* stringDuplicateN(const char* p, size_t n)
{
    if (!p)
        return nullptr;
    char* copy = newTextBlock(uint64_t(n) + 1);
    std::memcpy(copy, p, n);
    copy[n] = 0;
    return copy;
}

char* stringConcatNew(const char* a, const char* b)
{
    if (!a || !b)
        return nullptr;
    size_t lengthA = std::strlen(a);
    size_t lengthB = std::strlen(b);
    char* joined = newTextBlock(uint64_t(lengthA) + lengthB + 1);
    std::memcpy(joined, a, lengthA);
    std::memcpy(joined + lengthA, b, lengthB + 1);
    return joined;
}

bool stringEqualsNoCase(const char* a, const char* b)
{
    // Null equals nothing, not even another null.
    if (!a || !b)
        return false;
    return stringCompareNoCase(a, b) == 0;
}

bool stringEqualsCase(const char* a, const char* b, int flags)
{
    if (!a || !b)
        return false;
    if (flags & kStringCaseSensitive)
        return std::strcmp(a, b) == 0;
    return stringCompareNoCase(a, b) == 0;
}

int stringCompareNoCase(const char* a, const char* b)
{
    return stringCompareNoCaseN(a, b, SIZE_MAX);
}

// Folding to lower case makes the order differ from strcmp: "_", 0x5F, sorts before "A", which
// counts as 0x61. Equal zero bytes end the comparison with 0.
int stringCompareNoCaseN(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        int ca = asciiToLower(static_cast<uint8_t>(a[i]));
        int cb = asciiToLower(static_cast<uint8_t>(b[i]));
        if (ca != cb || !ca)
            return ca - cb;
    }
    return 0;
}

const char* skipPrefix(const char* s, const char* prefix)
{
    return skipPrefixFolded(s, prefix, sameUnit);
}
const char* skipPrefixNoCase(const char* s, const char* prefix)
{
    return skipPrefixFolded(s, prefix, upperUnit);
}

const uint16_t* skipPrefix16(const uint16_t* s, const char* prefix)
{
    return skipPrefixFolded(s, prefix, sameUnit);
}

const uint16_t* skipPrefixNoCase16(const uint16_t* s, const char* prefix)
{
    return skipPrefixFolded(s, prefix, upperUnit);
}

const char* skipWhitespace(const char* s)
{
    if (!s)
        return nullptr;
    while (isWhitespace(*s))
        ++s;
    return s;
}

const char* skipSpaceThenPrefixNoCase(const char* s, const char* prefix)
{
    return skipPrefixNoCase(skipWhitespace(s), prefix);
}

// Removes at most two slashes, so "///a" gives "/a".
const char* skipLeadingSlashes(const char* s)
{
    if (!s || *s != '/')
        return s;
    return s[1] == '/' ? s + 2 : s + 1;
}

int32_t parseDecimalInt(const char* s)
{
    return parseDecimal(s, SIZE_MAX);
}
int32_t parseDecimalIntN(const char* s, size_t n)
{
    return parseDecimal(s, n);
}
int32_t parseDecimalInt16(const uint16_t* s)
{
    return parseDecimal(s, SIZE_MAX);
}

// The byte searches compare bytes read as signed characters, so a character argument above 127 never matches.
const char* stringFindChar(const char* s, int c)
{
    // The terminator is not compared, so a search for 0 gives null. Byte 0xE9 is found with c
    // equal to -23.
    for (; *s; ++s) {
        if (static_cast<signed char>(*s) == c)
            return s;
    }
    return nullptr;
}

int stringIndexOfChar(const char* s, int c)
{
    const char* found = stringFindChar(s, c);
    return found ? static_cast<int>(found - s) : -1;
}

const char* stringFindLastChar(const char* s, int c)
{
    // Steps back before reading, so nothing in front of an empty text is touched.
    for (const char* p = s + std::strlen(s); p > s;) {
        --p;
        if (static_cast<signed char>(*p) == c)
            return p;
    }
    return nullptr;
}

const char* stringFindSubstring(const char* s, const char* t)
{
    if (!t || !*t)
        return s;
    return s ? std::strstr(s, t) : nullptr;
}

const char* stringFindSubstringNoCase(const char* s, const char* t)
{
    if (!t || !*t)
        return s;
    if (!s)
        return nullptr;
    size_t length = std::strlen(t);
    // Near the end of s the comparison stops at its terminator, which differs from the non-zero
    // characters of t.
    for (; *s; ++s) {
        if (stringCompareNoCaseN(s, t, length) == 0)
            return s;
    }
    return nullptr;
}

char hexDigitUpper(int v)
{
    return "0123456789ABCDEF"[v & 0xF];
}

int hexDigitValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isHexDigit(int c)
{
    return hexDigitValue(c) >= 0;
}

int parseHexPair(int c1, int c2, uint8_t* out)
{
    int high = hexDigitValue(c1);
    if (high < 0)
        return 0;
    int low = hexDigitValue(c2);
    if (low < 0)
        return 1;
    *out = static_cast<uint8_t>(high * 16 + low);
    return 2;
}

GlimtString bytesToHexString(const uint8_t* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    GlimtString text;
    // The high half comes first, so 0x0A becomes "0a".
    for (size_t i = 0; i < n; ++i) {
        text.appendChar(digits[bytes[i] >> 4]);
        text.appendChar(digits[bytes[i] & 0xF]);
    }
    return text;
}

} // namespace foundation
