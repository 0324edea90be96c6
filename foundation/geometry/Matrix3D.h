#pragma once

#include <cstddef>
#include <cstdint>

namespace foundation {

struct MATRIX;

// 4-float vectors: points and directions (x, y, z, w), and quaternions with w the scalar
// part.
struct Vector4 {
    float x;
    float y;
    float z;
    float w;
};

// Rotations about x, y and z in radians.
struct EulerAngles {
    float x;
    float y;
    float z;
};

// Whether a built matrix replaces this one or is applied after it (this = built · this).
enum class MatrixUpdate { Set, Append };

// The 4×4 single-precision transform of 3D display objects. Column-major: element
// (row r, column c) is at index 4c + r, the translation in elements 12 to 14. Points are
// column vectors, p' = M p; applying A and then B is the product B·A.
struct MATRIX3D {
    float m[16];

    void setDiagonal(float value);
    void setIdentity() { setDiagonal(1.0f); }
    void assign(const MATRIX3D& other);
    void setFromDoubles(const double values[16]);
    void setValues(MatrixUpdate update, const float values[16]);
    // The 2D matrix as a 3D one, with zScale on the diagonal; an unknown 2D format leaves
    // this matrix untouched.
    void setFrom2D(const MATRIX& matrix, float zScale = 1.0f);
    // this = second · first; this may be either operand.
    void multiply(const MATRIX3D& first, const MATRIX3D& second);

    void translate(MatrixUpdate update, float x, float y, float z);
    void scale(MatrixUpdate update, float x, float y, float z);
    // this = this · diag(x, y, z, 1). With check it first asks canScale and does nothing
    // (false) when that refuses.
    bool scaleColumns(bool check, float x, float y, float z);
    // Whether scaling by (x, y, z) keeps the matrix invertible enough to decompose.
    bool canScale(float x, float y, float z) const;
    // A rotation by angle radians about the x (0), y (1) or z (2) axis; other axes do
    // nothing.
    void rotateAxis(MatrixUpdate update, int axis, double angle);
    // this = this · R: the rotation is applied first.
    void prependRotateAxis(int axis, double angle);
    // A rotation about an axis that is not normalised here.
    void rotateAxisAngle(MatrixUpdate update, const Vector4& axis, double angle);
    void setFromQuaternion(MatrixUpdate update, const Vector4& q);
    Vector4 toQuaternion(bool normalise) const;
    // A perspective projection; returns the focal length f × p.
    float setPerspective(MatrixUpdate update, double p, double q, double fieldOfView);

    // False, leaving the matrix unchanged, when it is singular.
    bool invert();
    void transpose();
    float determinant() const;
    float determinantByExpansion() const;

    // Translation, rotation and scale; false when the upper-left 3×3 block is singular.
    bool decompose(Vector4& translation, MATRIX3D& rotation, Vector4& scale) const;
    bool decomposeEuler(Vector4& translation, EulerAngles& euler, Vector4& scale) const;
    // The matrix equals T · shear2 · shear1 · R · S.
    bool decomposeWithShears(
        Vector4& translation, MATRIX3D& shear2, MATRIX3D& shear1, MATRIX3D& rotation, Vector4& scale) const;
    // Turns the matrix to face away from the target, keeping translation, shears and
    // scale; false when nothing was done.
    bool pointAt(const Vector4& target, const Vector4& up);
    // Rotation by quaternion slerp, translation linear; scale and shear are dropped.
    void interpolate(const MATRIX3D& other, float t);

    Vector4 transformPoint(const Vector4& point) const;
    // transformPoint, then x and y divided by w when w is not 0.
    Vector4 projectPoint(const Vector4& point) const;
    // count float triples read every stride bytes, mapped as points.
    void transformPointsStrided(const void* data, size_t stride, size_t count, Vector4* out) const;
    // count float triples, mapped as points (affine part only).
    void transformVectors(const float* in, float* out, size_t count) const;
    void transformVectorsDouble(double* vectors, size_t count) const;
    // count 4-float vectors; in and out may be the same array.
    void transformVectors4(const Vector4* in, Vector4* out, size_t count) const;
    // Maps a point through base · this (base may be null) and divides by w, rounding each
    // coordinate to the nearest integer.
    void projectPoint2DToPixels(const MATRIX3D* base, const int32_t point[2], int32_t out[2]) const;
    void projectPoint3DToPixels(const MATRIX3D* base, const float point[3], int32_t out[3]) const;

    float at(int row, int column) const { return m[4 * column + row]; }
};

Vector4 quaternionSlerp(const Vector4& q1, const Vector4& q2, float t);
// The rotation angle in radians; axis receives (x, y, z) / sin(angle / 2) with w = 1.
double quaternionToAxisAngle(const Vector4& q, Vector4& axis);
// Scales x, y, z and w so that (x, y, z) has length 1; a zero vector stays.
void vec3Normalize(Vector4& v);

} // namespace foundation
