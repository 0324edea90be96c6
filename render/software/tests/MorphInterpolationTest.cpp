/*
 * Pins the interpolation of rectangles, colours and matrices at ratios where 65536 means the end
 * state.
 */
#include "render/software/MorphInterpolation.h"

#include <gtest/gtest.h>

using namespace glimt::render;

TEST(RasterMorph, RectanglesColoursAndMatrices)
{
    foundation::SRECT half = interpolateRect({ 0, 100, 0, 100 }, { 100, 300, 100, 300 }, 32768);
    EXPECT_EQ(half, (foundation::SRECT { 50, 200, 50, 200 }));
    EXPECT_EQ(interpolateRGBA(0x00000000, 0xFFFFFFFF, 32768), 0x80808080u);
    EXPECT_EQ(interpolateRGBA(0x12345678, 0x9ABCDEF0, 65536), 0x9ABCDEF0u);
    EXPECT_EQ(interpolateRGBA(0x12345678, 0x9ABCDEF0, -5), 0x12345678u);
    // 16384 is a quarter of the way: 0 to 100 gives 25, 10 to 20 gives 12.5 rounded to 13, and 200
    // to 0 gives 150.
    SpanPixel lanes = interpolateColorLanes({ 0, 10, 200, 255 }, { 100, 20, 0, 255 }, 16384);
    EXPECT_EQ(lanes.toArgb(), SpanPixel({ 25, 13, 150, 255 }).toArgb());

    foundation::MATRIX fixed {};
    fixed.setIdentity();
    foundation::MATRIX floating {};
    floating.setScaleFloat(3.0f, 3.0f);
    // The call turns its fixed argument into float form in place, so the later Fixed call starts
    // from two float matrices.
    foundation::MATRIX out = interpolateMatrix(fixed, floating, 32768, MatrixRules::Version8Float);
    EXPECT_TRUE(fixed.isFloat());
    EXPECT_TRUE(floating.isFloat());
    EXPECT_FLOAT_EQ(out.floats.a, 2.0f);
    foundation::MATRIX fixedOut = interpolateMatrix(fixed, floating, 32768, MatrixRules::Fixed);
    EXPECT_FALSE(fixedOut.isFloat());
    EXPECT_EQ(fixedOut.fixed.a, 0x20000);
}
