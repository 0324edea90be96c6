/*
 * Runs the URI, escape and number-parsing global functions over tables of cases and compares each
 * result with the row's expected one. Table text passes through decodeTableText on both sides:
 * inputs become String objects through the fixture, and expected strings become UTF-16 units to
 * compare with unitsOf. Compatibility behaviour is read from the core's flags, so a test that
 * depends on them has to set them before it makes the calls. Null strings, wide text, finiteness
 * and bug-fix bits are checked with literal values instead of tables.
 */
#include "StringFixture.h"

#include "vm/core/GlobalFunctions.h"
#include "vm/core/MathUtils.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace pondrak::testing {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A null result means the call must return a null String, which is different from an expected
// empty string.
struct UriCase {
    const char* function;
    const char* input;
    const char* result;
};
struct TextCase {
    const char* function;
    const char* input;
    const char* result;
};
struct ParseIntCase {
    const char* text;
    int32_t radix;
    double result;
};
struct ParseFloatCase {
    const char* text;
    double result;
};
// The radix is used only by rows whose function is "parseInt"; other rows go to parseFloatText,
// which takes none.
struct ParseDifference {
    const char* function;
    const char* text;
    int32_t radix;
    uint32_t flags;
    double result;
};

#include "GlobalFunctionTables.inc"

// The tables write units outside printable ASCII as \uXXXX.
std::u16string decodeTableText(const char* text)
{
    std::u16string units;
    for (const char* c = text; *c;) {
        if (c[0] == '\\' && c[1] == 'u') {
            units.push_back(char16_t(std::strtoul(std::string(c + 2, 4).c_str(), nullptr, 16)));
            c += 6;
        } else {
            // The cast through uint8_t prevents sign extension where char is signed: byte 0xE9
            // becomes unit 0x00E9, not 0xFFE9.
            units.push_back(char16_t(uint8_t(*c++)));
        }
    }
    return units;
}

