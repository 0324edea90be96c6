/*
 * Checks conversion between UTF-8 and UTF-16, both through the raw functions and through the
 * string classes built on them. The raw converters follow one protocol: a call with a null buffer
 * returns the size needed, a second call fills a buffer of that size, and -1 reports a buffer that
 * is too small or, when decoding strictly, bytes that are not valid. Table rows supply valid text,
 * alone and padded with ASCII; hand-written cases cover invalid bytes, unpaired surrogates and the
 * mapping between character and byte positions.
 */
#include "StringFixture.h"

#include "vm/core/StackString.h"
#include "vm/core/UnicodeUtils.h"

#include <cstring>
#include <vector>

namespace pondrak::testing {

namespace {

#include "UtfTables.inc"

using Str = std::u16string;

std::string bytesOf(const StackUTF8String& text)
{
    // The length is passed on so that a zero byte inside the text does not cut the copy short.
    return std::string(text.c_str(), size_t(text.length()));
}

} // namespace

TEST_F(StringTest, ValidTextConvertsAsPythonCodecsDo)
{
    for (const UtfRow& row : kUtfRows) {
        auto* bytes = reinterpret_cast<const uint8_t*>(row.utf8);
        Str expected(row.utf16.begin(), row.utf16.end());
        for (bool strict : { false, true }) {
            // The null buffer makes this a measuring call; the result sizes the buffer for the
            // next one.
            int32_t count = utf8ToUtf16(bytes, row.utf8Length, nullptr, 0, strict);
            ASSERT_EQ(count, int32_t(expected.size())) << row.utf8;
            Str units(size_t(count), u'\0');
            EXPECT_EQ(utf8ToUtf16(bytes, row.utf8Length, units.data(), count, strict), count);
            EXPECT_EQ(units, expected) << row.utf8;
            // An empty row is skipped because count - 1 would be a negative capacity. For the
            // others, one unit too few must give -1 and not a shortened text.
            if (count > 0) {
                EXPECT_EQ(utf8ToUtf16(bytes, row.utf8Length, units.data(), count - 1, strict), -1);
            }
        }
        String* string = String::createUTF8(
            core.get(), bytes, row.utf8Length, String::kAutoWidth, String::Storage::Copy, String::Decoding::Strict);
        ASSERT_NE(string, nullptr) << row.utf8;
        EXPECT_EQ(unitsOf(string), expected) << row.utf8;

        // The way back is measured and filled in the same two steps, and must reproduce the row's
        // bytes exactly.
        int32_t byteCount = utf16ToUtf8(expected.data(), int32_t(expected.size()), nullptr, 0);
        EXPECT_EQ(byteCount, row.utf8Length);
        std::string encoded(size_t(byteCount), '\0');
        utf16ToUtf8(expected.data(), int32_t(expected.size()), reinterpret_cast<uint8_t*>(encoded.data()), byteCount);
        EXPECT_EQ(encoded, std::string(row.utf8, size_t(row.utf8Length)));

        String* fromUnits = utf16(expected);
        StackUTF8String narrow(fromUnits);
        EXPECT_EQ(bytesOf(narrow), std::string(row.utf8, size_t(row.utf8Length)));
        // The terminator lies at index length, outside the counted text.
        EXPECT_EQ(narrow.c_str()[narrow.length()], '\0');
        StackUTF16String units(fromUnits);
        EXPECT_EQ(Str(units.c_str(), size_t(units.length())), expected);
        EXPECT_EQ(units.c_str()[units.length()], u'\0');
        // The print writer encodes surrogates one by one, which the decoder reads back.
        EXPECT_EQ(unitsOf(utf8(textOf(fromUnits))), expected);
    }
}

// Text is decoded sixteen ASCII bytes at a time: each row padded with ASCII runs that end
// before, on and after such a block still decodes as the row does, also with an invalid byte
// (kept as its Latin-1 character without strict decoding) after the padding.
TEST_F(StringTest, RowsAmidLongAsciiRunsDecodeTheSame)
{
    for (const UtfRow& row : kUtfRows) {
        // With 15, 16 and 17 bytes in front, the row starts one byte before the end of the first
        // block, right at the second block, and one byte into it; 33 places it after two full
        // blocks.
        for (size_t before : { 0, 15, 16, 17, 33 }) {
            for (size_t after : { 0, 1, 16, 31 }) {
                for (bool invalidTail : { false, true }) {
                    std::string text = std::string(before, 'a') + std::string(row.utf8, size_t(row.utf8Length))
                        + std::string(after, 'b') + (invalidTail ? "\x80" : "");
                    // The stray byte 0x80 is expected as the single unit U+0080, so an invalid
                    // tail adds exactly one unit to the length.
                    Str expected = Str(before, u'a') + Str(row.utf16.begin(), row.utf16.end()) + Str(after, u'b')
                        + (invalidTail ? Str(1, u'\u0080') : Str());
                    auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
                    auto length = int32_t(text.size());
                    std::string label = row.utf8 + std::string(" ") + std::to_string(before) + "/"
                        + std::to_string(after) + (invalidTail ? " invalid" : "");
                    ASSERT_EQ(utf8ToUtf16(bytes, length, nullptr, 0, false), int32_t(expected.size())) << label;
                    Str units(expected.size(), u'\0');
                    EXPECT_EQ(utf8ToUtf16(bytes, length, units.data(), int32_t(units.size()), false),
                        int32_t(expected.size()));
                    EXPECT_EQ(units, expected) << label;
                    if (!expected.empty()) {
                        EXPECT_EQ(utf8ToUtf16(bytes, length, units.data(), int32_t(units.size()) - 1, false), -1)
                            << label;
                    }
                    // One invalid byte at the very end makes strict decoding refuse the whole
                    // text, however much valid text came before it.
                    EXPECT_EQ(utf8ToUtf16(bytes, length, nullptr, 0, true), invalidTail ? -1 : int32_t(expected.size()))
                        << label;
                    // Called without a decoding argument, createUTF8 must accept the invalid tail
                    // as the lenient converter does.
                    String* string = String::createUTF8(core.get(), bytes, length);
                    ASSERT_NE(string, nullptr) << label;
                    EXPECT_EQ(unitsOf(string), expected) << label;
                }
            }
        }
    }
}

TEST_F(StringTest, InvalidUTF8RowsDecode)
{
    struct Case {
        const char* bytes;
        int32_t lenient; // units without strict decoding
        Str units;
    };
    // Strict decoding refuses every one of these.
    const Case cases[] = {
        { "\x80", 1, u"\u0080" },
        { "\xBF\xC0", 2, u"\u00BF\u00C0" },
        { "\xC1\xBF", 2, u"\u00C1\u00BF" },
        { "\xE0\x9F\xBF", 3, u"\u00E0\u009F\u00BF" },
        { "\xF0\x8F\xBF\xBF", 4, u"\u00F0\u008F\u00BF\u00BF" },
        { "\xE2\x28\xA1", 3, u"\u00E2(\u00A1" },
        { "\xF0\x9F\x98", 3, u"\u00F0\u009F\u0098" },
        { "\xF8\x90\x80\x80", 2, u"\U00010000" },
        { "\xF4\x90\x80\x80", 4, u"\u00F4\u0090\u0080\u0080" },
    };
    for (const Case& c : cases) {
        auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes);
        // strlen can measure the cases because none of them contains a zero byte.
        auto length = int32_t(std::strlen(c.bytes));
        EXPECT_EQ(utf8ToUtf16(bytes, length, nullptr, 0, true), -1) << c.bytes;
        Str units(size_t(c.lenient), u'\0');
        // A broken sequence falls back to one unit per byte: E2 28 A1 gives three units, the
        // middle one a plain parenthesis. F8 90 80 80 is instead read as one sequence: 0x90
        // contributes 0x10, shifted left by 12 this is U+10000, a surrogate pair and so two units.
        ASSERT_EQ(utf8ToUtf16(bytes, length, units.data(), c.lenient, false), c.lenient) << c.bytes;
        EXPECT_EQ(units, c.units) << c.bytes;
    }
    uint32_t codePoint = 0;
    EXPECT_EQ(utf8DecodeSequence(reinterpret_cast<const uint8_t*>("\xC3\xA9"), 2, codePoint, false), 2);
    EXPECT_EQ(codePoint, 0xE9u);
    // With the last argument false a four-byte sequence yields 0, meaning nothing was decoded;
    // with true the same bytes are consumed.
    EXPECT_EQ(utf8DecodeSequence(reinterpret_cast<const uint8_t*>("\xF0\x9F\x98\x80"), 4, codePoint, false), 0);
    EXPECT_EQ(utf8DecodeSequence(reinterpret_cast<const uint8_t*>("\xF0\x9F\x98\x80"), 4, codePoint, true), 4);
    EXPECT_EQ(codePoint, 0x1F600u);
    EXPECT_EQ(utf8DecodeSequence(reinterpret_cast<const uint8_t*>("\xF8\x88\x80\x80\x80"), 5, codePoint, true), 5);
    // The second byte 0x88 carries the value 8, and 8 shifted left by 18 is 0x200000, which is
    // beyond Unicode's last code point yet still decoded here.
    EXPECT_EQ(codePoint, 0x200000u);
    // The lead byte announces two bytes but the length allows one, so nothing is consumed.
    EXPECT_EQ(utf8DecodeSequence(reinterpret_cast<const uint8_t*>("\xC3\xA9"), 1, codePoint, true), 0);
    uint8_t out[6];
    // Six bytes carry 31 bits, one in the lead and six in each of the other five. A value with bit
    // 31 set does not fit and gives 0.
    EXPECT_EQ(utf8EncodeCodePoint(0x7FFFFFFF, out), 6);
    EXPECT_EQ(utf8EncodeCodePoint(0x80000000u, out), 0);
}

