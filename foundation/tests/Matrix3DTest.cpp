/*
 * Checks a 4x4 float matrix and its quaternion helpers, partly against tables of reference results
 * and partly against small matrices whose answers can be worked out by hand. Elements are stored
 * column by column: 0, 5 and 10 carry the axis scales of a diagonal matrix and 12 to 14 the
 * translation. Points are column vectors, so an appended step acts after what is already in the
 * matrix and a prepended one before it. Operations that refuse their input are also checked for
 * leaving the matrix as it was, by comparing its bytes with a copy.
 */
#include "foundation/geometry/Matrix3D.h"

#include "foundation/geometry/Geometry.h"
#include "foundation/tests/reference/GeometryExpected.inc"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace foundation {

namespace {

// The sixteen values are copied in storage order, so the first four form the first column, not the
// first row.
MATRIX3D fromFloats(const float values[16])
{
    MATRIX3D matrix;
    std::memcpy(matrix.m, values, sizeof(matrix.m));
    return matrix;
}

// Element 15 stays 1 from the identity, so the result scales points without dividing them.
MATRIX3D diagonal(float x, float y, float z)
{
    MATRIX3D matrix;
    matrix.setIdentity();
    matrix.m[0] = x;
    matrix.m[5] = y;
    matrix.m[10] = z;
    return matrix;
}

// The tolerance is absolute for each element, and 0 demands equal values. Callers with large
// expected values have to scale it themselves.
void expectNear(const MATRIX3D& actual, const float* expected, float tolerance, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected[i], tolerance) << what << " element " << i;
}

void expectIdentity(const MATRIX3D& matrix, float tolerance)
{
    MATRIX3D identity;
    identity.setIdentity();
    expectNear(matrix, identity.m, tolerance, "identity");
}

} // namespace

TEST(Matrix3D, InverseMatchesReference)
{
    for (const Invert3DCase& c : invert3DCases) {
        MATRIX3D matrix = fromFloats(c.matrix);
        ASSERT_TRUE(matrix.invert());
        float largest = 0;
        for (float v : c.expected)
            largest = std::max(largest, std::fabs(v));
        // The tolerance grows with the largest expected element but never falls below 1e-4. A
        // largest element of 250, for instance, allows 0.025, because float error grows with the
        // size of the values.
        expectNear(matrix, c.expected, 1e-4f * std::max(1.0f, largest), "inverse");
        MATRIX3D product;
        // invert works in place, so the original is read from the table again for the product.
        product.multiply(fromFloats(c.matrix), matrix);
        expectIdentity(product, 1e-4f);
    }
}

TEST(Matrix3D, InverseOfIdentityAndSingular)
{
    MATRIX3D identity;
    identity.setIdentity();
    ASSERT_TRUE(identity.invert());
    expectIdentity(identity, 0);

    // The zero y scale makes the determinant 0. The inversion has to report failure without having
    // written a partial result.
    MATRIX3D singular = diagonal(2, 0, 3);
    MATRIX3D before = singular;
    EXPECT_FALSE(singular.invert());
    EXPECT_EQ(std::memcmp(singular.m, before.m, sizeof(before.m)), 0);
}

TEST(Matrix3D, DeterminantsAgree)
{
    for (const Invert3DCase& c : invert3DCases) {
        MATRIX3D matrix = fromFloats(c.matrix);
        float full = matrix.determinant();
        // Two separate routines compute the same determinant. The allowed gap is relative for
        // values above 1, as the full determinant can be large.
        EXPECT_NEAR(matrix.determinantByExpansion(), full, 1e-3f * std::max(1.0f, std::fabs(full)));
        MATRIX3D inverse = matrix;
        ASSERT_TRUE(inverse.invert());
        // The determinant of an inverse is the reciprocal of the original's, so their product is 1
        // whatever the matrix.
        EXPECT_NEAR(full * inverse.determinant(), 1.0f, 1e-3f);
    }
    EXPECT_FLOAT_EQ(diagonal(2, 3, 4).determinant(), 24.0f);
}

