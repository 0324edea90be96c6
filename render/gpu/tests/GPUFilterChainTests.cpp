// Filters run in GL over a cache's texture against the processor's filters over the same words:
// equal word for word.
#include "platform/gl/PlatformGLContext.h"
#include "render/gpu/GLStateRecord.h"
#include "render/gpu/GPUFilterChain.h"
#include "render/software/BitmapFilterImpl.h"
#include "render/software/SurfaceFilters.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace glimt::render;

namespace {

// Premultiplied words over every alpha, with colours at and below it (and a few above it,
// which no renderer makes but a bitmap may hold), 256 x 64.
std::vector<uint32_t> filterChainTestWords(int32_t width, int32_t height)
{
    std::vector<uint32_t> words(size_t(width) * size_t(height));
    uint32_t seed = 12345;
    for (size_t i = 0; i < words.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        uint32_t alpha = uint32_t(i % 256);
        uint32_t limit = (i / 256) % 16 == 15 ? 255 : alpha;
        uint32_t red = (seed >> 8) % (limit + 1), green = (seed >> 16) % (limit + 1), blue = (seed >> 4) % (limit + 1);
        words[i] = alpha << 24 | red << 16 | green << 8 | blue;
    }
    words[3] = 0;
    return words;
}

std::unique_ptr<BitmapFilterImpl> colourMatrix(std::array<float, 20> matrix)
{
    FilterRecord record;
    record.kind = FilterKind::ColorMatrix;
    record.matrix = matrix;
    return BitmapFilterImpl::fromRecord(record);
}

} // namespace

// Colour matrices that only scale alpha, that run in fixed point with offsets, negative
// weights and saturation, and a chain of two over growing stages, on every alpha: GL gives the
// processor's words; outside a stage the words are cleared. A matrix the processor runs in
// doubles is left to it.
TEST(GPUFilterChain, ColourMatricesGiveTheProcessorsWords)
{
    std::string reason;
    auto gl = glimt::platform::createHeadlessGLContext(reason, 3);
    if (!gl || gl->glesMajorVersion() < 3)
        GTEST_SKIP() << "no GL ES 3: " << reason;
    ASSERT_TRUE(gl->makeCurrent());
    const int32_t width = 256, height = 64;
    const std::vector<uint32_t> words = filterChainTestWords(width, height);

    struct Case {
        const char* name;
        std::vector<std::array<float, 20>> matrices;
        std::vector<foundation::SRECT> stages;
    };
    const std::array<float, 20> halfAlpha { 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 0 };
    const std::array<float, 20> sepia { 0.393f, 0.769f, 0.189f, 0, 12, 0.349f, 0.686f, 0.168f, 0, -8, 0.272f, 0.534f,
        0.131f, 0, 0, 0, 0, 0, 0.8f, 20 };
    const std::array<float, 20> inverted { -1, 0, 0, 0, 255, 0, -1, 0, 0, 255, 0, 0, -1, 0, 255, 0, 0, 0, 1, 0 };
    const std::array<float, 20> saturating { 2.5f, 0.25f, 0, 0, 30, 0, 3, 0, 0, -40, 0.5f, 0, 1.5f, 0.2f, 0, 0, 0, 0,
        1.75f, 0 };
    const Case cases[] = {
        { "alpha scaled", { halfAlpha }, { { 0, width, 0, height } } },
        { "sepia with offsets", { sepia }, { { 0, width, 0, height } } },
        { "inverted", { inverted }, { { 0, width, 0, height } } },
        { "saturating", { saturating }, { { 0, width, 0, height } } },
        { "sepia over part", { sepia }, { { 10, 200, 5, 50 } } },
        { "two, the first over part", { sepia, inverted }, { { 10, 200, 5, 50 }, { 0, 220, 0, 60 } } },
    };
    GLStateRecord state;
    GPUFilterChain chain(state);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    state.bindTexture(0, texture);
    // One level, fetched by texel: complete without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<BitmapFilterImpl>> owned;
        std::vector<SurfaceFilter*> filters;
        for (const auto& matrix : c.matrices) {
            owned.push_back(colourMatrix(matrix));
            filters.push_back(owned.back().get());
        }
        ASSERT_TRUE(GPUFilterChain::runsInGL(filters, filters.size())) << c.name;
        state.bindTexture(0, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, words.data());
        ASSERT_TRUE(chain.run(texture, width, height, filters, c.stages, reason)) << c.name << ": " << reason;

        std::vector<uint32_t> expected = words;
        foundation::SRECT input { 0, width, 0, height };
        for (size_t i = 0; i < filters.size(); ++i) {
            applyFilterStage(*filters[i], reinterpret_cast<uint8_t*>(expected.data()), width * 4, width, height, input,
                c.stages[i], {}, nullptr);
            input = c.stages[i];
        }
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        state.bindFramebuffer(framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        std::vector<uint32_t> drawn(words.size());
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
        state.bindFramebuffer(0);
        state.forgetFramebuffer(framebuffer);
        glDeleteFramebuffers(1, &framebuffer);
        int wrong = 0;
        for (size_t i = 0; i < drawn.size(); ++i) {
            if (drawn[i] != expected[i] && wrong++ < 4)
                ADD_FAILURE() << c.name << " at " << i << ": from " << std::hex << words[i] << " GL " << drawn[i]
                              << ", the processor " << expected[i];
        }
        EXPECT_EQ(wrong, 0) << c.name;
    }
    state.forgetTexture(texture);
    glDeleteTextures(1, &texture);

    std::vector<std::unique_ptr<BitmapFilterImpl>> owned;
    owned.push_back(colourMatrix({ 1e6f, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0 }));
    std::vector<SurfaceFilter*> doubles { owned.back().get() };
    EXPECT_FALSE(GPUFilterChain::runsInGL(doubles, 1));
}
