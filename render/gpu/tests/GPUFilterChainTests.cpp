// Filters run in GL over a cache's texture against the processor's filters over the same words:
// equal word for word.
#include "platform/gl/PlatformGLContext.h"
#include "render/gpu/GLStateRecord.h"
#include "render/gpu/GPUFilterChain.h"
#include "render/software/BitmapFilterImpl.h"
#include "render/software/SurfaceFilters.h"

#include "bitmap/Canvas.h"
#include "bitmap/ShaderGLSL.h"
#include "bitmap/ShaderProgram.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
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

// The texture's words, read through a framebuffer of its own.
std::vector<uint32_t> gpuTextureWords(GLStateRecord& state, GLuint texture, int32_t width, int32_t height)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    state.bindFramebuffer(framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint32_t> drawn(size_t(width) * size_t(height));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
    state.bindFramebuffer(0);
    state.forgetFramebuffer(framebuffer);
    glDeleteFramebuffers(1, &framebuffer);
    return drawn;
}

// How many words GL drew other than the processor's, the first few reported with the word
// they were made from.
int gpuWordDifferences(const std::vector<uint32_t>& drawn, const std::vector<uint32_t>& expected,
    const std::vector<uint32_t>& words, int32_t width, const std::string& name)
{
    int wrong = 0;
    for (size_t i = 0; i < drawn.size() && i < expected.size(); ++i) {
        if (drawn[i] != expected[i] && wrong++ < 4)
            ADD_FAILURE() << name << " at " << i % size_t(width) << "," << i / size_t(width) << ": from " << std::hex
                          << words[i] << " GL " << drawn[i] << ", the processor " << expected[i];
    }
    return wrong;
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
        ASSERT_TRUE(chain.run(texture, width, height, filters, { 0, width, 0, height }, c.stages, {}, reason)) << c.name << ": " << reason;

        std::vector<uint32_t> expected = words;
        foundation::SRECT input { 0, width, 0, height };
        for (size_t i = 0; i < filters.size(); ++i) {
            applyFilterStage(*filters[i], reinterpret_cast<uint8_t*>(expected.data()), width * 4, width, height, input,
                c.stages[i], {}, nullptr);
            input = c.stages[i];
        }
        EXPECT_EQ(gpuWordDifferences(gpuTextureWords(state, texture, width, height), expected, words, width, c.name), 0)
            << c.name;
    }
    state.forgetTexture(texture);
    glDeleteTextures(1, &texture);

    std::vector<std::unique_ptr<BitmapFilterImpl>> owned;
    owned.push_back(colourMatrix({ 1e6f, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0 }));
    std::vector<SurfaceFilter*> doubles { owned.back().get() };
    EXPECT_FALSE(GPUFilterChain::runsInGL(doubles, 1));
}

