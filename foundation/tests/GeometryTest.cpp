#include "foundation/geometry/Geometry.h"

#include "foundation/geometry/FixedTables.h"
#include "foundation/geometry/FixedTrig.h"
#include "foundation/geometry/MovieContext.h"
#include "foundation/tests/reference/GeometryExpected.inc"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <vector>

namespace foundation {

namespace {

class Version8Context : public MovieContext {
public:
    bool usesVersion8Rules() const override { return true; }
};

class OlderContext : public MovieContext {
public:
    bool usesVersion8Rules() const override { return false; }
};

MATRIX fixedMatrix(const FixedMatrix& m)
{
    MATRIX matrix;
    matrix.fixed = { m.a, m.b, m.c, m.d };
    matrix.tx = m.tx;
    matrix.ty = m.ty;
    matrix.format = MATRIX::fixedFormat;
    return matrix;
}

MATRIX floatMatrix(float a, float b, float c, float d, int32_t tx, int32_t ty)
{
    MATRIX matrix;
    matrix.floats = { a, b, c, d };
    matrix.tx = tx;
    matrix.ty = ty;
    matrix.format = MATRIX::floatFormat;
    return matrix;
}

MATRIX floatMatrix(const FloatMatrix& m)
{
    return floatMatrix(m.a, m.b, m.c, m.d, m.tx, m.ty);
}

// Compares every field exactly, in the format of the expected row's coefficients.
template <typename Row> void expectMatrix(const MATRIX& actual, const Row& expected, const char* what)
{
    constexpr bool isFloatRow = std::is_same_v<decltype(expected.a), float>;
    EXPECT_EQ(actual.format, isFloatRow ? MATRIX::floatFormat : MATRIX::fixedFormat) << what;
    const auto& coefficients = [&]() -> const auto&
    {
        if constexpr (isFloatRow)
            return actual.floats;
        else
            return actual.fixed;
    }
    ();
    EXPECT_EQ(coefficients.a, expected.a) << what;
    EXPECT_EQ(coefficients.b, expected.b) << what;
    EXPECT_EQ(coefficients.c, expected.c) << what;
    EXPECT_EQ(coefficients.d, expected.d) << what;
    EXPECT_EQ(actual.tx, expected.tx) << what;
    EXPECT_EQ(actual.ty, expected.ty) << what;
}

SRECT rect(const RectRow& r)
{
    return { r.xmin, r.xmax, r.ymin, r.ymax };
}

} // namespace

TEST(FixedArithmetic, MultiplyAndDivideMatchReference)
{
    for (const FixMulCase& c : fixMulCases)
        EXPECT_EQ(fixMul(c.v, c.m), c.expected) << c.v << " * " << c.m;
    for (const FixDivCase& c : fixDivCases)
        EXPECT_EQ(fixDiv(c.n, c.d), c.expected) << c.n << " / " << c.d;
}

TEST(FixedArithmetic, MultiplyRoundsHalfUp)
{
    EXPECT_EQ(fixMul(1, 0x10000), 1);
    EXPECT_EQ(fixMul(1, 0x8000), 1);
    EXPECT_EQ(fixMul(-1, 0x8000), 0);
}

TEST(Points, LengthMatchesReference)
{
    for (const PointLengthCase& c : pointLengthCases)
        EXPECT_EQ(pointLength({ c.x, c.y }), c.expected) << c.x << ", " << c.y;
    EXPECT_EQ(pointLength({ 3, 4 }), 5u);
    EXPECT_EQ(pointLength({ 0, -7 }), 7u);
}

// The length's ratio of the shorter side to the longer is taken by a division in doubles; it
// must be the integer fixDiv's ratio for every vector, near-integer quotients and the widest
// magnitudes included.
TEST(Points, LengthRatioIsTheFixedDivisionsRatio)
{
    auto byFixedDivision = [](SPOINT v) {
        uint32_t a = v.x == INT32_MIN ? 0x80000000u : static_cast<uint32_t>(std::abs(v.x));
        uint32_t b = v.y == INT32_MIN ? 0x80000000u : static_cast<uint32_t>(std::abs(v.y));
        uint32_t longer = std::max(a, b), shorter = std::min(a, b);
        if (!longer)
            return 0u;
        int32_t ratio = shorter ? fixDiv(shorter, longer) : 0;
        int32_t index = ratio >> 10;
        int64_t fraction = ratio & 1023;
        int64_t scale = (fraction * pointLengthTable[index + 1] + (1024 - fraction) * pointLengthTable[index]) >> 14;
        return static_cast<uint32_t>((static_cast<uint64_t>(longer) * static_cast<uint64_t>(scale) + 0x8000) >> 16);
    };
    std::vector<SPOINT> vectors = { { INT32_MIN, INT32_MIN }, { INT32_MAX, INT32_MIN }, { INT32_MAX, INT32_MAX - 1 },
        { 1, INT32_MAX }, { 3, 7 }, { 65535, 65536 }, { 2147483, 2147483647 }, { -5, 0 } };
    // Quotients just below and above a whole step of the ratio.
    for (int64_t longer : { 3, 7, 1000003, 2147483629 }) {
        for (int64_t shorter = 1; shorter < longer && shorter < 4000; shorter = shorter * 3 + 1)
            vectors.push_back({ static_cast<int32_t>(shorter), static_cast<int32_t>(longer) });
        vectors.push_back({ static_cast<int32_t>(longer - 1), static_cast<int32_t>(longer) });
    }
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        int32_t x = static_cast<int32_t>(state >> 32);
        int32_t y = static_cast<int32_t>(state);
        // Every scale, from a few units to the full range.
        int shift = static_cast<int>((state >> 27) & 31);
        vectors.push_back({ x >> shift, y >> (shift ^ (i & 7)) });
    }
    for (SPOINT v : vectors)
        ASSERT_EQ(pointLength(v), byFixedDivision(v)) << v.x << ", " << v.y;
}

