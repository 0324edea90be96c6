#pragma once

#include "foundation/geometry/Geometry.h"

namespace glimt::render {

// a, b, c, d of a fixed matrix divided by 65536 (copied when already floats); tx, ty as floats.
struct FloatMatrix {
    float a, b, c, d, tx, ty;
};
FloatMatrix matrixToFloat(const foundation::MATRIX& matrix);

} // namespace glimt::render
