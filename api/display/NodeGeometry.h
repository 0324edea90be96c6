#pragma once

#include "foundation/geometry/Geometry.h"
#include "foundation/geometry/Matrix3D.h"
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
glimt::render::ColorTransform concatenatedColorTransform(const movie::SObject& node);
// The subtree's bounds in whole pixels under the concatenated matrix: the minimum
// rounded down, the maximum up; empty bounds give the empty rectangle.
foundation::SRECT pixelBounds(const movie::SObject& node);

// The node's own transform as a 3D matrix in pixels: its 3D matrix, or its 2D one.
foundation::MATRIX3D matrix3DOf(const movie::SObject& node);
// The node's 3D matrix, then each ancestor's (2D ones as 3D), up to and with the root;
// translation in pixels.
foundation::MATRIX3D concatenatedMatrix3D(const movie::SObject& node);

// The perspective a node is seen through, in stage pixels.
struct Perspective {
    double centreX;
    double centreY;
    double focalLength;
};
// The nearest perspective of the node's own or an ancestor's (field of view and centre),
// else the stage's default (55 degrees, centred); the focal length spans half the stage
// width over half the field of view.
Perspective perspectiveOf(const movie::SObject& node, double stageWidth, double stageHeight);
// A point of the node's space (pixels) on the stage, through the node's 3D matrices and
// its perspective; false at or behind the eye.
bool localToGlobal3D(
    const movie::SObject& node, const Perspective& perspective, const double local[3], double global[2]);
// The point of the node's plane (z = 0) seen at a stage point: where the ray from the eye
// through the point meets the plane; false when the ray runs along the plane.
bool globalToLocal3D(
    const movie::SObject& node, const Perspective& perspective, const double global[2], double local[3]);

// A colour transform from script values: multipliers in 8.8 fixed point and offsets, each
// truncated toward zero and kept in 16 bits.
glimt::render::ColorTransform colorTransformFromScript(const double multipliers[4], const double offsets[4]);

} // namespace NodeGeometry

} // namespace api::display
