/*
 * Checks a byte string that keeps its own buffer, length and capacity: growth, number and format
 * output, comparison, case mapping and URL escaping. A string may have no buffer at all, share a
 * single empty byte, or own a block, and many expectations turn on which of these states it is in.
 * Contents are mostly compared through text(), while buffer() and capacity() show when a block was
 * reused, replaced or dropped.
 */
#include "foundation/text/GlimtString.h"
#include "gc/SystemAlloc.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace foundation {

namespace {

// Shows a missing buffer as "(none)", so that it cannot be mistaken for an empty text.
std::string textOf(const GlimtString& s)
{
    return s.buffer() ? std::string(s.buffer(), s.length()) : "(none)";
}

TEST(GlimtString, EmptyTextSharesOneByteUntilAppended)
{
    // Both "" and null point at the same shared byte, so an append has to move to a block of its
    // own first; b must still read 0 afterwards. The new capacity is 1 + 256. clear goes further
    // than empty and leaves no buffer.
    GlimtString a("");
    GlimtString b(nullptr);
    EXPECT_TRUE(a.hasSharedEmptyText());
    EXPECT_EQ(a.buffer(), b.buffer());
    EXPECT_EQ(a.capacity(), 1);
    a.appendChar('x');
    EXPECT_FALSE(a.hasSharedEmptyText());
    EXPECT_EQ(a.capacity(), 257);
    EXPECT_EQ(b.buffer()[0], 0);
    b.clear();
    EXPECT_EQ(b.buffer(), nullptr);
    EXPECT_EQ(b.capacity(), 0);
}

TEST(GlimtString, GrowthAndReservedCapacity)
{
    // Nine characters and the closing zero just fit the 10 reserved bytes, so the block stays. Ten
    // characters need 11, and assigning allocates exactly that.
    GlimtString reserved = GlimtString::GlimtStringReserved(10);
    const char* block = reserved.buffer();
    reserved.assignChars("123456789", -1);
    EXPECT_EQ(reserved.buffer(), block);
    EXPECT_EQ(reserved.capacity(), 10);
    reserved.assignChars("1234567890", -1);
    EXPECT_EQ(reserved.capacity(), 11);

    GlimtString small;
    // Assigning leaves a full block of 1000 bytes, and the append adds 256, giving 1256. The block
    // of 2048 is also full after 2047 characters, but it grows by 1024 to 3072, so larger strings
    // take larger steps.
    small.assignChars(std::string(999, 'a').c_str(), -1);
    small.appendChar('b');
    EXPECT_EQ(small.capacity(), 999 + 257);
    GlimtString big = GlimtString::GlimtStringReserved(2048);
    big.assignChars(std::string(2047, 'a').c_str(), -1);
    big.appendChar('b');
    EXPECT_EQ(big.capacity(), 3072);
    EXPECT_EQ(big.length(), 2048);
    EXPECT_EQ(big.buffer()[2047], 'b');

    EXPECT_EQ(GlimtString::GlimtStringReserved(0).buffer(), nullptr);
}

TEST(GlimtString, EmbeddedNulFromAppendCharStopsCopies)
{
    GlimtString s("ab");
    // appendChar counts a zero like any other character, so the length reaches 4. Copying and
    // substring stop at that zero: the copy keeps "ab", and the substring from 1 keeps only "b".
    s.appendChar(0);
    s.appendChar('c');
    EXPECT_EQ(s.length(), 4);
    GlimtString copy(s);
    EXPECT_EQ(copy.length(), 2);
    EXPECT_EQ(s.substring(1, -1).length(), 1);
}

TEST(GlimtString, AppendingNumbers)
{
    struct Case {
        int64_t value;
        int radix;
        const char* expected;
    };
    // A radix outside 2 to 36 appends nothing. A negative value gets a minus sign in radix 10, but
    // in radix 16 it is written as its 64-bit pattern. INT64_MIN has no positive counterpart, so
    // its digits cannot come from a plain negation.
    const Case cases[] = {
        { 255, 16, "ff" },
        { 255, 1, "" },
        { 255, 37, "" },
        { -42, 10, "-42" },
        { 0, 2, "0" },
        { 35, 36, "z" },
        { -1, 16, "ffffffffffffffff" },
        { INT64_MIN, 10, "-9223372036854775808" },
    };
    for (const Case& c : cases) {
        GlimtString s;
        s.appendInt(c.value, c.radix);
        EXPECT_STREQ(s.text(), c.expected) << c.value << " radix " << c.radix;
    }

    struct PaddedCase {
        int64_t value;
        int width;
        const char* expected;
    };
    // The width is a minimum and counts the sign. Zeros go in front of everything, so -5 at width
    // 3 becomes "0-5".
    const PaddedCase padded[] = { { 7, 2, "07" }, { -5, 2, "-5" }, { -5, 3, "0-5" }, { 123, 2, "123" }, { 4, 0, "4" } };
    for (const PaddedCase& c : padded) {
        GlimtString s;
        s.appendIntPadded(c.value, c.width);
        EXPECT_STREQ(s.text(), c.expected);
    }

    struct NumberCase {
        double value;
        const char* expected;
    };
    // Fractions are cut to 15 significant digits, negative zero loses its sign, and exponents
    // carry no leading zeros. 4294967296 is 2^32, so whole numbers beyond 32 bits must still print
    // as plain digits.
    const NumberCase numbers[] = {
        { 42, "42" },
        { -0.0, "0" },
        { 0.5, "0.5" },
        { 1.0 / 3, "0.333333333333333" },
        { 1e21, "1e+21" },
        { 1.5e-7, "1.5e-7" },
        { 4294967296.0, "4294967296" },
        { NAN, "NaN" },
        { -INFINITY, "-Infinity" },
    };
    for (const NumberCase& c : numbers) {
        GlimtString s;
        s.appendNumber(c.value);
        EXPECT_STREQ(s.text(), c.expected);
    }
}

TEST(GlimtString, FormatDirectives)
{
    GlimtString s;
    // %2 pads a number to two digits, and %3 below takes the first three characters of a string,
    // "Thursday" giving "Thu". format replaces the earlier text, whereas appendFormat adds to it.
    s.format("%d-%2-%2", 2024, 3, 7);
    EXPECT_STREQ(s.text(), "2024-03-07");
    s.format("%3 %3 %d %2:%2:%2 GMT%c%2%2 %d", "Thursday", "Mar", 7, 9, 5, 1, '+', 1, 0, 2024);
    EXPECT_STREQ(s.text(), "Thu Mar 7 09:05:01 GMT+0100 2024");
    // %b writes t for any nonzero value, here 5, and f for zero. A null string adds nothing, and
    // both the unknown %q and the lone % at the end vanish, leaving the space after "%" as the
    // last character.
    s.format("%b%b %x %s|%s %f %% %q%", 0, 5, -1, "text", static_cast<const char*>(nullptr), 2.5);
    EXPECT_STREQ(s.text(), "ft ffffffffffffffff text| 2.5 % ");
    s.format("%p", reinterpret_cast<void*>(0xbeef));
    EXPECT_STREQ(s.text(), "0xbeef");
    s.appendFormat(nullptr);
    EXPECT_STREQ(s.text(), "0xbeef");
}

TEST(GlimtString, SubstringTruncateAndCharCodes)
{
    GlimtString s("abcdef");
    struct Case {
        int32_t start;
        int32_t last;
        const char* expected;
    };
    // The last index is inclusive here, so { 0, 0 } gives "a". Ranges are not clamped: a start or
    // last index outside the text, or a last before the start, gives a string without a buffer.
    const Case cases[] = { { 2, -1, "cdef" }, { 0, 0, "a" }, { 4, 2, "(none)" }, { 6, -1, "(none)" },
        { -1, 2, "(none)" }, { 1, 6, "(none)" } };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(s.substring(c.start, c.last)), c.expected) << c.start << ", " << c.last;