namespace {

// A cache's words: a disc with a soft edge left of the middle and noise of every alpha right of
// it, within input only, colours at or below alpha.
std::vector<uint32_t> filterChainCacheWords(int32_t width, int32_t height, const foundation::SRECT& input)
{
    std::vector<uint32_t> words(size_t(width) * size_t(height), 0);
    uint32_t seed = 777;
    const double cx = input.xmin + (input.xmax - input.xmin) * 0.35, cy = (input.ymin + input.ymax) * 0.5;
    const double radius = std::min(input.xmax - input.xmin, input.ymax - input.ymin) * 0.3;
    const int32_t noiseFrom = input.xmin + (input.xmax - input.xmin) * 2 / 3;
    for (int32_t y = input.ymin; y < input.ymax; ++y) {
        for (int32_t x = input.xmin; x < input.xmax; ++x) {
            seed = seed * 1103515245u + 12345u;
            uint32_t alpha;
            if (x >= noiseFrom) {
                alpha = (seed >> 9) % 256;
            } else {
                double edge = (radius - std::hypot(x + 0.5 - cx, y + 0.5 - cy)) * 64;
                alpha = uint32_t(std::clamp(edge, 0.0, 255.0));
            }
            uint32_t red = (seed >> 8) % (alpha + 1), green = (seed >> 16) % (alpha + 1);
            uint32_t blue = (seed >> 4) % (alpha + 1);
            words[size_t(y) * size_t(width) + size_t(x)] = alpha << 24 | red << 16 | green << 8 | blue;
        }
    }
    return words;
}

// Runs one filter over a cache of width x height as the renderer lays it out (the input the
// chain leaves room for, its stages) in GL and on the processor; the count of words that
// differ, the first few reported.
int gpuChainDifferences(GLStateRecord& state, GPUFilterChain& chain, const FilterRecord& record, int32_t width,
    int32_t height, FilterScale scale, const char* name, const foundation::SRECT* givenInput = nullptr,
    const foundation::SRECT* givenStage = nullptr)
{
    std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(record);
    std::vector<SurfaceFilter*> filters { filter.get() };
    EXPECT_TRUE(GPUFilterChain::runsInGL(filters, 1)) << name;
    foundation::SRECT input = givenInput ? *givenInput : filterChainInput(filters, width, height, scale);
    std::vector<foundation::SRECT> stages
        = givenStage ? std::vector<foundation::SRECT> { *givenStage } : filterChainStages(filters, input, scale);
    EXPECT_FALSE(input.isEmpty()) << name;
    EXPECT_EQ(stages.size(), 1u) << name;
    const std::vector<uint32_t> words = filterChainCacheWords(width, height, input);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    state.bindTexture(0, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, words.data());
    std::string reason;
    EXPECT_TRUE(chain.run(texture, width, height, filters, input, stages, scale, reason)) << name << ": " << reason;
    const std::vector<uint32_t> drawn = gpuTextureWords(state, texture, width, height);
    state.forgetTexture(texture);
    glDeleteTextures(1, &texture);

    std::vector<uint32_t> expected = words;
    for (size_t i = 0; i < stages.size(); ++i) {
        applyFilterStage(*filters[i], reinterpret_cast<uint8_t*>(expected.data()), width * 4, width, height, input,
            stages[i], scale, nullptr);
        input = stages[i];
    }
    EXPECT_NE(expected, words) << name << ": the filter changed nothing, so the case shows nothing";
    return gpuWordDifferences(drawn, expected, words, width, name);
}

FilterRecord blurRecord(double blurX, double blurY, int32_t passes)
{
    FilterRecord record;
    record.kind = FilterKind::Blur;
    record.blurX = blurX;
    record.blurY = blurY;
    record.passes = passes;
    return record;
}

} // namespace

// Blurs of whole, fractional and one-axis sizes at qualities 1 to 15, at device scales, one
// limited to half its run and ones that blur nothing (only clearing outside the stage): GL
// gives the processor's words.
TEST(GPUFilterChain, BlursGiveTheProcessorsWords)
{
    std::string reason;
    auto gl = glimt::platform::createHeadlessGLContext(reason, 3);
    if (!gl || gl->glesMajorVersion() < 3)
        GTEST_SKIP() << "no GL ES 3: " << reason;
    ASSERT_TRUE(gl->makeCurrent());
    struct Case {
        const char* name;
        double blurX;
        double blurY;
        int32_t passes;
        FilterScale scale;
    };
    const Case cases[] = {
        { "4 by 4, one pass", 4, 4, 1, {} },
        { "2 by 2, a shifted mean", 2, 2, 1, {} },
        { "fractional 1.5 by 6.25, two passes", 1.5, 6.25, 2, {} },
        { "9.3 by 2, three passes", 9.3, 2, 3, {} },
        { "rows alone", 20, 0, 1, {} },
        { "columns alone", 0, 13.7, 2, {} },
        { "fifteen passes", 5, 3, 15, {} },
        { "at device scale 2 by 1.5", 5, 5, 2, { 2, 1.5 } },
        { "at device scale 0.5", 17, 9, 1, { 0.5, 0.5 } },
    };
    GLStateRecord state;
    GPUFilterChain chain(state);
    for (const Case& c : cases)
        EXPECT_EQ(gpuChainDifferences(state, chain, blurRecord(c.blurX, c.blurY, c.passes), 160, 120, c.scale, c.name),
            0)
            << c.name;

    // Sizes beyond half the run are held to it; the stage lies over the whole cache.
    const foundation::SRECT input { 20, 76, 10, 70 }, stage { 0, 96, 0, 80 };
    EXPECT_EQ(gpuChainDifferences(state, chain, blurRecord(120, 200, 1), 96, 80, {}, "held to half the run", &input,
                  &stage),
        0);
    // Nothing to blur: the input stays, the rest of the stage is cleared.
    const foundation::SRECT smaller { 10, 90, 5, 60 };
    EXPECT_EQ(gpuChainDifferences(state, chain, blurRecord(1, 1, 3), 96, 80, {}, "nothing to blur", &input, &smaller),
        0);
    EXPECT_EQ(gpuChainDifferences(state, chain, blurRecord(8, 8, 0), 96, 80, {}, "no quality", &input, &smaller), 0);
}