TEST_F(StringTest, UnpairedSurrogatesBecomeReplacementCharacters)
{
    // A high surrogate before a letter, a low one on its own, a valid pair, and a high one at the
    // very end. Each unpaired unit becomes the three bytes EF BF BD, while the pair becomes one
    // four-byte sequence.
    const char16_t units[] = { u'a', 0xD800, u'b', 0xDC00, 0xD83D, 0xDE00, 0xDBFF };
    std::string expected = "a\xEF\xBF\xBD"
                           "b\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD";
    StackUTF8String text(wide(Str(units, 7)));
    EXPECT_EQ(bytesOf(text), expected);
    uint8_t small[4];
    // The letter and the first replacement fill the four bytes exactly, so the next letter no
    // longer fits.
    EXPECT_EQ(utf16ToUtf8(units, 7, small, 4), -1);
}

TEST_F(StringTest, StackUTF8StringOfLatin1)
{
    String* accented = latin1("\xE9t\xE9");
    StackUTF8String text(accented);
    EXPECT_EQ(bytesOf(text), "\xC3\xA9t\xC3\xA9");
    EXPECT_FALSE(accented->isSevenBit());

    String* ascii = latin1("seven bit");
    // A new string is not marked as seven-bit even when its text is ASCII. Converting it to UTF-8
    // finds this out and leaves the mark on the string, as the check after the block shows.
    EXPECT_FALSE(ascii->isSevenBit());
    {
        StackUTF8String first(ascii);
        EXPECT_EQ(bytesOf(first), "seven bit");
    }
    EXPECT_TRUE(ascii->isSevenBit());

    StackUTF8String empty(core->emptyString());
    StackUTF8String none(nullptr);
    // Empty and null strings share one terminated buffer, so c_str never needs a null check.
    EXPECT_EQ(empty.c_str(), none.c_str());
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(*empty.c_str(), '\0');
    StackUTF16String empty16(nullptr);
    EXPECT_EQ(empty16.length(), 0);
    EXPECT_EQ(*empty16.c_str(), u'\0');
}

