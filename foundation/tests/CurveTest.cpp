#include "foundation/geometry/Curve.h"

#include "foundation/tests/reference/GeometryExpected.inc"

#include <gtest/gtest.h>

namespace foundation {

namespace {

CURVE curve(const CurveRow& row)
{
    return { { row.anchor1.x, row.anchor1.y }, { row.control.x, row.control.y }, { row.anchor2.x, row.anchor2.y },
        row.isLine };
}

CURVE curve(SPOINT a, SPOINT c, SPOINT b)
{
    CURVE result;
    result.set(a, c, b);
    return result;
}

} // namespace

TEST(Curve, LinesPutTheirControlAtTheMidpoint)
{
    CURVE line;
    line.setLine({ 0, 0 }, { 3, 5 });
    EXPECT_EQ(line.control, (SPOINT { 1, 2 }));
    EXPECT_TRUE(line.isLine);
    line.setLine({ -3, -5 }, { 0, 0 });
    EXPECT_EQ(line.control, (SPOINT { -2, -3 }));
    line.setLineFromFloats({ 0.4f, 0.6f }, { 2.6f, -3.5f });
    EXPECT_EQ(line.anchor1, (SPOINT { 0, 1 }));
    EXPECT_EQ(line.control, (SPOINT { 2, -1 }));
    EXPECT_EQ(line.anchor2, (SPOINT { 3, -4 }));
    CURVE fromFloats;
    fromFloats.setFromFloats({ 0.5f, 1.5f }, { 2.5f, -0.5f }, { 7.7f, 8.2f });
    EXPECT_EQ(fromFloats.anchor1, (SPOINT { 0, 2 }));
    EXPECT_EQ(fromFloats.control, (SPOINT { 2, 0 }));
    EXPECT_EQ(fromFloats.anchor2, (SPOINT { 8, 8 }));
    EXPECT_FALSE(fromFloats.isLine);
}

TEST(Curve, Flatness)
{
    CURVE line;
    line.setLine({ 0, 0 }, { 100, 40 });
    EXPECT_EQ(line.flatness(), 0);
    EXPECT_EQ(curve({ 0, 0 }, { 10, 10 }, { 20, 0 }).flatness(), 10);
    EXPECT_EQ(curve({ 0, 0 }, { 16, 10 }, { 20, 0 }).flatness(), 13);
    EXPECT_FALSE(line.isTightlyCurved());
    EXPECT_TRUE(curve({ 0, 0 }, { 5, 40 }, { 10, 0 }).isTightlyCurved());
    EXPECT_FALSE(curve({ 0, 0 }, { 50, 40 }, { 100, 0 }).isTightlyCurved());
    EXPECT_FALSE(curve({ 0, 0 }, { 2, 6 }, { 4, 0 }).isTightlyCurved());
}

TEST(Curve, BoundsAndTightBounds)
{
    CURVE arch = curve({ 0, 0 }, { 10, 20 }, { 20, 0 });
    EXPECT_EQ(arch.bounds(), (SRECT { 0, 20, 0, 20 }));
    EXPECT_EQ(arch.tightBounds(), (SRECT { 0, 20, 0, 10 }));
    for (const TightBoundsCase& c : tightBoundsCases) {
        SRECT expected { c.expected.xmin, c.expected.xmax, c.expected.ymin, c.expected.ymax };
        EXPECT_EQ(curve(c.curve).tightBounds(), expected) << c.curve.control.x << ", " << c.curve.control.y;
    }
    CURVE line;
    line.setLine({ 5, 5 }, { -5, 9 });
    EXPECT_EQ(line.bounds(), (SRECT { -5, 5, 5, 9 }));
    EXPECT_EQ(line.tightBounds(), line.bounds());
}

TEST(Curve, SplitReverseAndFit)
{
    CURVE arch = curve({ 0, 0 }, { 10, 20 }, { 20, 0 });
    CURVE first, second;
    arch.split(first, second);
    EXPECT_EQ(first.anchor2, (SPOINT { 10, 10 }));
    EXPECT_EQ(first.control, (SPOINT { 5, 10 }));
    EXPECT_EQ(second.control, (SPOINT { 15, 10 }));
    EXPECT_EQ(second.anchor1, first.anchor2);

    CURVE line;
    line.setLine({ 0, 0 }, { 40, 0 });
    line.split(first, second);
    EXPECT_TRUE(first.isLine && second.isLine);

    // Each of the three interpolations rounds on its own: the exact point is (5, 7.5).
    arch.splitAt(0x4000, first, second);
    EXPECT_EQ(first.control, (SPOINT { 3, 5 }));
    EXPECT_EQ(first.anchor2, (SPOINT { 6, 8 }));
    CURVE halfA, halfB;
    arch.splitAt(0x8000, halfA, halfB);
    arch.split(first, second);
    EXPECT_EQ(halfA.anchor2, first.anchor2);

    CURVE back = arch.reversed();
    EXPECT_EQ(back.anchor1, arch.anchor2);
    EXPECT_EQ(back.control, arch.control);
    back.reverse();
    EXPECT_EQ(back.anchor1, arch.anchor1);

    // Twice the span doubles the bulge; the control is carried from the farther anchor.
    CURVE fitted = arch.fitToEndpoints({ 100, 100 }, { 140, 100 });
    EXPECT_EQ(fitted.anchor1, (SPOINT { 100, 100 }));
    EXPECT_EQ(fitted.anchor2, (SPOINT { 140, 100 }));
    EXPECT_EQ(fitted.control, (SPOINT { 120, 140 }));
    EXPECT_FALSE(fitted.isLine);
    CURVE collapsed = arch.fitToEndpoints({ 7, 7 }, { 7, 7 });
    EXPECT_EQ(collapsed.control, (SPOINT { 7, 7 }));
    CURVE loop = curve({ 0, 0 }, { 10, 10 }, { 0, 0 });
    EXPECT_EQ(loop.fitToEndpoints({ 0, 0 }, { 0, 50 }).control, (SPOINT { 10, 60 }));
}

TEST(Curve, CrossingsMatchReference)
{
    for (const CrossingCase& c : crossingCases) {
        EXPECT_EQ(curve(c.curve).countCrossings({ c.point.x, c.point.y }), c.expected)
            << c.curve.anchor1.x << "," << c.curve.anchor1.y << " " << c.curve.control.x << "," << c.curve.control.y
            << " " << c.curve.anchor2.x << "," << c.curve.anchor2.y << " at " << c.point.x << "," << c.point.y;
    }
}

TEST(Curve, CrossingsOwnTheLowerEndOnly)
{
    CURVE horizontal;
    horizontal.setLine({ 0, 10 }, { 100, 10 });
    EXPECT_EQ(horizontal.countCrossings({ -5, 10 }), 0);
    CURVE vertical;
    vertical.setLine({ 50, 0 }, { 50, 100 });
    EXPECT_EQ(vertical.countCrossings({ 0, 0 }), 1);
    EXPECT_EQ(vertical.countCrossings({ 0, 100 }), 0);
    EXPECT_EQ(vertical.countCrossings({ 0, 50 }), 1);
    EXPECT_EQ(vertical.countCrossings({ 60, 50 }), 0);
    // A U-shaped curve is crossed twice by a ray from its left; a point left of the whole
    // segment counts its chord, whose level ends give 0 of the same parity. From inside: once.
    CURVE cup = curve({ 0, 1000 }, { 500, -1000 }, { 1000, 1000 });
    EXPECT_EQ(cup.countCrossings({ -10, 500 }), 0);
    EXPECT_EQ(cup.countCrossings({ 10, 500 }), 2);
    EXPECT_EQ(cup.countCrossings({ 500, 500 }), 1);
    EXPECT_EQ(cup.countCrossings({ 1100, 500 }), 0);
}

} // namespace foundation