// Drop shadows, glows, bevels and their gradient forms, outer, inner, knockout, hidden object
// and full, at offsets of whole and part pixels and a device scale: GL gives the processor's
// words. A bevel whose plane the processor refuses leaves the object as it is in both.
TEST(GPUFilterChain, ShadowsAndGlowsGiveTheProcessorsWords)
{
    std::string reason;
    auto gl = glimt::platform::createHeadlessGLContext(reason, 3);
    if (!gl || gl->glesMajorVersion() < 3)
        GTEST_SKIP() << "no GL ES 3: " << reason;
    ASSERT_TRUE(gl->makeCurrent());
    auto shadow = [](FilterKind kind, uint32_t colour, double blur, int32_t passes, double angle, double distance) {
        FilterRecord record;
        record.kind = kind;
        record.colour = colour;
        record.shadowColour = 0xC0102030;
        record.blurX = blur;
        record.blurY = blur * 0.75;
        record.passes = passes;
        record.angle = angle;
        record.distance = distance;
        record.strength = 384;
        if (kind == FilterKind::GradientGlow || kind == FilterKind::GradientBevel) {
            record.ratios = { 0, 90, 160, 255 };
            record.gradientColours = { 0x00FFFFFF, 0x80FF0000, 0xFF00FF00, 0xFF0000FF };
        }
        return record;
    };
    struct Case {
        const char* name;
        FilterRecord record;
        FilterScale scale;
    };
    std::vector<Case> cases = {
        { "drop shadow", shadow(FilterKind::DropShadow, 0xFF000000, 4, 1, 0.785398, 4), {} },
        { "translucent shadow, part pixels", shadow(FilterKind::DropShadow, 0x80FF8000, 6.5, 2, 2.0, 7.3), {} },
        { "far shadow", shadow(FilterKind::DropShadow, 0xFF203040, 3, 3, -0.6, 25), {} },
        { "glow", shadow(FilterKind::Glow, 0xFFFF0000, 6, 1, 0, 0), {} },
        { "bevel", shadow(FilterKind::Bevel, 0xFFFFFFFF, 4, 1, 0.785398, 4), {} },
        { "gradient glow", shadow(FilterKind::GradientGlow, 0, 5, 2, 0.3, 2.5), {} },
        { "gradient bevel", shadow(FilterKind::GradientBevel, 0, 5, 1, 1.2, 3), {} },
        { "shadow at device scale 2 by 1.5", shadow(FilterKind::DropShadow, 0xE0004080, 4, 2, 0.9, 5), { 2, 1.5 } },
    };
    struct Variant {
        const char* name;
        bool inner;
        bool knockout;
        bool compositeSource;
        bool onTop;
    };
    const Variant variants[] = {
        { "outer", false, false, true, false },
        { "inner", true, false, true, false },
        { "knockout", false, true, true, false },
        { "inner knockout", true, true, true, false },
        { "object hidden", false, false, false, false },
        { "inner, object hidden", true, false, false, false },
        { "full", false, false, true, true },
    };
    GLStateRecord state;
    GPUFilterChain chain(state);
    for (const Case& c : cases) {
        for (const Variant& v : variants) {
            FilterRecord record = c.record;
            record.inner = v.inner;
            record.knockout = v.knockout;
            record.compositeSource = v.compositeSource;
            record.onTop = v.onTop;
            std::string name = std::string(c.name) + ", " + v.name;
            EXPECT_EQ(gpuChainDifferences(state, chain, record, 128, 112, c.scale, name.c_str()), 0) << name;
        }
    }

    // A glow over a cache whose plane is too large to keep, then a shadow whose plane is made
    // again.
    EXPECT_EQ(gpuChainDifferences(state, chain, shadow(FilterKind::Glow, 0xFF00FF00, 4, 1, 0, 0), 1040, 1030, {},
                  "a plane not kept"),
        0);
    EXPECT_EQ(gpuChainDifferences(state, chain, cases[0].record, 128, 112, {}, "a plane made again"), 0);

    // A bevel 10,000 pixels deep: its plane would pass the processor's limits (the stage cuts
    // into the object, so that the case changes something).
    const foundation::SRECT input { 20, 76, 10, 70 }, stage { 25, 96, 0, 80 };
    FilterRecord deep = shadow(FilterKind::Bevel, 0xFFFFFFFF, 4, 1, 0, 10000);
    EXPECT_EQ(gpuChainDifferences(state, chain, deep, 96, 80, {}, "a plane too large", &input, &stage), 0);
}