TEST(Points, ApproximationsAnglesAndCircles)
{
    EXPECT_EQ(approximateLength({ 6, -10 }), 13u);
    EXPECT_EQ(pointDistanceApprox({ 10, 10 }, { 4, 20 }), 13u);
    EXPECT_EQ(pointDistance({ 10, 10 }, { 13, 14 }), 5u);
    EXPECT_EQ(pointAngle({ 10, 10 }, { 0, 0 }), 45 * 65536);
    EXPECT_EQ(pointAngle({ 0, 0 }, { 10, 0 }), 180 * 65536);
    SPOINT onCircle = pointOnCircle(100, 90 * 65536, { 5, 5 });
    EXPECT_EQ(onCircle, (SPOINT { 5, 105 }));
    EXPECT_DOUBLE_EQ(degreesToRadians(540), 3.141592653589793);
}

TEST(Points, NormalizeScalesToLength)
{
    SPOINT v { 30, 40 };
    pointNormalize(v, 10);
    EXPECT_EQ(v, (SPOINT { 6, 8 }));
    SPOINT zero { 0, 0 };
    pointNormalize(zero, 10);
    EXPECT_EQ(zero, (SPOINT { 0, 0 }));
    SPOINT large { INT32_MIN, INT32_MIN };
    pointNormalize(large, 100);
    EXPECT_EQ(large, (SPOINT { -71, -71 }));
}

TEST(Rectangles, IntersectAndUnion)
{
    SRECT a { 0, 10, 0, 10 };
    EXPECT_EQ(SRECT::intersect(a, { 10, 20, 10, 20 }), (SRECT { 10, 10, 10, 10 }));
    SRECT disjoint = SRECT::intersect(a, { 11, 20, 0, 10 });
    EXPECT_TRUE(disjoint.isEmpty());
    EXPECT_EQ(disjoint, (SRECT { 0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF }));
    EXPECT_TRUE(SRECT::intersect(SRECT::empty(), a).isEmpty());
    EXPECT_EQ(rectUnion(SRECT::empty(), a), a);
    EXPECT_EQ(rectUnion(a, SRECT::empty()), a);
    EXPECT_EQ(rectUnion(a, { -5, 3, 8, 30 }), (SRECT { -5, 10, 0, 30 }));
    EXPECT_TRUE(rectEqualsWithin(SRECT::empty(), SRECT::empty(), 0));
    EXPECT_FALSE(rectEqualsWithin(SRECT::empty(), a, 1000));
    EXPECT_TRUE(rectEqualsWithin(a, { 1, 9, -1, 11 }, 1));
    EXPECT_FALSE(rectEqualsWithin(a, { 2, 9, -1, 11 }, 1));
}

