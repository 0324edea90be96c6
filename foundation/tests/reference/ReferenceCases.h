/*
 * Declares plain aggregates that set the inputs of a calculation beside its expected results.
 * Larger rows nest the matrix, rectangle, point and curve types declared before them. Rows filled
 * by position depend on the member order, and swapping two members of one type would still
 * compile.
 */
#pragma once

// The row types of the tables that geometry_reference.py writes.

#include <cstdint>

struct FixMulCase {
    int32_t v, m, expected;
};
struct FixDivCase {
    int64_t n, d;
    int32_t expected;
};
struct TrigCase {
    int32_t angle, sine, cosine;
};
struct AtanCase {
    int32_t y, x, expected;
};
struct NoiseCase {
    int32_t x, expected;
};
struct RandomCase {
    uint32_t seed;
    int32_t expected[12];
};
// The length is unsigned because it can pass INT32_MAX: with both coordinates at -2^31 it is about
// 3.04e9, which still fits 32 bits.
struct PointLengthCase {
    int32_t x, y;
    uint32_t expected;
};
struct FixedMatrix {
    int32_t a, b, c, d, tx, ty;
};
struct InvertCase {
    FixedMatrix matrix;
    bool ok;
    FixedMatrix expected;
};
// Ordered by axis, not by corner: { 0, 10, 0, 20 } is 10 wide and 20 high.
struct RectRow {
    int32_t xmin, xmax, ymin, ymax;
};
struct TransformRectCase {
    FixedMatrix matrix;
    RectRow rect;
    RectRow expected;
};
struct ConcatCase {
    FixedMatrix first, second, expected;
};
struct PointRow {
    int32_t x, y;
};
struct CurveRow {
    PointRow anchor1, control, anchor2;
    bool isLine;
};
struct CrossingCase {
    CurveRow curve;
    PointRow point;
    int expected;
};
struct TightBoundsCase {
    CurveRow curve;
    RectRow expected;
};
struct Invert3DCase {
    float matrix[16];
    float expected[16];
};
struct Decompose3DCase {
    float matrix[16];
    float translation[3];
    float scale[3];
    float rotation[16];
};
struct SlerpCase {
    float q1[4];
    float q2[4];
    float t;
    float expected[4];
};
// Only a to d are floating point; tx and ty stay integers as in FixedMatrix.
struct FloatMatrix {
    float a, b, c, d;
    int32_t tx, ty;
};
struct FloatTransformRectCase {
    FloatMatrix matrix;
    RectRow rect;
    RectRow expected;
};
struct FloatInvertCase {
    FloatMatrix matrix;
    bool ok;
    FloatMatrix expected;
};
struct FloatConcatCase {
    FixedMatrix first;
    FloatMatrix second;
    FloatMatrix expected;
};
