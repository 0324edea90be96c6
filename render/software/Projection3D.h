#pragma once

#include "foundation/geometry/Geometry.h"
#include "foundation/geometry/Matrix3D.h"

#include <cstdint>

namespace glimt::render {

// The perspective that 3D display nodes are projected through: an eye at the focal length
// in front of the stage plane (z = 0), looking at the projection centre. Positive z moves
// content away from the eye. Computed in the sub-pixels of the stage it serves.
struct Projection3D {
    static constexpr double kDefaultFieldOfView = 55.0;

    // Radians.
    double fieldOfView { kDefaultFieldOfView * 0.017453292519943295 };
    int32_t factor { 4 };
    // Viewport centre, sub-pixels.
    int32_t halfWidth { 1000 };
    int32_t halfHeight { 1000 };
    // Projection centre in pixels and sub-pixels (by default the viewport's centre).
    float centreX { 250 };
    float centreY { 250 };
    float centreXSub { 1000 };
    float centreYSub { 1000 };
    // half width x cot(field of view / 2), sub-pixels.
    float focalLength { 0 };
    bool computed { false };

    // A projection for a viewport (twips) at an antialias factor, with the field of view
    // in degrees; the centre is the viewport's.
    static Projection3D forViewport(int32_t widthTwips, int32_t heightTwips, int32_t factor, double degrees);
    // Fills the half sizes and the focal length once; a new factor needs a new projection.
    void compute(int32_t widthTwips, int32_t heightTwips, int32_t factor);
    // A point (sub-pixels, z in sub-pixels) on the stage plane; false behind the eye.
    bool project(double x, double y, double z, double& outX, double& outY) const;
    // The computed projection as one matrix from the eye's space (w becomes the depth) to
    // sub-pixels about the viewport's middle, shifted by the centre's offset from that
    // middle and mapped through the stage's device matrix.
    foundation::MATRIX3D projectionMatrix(const foundation::MATRIX& device) const;
};

// The map of a 3D node's plane to the stage, a homography: points (x, y, 1) in the units of
// its 3D matrix go through that matrix, then through the parent's 2D matrix (depth scaled like
// the plane), then the perspective whose focal length and centre are in the parent matrix's
// output units. Rows: x w, y w and w over (x, y, 1).
void nodeToStageHomography(const foundation::MATRIX3D& matrix, const foundation::MATRIX& parent, double focalLength,
    double centreX, double centreY, double out[9]);

// Content nearer to the eye than this share of the focal length is cut away before it is
// projected: what lies at or behind the eye has no image, and what lies just in front of it
// would be magnified without bound.
constexpr double kNearPlaneShare = 1.0 / 64;
constexpr int kMaxNearClippedCorners = 5;

// The part of the rectangle (0, 0)-(width, height) of a plane under a homography (rows x w,
// y w and w) that lies in front of the near plane w = nearW: its corners (u, v) in order, at
// most five (a rectangle cut by a line), written to out. Returns their count: 0 when nothing
// lies in front (or w is not finite), 4 when the rectangle is whole.
int clipToNearPlane(const double h[9], double width, double height, double nearW, double out[2 * kMaxNearClippedCorners]);

// The bounds (rounded outward) of the part of a rectangle of a plane under a homography (rows
// x w, y w and w) that lies in front of the near plane w = nearW; empty when nothing does, or
// when the image reaches beyond the limit.
foundation::SRECT projectedRectBounds(const double h[9], const foundation::SRECT& rect, double nearW, double limit);

// The inverse of a 3 x 3 map (row-major); false when it is singular or not finite.
bool invertHomography(const double m[9], double inverse[9]);

} // namespace glimt::render