TEST(Rectangles, AnchorsMaximalAndMappedEdges)
{
    SRECT r { -3, 8, 2, 10 };
    static const SPOINT anchors[]
        = { { -3, 10 }, { 8, 10 }, { 8, 2 }, { -3, 2 }, { 2, 10 }, { 8, 6 }, { 2, 2 }, { -3, 6 }, { 2, 6 } };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(r.anchorPoint(i), anchors[i]) << i;
    SRECT maximal;
    maximal.setMaximal();
    EXPECT_EQ(maximal, (SRECT { -4194304, 4194303, -4194304, 4194303 }));

    // A 100-wide rectangle follows a 10-wide reference whose right edge moved by 3.
    SRECT mapped { 0, 100, 0, 50 };
    mapped.mapEdges({ 0, 10, 0, 10 }, { -1, 13, 0, 10 });
    EXPECT_EQ(mapped, (SRECT { -10, 130, 0, 50 }));
    // A zero-width reference divides by 1; a negative one turns the shift around.
    SRECT flat { 0, 4, 0, 4 };
    flat.mapEdges({ 5, 5, 6, 5 }, { 7, 5, 6, 5 });
    EXPECT_EQ(flat, (SRECT { 8, 4, 0, 4 }));
}

TEST(Matrix, TransformPointRoundsPerProduct)
{
    MATRIX half = fixedMatrix({ 0x8000, 0, 0, 0x10000, 0, 0 });
    EXPECT_EQ(half.transformPoint({ 1, 0 }).x, 1);
    EXPECT_EQ(half.transformPoint({ -1, 0 }).x, 0);
    MATRIX identity = fixedMatrix({ 0x10000, 0, 0, 0x10000, 0, 0 });
    EXPECT_EQ(identity.transformPoint({ 1, -1 }), (SPOINT { 1, -1 }));

    MATRIX skew = fixedMatrix({ 0x10000, 0x8000, 0x8000, 0x10000, 10, 20 });
    EXPECT_EQ(skew.transformPoint({ 1, 1 }), (SPOINT { 12, 22 }));
    EXPECT_EQ(skew.deltaTransformPoint({ 1, 1 }), (SPOINT { 2, 2 }));

    // Float format rounds the sum once, ties to even.
    MATRIX floating = floatMatrix(0.5f, 0, 0.5f, 1.5f, 0, 0);
    EXPECT_EQ(floating.transformPoint({ 1, 0 }), (SPOINT { 0, 0 }));
    EXPECT_EQ(floating.transformPoint({ 1, 2 }), (SPOINT { 2, 3 }));
    FloatPoint exact = floating.transformPointFloat({ 1, 2 });
    EXPECT_FLOAT_EQ(exact.x, 1.5f);
    EXPECT_FLOAT_EQ(exact.y, 3.0f);
}

TEST(Matrix, TransformRectMatchesReference)
{
    for (const TransformRectCase& c : transformRectCases) {
        SRECT expected = rect(c.expected);
        EXPECT_EQ(fixedMatrix(c.matrix).transformRect(rect(c.rect)), expected)
            << c.matrix.a << " " << c.matrix.b << " " << c.matrix.c << " " << c.matrix.d;
    }
}

