#pragma once

#include "foundation/geometry/Geometry.h"
#include "movie/display/EdgeBuilder.h"

#include <cstdint>

namespace glimt::render {
class GraphicsCommandList;
}

namespace movie {

class SObject;
struct SCharacter;

// The nearest-candidate record of a hit test: the closest outline point within a small radius
// of the query point, and the interactive node it proposes.
struct HitProximity {
    foundation::SPOINT point { 0, 0 };
    int32_t radiusX { 0 };
    int32_t radiusY { 0 };
    // Candidate points outside it are ignored.
    foundation::SRECT clipRect { foundation::SRECT::empty() };
    int32_t maxRadius { 0 };
    SObject* candidateTarget { nullptr };
    SObject* bestNode { nullptr };
    foundation::SPOINT bestPoint { 0, 0 };
    int32_t bestDistance { 0 };

    HitProximity() = default;
    HitProximity(foundation::SPOINT query, int32_t radius, const foundation::SRECT& clip);
    // A candidate of a shape test: taken when closer than the best so far and inside clipRect.
    void offer(SObject* node, foundation::SPOINT candidate, int32_t distance);
};

// The renderer's geometry tests, as hit testing uses them: whether a character's drawn content
// under a matrix (content twips to device units) holds a point, offering the nearest outline
// point to the proximity record when one is given.
class HitGeometry {
public:
    virtual ~HitGeometry() = default;
    virtual bool hitCharacter(SObject* node, const SCharacter& character, uint16_t ratio, const foundation::MATRIX& toDevice,
        foundation::SPOINT point, HitProximity* proximity)
        = 0;
};

// The geometry tests on the movie's own records: shape outlines through the edge builder and the
// rasteriser's point test (fills only); every other character, morph shapes included, by its
// bounds.
class ShapeHitGeometry : public HitGeometry {
public:
    bool hitCharacter(SObject* node, const SCharacter& character, uint16_t ratio, const foundation::MATRIX& toDevice, foundation::SPOINT point,
        HitProximity* proximity) override;

private:
    EdgeAllocator m_edges;
};

// A box (content twips) under a matrix to device units holds the point; the nearest point of
// the box is offered to the proximity record when the point lies outside.
bool hitBox(SObject* node, const foundation::SRECT& bounds, const foundation::MATRIX& toDevice, foundation::SPOINT point,
    HitProximity* proximity);

// What scripts drew into a node holds the point: inside a fill (each fill on its own, even-odd)
// or within half a stroke's width of a stroked segment. The outlines are offered to the
// proximity record.
bool hitDrawing(SObject* node, const glimt::render::GraphicsCommandList& drawing, const foundation::MATRIX& toDevice,
    foundation::SPOINT point, HitProximity* proximity);

} // namespace movie
