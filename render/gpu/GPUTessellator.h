#pragma once

// Turns the edges of one raster fill into triangles that GL counts through the stencil buffer,
// so that a sample is inside the fill exactly when the scanline raster would count it inside.
//
// The raster decides a fill's inside by walking each sub-row from the left: every edge it
// crosses changes the fill's count (by the edge's direction for the non-zero rule, by toggling
// for the even-odd and two-fill rules), and a cell lies inside while the count is not zero. So
// an edge changes the count of exactly the cells to its right on the rows it spans. Each edge
// segment becomes the trapezoid between it and a line right of the whole fill: drawing the
// trapezoids with the stencil raised, lowered or inverted leaves every sample with the count
// the raster would give its cell, whether or not the outlines close.
//
// The raster samples sub-row j at its top (y = j) and counts a cell i as right of an edge when
// the edge crosses that row before i + 1/2; GL samples at (i + 1/2, j + 1/2). The vertices are
// moved down by half a sub-pixel, less a little so that no sample falls on a trapezoid's top or
// bottom, and right by that little so that a crossing at i + 1/2 itself counts on the raster's
// side. Curves are cut into the chords the raster steps them in.

#include "foundation/geometry/Geometry.h"
#include "render/software/CRaster.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glimt::render {

// Where GL draws a raster point (sub-pixels) so that its samples decide as the raster's
// crossings do: half a sub-pixel lower, less the nudge, and the nudge to the right (see above).
constexpr double kTessellationNudge = 1.0 / 128.0;
inline void placeForGLSamples(double x, double y, float& outX, float& outY)
{
    outX = static_cast<float>(x + kTessellationNudge);
    outY = static_cast<float>(y + 0.5 - kTessellationNudge);
}

// The triangles of one fill, in device sub-pixels: the trapezoids of edges that raise the count
// first, then those that lower it. Under the even-odd rule every trapezoid toggles and they all
// count as raising.
struct GPUTessellation {
    std::vector<float> vertices;
    uint32_t raisingVertices { 0 };
    uint32_t loweringVertices { 0 };
    bool evenOdd { false };
    // Where the fill may be inside, in sub-pixels: what a covering draw must reach.
    float coverXMin { 0 }, coverYMin { 0 }, coverXMax { 0 }, coverYMax { 0 };

    bool isEmpty() const { return raisingVertices + loweringVertices == 0; }
    size_t byteSize() const { return vertices.size() * sizeof(float); }
};

// The edges of a pass that change one fill's count.
struct GPUFillEdges {
    RColor* fill { nullptr };
    std::vector<const REdge*> edges;
    // Whether the fill counts by the non-zero rule; the two-fill and even-odd rules toggle.
    bool nonZero { false };
    // The fill is met by edges of both kinds of rule: its counts cannot be built in GL.
    bool mixedRules { false };
};

class GPUTessellator {
public:
    // Builds the triangles of the fill's edges inside area (sub-pixels): what lies outside it is
    // never drawn, so edges are cut to it (a part left of it stands on its left side; a part
    // right of it goes, and the count it would have changed back then holds up to the area's
    // right side).
    static void buildFill(const GPUFillEdges& fill, const foundation::SRECT& area, GPUTessellation& out);
    // A key of what buildFill makes of these edges in this area: equal keys, equal triangles.
    static uint64_t fillKey(const GPUFillEdges& fill, const foundation::SRECT& area);
    // Sorts the edges the raster holds for its pass by the fills they change, in paint order
    // (bottom first). A two-fill edge changes both its fills, unless they are one fill (it
    // toggles it twice).
    static std::vector<GPUFillEdges> collectFills(const CRaster& raster);
};

} // namespace glimt::render