TEST(Matrix, FloatFormatMatchesSinglePrecisionReference)
{
    for (const FloatTransformRectCase& c : floatTransformRectCases)
        EXPECT_EQ(floatMatrix(c.matrix).transformRect(rect(c.rect)), rect(c.expected))
            << c.matrix.a << " " << c.matrix.b;
    for (const FloatInvertCase& c : floatInvertCases) {
        MATRIX inverse;
        EXPECT_EQ(floatMatrix(c.matrix).invert(inverse), c.ok) << c.matrix.a;
        if (c.ok)
            expectMatrix(inverse, c.expected, "float inverse");
        else
            EXPECT_TRUE(inverse.isIdentity());
    }
    for (const FloatConcatCase& c : floatConcatCases) {
        MATRIX second = floatMatrix(c.second);
        expectMatrix(fixedMatrix(c.first).concat(second), c.expected, "mixed concat");
    }
}

TEST(Matrix, TransformRectOfEmptyAndRotated)
{
    MATRIX rotation;
    rotation.setRotationFixed(90 * 65536);
    EXPECT_TRUE(rotation.transformRect(SRECT::empty()).isEmpty());
    EXPECT_EQ(rotation.transformRect({ 0, 100, 0, 50 }), (SRECT { -50, 0, 0, 100 }));
    MATRIX floating;
    floating.setRotationDegrees(90);
    EXPECT_EQ(floating.transformRect({ 0, 100, 0, 50 }), (SRECT { -50, 0, 0, 100 }));

    SPOINT corners[3];
    rotation.transformRectCorners({ 0, 100, 0, 50 }, corners);
    EXPECT_EQ(corners[0], (SPOINT { 0, 0 }));
    EXPECT_EQ(corners[1], (SPOINT { 0, 100 }));
    EXPECT_EQ(corners[2], (SPOINT { -50, 0 }));
}

TEST(Matrix, InvertMatchesReference)
{
    for (const InvertCase& c : invertCases) {
        MATRIX inverse;
        EXPECT_EQ(fixedMatrix(c.matrix).invert(inverse), c.ok) << c.matrix.a;
        expectMatrix(inverse, c.expected, "inverse");
    }
}

TEST(Matrix, InvertFailureGivesIdentityOfContextFormat)
{
    MATRIX singular = fixedMatrix({ 0x10000, 0x10000, 0x10000, 0x10000, 5, 5 });
    MATRIX out;
    Version8Context version8;
    EXPECT_FALSE(singular.invert(out, &version8));
    EXPECT_TRUE(out.isFloat());
    EXPECT_TRUE(out.isIdentity());
    OlderContext older;
    EXPECT_FALSE(singular.invert(out, &older));
    EXPECT_FALSE(out.isFloat());
    EXPECT_TRUE(out.isIdentity());

    // Float matrices: zeros and denormals on the diagonal fail, others invert.
    EXPECT_FALSE(floatMatrix(1e-40f, 0, 0, 1, 0, 0).invert(out));
    EXPECT_FALSE(floatMatrix(1, 2, 2, 4, 0, 0).invert(out));
    ASSERT_TRUE(floatMatrix(2, 0, 0, 4, 10, 10).invert(out));
    EXPECT_FLOAT_EQ(out.floats.a, 0.5f);
    EXPECT_FLOAT_EQ(out.floats.d, 0.25f);
    EXPECT_EQ(out.tx, -5);
    EXPECT_EQ(out.ty, -2); // -lrintf(2.5): ties to even
    ASSERT_TRUE(floatMatrix(0, 1, -1, 0, 10, 20).invert(out));
    EXPECT_EQ(out.transformPoint({ 10, 20 }), (SPOINT { 0, 0 }));
}

TEST(Matrix, ConcatMatchesReference)
{
    for (const ConcatCase& c : concatCases) {
        MATRIX second = fixedMatrix(c.second);
        expectMatrix(fixedMatrix(c.first).concat(second), c.expected, "concat");
    }
}

