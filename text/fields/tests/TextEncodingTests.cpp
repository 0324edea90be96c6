/*
 * Checks the conversions between UTF-8, UTF-16 units and code page bytes. Input is written as raw
 * byte escapes and results are compared unit by unit, so terminators, lone lead bytes and lone
 * surrogates stay visible.
 */
#include "text/fields/TextEncoding.h"

#include <gtest/gtest.h>

namespace textfields {
namespace {

bool shiftJisLead(uint8_t b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

TEST(TextFieldEncoding, UStrings)
{
    UString empty = UString::fromUTF8("", 0);
    EXPECT_EQ(empty.length(), 0);
    // An empty UTF-8 string holds no buffer, whereas zero units taken from a real pointer count as
    // terminated below.
    EXPECT_EQ(empty.units(), nullptr);
    UString euro = UString::fromUTF8("\xE2\x82\xAC", 3);
    ASSERT_EQ(euro.length(), 1);
    EXPECT_EQ(euro.units()[0], 0x20AC);
    EXPECT_FALSE(euro.hasTerminator());
    uint16_t none = 0;
    UString fromScript = UString::fromUnits(&none, 0);
    EXPECT_EQ(fromScript.length(), 0);
    EXPECT_TRUE(fromScript.hasTerminator());
}

TEST(TextFieldEncoding, CodePageUnits)
{
    struct Case {
        std::vector<uint8_t> bytes;
        bool japanese;
        std::u16string units;
    };
    // A lead byte joins its follower high byte first, giving 0x82A0. A lead byte at the end is
    // dropped, and a zero byte ends the text.
    const Case cases[] = {
        { { 0x82, 0xA0, 0x41 }, true, u"\x82A0\x0041" },
        { { 0x82, 0xA0, 0x41 }, false, u"\x0082\x00A0\x0041" },
        { { 0x41, 0x82 }, true, u"\x0041" },
        { { 0x41, 0x00, 0x42 }, false, u"\x0041" },
    };
    for (const Case& c : cases) {
        std::u16string units = codePageBytesToUnits(c.bytes.data(), c.bytes.size(),
            [&](uint8_t b) { return c.japanese && shiftJisLead(b); });
        EXPECT_EQ(units, c.units);
    }
    const uint16_t units[] = { 0x82A0, 0x41, 0x4100 };
    EXPECT_EQ(unitsToCodePageBytes(units, 2), std::string("\x82\xA0\x41"));
    // The explicit length keeps the trailing zero byte in the expected string.
    EXPECT_EQ(unitsToCodePageBytes(units + 2, 1), std::string("\x41\x00", 2));
    EXPECT_EQ(unitsToCodePageBytes(units + 1, 1), "A");
}

TEST(TextFieldEncoding, LenientUtf8)
{
    EXPECT_EQ(utf8ToUnitsLenient("a\xC3\xA9"), u"a\u00e9");
    EXPECT_EQ(utf8ToUnitsLenient("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
    // Bytes that form no valid sequence become units of the same value.
    EXPECT_EQ(utf8ToUnitsLenient("\xA0x"), u"\u00a0x");
    EXPECT_EQ(utf8ToUnitsLenient("\xC3x"), u"\u00c3x");
    const uint16_t pair[] = { 0xD83D, 0xDE00, 0xD83D };
    EXPECT_EQ(unitsToUTF8(pair, 2), "\xF0\x9F\x98\x80");
    EXPECT_EQ(unitsToUTF8(pair + 2, 1), "\xED\xA0\xBD");
}

} // namespace
} // namespace textfields
