/*
 * Checks conversions between UTF-8, UTF-16 and single-byte encodings, along with UTF-16 comparison
 * and case mapping. Most tests walk a table and compare the whole output, so malformed input has
 * an exact expected substitute too. Functions that return a new buffer have it held in Text or
 * Units, which release it through systemFree; those that fill a caller's buffer are checked by the
 * count they return.
 */
#include "foundation/text/TextEncoding.h"
#include "foundation/text/PlatformText.h"
#include "foundation/text/UnicodeCase.h"
#include "gc/SystemAlloc.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace foundation {

namespace {

// Reads up to the first zero unit, so the argument must be non-null and terminated.
std::u16string unitsString(const uint16_t* units)
{
    return std::u16string(reinterpret_cast<const char16_t*>(units));
}

// A mark counts only when complete: EF BB followed by 41 falls back to kTextSystem, as do empty
// and null texts.
TEST(TextEncoding, DetectsByteOrderMarks)
{
    struct Case {
        const char* bytes;
        int expected;
    };
    const Case cases[] = {
        { "\xEF\xBB\xBFx", kTextUTF8 },
        { "\xFE\xFF\x00", kTextUTF16BigEndian },
        { "\xFF\xFE\x41", kTextUTF16LittleEndian },
        { "\xEF\xBB\x41", kTextSystem },
        { "a", kTextSystem },
        { "", kTextSystem },
        { nullptr, kTextSystem },
    };
    for (const Case& c : cases)
        EXPECT_EQ(detectTextEncoding(c.bytes), c.expected);
}

// The pair D83D DE00 joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8. The
// two kinds of lone surrogate differ: a low one is encoded as it stands in three bytes, while a
// high one without its partner becomes U+FFFD (EF BF BD) and the unit after it is kept.
TEST(TextEncoding, UTF16ToUTF8Surrogates)
{
    struct Case {
        std::u16string units;
        std::string expected;
    };
    const Case cases[] = {
        { u"\xD83D\xDE00", "\xF0\x9F\x98\x80" },
        { u"\xDE00", "\xED\xB8\x80" },
        { u"\xD83D\x0041", "\xEF\xBF\xBD\x41" },
        { u"x\xD83D", "x\xEF\xBF\xBD" },
    };
    for (const Case& c : cases) {
        Text utf8(utf16ToNewUTF8(reinterpret_cast<const uint16_t*>(c.units.c_str()), false));
        EXPECT_EQ(std::string(utf8.get()), c.expected);
    }
    // With the flag set each unit is read with its bytes exchanged: 0x4100 becomes 0x0041 and
    // 0xE900 becomes 0x00E9.
    const uint16_t bigEndian[] = { 0x4100, 0xE900, 0 };
    Text swapped(utf16ToNewUTF8(bigEndian, true));
    EXPECT_STREQ(swapped.get(), "A\xC3\xA9");
    Text empty(utf16ToNewUTF8(nullptr, false));
    EXPECT_STREQ(empty.get(), "");
}

TEST(TextEncoding, UTF16ToUTF8CountsAndRefusesWhatDoesNotFit)
{
    const uint16_t units[] = { 0x41, 0xE9, 0x4E2D, 0xD83D, 0xDE00 };
    // Without an output buffer each half of a surrogate pair counts as three bytes, so the
    // measured size is 12 although the conversion below writes 10. The measured count is enough
    // room, not the exact length.
    EXPECT_EQ(utf16ToUTF8(units, 5, nullptr, 0), 1 + 2 + 3 + 3 + 3);
    char out[16];
    EXPECT_EQ(utf16ToUTF8(units, 5, out, sizeof out), 1 + 2 + 3 + 4);
    out[0] = 'x';
    // The three units need 1 + 2 + 3 = 6 bytes. With room for 5 nothing partial is kept: the
    // result is 0 and the 'x' set before is replaced by a terminator.
    EXPECT_EQ(utf16ToUTF8(units, 3, out, 5), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(utf16ToUTF8(units, 0, out, 5), 0);
}

// Overlong forms are decoded by their bits: E0 81 81 gives (1 << 6) | 1 = 0x41, the letter A. A
// stray A9 passes through as its own value. An encoded surrogate, a value above 0x10FFFF (F4 90 80
// 80 is 0x110000) and a five-byte form each give a single U+FFFD.
TEST(TextEncoding, UTF8ToUTF16WithoutLegalityChecks)
{
    struct Case {
        std::string bytes;
        std::u16string expected;
    };
    // Expected texts with a zero unit are built from a count or a character, because a string made
    // from a literal's pointer would stop at that zero.
    const Case cases[] = {
        { "\xC3\xA9", u"\xE9" },
        { "\xA9", u"\xA9" },
        { "\xC0\x80", std::u16string(1, u'\0') },
        { "\xE0\x81\x81", u"A" },
        { "\xED\xA0\x80", u"\xFFFD" },
        { "\xF0\x9F\x98\x80", u"\xD83D\xDE00" },
        { "\xF4\x90\x80\x80", u"\xFFFD" },
        { "\xF8\x88\x80\x80\x80", u"\xFFFD" },
        { "a\xE2\x82", std::u16string(u"a") + u'\0' },
    };
    for (const Case& c : cases) {
        uint16_t out[8] = {};
        int count = utf8ToUTF16(c.bytes.data(), int(c.bytes.size()), out, 8);
        // Built from the returned count rather than up to a terminator, so zero units in the
        // output take part in the comparison.
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out), size_t(count)), c.expected);
    }
    uint16_t out[4] = { 9, 9, 9, 9 };
    // A sequence cut short at the end of the input yields one zero unit when there is room for
    // four, but the same bytes with room for one return 0.
    EXPECT_EQ(utf8ToUTF16("\xE2\x82", 2, out, 4), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(utf8ToUTF16("\xE2\x82", 2, out, 1), 0);
    EXPECT_EQ(utf8ToUTF16("abc", 3, out, 2), 0);
    EXPECT_EQ(out[0], 0);
    // A null buffer asks for the count alone: one unit for the letter and two for the surrogate
    // pair. When the last sequence is cut short, the count for the whole text is 0, the leading
    // letter included.
    EXPECT_EQ(utf8ToUTF16("a\xF0\x9F\x98\x80", 5, nullptr, 0), 3);
    EXPECT_EQ(utf8ToUTF16("a\xF0\x9F", 3, nullptr, 0), 0);
    EXPECT_EQ(utf8ToUTF16("abc", -1, out, 4), 0);
}