namespace {

FilterRecord convolutionRecord(int32_t columns, int32_t rows, std::vector<float> kernel, float divisor, float bias,
    bool preserveAlpha = true, bool clamp = true, uint32_t colour = 0)
{
    FilterRecord record;
    record.kind = FilterKind::Convolution;
    record.matrixX = columns;
    record.matrixY = rows;
    record.kernel = std::move(kernel);
    record.divisor = divisor;
    record.bias = bias;
    record.preserveAlpha = preserveAlpha;
    record.clamp = clamp;
    record.colour = colour;
    return record;
}

} // namespace

// Convolutions of odd and even sizes, weights no float holds exactly, divisors that leave
// fractions, biases, alpha summed or kept, edges repeated or coloured, a kernel of the largest
// size scripts set, weights the processor skips, a divisor of 0, at a device scale: GL gives
// the processor's words. A kernel whose sums could overflow or leave the normal floats stays on
// the processor.
TEST(GPUFilterChain, ConvolutionsGiveTheProcessorsWords)
{
    std::string reason;
    auto gl = glimt::platform::createHeadlessGLContext(reason, 3);
    if (!gl || gl->glesMajorVersion() < 3)
        GTEST_SKIP() << "no GL ES 3: " << reason;
    ASSERT_TRUE(gl->makeCurrent());
    std::vector<float> large(15 * 15);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = float((i * 7919) % 13) * 0.0371f - 0.2f;
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        const char* name;
        FilterRecord record;
        FilterScale scale;
    };
    const Case cases[] = {
        { "sharpen", convolutionRecord(3, 3, { 0, -1, 0, -1, 5, -1, 0, -1, 0 }, 1, 0), {} },
        { "mean of 5 by 5, alpha summed",
            convolutionRecord(5, 5, std::vector<float>(25, 1.0f), 25, 0, false), {} },
        { "thirds and tenths with a bias",
            convolutionRecord(3, 3, { 0.1f, 0.2f, 0.1f, 1.0f / 3, 0.7f, 1.0f / 3, 0.1f, 0.3f, 0.1f }, 2.3f, 17.5f),
            {} },
        { "emboss, alpha summed", convolutionRecord(3, 3, { -2, -1, 0, -1, 1, 1, 0, 1, 2 }, 1, 128, false), {} },
        { "even 4 by 2", convolutionRecord(4, 2, { 1, 2, 3, 4, -1, 0.5f, 0.25f, 2 }, 9, 0), {} },
        { "coloured edges", convolutionRecord(5, 3, std::vector<float>(15, 1.0f), 15, 0, false, false, 0x80FF4020),
            {} },
        { "coloured edges, alpha kept", convolutionRecord(3, 5, std::vector<float>(15, 0.9f), 12, -3, true, false,
                                            0xFF00C0FF),
            {} },
        { "15 by 15", convolutionRecord(15, 15, large, 3, 1), {} },
        { "skipped weights, divisor 0", convolutionRecord(3, 3, { nan, 1, inf, 0, 2, 0, -inf, 1, 0 }, 0, 0), {} },
        { "kernel shorter than its size", convolutionRecord(3, 3, { 0, 1, 0, 1 }, 2, 0.5f), {} },
        { "identity of 1 by 1, alpha summed", convolutionRecord(1, 1, { 1 }, 1, 0, false), {} },
        { "at device scale 2 by 1.5", convolutionRecord(3, 3, { 1, 2, 1, 2, 4, 2, 1, 2, 1 }, 16, 0), { 2, 1.5 } },
    };
    GLStateRecord state;
    GPUFilterChain chain(state);
    for (const Case& c : cases)
        EXPECT_EQ(gpuChainDifferences(state, chain, c.record, 120, 90, c.scale, c.name), 0) << c.name;

    // A kernel without size leaves its input and clears the rest of its stage.
    const foundation::SRECT input { 20, 76, 10, 70 }, stage { 10, 90, 5, 60 };
    EXPECT_EQ(gpuChainDifferences(state, chain, convolutionRecord(0, 3, { 1, 1, 1 }, 1, 0), 96, 80, {}, "no columns",
                  &input, &stage),
        0);

    for (const FilterRecord& refused : { convolutionRecord(1, 1, { 1e36f }, 1, 0),
             convolutionRecord(1, 1, { 1 }, 1e-36f, 0), convolutionRecord(2, 1, { 1, 1e-35f }, 1, 0) }) {
        std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(refused);
        std::vector<SurfaceFilter*> filters { filter.get() };
        EXPECT_FALSE(GPUFilterChain::runsInGL(filters, 1)) << refused.kernel.back() << " / " << refused.divisor;
    }
}

