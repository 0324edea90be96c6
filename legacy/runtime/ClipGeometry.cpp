// Bounds and point conversions of display nodes: the walk from a node up to its display list's root,
// concatenating node matrices and the matrices of nodes that render through their own surface, with
// the projection of the first node placed in 3D.
#include "legacy/core/ClipGeometry.h"

#include "legacy/core/CorePlayer.h"

#include <cmath>
#include <cstdint>

namespace legacy {

namespace {

using foundation::FloatPoint;
using foundation::MATRIX;
using foundation::SPOINT;
using foundation::SRECT;

MATRIX identityMatrix()
{
    MATRIX m;
    m.setIdentity();
    return m;
}

// first then second.
MATRIX then(const MATRIX& first, const MATRIX& second)
{
    MATRIX a = first;
    MATRIX b = second;
    return a.concat(b);
}

// The matrix from a node's coordinates to its root's: each node's matrix, then its own-surface matrix,
// bottom up to (not including) the root. The walk stops at the first node placed in 3D, which it
// reports; the matrix then leads from the given node to that node's coordinates.
MATRIX matrixToRoot(GeometryNode* node, bool ownSurfaceOfFirst, GeometryNode** first3D)
{
    MATRIX m = identityMatrix();
    *first3D = nullptr;
    // Display trees are shallow; the bound only keeps a cyclic stand-in from hanging the player.
    int depth = 0;
    for (GeometryNode* n = node; n && n->geometryParent() && depth < 100000; n = n->geometryParent(), ++depth) {
        if (n->has3DMatrix()) {
            *first3D = n;
            return m;
        }
        m = then(m, n->nodeMatrix());
        MATRIX surface;
        if ((n != node || ownSurfaceOfFirst) && n->ownSurfaceMatrix(&surface))
            m = then(m, surface);
    }
    return m;
}

int32_t clampToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(std::lround(v));
}

SRECT scaleRect(const SRECT& rect, double factor)
{
    if (rect.isEmpty())
        return rect;
    return { clampToInt(rect.xmin * factor), clampToInt(rect.xmax * factor), clampToInt(rect.ymin * factor),
        clampToInt(rect.ymax * factor) };
}

// The rectangle mapped through the inverse of a matrix; a singular matrix leaves it as it is.
SRECT inverseTransform(const SRECT& rect, const MATRIX& matrix)
{
    MATRIX inverse;
    if (rect.isEmpty() || !matrix.invert(inverse))
        return rect;
    return inverse.transformRect(rect);
}

FloatPoint applyFloat(const MATRIX& matrix, FloatPoint p)
{
    MATRIX m = matrix;
    m.convertToFloat();
    return m.transformPointFloat(p);
}

} // namespace

MATRIX CorePlayer::stageMatrix() const
{
    return identityMatrix();
}

MATRIX CorePlayer::deviceMatrix() const
{
    return identityMatrix();
}

void CorePlayer::getGlobalBounds(GeometryNode* node, SRECT* out, bool localScaled)
{
    out->setEmpty();
    if (!node)
        return;
    GeometryNode* node3D = nullptr;
    MATRIX toRoot = matrixToRoot(node, false, &node3D);
    if (node3D) {
        // Bounds through a projection come in device twips.
        SRECT projected = node3D->projectedBounds();
        if (localScaled) {
            double scale = node3D->surfaceScale();
            *out = scale ? scaleRect(projected, 20.0 / scale) : projected;
        } else {
            *out = inverseTransform(projected, deviceMatrix());
        }
        return;
    }
    if (localScaled) {
        *out = node->boundsUnder(identityMatrix());
        return;
    }
    int scale = contentScaleFactor();
    if (scale < 8) {
        *out = node->boundsUnder(then(toRoot, stageMatrix()));
        return;
    }
    // High display scales measure the bounds in device units of 1/scale twip.
    SRECT device = node->boundsUnder(then(then(toRoot, stageMatrix()), deviceMatrix()));
    if (device.isEmpty()) {
        *out = device;
        return;
    }
    *out = inverseTransform(scaleRect(device, 1.0 / scale), deviceMatrix());
}

void CorePlayer::localToGlobalPoint(GeometryNode* node, SPOINT* point, bool matrixOnly)
{
    if (!node) {
        *point = stageMatrix().transformPoint(*point);
        return;
    }
    GeometryNode* node3D = nullptr;
    MATRIX toRoot = matrixToRoot(node, true, &node3D);
    if (!node3D || matrixOnly) {
        if (node3D)
            toRoot = then(toRoot, node3D->nodeMatrix());
        *point = then(toRoot, stageMatrix()).transformPoint(*point);
        return;
    }
    // Into the 3D node's plane in pixels, through its projection onto the view, back to stage twips.
    SPOINT inPlane = toRoot.transformPoint(*point);
    double projectionScale = 0;
    FloatPoint projected = node3D->projectPoint({ inPlane.x / 20.0f, inPlane.y / 20.0f }, &projectionScale);
    double factor = 20.0 * (projectionScale ? 1.0 / projectionScale : 0.25);
    SPOINT device { clampToInt(projected.x * factor), clampToInt(projected.y * factor) };
    MATRIX inverse;
    *point = deviceMatrix().invert(inverse) ? inverse.transformPoint(device) : device;
}

void CorePlayer::globalToLocalPoint(GeometryNode* node, FloatPoint* point, bool fromView)
{
    GeometryNode* node3D = nullptr;
    MATRIX toRoot = node ? matrixToRoot(node, true, &node3D) : identityMatrix();
    if (node3D) {
        FloatPoint stage = *point;
        if (fromView) {
            MATRIX inverseDevice;
            if (deviceMatrix().invert(inverseDevice))
                stage = applyFloat(inverseDevice, stage);
        }
        FloatPoint inPlane = node3D->unprojectPoint({ stage.x / 20.0f, stage.y / 20.0f });
        inPlane = { inPlane.x * 20.0f, inPlane.y * 20.0f };
        MATRIX inverse;
        if (toRoot.invert(inverse))
            *point = applyFloat(inverse, inPlane);
        return;
    }
    MATRIX toView = then(toRoot, stageMatrix());
    if (fromView)
        toView = then(toView, deviceMatrix());
    MATRIX inverse;
    if (!toView.invert(inverse))
        return;
    *point = applyFloat(inverse, *point);
}

} // namespace legacy
