#include "render/gpu/GLStagePresenter.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace glimt::render;

namespace {

// A renderbuffer of a context sharing with the presenter's, cleared to one colour, as a 3D
// back buffer is.
struct SharedBackBuffer {
    std::unique_ptr<glimt::platform::PlatformGLContext> gl;
    GLuint renderbuffer { 0 };

    bool make(const glimt::platform::PlatformGLContext& display, int32_t width, int32_t height, float r, float g, float b)
    {
        std::string reason;
        gl = glimt::platform::createHeadlessGLContext(reason, 3, &display);
        if (!gl || !gl->makeCurrent())
            return false;
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        glClearColor(r, g, b, 0.25f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDeleteFramebuffers(1, &framebuffer);
        glFinish();
        return glGetError() == GL_NO_ERROR;
    }
};

uint32_t rgbaAt(const std::vector<uint8_t>& rgba, int32_t width, int32_t x, int32_t y)
{
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Premultiplied source over an opaque destination, channel by channel, as 0xFFRRGGBB.
uint32_t over(uint32_t source, uint32_t destination)
{
    uint32_t alpha = source >> 24;
    uint32_t out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t s = (source >> shift) & 0xFF, d = (destination >> shift) & 0xFF;
        out |= std::min<uint32_t>(255, s + (d * (255 - alpha) + 127) / 255) << shift;
    }
    return out;
}

bool within(uint32_t a, uint32_t b, int levels)
{
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > levels)
            return false;
    }
    return true;
}

} // namespace

// The picture's alpha lets the 3D layer (placed at 2,1 and scaled from 4x4 to 4x6) and the
// background through; the layer's own alpha never reaches the frame; the first row of the
// picture is the frame's top.
TEST(GLStagePresenter, CompositesThePictureOverTheLayerAndTheBackground)
{
    std::string reason;
    std::unique_ptr<GLStagePresenter> presenter = GLStagePresenter::createHeadless(reason);
    if (!presenter)
        GTEST_SKIP() << "no GL ES 3: " << reason;
    ASSERT_TRUE(presenter->resize(8, 8));
    SharedBackBuffer green;
    ASSERT_TRUE(green.make(presenter->context(), 4, 4, 0, 1, 0));

    const uint32_t background = 0x808080;
    const uint32_t columns[8] = { 0, 0x80800000, 0xFF0000FF, 0x40102030, 0, 0x80008000, 0xFFFFFFFF, 0x20202020 };
    std::vector<uint32_t> pixels(8 * 10, 0xDEADBEEF); // rows of 10 pixels: the last two are not the picture's
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x)
            pixels[size_t(y) * 10 + x] = y == 0 ? 0xFFFF00FF : columns[x];
    }
    StagePicture picture { pixels.data(), 8, 8, 10 };
    std::vector<SharedLayer> layers { { green.renderbuffer, 4, 4, { 2, 6, 1, 7 }, 0, {} } };
    ASSERT_TRUE(presenter->present(picture, background, layers, computeDisplayLayout(8, 8, false, {})));
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(presenter->readPixels(rgba));
    ASSERT_EQ(rgba.size(), 8u * 8 * 4);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            bool inLayer = x >= 2 && x < 6 && y >= 1 && y < 7;
            uint32_t beneath = inLayer ? 0xFF00FF00 : 0xFF000000 | background;
            uint32_t expected = over(y == 0 ? 0xFFFF00FF : columns[x], beneath);
            EXPECT_TRUE(within(rgbaAt(rgba, 8, x, y), expected, 1))
                << x << "," << y << ": " << std::hex << rgbaAt(rgba, 8, x, y) << " != " << expected;
        }
    }
}