    // A negative length is ignored and does not empty the string.
    s.truncate(-1);
    EXPECT_EQ(s.length(), 6);
    s.truncate(3);
    EXPECT_STREQ(s.text(), "abc");

    GlimtString high("\xE9");
    // The byte is read as a signed char: 0xE9 is 233, and 233 - 256 = -23.
    EXPECT_EQ(high.charCodeAt(0), -23);
    EXPECT_TRUE(std::isnan(high.charCodeAt(1)));
    EXPECT_TRUE(std::isnan(high.charCodeAt(-1)));
}

TEST(GlimtString, EqualityAndOrdering)
{
    // No buffer and an empty text are unequal, yet the first is not less than the second either,
    // so equality cannot be worked out from ordering alone.
    GlimtString none;
    GlimtString empty("");
    GlimtString zero("0");
    GlimtString other("0");
    EXPECT_FALSE(none.equals(empty));
    EXPECT_TRUE(zero.equals(other));
    EXPECT_TRUE(none.equals(GlimtString()));
    EXPECT_TRUE(none.lessThan(zero));
    EXPECT_FALSE(none.lessThan(empty));
    EXPECT_FALSE(none.lessThan(GlimtString()));
    EXPECT_FALSE(zero.lessThan(none));
    EXPECT_TRUE(GlimtString("a\xE9").lessThan(GlimtString("a\xF0")));
    EXPECT_TRUE(zero.equalsCString("0"));
    EXPECT_FALSE(zero.equalsCString(nullptr));
    EXPECT_TRUE(none.equalsCString(nullptr));
}