TEST(Matrix, ConcatWithFloatConvertsOperandsInPlace)
{
    MATRIX fixedScale = fixedMatrix({ 0x20000, 0, 0, 0x20000, 10, 0 });
    MATRIX floatRotation;
    floatRotation.setRotationDegrees(90);
    MATRIX product = fixedScale.concat(floatRotation);
    EXPECT_TRUE(product.isFloat());
    EXPECT_TRUE(fixedScale.isFloat());
    EXPECT_FLOAT_EQ(fixedScale.floats.a, 2.0f);
    EXPECT_EQ(product.transformPoint({ 1, 0 }), (SPOINT { 0, 12 }));

    MATRIX a = fixedMatrix({ 0x10000, 0, 0, 0x10000, 3, 3 });
    MATRIX b = floatMatrix(0.5f, 0, 0, 0.5f, 0, 0);
    MATRIX halfUp = a.concatToFloat(b, true);
    MATRIX nearestEven = a.concatToFloat(b, false);
    EXPECT_FALSE(a.isFloat());
    EXPECT_EQ(halfUp.tx, 2);
    EXPECT_EQ(nearestEven.tx, 2);
    MATRIX c = fixedMatrix({ 0x10000, 0, 0, 0x10000, 5, 5 });
    EXPECT_EQ(c.concatToFloat(b, true).tx, 3);
    EXPECT_EQ(c.concatToFloat(b, false).tx, 2);
}

TEST(Matrix, IdentityScaleRotationAndComponents)
{
    MATRIX m;
    m.setIdentity();
    EXPECT_TRUE(m.isIdentity());
    EXPECT_FALSE(m.isFloat());
    Version8Context version8;
    m.setTranslation(7, 9, &version8);
    EXPECT_TRUE(m.isFloat());
    EXPECT_EQ(m.tx, 7);
    EXPECT_FALSE(m.isIdentity());

    m.setRotationFixed(30 * 65536);
    EXPECT_EQ(m.fixed.b, fixedSin(30 * 65536, 16, 16));
    EXPECT_EQ(m.fixed.c, -m.fixed.b);
    m.setComponents(1.9, -1.9, 0.5, -2.25, 1e20, -1e20);
    EXPECT_EQ(m.tx, 1);
    EXPECT_EQ(m.ty, -1);
    EXPECT_EQ(m.fixed.a, 0x8000);
    EXPECT_EQ(m.fixed.b, -0x24000);
    EXPECT_EQ(m.fixed.c, INT32_MAX);
    EXPECT_EQ(m.fixed.d, INT32_MIN);
    EXPECT_DOUBLE_EQ(m.getB(), -2.25);

    // The setters round in single precision; 1/3 × 65536 is 21845.33.
    m.setA(1.0 / 3);
    EXPECT_EQ(m.fixed.a, 21845);
    m.convertToFloat();
    EXPECT_FLOAT_EQ(m.floats.a, 21845.0f / 65536);
    m.setA(0.25);
    EXPECT_DOUBLE_EQ(m.getA(), 0.25);
    m.convertToFixed();
    EXPECT_EQ(m.fixed.a, 0x4000);
}

TEST(Matrix, Predicates)
{
    EXPECT_TRUE(fixedMatrix({ 0x10000, 16, -16, 0x10000, 0, 0 }).isPositiveScaleOnly());
    EXPECT_FALSE(fixedMatrix({ 0x10000, 17, 0, 0x10000, 0, 0 }).isPositiveScaleOnly());
    EXPECT_FALSE(fixedMatrix({ -0x10000, 0, 0, 0x10000, 0, 0 }).isPositiveScaleOnly());
    EXPECT_TRUE(fixedMatrix({ 0x10010, 0, 0, 0xFFF0, 50, 50 }).isUnitScale());
    EXPECT_FALSE(fixedMatrix({ 0x10011, 0, 0, 0x10000, 0, 0 }).isUnitScale());
    EXPECT_TRUE(floatMatrix(1.0002f, 0.0002f, 0, 1, 0, 0).isUnitScale());
    EXPECT_TRUE(floatMatrix(3, 0.0002f, 0, 1, 0, 0).isPositiveScaleOnly());
    EXPECT_FALSE(fixedMatrix({ 0x10000, 0, 0, 0x10000, 0, 0 }).isOffAxis());
    EXPECT_FALSE(fixedMatrix({ 0, 0x10000, -0x10000, 0, 0, 0 }).isOffAxis());
    EXPECT_TRUE(fixedMatrix({ 0x10000, 1, 0, 0x10000, 0, 0 }).isOffAxis());
    EXPECT_FALSE(floatMatrix(0, 1, -0.0f, 0, 0, 0).isOffAxis());
}

