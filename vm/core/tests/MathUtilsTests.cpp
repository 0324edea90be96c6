#include "vm/core/MathUtils.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace pondrak;

namespace {

struct FormatCase {
    uint64_t bits;
    int mode;
    int precision;
    uint32_t flags;
    const char* expected;
};
struct FormatDifference {
    FormatCase format;
    int reason;
};
struct RadixCase {
    uint64_t bits;
    int radix;
    const char* expected;
};
struct RadixDifference {
    RadixCase radix;
    int reason;
};
enum ParseKind { kToNumber = 0, kParseInt = 1, kParseFloat = 2 };
struct ParseCase {
    const char16_t* text;
    int32_t length;
    int kind;
    int radix;
    uint32_t flags;
    uint64_t bits;
};
struct ParseDifference {
    ParseCase parse;
    const char* reason;
};

#include "NumberTables.inc"

const double kInfinity = std::numeric_limits<double>::infinity();

double fromBits(uint64_t bits)
{
    return std::bit_cast<double>(bits);
}

std::string format(NumberFormatMode mode, int32_t precision, double x, uint32_t flags = 0)
{
    FormattedNumber text;
    MathUtils::formatNumber(mode, precision, x, flags, text);
    EXPECT_EQ(std::strlen(text.chars()), static_cast<size_t>(text.length()));
    return std::string(text.view());
}

std::string describe(const FormatCase& c)
{
    char buffer[128];
    std::snprintf(buffer, sizeof(buffer), "%.17g (0x%016llX) mode %d precision %d flags 0x%x", fromBits(c.bits),
        static_cast<unsigned long long>(c.bits), c.mode, c.precision, c.flags);
    return buffer;
}

// Parses as the natives do: ToNumber, parseInt (not strict) and parseFloat (not strict,
// NaN on failure).
double parse(TextUnits text, int kind, int radix, uint32_t flags)
{
    switch (kind) {
    case kToNumber:
        return MathUtils::parseNumber(text, flags);
    case kParseInt:
        return MathUtils::parseInteger(text, radix, false);
    default: {
        double value = 0;
        return MathUtils::parseDecimal(text, value, false, flags) ? value : MathUtils::kNaN;
    }
    }
}

// Checks a parse case on the 16-bit text and, when every unit fits, on the 8-bit one.
void expectParse(const ParseCase& c, const char* why = "")
{
    std::u16string wide(c.text, c.length);
    std::string narrow;
    bool fitsNarrow = true;
    for (char16_t unit : wide) {
        fitsNarrow = fitsNarrow && unit <= 0xFF;
        narrow.push_back(static_cast<char>(unit));
    }
    double expected = fromBits(c.bits);
    auto check = [&](double actual, const char* width) {
        std::string shown = narrow.size() > 60 ? narrow.substr(0, 60) + "..." : narrow;
        if (std::isnan(expected)) {
            EXPECT_EQ(std::bit_cast<uint64_t>(actual), 0x7FFFFFFFE0000000u)
                << width << " kind " << c.kind << " radix " << c.radix << " [" << shown << "] " << why;
        } else {
            EXPECT_EQ(std::bit_cast<uint64_t>(actual), c.bits)
                << width << " kind " << c.kind << " radix " << c.radix << " [" << shown << "] got " << actual
                << " expected " << expected << " " << why;
        }
    };
    check(parse(TextUnits(std::u16string_view(wide)), c.kind, c.radix, c.flags), "16-bit");
    if (fitsNarrow)
        check(parse(TextUnits(std::string_view(narrow)), c.kind, c.radix, c.flags), "8-bit");
}

} // namespace

TEST(MathUtilsFormat, MatchesEcmaScriptTable)
{
    for (const FormatCase& c : kFormatCases)
        EXPECT_EQ(format(static_cast<NumberFormatMode>(c.mode), c.precision, fromBits(c.bits), c.flags), c.expected)
            << describe(c);
}

TEST(MathUtilsFormat, DeliberateDifferencesTable)
{
    for (const FormatDifference& d : kFormatDifferences) {
        const FormatCase& c = d.format;
        EXPECT_EQ(format(static_cast<NumberFormatMode>(c.mode), c.precision, fromBits(c.bits), c.flags), c.expected)
            << describe(c) << ": " << kFormatDifferenceReasons[d.reason];
    }
}