namespace {

// A map of noise in every channel, with stripes of the channels' middle value (no move), in a
// format.
std::shared_ptr<glimt::bitmap::Canvas> displacementTestMap(int32_t width, int32_t height, uint32_t format)
{
    auto map = std::make_shared<glimt::bitmap::MemoryCanvas>(nullptr, width, height, format);
    if (!map->lock(nullptr))
        return nullptr;
    uint32_t seed = 4242;
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(map->getBits() + size_t(y) * size_t(map->getRowBytes()));
        for (int32_t x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            uint32_t alpha = y % 7 == 3 ? 255 : 64 + (seed >> 24) % 192;
            uint32_t word = alpha << 24 | ((seed >> 4) % (alpha + 1)) << 16 | ((seed >> 12) % (alpha + 1)) << 8
                | ((seed >> 18) % (alpha + 1));
            row[x] = x % 9 == 4 ? (alpha << 24 | 0x808080u) : word;
        }
    }
    map->unlock(0);
    return map;
}

FilterRecord displacementRecord(std::shared_ptr<glimt::bitmap::Canvas> map, int32_t pointX, int32_t pointY,
    uint32_t componentX, uint32_t componentY, float scaleX, float scaleY, DisplacementMode mode,
    uint32_t colour = 0)
{
    FilterRecord record;
    record.kind = FilterKind::DisplacementMap;
    record.displacement.map = std::move(map);
    record.displacement.mapPointX = pointX;
    record.displacement.mapPointY = pointY;
    record.displacement.componentX = componentX;
    record.displacement.componentY = componentY;
    record.displacement.scaleX = scaleX;
    record.displacement.scaleY = scaleY;
    record.displacement.mode = mode;
    record.displacement.color = colour;
    return record;
}

} // namespace