TEST(GlimtString, CaseChangesTouchAsciiLettersOnly)
{
    // The bytes C3 A9 must pass through unchanged; altering either would break the UTF-8 sequence.
    GlimtString s("Mixed \xC3\xA9 Case 9");
    s.toUpperCase();
    EXPECT_STREQ(s.text(), "MIXED \xC3\xA9 CASE 9");
    s.toLowerCase();
    EXPECT_STREQ(s.text(), "mixed \xC3\xA9 case 9");
    GlimtString none;
    none.toUpperCase();
    EXPECT_EQ(none.buffer(), nullptr);
}

TEST(GlimtString, UrlEncoding)
{
    struct Case {
        const char* text;
        int version;
        bool spaceAsPlus;
        bool toCodePage;
        const char* expected;
    };
    // Conversion to the code page needs both the flag and the newer version: with version 5 the
    // flag is set, but the UTF-8 bytes are escaped as they are.
    const Case cases[] = {
        { "a b&", 9, true, false, "a+b%26" },
        { "a b&", 9, false, false, "a%20b%26" },
        { "caf\xC3\xA9", 9, false, false, "caf%C3%A9" },
        // Converted to the system code page (Mac Roman) first, where e acute is 0x8E.
        { "caf\xC3\xA9", 9, false, true, "caf%8E" },
        { "caf\xC3\xA9", 5, false, true, "caf%C3%A9" },
    };
    for (const Case& c : cases) {
        GlimtString s;
        s.appendUrlEncoded(c.text, c.version, c.spaceAsPlus, c.toCodePage);
        EXPECT_STREQ(s.text(), c.expected) << c.text;
    }
}

TEST(GlimtString, PercentEncodedCopy)
{
    struct Case {
        const char* text;
        bool strict;
        const char* expected;
    };
    // Strict mode also escapes the space, '_' and '~', but leaves '-' and '.' alone. Bytes above
    // ASCII are escaped in both modes, even when the sequence is cut short, as in "x" followed by
    // E2 82.
    const Case cases[] = {
        { "a-b c", true, "a-b%20c" },
        { "a-b c", false, "a-b c" },
        { "\xC3\xA9", true, "%C3%A9" },
        { "\xC3\xA9", false, "%C3%A9" },
        { "x\xE2\x82", false, "x%E2%82" },
        { "a.b_~", true, "a.b%5F%7E" },
    };
    for (const Case& c : cases) {
        GlimtString s(c.text);
        char* encoded = s.percentEncodedCopy(c.strict);
        EXPECT_STREQ(encoded, c.expected) << c.text;
        grumel::systemFree(encoded);
    }
    // An empty text returns null and not an allocated empty string.
    EXPECT_EQ(GlimtString("").percentEncodedCopy(true), nullptr);
}

TEST(GlimtString, AssigningFromItsOwnText)
{
    GlimtString s("hello world");
    // The source lies inside the string's own buffer, so it must be read before that buffer is
    // overwritten or freed.
    s.assignChars(s.buffer() + 6, -1);
    EXPECT_STREQ(s.text(), "world");
    s = s;
    EXPECT_STREQ(s.text(), "world");
    // Each pass appends the string to itself, doubling it: 5 * 2^8 = 1280. When the block grows,
    // the source pointer still refers to the old one, so that has to survive until the bytes are
    // copied.
    for (int i = 0; i < 8; ++i)
        s.appendCString(s.buffer());
    EXPECT_EQ(s.length(), 5 << 8);
    EXPECT_EQ(std::string(s.text()).rfind("worldworld"), size_t(s.length()) - 10);
}

TEST(GlimtStringDeathTest, OversizedRequestsStopTheProcess)
{
    // The log hook is set inside the statement, which runs in the child process, so the parent's
    // hook is untouched. A negative size is refused as too large.
    EXPECT_DEATH(
        {
            vmpiSetLogHook(logToStandardError);
            GlimtString::GlimtStringReserved(-1);
        },
        "too-large");
}

} // namespace

} // namespace foundation
