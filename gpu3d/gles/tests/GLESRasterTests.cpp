// The back end's rasterisation against a reference computed with numpy (make_raster_table.py):
// which pixel centres each triangle covers, ties on shared edges going to exactly one triangle,
// and the corners' colours interpolated at each centre.

#include "gpu3d/gles/tests/GLESTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace glimt::gpu3d;
using namespace glimt::gpu3d::testing;

namespace {

constexpr uint32_t kRasterSize = 32;

struct RasterCase {
    std::string name;
    std::vector<float> vertices; // x, y, red, green, blue, alpha
    std::vector<uint32_t> pixels;
};

std::vector<RasterCase> readRasterTable()
{
    std::vector<RasterCase> cases;
    std::ifstream table(GLIMT_GPU3D_GLES_TEST_DIR "/raster_table.txt");
    std::string line;
    while (std::getline(table, line)) {
        if (line.rfind("case ", 0) == 0) {
            cases.push_back({ line.substr(5), {}, {} });
        } else if (line.rfind("v ", 0) == 0 && !cases.empty()) {
            std::istringstream values(line.substr(2));
            float value;
            while (values >> value)
                cases.back().vertices.push_back(value);
        } else if (line == "rows" && !cases.empty()) {
            for (uint32_t row = 0; row < kRasterSize && std::getline(table, line); ++row) {
                std::istringstream words(line);
                std::string word;
                while (words >> word)
                    cases.back().pixels.push_back(uint32_t(std::stoul(word, nullptr, 16)));
            }
        }
    }
    return cases;
}

} // namespace

// Each case's triangles drawn with additive blending over black: a pixel two triangles both
// claimed would show their sum. Coverage must match exactly; a colour may be a level off, as
// the rasteriser interpolates in floats of its own.
TEST(GLESRaster, TrianglesCoverThePixelsTheReferenceGives)
{
    std::vector<RasterCase> cases = readRasterTable();
    ASSERT_GE(cases.size(), 4u) << "raster_table.txt";
    std::string reason;
    std::unique_ptr<GLESContext3D> context = makeContext(reason);
    if (!context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    Held held;
    ASSERT_TRUE(context->configureBackBuffer(kRasterSize, kRasterSize, 0, false));
    GLESProgram3D* program = makeProgram(*context, held, "mov op, va0\nmov v0, va1", "mov oc, v0");
    ASSERT_NE(program, nullptr);
    context->setProgram(program);
    context->setBlendFactors(1, 1);
    for (const RasterCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.vertices.size() % 18, 0u);
        ASSERT_EQ(c.pixels.size(), size_t(kRasterSize * kRasterSize));
        uint32_t count = uint32_t(c.vertices.size() / 6);
        auto* vertices = held.operator()<GLESVertexBuffer3D>(context->createVertexBuffer(count, 6, 0, 0));
        ASSERT_TRUE(vertices->upload(c.vertices.data(), 0, count));
        std::vector<uint16_t> order(count);
        for (uint32_t i = 0; i < count; ++i)
            order[i] = uint16_t(i);
        auto* indices = held.operator()<GLESIndexBuffer3D>(context->createIndexBuffer(count, 0));
        ASSERT_TRUE(indices->upload(order.data(), 0, count));
        context->setVertexBufferAt(0, vertices, 0, StreamFloat2);
        context->setVertexBufferAt(1, vertices, 2, StreamFloat4);
        ASSERT_TRUE(context->clear(0, 0, 0, 1, 1, 0, ClearAll));
        ASSERT_TRUE(context->drawTriangles(indices, -1, 0));
        std::vector<uint32_t> pixels(kRasterSize * kRasterSize);
        ASSERT_TRUE(context->drawToBitmapData({ pixels.data(), kRasterSize, kRasterSize, kRasterSize, 1 }));
        int covered = 0, coverageWrong = 0, colourWrong = 0;
        std::ostringstream first;
        for (uint32_t i = 0; i < kRasterSize * kRasterSize; ++i) {
            bool expectedCovered = (c.pixels[i] & 0xFFFFFF) != 0;
            covered += expectedCovered;
            coverageWrong += expectedCovered != ((pixels[i] & 0xFFFFFF) != 0);
            int difference = largestChannelDifference(pixels[i], c.pixels[i]);
            colourWrong += difference > 1;
            if (difference > 1 && first.str().empty())
                first << std::hex << "first at " << std::dec << i % kRasterSize << "," << i / kRasterSize << std::hex << ": "
                      << pixels[i] << " where " << c.pixels[i] << " was expected";
        }
        EXPECT_GT(covered, 20);
        EXPECT_EQ(coverageWrong, 0) << first.str();
        EXPECT_EQ(colourWrong, 0) << first.str();
    }
}
