/*
 * Builds, combines, inverts, splits and applies 4×4 float matrices, with quaternion helpers for
 * rotation. Elements are stored by column, so row r of column c is m[4 * c + r], points are column
 * vectors and the translation is in m[12] to m[14]. The building methods fill a temporary matrix
 * and hand it to apply, which either replaces the current matrix or makes the new step act after
 * it. The decompositions share one orthogonalisation of the columns; pointAt puts its parts back
 * together around a new rotation. Methods that can fail return false and leave the matrix itself
 * as it was. Angles are in radians.
 */
#include "foundation/geometry/Matrix3D.h"

#include "foundation/geometry/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace foundation {

namespace {

// Scales below this count as zero when deciding whether a matrix can still be scaled.
constexpr float smallestScale = 0.00001f;

// Works on whole stored columns. For the first three columns of an affine matrix the fourth term
// is zero, so the result is then the plain 3D dot product.
float dot4(const float* p, const float* q)
{
    return p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3];
}

float length3(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The w of both inputs is ignored and the result has w = 0, a direction rather than a position.
Vector4 cross(const Vector4& p, const Vector4& q)
{
    return { p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x, 0.0f };
}

// Takes the elements row by row and expands along the first row. A matrix and its transpose have
// the same determinant, so passing columns as rows gives the same result.
float determinant3(float a, float b, float c, float d, float e, float f, float g, float h, float i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// The determinant of the upper-left 3×3 block.
float upperDeterminant(const float* m)
{
    return determinant3(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]);
}

MATRIX3D identity()
{
    MATRIX3D matrix;
    matrix.setIdentity();
    return matrix;
}

// Fills all 16 elements. The w of each column is ignored: row 3 becomes 0, 0, 0, 1 and the
// translation is zero, so the result is affine whatever the caller passes.
MATRIX3D withColumns(const Vector4& c0, const Vector4& c1, const Vector4& c2)
{
    MATRIX3D matrix;
    const Vector4* columns[3] = { &c0, &c1, &c2 };
    for (int c = 0; c < 3; ++c) {
        matrix.m[4 * c + 0] = columns[c]->x;
        matrix.m[4 * c + 1] = columns[c]->y;
        matrix.m[4 * c + 2] = columns[c]->z;
        matrix.m[4 * c + 3] = 0.0f;
    }
    matrix.m[12] = matrix.m[13] = matrix.m[14] = 0.0f;
    matrix.m[15] = 1.0f;
    return matrix;
}

// A positive angle about axis 2 turns +x towards +y: at 90 degrees column 0 is about (0, 1, 0).
// Any axis other than 0 or 1 lands in the default case, so callers check the range first.
MATRIX3D axisRotation(int axis, double angle)
{
    float s = static_cast<float>(std::sin(angle));
    float k = static_cast<float>(std::cos(angle));
    switch (axis) {
    case 0:
        return withColumns({ 1, 0, 0, 0 }, { 0, k, s, 0 }, { 0, -s, k, 0 });
    case 1:
        return withColumns({ k, 0, -s, 0 }, { 0, 1, 0, 0 }, { s, 0, k, 0 });
    default:
        return withColumns({ k, s, 0, 0 }, { -s, k, 0, 0 }, { 0, 0, 1, 0 });
    }
}

// I + factor · (u vᵀ) on the upper 3×3 block: column j gains factor × u × v[j].
MATRIX3D shearMatrix(float factor, const float* u, const float* v)
{
    MATRIX3D matrix = identity();
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r)
            matrix.m[4 * c + r] += factor * u[r] * v[c];
    }
    return matrix;
}

} // namespace

// Clears all the other elements, so a value of 0 gives the zero matrix that setFrom2D and
// setPerspective fill in.
void MATRIX3D::setDiagonal(float value)
{
    std::fill(std::begin(m), std::end(m), 0.0f);
    m[0] = m[5] = m[10] = m[15] = value;
}

void MATRIX3D::assign(const MATRIX3D& other)
{
    std::memcpy(m, other.m, sizeof(m));
}

void MATRIX3D::setFromDoubles(const double values[16])
{
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(values[i]);
}