TEST(TextEncoding, NewUTF16FromUTF8)
{
    Units ascii(utf8ToNewUTF16("plain"));
    EXPECT_EQ(unitsString(ascii.get()), u"plain");
    std::string long_text(300, 'a');
    long_text += "\xF0\x9F\x98\x80";
    Units mixed(utf8ToNewUTF16(long_text.c_str()));
    // 300 letters plus the two units of a surrogate pair.
    EXPECT_EQ(unitsString(mixed.get()).size(), 302u);
    Units empty(utf8ToNewUTF16(""));
    // Empty input still gives a buffer, holding just the terminator.
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(empty.get()[0], 0);
}

TEST(TextEncoding, ConvertToUTF8ByEncoding)
{
    struct Case {
        const char* bytes;
        int encoding;
        bool forceLatin1;
        std::string expected;
    };
    // The UTF-16 rows contain zero bytes and are passed without a length, so their end is a zero
    // unit, not a zero byte. Byte 8E under kTextSystem shows what forceLatin1 changes: it is
    // U+00E9 as in Mac Roman without the flag, and U+017D as in Windows-1252 with it. Byte 81,
    // which Windows-1252 leaves unassigned, passes as U+0081.
    const Case cases[] = {
        { "caf\xC3\xA9", kTextUTF8, false, "caf\xC3\xA9" },
        { "\x00\x41\x00\xE9\x00\x00", kTextUTF16BigEndian, false, "A\xC3\xA9" },
        { "\x41\x00\xE9\x00\x00\x00", kTextUTF16LittleEndian, false, "A\xC3\xA9" },
        { "\x80\x81\xA9", kTextWindows1252, false, "\xE2\x82\xAC\xC2\x81\xC2\xA9" },
        { "\x8E", kTextMacRoman, false, "\xC3\xA9" },
        { "\x8E", kTextSystem, false, "\xC3\xA9" },
        { "\x8E", kTextSystem, true, "\xC5\xBD" },
        { "\x80", kTextWindowsLatin1, false, "\xE2\x82\xAC" },
        { "abc", 7, false, "" },
        { "", kTextUTF8, false, "" },
        { "\x00\x00", kTextUTF16LittleEndian, false, "" },
    };
    for (const Case& c : cases) {
        Text utf8(convertToUTF8(c.bytes, c.encoding, c.forceLatin1));
        // The result goes straight into a std::string, so even the unknown encoding 7 has to give
        // an empty text rather than null.
        EXPECT_EQ(std::string(utf8.get()), c.expected) << "encoding " << c.encoding;
    }
    Text null(convertToUTF8(nullptr, kTextUTF8, false));
    EXPECT_STREQ(null.get(), "");
}

