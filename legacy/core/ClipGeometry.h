#pragma once

#include "foundation/geometry/Geometry.h"

namespace legacy {

// A display node as the geometry conversions walk it: its matrix, the extra matrix of a node that
// renders through its own surface, its bounds and, for nodes placed in 3D, their projection. The
// display list implements it; tests use small stand-ins.
class GeometryNode {
public:
    virtual ~GeometryNode() = default;
    // The parent node; null for the root of the display list.
    virtual GeometryNode* geometryParent() const = 0;
    virtual foundation::MATRIX nodeMatrix() const = 0;
    // The matrix of the node's own render surface (false: the node draws into its parent's).
    virtual bool ownSurfaceMatrix(foundation::MATRIX* out) const
    {
        (void)out;
        return false;
    }
    // The node's bounds under a matrix from its coordinates, in twips; empty when it draws nothing.
    virtual foundation::SRECT boundsUnder(const foundation::MATRIX& matrix) const = 0;
    // The same without the width of strokes (the shapes' edges alone).
    virtual foundation::SRECT edgeBoundsUnder(const foundation::MATRIX& matrix) const { return boundsUnder(matrix); }

    // Nodes placed in 3D: a cached 3D matrix, bounds through the projection (device twips) and the
    // scale of the node's surface.
    virtual bool has3DMatrix() const { return false; }
    virtual foundation::SRECT projectedBounds() const { return foundation::SRECT::empty(); }
    virtual double surfaceScale() const { return 1; }
    // A point in the node's pixels to stage pixels through its projection; projectionScale is 0 when
    // the node has no projection of its own.
    virtual foundation::FloatPoint projectPoint(foundation::FloatPoint local, double* projectionScale) const
    {
        *projectionScale = 0;
        return local;
    }
    // A stage point in pixels back into the node's plane.
    virtual foundation::FloatPoint unprojectPoint(foundation::FloatPoint stage) const { return stage; }
};

} // namespace legacy
