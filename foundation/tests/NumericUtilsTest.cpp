/*
 * Pins the numeric helpers to exact results, with NaN, infinities, signed zero and halves as the
 * edge cases. The noise and fast random functions are compared with tables of reference values
 * instead, and the random ones must be drawn in order because a draw advances the generator's
 * state.
 */
#include "foundation/numeric/NumericUtils.h"

#include "foundation/tests/reference/GeometryExpected.inc"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace foundation {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(NumericUtils, SpecialValues)
{
    // Compared as bits, since a NaN is unequal to itself and EXPECT_EQ on the doubles would fail.
    EXPECT_EQ(std::bit_cast<uint64_t>(numberNaN()), 0x7FFFFFFFFFFFFFFFull);
    EXPECT_TRUE(numberIsNaN(numberNaN()));
    EXPECT_TRUE(numberIsNaN(-std::nan("")));
    EXPECT_FALSE(numberIsNaN(infinity));
    EXPECT_FALSE(numberIsNaN(-infinity));
    EXPECT_EQ(numberPositiveInfinity(), infinity);
    EXPECT_EQ(numberInfinitySign(infinity), 1);
    EXPECT_EQ(numberInfinitySign(-infinity), -1);
    EXPECT_EQ(numberInfinitySign(1e308), 0);
    EXPECT_EQ(numberInfinitySign(numberNaN()), 0);
}

TEST(NumericUtils, EqualityAndArithmetic)
{
    EXPECT_FALSE(numbersEqual(numberNaN(), numberNaN()));
    EXPECT_FALSE(numbersEqual(1, numberNaN()));
    EXPECT_TRUE(numbersEqual(infinity, infinity));
    EXPECT_FALSE(numbersEqual(infinity, -infinity));
    EXPECT_TRUE(numbersEqual(0.0, -0.0));
    EXPECT_TRUE(numberIsNaN(numberModulo(5, 0)));
    // The remainder takes the sign of the dividend: -7 = -2 * 3 - 1 gives -1, and 7 = -2 * -3 + 1
    // gives 1.
    EXPECT_EQ(numberModulo(-7, 3), -1);
    EXPECT_EQ(numberModulo(7, -3), 1);
    EXPECT_EQ(numberTruncate(-2.7), -2);
    EXPECT_EQ(numberTruncate(2.7), 2);
    // Halves go towards positive infinity, so -2.5 becomes -2, where std::round would give -3.
    EXPECT_EQ(numberRoundHalfUp(-2.5), -2);
    EXPECT_EQ(numberRoundHalfUp(2.5), 3);
}

TEST(NumericUtils, NextPowerOfTwo)
{
    struct Case {
        int32_t n, expected;
    };
    // The result is never below 2, even for negative input, and an exact power such as 1024 stays
    // as it is.
    static const Case cases[]
        = { { 0, 2 }, { 1, 2 }, { 2, 2 }, { 3, 4 }, { 1024, 1024 }, { 1025, 2048 }, { -5, 2 }, { 1 << 30, 1 << 30 } };
    for (const Case& c : cases)
        EXPECT_EQ(nextPowerOfTwo(c.n), c.expected) << c.n;
}

TEST(NumericUtils, IntegerNoiseMatchesReference)
{
    for (const NoiseCase& c : noiseCases)
        EXPECT_EQ(integerNoise(c.x), c.expected) << c.x;
}

TEST(NumericUtils, FastRandomSequenceMatchesReference)
{
    for (const RandomCase& c : randomCases) {
        TRandomFast generator { c.seed, 0x48000000, 0x7FFFFFFF };
        for (int32_t expected : c.expected)
            EXPECT_EQ(generator.random(), expected) << c.seed;
    }
}

TEST(NumericUtils, FastRandomSeedsItselfWhenItsStateRunsOut)
{
    // 0x90000001 shifts to 0x48000000, which the tap cancels: the state becomes 0.
    TRandomFast generator { 0x90000001, 0x48000000, 0 };
    EXPECT_EQ(generator.random(), integerNoise(0) & 0x7FFFFFFF);
    EXPECT_EQ(generator.state, 0u);
    // The second draw starts from state 0 and fills in the tap mask and the range, which was
    // passed as 0.
    generator.random();
    EXPECT_EQ(generator.tapMask, 0x48000000u);
    EXPECT_EQ(generator.range, 0x7FFFFFFFu);

    TRandomFast unseeded {};
    for (int i = 0; i < 100; ++i) {
        int32_t value = unseeded.random();
        EXPECT_GE(value, 0);
    }
    EXPECT_EQ(unseeded.tapMask, 0x48000000u);
}

} // namespace foundation
