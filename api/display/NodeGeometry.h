#pragma once

#include "foundation/geometry/Geometry.h"
#include "movie/MovieStreamParser.h"

namespace movie {
class SObject;
}

namespace api::display {

// What the transform natives read of a node and its ancestors: the matrix and colour
// transform every ancestor applies, and the pixels the subtree covers. Measured on the
// node's own tree (the display list's root matrix included), so a detached subtree answers
// relative to its top node.
namespace NodeGeometry {

// The node's matrix, then each ancestor's, up to and with the root (translation in twips).
foundation::MATRIX concatenatedMatrix(const movie::SObject& node);
// The node's colour transform under every ancestor's.
movie::ColorTransform concatenatedColorTransform(const movie::SObject& node);
// The subtree's bounds in whole pixels under the concatenated matrix: the minimum
// rounded down, the maximum up; empty bounds give the empty rectangle.
foundation::SRECT pixelBounds(const movie::SObject& node);

// A colour transform from script values: multipliers in 8.8 fixed point and offsets, each
// truncated toward zero and kept in 16 bits.
movie::ColorTransform colorTransformFromScript(const double multipliers[4], const double offsets[4]);

} // namespace NodeGeometry

} // namespace api::display
