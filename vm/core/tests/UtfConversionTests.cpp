/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions, and the routines for a
 * single sequence or code point. Most tests go through decode and encode, which call a converter
 * twice, once with a null buffer to count and once to write, and expect both counts to agree.
 * Capacity limits, empty input and single sequences are tested by calling the converters directly.
 */
#include "vm/core/UnicodeUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pondrak {
namespace {

// The length is explicit, so the bytes may include NUL. Only rows marked valid have their units
// read, at most eight.
struct Utf8StrictCase {
    const char* bytes;
    int32_t length;
    bool valid;
    int32_t unitCount;
    char16_t units[8];
};

#include "Utf8StrictTables.inc"

const uint8_t* unitBytesOf(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

// A negative count becomes the marker text, whose nine units are more than a table row can hold,
// so it cannot equal a valid row's expectation.
std::u16string decode(const char* bytes, int32_t length, bool strict)
{
    int32_t count = utf8ToUtf16(unitBytesOf(bytes), length, nullptr, 0, strict);
    if (count < 0)
        return u"<invalid>";
    std::u16string units(size_t(count), u'\0');
    EXPECT_EQ(utf8ToUtf16(unitBytesOf(bytes), length, units.data(), count, strict), count) << "count, then write";
    return units;
}

// A lone surrogate does not fail here: it is encoded as U+FFFD, three bytes.
std::string encode(const std::u16string& units)
{
    int32_t count = utf16ToUtf8(units.data(), int32_t(units.size()), nullptr, 0);
    std::string bytes(size_t(count), '\0');
    EXPECT_EQ(utf16ToUtf8(units.data(), int32_t(units.size()), reinterpret_cast<uint8_t*>(bytes.data()), count), count);
    return bytes;
}

TEST(UtfConversion, StrictDecodingAcceptsWhatPythonAccepts)
{
    for (const Utf8StrictCase& c : kUtf8StrictCases) {
        std::u16string units = decode(c.bytes, c.length, true);
        std::string hex;
        // The bytes are listed in decimal; the cast keeps 0x80 and above from printing as negative
        // where char is signed.
        for (int32_t i = 0; i < c.length; i++)
            hex += std::to_string(uint8_t(c.bytes[i])) + " ";
        if (!c.valid) {
            EXPECT_EQ(units, u"<invalid>") << hex;
            continue;
        }
        EXPECT_EQ(units, std::u16string(c.units, size_t(c.unitCount))) << hex;
        // Lenient decoding of valid text gives the same units.
        EXPECT_EQ(decode(c.bytes, c.length, false), units) << hex;
    }
}

TEST(UtfConversion, ValuesAboveTheLastCharacterAreInvalid)
{
    // Four-byte forms above U+10FFFF have no UTF-16 form: strict decoding rejects them and
    // lenient decoding reads their bytes one by one, as for any malformed sequence.
    EXPECT_EQ(decode("\xF4\x90\x80\x80", 4, true), u"<invalid>");
    // F4 90 80 80 would be 0x110000, one past the last character.
    EXPECT_EQ(decode("\xF4\x90\x80\x80", 4, false), (std::u16string { 0xF4, 0x90, 0x80, 0x80 }));
    EXPECT_EQ(decode("\xF7\xBF\xBF\xBF", 4, false), (std::u16string { 0xF7, 0xBF, 0xBF, 0xBF }));
    EXPECT_EQ(decode("\xF4\x8F\xBF\xBF", 4, true), (std::u16string { 0xDBFF, 0xDFFF }));
}

TEST(UtfConversion, LenientDecodingKeepsEveryByte)
{
    struct Case {
        const char* bytes;
        int32_t length;
        std::u16string expected;
    };
    // Lenient decoding still joins some sequences that strict decoding refuses: ED A0 80 gives the
    // lone surrogate D800, and F8 is taken as a four-byte lead like F0. The overlong C0 80 and the
    // truncated E2 82 fall back to one unit per byte.
    const Case cases[] = {
        { "\xC0\x80", 2, { 0xC0, 0x80 } },
        { "\xED\xA0\x80", 3, { 0xD800 } },
        { "\xF0\x9F\x98\x80", 4, { 0xD83D, 0xDE00 } },
        { "\xF8\x9F\x98\x80", 4, { 0xD83D, 0xDE00 } },
        { "a\x80z", 3, { 'a', 0x80, 'z' } },
        { "\xE2\x82", 2, { 0xE2, 0x82 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.bytes, c.length, false), c.expected) << c.length;
    EXPECT_EQ(decode("\xF8\x9F\x98\x80", 4, true), u"<invalid>");
    EXPECT_EQ(decode("\xC0\x80", 2, true), u"<invalid>");
    // A zero or negative length is empty input, not an error.
    EXPECT_EQ(utf8ToUtf16(unitBytesOf("abc"), 0, nullptr, 0, false), 0);
    EXPECT_EQ(utf8ToUtf16(unitBytesOf("abc"), -3, nullptr, 0, true), 0);
}

TEST(UtfConversion, EncodingSurrogatesAndCapacity)
{
    EXPECT_EQ(encode({ 0xD83D, 0xDE00 }), "\xF0\x9F\x98\x80");
    EXPECT_EQ(encode({ 'a', 0xD800 }), "a\xEF\xBF\xBD");
    // The literal is split because b is a hex digit and would extend the \xBD escape.
    EXPECT_EQ(encode({ 0xDC00, 'b' }),
        "\xEF\xBF\xBD"
        "b");
    // The first D800 has no partner and is replaced; the second pairs with DC00 to give U+10000.
    EXPECT_EQ(encode({ 0xD800, 0xD800, 0xDC00 }), "\xEF\xBF\xBD\xF0\x90\x80\x80");
    EXPECT_EQ(utf16ToUtf8(u"x", 0, nullptr, 0), 0);
    EXPECT_EQ(utf16ToUtf8(u"x", -1, nullptr, 0), 0);

    uint8_t out[4] = { 0, 0, 0, 0 };
    const char16_t eAcute[] = { 0xE9 };
    // E9 needs two bytes, so a capacity of one fails with -1.
    EXPECT_EQ(utf16ToUtf8(eAcute, 1, out, 1), -1);
    EXPECT_EQ(utf16ToUtf8(eAcute, 1, out, 2), 2);
    EXPECT_EQ(out[0], 0xC3);
    EXPECT_EQ(out[1], 0xA9);
    char16_t units[1];
    EXPECT_EQ(utf8ToUtf16(unitBytesOf("\xF0\x9F\x98\x80"), 4, units, 1, true), -1) << "a pair needs two units";
}

TEST(UtfConversion, SingleSequencesAndCodePoints)
{
    uint32_t codePoint = 0;
    EXPECT_EQ(utf8DecodeSequence(unitBytesOf("\xE2\x82\xAC"), 3, codePoint, false), 3);
    EXPECT_EQ(codePoint, 0x20ACu);
    // Overlong: the payload is only 0xAC, which fits in two bytes.
    EXPECT_EQ(utf8DecodeSequence(unitBytesOf("\xE0\x82\xAC"), 3, codePoint, false), 0);
    // The last argument decides whether four-byte sequences are accepted.
    EXPECT_EQ(utf8DecodeSequence(unitBytesOf("\xF0\x9F\x98\x80"), 4, codePoint, false), 0);
    EXPECT_EQ(utf8DecodeSequence(unitBytesOf("\xF0\x9F\x98\x80"), 4, codePoint, true), 4);
    EXPECT_EQ(codePoint, 0x1F600u);
    EXPECT_EQ(utf8DecodeSequence(unitBytesOf("\xC3"), 1, codePoint, true), 0);

    struct Case {
        uint32_t codePoint;
        const char* bytes;
    };
    const Case cases[] = {
        { 0x41, "A" },
        { 0x7FF, "\xDF\xBF" },
        { 0xFFFF, "\xEF\xBF\xBF" },
        { 0x10FFFF, "\xF4\x8F\xBF\xBF" },
        { 0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF" },
    };
    for (const Case& c : cases) {
        // Values up to 31 bits are encoded, so the longest form fills all six bytes.
        uint8_t out[6];
        int written = utf8EncodeCodePoint(c.codePoint, out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(written)), c.bytes) << c.codePoint;
    }
    uint8_t out[6];
    // Bit 31 does not fit the six-byte form, so nothing is encoded.
    EXPECT_EQ(utf8EncodeCodePoint(0x80000000u, out), 0);
}

} // namespace
} // namespace pondrak