TEST_F(StringTest, IndexedUTF8StringMapsPositions)
{
    IndexedUTF8String text(latin1("h\xE9llo"));
    // The accented letter takes two bytes, so characters 0 to 5 start at bytes 0, 1, 3, 4, 5 and
    // 6. The queries jump back and forth on purpose: an answer must not depend on positions being
    // asked in rising order.
    EXPECT_EQ(text.toByteIndex(2), 3);
    EXPECT_EQ(text.toCharIndex(3), 2);
    EXPECT_EQ(text.toCharIndex(1), 1);
    EXPECT_EQ(text.toByteIndex(4), 5);
    EXPECT_EQ(text.toByteIndex(1), 1);
    EXPECT_EQ(text.toByteIndex(0), 0);
    EXPECT_EQ(text.toCharIndex(6), 5);

    // A supplementary character is one sequence: one character of the walk.
    IndexedUTF8String emoji(utf16(u"a\U0001F600b"));
    EXPECT_EQ(emoji.toByteIndex(2), 5);
    EXPECT_EQ(emoji.toCharIndex(5), 2);

    // Counted in UTF-16 units it is two positions; one inside the pair maps to its start.
    IndexedUTF8String units(utf16(u"a\U0001F600b\U0001F600"), IndexedUTF8String::Positions::Utf16Units);
    // Units 0, 1, 3 and 4 start at bytes 0, 1, 5 and 6, and the end, unit 6, is byte 10. Unit 2 is
    // the second half of the first pair and therefore maps back to byte 1.
    EXPECT_EQ(units.toByteIndex(3), 5);
    EXPECT_EQ(units.toCharIndex(5), 3);
    EXPECT_EQ(units.toByteIndex(2), 1);
    EXPECT_EQ(units.toCharIndex(10), 6);
    EXPECT_EQ(units.toByteIndex(4), 6);

    IndexedUTF8String ascii(latin1("plain"));
    EXPECT_EQ(ascii.toByteIndex(3), 3);
    EXPECT_EQ(ascii.toCharIndex(4), 4);
}

} // namespace pondrak::testing