// NaN matches NaN here, which == would deny, and 0 does not match -0, which == would accept.
bool sameGlobalNumber(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

class GlobalFunctionTest : public StringTest {
protected:
    String* text(const char* tableText) { return utf16(decodeTableText(tableText)); }

    String* callUri(const UriCase& c)
    {
        bool fourByte = core->compatibilityFlags & kCompatibilityFourByteUriSequences;
        String* input = text(c.input);
        std::string_view name = c.function;
        if (name == "encodeURI")
            return encodeURIText(core.get(), input, UriPart::Whole);
        if (name == "encodeURIComponent")
            return encodeURIText(core.get(), input, UriPart::Component);
        if (name == "decodeURI")
            return decodeURIText(core.get(), input, UriPart::Whole, fourByte);
        // A name that matches none of the three above ends up here, so a misspelt table row is run
        // as a component decode.
        return decodeURIText(core.get(), input, UriPart::Component, fourByte);
    }

    template <size_t N> void checkUriTable(const UriCase (&cases)[N])
    {
        for (const UriCase& c : cases) {
            String* result = callUri(c);
            if (!c.result) {
                EXPECT_EQ(result, nullptr) << c.function << " " << c.input;
                continue;
            }
            // The fatal assertion keeps a null from reaching unitsOf, and it also ends the table
            // at this row.
            ASSERT_NE(result, nullptr) << c.function << " " << c.input;
            EXPECT_EQ(unitsOf(result), decodeTableText(c.result)) << c.function << " " << c.input;
        }
    }
};

TEST_F(GlobalFunctionTest, UriFunctionsAgreeWithECMAScript)
{
    checkUriTable(kUriCases);
}

TEST_F(GlobalFunctionTest, FourByteSequencesDecodeUnderCompatibilityBit)
{
    core->compatibilityFlags = kCompatibilityFourByteUriSequences;
    checkUriTable(kUriFourByteCases);
}

TEST_F(GlobalFunctionTest, UriDifferencesFromECMAScript)
{
    checkUriTable(kUriDifferences);
}

TEST_F(GlobalFunctionTest, UriFunctionsReadNullAsText)
{
    EXPECT_EQ(textOf(encodeURIText(core.get(), nullptr, UriPart::Component)), "null");
    EXPECT_EQ(textOf(decodeURIText(core.get(), nullptr, UriPart::Whole, false)), "null");
    EXPECT_EQ(textOf(escapeText(core.get(), nullptr)), "null");
    EXPECT_EQ(textOf(unescapeText(core.get(), nullptr)), "null");
    EXPECT_TRUE(std::isnan(parseIntText(core.get(), nullptr, 10)));
    // Null is parsed as the text "null", whose letters are all digits in base 36: 23*36^3 +
    // 30*36^2 + 21*36 + 21 = 1112745. In base 10 'n' is no digit, hence NaN above.
    EXPECT_EQ(parseIntText(core.get(), nullptr, 36), 1112745.0);
}

TEST_F(GlobalFunctionTest, EscapeAndUnescapeAgreeWithECMAScript)
{
    for (const TextCase& c : kEscapeCases) {
        String* input = text(c.input);
        String* result = std::string_view(c.function) == "escape" ? escapeText(core.get(), input)
                                                                  : unescapeText(core.get(), input);
        EXPECT_EQ(unitsOf(result), decodeTableText(c.result)) << c.function << " " << c.input;
    }
}

TEST_F(GlobalFunctionTest, UnescapeOfWideTextKeepsItsUnits)
{
    EXPECT_EQ(unitsOf(unescapeText(core.get(), wide(u"\u4F60%41%u4F60"))), u"\u4F60A\u4F60");
    EXPECT_EQ(unitsOf(escapeText(core.get(), wide(u"\u4F60a"))), u"%u4F60a");
}

TEST_F(GlobalFunctionTest, ParseIntAgreesWithECMAScript)
{
    for (const ParseIntCase& c : kParseIntCases) {
        EXPECT_TRUE(sameGlobalNumber(parseIntText(core.get(), text(c.text), c.radix), c.result))
            << c.text << " radix " << c.radix << " gave " << parseIntText(core.get(), text(c.text), c.radix);
    }
}

TEST_F(GlobalFunctionTest, ParseFloatAgreesWithECMAScript)
{
    for (const ParseFloatCase& c : kParseFloatCases) {
        double value = parseFloatText(core.get(), text(c.text));
        EXPECT_TRUE(sameGlobalNumber(value, c.result)) << c.text << " gave " << value;
    }
}

TEST_F(GlobalFunctionTest, NumberParsingDifferencesFromECMAScript)
{
    for (const ParseDifference& d : kParseDifferences) {
        // Assigned for each row, zero included, so one row's flags don't carry over to the next.
        core->compatibilityFlags = d.flags;
        double value = std::string_view(d.function) == "parseInt" ? parseIntText(core.get(), text(d.text), d.radix)
                                                                  : parseFloatText(core.get(), text(d.text));
        EXPECT_TRUE(sameGlobalNumber(value, d.result)) << d.function << " " << d.text << " gave " << value;
    }
}

TEST_F(GlobalFunctionTest, IsFiniteRefusesInfinitiesAndNaN)
{
    EXPECT_TRUE(isFiniteNumber(0.0));
    EXPECT_TRUE(isFiniteNumber(-1.7976931348623157e308));
    EXPECT_FALSE(isFiniteNumber(kInfinity));
    EXPECT_FALSE(isFiniteNumber(-kInfinity));
    EXPECT_FALSE(isFiniteNumber(MathUtils::kNaN));
}

TEST_F(GlobalFunctionTest, BugzillaReportsItsThreeFixes)
{
    struct Case {
        int32_t bug;
        uint32_t bit;
    };
    static const Case cases[] = { { 504525, 0x8 }, { 574600, 0x1000 }, { 661330, 0x20000 } };
    for (const Case& c : cases) {
        EXPECT_TRUE(hasBugFix(c.bit, c.bug)) << c.bug;
        // All 24 low bits except the bug's own are set, 0xFFFFF7 for bit 0x8, so a lookup that
        // tested another of these bits would fail here.
        EXPECT_FALSE(hasBugFix(0xFFFFFF & ~c.bit, c.bug)) << c.bug;
    }
    // A number outside the table is reported as unfixed even with all 24 bits set.
    EXPECT_FALSE(hasBugFix(0xFFFFFF, 123));
}

} // namespace
} // namespace pondrak::testing
