#pragma once

#include "foundation/geometry/Geometry.h"

#include <cmath>
#include <cstdint>

namespace glimt::render {

// An affine map in doubles: x' = m[0] x + m[2] y + m[4], y' = m[1] x + m[3] y + m[5]. Fills
// are placed with it (paint to local twips to device sub-pixels to pixels) before their
// sampling matrices are cut to fixed point.
struct Affine {
    double m[6];

    static Affine of(const foundation::MATRIX& matrix)
    {
        return { { matrix.getA(), matrix.getB(), matrix.getC(), matrix.getD(), double(matrix.tx), double(matrix.ty) } };
    }
    // This map first, then outer.
    Affine then(const Affine& outer) const
    {
        const double* f = m;
        const double* s = outer.m;
        return { { f[0] * s[0] + f[1] * s[2], f[0] * s[1] + f[1] * s[3], f[2] * s[0] + f[3] * s[2],
            f[2] * s[1] + f[3] * s[3], f[4] * s[0] + f[5] * s[2] + s[4], f[4] * s[1] + f[5] * s[3] + s[5] } };
    }
    Affine scaled(double factor) const
    {
        return { { m[0] * factor, m[1] * factor, m[2] * factor, m[3] * factor, m[4] * factor, m[5] * factor } };
    }
};

// The 16.16 inverse of a map to device pixels (device pixels back to bitmap pixels); false
// when the map is singular or its inverse does not fit.
inline bool invertToFixed(const Affine& forward, foundation::MATRIX& out)
{
    const double* f = forward.m;
    double det = f[0] * f[3] - f[1] * f[2];
    if (det == 0 || !std::isfinite(det))
        return false;
    double ia = f[3] / det, ib = -f[1] / det, ic = -f[2] / det, id = f[0] / det;
    double terms[6] = { ia, ib, ic, id, -(ia * f[4] + ic * f[5]), -(ib * f[4] + id * f[5]) };
    int32_t fixed[6];
    for (int i = 0; i < 6; i++) {
        double v = std::nearbyint(terms[i] * 65536.0);
        if (!std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0)
            return false;
        fixed[i] = static_cast<int32_t>(v);
    }
    out = {};
    out.fixed = { fixed[0], fixed[1], fixed[2], fixed[3] };
    out.tx = fixed[4];
    out.ty = fixed[5];
    out.format = foundation::MATRIX::fixedFormat;
    return true;
}

} // namespace glimt::render
