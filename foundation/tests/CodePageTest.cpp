#include "foundation/text/PlatformText.h"
#include "foundation/text/TextEncoding.h"
#include "gc/SystemAlloc.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace foundation {

namespace {

struct CodePageCase {
    int codePage;
    const char16_t* units;
    const char* bytes;
};

struct SingleByteTable {
    int codePage;
    uint16_t values[256];
};

struct UTFCase {
    const char16_t* units;
    const char* utf8;
};

#include "CodePageTables.inc"

const uint16_t* asUnits(const char16_t* units)
{
    return reinterpret_cast<const uint16_t*>(units);
}
std::u16string asString(const uint16_t* units)
{
    return units ? std::u16string(reinterpret_cast<const char16_t*>(units)) : u"(null)";
}

std::string hex(const std::string& bytes)
{
    std::string out;
    char digits[4];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", b);
        out += digits;
    }
    return out;
}

std::string hex(const std::u16string& units)
{
    std::string out;
    char digits[6];
    for (char16_t u : units) {
        std::snprintf(digits, sizeof digits, "%04X ", unsigned(u));
        out += digits;
    }
    return out;
}

TEST(CodePages, EncodingMatchesPythonCodecsWithQuestionMarks)
{
    for (const CodePageCase& c : kEncodeCases) {
        Text bytes(codePageFromUTF16(asUnits(c.units), c.codePage));
        EXPECT_EQ(hex(bytes.get()), hex(c.bytes)) << "code page " << c.codePage << " text " << hex(c.units);
    }
}

TEST(CodePages, DecodingMatchesPythonCodecs)
{
    for (const CodePageCase& c : kDecodeCases) {
        Units units(codePageToUTF16(c.bytes, c.codePage));
        EXPECT_EQ(hex(asString(units.get())), hex(c.units)) << "code page " << c.codePage << " bytes " << hex(c.bytes);
    }
}

// Bytes a code page does not define are not valid text of it; the conversion then reads the text as UTF-8,
// where a lone byte of 0x80 or more stands for the code point of its value. Windows-1252 itself maps its five
// undefined bytes to those code points.
TEST(CodePages, EverySingleByteDecodesAndEncodesBack)
{
    for (const SingleByteTable& table : kSingleByteTables) {
        for (int byte = 1; byte < 256; ++byte) {
            char text[2] = { static_cast<char>(byte), 0 };
            Units units(codePageToUTF16(text, table.codePage));
            uint16_t expected = table.values[byte] == 0xFFFF ? uint16_t(byte) : table.values[byte];
            ASSERT_EQ(units.get()[0], expected) << "code page " << table.codePage << " byte " << byte;
            if (table.values[byte] == 0xFFFF)
                continue;
            uint16_t unit[2] = { expected, 0 };
            Text back(codePageFromUTF16(unit, table.codePage));
            EXPECT_EQ(static_cast<uint8_t>(back.get()[0]), byte) << "code page " << table.codePage;
        }
    }
}

TEST(CodePages, UTF8ConversionsMatchPython)
{
    for (const UTFCase& c : kUTFCases) {
        Text utf8(utf16ToNewUTF8(asUnits(c.units), false));
        EXPECT_EQ(hex(utf8.get()), hex(c.utf8));
        Units units(utf8ToNewUTF16(c.utf8));
        EXPECT_EQ(hex(asString(units.get())), hex(c.units));
    }
}

TEST(CodePages, UTF16CodePagesCopyAndSwap)
{
    const uint16_t units[] = { 0x0041, 0x4E2D, 0 };
    Text little(codePageFromUTF16(units, kCodePageUTF16LittleEndian));
    EXPECT_EQ(std::memcmp(little.get(), "\x41\x00\x2D\x4E\x00\x00", 6), 0);
    Text big(codePageFromUTF16(units, kCodePageUTF16BigEndian));
    EXPECT_EQ(std::memcmp(big.get(), "\x00\x41\x4E\x2D\x00\x00", 6), 0);
    Units fromBig(codePageToUTF16(big.get(), kCodePageUTF16BigEndian));
    EXPECT_EQ(asString(fromBig.get()), u"A\u4E2D");
}

TEST(CodePages, InvalidBytesDecodeAsUTF8AndUnknownCodePagesAsMacRoman)
{
    // The text ends inside a Shift-JIS character, so it is read as UTF-8: C3 A9 is e acute and the stray byte
    // 0x81 stands for itself.
    Units sjis(codePageToUTF16("\xC3\xA9\x81", 932));
    EXPECT_EQ(asString(sjis.get()), u"\u00E9\u0081");
    Units unknown(codePageToUTF16("\x8E", 12345));
    EXPECT_EQ(asString(unknown.get()), u"\u00E9");
    const uint16_t e[] = { 0xE9, 0 };
    Text macRoman(codePageFromUTF16(e, 12345));
    EXPECT_STREQ(macRoman.get(), "\x8E");
}

} // namespace

} // namespace foundation
