#pragma once

#include "render/commands/GraphicsCommandList.h"
#include "render/software/RenderNode.h"

#include <cstdint>
#include <vector>

namespace glimt::render {

// The triangles of one drawTriangles command as the raster draws them, kept with its fills for
// a painter that draws a command's triangles together (RColor::mesh): the vertices mapped into
// raster coordinates, the indices (none: the vertices taken three at a time) and the culling
// (0 none, 1 positive, -1 negative).
struct TriangleMesh {
    std::vector<foundation::SPOINT> vertices;
    std::vector<int32_t> indices;
    int32_t culling { 0 };
};

// Calls drawn(number, corners) for each triangle of a drawTriangles command that is drawn, in
// order: the number is the triangle's place among the command's triangles (index count / 3, or
// vertex count / 3 without indices); an index below 0 or at or past the vertex count ends the
// walk; with culling c, a triangle is drawn only where its cross product times c is below 0.
template <typename Drawn>
void forEachDrawnTriangle(const foundation::SPOINT* vertices, int32_t vertexCount, const int32_t* indices,
    int32_t indexCount, int32_t culling, Drawn&& drawn)
{
    int32_t triangles = indexCount ? indexCount / 3 : vertexCount / 3;
    for (int32_t t = 0; t < triangles; t++) {
        int32_t corner[3];
        bool valid = true;
        for (int k = 0; k < 3; k++) {
            corner[k] = indexCount ? indices[3 * t + k] : 3 * t + k;
            valid = valid && corner[k] >= 0 && corner[k] < vertexCount;
        }
        if (!valid)
            return;
        foundation::SPOINT a = vertices[corner[0]], b = vertices[corner[1]], c = vertices[corner[2]];
        if (culling) {
            int64_t cross = (int64_t(b.x) - a.x) * (int64_t(c.y) - b.y) - (int64_t(b.y) - a.y) * (int64_t(c.x) - b.x);
            if (!(cross * culling < 0))
                continue;
        }
        drawn(t, corner);
    }
}

// How a command list is drawn: as content, or as a mask (its strokes then add no edges).
enum class CommandListMode : uint8_t { Content, Mask };

// Draws a node's drawing commands in order into its fills and edges: fill commands become
// fills (made when their first edge comes, so a fill with no edges costs nothing), moves and
// segments become even-odd fill edges, line styles and segments stroked outlines, and the
// drawPath and drawTriangles records edges through the list's path buffer. False when
// nothing was drawn.
bool drawCommandList(const glimt::render::GraphicsCommandList& list, const DrawRequest& request, NodeDrawing& out,
    CommandListMode mode = CommandListMode::Content);

// The affine map from device pixels to bitmap pixels of a bitmap drawn on a triangle: the
// screen triangle (pixels) carries bitmap points (u × width, v × height). False for a
// triangle of no area.
bool triangleBitmapInverse(const double screen[6], const double bitmap[6], foundation::MATRIX& inverse);

// The perspective-correct map of a bitmap drawn on a triangle whose corners carry depths t
// (larger is nearer): rows for u t, v t and t over device pixels (x, y, 1), the texel being
// (u t / t, v t / t). False for a triangle of no area or a depth that is not positive.
bool perspectiveTriangleMapping(const double screen[6], const double bitmap[6], const double depth[3], double mapping[9]);

} // namespace glimt::render