// The second argument decides whether bytes are converted: with 5 the byte 8E comes back
// unchanged, with 6 it is read as Windows-1252 and becomes C5 BD.
TEST(TextEncoding, MovieText)
{
    Text ascii(movieTextToUTF8("plain", 4, true));
    EXPECT_STREQ(ascii.get(), "plain");
    Text old(movieTextToUTF8("\x8E", 5, true));
    EXPECT_STREQ(old.get(), "\x8E");
    Text converted(movieTextToUTF8("\x8E", 6, true));
    EXPECT_STREQ(converted.get(), "\xC5\xBD");
    Text null(movieTextToUTF8(nullptr, 6, true));
    EXPECT_STREQ(null.get(), "");
}

TEST(TextEncoding, Windows1252BuiltInConversion)
{
    struct Case {
        const char* utf8;
        std::string expected;
    };
    // A character with no Windows-1252 byte becomes one '?' however many bytes it took, so both
    // the three-byte and the four-byte sample shrink to a single mark. The literal before "b" is
    // split because a hex escape takes in every hex digit that follows, and b is one.
    const Case cases[] = {
        { "\xE2\x82\xAC", "\x80" },
        { "\xC3\xA9", "\xE9" },
        { "\xC2\x81", "\x81" },
        { "a\xE4\xB8\xAD"
          "b",
            "a?b" },
        { "\xF0\x9F\x98\x80!", "?!" },
        { "\xC5\xB8", "\x9F" },
        // Cut short at the end of the text: nothing is read past the terminator.
        { "x\xC3", "x?" },
        { "x\xE4\xB8", "x?" },
    };
    for (const Case& c : cases) {
        Text bytes(utf8ToPlatformImpl(c.utf8, kTextWindows1252, false));
        EXPECT_EQ(std::string(bytes.get()), c.expected) << c.utf8;
    }
    Text forced(utf8ToPlatform("\xE2\x82\xAC", true));
    EXPECT_STREQ(forced.get(), "\x80");
}

