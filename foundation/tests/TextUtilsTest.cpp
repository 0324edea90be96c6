/*
 * Checks the small text helpers: prefix skipping, decimal and hex parsing, searching, comparison
 * without case, and duplication. Searches and skips return pointers into the text they were given,
 * so the tests compare addresses or the text that remains there. The duplicating functions return
 * new buffers, which the test frees itself.
 */
#include "foundation/text/TextUtils.h"
#include "foundation/text/GlimtString.h"
#include "gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation {

namespace {

// Turns a null result into visible text, so a table row can expect a failed match and std::string
// is never built from null.
std::string rest(const char* p)
{
    return p ? p : "(null)";
}

TEST(TextUtils, PrefixesAndWhitespace)
{
    struct Case {
        // The three skip functions share this signature, which lets one table drive them all.
        const char* (*skip)(const char*, const char*);
        const char* text;
        const char* prefix;
        const char* expected;
    };
    const Case cases[] = {
        { skipPrefix, "Content-Type: x", "Content-", "Type: x" },
        { skipPrefix, "content-type", "Content-", "(null)" },
        { skipPrefixNoCase, "content-TYPE: x", "Content-Type", ": x" },
        { skipPrefixNoCase, "Con", "Content", "(null)" },
        { skipPrefixNoCase, nullptr, "a", "(null)" },
        { skipSpaceThenPrefixNoCase, " \t\r\n\v\fHOST: a", "host:", " a" },
        { skipSpaceThenPrefixNoCase, "x host:", "host:", "(null)" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(rest(c.skip(c.text, c.prefix)), c.expected) << rest(c.text);

    const uint16_t wide[] = { 'H', 'T', 'T', 'P', '/', 0xE9, 0 };
    // The prefix is narrow while the text has 16-bit units; the result advances by one unit per
    // prefix character, here five.
    EXPECT_EQ(skipPrefix16(wide, "HTTP/"), wide + 5);
    EXPECT_EQ(skipPrefixNoCase16(wide, "http/"), wide + 5);
    EXPECT_EQ(skipPrefix16(wide, "http"), nullptr);

    // At most two slashes are removed, so a third one stays.
    EXPECT_EQ(rest(skipLeadingSlashes("///x")), "/x");
    EXPECT_EQ(rest(skipLeadingSlashes("/x")), "x");
    EXPECT_EQ(rest(skipLeadingSlashes("x/")), "x/");
    EXPECT_EQ(skipLeadingSlashes(nullptr), nullptr);
}

TEST(TextUtils, DecimalParsing)
{
    struct Case {
        const char* text;
        size_t n;
        int32_t expected;
    };
    // The limit counts the sign as well: three characters of "-123" are "-12". SIZE_MAX leaves the
    // terminator or the first non-digit to end the number. Overflow wraps modulo 2^32, so
    // 4294967297, which is 2^32 + 1, gives 1.
    const Case cases[] = {
        { "-123", 3, -12 },
        { "-123", SIZE_MAX, -123 },
        { "42abc", SIZE_MAX, 42 },
        { "abc", SIZE_MAX, 0 },
        { "4294967297", SIZE_MAX, 1 },
        { "-", SIZE_MAX, 0 },
        { "12", 0, 0 },
        { nullptr, 5, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDecimalIntN(c.text, c.n), c.expected) << rest(c.text);
    // One above INT32_MAX wraps round to the lowest value.
    EXPECT_EQ(parseDecimalInt("2147483648"), INT32_MIN);
    const uint16_t wide[] = { '-', '7', '5', 'x', 0 };
    EXPECT_EQ(parseDecimalInt16(wide), -75);
}

TEST(TextUtils, Searching)
{
    const char* text = "a/b/c\xE9";
    EXPECT_EQ(stringFindChar(text, '/'), text + 1);
    EXPECT_EQ(stringFindLastChar(text, '/'), text + 3);
    EXPECT_EQ(stringIndexOfChar(text, 'c'), 4);
    EXPECT_EQ(stringIndexOfChar(text, 'z'), -1);
    // The terminator is not a match, unlike with strchr().
    EXPECT_EQ(stringFindChar(text, 0), nullptr);
    // Bytes compare as signed characters.
    EXPECT_EQ(stringFindChar(text, 0xE9), nullptr);
    // Byte E9 is 233 unsigned and 233 - 256 = -23 signed; it stands at offset 5.
    EXPECT_EQ(stringFindChar(text, -23), text + 5);
    EXPECT_EQ(stringFindLastChar("", 'a'), nullptr);

    const char* hay = "needle in HayStack";
    EXPECT_EQ(stringFindSubstring(hay, "Hay"), hay + 10);
    EXPECT_EQ(stringFindSubstring(hay, "hay"), nullptr);
    EXPECT_EQ(stringFindSubstringNoCase(hay, "hAYs"), hay + 10);
    // An empty or null needle matches at the start of the text.
    EXPECT_EQ(stringFindSubstring(hay, ""), hay);
    EXPECT_EQ(stringFindSubstringNoCase(hay, nullptr), hay);
    EXPECT_EQ(stringFindSubstringNoCase(hay, "stacks"), nullptr);
}

TEST(TextUtils, CaseInsensitiveComparison)
{
    EXPECT_TRUE(stringEqualsNoCase("UTF-8", "utf-8"));
    // These bytes are the two cases of one letter in Latin-1, yet they stay different: bytes above
    // ASCII are not folded.
    EXPECT_FALSE(stringEqualsNoCase("\xC9", "\xE9"));
    EXPECT_FALSE(stringEqualsNoCase(nullptr, ""));
    EXPECT_TRUE(stringEqualsCase("Ab", "aB", 0));
    EXPECT_FALSE(stringEqualsCase("Ab", "aB", kStringCaseSensitive));
    // The result is the difference of the first unlike characters after lowering, here -1, not
    // just a sign.
    EXPECT_EQ(stringCompareNoCase("ABC", "abd"), 'c' - 'd');
    EXPECT_EQ(stringCompareNoCaseN("ABCx", "abcy", 3), 0);
    EXPECT_EQ(stringCompareNoCaseN("a", "b", 0), 0);
    EXPECT_LT(stringCompareNoCase("ab", "abc"), 0);
}

// The return value counts the valid digits from the left: 0 when the first is bad, 1 when just the
// second is. The output byte changes only when both are valid, so it still holds 0x4F after the
// failed calls.
TEST(TextUtils, HexDigits)
{
    uint8_t out = 0x55;
    EXPECT_EQ(parseHexPair('4', 'f', &out), 2);
    EXPECT_EQ(out, 0x4F);
    EXPECT_EQ(parseHexPair('g', '0', &out), 0);
    EXPECT_EQ(parseHexPair('A', 'z', &out), 1);
    EXPECT_EQ(out, 0x4F);
    // Takes the low four bits, so 0x1C gives the digit for 0xC.
    EXPECT_EQ(hexDigitUpper(0x1C), 'C');
    EXPECT_EQ(hexDigitValue('f'), 15);
    EXPECT_EQ(hexDigitValue('G'), -1);
    const uint8_t bytes[] = { 0x00, 0xAB, 0x7F };
    EXPECT_STREQ(bytesToHexString(bytes, 3).text(), "00ab7f");
}

// The caller owns the returned buffers and frees them with systemFree. A null second part makes
// the concatenation null rather than a copy of the first.
TEST(TextUtils, Duplication)
{
    char* copy = stringDuplicateN("abcdef", 3);
    EXPECT_STREQ(copy, "abc");
    grumel::systemFree(copy);
    char* joined = stringConcatNew("ab", "cd");
    EXPECT_STREQ(joined, "abcd");
    grumel::systemFree(joined);
    EXPECT_EQ(stringConcatNew("a", nullptr), nullptr);
    EXPECT_EQ(stringDuplicate(nullptr), nullptr);
}

} // namespace

} // namespace foundation
