/*
 * Gathers one command's triangles into a flat vertex array for a single draw. The constructor
 * walks the mesh once and records the corners of each triangle that is drawn; addTriangle then
 * looks corners up by number and appends vertices in call order, so callers must add in paint
 * order. The mesh is held by reference and must outlive the builder.
 */
#include "render/gpu/GPUMeshBuilder.h"

#include <algorithm>

namespace glimt::render {

GPUMeshBuilder::GPUMeshBuilder(const TriangleMesh& mesh)
    : m_mesh(mesh)
{
    const int32_t vertexCount = int32_t(mesh.vertices.size());
    const int32_t indexCount = int32_t(mesh.indices.size());
    const int32_t triangles = indexCount ? indexCount / 3 : vertexCount / 3;
    m_corners.assign(size_t(triangles) * 3, -1);
    forEachDrawnTriangle(mesh.vertices.data(), vertexCount, mesh.indices.data(), indexCount, mesh.culling,
        [&](int32_t number, const int32_t corner[3]) { std::copy(corner, corner + 3, m_corners.begin() + number * 3); });
    clear();
}

void GPUMeshBuilder::clear()
{
    m_vertices.clear();
    // An inside-out box: the first vertex replaces both ends, and with nothing added the least
    // stays above the greatest.
    m_cover[0] = m_cover[1] = 1e30f;
    m_cover[2] = m_cover[3] = -1e30f;
}

bool GPUMeshBuilder::addTriangle(int32_t number, const GPUFillState& state)
{
    // With two triangles m_corners holds 6 entries, so number 2 gives 6 >= 6 and is refused.
    if (number < 0 || size_t(number) * 3 >= m_corners.size() || m_corners[size_t(number) * 3] < 0)
        return false;
    for (int k = 0; k < 3; ++k) {
        const foundation::SPOINT& p = m_mesh.vertices[size_t(m_corners[size_t(number) * 3 + size_t(k)])];
        float x, y;
        placeForGLSamples(p.x, p.y, x, y);
        m_vertices.push_back(x);
        m_vertices.push_back(y);
        m_vertices.insert(m_vertices.end(), state.mapping, state.mapping + 6);
        m_vertices.insert(m_vertices.end(), state.projective, state.projective + 9);
        m_cover[0] = std::min(m_cover[0], x);
        m_cover[1] = std::min(m_cover[1], y);
        m_cover[2] = std::max(m_cover[2], x);
        m_cover[3] = std::max(m_cover[3], y);
    }
    return true;
}

} // namespace glimt::render
