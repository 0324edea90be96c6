/*
 * Pins the edge results of the engine's saturating fixed-point arithmetic, its length-bounded
 * string helpers and its keep-the-first-error status, each in a test that shares no state with the
 * others.
 */
#include "text/fonts/engine/EngineTypes.h"
#include <algorithm>

#include <cstring>
#include <gtest/gtest.h>

using namespace fontengine;

TEST(FontsFixedPoint, MultiplyRoundsHalvesUpAndSaturates)
{
    // Operands are 16.16, so 0x10000 is 1.0. A half goes toward positive infinity: 0x8000 * 1
    // gives 1, but -0x8000 * 1 gives 0. In the last row the exact product is 0x7FFFFFFF and a
    // half, and rounding that up is what pushes it into saturation.
    struct Case { int32_t a, b, expected; };
    static const Case cases[] = {
        { 0x10000, 0x10000, 0x10000 },
        { 0x8000, 1, 1 },
        { -0x8000, 1, 0 },
        { 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF },
        { 0x7FFFFFFF, -0x7FFFFFFF, INT32_MIN },
        { 0x10001, 0x7FFF8000, 0x7FFFFFFF },
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixedMul(c.a, c.b), c.expected) << c.a << " * " << c.b;
}

TEST(FontsFixedPoint, DivideByZeroAndSaturation)
{
    EXPECT_EQ(fixedDiv(1, 0), 0x7FFFFFFF);
    EXPECT_EQ(fixedDiv(0, 0), 0x7FFFFFFF);
    EXPECT_EQ(fixedDiv(-1, 0), INT32_MIN);
    // The quotient is cut, not rounded up: 0x100000000 / 3 is 0x55555555 and a third.
    EXPECT_EQ(fixedDiv(0x10000, 3), 0x55555555);
    EXPECT_EQ(fixedDiv(0x30000, 0x20000), 0x18000);
    EXPECT_EQ(fixedDiv(-0x10000, 0x30000), -0x5555);
    EXPECT_EQ(fixedDiv(0x7FFF0000, 0x8000), 0x7FFFFFFF);
    EXPECT_EQ(fixed11Div(3 << 11, 2 << 11), 0xC00);
}

TEST(FontsFixedPoint, MulDivByTheTrueTypeEmIsTheGeneralDivision)
{
    // The divisor is 2048 in 16.16, or 2 to the 27th, hence the shift. Negative products are
    // negated first and get a bias one smaller, so -0x4000000 gives 0 while 0x4000000 gives 1.
    for (int32_t a : { 0, 1, -1, 12345, -98765, 0x7FFFFFFF, INT32_MIN + 1 })
        for (int32_t b : { 1, -3, 2048, 0x10000, -0x7FFF })
            EXPECT_EQ(fixedMulDiv(a, b, 0x8000000), int32_t(std::clamp<int64_t>(
                int64_t(a) * b >= 0 ? (int64_t(a) * b + (0x8000000 >> 1)) >> 27 : -((-(int64_t(a) * b) + ((0x8000000 - 1) >> 1)) >> 27),
                INT32_MIN, INT32_MAX)));
}

TEST(FontsBoundedStrings, CompareCopyAndLength)
{
    // The result depends on argument order: a shorter first string gives -1, yet a longer one
    // sharing the prefix gives 0, so 0 does not prove equal lengths.
    EXPECT_EQ(boundedCompare("abc", 3, "abcd", 4), -1);
    EXPECT_EQ(boundedCompare("abcd", 4, "abc", 3), 0);
    char buffer[4] = { 'x', 'x', 'x', 'x' };
    // A source that does not fit is refused whole, leaving the buffer as it was.
    EXPECT_EQ(boundedCopy(buffer, 4, "12345", 5), -2);
    EXPECT_EQ(std::memcmp(buffer, "xxxx", 4), 0);
    EXPECT_EQ(boundedCopy(buffer, 4, nullptr, 1), -1);
    EXPECT_EQ(boundedStrLen("hello", 3), 3u);
    EXPECT_EQ(boundedStrLen(nullptr, 3), 0u);
}

TEST(FontsEngineStatus, FirstErrorWins)
{
    EngineStatus status = 0x00480507;
    setFirstError(&status, 0x01DA0603);
    EXPECT_EQ(status, 0x00480507);
    setFirstError(nullptr, 1);
    status = 0;
    setFirstError(&status, 0x01DA0603);
    EXPECT_EQ(status, 0x01DA0603);
}