namespace {

// For any update other than Set, points pass through the old matrix first and then through built.
// The matrix is both operand and destination there, which works because multiply collects its
// result in a separate array.
void apply(MATRIX3D& matrix, MatrixUpdate update, const MATRIX3D& built)
{
    if (update == MatrixUpdate::Set)
        matrix.assign(built);
    else
        matrix.multiply(matrix, built);
}

} // namespace

// The values are copied out before this matrix is written, so they may point into its own
// elements.
void MATRIX3D::setValues(MatrixUpdate update, const float values[16])
{
    MATRIX3D built;
    std::memcpy(built.m, values, sizeof(built.m));
    apply(*this, update, built);
}

// Places the 2D coefficients so that x' = a·x + c·y + tx and y' = b·x + d·y + ty, as in
// MATRIX::transformPoint. A fixed coefficient of 98304 becomes 1.5. The translation is only cast,
// so it stays in twips.
void MATRIX3D::setFrom2D(const MATRIX& matrix, float zScale)
{
    float a, b, c, d;
    if (matrix.format == 0 || matrix.format == 2) {
        constexpr float unit = 1.0f / 65536.0f;
        a = matrix.fixed.a * unit;
        b = matrix.fixed.b * unit;
        c = matrix.fixed.c * unit;
        d = matrix.fixed.d * unit;
    } else if (matrix.format == 1) {
        a = matrix.floats.a;
        b = matrix.floats.b;
        c = matrix.floats.c;
        d = matrix.floats.d;
    } else {
        // Any format other than 0, 1 or 2 leaves this matrix unchanged, and the caller gets no
        // sign of it.
        return;
    }
    // Clears the old contents only once the format is known to be readable.
    setDiagonal(0.0f);
    m[0] = a;
    m[1] = b;
    m[4] = c;
    m[5] = d;
    m[10] = zScale;
    m[12] = static_cast<float>(matrix.tx);
    m[13] = static_cast<float>(matrix.ty);
    m[15] = 1.0f;
}

// Computes second × first for column vectors, so the result applies first and then second. With a
// translation of 10 in x first and a scale of 2 second, m[12] is 2 × 10 = 20; in the other order
// it stays 10.
void MATRIX3D::multiply(const MATRIX3D& first, const MATRIX3D& second)
{
    // Either operand may be this matrix, so nothing is written to m until the whole product is
    // known.
    float product[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            product[4 * c + r] = second.m[r] * first.m[4 * c] + second.m[4 + r] * first.m[4 * c + 1]
                + second.m[8 + r] * first.m[4 * c + 2] + second.m[12 + r] * first.m[4 * c + 3];
        }
    }
    std::memcpy(m, product, sizeof(m));
}

// When appended, the offset is in the space after the matrix: a matrix that doubles x, followed by
// a translation of 10, maps x to 2x + 10.
void MATRIX3D::translate(MatrixUpdate update, float x, float y, float z)
{
    MATRIX3D built = identity();
    built.m[12] = x;
    built.m[13] = y;
    built.m[14] = z;
    apply(*this, update, built);
}

// When appended, this scales the existing translation too, unlike scaleColumns, which leaves m[12]
// to m[14] alone.
void MATRIX3D::scale(MatrixUpdate update, float x, float y, float z)
{
    MATRIX3D built = identity();
    built.m[0] = x;
    built.m[5] = y;
    built.m[10] = z;
    apply(*this, update, built);
}

// A factor within smallestScale of zero is refused, since it would flatten an axis. Unless all
// three factors are above 1, the present axis scales are read as well and must not be near zero
// either.
bool MATRIX3D::canScale(float x, float y, float z) const
{
    if (std::fabs(x) < smallestScale || std::fabs(y) < smallestScale || std::fabs(z) < smallestScale)
        return false;
    // Growing every axis cannot make a decomposable matrix singular.
    if (x > 1 && y > 1 && z > 1)
        return true;
    Vector4 translation, scales;
    MATRIX3D rotation;
    if (!decompose(translation, rotation, scales))
        return false;
    return std::fabs(scales.x) >= smallestScale && std::fabs(scales.y) >= smallestScale
        && std::fabs(scales.z) >= smallestScale;
}

