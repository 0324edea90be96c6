/*
 * Compares printed and parsed numbers with tables of expected results. The double printer runs
 * over an included table and over special values; the radix printers, the parsers and the small
 * helpers each have cases at their limits. Failure messages carry the expression or text of the
 * row, so a broken case can be found without a debugger.
 */
#include "shared/numbertext/NumberText.h"

#include "gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace legacy;

namespace {

struct NumberCase {
    const char* expression;
    double value;
    const char* expected;
    bool agreesWithNode;
};

const NumberCase kNumberCases[] = {
#include "data/NumberCases.inc"
};

// Copies the text into a std::string and frees the original, so the comparisons need no cleanup.
std::string printed(double x)
{
    char* text = numberToString(x);
    std::string result = text;
    grumel::systemFree(text);
    return result;
}

} // namespace

TEST(LegacyNumberText, PrintsLikeTheNodeGeneratedTable)
{
    for (const NumberCase& c : kNumberCases) {
        EXPECT_EQ(printed(c.value), c.expected) << c.expression;
        uint16_t buffer[48];
        // The UTF-16 printer is held to the expected length; the characters are compared through
        // printed above.
        int length = numberToString16(buffer, c.value);
        EXPECT_EQ(length, static_cast<int>(std::string(c.expected).size())) << c.expression;
    }
}

TEST(LegacyNumberText, PrintsSpecialsAndRoundingCarries)
{
    struct Case {
        double value;
        const char* expected;
    };
    // 1e15, 1e-6 and 0.00001 lie at the borders of the exponent form: the first two use it, the
    // last does not. -2147483648 lies just outside the range of the integer path and still prints
    // without fraction or exponent.
    const Case cases[] = {
        { std::numeric_limits<double>::quiet_NaN(), "NaN" },
        { HUGE_VAL, "Infinity" },
        { -HUGE_VAL, "-Infinity" },
        { -0.0, "0" },
        { 9.9999999999999999, "10" },
        { 99999999999999999.0, "1e+17" },
        { 0.99999999999999999, "1" },
        { 1e15, "1e+15" },
        { 1e-6, "1e-6" },
        { 0.00001, "0.00001" },
        { -2147483648.0, "-2147483648" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(printed(c.value), c.expected) << c.expected;
}

TEST(LegacyNumberText, PrintsIntegersInARadix)
{
    struct Case {
        int64_t value;
        int radix;
        const char* expected;
    };
    // 35 is the highest single digit, z. INT64_MIN in radix 2 is the longest text possible, 64
    // digits after the sign.
    const Case cases[] = {
        { -255, 16, "-ff" },
        { 0, 2, "0" },
        { 35, 36, "z" },
        { -5, 2, "-101" },
        { INT64_MIN, 2, "-1000000000000000000000000000000000000000000000000000000000000000" },
    };
    for (const Case& c : cases) {
        char* text = intToStringRadix(c.value, c.radix);
        // ASSERT, since the comparison and the free that follow need a text.
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.expected);
        grumel::systemFree(text);
    }
    EXPECT_EQ(intToStringRadix(10, 37), nullptr);
    EXPECT_EQ(intToStringRadix(10, 1), nullptr);
    uint16_t buffer[40];
    EXPECT_FALSE(intToString16Radix(1, buffer, 40));
    // 10 is 1 * 8 + 2, hence "-12" and the NUL in the fourth unit.
    ASSERT_TRUE(intToString16Radix(-10, buffer, 8));
    EXPECT_EQ(buffer[0], '-');
    EXPECT_EQ(buffer[1], '1');
    EXPECT_EQ(buffer[2], '2');
    EXPECT_EQ(buffer[3], 0);
}

TEST(LegacyNumberText, ParsesIntegersAndDecimals)
{
    struct IntCase {
        const char* text;
        int radix;
        bool strict;
        bool ok;
        int32_t value;
    };
    // The value in a row that must fail is only a filler, as the loop compares it for successes
    // alone. 4294967297 is 2^32 + 1 and wraps to 1.
    const IntCase intCases[] = {
        { " -12x", 10, false, true, -12 },
        { " -12x", 10, true, false, 0 },
        { "+", 10, false, false, 0 },
        { "", 10, false, false, 0 },
        { "\t\n 42", 10, true, true, 42 },
        { "ff", 16, true, true, 255 },
        { "x", 10, false, false, 0 },
        { "4294967297", 10, true, true, 1 }, // 32-bit wrap
        { "12", 37, false, false, 0 },
    };
    for (const IntCase& c : intCases) {
        int32_t value = 0;
        EXPECT_EQ(parseIntRadix(c.text, &value, c.radix, c.strict), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // The null text is refused before out is used, so out may be null here as well.
    EXPECT_FALSE(parseIntRadix16(nullptr, nullptr, 10, false));

    struct DoubleCase {
        const char* text;
        bool strict;
        bool ok;
        double value;
    };
    // "e3" and "." have no digit outside an exponent and fail even when lenient; "3." and "-.5"
    // need digits on one side of the point only.
    const DoubleCase doubleCases[] = {
        { "1.5e3", true, true, 1500 },
        { "e3", false, false, 0 },
        { "12abc", false, true, 12 },
        { "12abc", true, false, 0 },
        { "-.5", true, true, -0.5 },
        { "3.", true, true, 3 },
        { ".", false, false, 0 },
        { "1e", false, true, 1 },
        { "2E-2", true, true, 0.02 },
        { "1e99999999999", true, true, HUGE_VAL },
    };
    for (const DoubleCase& c : doubleCases) {
        double value = 0;
        EXPECT_EQ(parseDouble(c.text, &value, c.strict), c.ok) << c.text;
        if (c.ok) {
            // Allows a few units in the last place, because the parser adds up separately scaled
            // digits: 0.02 comes from 2 divided by 100.
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
}

TEST(LegacyNumberText, DigitHelpers)
{
    EXPECT_EQ(digitValue('7'), 7);
    EXPECT_EQ(digitValue('Z'), 35);
    EXPECT_EQ(digitValue('#'), -1);
    // 'f' is the last digit hexDigitValue accepts; digitValue would answer 16 for 'g'.
    EXPECT_EQ(hexDigitValue('f'), 15);
    EXPECT_EQ(hexDigitValue('g'), -1);
    EXPECT_DOUBLE_EQ(powerOfTen(3, 2), 2000);
    EXPECT_DOUBLE_EQ(powerOfTen(-2, 5), 0.05);
    bool negative = false;
    // The helpers chain: the spaces go first, then the sign, and the result points at the digit.
    EXPECT_STREQ(parseSign(skipSpace(" \t-7"), &negative), "7");
    EXPECT_TRUE(negative);
}