TEST(Matrix, EqualsConvertsSecondOperandInPlace)
{
    MATRIX fixed = fixedMatrix({ 0x10000, 0, 0, 0x10000, 4, 4 });
    MATRIX floating = floatMatrix(1.0001f, 0, 0, 1, 4, 4);
    EXPECT_TRUE(fixed.equals(floating, 8));
    EXPECT_FALSE(floating.isFloat());
    EXPECT_EQ(floating.fixed.a, 65543);

    MATRIX other = fixedMatrix({ 0x10000, 0, 0, 0x10000, 4, 5 });
    MATRIX reference = floatMatrix(1, 0, 0, 1, 4, 4);
    EXPECT_FALSE(reference.equals(other, 0));
    EXPECT_TRUE(other.isFloat());
    EXPECT_TRUE(reference.equals(other, 65536));

    // The linear comparison ignores translation; under version-8 rules its tolerance is in
    // whole units.
    Version8Context version8;
    MATRIX p = fixedMatrix({ 0x10000, 0, 0, 0x10000, 0, 0 });
    MATRIX q = fixedMatrix({ 0x18000, 0, 0, 0x10000, 90, 90 });
    EXPECT_TRUE(p.equalsLinear(q, 0.5, &version8));
    EXPECT_TRUE(p.isFloat() && q.isFloat());
    EXPECT_FALSE(p.equalsLinear(q, 0.5, nullptr));
    EXPECT_TRUE(p.equalsLinear(q, 0x8000, nullptr));
}

TEST(Matrix, ThicknessKeepsThinLinesVisible)
{
    MATRIX shrink = fixedMatrix({ 0x1000, 0, 0, 0x1000, 0, 0 });
    EXPECT_EQ(shrink.transformThickness(20), 1);
    EXPECT_EQ(shrink.transformThickness(0), 0);
    MATRIX identity = fixedMatrix({ 0x10000, 0, 0, 0x10000, 0, 0 });
    EXPECT_EQ(identity.transformThickness(20), 20);
    MATRIX doubled = fixedMatrix({ 0x20000, 0, 0, 0x20000, 0, 0 });
    EXPECT_EQ(doubled.transformThickness(20), 40);
}

TEST(Matrix, MapRectToRect)
{
    SRECT src { 0, 200, 0, 100 };
    SRECT dst { 10, 110, 20, 220 };
    MATRIX fixed = MATRIX::mapRectToRect(src, dst, nullptr);
    EXPECT_FALSE(fixed.isFloat());
    EXPECT_EQ(fixed.fixed.a, 0x8000);
    EXPECT_EQ(fixed.fixed.d, 0x20000);
    EXPECT_EQ(fixed.transformPoint({ 200, 100 }), (SPOINT { 110, 220 }));
    Version8Context version8;
    MATRIX floating = MATRIX::mapRectToRect(src, dst, &version8);
    EXPECT_TRUE(floating.isFloat());
    EXPECT_EQ(floating.transformPoint({ 0, 100 }), (SPOINT { 10, 220 }));
    // A source narrower than 2 twips counts as 1 wide; a zero-width target gives a = 0.
    MATRIX thin = MATRIX::mapRectToRect({ 5, 6, 0, 10 }, { 0, 0, 0, 10 }, nullptr);
    EXPECT_EQ(thin.fixed.a, 0);
}

