#pragma once

#include "foundation/geometry/Geometry.h"

#include <cstdint>

namespace legacy {

// Scale and rotation as slash-syntax content reads and writes them: straight from the node matrix in
// 16.16 fixed point, not from the cached values the newer rules keep beside it. A float matrix is
// read through its fixed form and written back in float form.
//
// axis 0 is the x column (a, b), axis 1 the y column (c, d).
double slashScale(const foundation::MATRIX& matrix, int axis, bool oldRounding);
// Degrees in (-180, 180].
double slashRotation(const foundation::MATRIX& matrix);
// False when the change is too small to store (under 17 units of 16.16 length).
bool setSlashScale(foundation::MATRIX& matrix, int axis, double percent);
// False when the new matrix lies within the tolerance of the old one.
bool setSlashRotation(foundation::MATRIX& matrix, double degrees);

} // namespace legacy
