#include "foundation/geometry/FixedTrig.h"

#include "foundation/tests/reference/GeometryExpected.inc"

#include <gtest/gtest.h>

namespace foundation {

namespace {

constexpr int32_t degrees(int32_t whole)
{
    return whole * 65536;
}

} // namespace

TEST(FixedTrig, SineAndCosineMatchReference)
{
    for (const TrigCase& c : trigCases) {
        EXPECT_EQ(fixedSin(c.angle, 16, 16), c.sine) << c.angle;
        EXPECT_EQ(fixedCos(c.angle, 16, 16), c.cosine) << c.angle;
    }
}

TEST(FixedTrig, QuarterTurnsAreExact)
{
    EXPECT_EQ(fixedSin(degrees(90), 16, 16), 65536);
    EXPECT_EQ(fixedSin(degrees(270), 16, 16), -65536);
    EXPECT_EQ(fixedCos(0, 16, 16), 65536);
    EXPECT_EQ(fixedSin(degrees(-90), 16, 16), fixedSin(degrees(270), 16, 16));
    // A negative whole turn reduces to the full turn itself, which reads as 0.
    EXPECT_EQ(fixedSin(degrees(-360), 16, 16), 0);
    EXPECT_EQ(fixedCos(degrees(-360), 16, 16), 65536);
}

TEST(FixedTrig, OtherPrecisionsAgreeWithSixteenBits)
{
    // 20 fraction bits in and 8 out: the same angles in a finer grid give the coarser results.
    for (int whole = -360; whole <= 360; whole += 15) {
        int32_t fine = fixedSin(whole << 20, 20, 16);
        EXPECT_EQ(fine, fixedSin(degrees(whole), 16, 16)) << whole;
        EXPECT_NEAR(fixedCos(whole << 16, 16, 8), fixedCos(degrees(whole), 16, 16) / 256, 1) << whole;
    }
}

TEST(FixedTrig, ArcTangentMatchesReference)
{
    for (const AtanCase& c : atanCases)
        EXPECT_EQ(fixedAtan2(c.y, c.x, 16, 16), c.expected) << c.y << ", " << c.x;
}

TEST(FixedTrig, ArcTangentOfAxesAndDiagonal)
{
    struct Case {
        int32_t y, x, expected;
    };
    static const Case cases[] = {
        { 65536, 65536, degrees(45) },
        { 0, -65536, degrees(180) },
        { -65536, 0, degrees(-90) },
        { 0, 0, degrees(90) },
        { 0, 65536, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixedAtan2(c.y, c.x, 16, 16), c.expected) << c.y << ", " << c.x;
    EXPECT_EQ(fixedAtanPoly(65536, 16, 25), 0x5A000000);
}

TEST(FixedTrig, DivisionRoundsHalfAwayFromZeroAndSaturates)
{
    EXPECT_EQ(fixedDivide(1, 2, 0), 1);
    // The shift floors a negative half, and the rounding bit then moves it one more step.
    EXPECT_EQ(fixedDivide(-1, 2, 0), -2);
    EXPECT_EQ(fixedDivide(-3, 2, 0), -3);
    EXPECT_EQ(fixedDivide(-4, 2, 0), -2);
    EXPECT_EQ(fixedDivide(1, 3, 0), 0);
    EXPECT_EQ(fixedDivide(int64_t(1) << 40, 1, 16), INT32_MAX);
    EXPECT_EQ(fixedDivide(-(int64_t(1) << 40), 1, 16), INT32_MIN);
    EXPECT_EQ(fixedDivide(5, 0, 16), INT32_MAX);
    EXPECT_EQ(fixedDivide(-5, 0, 16), INT32_MIN);
}

} // namespace foundation
