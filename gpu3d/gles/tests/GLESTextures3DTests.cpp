#include "gpu3d/gles/GLESContext3D.h"
#include "gpu3d/gles/tests/GLESTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

using namespace glimt::gpu3d;
using namespace glimt::gpu3d::testing;

namespace {

// Bytes of 16-bit values, little-endian.
std::vector<uint8_t> words(std::initializer_list<uint16_t> values)
{
    std::vector<uint8_t> bytes;
    for (uint16_t value : values) {
        bytes.push_back(uint8_t(value));
        bytes.push_back(uint8_t(value >> 8));
    }
    return bytes;
}

// Bytes of 32-bit floats.
std::vector<uint8_t> floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// The largest difference of one channel between the read-back and the quarters.
int worstDifference(const std::vector<uint32_t>& pixels, const uint32_t (&quarters)[2][2])
{
    int worst = 0;
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            worst = std::max(worst, largestChannelDifference(pixels[y * 64 + x], quarters[y / 32][x / 32]));
        }
    }
    return worst;
}

} // namespace

// Each format keeps its texels: the quad scene's 2 x 2 texture in the format, filled from bytes of
// the format's own layout (red, green, blue and white texels), and from 32-bit BGRA pixels of
// values each format can hold (converted on upload; 565 keeps 5 and 6 bits of each channel, so
// it comes within a step of 5 bits).
TEST(GLESTextures3D, EachFormatKeepsItsTexels)
{
    std::string reason;
    QuadScene scene(reason);
    if (!scene.context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    const uint8_t bgra[] = { 0x33, 0x99, 0xCC, 0xFF, 0xCC, 0x33, 0x99, 0xFF, 0x99, 0xCC, 0x33, 0xFF, 0, 0, 0, 0xFF };
    const uint32_t fromBgra[2][2] = { { 0xFFCC9933u, 0xFF9933CCu }, { 0xFF33CC99u, 0xFF000000u } };
    struct Case {
        const char* name;
        uint32_t format;
        std::vector<uint8_t> bytes;
        int bgraTolerance;
    };
    const Case cases[] = {
        { "bgra", TextureFormatBgra, { 0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255 }, 0 },
        { "bgrPacked565", TextureFormatBgrPacked565, words({ 0xF800, 0x07E0, 0x001F, 0xFFFF }), 4 },
        // Alpha in the top nibble, then red, green and blue.
        { "bgraPacked4444", TextureFormatBgraPacked4444, words({ 0xFF00, 0xF0F0, 0xF00F, 0xFFFF }), 0 },
        { "rgbaHalfFloat", TextureFormatRgbaHalfFloat,
            words({ 0x3C00, 0, 0, 0x3C00, 0, 0x3C00, 0, 0x3C00, 0, 0, 0x3C00, 0x3C00, 0x3C00, 0x3C00, 0x3C00, 0x3C00 }), 1 },
        { "rgbaFloat", TextureFormatRgbaFloat, floats({ 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1 }), 1 },
    };
    for (const Case& c : cases) {
        auto* texture = scene.held.operator()<GLESTexture3D>(scene.context->createTexture(2, 2, c.format, false, 0));
        size_t rowBytes = c.bytes.size() / 2;
        ASSERT_TRUE(texture->upload(0, c.bytes.data(), rowBytes, c.format, 2, 2)) << c.name;
        ASSERT_TRUE(texture->upload(1, c.bytes.data(), rowBytes, c.format, 2, 2)) << c.name;
        ASSERT_TRUE(scene.context->setTextureAt(0, texture));
        std::vector<uint32_t> pixels = scene.draw();
        EXPECT_EQ(worstDifference(pixels, kTexelQuarters), 0)
            << c.name << " from its bytes: " << std::hex << pixels[0] << " " << pixels[63] << " " << pixels[63 * 64];

        ASSERT_TRUE(texture->upload(0, bgra, 8, TextureFormatBgra, 2, 2)) << c.name;
        pixels = scene.draw();
        EXPECT_LE(worstDifference(pixels, fromBgra), c.bgraTolerance)
            << c.name << " from BGRA: " << std::hex << pixels[0] << " " << pixels[63] << " " << pixels[63 * 64];
    }
}

// Pixels of another size than the level are cropped to it, and padded with transparent black
// where they do not reach.
TEST(GLESTextures3D, ASmallerSourceIsPaddedWithZeros)
{
    std::string reason;
    QuadScene scene(reason);
    if (!scene.context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    auto* texture = scene.held.operator()<GLESTexture3D>(scene.context->createTexture(4, 4, TextureFormatBgra, false, 0));
    const uint8_t white[4] = { 255, 255, 255, 255 };
    ASSERT_TRUE(texture->upload(0, white, 4, TextureFormatBgra, 1, 1));
    for (uint32_t level = 1; level < 3; ++level)
        ASSERT_TRUE(texture->upload(level, white, 4, TextureFormatBgra, 1, 1));
    ASSERT_TRUE(scene.context->setTextureAt(0, texture));
    std::vector<uint32_t> pixels = scene.draw();
    int wrong = 0;
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x)
            wrong += pixels[y * 64 + x] != (x < 16 && y < 16 ? 0xFFFFFFFFu : 0u);
    }
    EXPECT_EQ(wrong, 0) << std::hex << pixels[0] << " " << pixels[20];
}

