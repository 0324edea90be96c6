#pragma once

#include "foundation/geometry/Geometry.h"
#include "render/software/SpanPixel.h"

#include <cstdint>

namespace glimt::render {

// Morph shapes at a 16.16 ratio between their start (0) and end (65536) states.
// The geometry records belong to the foundation, so these are free functions here.

enum class MatrixRules { Fixed, Version8Float };

// Each edge: start + ((ratio x (end - start) + 0x8000) >> 16), in 64-bit arithmetic.
foundation::SRECT interpolateRect(const foundation::SRECT& start, const foundation::SRECT& end, int32_t ratio);
// With version-8 rules both inputs are turned into float format in place and a, b, c, d
// interpolate in float; otherwise both become fixed and interpolate with rounding. tx and
// ty always use the rounding integer formula.
foundation::MATRIX interpolateMatrix(foundation::MATRIX& start, foundation::MATRIX& end, int32_t ratio, MatrixRules rules);
// A solid fill's four lanes, each kept to 16 bits.
SpanPixel interpolateColorLanes(const SpanPixel& start, const SpanPixel& end, int32_t ratio);
// Four bytes of a 32-bit colour; ratios at or beyond the ends give the end colours.
uint32_t interpolateRGBA(uint32_t start, uint32_t end, int32_t ratio);

} // namespace glimt::render
