/*
 * Builds a perspective for a viewport and carries points and planes through it. forViewport sets
 * the angle and centre and then calls compute, whose focal length and half sizes project and
 * projectionMatrix read. For flat nodes, nodeToStageHomography folds the whole chain into nine
 * numbers. projectedRectBounds moves such a map to a rectangle's corner, cuts it with
 * clipToNearPlane and only then divides by w.
 */
#include "render/software/Projection3D.h"

#include <algorithm>
#include <cmath>

namespace glimt::render {

Projection3D Projection3D::forViewport(int32_t widthTwips, int32_t heightTwips, int32_t factor, double degrees)
{
    Projection3D p;
    p.fieldOfView = degrees * 0.017453292519943295;
    // Twenty twips make a pixel, so a fortieth is half the size in pixels: 10000 twips give 250,
    // or 1000 sub-pixels at factor 4.
    p.centreX = static_cast<float>(widthTwips / 40.0);
    p.centreY = static_cast<float>(heightTwips / 40.0);
    p.centreXSub = p.centreX * factor;
    p.centreYSub = p.centreY * factor;
    p.compute(widthTwips, heightTwips, factor);
    return p;
}

void Projection3D::compute(int32_t widthTwips, int32_t heightTwips, int32_t newFactor)
{
    if (computed)
        return;
    factor = newFactor;
    halfWidth = static_cast<int32_t>(int64_t(newFactor) * widthTwips / 40);
    halfHeight = static_cast<int32_t>(int64_t(heightTwips) * newFactor / 40);
    // The width alone sets the focal length: a half width of 1000 at 55 degrees gives about 1921.
    focalLength = static_cast<float>(halfWidth / std::tan(fieldOfView / 2));
    computed = true;
}

bool Projection3D::project(double x, double y, double z, double& outX, double& outY) const
{
    double depth = double(focalLength) + z;
    // Content at or behind the eye has no image.
    if (!(depth > 1e-3) || !std::isfinite(depth))
        return false;
    // The share is 1 on the stage plane. At z equal to the focal length it is one half, so the
    // point lands halfway to the centre.
    double k = focalLength / depth;
    outX = centreXSub + (x - centreXSub) * k;
    outY = centreYSub + (y - centreYSub) * k;
    return std::isfinite(outX) && std::isfinite(outY);
}

foundation::MATRIX3D Projection3D::projectionMatrix(const foundation::MATRIX& device) const
{
    using foundation::MatrixUpdate;
    foundation::MATRIX3D projection;
    projection.setPerspective(MatrixUpdate::Set, halfWidth, halfHeight, fieldOfView);
    // The perspective gives units of the half sizes: the centre's offset is moved in them
    // before they are scaled to sub-pixels.
    projection.translate(MatrixUpdate::Append, static_cast<float>((centreXSub - halfWidth) / double(halfWidth)),
        static_cast<float>((centreYSub - halfHeight) / double(halfHeight)), 0.0f);
    projection.scale(MatrixUpdate::Append, static_cast<float>(halfWidth), static_cast<float>(halfHeight), 1.0f);
    foundation::MATRIX3D stage;
    stage.setFrom2D(device);
    projection.multiply(projection, stage);
    return projection;
}

void nodeToStageHomography(const foundation::MATRIX3D& matrix, const foundation::MATRIX& parent, double focalLength,
    double centreX, double centreY, double out[9])
{
    // A point at depth z lands at (f s + c z) / (f + z), s its place on the stage plane:
    // every step is linear in (x, y, 1) up to that one division.
    double a = parent.getA(), b = parent.getB(), c = parent.getC(), d = parent.getD();
    // The square root of the area scale: a parent that doubles both axes has determinant 4, so
    // depth doubles as well.
    double depthScale = std::sqrt(std::fabs(a * d - b * c));
    const float* m = matrix.m;
    for (int k = 0; k < 3; ++k) {
        // A point of the plane has z = 0, so the matrix's third column (from 8) plays no part; the
        // translation starts at 12.
        int column = k == 2 ? 12 : 4 * k;
        double px = m[column], py = m[column + 1], pz = m[column + 2];
        double sx = a * px + c * py, sy = b * px + d * py, z = pz * depthScale;
        out[k] = focalLength * sx + centreX * z;
        out[3 + k] = focalLength * sy + centreY * z;
        out[6 + k] = z;
    }
    // The parent's translation and the focal length multiply only the 1 of (x, y, 1), so they go
    // into the constant column alone.
    out[2] += focalLength * parent.tx;
    out[5] += focalLength * parent.ty;
    out[8] += focalLength;
}

int clipToNearPlane(const double h[9], double width, double height, double nearW, double out[2 * kMaxNearClippedCorners])
{
    const double corner[4][2] = { { 0, 0 }, { width, 0 }, { width, height }, { 0, height } };
    double w[4];
    for (int i = 0; i < 4; ++i) {
        w[i] = h[6] * corner[i][0] + h[7] * corner[i][1] + h[8];
        if (!std::isfinite(w[i]))
            return 0;
    }
    // w is linear in (u, v): each side that crosses the plane is cut where w reaches nearW.
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) % 4;
        // A corner exactly on the plane counts as in front. One corner in front gives three
        // points, two neighbours give four and three give five.
        bool inFront = w[i] >= nearW, nextInFront = w[j] >= nearW;
        if (inFront) {
            out[2 * count] = corner[i][0];
            out[2 * count + 1] = corner[i][1];
            ++count;
        }
        if (inFront != nextInFront) {
            // The two w lie on different sides, so the divisor is not zero. With w 2 and 0 and
            // nearW 0.5, t is 0.75.
            double t = (nearW - w[i]) / (w[j] - w[i]);
            out[2 * count] = corner[i][0] + t * (corner[j][0] - corner[i][0]);
            out[2 * count + 1] = corner[i][1] + t * (corner[j][1] - corner[i][1]);
            ++count;
        }
    }
    return count >= 3 ? count : 0;
}

