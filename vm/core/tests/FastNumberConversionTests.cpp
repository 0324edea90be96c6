#include "vm/core/MathUtils.h"
#include "vm/core/internal/DigitGenerator.h"
#include "vm/core/internal/FastNumberConversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

using namespace pondrak;

namespace {

// The free-format digits from the exact generator, as the fast path must reproduce them.
void exactShortestDigits(double value, std::string& digits, int32_t& k)
{
    DigitGenerator generator(value, false, 0);
    k = generator.decimalExponent();
    digits.clear();
    while (!generator.isFinished())
        digits.push_back(static_cast<char>('0' + generator.nextDigitPadded()));
}

void expectFastDigitsMatchExact(double value)
{
    uint8_t digits[32];
    int32_t count = 0;
    int32_t k = 0;
    if (!fastShortestDigits(value, digits, count, k))
        return;
    std::string fast;
    for (int32_t i = 0; i < count; i++)
        fast.push_back(static_cast<char>('0' + digits[i]));
    std::string exact;
    int32_t exactK = 0;
    exactShortestDigits(value, exact, exactK);
    ASSERT_EQ(fast, exact) << value << " bits 0x" << std::hex << std::bit_cast<uint64_t>(value);
    ASSERT_EQ(k, exactK) << value;
}

} // namespace

TEST(FastNumberConversion, ShortestDigitsAgreeWithExactGenerator)
{
    std::mt19937_64 random(7);
    for (int i = 0; i < 100000; i++) {
        double value = std::fabs(std::bit_cast<double>(random()));
        if (std::isfinite(value) && value != 0)
            expectFastDigitsMatchExact(value);
    }
    for (int i = 0; i < 50000; i++) {
        double value = static_cast<double>(random() % 100000000) / std::pow(10.0, static_cast<double>(random() % 12));
        if (value != 0)
            expectFastDigitsMatchExact(value);
    }
    // Small exponents, where the scaled bounds can be exact and ties occur.
    for (int exponent = -60; exponent <= 80; exponent++) {
        for (int i = 0; i < 300; i++) {
            uint64_t mantissa = (random() >> 11) | (uint64_t(1) << 52);
            expectFastDigitsMatchExact(std::ldexp(static_cast<double>(mantissa >> (random() % 50)), exponent));
        }
    }
    // Powers of two (a closer lower neighbour) and the neighbours of powers of ten.
    for (int exponent = -1021; exponent <= 1023; exponent++)
        expectFastDigitsMatchExact(std::ldexp(1.0, exponent));
    for (int exponent = -300; exponent <= 300; exponent++) {
        double power = std::pow(10.0, exponent);
        expectFastDigitsMatchExact(power);
        expectFastDigitsMatchExact(std::nextafter(power, 0.0));
        expectFastDigitsMatchExact(std::nextafter(power, 1e308));
    }
}

TEST(FastNumberConversion, FastDigitsDeclineWhereTheMarginsDiffer)
{
    uint8_t digits[32];
    int32_t count = 0;
    int32_t k = 0;
    EXPECT_FALSE(fastShortestDigits(5e-324, digits, count, k));
    EXPECT_FALSE(fastShortestDigits(1e-310, digits, count, k));
    EXPECT_FALSE(fastShortestDigits(std::ldexp(1.0, -1022), digits, count, k));
}

TEST(FastNumberConversion, ParsingAgreesWithCorrectlyRoundedStrtod)
{
    // The C library's strtod rounds correctly; every path of the parser (the exact small
    // case, the 128-bit product, the big-integer settlement) must agree with it.
    std::mt19937_64 random(11);
    for (int i = 0; i < 100000; i++) {
        int32_t digitCount = 1 + static_cast<int32_t>(random() % 30);
        std::string text;
        for (int32_t d = 0; d < digitCount; d++)
            text.push_back(static_cast<char>('0' + random() % 10));
        if (random() % 2)
            text.insert(random() % (text.size() + 1), ".");
        text += "e" + std::to_string(static_cast<int32_t>(random() % 700) - 360);
        double value = 0;
        ASSERT_TRUE(MathUtils::parseDecimal(TextUnits(text), value, true, 0)) << text;
        double expected = std::strtod(text.c_str(), nullptr);
        ASSERT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected)) << text;
    }
    // Texts of doubles and of the midpoints between neighbours, where rounding is hardest.
    for (int i = 0; i < 20000; i++) {
        double x = std::fabs(std::bit_cast<double>(random()));
        if (!std::isfinite(x))
            continue;
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%.17g", x);
        double value = 0;
        ASSERT_TRUE(
            MathUtils::parseDecimal(TextUnits(buffer, static_cast<int32_t>(std::strlen(buffer))), value, true, 0));
        ASSERT_EQ(value, x) << buffer;
        // The exact decimal midpoint between x and the next double up: ties to even.
        double next = std::nextafter(x, INFINITY);
        if (!std::isfinite(next) || x < 1e-300 || x > 1e300)
            continue;
        long double midpoint = (static_cast<long double>(x) + static_cast<long double>(next)) / 2;
        std::snprintf(buffer, sizeof(buffer), "%.40Le", midpoint);
        ASSERT_TRUE(
            MathUtils::parseDecimal(TextUnits(buffer, static_cast<int32_t>(std::strlen(buffer))), value, true, 0));
        ASSERT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(std::strtod(buffer, nullptr))) << buffer;
    }
}

TEST(FastNumberConversion, ArbitraryTextParsesAlikeInBothWidths)
{
    // Random runs of the units that matter to the parsers, and a few that do not: nothing
    // may read outside the text, and 8-bit and 16-bit copies must parse alike.
    static const char16_t alphabet[] = u"0123456789..eE+-xX \t\u3000\u00A0aZ\0";
    std::mt19937_64 random(3);
    for (int i = 0; i < 50000; i++) {
        std::u16string wide(random() % 40, u'0');
        for (char16_t& unit : wide)
            unit = alphabet[random() % (sizeof(alphabet) / sizeof(alphabet[0]))];
        std::string narrow;
        bool fitsNarrow = true;
        for (char16_t unit : wide) {
            fitsNarrow = fitsNarrow && unit <= 0xFF;
            narrow.push_back(static_cast<char>(unit));
        }
        uint32_t flags = (random() & 1) ? kCompatibilityParseStopsAtNumberEnd : 0;
        int32_t radix = static_cast<int32_t>(random() % 38);
        TextUnits wideText { std::u16string_view(wide) };
        double number = MathUtils::parseNumber(wideText, flags);
        double integer = MathUtils::parseInteger(wideText, radix, false);
        double decimal = 0;
        bool isDecimal = MathUtils::parseDecimal(wideText, decimal, false, flags);
        if (!fitsNarrow)
            continue;
        TextUnits narrowText { std::string_view(narrow) };
        EXPECT_EQ(std::bit_cast<uint64_t>(MathUtils::parseNumber(narrowText, flags)), std::bit_cast<uint64_t>(number));
        EXPECT_EQ(std::bit_cast<uint64_t>(MathUtils::parseInteger(narrowText, radix, false)),
            std::bit_cast<uint64_t>(integer));
        double narrowDecimal = 0;
        EXPECT_EQ(MathUtils::parseDecimal(narrowText, narrowDecimal, false, flags), isDecimal);
        EXPECT_EQ(std::bit_cast<uint64_t>(narrowDecimal), std::bit_cast<uint64_t>(decimal));
    }
}