TEST(Matrix3D, DecomposeMatchesReference)
{
    for (const Decompose3DCase& c : decompose3DCases) {
        Vector4 translation, scale;
        MATRIX3D rotation;
        ASSERT_TRUE(fromFloats(c.matrix).decompose(translation, rotation, scale));
        EXPECT_FLOAT_EQ(translation.x, c.translation[0]);
        EXPECT_FLOAT_EQ(translation.y, c.translation[1]);
        EXPECT_FLOAT_EQ(translation.z, c.translation[2]);
        EXPECT_EQ(translation.w, 0.0f);
        // The scale tolerance is purely relative, so an expected scale of 0 would allow no error
        // at all.
        EXPECT_NEAR(scale.x, c.scale[0], 1e-4f * std::fabs(c.scale[0]));
        EXPECT_NEAR(scale.y, c.scale[1], 1e-4f * std::fabs(c.scale[1]));
        EXPECT_NEAR(scale.z, c.scale[2], 1e-4f * std::fabs(c.scale[2]));
        expectNear(rotation, c.rotation, 1e-4f, "rotation");
    }
}

TEST(Matrix3D, DecomposeEdgeCases)
{
    MATRIX3D m = diagonal(2, 3, 4);
    m.m[12] = 5;
    m.m[13] = 6;
    m.m[14] = 7;
    Vector4 translation, scale;
    MATRIX3D rotation;
    ASSERT_TRUE(m.decompose(translation, rotation, scale));
    EXPECT_EQ(translation.x, 5);
    EXPECT_EQ(translation.z, 7);
    EXPECT_EQ(scale.x, 2);
    EXPECT_EQ(scale.y, 3);
    EXPECT_EQ(scale.z, 4);
    expectIdentity(rotation, 0);

    // A mirrored matrix shows its reflection as a negative z scale, which lets the rotation stay a
    // proper one, here the identity.
    ASSERT_TRUE(diagonal(1, 1, -1).decompose(translation, rotation, scale));
    EXPECT_EQ(scale.z, -1);
    expectIdentity(rotation, 0);

    // A scale very close to 1 is returned as exactly 1: 1.0005 and 0.9995 snap, while 1.002 is
    // kept as it is.
    ASSERT_TRUE(diagonal(1.0005f, 1.002f, 0.9995f).decompose(translation, rotation, scale));
    EXPECT_EQ(scale.x, 1.0f);
    EXPECT_EQ(scale.y, 1.002f);
    EXPECT_EQ(scale.z, 1.0f);

    EXPECT_FALSE(diagonal(1, 0, 1).decompose(translation, rotation, scale));
}

TEST(Matrix3D, EulerAnglesOfRotations)
{
    MATRIX3D m;
    m.setIdentity();
    // The turns are appended in the order x, y, z, and the Euler angles have to come back for that
    // same order. Another order would build a different matrix from the same three angles.
    m.rotateAxis(MatrixUpdate::Append, 0, 0.3);
    m.rotateAxis(MatrixUpdate::Append, 1, -0.4);
    m.rotateAxis(MatrixUpdate::Append, 2, 1.1);
    Vector4 translation, scale;
    EulerAngles euler;
    ASSERT_TRUE(m.decomposeEuler(translation, euler, scale));
    EXPECT_NEAR(euler.x, 0.3f, 1e-5f);
    EXPECT_NEAR(euler.y, -0.4f, 1e-5f);
    EXPECT_NEAR(euler.z, 1.1f, 1e-5f);

    // At a quarter turn about y the x and z rotations are one; z reads as 0.
    MATRIX3D locked;
    locked.setIdentity();
    locked.rotateAxis(MatrixUpdate::Append, 1, M_PI / 2);
    ASSERT_TRUE(locked.decomposeEuler(translation, euler, scale));
    // Near a quarter turn the sine is almost flat: an error of 6e-8 in it moves the angle by about
    // 3.5e-4. An angle recovered from a float sine needs this looser bound.
    EXPECT_NEAR(euler.y, M_PI / 2, 1e-3);
    EXPECT_EQ(euler.z, 0.0f);
    EXPECT_FALSE(std::isnan(euler.x));
}

TEST(Matrix3D, ShearsRecompose)
{
    // The first two columns are not perpendicular, their dot product being 1.4 + 1.5 - 0.04 =
    // 2.86. Rotation and scale alone therefore cannot express this matrix, and the shears have to
    // carry the rest.
    static const float values[16] = { 2, 0.5f, 0.1f, 0, 0.7f, 3, -0.4f, 0, 0.2f, 0.9f, 1.5f, 0, 10, 20, 30, 1 };
    MATRIX3D m = fromFloats(values);
    Vector4 translation, scale;
    MATRIX3D shear2, shear1, rotation;
    ASSERT_TRUE(m.decomposeWithShears(translation, shear2, shear1, rotation, scale));
    MATRIX3D rebuilt;
    rebuilt.setIdentity();
    rebuilt.translate(MatrixUpdate::Set, translation.x, translation.y, translation.z);
    // multiply applies its first operand to a point before its second, so each call puts a factor
    // on the right of what is already built. The destination is also the second operand, which
    // multiply has to allow.
    rebuilt.multiply(shear2, rebuilt);
    rebuilt.multiply(shear1, rebuilt);
    rebuilt.multiply(rotation, rebuilt);
    // Scaling the columns equals multiplying by S on the right, so the scale acts on a point
    // first.
    rebuilt.scaleColumns(false, scale.x, scale.y, scale.z);
    expectNear(rebuilt, values, 1e-4f, "T shear2 shear1 R S");
}