// Unlike the built-in Windows-1252 conversion, which puts '?' for a character it lacks, this path
// gives up the whole text: one Chinese character empties the result, although "caf\x8E" alone
// would convert.
TEST(TextEncoding, SystemCodePageConversionFailsAsAWhole)
{
    Text macRoman(utf8ToPlatform("caf\xC3\xA9", false));
    EXPECT_STREQ(macRoman.get(), "caf\x8E");
    Text missing(utf8ToPlatform("caf\xC3\xA9 \xE4\xB8\xAD", false));
    EXPECT_STREQ(missing.get(), "");
    Text ascii(utf8ToPlatform("plain", false));
    EXPECT_STREQ(ascii.get(), "plain");
    Text null(utf8ToPlatform(nullptr, false));
    EXPECT_STREQ(null.get(), "");
    Text other(platformToUTF8("\xE9", 9, false));
    EXPECT_STREQ(other.get(), "");
}

TEST(TextEncoding, UTF16ComparisonAndCase)
{
    const uint16_t a[] = { 'a', 0x00C9, 0 };
    const uint16_t b[] = { 'A', 0x00E9, 0 };
    // Shows that units compare as unsigned: as a signed 16-bit value 0xFFFF would be -1 and sort
    // below 'a'.
    const uint16_t high[] = { 0xFFFF, 0 };
    EXPECT_GT(utf16Compare(a, b), 0);
    EXPECT_GT(utf16Compare(high, a), 0);
    EXPECT_EQ(utf16CompareN(a, b, 0), 0);
    EXPECT_EQ(utf16CompareNoCaseN(a, b, 2), 0);

    // Mapping works in place, one unit to one unit, so U+00DF stays as it is instead of growing to
    // "SS". Dotless U+0131 goes up to 'I' and then down to 'i', so raising and lowering does not
    // always restore the text.
    uint16_t text[] = { 'a', 0x00E9, 0x0131, 0x03C3, 0x00DF, 0x00FF, 0 };
    utf16ToUpperInPlace(text);
    EXPECT_EQ(unitsString(text), u"A\u00C9I\u03A3\u00DF\u0178");
    utf16ToLowerInPlace(text);
    EXPECT_EQ(unitsString(text), u"a\u00E9i\u03C3\u00DF\u00FF");
}

// The two directions are not inverses, so each row states both. U+017F rises to 'S' but is its own
// lower case; U+2126 falls to U+03C9 but is its own upper case; and the title-case U+01C5 moves
// both ways. U+00B5 and the surrogate D83D must stay untouched.
TEST(UnicodeCase, TableRules)
{
    struct Case {
        uint16_t unit;
        uint16_t upper;
        uint16_t lower;
    };
    const Case cases[] = {
        { 0x00B5, 0x00B5, 0x00B5 },
        { 0x00F7, 0x00F7, 0x00F7 },
        { 0x00D7, 0x00D7, 0x00D7 },
        { 0x0101, 0x0100, 0x0101 },
        { 0x0100, 0x0100, 0x0101 },
        { 0x0133, 0x0132, 0x0133 },
        { 0x0134, 0x0134, 0x0135 },
        { 0x017F, 0x0053, 0x017F },
        { 0x01C5, 0x01C4, 0x01C6 },
        { 0x0256, 0x0189, 0x0256 },
        { 0x0450, 0x0400, 0x0450 },
        { 0x0410, 0x0410, 0x0430 },
        { 0x1F51, 0x1F59, 0x1F51 },
        { 0x1F52, 0x1F52, 0x1F52 },
        { 0x2126, 0x2126, 0x03C9 },
        { 0x212B, 0x212B, 0x00E5 },
        { 0xFF41, 0xFF21, 0xFF41 },
        { 0x24D0, 0x24B6, 0x24D0 },
        { 0x10A0, 0x10A0, 0x10D0 },
        { 0xD83D, 0xD83D, 0xD83D },
        { 0x0221, 0x0221, 0x0221 },
        { 0x03C2, 0x03A3, 0x03C2 }, // final sigma
        { 0x03A2, 0x03A2, 0x03A2 }, // unassigned
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unicodeToUpperCase(c.unit), c.upper) << std::hex << c.unit;
        EXPECT_EQ(unicodeToLowerCase(c.unit), c.lower) << std::hex << c.unit;
    }
}

} // namespace

} // namespace foundation