// Multiplies the first three columns, which applies the scale to points before the rest of the
// matrix. With check false it cannot fail; with check true a refusal happens before any element
// changes.
bool MATRIX3D::scaleColumns(bool check, float x, float y, float z)
{
    if (check && !canScale(x, y, z))
        return false;
    const float factors[3] = { x, y, z };
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 4; ++r)
            m[4 * c + r] *= factors[c];
    }
    return true;
}

// Acts after the current matrix, so it also swings the translation around the origin. An axis
// outside 0 to 2 leaves the matrix unchanged, even for Set.
void MATRIX3D::rotateAxis(MatrixUpdate update, int axis, double angle)
{
    if (axis < 0 || axis > 2)
        return;
    apply(*this, update, axisRotation(axis, angle));
}

// Turns points before the current matrix acts on them, so the translation stays as it is.
void MATRIX3D::prependRotateAxis(int axis, double angle)
{
    if (axis < 0 || axis > 2)
        return;
    multiply(axisRotation(axis, angle), *this);
}

// Builds the rotation from cos·I + (1 − cos)·(axis axisᵀ) plus sin times the cross-product matrix.
// The axis must have unit length, as it is not normalised here; a longer one would add scale and
// distortion.
void MATRIX3D::rotateAxisAngle(MatrixUpdate update, const Vector4& axis, double angle)
{
    double s = std::sin(angle);
    double k = std::cos(angle);
    double t = 1 - k;
    double x = axis.x, y = axis.y, z = axis.z;
    auto f = [](double v) { return static_cast<float>(v); };
    MATRIX3D built = withColumns({ f(x * x * t + k), f(x * y * t + z * s), f(x * z * t - y * s), 0 },
        { f(x * y * t - z * s), f(y * y * t + k), f(y * z * t + x * s), 0 },
        { f(x * z * t + y * s), f(y * z * t - x * s), f(z * z * t + k), 0 });
    apply(*this, update, built);
}

// Expects a unit quaternion and does not normalise it. For q = (0, 0, 0.7071, 0.7071) column 0
// becomes about (0, 1, 0), a quarter turn about z.
void MATRIX3D::setFromQuaternion(MatrixUpdate update, const Vector4& q)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    MATRIX3D built = withColumns({ 1 - 2 * (y * y + z * z), 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w, 0 },
        { 2 * x * y - 2 * z * w, 1 - 2 * (x * x + z * z), 2 * y * z + 2 * x * w, 0 },
        { 2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * (x * x + y * y), 0 });
    apply(*this, update, built);
}

// Reads the upper 3×3 block as a rotation. Scale or shear in it distorts the result, and normalise
// restores only the unit length. The identity has trace 3, so s = 2 and w = 1.
Vector4 MATRIX3D::toQuaternion(bool normalise) const
{
    float trace = m[0] + m[5] + m[10];
    float q[4];
    if (trace > 0) {
        float s = std::sqrt(trace + 1);
        float f = 0.5f / s;
        q[0] = f * (m[6] - m[9]);
        q[1] = f * (m[8] - m[2]);
        q[2] = f * (m[1] - m[4]);
        q[3] = s / 2;
    } else {
        // Start from the largest diagonal element, which keeps the square root away from 0.
        int i = m[10] > std::max(m[0], m[5]) ? 2 : (m[0] < m[5] ? 1 : 0);
        // j and k follow i in cyclic order, which keeps the signs of the differences below right
        // for each axis. For a half turn about z the diagonal is −1, −1, 1, so i = 2, s = 2 and
        // the result is (0, 0, 1, 0).
        int j = (i + 1) % 3;
        int k = (j + 1) % 3;
        auto element = [this](int c, int r) { return m[4 * c + r]; };
        float s = std::sqrt(element(i, i) - (element(j, j) + element(k, k)) + 1);
        float t = s != 0 ? 0.5f / s : 0.0f;
        q[i] = s / 2;
        q[3] = t * (element(j, k) - element(k, j));
        q[j] = t * (element(j, i) + element(i, j));
        q[k] = t * (element(k, i) + element(i, k));
    }
    if (normalise) {
        float squared = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        // A zero quaternion is left alone, as dividing by its length would give NaN.
        if (squared != 0 && squared != 1) {
            float length = std::sqrt(squared);
            for (float& component : q)
                component /= length;
        }
    }
    return { q[0], q[1], q[2], q[3] };
}