TEST(MathUtilsFormat, DefaultForm)
{
    struct Case {
        double x;
        const char* expected;
    };
    static const Case cases[] = {
        { 0.1 + 0.2, "0.30000000000000004" },
        { 1e21, "1e+21" },
        { 1e20, "100000000000000000000" },
        { 1e-6, "0.000001" },
        { 1.5e-7, "1.5e-7" },
        { 4.9406564584124654e-324, "4.9406564584124654e-324" },
        { -0.0, "0" },
        { 1e-310, "9.99999999999997e-311" },
        { 1.7976931348623157e308, "1.79769313486231e+308" },
        { -2147483648.0, "-2147483648" },
        { 2147483647.0, "2147483647" },
        { -1.5, "-1.5" },
        { std::numeric_limits<double>::quiet_NaN(), "NaN" },
        { kInfinity, "Infinity" },
        { -kInfinity, "-Infinity" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(format(kFormatDefault, 15, c.x), c.expected) << c.x;
}

TEST(MathUtilsFormat, FixedPrecisionAndExponentialEdges)
{
    struct Case {
        NumberFormatMode mode;
        int32_t precision;
        double x;
        uint32_t flags;
        const char* expected;
    };
    static const Case cases[] = {
        { kFormatFixed, 1, 1.25, 0, "1.3" },
        { kFormatFixed, 2, 1.005, 0, "1.00" },
        { kFormatFixed, 1, 99.95, 0, "100.0" },
        { kFormatFixed, 0, 0.5, 0, "1." },
        { kFormatFixed, 0, 0.5, kCompatibilityFixedRoundsAtLastPlace, "1" },
        { kFormatFixed, 2, 0.0009, 0, "0.01" },
        { kFormatFixed, 2, 0.0009, kCompatibilityFixedRoundsAtLastPlace, "0.00" },
        { kFormatFixed, 2, 0.009, 0, "0.01" },
        { kFormatFixed, 2, 0.009, kCompatibilityFixedRoundsAtLastPlace, "0.01" },
        { kFormatFixed, 2, 1e21, 0, "1000000000000000000000.00" },
        { kFormatFixed, 0, 0, 0, "0." },
        { kFormatFixed, 0, 0, kCompatibilityFixedRoundsAtLastPlace, "0" },
        { kFormatFixed, 3, -0.0, 0, "0.000" },
        { kFormatFixed, 1, -0.96, 0, "-1.0" },
        { kFormatPrecision, 4, 123.456, 0, "123.5" },
        { kFormatPrecision, 2, 123.456, 0, "1.2e+2" },
        { kFormatPrecision, 1, 99.6, 0, "1e+2" },
        { kFormatPrecision, 2, 0.000123, 0, "0.00012" },
        { kFormatPrecision, 2, 9.99, 0, "10.0" },
        { kFormatPrecision, 2, 1e-10, 0, "0.00000000010" },
        { kFormatPrecision, 3, 0, 0, "0.000" },
        { kFormatExponential, 1, 0.3, 0, "3.0e-1" },
        { kFormatExponential, 1, 1.5, 0, "1.5e+0" },
        { kFormatExponential, 1, 9.96, 0, "1.0e+1" },
        { kFormatExponential, 2, 12345, 0, "1.23e+4" },
        { kFormatExponential, 2, 0, 0, "0.00e+0" },
        { kFormatExponential, 0, -0.0, 0, "0e+0" },
        { kFormatExponential, 20, -1.7976931348623157e308, 0, "-1.79769313486231570815e+308" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(format(c.mode, c.precision, c.x, c.flags), c.expected)
            << c.x << " mode " << c.mode << " precision " << c.precision;

    // The longest texts the ranges allow: every digit of the largest double in fixed form,
    // and the smallest denormal to 21 significant digits without an exponent.
    EXPECT_EQ(format(kFormatFixed, 20, 1.7976931348623157e308),
        "1797693134862315708145274237317043568" + std::string(272, '0') + "." + std::string(20, '0'));
    EXPECT_EQ(format(kFormatPrecision, 21, -5e-324), "-0." + std::string(323, '0') + "494065645841246544177");
}

namespace {

std::string formatRadix(const RadixCase& c)
{
    char buffer[MathUtils::kRadixBufferSize];
    int32_t length = sizeof(buffer);
    const char* text = MathUtils::formatRadix(c.radix, fromBits(c.bits), buffer, length);
    return text ? std::string(text, length) : "(null)";
}

} // namespace

TEST(MathUtilsFormat, RadixTable)
{
    for (const RadixCase& c : kRadixCases)
        EXPECT_EQ(formatRadix(c), c.expected) << fromBits(c.bits) << " radix " << c.radix;
}

TEST(MathUtilsFormat, RadixDeliberateDifferencesTable)
{
    for (const RadixDifference& d : kRadixDifferences)
        EXPECT_EQ(formatRadix(d.radix), d.radix.expected)
            << fromBits(d.radix.bits) << " radix " << d.radix.radix << ": " << kRadixDifferenceReasons[d.reason];
}

TEST(MathUtilsFormat, RadixRefusals)
{
    char buffer[MathUtils::kRadixBufferSize];
    for (int32_t radix : { -1, 0, 1, 37 }) {
        int32_t length = sizeof(buffer);
        EXPECT_EQ(MathUtils::formatRadix(radix, 10, buffer, length), nullptr) << radix;
    }
    int32_t small = 64;
    EXPECT_EQ(MathUtils::formatRadix(2, 10, buffer, small), nullptr);
    // The largest double needs every one of its 1024 binary digits.
    int32_t length = sizeof(buffer);
    const char* text = MathUtils::formatRadix(2, -1.7976931348623157e308, buffer, length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, 1025);
    EXPECT_EQ(std::string(text, 3), "-11");
}

TEST(MathUtilsFormat, IntegerDigits)
{
    struct Case {
        int64_t value;
        int32_t radix;
        bool isUnsigned;
        const char* expected;
    };
    static const Case cases[] = {
        { 0, 10, false, "0" },
        { -1, 10, false, "-1" },
        { -1, 16, true, "ffffffffffffffff" },
        { INT64_MIN, 10, false, "-9223372036854775808" },
        { INT64_MIN, 2, false, "-1000000000000000000000000000000000000000000000000000000000000000" },
        { 255, 36, false, "73" },
        { 4294967295, 10, true, "4294967295" },
        { 35, 36, false, "z" },
    };
    for (const Case& c : cases) {
        char buffer[MathUtils::kIntegerBufferSize];
        int32_t length = sizeof(buffer);
        const char* text = MathUtils::formatIntegerDigits(c.value, buffer, length, c.radix, c.isUnsigned);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text + length, buffer + sizeof(buffer)) << "right-aligned";
        EXPECT_EQ(std::string(text, length), c.expected);
    }
    char buffer[4];
    int32_t length = sizeof(buffer);
    EXPECT_EQ(MathUtils::formatIntegerDigits(12345, buffer, length, 10, false), nullptr) << "buffer too small";
    length = sizeof(buffer);
    EXPECT_EQ(MathUtils::formatIntegerDigits(12, buffer, length, 37, false), nullptr);
    length = 3;
    EXPECT_EQ(MathUtils::formatIntegerDigits(-123, buffer, length, 10, false), nullptr) << "no room for the sign";
}

TEST(MathUtilsParse, MatchesEcmaScriptTable)
{
    for (const ParseCase& c : kParseCases)
        expectParse(c);
}

TEST(MathUtilsParse, DeliberateDifferencesTable)
{
    for (const ParseDifference& d : kParseDifferences)
        expectParse(d.parse, d.reason);
}

TEST(MathUtilsParse, StrictAndLooseDecimal)
{
    struct Case {
        const char* text;
        bool strict;
        bool accepted;
        double value;
    };
    static const Case cases[] = {
        { "", true, true, 0 },
        { "   ", true, true, 0 },
        { "   ", false, false, 0 },
        { "3.5abc", false, true, 3.5 },
        { "3.5abc", true, false, 0 },
        { "1e-", true, false, 0 },
        { "- Infinity", true, true, -kInfinity },
        { "Infinit", true, false, 0 },
        { "12\0003", true, false, 0 },
        { "12\0003", false, true, 12 },
    };
    for (const Case& c : cases) {
        double value = -1;
        int32_t length = c.text[0] == '1' && c.text[2] == 0 ? 5 : static_cast<int32_t>(std::strlen(c.text));
        EXPECT_EQ(MathUtils::parseDecimal(TextUnits(c.text, length), value, c.strict, 0), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(MathUtilsParse, IntegerEdges)
{
    EXPECT_EQ(MathUtils::parseInteger(TextUnits("0x10"), 10, false), 0);
    EXPECT_EQ(MathUtils::parseInteger(TextUnits("08"), 0, false), 8);
    EXPECT_EQ(MathUtils::parseInteger(TextUnits("1e3"), 0, false), 1);
    EXPECT_TRUE(MathUtils::isNegZero(MathUtils::parseInteger(TextUnits("-0"), 0, false)));
    // 53 ones and a final one: an odd 54-bit value, exactly between two doubles; ties to even rounds up.
    std::string ones(54, '1');
    EXPECT_EQ(MathUtils::parseInteger(TextUnits(ones), 2, false), 18014398509481984.0);
    EXPECT_TRUE(std::isnan(MathUtils::parseInteger(TextUnits("12"), 1, false)));
    EXPECT_TRUE(std::isnan(MathUtils::parseInteger(TextUnits("12"), 37, false)));
    EXPECT_TRUE(std::isnan(MathUtils::parseInteger(TextUnits("12 x"), 10, true)));
    EXPECT_EQ(MathUtils::parseInteger(TextUnits("12 "), 10, true), 12);
    // Far past the largest double, in a power-of-two radix and in decimal.
    EXPECT_EQ(MathUtils::parseInteger(TextUnits(std::string(2000, 'f')), 16, false), kInfinity);
    EXPECT_EQ(MathUtils::parseInteger(TextUnits(std::string(400, '9')), 10, false), kInfinity);
}

TEST(MathUtilsParse, VeryLongTextsStayExact)
{
    // Thousands of digits still round correctly: only the first digits and whether any
    // later one is non-zero decide the double.
    std::string half = "0.5" + std::string(3000, '0');
    double value = 0;
    ASSERT_TRUE(MathUtils::parseDecimal(TextUnits(half), value, true, 0));
    EXPECT_EQ(value, 0.5);
    // 2^53 + 1 is halfway between two doubles; a far-away non-zero digit breaks the tie upwards.
    std::string justAbove = "9007199254740993." + std::string(5000, '0') + "1";
    ASSERT_TRUE(MathUtils::parseDecimal(TextUnits(justAbove), value, true, 0));
    EXPECT_EQ(value, 9007199254740994.0);
    std::string exactTie = "9007199254740993." + std::string(5000, '0');
    ASSERT_TRUE(MathUtils::parseDecimal(TextUnits(exactTie), value, true, 0));
    EXPECT_EQ(value, 9007199254740992.0);
    std::string manyDigits = std::string(2000, '7') + "e-1700";
    ASSERT_TRUE(MathUtils::parseDecimal(TextUnits(manyDigits), value, true, 0));
    EXPECT_EQ(value, 7.777777777777778e299);
}

TEST(MathUtilsParse, NegativeLengthReadsNothing)
{
    const char text[] = "123";
    EXPECT_EQ(MathUtils::parseNumber(TextUnits(text, -1), 0), 0);
    EXPECT_TRUE(std::isnan(MathUtils::parseInteger(TextUnits(text, -5), 10, false)));
    double value = -1;
    EXPECT_FALSE(MathUtils::parseDecimal(TextUnits(text, -1), value, false, 0));
}

TEST(MathUtilsParse, SkipWhitespace)
{
    std::u16string text = u"\t\u2000\u200B\u2028\u2029\u205F\u3000 x\u00A0";
    EXPECT_EQ(MathUtils::skipWhitespace(TextUnits(std::u16string_view(text)), 0), 8);
    EXPECT_EQ(MathUtils::skipWhitespace(TextUnits(std::u16string_view(text)), 9), 9) << "U+00A0 is not white space";
    EXPECT_EQ(MathUtils::skipWhitespace(TextUnits(u"\uFEFF1"), 0), 0);
    EXPECT_EQ(MathUtils::skipWhitespace(TextUnits("  "), 0), 2);
}

TEST(MathUtilsNumbers, TestsAndToInteger)
{
    EXPECT_TRUE(MathUtils::isNaN(MathUtils::kNaN));
    EXPECT_EQ(std::bit_cast<uint64_t>(MathUtils::kNaN), 0x7FFFFFFFE0000000u);
    EXPECT_EQ(MathUtils::isInfinite(kInfinity), 1);
    EXPECT_EQ(MathUtils::isInfinite(-kInfinity), -1);
    EXPECT_EQ(MathUtils::isInfinite(1e308), 0);
    EXPECT_TRUE(MathUtils::isNegZero(-0.0));
    EXPECT_FALSE(MathUtils::isNegZero(0.0));
    EXPECT_EQ(MathUtils::toInteger(MathUtils::kNaN), 0);
    EXPECT_FALSE(std::signbit(MathUtils::toInteger(MathUtils::kNaN)));
    EXPECT_TRUE(MathUtils::isNegZero(MathUtils::toInteger(-0.0)));
    EXPECT_TRUE(MathUtils::isNegZero(MathUtils::toInteger(-0.5)));
    EXPECT_EQ(MathUtils::toInteger(-2.7), -2);
    EXPECT_EQ(MathUtils::toInteger(-kInfinity), -kInfinity);
    EXPECT_EQ(MathUtils::toInteger(1e300), 1e300);
}

TEST(MathUtilsNumbers, NextPowerOfTwo)
{
    struct Case {
        uint32_t n;
        uint32_t expected;
    };
    static const Case cases[] = { { 0, 2 }, { 1, 2 }, { 2, 2 }, { 3, 4 }, { 4, 4 }, { 5, 8 }, { 1000, 1024 },
        { 0x80000000u, 0x80000000u }, { 0x80000001u, 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(MathUtils::nextPowerOfTwo(c.n), c.expected) << c.n;
}

TEST(MathUtilsNumbers, PowSpecialCases)
{
    const double nan = MathUtils::kNaN;
    struct Case {
        double base;
        double exponent;
        double expected;
    };
    static const Case cases[] = {
        { 2, -1074, 4.9406564584124654e-324 },
        { -kInfinity, -2, 0 },
        { -kInfinity, 3, -kInfinity },
        { -kInfinity, 2, kInfinity },
        { nan, 0, 1 },
        { 1, kInfinity, nan },
        { -1, -kInfinity, nan },
        { 2, kInfinity, kInfinity },
        { 0.5, kInfinity, 0 },
        { 0.5, -kInfinity, kInfinity },
        { 2, -kInfinity, 0 },
        { nan, 1, nan },
        { 2, nan, nan },
        { -8, 1.0 / 3, nan },
        { -2, 3, -8 },
        { 10, 22, 1e22 },
        { 2, 0.5, std::sqrt(2.0) },
        { 0, -1, kInfinity },
        { -0.0, -1, -kInfinity },
        { 0, -0.5, kInfinity },
        { -2, 1e10, kInfinity },
        { -2, 1e10 + 1, -kInfinity },
    };
    for (const Case& c : cases) {
        double result = MathUtils::pow(c.base, c.exponent);
        if (std::isnan(c.expected)) {
            EXPECT_EQ(std::bit_cast<uint64_t>(result), 0x7FFFFFFFE0000000u) << c.base << " ^ " << c.exponent;
        } else {
            EXPECT_EQ(result, c.expected) << c.base << " ^ " << c.exponent;
            EXPECT_EQ(std::signbit(result), std::signbit(c.expected)) << c.base << " ^ " << c.exponent;
        }
    }
    EXPECT_TRUE(std::signbit(MathUtils::pow(-kInfinity, -3)));
}

TEST(MathUtilsRandom, SequenceFromKnownSeed)
{
    // The register steps right with the tap mask folded in when the old low bit was set;
    // 0x90000001 steps to 0, after which the generator seeds itself again.
    TRandomFast state { 0x90000001u, 0x48000000u, 0x7FFFFFFFu };
    MathUtils::random(&state);
    EXPECT_EQ(state.state, 0u);

    // Expected values worked out independently (in Python) from the shift register and the
    // integer noise mix.
    TRandomFast seeded { 12345u, 0x48000000u, 0x7FFFFFFFu };
    static const int32_t expected[] = { 81666754, 1538388318, 922769477, 1491069488 };
    for (int32_t value : expected)
        EXPECT_EQ(MathUtils::random(&seeded), value);
    EXPECT_EQ(seeded.state, 1090519811u);
}

TEST(MathUtilsRandom, RangesAndSeeding)
{
    TRandomFast state {};
    MathUtils::seedRandom(&state);
    EXPECT_EQ(state.tapMask, 0x48000000u);
    EXPECT_EQ(state.range, 0x7FFFFFFFu);
    TRandomFast unseeded {};
    MathUtils::random(&unseeded);
    EXPECT_EQ(unseeded.tapMask, 0x48000000u) << "a zero state seeds itself";
    for (int i = 0; i < 1000; i++) {
        double value = MathUtils::randomDouble(&state);
        EXPECT_GE(value, 0);
        EXPECT_LT(value, 1);
        int32_t n = MathUtils::randomInt(7, &state);
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 7);
    }
    EXPECT_EQ(MathUtils::randomInt(0, &state), 0);
    EXPECT_EQ(MathUtils::randomInt(-5, &state), 0);
}