TEST(Matrix, FromTrianglesMapsVertices)
{
    const SPOINT src[3] = { { 0, 0 }, { 100, 0 }, { 0, 100 } };
    const SPOINT dst[3] = { { 10, 20 }, { 10, 220 }, { -90, 20 } };
    MATRIX m = MATRIX::fromTriangles(src, dst);
    EXPECT_TRUE(m.isFloat());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.transformPoint(src[i]), dst[i]) << i;
    const SPOINT skewed[3] = { { 7, 3 }, { 50, 11 }, { -20, 90 } };
    MATRIX back = MATRIX::fromTriangles(skewed, src);
    for (int i = 0; i < 3; ++i) {
        SPOINT p = back.transformPoint(skewed[i]);
        EXPECT_NEAR(p.x, src[i].x, 1) << i;
        EXPECT_NEAR(p.y, src[i].y, 1) << i;
    }
    // A degenerate source triangle maps through the identity.
    const SPOINT line[3] = { { 0, 0 }, { 10, 10 }, { 20, 20 } };
    EXPECT_EQ(MATRIX::fromTriangles(line, dst).transformPoint({ 0, 0 }), dst[0]);
}

TEST(Matrix, DecomposeScaleAngleAndSkew)
{
    MATRIX scale;
    scale.setScaleFixed(0x20000, 0x30000);
    MATRIX rotation;
    rotation.setRotationFixed(45 * 65536);
    MATRIX m = scale.concat(rotation);
    MatrixDecomposition parts = m.decompose(9, SkewTest::Run);
    EXPECT_NEAR(parts.xScale, 0x20000u, 4);
    EXPECT_NEAR(parts.yScale, 0x30000u, 4);
    EXPECT_EQ(parts.angle, 45 * 65536);
    EXPECT_FALSE(parts.hasSkew);

    MATRIX skewed = fixedMatrix({ 0x10000, 0, 0x8000, 0x10000, 0, 0 });
    EXPECT_TRUE(skewed.decompose(8, SkewTest::Run).hasSkew);
    EXPECT_TRUE(skewed.decompose(9, SkewTest::Run).hasSkew);
    EXPECT_FALSE(skewed.decompose(9, SkewTest::Skip).hasSkew);

    MATRIX floating;
    floating.setRotationDegrees(-45);
    MatrixDecomposition turned = floating.decompose(9, SkewTest::Run);
    EXPECT_NEAR(turned.angle, -45 * 65536, 8);
    EXPECT_NEAR(turned.xScale, 0x10000u, 2);
    EXPECT_FALSE(turned.hasSkew);
}

TEST(Pixels, ScaleByAlphaAndUnpremultiply)
{
    EXPECT_EQ(scalePixelByAlpha(0xFFFFFFFF, 128), 0x80808080u);
    EXPECT_EQ(scalePixelByAlpha(0x12345678, 255), 0x12345678u);
    EXPECT_EQ(scalePixelByAlpha(0x12345678, 0), 0u);
    EXPECT_EQ(scalePixelByAlpha(0xFFFFFFFF, 0x180), 0x80808080u); // only the low 8 bits count

    EXPECT_EQ(unpremultiplyTable[0], 0u);
    EXPECT_EQ(unpremultiplyTable[1], 65280u);
    EXPECT_EQ(unpremultiplyTable[255], 256u);
    EXPECT_EQ(unpremultiplyPixel(0), 0u);
    EXPECT_EQ(unpremultiplyPixel(0xFF123456), 0xFF123456u);
    EXPECT_EQ(unpremultiplyPixel(0x80404040), 0x807F7F7Fu);
    // Undoing a premultiplication gives the colour back within one step.
    for (uint32_t alpha = 1; alpha < 255; alpha += 7) {
        uint32_t pixel = scalePixelByAlpha(0x00C86432, alpha) | (alpha << 24);
        uint32_t restored = unpremultiplyPixel(pixel);
        EXPECT_EQ(restored >> 24, alpha);
        if (alpha >= 16) {
            EXPECT_NEAR(static_cast<int>((restored >> 16) & 0xFF), 0xC8, 255 / static_cast<int>(alpha) + 1) << alpha;
        }
    }
    // A channel above its alpha is clamped instead of spilling into its neighbour.
    EXPECT_EQ(unpremultiplyPixel(0x10FF0000), 0x10FF0000u);
}

} // namespace foundation