TEST(Matrix3D, BuildersFollowColumnConvention)
{
    MATRIX3D m;
    m.setIdentity();
    m.rotateAxis(MatrixUpdate::Set, 2, M_PI / 2);
    // A positive quarter turn about z takes the x axis to the y axis.
    Vector4 p = m.transformPoint({ 1, 0, 0, 1 });
    EXPECT_NEAR(p.x, 0, 1e-6f);
    EXPECT_NEAR(p.y, 1, 1e-6f);
    // Appending a translation applies it after the rotation.
    m.translate(MatrixUpdate::Append, 10, 0, 0);
    // The point goes from (1, 0) to (0, 1) by the rotation and then to (10, 1). In the other order
    // it would reach (11, 0) and then (0, 11).
    p = m.transformPoint({ 1, 0, 0, 1 });
    EXPECT_NEAR(p.x, 10, 1e-6f);
    EXPECT_NEAR(p.y, 1, 1e-6f);
    // Prepending a rotation applies it first.
    MATRIX3D t;
    t.setIdentity();
    t.translate(MatrixUpdate::Set, 10, 0, 0);
    t.prependRotateAxis(2, M_PI / 2);
    p = t.transformPoint({ 1, 0, 0, 1 });
    EXPECT_NEAR(p.x, 10, 1e-6f);
    EXPECT_NEAR(p.y, 1, 1e-6f);
    // Axes are numbered 0 to 2. A call with axis 3 has to leave the matrix unchanged bit for bit.
    MATRIX3D unchanged = t;
    t.rotateAxis(MatrixUpdate::Append, 3, 1.0);
    EXPECT_EQ(std::memcmp(t.m, unchanged.m, sizeof(t.m)), 0);

    // An axis-angle rotation about z equals the axis rotation; a quaternion round-trips.
    MATRIX3D about;
    about.setIdentity();
    about.rotateAxisAngle(MatrixUpdate::Set, { 0, 0, 1, 0 }, 0.7);
    MATRIX3D axis;
    axis.setIdentity();
    axis.rotateAxis(MatrixUpdate::Set, 2, 0.7);
    expectNear(about, axis.m, 1e-6f, "axis angle");
    Vector4 q = about.toQuaternion(true);
    MATRIX3D fromQ;
    fromQ.setFromQuaternion(MatrixUpdate::Set, q);
    expectNear(fromQ, axis.m, 1e-6f, "quaternion");
    // A half turn has a zero trace and takes the other branch of the quaternion extraction.
    MATRIX3D halfTurn;
    halfTurn.setIdentity();
    halfTurn.rotateAxis(MatrixUpdate::Set, 0, M_PI);
    Vector4 hq = halfTurn.toQuaternion(true);
    // A quaternion and its negative describe the same rotation, so the sign of x is left open.
    EXPECT_NEAR(std::fabs(hq.x), 1, 1e-6f);
    fromQ.setFromQuaternion(MatrixUpdate::Set, hq);
    expectNear(fromQ, halfTurn.m, 1e-6f, "half turn");
}