// f is the cotangent of half the field of view. With a 90 degree field, p = 200 and q = 100, f is
// 1, m[5] is 2 and the returned f × p is 200.
float MATRIX3D::setPerspective(MatrixUpdate update, double p, double q, double fieldOfView)
{
    double f = std::cos(fieldOfView / 2) / std::sin(fieldOfView / 2);
    MATRIX3D built;
    built.setDiagonal(0.0f);
    built.m[0] = static_cast<float>(f);
    built.m[5] = static_cast<float>(p / q * f);
    // m[11] = 1 and m[15] = 0 make w equal to the input z, so the later division by w shrinks
    // distant points. The last column is all zero, so this matrix is singular and invert returns
    // false for it.
    built.m[10] = built.m[11] = 1.0f;
    apply(*this, update, built);
    return static_cast<float>(f * p);
}

// All work is done in a separate array, so a singular matrix is left unchanged when this returns
// false.
bool MATRIX3D::invert()
{
    // Gauss-Jordan elimination on [M | I] with partial pivoting; rows are the rows of M.
    float rows[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            rows[r][c] = m[4 * c + r];
            rows[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    }
    auto raiseLarger = [&rows](int upper, int lower, int c) {
        if (std::fabs(rows[lower][c]) > std::fabs(rows[upper][c]))
            std::swap(rows[upper], rows[lower]);
    };
    // The factor is taken before the loop, since the first pass overwrites the element it comes
    // from. Columns left of the pivot are already zero in both rows and are skipped.
    auto eliminate = [&rows](int pivotRow, int target) {
        float factor = rows[target][pivotRow] / rows[pivotRow][pivotRow];
        for (int c = pivotRow; c < 8; ++c) {
            if (c >= 4 && rows[pivotRow][c] == 0)
                continue;
            rows[target][c] -= factor * rows[pivotRow][c];
        }
    };
    // Going from the bottom pair upwards carries the largest element of the column to the top row.
    // A zero there afterwards means the whole column is zero and no pivot exists.
    raiseLarger(2, 3, 0);
    raiseLarger(1, 2, 0);
    raiseLarger(0, 1, 0);
    if (rows[0][0] == 0)
        return false;
    for (int r = 1; r < 4; ++r)
        eliminate(0, r);
    // Row 0 is finished, so only rows 1 to 3 compete for the second pivot.
    raiseLarger(2, 3, 1);
    raiseLarger(1, 2, 1);
    if (rows[1][1] == 0)
        return false;
    eliminate(1, 2);
    eliminate(1, 3);
    raiseLarger(2, 3, 2);
    if (rows[2][2] == 0)
        return false;
    eliminate(2, 3);
    if (rows[3][3] == 0)
        return false;
    // Goes from the last row upwards: each row is scaled to a pivot of 1 and then cleared from the
    // rows above, until the left half is the identity and the right half the inverse.
    for (int r = 3; r >= 0; --r) {
        // Copied first, because the loop's first division changes rows[r][r] itself.
        float pivot = rows[r][r];
        for (int c = r; c < 8; ++c)
            rows[r][c] /= pivot;
        for (int above = 0; above < r; ++above) {
            float factor = rows[above][r];
            for (int c = r; c < 8; ++c)
                rows[above][c] -= factor * rows[r][c];
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            m[4 * c + r] = rows[r][4 + c];
    }
    return true;
}

void MATRIX3D::transpose()
{
    // Visits only the elements above the diagonal; going over all pairs would swap each one twice
    // and undo the work.
    for (int r = 0; r < 4; ++r) {
        for (int c = r + 1; c < 4; ++c)
            std::swap(m[4 * c + r], m[4 * r + c]);
    }
}

float MATRIX3D::determinant() const
{
    // With row 3 equal to 0, 0, 0, m[15], as in affine matrices, the 4×4 determinant reduces to
    // one 3×3 determinant.
    if (m[3] == 0 && m[7] == 0 && m[11] == 0)
        return m[15] * upperDeterminant(m);
    // Cofactor expansion along column 0.
    auto minor = [this](int skipRow) {
        float e[9];
        int n = 0;
        for (int r = 0; r < 4; ++r) {
            if (r == skipRow)
                continue;
            for (int c = 1; c < 4; ++c)
                e[n++] = at(r, c);
        }
        return determinant3(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
    };
    return at(0, 0) * minor(0) - at(1, 0) * minor(1) + at(2, 0) * minor(2) - at(3, 0) * minor(3);
}

// Zero elements in rows 3 and 2 are skipped with their minors, so an affine matrix needs only the
// term for column 3.
float MATRIX3D::determinantByExpansion() const
{
    // Along row 3, then row 2 of each 3×3 minor; the 2×2 minors come from rows 0 and 1.
    auto minor2 = [this](int c0, int c1) { return at(0, c0) * at(1, c1) - at(0, c1) * at(1, c0); };
    float result = 0;
    for (int c3 = 0; c3 < 4; ++c3) {
        float e3 = at(3, c3);
        if (e3 == 0)
            continue;
        int rest[3];
        int n = 0;
        for (int c = 0; c < 4; ++c) {
            if (c != c3)
                rest[n++] = c;
        }
        float minor3 = 0;
        for (int i = 0; i < 3; ++i) {
            float e2 = at(2, rest[i]);
            if (e2 == 0)
                continue;
            // Picks the two columns left over after rest[i], in ascending order, which the
            // alternating sign relies on: i = 1 gives rest[0] and rest[2].
            int c0 = rest[i == 0 ? 1 : 0];
            int c1 = rest[i == 2 ? 1 : 2];
            float term = e2 * minor2(c0, c1);
            minor3 += (i % 2 == 0) ? term : -term;
        }
        // Cofactor signs: row 2 of the 3×3 minor starts with +, row 3 of the 4×4 with -.
        result += (c3 % 2 == 0) ? -e3 * minor3 : e3 * minor3;
    }
    return result;
}

// Orthogonalises the columns in order (Gram-Schmidt) and takes each one's remaining length as its
// scale. Shear is dropped from the results; decomposeWithShears recovers it. On false none of the
// outputs has been written.
bool MATRIX3D::decompose(Vector4& translation, MATRIX3D& rotation, Vector4& scales) const
{
    if (upperDeterminant(m) == 0)
        return false;
    translation = { m[12], m[13], m[14], 0.0f };
    rotation.assign(*this);
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
    rotation.m[15] = 1.0f;
    float* c0 = rotation.m;
    float* c1 = rotation.m + 4;
    float* c2 = rotation.m + 8;
    auto normalise = [](float* v) {
        float length = length3(v);
        // Written as a negation so that a NaN length also counts as 0.
        if (!(length > 0))
            length = 0;
        // A zero length gives infinities here; the determinant test above rules it out
        // for every matrix that is not degenerate.
        for (int i = 0; i < 4; ++i)
            v[i] /= length;
        return length;
    };
    auto removeProjection = [](float* v, const float* onto) {
        float projection = dot4(v, onto);
        for (int i = 0; i < 4; ++i)
            v[i] -= projection * onto[i];
    };
    // The order matters: each column must be of unit length before it is projected out of the
    // later ones. Columns (2, 0, 0) and (1, 3, 0) give sx = 2, then the second loses its 1 along x
    // and gives sy = 3.
    float sx = normalise(c0);
    removeProjection(c1, c0);
    float sy = normalise(c1);
    removeProjection(c2, c0);
    removeProjection(c2, c1);
    float sz = normalise(c2);
    // Scales within rounding of 1 are exactly 1, so that round trips do not drift.
    auto snap = [](float s) { return (s - 1 < 0.001f && 1 - s < 0.001f) ? 1.0f : s; };
    scales = { snap(sx), snap(sy), snap(sz), 0.0f };
    // A reflection goes into the z scale, so the rotation stays a rotation.
    if (std::fabs(upperDeterminant(rotation.m) + 1) < 0.00001f) {
        // Flipping the scale and the column together keeps their product. A mirror in x, with
        // diagonal −1, 1, 1, is thus reported as z scale −1 and a half turn about y.
        scales.z = -scales.z;
        c2[0] = -c2[0];
        c2[1] = -c2[1];
        c2[2] = -c2[2];
    }
    return true;
}

// The angles describe a turn about x first, then y, then z. In that order r[2] is −sin y, while
// the x and z angles come from pairs of elements that share the factor cos y.
bool MATRIX3D::decomposeEuler(Vector4& translation, EulerAngles& euler, Vector4& scales) const
{
    MATRIX3D rotation;
    if (!decompose(translation, rotation, scales))
        return false;
    const float* r = rotation.m;
    // Rounding can push a unit element just past 1; asin would then give NaN.
    double y = -std::asin(std::clamp(static_cast<double>(r[2]), -1.0, 1.0));
    double x, z;
    if (std::fabs(std::cos(y)) >= 0.00001) {
        x = std::atan2(r[6], r[10]);
        z = std::atan2(r[1], r[0]);
    } else {
        // With y near ±90 degrees, x and z turn about the same line and cannot be told apart, so z
        // is set to 0 and only x is read from the matrix.
        x = std::atan2(r[4], r[5]);
        z = 0;
    }
    euler = { static_cast<float>(x), static_cast<float>(y), static_cast<float>(z) };
    return true;
}

// Splits the upper block so that points go through scale, rotation, shear1 and shear2 in that
// order, with the translation last.
bool MATRIX3D::decomposeWithShears(
    Vector4& translation, MATRIX3D& shear2, MATRIX3D& shear1, MATRIX3D& rotation, Vector4& scales) const
{
    if (!decompose(translation, rotation, scales))
        return false;
    const float* r0 = rotation.m;
    const float* r1 = rotation.m + 4;
    const float* r2 = rotation.m + 8;
    // Puts back the part of column 1 that lay along r0. For columns (2, 0, 0) and (1, 3, 0) the
    // factor is 1 / 3, and scaling by 3 restores the 1.
    shear1 = shearMatrix(dot4(m + 4, r0) / scales.y, r0, r1);
    float u = dot4(m + 8, r0);
    float v = dot4(m + 8, r1);
    float n = std::sqrt(u * u + v * v) / scales.z;
    // Column 2 has no part along the first two axes, so there is no second shear, and the division
    // by n below would fail.
    if (n == 0) {
        shear2 = identity();
        return true;
    }
    float e[3];
    for (int i = 0; i < 3; ++i)
        e[i] = (u * r0[i] + v * r1[i]) / (scales.z * n);
    shear2 = shearMatrix(n, e, r2);
    return true;
}

// Replaces the rotation while keeping position, shears and scale. The new z axis points from the
// target back to the position, so the target lies on the −z side. Row 3 is rebuilt as 0, 0, 0, 1.
bool MATRIX3D::pointAt(const Vector4& target, const Vector4& up)
{
    Vector4 translation, scales;
    MATRIX3D shear2, shear1, rotation;
    // A singular matrix has no translation, shears or scale to keep.
    if (!decomposeWithShears(translation, shear2, shear1, rotation, scales))
        return false;
    if (target.x == translation.x && target.y == translation.y && target.z == translation.z)
        return false;
    Vector4 direction { translation.x - target.x, translation.y - target.y, translation.z - target.z, 0.0f };
    vec3Normalize(direction);
    Vector4 right = cross(up, direction);
    vec3Normalize(right);
    // When up is parallel to the view direction the cross product is zero, and vec3Normalize
    // leaves it so. No right axis exists then, and the matrix stays as it was.
    if (right.x * right.x + right.y * right.y + right.z * right.z < 0.00001f)
        return false;
    Vector4 newUp = cross(direction, right);
    MATRIX3D look = withColumns(right, newUp, direction);
    MATRIX3D result = identity();
    result.m[12] = translation.x;
    result.m[13] = translation.y;
    result.m[14] = translation.z;
    // Each step puts its matrix before those already in result, so the order is built from the
    // last one applied, the translation, back to the scale.
    result.multiply(shear2, result);
    result.multiply(shear1, result);
    result.multiply(look, result);
    result.scaleColumns(false, scales.x, scales.y, scales.z);
    assign(result);
    return true;
}

// Rotations are blended as quaternions and translations linearly. Scale and shear of both matrices
// are not carried over, so even t = 0 gives a pure rotation with translation.
void MATRIX3D::interpolate(const MATRIX3D& other, float t)
{
    Vector4 rotation = quaternionSlerp(toQuaternion(true), other.toQuaternion(true), t);
    float translation[3];
    // Must be read before setFromQuaternion, which clears this matrix's translation.
    for (int i = 0; i < 3; ++i)
        translation[i] = (1 - t) * m[12 + i] + t * other.m[12 + i];
    setFromQuaternion(MatrixUpdate::Set, rotation);
    m[12] = translation[0];
    m[13] = translation[1];
    m[14] = translation[2];
    m[15] = 1.0f;
}

// Takes the point's w as 1, whatever it holds; transformVectors4 is the one that uses it. The
// returned w is not divided out.
Vector4 MATRIX3D::transformPoint(const Vector4& point) const
{
    float result[4];
    for (int r = 0; r < 4; ++r)
        result[r] = m[r] * point.x + m[4 + r] * point.y + m[8 + r] * point.z + m[12 + r];
    return { result[0], result[1], result[2], result[3] };
}

// Divides only x and y; z and w come back undivided, so the caller still has the depth. With w = 0
// nothing is divided.
Vector4 MATRIX3D::projectPoint(const Vector4& point) const
{
    Vector4 result = transformPoint(point);
    if (result.w != 0) {
        result.x /= result.w;
        result.y /= result.w;
    }
    return result;
}

// The stride is in bytes from one point to the next, and copying the bytes lets points sit at
// unaligned addresses. The output is tightly packed.
void MATRIX3D::transformPointsStrided(const void* data, size_t stride, size_t count, Vector4* out) const
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < count; ++i) {
        float xyz[3];
        std::memcpy(xyz, bytes + i * stride, sizeof(xyz));
        out[i] = transformPoint({ xyz[0], xyz[1], xyz[2], 1.0f });
    }
}

// Adds the translation, so the input is treated as points, and leaves out row 3 and any division.
// Each triple is read before it is written, so in and out may be the same array.
void MATRIX3D::transformVectors(const float* in, float* out, size_t count) const
{
    for (size_t i = 0; i < count; ++i) {
        float x = in[3 * i], y = in[3 * i + 1], z = in[3 * i + 2];
        out[3 * i] = m[0] * x + m[4] * y + m[8] * z + m[12];
        out[3 * i + 1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        out[3 * i + 2] = m[2] * x + m[6] * y + m[10] * z + m[14];
    }
}

void MATRIX3D::transformVectorsDouble(double* vectors, size_t count) const
{
    for (size_t i = 0; i < count; ++i) {
        double* v = vectors + 3 * i;
        double x = v[0], y = v[1], z = v[2];
        v[0] = double(m[0]) * x + double(m[4]) * y + double(m[8]) * z + double(m[12]);
        v[1] = double(m[1]) * x + double(m[5]) * y + double(m[9]) * z + double(m[13]);
        v[2] = double(m[2]) * x + double(m[6]) * y + double(m[10]) * z + double(m[14]);
    }
}

// Uses the given w, so w = 0 transforms a direction without translation. Each vector is copied
// first, so in and out may be the same array.
void MATRIX3D::transformVectors4(const Vector4* in, Vector4* out, size_t count) const
{
    for (size_t i = 0; i < count; ++i) {
        Vector4 v = in[i];
        float result[4];
        for (int r = 0; r < 4; ++r)
            result[r] = v.x * m[r] + v.y * m[4 + r] + v.z * m[8 + r] + v.w * m[12 + r];
        out[i] = { result[0], result[1], result[2], result[3] };
    }
}

namespace {

// Points go through matrix first and then through base, if there is one. The product is made in a
// copy, so neither matrix changes.
Vector4 projectThrough(const MATRIX3D& matrix, const MATRIX3D* base, const Vector4& point)
{
    MATRIX3D combined = matrix;
    if (base)
        combined.multiply(matrix, *base);
    return combined.transformPoint(point);
}

// lrintf follows the current rounding mode, by default to the nearest even on a tie: 2.5 gives 2
// and 3.5 gives 4.
int32_t roundToPixel(float v)
{
    return wrap32(std::lrintf(v));
}

} // namespace

// The point is taken to lie in the plane z = 0. For q.x = 5 and q.w = 2 the quotient 2.5 is stored
// as 2.
void MATRIX3D::projectPoint2DToPixels(const MATRIX3D* base, const int32_t point[2], int32_t out[2]) const
{
    Vector4 q = projectThrough(*this, base, { static_cast<float>(point[0]), static_cast<float>(point[1]), 0.0f, 1.0f });
    if (q.w != 0) {
        q.x /= q.w;
        q.y /= q.w;
    }
    out[0] = roundToPixel(q.x);
    out[1] = roundToPixel(q.y);
}

// Unlike projectPoint, this divides z by w as well.
void MATRIX3D::projectPoint3DToPixels(const MATRIX3D* base, const float point[3], int32_t out[3]) const
{
    Vector4 q = projectThrough(*this, base, { point[0], point[1], point[2], 1.0f });
    if (q.w != 0) {
        q.x /= q.w;
        q.y /= q.w;
        q.z /= q.w;
    }
    out[0] = roundToPixel(q.x);
    out[1] = roundToPixel(q.y);
    out[2] = roundToPixel(q.z);
}

// Both inputs should be unit quaternions; the result is not normalised again, so the linear case
// comes out slightly short of unit length.
Vector4 quaternionSlerp(const Vector4& q1, const Vector4& q2, float t)
{
    float d = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    float absolute = std::fabs(d);
    double w1 = 1.0 - t;
    double w2 = t;
    // Nearly parallel quaternions interpolate linearly: sin θ would be too small to divide by.
    if (1 - absolute > 0.01f) {
        // The absolute value is at most about 0.99 here, so acos is defined and the sine is not
        // zero. For θ = 30 degrees and t = 0.5 both weights are about 0.518.
        double theta = std::acos(absolute);
        double sine = std::sin(theta);
        w1 = std::sin((1 - t) * theta) / sine;
        w2 = std::sin(t * theta) / sine;
    }
    // Of q2 and -q2, the one nearer q1 gives the shorter arc.
    float a = static_cast<float>(w1);
    float b = static_cast<float>(d < 0 ? -w2 : w2);
    return { q1.x * a + q2.x * b, q1.y * a + q2.y * b, q1.z * a + q2.z * b, q1.w * a + q2.w * b };
}

// The angle lies between 0 and 2π. For (0, 0, 0.7071, 0.7071) it is about π / 2 and the axis about
// (0, 0, 1). The clamp keeps acos from giving NaN when rounding takes w past 1.
double quaternionToAxisAngle(const Vector4& q, Vector4& axis)
{
    double angle = 2 * std::acos(std::clamp(static_cast<double>(q.w), -1.0, 1.0));
    double sine = std::sin(angle / 2);
    if (sine == 0) {
        // Without rotation no axis is defined, so the axis is zero and callers must not expect
        // unit length.
        axis = { 0.0f, 0.0f, 0.0f, 1.0f };
        return angle;
    }
    axis = { static_cast<float>(q.x / sine), static_cast<float>(q.y / sine), static_cast<float>(q.z / sine), 1.0f };
    return angle;
}

// The length comes from x, y and z alone, but w is scaled by the same factor. Squaring in double
// keeps very small components from vanishing: 1e-30 squared would be 0 in float. A zero vector is
// left unchanged.
void vec3Normalize(Vector4& v)
{
    double squared = double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
    if (squared == 0)
        return;
    double factor = 1 / std::sqrt(squared);
    v = { static_cast<float>(v.x * factor), static_cast<float>(v.y * factor), static_cast<float>(v.z * factor),
        static_cast<float>(v.w * factor) };
}

} // namespace foundation
