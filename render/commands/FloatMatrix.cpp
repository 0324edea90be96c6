/*
 * Turns a matrix in either number format into floats for the render code.
 */
#include "render/commands/FloatMatrix.h"

namespace glimt::render {

FloatMatrix matrixToFloat(const foundation::MATRIX& matrix)
{
    if (matrix.isFloat())
        return { matrix.floats.a, matrix.floats.b, matrix.floats.c, matrix.floats.d, static_cast<float>(matrix.tx),
            static_cast<float>(matrix.ty) };
    // Fixed entries are 16.16, so 98304 becomes 1.5; tx and ty are not scaled.
    constexpr float scale = 1.0f / 65536.0f;
    return { matrix.fixed.a * scale, matrix.fixed.b * scale, matrix.fixed.c * scale, matrix.fixed.d * scale,
        static_cast<float>(matrix.tx), static_cast<float>(matrix.ty) };
}

} // namespace glimt::render
