// The matrix arithmetic of slash-syntax content: scale and rotation read and written in 16.16 fixed
// point on the matrix columns.
#include "legacy/runtime/SlashMatrix.h"

#include "foundation/geometry/FixedTrig.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace legacy {

namespace {

using foundation::MATRIX;

constexpr int64_t kMaxColumnLength = 21474836; // Keeps length × 100 inside 32 bits.
constexpr int32_t kFixedTolerance = 16;
constexpr double kFloatTolerance = 16.0 / 65536.0;

struct FixedColumns {
    int32_t a, b, c, d;
};

// A float matrix in 16.16: rounded as the fixed form is made, or truncated where the root movie keeps
// the rounding of content below version 8.
FixedColumns fixedColumns(const MATRIX& matrix, bool oldRounding)
{
    if (!matrix.isFloat())
        return { matrix.fixed.a, matrix.fixed.b, matrix.fixed.c, matrix.fixed.d };
    if (oldRounding) {
        auto truncated = [](float v) {
            double fixed = static_cast<double>(v) * 65536.0;
            return fixed >= 2147483647.0 ? INT32_MAX : fixed <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(fixed);
        };
        return { truncated(matrix.floats.a), truncated(matrix.floats.b), truncated(matrix.floats.c),
            truncated(matrix.floats.d) };
    }
    MATRIX copy = matrix;
    copy.convertToFixed();
    return { copy.fixed.a, copy.fixed.b, copy.fixed.c, copy.fixed.d };
}

int64_t columnLength(int32_t x, int32_t y)
{
    double length = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
    return std::min(static_cast<int64_t>(length), kMaxColumnLength);
}

// x × (sine or cosine in 16.16), rounded half up.
int32_t scaleByTrig(int64_t length, int32_t trig)
{
    return static_cast<int32_t>((length * trig + 0x8000) >> 16);
}

void store(MATRIX& matrix, const FixedColumns& columns)
{
    if (matrix.isFloat()) {
        matrix.floats = { static_cast<float>(columns.a / 65536.0), static_cast<float>(columns.b / 65536.0),
            static_cast<float>(columns.c / 65536.0), static_cast<float>(columns.d / 65536.0) };
        return;
    }
    matrix.fixed = { columns.a, columns.b, columns.c, columns.d };
}

bool withinTolerance(const MATRIX& matrix, const FixedColumns& old, const FixedColumns& next)
{
    if (matrix.isFloat()) {
        auto close = [](int32_t p, int32_t q) { return std::fabs((p - q) / 65536.0) <= kFloatTolerance; };
        return close(old.a, next.a) && close(old.b, next.b) && close(old.c, next.c) && close(old.d, next.d);
    }
    auto close = [](int32_t p, int32_t q) { return std::llabs(static_cast<int64_t>(p) - q) <= kFixedTolerance; };
    return close(old.a, next.a) && close(old.b, next.b) && close(old.c, next.c) && close(old.d, next.d);
}

} // namespace

double slashScale(const MATRIX& matrix, int axis, bool oldRounding)
{
    FixedColumns m = fixedColumns(matrix, oldRounding);
    int64_t length = axis == 0 ? columnLength(m.a, m.b) : columnLength(m.c, m.d);
    return static_cast<double>(length * 100) / 65536.0;
}

double slashRotation(const MATRIX& matrix)
{
    FixedColumns m = fixedColumns(matrix, false);
    return foundation::fixedAtan2(m.b, m.a, 16, 16) / 65536.0;
}

bool setSlashScale(MATRIX& matrix, int axis, double percent)
{
    FixedColumns m = fixedColumns(matrix, false);
    double wanted = percent / 100.0 * 65536.0;
    if (!(std::fabs(wanted) < 2147483647.0))
        return false;
    int64_t length = static_cast<int64_t>(wanted);
    int32_t& x = axis == 0 ? m.a : m.c;
    int32_t& y = axis == 0 ? m.b : m.d;
    int64_t current = columnLength(x, y);
    if (std::llabs(length - current) < 17)
        return false;
    // The column keeps its direction and gets the new length.
    int32_t angle = foundation::fixedAtan2(y, x, 16, 16);
    x = scaleByTrig(length, foundation::fixedCos(angle, 16, 16));
    y = scaleByTrig(length, foundation::fixedSin(angle, 16, 16));
    store(matrix, m);
    return true;
}

bool setSlashRotation(MATRIX& matrix, double degrees)
{
    FixedColumns old = fixedColumns(matrix, false);
    int64_t lengthX = columnLength(old.a, old.b);
    int64_t lengthY = columnLength(old.c, old.d);
    // The y column is (-sin, cos) of its angle; the skew is how far it turns from the x column's.
    int32_t angleX = foundation::fixedAtan2(old.b, old.a, 16, 16);
    int32_t angleY = foundation::fixedAtan2(-old.c, old.d, 16, 16);
    int32_t skew = angleY - angleX;
    double wanted = std::fmod(degrees, 360.0) * 65536.0;
    if (std::isnan(wanted))
        return false;
    int32_t r = static_cast<int32_t>(wanted);
    FixedColumns next { scaleByTrig(lengthX, foundation::fixedCos(r, 16, 16)),
        scaleByTrig(lengthX, foundation::fixedSin(r, 16, 16)),
        -scaleByTrig(lengthY, foundation::fixedSin(r + skew, 16, 16)),
        scaleByTrig(lengthY, foundation::fixedCos(r + skew, 16, 16)) };
    if (withinTolerance(matrix, old, next))
        return false;
    store(matrix, next);
    return true;
}

} // namespace legacy
