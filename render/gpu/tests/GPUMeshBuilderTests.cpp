// The triangles a mesh of a drawTriangles command holds: those the raster's walk draws (culling
// by the cross product's sign, an index out of range ending the walk, vertices three at a time
// without indices), placed for GL's samples, each vertex with its triangle's fill mapping.
#include "render/gpu/GPUMeshBuilder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace glimt::render;

namespace {

// Triangle numbers that addTriangle takes, of the first count.
std::vector<int32_t> addedTriangles(const TriangleMesh& mesh, int32_t count)
{
    GPUMeshBuilder builder(mesh);
    GPUFillState state;
    std::vector<int32_t> added;
    for (int32_t number = -1; number < count; ++number) {
        if (builder.addTriangle(number, state))
            added.push_back(number);
    }
    EXPECT_EQ(builder.vertexCount(), 3 * added.size());
    return added;
}

} // namespace

TEST(GPUMeshBuilder, HoldsTheTrianglesTheRastersWalkDraws)
{
    // Vertices 0, 1, 2 wind one way (cross product above zero on the raster's rows, y down),
    // 0, 2, 1 the other; 0, 1, 3 lie on a line (cross product zero).
    const std::vector<foundation::SPOINT> vertices { { 0, 0 }, { 40, 0 }, { 40, 40 }, { 80, 0 } };
    struct Case {
        const char* name;
        std::vector<int32_t> indices;
        int32_t culling;
        std::vector<int32_t> drawn;
    };
    const Case cases[] = {
        { "no culling", { 0, 1, 2, 0, 2, 1, 0, 1, 3 }, 0, { 0, 1, 2 } },
        { "positive culling draws a negative cross product only", { 0, 1, 2, 0, 2, 1, 0, 1, 3 }, 1, { 1 } },
        { "negative culling draws a positive cross product only", { 0, 1, 2, 0, 2, 1, 0, 1, 3 }, -1, { 0 } },
        { "an index out of range ends the walk", { 0, 1, 2, 0, 4, 1, 0, 2, 1 }, 0, { 0 } },
        { "a negative index ends the walk", { 0, 2, 1, -1, 1, 2, 0, 1, 2 }, 0, { 0 } },
        { "indices beyond whole triangles are left", { 0, 1, 2, 0, 2 }, 0, { 0 } },
        { "without indices the vertices go three at a time", {}, 0, { 0 } },
    };
    for (const Case& c : cases) {
        TriangleMesh mesh { vertices, c.indices, c.culling };
        EXPECT_EQ(addedTriangles(mesh, 4), c.drawn) << c.name;
    }
}

TEST(GPUMeshBuilder, VerticesArePlacedForGLsSamplesWithTheirTrianglesMapping)
{
    TriangleMesh mesh { { { 8, 4 }, { 20, 4 }, { 8, 30 }, { 20, 30 } }, { 0, 1, 2, 1, 3, 2 }, 0 };
    GPUMeshBuilder builder(mesh);
    GPUFillState first, second;
    for (int i = 0; i < 6; ++i) {
        first.mapping[i] = float(i + 1);
        second.mapping[i] = float(10 * (i + 1));
    }
    for (int i = 0; i < 9; ++i)
        second.projective[i] = float(100 + i);
    ASSERT_TRUE(builder.addTriangle(1, second));
    ASSERT_TRUE(builder.addTriangle(0, first));
    ASSERT_EQ(builder.vertexCount(), 6u);
    const std::vector<float>& v = builder.vertices();
    const int stride = GPUMeshBuilder::kFloatsPerVertex;
    // Triangle 1 first, as added: corners 1, 3, 2.
    const foundation::SPOINT order[] = { { 20, 4 }, { 20, 30 }, { 8, 30 }, { 8, 4 }, { 20, 4 }, { 8, 30 } };
    for (int k = 0; k < 6; ++k) {
        float x, y;
        placeForGLSamples(order[k].x, order[k].y, x, y);
        EXPECT_EQ(v[size_t(k * stride)], x) << k;
        EXPECT_EQ(v[size_t(k * stride + 1)], y) << k;
        const GPUFillState& state = k < 3 ? second : first;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(v[size_t(k * stride + 2 + i)], state.mapping[i]) << k;
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(v[size_t(k * stride + 8 + i)], state.projective[i]) << k;
    }
    EXPECT_FLOAT_EQ(builder.cover()[0], 8 + 1.0f / 128);
    EXPECT_FLOAT_EQ(builder.cover()[3], 30 + 0.5f - 1.0f / 128);
    builder.clear();
    EXPECT_EQ(builder.vertexCount(), 0u);
}
