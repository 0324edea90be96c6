#pragma once

// The triangles of one drawTriangles command as GL draws them together, in one draw, instead of
// each triangle's fill counted through the stencil and covered by a quad.
//
// A triangle's fill is inside exactly where the triangle is, and each triangle paints above
// the ones before it: drawn in order as GL triangles, placed as the tessellator places the
// raster's points (placeForGLSamples), they cover the samples the raster's crossings cover and
// blend in the raster's order. Every vertex carries its triangle's fill mapping (a bitmap's
// texels, or its projective map in perspective, made from the uvt values), which the fill
// program takes flat across the triangle in place of the uniform a single fill sets.

#include "render/gpu/GPUDrawingContext.h"
#include "render/software/CommandListRenderer.h"

#include <cstdint>
#include <vector>

namespace glimt::render {

class GPUMeshBuilder {
public:
    // A vertex: x, y in sub-pixels, then its triangle's fill mapping (GPUFillState::mapping,
    // six floats) and projective rows (GPUFillState::projective, nine).
    static constexpr int32_t kFloatsPerVertex = 17;

    // Walks the command's triangles (its mapped vertices, indices and culling) as the raster
    // walks them: those it draws can be added.
    explicit GPUMeshBuilder(const TriangleMesh& mesh);

    // Adds the command's triangle of that number, painted by state; false when the walk draws
    // no such triangle (culled, after an index out of range, or beyond the command's).
    bool addTriangle(int32_t number, const GPUFillState& state);
    // Starts a new mesh of the same command's triangles.
    void clear();

    const std::vector<float>& vertices() const { return m_vertices; }
    uint32_t vertexCount() const { return uint32_t(m_vertices.size() / kFloatsPerVertex); }
    // Where the triangles may cover samples, in sub-pixels: x and y least, x and y greatest.
    const float* cover() const { return m_cover; }

private:
    const TriangleMesh& m_mesh;
    // The corners (vertex numbers) of each triangle the walk draws, -1 for one it does not.
    std::vector<int32_t> m_corners;
    std::vector<float> m_vertices;
    float m_cover[4] {};
};

} // namespace glimt::render