TEST(Matrix3D, From2DScaleAndPerspective)
{
    MATRIX flat;
    // The entries are 16.16 fixed point: 65536 is 1 and 131072 is 2. The format field selects this
    // reading, while tx arrives in element 12 as plain 20.
    flat.fixed = { 65536, 0, 0, 131072 };
    flat.tx = 20;
    flat.ty = 0;
    flat.format = MATRIX::fixedFormat;
    MATRIX3D m;
    m.setFrom2D(flat);
    EXPECT_EQ(m.m[0], 1);
    EXPECT_EQ(m.m[5], 2);
    EXPECT_EQ(m.m[12], 20);
    EXPECT_EQ(m.m[15], 1);
    EXPECT_EQ(m.m[10], 1);
    flat.format = 7;
    MATRIX3D untouched = m;
    m.setFrom2D(flat, 5);
    EXPECT_EQ(std::memcmp(m.m, untouched.m, sizeof(m.m)), 0);

    EXPECT_TRUE(m.canScale(2, 2, 2));
    EXPECT_FALSE(m.canScale(0.000001f, 1, 1));
    // The y scale was 2 and is halved, which gives the 1 expected in element 5.
    EXPECT_TRUE(m.scaleColumns(true, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(m.m[5], 1);
    EXPECT_FALSE(diagonal(1, 1, 0).canScale(0.5f, 1, 1));
    // Growing every axis is always allowed; a negative factor needs a decomposable matrix.
    EXPECT_TRUE(diagonal(1, 1, 0).canScale(2, 2, 2));
    EXPECT_FALSE(diagonal(1, 1, 0).canScale(-2, -2, -2));
    EXPECT_TRUE(diagonal(1, 1, 1).canScale(-2, -2, -2));

    MATRIX3D projection;
    // The tangent of half a quarter turn is 1, which fits a focal length of 4. Elements 0 and 5
    // are then 4 / 4 = 1 and 4 / 2 = 2.
    float focal = projection.setPerspective(MatrixUpdate::Set, 4, 2, M_PI / 2);
    EXPECT_NEAR(focal, 4, 1e-5f);
    EXPECT_NEAR(projection.m[0], 1, 1e-6f);
    EXPECT_NEAR(projection.m[5], 2, 1e-6f);
    EXPECT_EQ(projection.m[11], 1);
    EXPECT_EQ(projection.m[15], 0);
    // Elements 11 and 15 being 1 and 0 make w equal to z. At z = 2 the point becomes x = 4 * 1 / 2
    // = 2 and y = 4 * 2 / 2 = 4.
    Vector4 projected = projection.projectPoint({ 4, 4, 2, 1 });
    EXPECT_NEAR(projected.x, 2, 1e-6f);
    EXPECT_NEAR(projected.y, 4, 1e-6f);
    // At z = 0 there is nothing to divide by, so w stays 0 and x keeps its undivided value of 4.
    Vector4 atEye = projection.projectPoint({ 4, 4, 0, 1 });
    EXPECT_EQ(atEye.w, 0);
    EXPECT_NEAR(atEye.x, 4, 1e-6f);
}

TEST(Matrix3D, SlerpMatchesReference)
{
    for (const SlerpCase& c : slerpCases) {
        Vector4 q1 { c.q1[0], c.q1[1], c.q1[2], c.q1[3] };
        Vector4 q2 { c.q2[0], c.q2[1], c.q2[2], c.q2[3] };
        Vector4 r = quaternionSlerp(q1, q2, c.t);
        // Components are compared with their signs, so the negated quaternion would fail even
        // though it is the same rotation.
        EXPECT_NEAR(r.x, c.expected[0], 1e-5f);
        EXPECT_NEAR(r.y, c.expected[1], 1e-5f);
        EXPECT_NEAR(r.z, c.expected[2], 1e-5f);
        EXPECT_NEAR(r.w, c.expected[3], 1e-5f);
    }
}

TEST(Matrix3D, InterpolateAndAxisAngle)
{
    MATRIX3D start;
    start.setIdentity();
    start.translate(MatrixUpdate::Set, 0, 0, 0);
    MATRIX3D end;
    end.setIdentity();
    end.rotateAxis(MatrixUpdate::Set, 2, 1.0);
    end.translate(MatrixUpdate::Append, 10, 20, 30);
    // Rotation and translation are blended separately and the result replaces start. Halfway, the
    // angle 1.0 becomes 0.5 and (10, 20, 30) becomes (5, 10, 15), whereas averaging the elements
    // would shrink the rotation columns.
    start.interpolate(end, 0.5f);
    MATRIX3D expected;
    expected.setIdentity();
    expected.rotateAxis(MatrixUpdate::Set, 2, 0.5);
    expected.m[12] = 5;
    expected.m[13] = 10;
    expected.m[14] = 15;
    expectNear(start, expected.m, 1e-5f, "halfway");

    Vector4 axis;
    // The identity has no axis of its own, so the angle is 0 and the x of the returned axis is 0
    // as well.
    EXPECT_EQ(quaternionToAxisAngle({ 0, 0, 0, 1 }, axis), 0);
    EXPECT_EQ(axis.x, 0);
    EXPECT_EQ(axis.w, 1);
    // A quaternion stores the sine and cosine of half the angle, so 0.25 here stands for a turn of
    // 0.5.
    double angle = quaternionToAxisAngle({ 0, 0, std::sin(0.25f), std::cos(0.25f) }, axis);
    EXPECT_NEAR(angle, 0.5, 1e-6);
    EXPECT_NEAR(axis.z, 1, 1e-6f);
}

TEST(Matrix3D, PointAtFacesAwayFromTarget)
{
    MATRIX3D m = diagonal(2, 2, 2);
    m.m[12] = 0;
    m.m[13] = 0;
    m.m[14] = 10;
    ASSERT_TRUE(m.pointAt({ 0, 0, 0, 1 }, { 0, 1, 0, 0 }));
    // The z column points from the target towards the object and keeps its scale.
    EXPECT_NEAR(m.m[8], 0, 1e-6f);
    EXPECT_NEAR(m.m[10], 2, 1e-6f);
    EXPECT_NEAR(m.m[5], 2, 1e-6f);
    EXPECT_EQ(m.m[14], 10);

    MATRIX3D before = m;
    // Three refusals: an up vector parallel to the viewing direction leaves no sideways axis, a
    // target at the object's own position gives no direction, and a matrix with a zero scale
    // cannot be split into rotation and scale.
    EXPECT_FALSE(m.pointAt({ 0, 0, 0, 1 }, { 0, 0, 1, 0 }));
    EXPECT_FALSE(m.pointAt({ 0, 0, 10, 1 }, { 0, 1, 0, 0 }));
    EXPECT_EQ(std::memcmp(m.m, before.m, sizeof(m.m)), 0);
    MATRIX3D singular = diagonal(1, 0, 1);
    EXPECT_FALSE(singular.pointAt({ 5, 5, 5, 1 }, { 0, 1, 0, 0 }));
}

TEST(Matrix3D, VectorArraysAndPixels)
{
    MATRIX3D m = diagonal(2, 3, 4);
    m.m[12] = 1;
    const float triples[6] = { 1, 1, 1, -1, 0, 2 };
    float out[6];
    // Triples are treated as points, so the translation applies: (1, 1, 1) gives x = 2 + 1 = 3,
    // and the last z is 2 * 4 = 8.
    m.transformVectors(triples, out, 2);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[5], 8);
    double doubles[3] = { 0.5, 1, 1 };
    m.transformVectorsDouble(doubles, 1);
    EXPECT_EQ(doubles[0], 2);
    Vector4 vectors[2] = { { 1, 1, 1, 0 }, { 1, 1, 1, 1 } };
    // Input and output are the same array. With w = 0 the translation drops out and x is 2; with w
    // = 1 it is 3.
    m.transformVectors4(vectors, vectors, 2);
    EXPECT_EQ(vectors[0].x, 2);
    EXPECT_EQ(vectors[1].x, 3);
    struct Vertex {
        float xyz[3];
        float uv[2];
    };
    const Vertex vertices[2] = { { { 1, 2, 3 }, { 0, 0 } }, { { -1, 0, 1 }, { 0, 0 } } };
    Vector4 points[2];
    // The stride steps over the uv pair. Reading the positions as packed floats would take the
    // first vertex's uv for the second point.
    m.transformPointsStrided(vertices, sizeof(Vertex), 2, points);
    EXPECT_EQ(points[0].y, 6);
    EXPECT_EQ(points[1].x, -1);
    EXPECT_EQ(points[1].w, 1);

    const int32_t point[2] = { 3, 5 };
    int32_t pixels[2];
    // Without a base matrix the pixels are 3 * 2 + 1 = 7 and 5 * 3 = 15.
    m.projectPoint2DToPixels(nullptr, point, pixels);
    EXPECT_EQ(pixels[0], 7);
    EXPECT_EQ(pixels[1], 15);
    MATRIX3D base;
    base.setIdentity();
    base.m[15] = 2; // every point divided by 2
    m.projectPoint2DToPixels(&base, point, pixels);
    EXPECT_EQ(pixels[0], 4); // 3.5 rounds to even
    EXPECT_EQ(pixels[1], 8); // 7.5 rounds to even
    const float point3[3] = { 0.5f, 0.5f, 0.5f };
    int32_t pixels3[3];
    // x is (0.5 * 2 + 1) / 2 = 1 and z is 0.5 * 4 / 2 = 1.
    m.projectPoint3DToPixels(&base, point3, pixels3);
    EXPECT_EQ(pixels3[0], 1);
    EXPECT_EQ(pixels3[2], 1);

    Vector4 v { 3, 4, 0, 5 };
    // The length is taken from x, y and z alone, 5 here, and w is then set to 1. A zero vector has
    // no direction and is left as it was, including its w.
    vec3Normalize(v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.w, 1.0f);
    Vector4 zero { 0, 0, 0, 7 };
    vec3Normalize(zero);
    EXPECT_EQ(zero.w, 7);
}

} // namespace foundation