// A triangle over the lower left half drawn into a texture shows the same way up as drawn into
// the back buffer when the texture is then drawn over the back buffer, and each culling mode
// removes the same triangle in both.
TEST(GLESTextures3D, DrawsIntoTexturesTheSameWayUpAsIntoTheBackBuffer)
{
    std::string reason;
    QuadScene scene(reason);
    if (!scene.context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    GLESContext3D& context = *scene.context;
    GLESProgram3D* flat = makeProgram(context, scene.held, "mov op, va0", "mov oc, fc0");
    ASSERT_NE(flat, nullptr);
    const float corners[] = { -1, -1, 1, -1, -1, 1 };
    auto* triangle = scene.held.operator()<GLESVertexBuffer3D>(context.createVertexBuffer(3, 2, 0, 0));
    ASSERT_TRUE(triangle->upload(corners, 0, 3));
    const uint16_t order[] = { 0, 1, 2 };
    auto* indices = scene.held.operator()<GLESIndexBuffer3D>(context.createIndexBuffer(3, 0));
    ASSERT_TRUE(indices->upload(order, 0, 3));
    auto* target = scene.held.operator()<GLESTexture3D>(context.createTexture(64, 64, TextureFormatBgra, true, 0));
    const float green[4] = { 0, 1, 0, 1 };

    // Red with the green triangle into the texture or the back buffer.
    auto drawTriangle = [&](GLESTexture3D* into, uint32_t culling) {
        context.setTextureAt(0, nullptr);
        if (into)
            EXPECT_TRUE(context.setRenderToTexture(into, false, 0, 0, 0));
        else
            context.setRenderToBackBuffer();
        context.setProgram(flat);
        context.setVertexBufferAt(0, triangle, 0, StreamFloat2);
        context.setVertexBufferAt(1, nullptr, 0, 0);
        context.setProgramConstants(1, green, 0, 1);
        context.setCulling(culling);
        EXPECT_TRUE(context.clear(1, 0, 0, 1, 1, 0, ClearAll));
        EXPECT_TRUE(context.drawTriangles(indices, -1, 0));
        context.setCulling(FaceNone);
    };
    auto readBack = [&] {
        std::vector<uint32_t> pixels(64 * 64);
        EXPECT_TRUE(context.drawToBitmapData({ pixels.data(), 64, 64, 64, 1 }));
        return pixels;
    };
    for (uint32_t culling : { FaceNone, FaceFront, FaceBack }) {
        drawTriangle(nullptr, culling);
        std::vector<uint32_t> direct = readBack();
        drawTriangle(target, culling);
        context.setRenderToBackBuffer();
        context.setProgram(scene.program);
        context.setVertexBufferAt(0, scene.vertexBuffer, 0, StreamFloat2);
        context.setVertexBufferAt(1, scene.vertexBuffer, 2, StreamFloat2);
        context.setTextureAt(0, target);
        std::vector<uint32_t> shown = scene.draw();
        int differing = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            differing += shown[i] != direct[i];
        EXPECT_EQ(differing, 0) << "culling " << culling << ": " << std::hex << direct[63 * 64] << " " << shown[63 * 64];
    }
    // Without culling the triangle covers the lower left half: green below the diagonal.
    drawTriangle(nullptr, FaceNone);
    std::vector<uint32_t> direct = readBack();
    EXPECT_EQ(direct[63 * 64], 0xFF00FF00u);
    EXPECT_EQ(direct[63], 0xFFFF0000u);
}

// Each face of a cube texture is sampled in its direction (+x, -x, +y, -y, +z, -z), from
// uploaded pixels and from a face drawn into.
TEST(GLESTextures3D, CubeFacesAreSampledInTheirDirections)
{
    std::string reason;
    QuadScene scene(reason);
    if (!scene.context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    GLESContext3D& context = *scene.context;
    GLESProgram3D* lookup = makeProgram(context, scene.held, "mov op, va0",
        "mov ft1, fc0\ntex ft0, ft1, fs0 <cube,nearest,mipnone,clamp>\nmov oc, ft0");
    ASSERT_NE(lookup, nullptr);
    auto* cube = scene.held.operator()<GLESCubeTexture3D>(context.createCubeTexture(4, TextureFormatBgra, true, 0));
    const uint32_t colours[6] = { 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu };
    for (uint32_t face = 0; face < 6; ++face) {
        std::vector<uint32_t> pixels(16, colours[face]);
        for (uint32_t level = 0; level < 3; ++level) {
            ASSERT_TRUE(cube->upload(face, level, reinterpret_cast<const uint8_t*>(pixels.data()), 16,
                TextureFormatBgra, 4, 4));
        }
    }
    const float directions[6][4] = { { 1, 0, 0, 1 }, { -1, 0, 0, 1 }, { 0, 1, 0, 1 }, { 0, -1, 0, 1 }, { 0, 0, 1, 1 },
        { 0, 0, -1, 1 } };
    auto sample = [&](uint32_t face) {
        context.setRenderToBackBuffer();
        context.setProgram(lookup);
        context.setVertexBufferAt(1, nullptr, 0, 0);
        context.setTextureAt(0, cube);
        context.setProgramConstants(1, directions[face], 0, 1);
        std::vector<uint32_t> pixels = scene.draw();
        return pixels[32 * 64 + 32];
    };
    for (uint32_t face = 0; face < 6; ++face)
        EXPECT_EQ(sample(face), colours[face]) << "face " << face;

    context.setTextureAt(0, nullptr);
    ASSERT_TRUE(context.setRenderToTexture(cube, false, 3, 0, 0));
    EXPECT_TRUE(context.clear(0.5f, 0.5f, 0.5f, 1, 1, 0, ClearAll));
    EXPECT_EQ(sample(3), 0xFF808080u) << "the face drawn into";
    EXPECT_EQ(sample(2), colours[2]) << "the face across from it";
}

// A rectangle texture of any size has one level and is sampled over its whole size.
TEST(GLESTextures3D, RectangleTexturesOfAnySize)
{
    std::string reason;
    QuadScene scene(reason);
    if (!scene.context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    GLESContext3D& context = *scene.context;
    struct Case {
        const char* name;
        uint32_t format;
        std::vector<uint8_t> bytes;
    };
    // Three by two texels: red, green, blue over white, black, red.
    const uint32_t expected[6] = { 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF000000u, 0xFFFF0000u };
    const Case cases[] = {
        { "bgra", TextureFormatBgra,
            { 0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 255 } },
        { "bgrPacked565", TextureFormatBgrPacked565, words({ 0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0xF800 }) },
    };
    for (const Case& c : cases) {
        auto* texture = scene.held.operator()<GLESRectangleTexture3D>(context.createRectangleTexture(3, 2, c.format, false));
        ASSERT_TRUE(texture->upload(c.bytes.data(), c.bytes.size() / 2, c.format, 3, 2)) << c.name;
        ASSERT_TRUE(context.setTextureAt(0, texture)) << c.name;
        std::vector<uint32_t> pixels = scene.draw();
        for (uint32_t i = 0; i < 6; ++i) {
            uint32_t x = (2 * (i % 3) + 1) * 64 / 6, y = (2 * (i / 3) + 1) * 16;
            EXPECT_EQ(pixels[y * 64 + x], expected[i]) << c.name << " texel " << i;
        }
    }
    auto* compressed = scene.held.operator()<GLESRectangleTexture3D>(context.createRectangleTexture(4, 4, TextureFormatBgra, false));
    const std::vector<uint8_t> block(8);
    EXPECT_FALSE(compressed->upload(block.data(), 8, TextureFormatCompressed, 4, 4)) << "block data is refused";
}