foundation::SRECT projectedRectBounds(const double h[9], const foundation::SRECT& rect, double nearW, double limit)
{
    if (rect.isEmpty())
        return foundation::SRECT::empty();
    // The map of the rectangle's own corner (0, 0) onwards.
    double shifted[9];
    // Moving the origin changes only the constant column, because clipToNearPlane works on a
    // rectangle that starts at (0, 0).
    for (int row = 0; row < 3; ++row) {
        shifted[3 * row] = h[3 * row];
        shifted[3 * row + 1] = h[3 * row + 1];
        shifted[3 * row + 2] = h[3 * row + 2] + h[3 * row] * rect.xmin + h[3 * row + 1] * rect.ymin;
    }
    double kept[2 * kMaxNearClippedCorners];
    // Widening to double before subtracting keeps a very wide rectangle from overflowing 32 bits.
    int count = clipToNearPlane(shifted, double(rect.xmax) - rect.xmin, double(rect.ymax) - rect.ymin, nearW, kept);
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int i = 0; i < count; ++i) {
        double u = kept[2 * i], v = kept[2 * i + 1];
        double w = shifted[6] * u + shifted[7] * v + shifted[8];
        double x = (shifted[0] * u + shifted[1] * v + shifted[2]) / w, y = (shifted[3] * u + shifted[4] * v + shifted[5]) / w;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    // Written as negated comparisons so that a NaN extent ends up empty too. Only the extent is
    // tested here; the position is clamped below.
    if (!count || !(x1 - x0 < 2 * limit) || !(y1 - y0 < 2 * limit))
        return foundation::SRECT::empty();
    auto clamp = [&](double v) { return static_cast<int32_t>(std::clamp(v, -limit, limit)); };
    return { clamp(std::floor(x0)), clamp(std::ceil(x1)), clamp(std::floor(y0)), clamp(std::ceil(y1)) };
}

// Divides the adjugate by the determinant. The inverse must be a separate array, since entries of
// m are still read after the first results are stored.
bool invertHomography(const double m[9], double inverse[9])
{
    double c0 = m[4] * m[8] - m[5] * m[7];
    double c1 = m[5] * m[6] - m[3] * m[8];
    double c2 = m[3] * m[7] - m[4] * m[6];
    double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
    if (det == 0 || !std::isfinite(det))
        return false;
    double k = 1 / det;
    inverse[0] = c0 * k;
    inverse[1] = (m[2] * m[7] - m[1] * m[8]) * k;
    inverse[2] = (m[1] * m[5] - m[2] * m[4]) * k;
    inverse[3] = c1 * k;
    inverse[4] = (m[0] * m[8] - m[2] * m[6]) * k;
    inverse[5] = (m[2] * m[3] - m[0] * m[5]) * k;
    inverse[6] = c2 * k;
    inverse[7] = (m[1] * m[6] - m[0] * m[7]) * k;
    inverse[8] = (m[0] * m[4] - m[1] * m[3]) * k;
    // A tiny determinant passes the first test yet can push its reciprocal or the products to
    // infinity.
    for (int i = 0; i < 9; ++i) {
        if (!std::isfinite(inverse[i]))
            return false;
    }
    return true;
}

} // namespace glimt::render