// Displacement maps in the four modes, moving by each channel or by none on one axis, by
// fractions of a pixel, by whole runs and by the largest scale, with maps smaller than the input
// and placed off its corner, an opaque map, at device scales (the map resampled) and without
// a map: GL gives the processor's words.
TEST(GPUFilterChain, DisplacementMapsGiveTheProcessorsWords)
{
    std::string reason;
    auto gl = glimt::platform::createHeadlessGLContext(reason, 3);
    if (!gl || gl->glesMajorVersion() < 3)
        GTEST_SKIP() << "no GL ES 3: " << reason;
    ASSERT_TRUE(gl->makeCurrent());
    using glimt::bitmap::kCanvasFormatOpaque32;
    using glimt::bitmap::kCanvasFormatPremultiplied32;
    const auto whole = displacementTestMap(140, 100, kCanvasFormatPremultiplied32);
    const auto part = displacementTestMap(50, 37, kCanvasFormatPremultiplied32);
    const auto opaque = displacementTestMap(90, 70, kCanvasFormatOpaque32);
    struct Case {
        const char* name;
        FilterRecord record;
        FilterScale scale;
    };
    const Case cases[] = {
        { "wrap, red and green", displacementRecord(whole, 0, 0, kChannelRed, kChannelGreen, 20, 12,
                                     DisplacementMode::Wrap),
            {} },
        { "clamp, blue and alpha", displacementRecord(whole, 0, 0, kChannelBlue, kChannelAlpha, -33.3f, 7.7f,
                                       DisplacementMode::Clamp),
            {} },
        { "ignore, far moves", displacementRecord(whole, 0, 0, kChannelGreen, kChannelRed, 300, -250,
                                   DisplacementMode::Ignore),
            {} },
        { "colour", displacementRecord(whole, 0, 0, kChannelRed, kChannelBlue, 40, 40, DisplacementMode::Color,
                        0x80FF2040),
            {} },
        { "x alone, part map placed inside", displacementRecord(part, 17, 9, kChannelAlpha, 0, 9.5f, 100,
                                                 DisplacementMode::Clamp),
            {} },
        { "part map off the corner, colour", displacementRecord(part, -20, -11, kChannelGreen, kChannelGreen, 25,
                                                 -25, DisplacementMode::Color, 0xFF00FF00),
            {} },
        { "largest scale, wrap", displacementRecord(whole, 0, 0, kChannelRed, kChannelBlue, 65535, -65535,
                                     DisplacementMode::Wrap),
            {} },
        { "opaque map", displacementRecord(opaque, 5, 3, kChannelRed, kChannelGreen, 15, 15, DisplacementMode::Ignore),
            {} },
        { "device scale 2 by 1.5", displacementRecord(part, 7, 4, kChannelRed, kChannelGreen, 18, 11,
                                       DisplacementMode::Wrap),
            { 2, 1.5 } },
        { "device scale 0.5, colour", displacementRecord(whole, 10, 10, kChannelBlue, kChannelRed, 30, 30,
                                          DisplacementMode::Color, 0x40102030),
            { 0.5, 0.5 } },
    };
    GLStateRecord state;
    GPUFilterChain chain(state);
    for (const Case& c : cases)
        EXPECT_EQ(gpuChainDifferences(state, chain, c.record, 120, 90, c.scale, c.name), 0) << c.name;

    // Without a map only the colour mode's margin around the input changes; a stage inside its
    // input is cleared around.
    const foundation::SRECT input { 10, 110, 8, 80 }, around { 0, 120, 0, 90 }, inside { 30, 90, 20, 60 };
    EXPECT_EQ(gpuChainDifferences(state, chain,
                  displacementRecord(nullptr, 0, 0, kChannelRed, kChannelRed, 10, 10, DisplacementMode::Color,
                      0xFF336699),
                  120, 90, {}, "no map, colour", &input, &around),
        0);
    EXPECT_EQ(gpuChainDifferences(state, chain,
                  displacementRecord(whole, 0, 0, kChannelRed, kChannelGreen, 60, 60, DisplacementMode::Clamp), 120,
                  90, {}, "a stage inside its input", &input, &inside),
        0);
}

// Shader filters from a table of programs (make_shader_filter_table.py): copies sampled
// nearest and smoothed, moved, scaled and mirrored; samples at fixed positions past every edge,
// huge, infinite and not a number; signed zeros, divisions by zero and lrintf's large
// magnitudes; random programs of float and integer arithmetic, selects and nested branches with
// the filter's extensions grown and shrunk. The ones the translation takes run in GL and give
// the interpreter's words (the table keeps floats away from subnormals, which GL flushes to
// zero, so the words are equal); the others stay with the processor.
TEST(GPUFilterChain, ShaderFiltersGiveTheInterpretersWords)
{
    std::string reason;
    auto gl = glimt::platform::createHeadlessGLContext(reason, 3);
    if (!gl || gl->glesMajorVersion() < 3)
        GTEST_SKIP() << "no GL ES 3: " << reason;
    ASSERT_TRUE(gl->makeCurrent());
    std::ifstream table(GLIMT_RENDER_GPU_TEST_DIR "/shader_filter_table.txt");
    ASSERT_TRUE(table) << "shader_filter_table.txt";
    GLStateRecord state;
    GPUFilterChain chain(state);
    int programs = 0;
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream header(line);
        std::string word, name, where, hex;
        FilterRecord record;
        record.kind = FilterKind::Shader;
        if (!(header >> word >> name >> where) || word != "program")
            continue;
        for (int32_t& extension : record.extension)
            header >> extension;
        ASSERT_TRUE(std::getline(table, hex)) << name;
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
        glimt::bitmap::ShaderProgramFault fault;
        record.program = glimt::bitmap::ShaderProgram::fromBytes(bytes.data(), bytes.size(), 4, &fault);
        ASSERT_TRUE(record.program) << name << ": fault " << int(fault);
        ++programs;
        if (where == "cpu") {
            std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(record);
            EXPECT_FALSE(GPUFilterChain::runsInGL({ filter.get() }, 1)) << name;
            continue;
        }
        EXPECT_TRUE(record.program->glsl().translated()) << name << ": " << record.program->glsl().refusal;
        EXPECT_EQ(gpuChainDifferences(state, chain, record, 150, 70, {}, name.c_str()), 0) << name;
    }
    EXPECT_GT(programs, 0);
}
