// The display list drawn through GL ES (GPUDrawingContext in place of the raster's paint) against
// the software renderer drawing the same trees and movies: exactly at one sample a pixel, within
// a stated PSNR (ImageMagick's compare) at the usual 4 x 4 samples.
#include "movie/display/HeadlessMoviePlayer.h"
#include "platform/gl/PlatformGLContext.h"
#include "render/gpu/GPUCache.h"
#include "render/gpu/GLStagePresenter.h"
#include "render/gpu/GPUDrawingContext.h"
#include "bitmap/Canvas.h"
#include "render/software/BitmapFilterImpl.h"
#include "render/software/EdgeBuilder.h"
#include "render/software/HeadlessDisplay.h"
#include "render/software/tests/CodedBitmapLink.h"
#include "render/software/tests/ProgramShader.h"
#include "render/software/tests/RasterTestSupport.h"
#include "render/software/tests/RenderTestNodes.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

using namespace glimt::render;

namespace {

// The GL drawing of a test, on a headless context of its own; null (the test skips) without GL.
struct GPUDrawing {
    std::unique_ptr<glimt::platform::PlatformGLContext> gl;
    std::unique_ptr<GPUDrawingContext> context;
    std::string reason;

    bool make(int32_t width, int32_t height)
    {
        gl = glimt::platform::createHeadlessGLContext(reason, 3);
        if (!gl)
            return false;
        context = GPUDrawingContext::create(*gl, reason);
        return context && context->makeOwnTarget(width, height);
    }
    std::vector<uint8_t> frame()
    {
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(context->readTarget(rgba));
        return rgba;
    }
};

// One tree built twice, drawn by the software renderer and, through GL, by a second renderer.
struct SoftwareAndGL {
    explicit SoftwareAndGL(int32_t factor = 4)
        : software(96, 96, factor)
        , drawn(96, 96, factor)
    {
    }

    glimt::render::testing::RenderFixture software;
    glimt::render::testing::RenderFixture drawn;
    GPUDrawing gpu;

    bool make()
    {
        if (!gpu.make(96, 96))
            return false;
        drawn.renderer.setRasterPainter(gpu.context.get());
        return true;
    }
};

// Pixels whose largest channel difference exceeds the tolerance.
int differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance = 0)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        int largest = 0;
        for (size_t k = 0; k < 4; ++k)
            largest = std::max(largest, std::abs(int(a[i + k]) - int(b[i + k])));
        count += largest > tolerance;
    }
    return count;
}

// ImageMagick's PSNR of two frames (infinite when equal); NaN when compare cannot be run.
double psnrByCompare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t width, int32_t height,
    const std::string& name)
{
    // The temporary folder is shared: the process's number keeps two runs' files apart.
    std::string folder = ::testing::TempDir() + "gpu_" + std::to_string(getpid()) + "_";
    std::string first = folder + name + "_gl.png", second = folder + name + "_software.png";
    std::string error;
    if (!writeRgbaPng(first, a.data(), width, height, &error) || !writeRgbaPng(second, b.data(), width, height, &error)) {
        ADD_FAILURE() << error;
        return NAN;
    }
    std::string command = "compare -metric PSNR '" + first + "' '" + second + "' null: 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return NAN;
    std::string output;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    pclose(pipe);
    std::remove(first.c_str());
    std::remove(second.c_str());
    char* end = nullptr;
    double value = std::strtod(output.c_str(), &end);
    if (end == output.c_str()) {
        ADD_FAILURE() << "compare said: " << output;
        return NAN;
    }
    return value;
}

std::vector<uint8_t> readMovieFile(const std::string& name)
{
    std::ifstream file(std::string(GLIMT_MOVIE_DIR) + "/" + name + ".zkt", std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

std::unique_ptr<movie::HeadlessMoviePlayer> loadMovie(const std::string& name, double scale)
{
    movie::HeadlessMoviePlayer::Options options;
    options.scale = scale;
    auto player = std::make_unique<movie::HeadlessMoviePlayer>(options);
    std::string error;
    EXPECT_TRUE(player->load(readMovieFile(name), &error)) << name << ": " << error;
    return player;
}

// Shapes that only the fill rules tell apart: a self-crossing star under the non-zero and the
// even-odd rule, a ring of two contours, curves, a stroke, translucent overlaps.
void addFillRuleScene(ShapeNode& root)
{
    auto t = [](double v) { return static_cast<int32_t>(v * 20); };
    std::vector<foundation::SPOINT> star;
    for (int i = 0; i < 5; ++i) {
        double angle = -M_PI / 2 + i * 4 * M_PI / 5;
        star.push_back({ t(24 + 20 * std::cos(angle)), t(24 + 20 * std::sin(angle)) });
    }
    root.addChild()->polygon(star, 0xFF2060C0, kNonZero);
    ShapeNode* odd = root.addChild();
    odd->polygon(star, 0xFFC04020, kEvenOdd);
    odd->moveTo(44, 3);
    std::vector<foundation::SPOINT> outer { { t(4), t(52) }, { t(40), t(50) }, { t(38), t(86) }, { t(6), t(84) } };
    std::vector<foundation::SPOINT> inner { { t(14), t(62) }, { t(28), t(61.5) }, { t(27.3), t(74.2) }, { t(15), t(75) } };
    root.addChild()->ring(outer, inner, 0xFF208040, kEvenOdd);
    root.addChild()->ellipse(46, 50, 90, 88, 0xA0F0C020);
    root.addChild()->stroke({ { t(50), t(56) }, { t(84), t(70) }, { t(56), t(84) } }, 3.5, 0xC0402080, 0);
    root.addChild()->rect(30.25, 40.5, 70.75, 58.3, 0x604080FF);
}

// A scene drawn on a white stage by the software renderer and through GL at one antialias
// factor: both frames and the GL drawing's counts.
struct WhiteStageFrames {
    std::vector<uint8_t> software;
    std::vector<uint8_t> drawn;
    GPUDrawingContext::Counts counts;
    // Why GL cannot draw (the test skips), or why the last pass was refused.
    std::string reason;
};

// With stageQuality, the stage is set up as a player's is (smoothing and high-quality
// minification of bitmaps).
bool drawOnWhiteStage(int32_t width, int32_t height, int32_t factor, const std::function<void(ShapeNode&)>& addScene,
    WhiteStageFrames& out, bool stageQuality = false)
{
    auto setUp = [&](DisplayRenderer& renderer) {
        if (stageQuality) {
            int32_t shift = factor == 4 ? 2 : factor == 2 ? 1 : 0;
            renderer.setStageTransform({ 0, width * 20, 0, height * 20 }, { 0, width, 0, height }, shift, kExactFit, {});
        }
    };
    glimt::render::testing::RenderFixture software(width, height, factor);
    setUp(software.renderer);
    addScene(software.root);
    software.renderer.setBackgroundColor(static_cast<int32_t>(0xFFFFFFFF), -1);
    software.renderer.render();
    out.software = software.display.rgba();

    glimt::render::testing::RenderFixture drawn(width, height, factor);
    setUp(drawn.renderer);
    addScene(drawn.root);
    drawn.renderer.setBackgroundColor(static_cast<int32_t>(0xFFFFFFFF), -1);
    GPUDrawing gpu;
    if (!gpu.make(width, height)) {
        out.reason = gpu.reason;
        return false;
    }
    drawn.renderer.setRasterPainter(gpu.context.get());
    drawn.renderer.render();
    out.counts = gpu.context->counts();
    out.reason = gpu.context->lastRefusal();
    out.drawn = gpu.frame();
    return true;
}

// GL's frame against the software renderer's at four samples a side: every pass in GL; a sample
// whose crossing lies within GL's sub-pixel precision of its centre may go the other way (one
// sample of 16 in at most one pixel of 200), elsewhere GL's blend rounding.
void expectSameAtFactorFour(const WhiteStageFrames& frames)
{
    EXPECT_EQ(frames.counts.passesRefused, 0u) << frames.reason;
    EXPECT_LE(differingPixels(frames.drawn, frames.software, 2), int(frames.drawn.size() / 4 / 200));
    EXPECT_EQ(differingPixels(frames.drawn, frames.software, 256 / 16 + 2), 0);
}

} // namespace

TEST(GPUCacheTest, EntriesGoWhenIdleOrOverTheBudget)
{
    struct Counted final : GPUCacheEntry {
        Counted(size_t bytes, int& released)
            : bytes(bytes)
            , released(released)
        {
        }
        ~Counted() override { ++released; }
        size_t byteSize() const override { return bytes; }
        size_t bytes;
        int& released;
    };
    int released = 0;
    GPUCache cache(1000);
    cache.add(1, std::make_unique<Counted>(400, released));
    cache.add(2, std::make_unique<Counted>(400, released));
    cache.add(3, std::make_unique<Counted>(400, released));
    // Nothing goes while a frame draws, even over the budget.
    EXPECT_EQ(cache.entryCount(), 3u);
    EXPECT_EQ(released, 0);
    ASSERT_NE(cache.find(1), nullptr);
    cache.endFrame();
    // The least recently used (2) went; 1 was touched after 3 was added.
    EXPECT_EQ(cache.find(2), nullptr);
    EXPECT_NE(cache.find(1), nullptr);
    EXPECT_NE(cache.find(3), nullptr);
    EXPECT_EQ(cache.totalBytes(), 800u);
    EXPECT_EQ(released, 1);
    // Replacing an entry releases the old one.
    cache.add(3, std::make_unique<Counted>(100, released));
    EXPECT_EQ(released, 2);
    EXPECT_EQ(cache.totalBytes(), 500u);
    // Used every frame, 1 stays; 3, never used again, goes after the idle frames.
    for (uint32_t frame = 0; frame <= GPUCache::kIdleFrames; ++frame) {
        cache.find(1);
        cache.endFrame();
    }
    EXPECT_NE(cache.find(1), nullptr);
    EXPECT_EQ(cache.find(3), nullptr);
    EXPECT_EQ(released, 3);
    // An entry alone over the budget goes at the end of the frame.
    cache.add(4, std::make_unique<Counted>(5000, released));
    cache.endFrame();
    EXPECT_EQ(cache.entryCount(), 0u);
    EXPECT_EQ(released, 5);
}

// At one sample a pixel every pixel is inside or outside: GL must decide each as the raster does.
// At four samples a side the averages must agree within a few levels where an edge crosses.
TEST(GPUDisplayList, FillRulesCountAsTheRasterCounts)
{
    for (int32_t factor : { 1, 2, 4 }) {
        WhiteStageFrames frames;
        if (!drawOnWhiteStage(96, 96, factor, addFillRuleScene, frames))
            GTEST_SKIP() << "no GL: " << frames.reason;
        EXPECT_EQ(frames.counts.passesRefused, 0u) << frames.reason;
        EXPECT_GE(frames.counts.passesDrawn, 1u);
        const std::vector<uint8_t>& actual = frames.drawn;
        const std::vector<uint8_t>& expected = frames.software;
        // GL blends translucent fills with its own rounding: one level. A sample whose crossing
        // lies within GL's sub-pixel precision of its centre may go the other way: one sample of
        // factor² in a few pixels (two star tips at factor 1, 11 and 19 pixels at factors 2 and 4
        // when written).
        int beyondRounding = differingPixels(actual, expected, 2);
        EXPECT_LE(beyondRounding, factor == 1 ? 96 * 96 / 1000 : 96 * 96 / 200) << "factor " << factor;
        if (factor > 1)
            EXPECT_EQ(differingPixels(actual, expected, 256 / (factor * factor) + 2), 0) << "factor " << factor;
        // Drawn at all: the scene is not the background alone.
        EXPECT_GT(differingPixels(actual, std::vector<uint8_t>(actual.size(), 255), 2), 96 * 96 / 4);
    }
}

// Shapes that reach past the stage: a band wider than the stage on both sides, a frame around
// more than the stage's width, shapes hanging off the right and the left side. Their edges
// beyond the stage are cut away, and what they enclose must still reach the stage's sides.
TEST(GPUDisplayList, ShapesReachingPastTheStageFillToItsSides)
{
    auto addScene = [](ShapeNode& root) {
        auto t = [](double v) { return static_cast<int32_t>(v * 20); };
        root.addChild()->rect(-10, 4, 110, 20, 0xFF2060C0);
        std::vector<foundation::SPOINT> outer { { t(-12), t(24) }, { t(112), t(24) }, { t(112), t(44) }, { t(-12), t(44) } };
        std::vector<foundation::SPOINT> inner { { t(-11), t(25) }, { t(111), t(25) }, { t(111), t(43) }, { t(-11), t(43) } };
        root.addChild()->ring(outer, inner, 0xFFC04020, kEvenOdd);
        root.addChild()->ellipse(80, 40, 124, 62, 0xC020A040);
        root.addChild()->polygon({ { t(-30), t(48) }, { t(14), t(52) }, { t(-4), t(62) } }, 0xFF404040);
    };
    WhiteStageFrames frames;
    if (!drawOnWhiteStage(96, 64, 4, addScene, frames))
        GTEST_SKIP() << "no GL: " << frames.reason;
    expectSameAtFactorFour(frames);
}

// Nodes blended onto what lies beneath by each mode GL blends (multiply, screen, add, subtract,
// invert, lighten, darken, difference, overlay, hard light; alpha and erase inside a layer), over
// a striped backdrop: within 40 dB of the software renderer, every pass in GL.
void addBlendScene(ShapeNode& root, uint8_t firstMode, uint8_t secondMode)
{
    for (int i = 0; i < 6; ++i)
        root.addChild()->rect(i * 16, 0, i * 16 + 16, 96, 0xFF000000u | (0x2040C0u * (i + 1) & 0xFFFFFF));
    root.addChild()->ellipse(20, 4, 76, 40, 0xB0F08020);
    const uint8_t modes[] = { firstMode, secondMode };
    for (int i = 0; i < 2; ++i) {
        ShapeNode* node = root.addChild();
        node->ellipse(6 + i * 44, 18, 46 + i * 44, 58, 0xC080C0E0u - uint32_t(i) * 0x00406000u);
        node->blend = modes[i];
    }
    // A layer whose child is blended into it alone.
    ShapeNode* layer = root.addChild();
    layer->blend = kBlendLayer;
    layer->rect(10, 62, 86, 92, 0xFFE0E040);
    ShapeNode* inside = layer->addChild();
    inside->ellipse(30, 58, 66, 96, 0x90000000);
    inside->blend = secondMode == kBlendInvert ? kBlendAlpha : kBlendErase;
}

TEST(GPUDisplayList, BlendModesMatchTheSoftwareRenderer)
{
    const uint8_t pairs[][2] = { { kBlendMultiply, kBlendScreen }, { kBlendAdd, kBlendSubtract },
        { kBlendInvert, kBlendInvert }, { kBlendLighten, kBlendDarken }, { kBlendDifference, kBlendOverlay },
        { kBlendHardLight, kBlendDarken } };
    for (const auto& pair : pairs) {
        std::string name = "blend_" + std::to_string(pair[0]) + "_" + std::to_string(pair[1]);
        glimt::render::testing::RenderFixture software(96, 96);
        addBlendScene(software.root, pair[0], pair[1]);
        software.renderer.render();
        glimt::render::testing::RenderFixture drawn(96, 96);
        addBlendScene(drawn.root, pair[0], pair[1]);
        GPUDrawing gpu;
        if (!gpu.make(96, 96))
            GTEST_SKIP() << "no GL: " << gpu.reason;
        drawn.renderer.setRasterPainter(gpu.context.get());
        drawn.renderer.render();
        EXPECT_EQ(gpu.context->counts().passesRefused, 0u) << name << ": " << gpu.context->lastRefusal();
        std::vector<uint8_t> expected = software.display.rgba();
        EXPECT_GE(psnrByCompare(gpu.frame(), expected, 96, 96, name), 40.0) << name;
    }
}

// Fills whose colours the raster's own span code makes (a shader program run at each pixel, a
// bitmap on triangles seen in perspective), over a striped backdrop and under a translucent
// shape, drawn through GL from those pixels: every pass in GL, each pixel within GL's rounding
// where no edge crosses.
TEST(GPUDisplayList, ShaderFillsAndPerspectiveBitmapsMatchTheSoftwareRenderer)
{
    glimt::render::testing::ProgramShader shader(glimt::render::testing::coordinateColours());
    glimt::render::testing::CodedBitmapLink coded(16, 16);
    auto addScene = [&](ShapeNode& root) {
        for (int i = 0; i < 6; ++i)
            root.addChild()->rect(i * 16, 0, i * 16 + 16, 96, 0xFF000000u | (0x2040C0u * (i + 1) & 0xFFFFFF));
        ShapeNode* shaded = root.addChild();
        foundation::MATRIX matrix;
        matrix.setIdentity();
        matrix.setScaleFloat(40, 40);
        shaded->graphics().beginShader(&shader, matrix, false);
        shaded->graphics().moveTo(100, 60);
        shaded->graphics().lineTo(900, 100);
        shaded->graphics().lineTo(700, 800);
        shaded->graphics().lineTo(100, 60);
        shaded->graphics().endFill();
        ShapeNode* tilted = root.addChild();
        foundation::MATRIX identity;
        identity.setIdentity();
        const double vertices[] = { 44, 40, 76, 40, 92, 92, 30, 92 };
        const double uvt[] = { 0, 0, 0.5, 1, 0, 0.5, 1, 1, 1, 0, 1, 1 };
        const int32_t indices[] = { 0, 1, 2, 0, 2, 3 };
        tilted->graphics().beginBitmap(&coded, identity, false, false, false);
        tilted->graphics().drawTriangles(vertices, 8, indices, 6, uvt, 12, 0);
        root.addChild()->ellipse(20, 30, 70, 70, 0x80F0E040);
    };
    WhiteStageFrames frames;
    if (!drawOnWhiteStage(96, 96, 4, addScene, frames))
        GTEST_SKIP() << "no GL: " << frames.reason;
    expectSameAtFactorFour(frames);
    EXPECT_GE(psnrByCompare(frames.drawn, frames.software, 96, 96, "produced_pixels"), 40.0);
}

// Shader fills whose programs GL runs make the pixels the raster's span code makes with the
// interpreter, word for word: coordinates through a rotated and scaled matrix (steps that are
// not whole, so that the interpreter's float sums along each chunk matter), an input sampled
// nearest and smoothed beside the pixel, a shape wider than a span chunk, translucent inputs
// seen through colour transforms (none; the translucent table on straight channels, with
// offsets that raise and lower them, alpha raised and lowered; an alpha multiplier alone); drawn
// with and without GL running the programs, the frames are the same bytes.
TEST(GPUDisplayList, ShaderFillsRunInGLWithTheInterpretersPixels)
{
    constexpr int32_t both = ColorTransform::hasMultipliers | ColorTransform::hasOffsets;
    struct Case {
        const char* name;
        ColorTransform transform;
    };
    const Case cases[] = {
        { "none", ColorTransform::identity() },
        { "channels_and_offsets", ColorTransform { both, 200, -10, 128, 40, 300, -30, 90, 60 } },
        { "alpha_raised", ColorTransform { both, 256, 70, 256, 255, 0, 0, 512, -20 } },
        { "alpha_multiplier_alone", ColorTransform { ColorTransform::hasMultipliers, 150, 0, 256, 0, 256, 0, 256, 0 } },
    };
    std::vector<uint32_t> input(size_t(24) * 20);
    for (size_t i = 0; i < input.size(); ++i) {
        uint32_t alpha = 80 + uint32_t(i * 7 % 176);
        input[i] = alpha << 24 | (uint32_t(i * 13) % (alpha + 1)) << 16 | (uint32_t(i * 5) % (alpha + 1)) << 8
            | uint32_t(i * 29) % (alpha + 1);
    }
    glimt::render::testing::ProgramShader colours(glimt::render::testing::coordinateColours());
    glimt::render::testing::ProgramShader neighbour(glimt::render::testing::swappedNeighbour(0.75f), input, 24);
    glimt::render::testing::ProgramShader shading(glimt::bitmap::testing::shadingProgram().program(), input, 24);
    auto addScene = [&](ShapeNode& root, const ColorTransform& transform) {
        for (int i = 0; i < 5; ++i)
            root.addChild()->rect(i * 64, 0, i * 64 + 64, 80, 0xFF000000u | (0x2040C0u * (i + 1) & 0xFFFFFF));
        struct Placed {
            glimt::render::testing::ProgramShader* shader;
            double angle;
            float scale;
            int32_t left;
        };
        const Placed placed[] = { { &colours, 17.0, 37.3f, 0 }, { &neighbour, -31.0, 13.7f, 2 }, { &shading, 8.5, 9.1f, 1 } };
        for (const Placed& p : placed) {
            ShapeNode* shaded = root.addChild();
            shaded->setColourTransform(transform);
            foundation::MATRIX matrix;
            matrix.setRotationDegrees(p.angle);
            matrix.setA(matrix.getA() * p.scale);
            matrix.setB(matrix.getB() * p.scale);
            matrix.setC(matrix.getC() * p.scale);
            matrix.setD(matrix.getD() * p.scale);
            shaded->graphics().beginShader(p.shader, matrix, false);
            shaded->graphics().moveTo(100 + p.left * 900, 60);
            shaded->graphics().lineTo(6300, 200 + p.left * 300);
            shaded->graphics().lineTo(3500, 1500);
            shaded->graphics().lineTo(100 + p.left * 900, 60);
            shaded->graphics().endFill();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> frames[2];
        GPUDrawingContext::Counts counts[2];
        for (int inGL = 0; inGL < 2; ++inGL) {
            glimt::render::testing::RenderFixture drawn(320, 80, 4);
            addScene(drawn.root, c.transform);
            GPUDrawing gpu;
            if (!gpu.make(320, 80))
                GTEST_SKIP() << "no GL: " << gpu.reason;
            gpu.context->setShadersInGL(inGL);
            drawn.renderer.setRasterPainter(gpu.context.get());
            drawn.renderer.render();
            frames[inGL] = gpu.frame();
            counts[inGL] = gpu.context->counts();
            EXPECT_EQ(counts[inGL].passesRefused, 0u) << gpu.context->lastRefusal();
        }
        EXPECT_EQ(counts[0].shaderFillsInGL, 0u);
        EXPECT_GE(counts[0].fillsProduced, 3u);
        EXPECT_GE(counts[1].shaderFillsInGL, 3u);
        EXPECT_EQ(counts[1].fillsProduced, 0u);
        ASSERT_EQ(frames[0].size(), frames[1].size());
        size_t differing = 0;
        for (size_t i = 0; i < frames[0].size(); ++i)
            differing += frames[0][i] != frames[1][i];
        EXPECT_EQ(differing, 0u);
    }
}

TEST(GPUDisplayList, ShaderFillsWithInputsBeyondGLsTexturesStayWithTheRaster)
{
    GPUDrawing gpu;
    if (!gpu.make(64, 64))
        GTEST_SKIP() << "no GL: " << gpu.reason;
    GLint largest = 0;
    ASSERT_TRUE(gpu.gl->makeCurrent());
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (largest >= 32767)
        GTEST_SKIP() << "GL's textures hold any input";
    const int16_t width = int16_t(largest + 1);
    std::vector<uint32_t> input(size_t(width) * 2, 0xFF336699u);
    glimt::render::testing::ProgramShader shading(glimt::bitmap::testing::shadingProgram().program(), input, width);
    glimt::render::testing::RenderFixture drawn(64, 64, 4);
    ShapeNode* shaded = drawn.root.addChild();
    foundation::MATRIX matrix;
    matrix.setIdentity();
    shaded->graphics().beginShader(&shading, matrix, false);
    shaded->graphics().moveTo(100, 60);
    shaded->graphics().lineTo(1200, 100);
    shaded->graphics().lineTo(700, 1200);
    shaded->graphics().lineTo(100, 60);
    shaded->graphics().endFill();
    drawn.renderer.setRasterPainter(gpu.context.get());
    drawn.renderer.render();
    EXPECT_EQ(gpu.context->counts().passesRefused, 0u) << gpu.context->lastRefusal();
    EXPECT_EQ(gpu.context->counts().shaderFillsInGL, 0u);
    EXPECT_EQ(gpu.context->counts().fillsProduced, 1u);
}

// Bitmaps on triangles seen in perspective are sampled by GL at each pixel centre's bitmap point,
// nothing made on the processor: nearest, clamped and repeated (points beyond the bitmap), the
// sampling within a sample's crossing of the raster's; smoothed (a player's stage) within GL's
// bilinear filtering of the raster's.
TEST(GPUDisplayList, PerspectiveBitmapsAreSampledInGL)
{
    struct Case {
        const char* name;
        bool repeat;
        bool smooth;
        double reach;
    };
    const Case cases[] = {
        { "nearest_clamped", false, false, 1.0 },
        { "nearest_repeated", true, false, 2.5 },
        { "nearest_clamped_beyond", false, false, 1.75 },
        { "smoothed_repeated", true, true, 1.5 },
    };
    glimt::render::testing::CodedBitmapLink coded(16, 16);
    for (const Case& c : cases) {
        auto addScene = [&](ShapeNode& root) {
            root.addChild()->rect(0, 0, 48, 96, 0xFF3060A0u);
            ShapeNode* tilted = root.addChild();
            foundation::MATRIX identity;
            identity.setIdentity();
            const double vertices[] = { 30, 10, 70, 14, 90, 88, 6, 80 };
            const double r = c.reach;
            const double uvt[] = { 0, 0, 0.4, r, 0, 0.6, r, r, 1, 0, r, 0.9 };
            const int32_t indices[] = { 0, 1, 2, 0, 2, 3 };
            tilted->graphics().beginBitmap(&coded, identity, c.repeat, c.smooth, false);
            tilted->graphics().drawTriangles(vertices, 8, indices, 6, uvt, 12, 0);
        };
        WhiteStageFrames frames;
        if (!drawOnWhiteStage(96, 96, 4, addScene, frames, c.smooth))
            GTEST_SKIP() << "no GL: " << frames.reason;
        EXPECT_GE(frames.counts.perspectiveFills, 2u) << c.name;
        EXPECT_EQ(frames.counts.fillsProduced, 0u) << c.name;
        if (c.smooth) {
            EXPECT_EQ(frames.counts.passesRefused, 0u) << frames.reason;
            EXPECT_GE(psnrByCompare(frames.drawn, frames.software, 96, 96, c.name), 40.0) << c.name;
        } else {
            SCOPED_TRACE(c.name);
            expectSameAtFactorFour(frames);
        }
    }
}

// drawTriangles commands' triangles drawn as meshes, one draw a command (GPUMeshBuilder), match
// the software renderer as the counted fills do: translucent solid triangles overlapping each
// other and sharing sides, a gradient with culling (triangles of both windings), bitmaps on
// triangles by uvt pairs (affine, repeated) and triples (perspective), indices ending at one out
// of range; stroked triangles stay counted fills, each above its stroke.
TEST(GPUDisplayList, TriangleMeshesMatchTheSoftwareRenderer)
{
    glimt::render::testing::CodedBitmapLink coded(16, 16);
    auto addScene = [&](ShapeNode& root) {
        root.addChild()->rect(0, 0, 48, 96, 0xFF3060A0u);
        foundation::MATRIX identity;
        identity.setIdentity();
        // A 4 x 4 grid of vertices (pixels), its 18 triangles, then two across it.
        std::vector<double> grid;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x)
                grid.insert(grid.end(), { 4 + x * 13.3 + y * 1.7, 3 + y * 12.6 - x * 0.9 });
        }
        std::vector<int32_t> cells;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) {
                int32_t i = y * 4 + x;
                cells.insert(cells.end(), { i, i + 1, i + 5, i, i + 5, i + 4 });
            }
        }
        cells.insert(cells.end(), { 0, 15, 12, 3, 12, 5 });
        ShapeNode* solid = root.addChild();
        solid->graphics().beginFill(0xE04020, false, 60);
        solid->graphics().drawTriangles(grid.data(), int32_t(grid.size()), cells.data(), int32_t(cells.size()), nullptr, 0, 0);

        ShapeNode* shaded = root.addChild();
        foundation::MATRIX box;
        box.setIdentity();
        box.setScaleFloat(0.03f, 0.03f);
        box.tx = 70 * 20;
        box.ty = 20 * 20;
        const int32_t ratios[] = { 0, 128, 255 };
        const int32_t alphas[] = { 100, 70, 100 };
        const uint32_t colours[] = { 0x20E040, 0xF0F020, 0x2020F0 };
        ASSERT_TRUE(shaded->graphics().beginGradient(0, 3, ratios, alphas, colours, box, 0, false));
        const double fan[] = { 70, 20, 94, 6, 94, 34, 70, 44, 46, 34, 46, 6 };
        const int32_t fanned[] = { 0, 1, 2, 0, 3, 2, 0, 4, 3, 0, 4, 5, 0, 1, 5 };
        shaded->graphics().drawTriangles(fan, 12, fanned, 15, nullptr, 0, 1);

        ShapeNode* flat = root.addChild();
        flat->graphics().beginBitmap(&coded, identity, true, false, false);
        const double quad[] = { 50, 50, 92, 54, 88, 92, 52, 88 };
        const double uv[] = { 0, 0, 2.5, 0, 2.5, 2.5, 0, 2.5 };
        const int32_t two[] = { 0, 1, 2, 0, 2, 3, 0, 9, 1 };
        flat->graphics().drawTriangles(quad, 8, two, 9, uv, 8, 0);

        ShapeNode* tilted = root.addChild();
        tilted->graphics().beginBitmap(&coded, identity, false, false, false);
        const double slanted[] = { 8, 50, 40, 54, 44, 92, 4, 88 };
        const double uvt[] = { 0, 0, 0.5, 1, 0, 0.5, 1, 1, 1, 0, 1, 1 };
        const int32_t corners[] = { 0, 1, 2, 0, 2, 3 };
        tilted->graphics().drawTriangles(slanted, 8, corners, 6, uvt, 12, 0);

        ShapeNode* stroked = root.addChild();
        stroked->graphics().lineStyle(2, 0x101010, false, 0, 0, 100);
        stroked->graphics().beginFill(0x40C0C0, false, 80);
        const double pair[] = { 60, 60, 80, 64, 66, 80, 80, 64, 86, 84, 66, 80 };
        stroked->graphics().drawTriangles(pair, 12, nullptr, 0, nullptr, 0, 0);
    };
    WhiteStageFrames frames;
    if (!drawOnWhiteStage(96, 96, 4, addScene, frames))
        GTEST_SKIP() << "no GL: " << frames.reason;
    expectSameAtFactorFour(frames);
    // The grid's 20, the fan's three of one winding, the affine pair before the index out of
    // range, the perspective pair.
    EXPECT_EQ(frames.counts.triangleMeshes, 4u);
    EXPECT_EQ(frames.counts.meshTriangles, 20u + 3u + 2u + 2u);
    EXPECT_EQ(frames.counts.fillsProduced, 0u);
    EXPECT_GE(psnrByCompare(frames.drawn, frames.software, 96, 96, "triangle_meshes"), 40.0);
}

// A checkered bitmap drawn smaller, smoothed, on a stage set up as a player's: the raster
// averages a box of texels for each pixel (high-quality minification), which GL's filtering
// does not; drawn larger it is GL's own bilinear filtering, within a few levels of the raster's.
TEST(GPUDisplayList, SmoothedBitmapsDrawnSmallerAverageAsTheRasterDoes)
{
    glimt::render::testing::CodedBitmapLink checkered(16, 128);
    for (double scale : { 0.7, 0.55, 1.6 }) {
        auto addScene = [&](ShapeNode& root) {
            ShapeNode* node = root.addChild();
            foundation::MATRIX matrix;
            matrix.setIdentity();
            matrix.setScaleFloat(float(20 * scale), float(20 * scale));
            node->graphics().beginBitmap(&checkered, matrix, false, true, false);
            int32_t side = int32_t(std::lround(16 * 20 * scale));
            node->graphics().moveTo(0, 0);
            node->graphics().lineTo(side, 0);
            node->graphics().lineTo(side, side);
            node->graphics().lineTo(0, side);
            node->graphics().lineTo(0, 0);
            node->graphics().endFill();
            node->moveTo(3.25, 2.5);
        };
        WhiteStageFrames frames;
        if (!drawOnWhiteStage(32, 32, 4, addScene, frames, true))
            GTEST_SKIP() << "no GL: " << frames.reason;
        if (scale < 1) {
            expectSameAtFactorFour(frames);
            EXPECT_EQ(frames.counts.boxFills, 1u) << scale;
            EXPECT_EQ(frames.counts.fillsProduced, 0u) << scale;
        } else {
            EXPECT_EQ(frames.counts.passesRefused, 0u) << frames.reason;
            EXPECT_GE(psnrByCompare(frames.drawn, frames.software, 32, 32, "magnified"), 40.0);
        }
    }
}

// Smoothed bitmaps drawn smaller on a player's stage average their boxes of texels in GL with the
// raster's integer sums and partial weights: repeated beyond the bitmap, rotated, with clear
// texels (counted in a translucent fill); a fill whose colour transform applies to the averages
// is made on the processor.
TEST(GPUDisplayList, BoxAveragedBitmapsAreAveragedInGL)
{
    struct Case {
        const char* name;
        double scale;
        double angle;
        bool repeat;
        bool holed;
        bool transformed;
    };
    const Case cases[] = {
        { "repeated", 0.45, 0, true, false, false },
        { "rotated", 0.6, 0.5, false, false, false },
        { "holed", 0.3, 0, false, true, false },
        { "holed_repeated", 0.7, 0.2, true, true, false },
        { "colour_transformed", 0.5, 0, false, false, true },
    };
    for (const Case& c : cases) {
        glimt::render::testing::CodedBitmapLink checkered(16, 128);
        if (c.holed) {
            // Every third texel clear: premultiplied zero.
            glimt::bitmap::SBitmapCore& core = *checkered.pixels();
            core.lockBits(true);
            for (int32_t y = 0; y < 16; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(core.getBits() + ptrdiff_t(core.rowBytes()) * y);
                for (int32_t x = 0; x < 16; ++x)
                    row[x] = (x + 2 * y) % 3 == 0 ? 0 : row[x];
            }
            core.unlockBits();
        }
        auto addScene = [&](ShapeNode& root) {
            root.addChild()->rect(0, 0, 12, 32, 0xFF2050A0u);
            ShapeNode* node = root.addChild();
            foundation::MATRIX matrix;
            const double cosine = std::cos(c.angle) * 20 * c.scale, sine = std::sin(c.angle) * 20 * c.scale;
            matrix.setIdentity();
            matrix.setComponents(0, 0, cosine, sine, -sine, cosine);
            node->graphics().beginBitmap(&checkered, matrix, c.repeat, true, false);
            node->graphics().moveTo(0, 0);
            node->graphics().lineTo(560, 0);
            node->graphics().lineTo(560, 520);
            node->graphics().lineTo(0, 520);
            node->graphics().lineTo(0, 0);
            node->graphics().endFill();
            node->moveTo(2.25, 1.5);
            if (c.transformed)
                node->setColourTransform(ColorTransform {
                    ColorTransform::hasMultipliers | ColorTransform::hasOffsets, 128, 30, 200, -20, 256, 0, 230, 0 });
        };
        WhiteStageFrames frames;
        if (!drawOnWhiteStage(32, 32, 4, addScene, frames, true))
            GTEST_SKIP() << "no GL: " << frames.reason;
        SCOPED_TRACE(c.name);
        expectSameAtFactorFour(frames);
        // Every pixel within GL's one level of blend rounding: the averages are the raster's.
        EXPECT_EQ(differingPixels(frames.drawn, frames.software, 1), 0);
        EXPECT_EQ(frames.counts.boxFills, c.transformed ? 0u : 1u);
        EXPECT_EQ(frames.counts.fillsProduced, c.transformed ? 1u : 0u);
    }
}

// A pass GL cannot draw (eight samples a side, the stage quality "8x8") is painted by the
// software renderer and uploaded into the picture: the frame is the software renderer's to the
// byte, also when a moved node's two places alone are painted so; at four samples a side the same
// picture is then drawn in GL.
TEST(GPUDisplayList, PassesGLCannotDrawArePaintedInSoftware)
{
    SoftwareAndGL both(8);
    if (!both.make())
        GTEST_SKIP() << "no GL: " << both.gpu.reason;
    auto& software = both.software;
    auto& drawn = both.drawn;
    GPUDrawing& gpu = both.gpu;
    ShapeNode* moved[2];
    for (auto* fixture : { &software, &drawn }) {
        addBlendScene(fixture->root, kBlendMultiply, kBlendScreen);
        moved[fixture == &drawn] = fixture->root.addChild();
        moved[fixture == &drawn]->rect(70, 70, 90, 90, 0xFF20A040);
        fixture->renderer.render();
    }
    EXPECT_GE(gpu.context->counts().passesRefused, 1u);
    EXPECT_EQ(gpu.context->counts().passesDrawn, 0u);
    EXPECT_NE(gpu.context->lastRefusal().find("antialias factor"), std::string::npos) << gpu.context->lastRefusal();
    EXPECT_EQ(gpu.frame(), software.display.rgba());
    // The small square moves: its two places are painted in software into the same picture.
    for (ShapeNode* node : moved)
        node->moveTo(-68, -68);
    uint64_t refused = gpu.context->counts().passesRefused;
    software.renderer.render();
    drawn.renderer.render();
    EXPECT_GT(gpu.context->counts().passesRefused, refused);
    EXPECT_EQ(gpu.frame(), software.display.rgba());
    // Four samples a side: GL draws the whole picture again.
    for (auto* fixture : { &software, &drawn }) {
        fixture->renderer.setStageTransform({ 0, 96 * 20, 0, 96 * 20 }, { 0, 96, 0, 96 }, 2, kExactFit, {});
        fixture->renderer.render();
    }
    EXPECT_GE(gpu.context->counts().passesDrawn, 1u);
    EXPECT_GE(psnrByCompare(gpu.frame(), software.display.rgba(), 96, 96, "refused_then_drawn"), 40.0);
}

// The display list's render movies (shapes, gradients, bitmaps and strokes, clip layers and
// colour transforms, morphs, scale-9 grids, cached nodes), drawn through GL and by the software
// renderer at three times their size: within 40 dB by ImageMagick's PSNR, every pass in GL.
TEST(GPUDisplayList, RenderMoviesMatchTheSoftwareRenderer)
{
    const char* const scenes[] = { "display_render_shapes", "display_render_gradients",
        "display_render_bitmap_and_strokes", "display_render_bitmap_alone", "display_render_morph",
        "display_render_scale9", "display_render_cache", "display_render_clip_and_colour" };
    for (const char* name : scenes) {
        auto software = loadMovie(name, 3);
        software->playFrame();
        std::vector<uint8_t> expected = software->display().rgba();

        auto player = loadMovie(name, 3);
        GPUDrawing gpu;
        if (!gpu.make(player->width(), player->height()))
            GTEST_SKIP() << "no GL: " << gpu.reason;
        player->renderer().setRasterPainter(gpu.context.get());
        player->playFrame();
        std::vector<uint8_t> actual = gpu.frame();
        const GPUDrawingContext::Counts& counts = gpu.context->counts();
        EXPECT_EQ(counts.passesRefused, 0u) << name << ": " << gpu.context->lastRefusal();
        EXPECT_GE(counts.passesDrawn, 1u) << name;
        double psnr = psnrByCompare(actual, expected, player->width(), player->height(), name);
        EXPECT_GE(psnr, 40.0) << name;
    }
}

// The demo movie (moves, colour transforms, a clip layer, a nested timeline) played frame by
// frame through GL, each frame drawn from its dirty regions into the picture kept in GL (passes GL
// cannot draw painted by the software renderer into the same picture), against the software
// renderer's frames.
TEST(GPUDisplayList, PlayedFramesMatchTheSoftwareRenderer)
{
    auto software = loadMovie("display_demo", 2);
    auto player = loadMovie("display_demo", 2);
    GPUDrawing gpu;
    if (!gpu.make(player->width(), player->height()))
        GTEST_SKIP() << "no GL: " << gpu.reason;
    player->renderer().setRasterPainter(gpu.context.get());
    int32_t frames = std::min(player->frameCount(), 24);
    ASSERT_GE(frames, 6);
    for (int32_t frame = 1; frame <= frames; ++frame) {
        software->playFrame();
        player->playFrame();
        gpu.context->endFrame();
        if (frame % 6 == 1 || frame == frames) {
            double psnr = psnrByCompare(gpu.frame(), software->display().rgba(), player->width(), player->height(), "demo");
            EXPECT_GE(psnr, 40.0) << "frame " << frame;
        }
    }
}

// A frame drawn whole again takes every shape's triangles from the cache and gives the same
// pixels; a shape that moved is tessellated anew.
TEST(GPUDisplayList, ShapesAreTessellatedOnceAcrossFrames)
{
    auto player = loadMovie("display_render_shapes", 3);
    GPUDrawing gpu;
    if (!gpu.make(player->width(), player->height()))
        GTEST_SKIP() << "no GL: " << gpu.reason;
    player->renderer().setRasterPainter(gpu.context.get());
    player->playFrame();
    gpu.context->endFrame();
    std::vector<uint8_t> first = gpu.frame();
    uint64_t built = gpu.context->counts().meshesBuilt;
    uint64_t hits = gpu.context->cache().hits();
    ASSERT_GT(built, 2u);
    EXPECT_EQ(gpu.context->cache().entryCount(), built);
    player->invalidateAll();
    player->render();
    gpu.context->endFrame();
    EXPECT_EQ(gpu.context->counts().meshesBuilt, built);
    EXPECT_GE(gpu.context->cache().hits(), hits + built);
    EXPECT_EQ(gpu.frame(), first);
}

namespace {

// Stripes, and a bitmap drawn three times its size unsmoothed (GL's own texel lookup) twice:
// plain, and through a colour transform (the colour table gives it texels of its own).
std::vector<ShapeNode*> addBitmapTwiceScene(ShapeNode& root, glimt::render::BitmapDataLink& bitmap)
{
    std::vector<ShapeNode*> bitmapNodes;
    for (int i = 0; i < 6; ++i)
        root.addChild()->rect(i * 16, 0, i * 16 + 16, 96, 0xFF000000u | (0x2040C0u * (i + 1) & 0xFFFFFF));
    for (int i = 0; i < 2; ++i) {
        ShapeNode* node = root.addChild();
        foundation::MATRIX matrix;
        matrix.setIdentity();
        matrix.setScaleFloat(60, 60);
        node->graphics().beginBitmap(&bitmap, matrix, true, false, false);
        node->graphics().moveTo(0, 0);
        node->graphics().lineTo(900, 0);
        node->graphics().lineTo(900, 900);
        node->graphics().lineTo(0, 900);
        node->graphics().lineTo(0, 0);
        node->graphics().endFill();
        node->moveTo(4 + i * 46, 8 + i * 40);
        if (i == 1)
            node->setColourTransform(ColorTransform { ColorTransform::hasMultipliers | ColorTransform::hasOffsets, 256,
                0, 128, 0, 256, 40, 256, 0 });
        bitmapNodes.push_back(node);
    }
    return bitmapNodes;
}

// Writes a block of new texels into the bitmap as a script would: through a write lock.
void paintBitmapBlock(glimt::bitmap::SBitmapCore& core, uint32_t colour)
{
    core.lockBits(true);
    for (int32_t y = 2; y < 9; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(core.getBits() + static_cast<ptrdiff_t>(core.rowBytes()) * y);
        for (int32_t x = 3; x < 12; ++x)
            row[x] = colour;
    }
    core.unlockBits();
}

} // namespace

// A bitmap's texels are converted and sent to GL once and drawn from the kept texture in later
// frames; a write to its pixels makes the next frame send them again, and the frame follows the
// software renderer's; a bitmap no longer drawn leaves the cache after the idle frames.
TEST(GPUDisplayList, BitmapsAreUploadedOnceUntilTheirPixelsChange)
{
    glimt::render::testing::CodedBitmapLink coded(16, 16);
    SoftwareAndGL both;
    if (!both.make())
        GTEST_SKIP() << "no GL: " << both.gpu.reason;
    auto& software = both.software;
    auto& drawn = both.drawn;
    GPUDrawing& gpu = both.gpu;
    std::vector<ShapeNode*> bitmapNodes;
    for (auto* fixture : { &software, &drawn }) {
        for (ShapeNode* node : addBitmapTwiceScene(fixture->root, coded))
            bitmapNodes.push_back(node);
    }
    auto drawBoth = [&] {
        for (auto* fixture : { &software, &drawn }) {
            fixture->renderer.invalidateAll();
            fixture->renderer.render();
        }
        gpu.context->endFrame();
    };
    drawBoth();
    const GPUDrawingContext::Counts& counts = gpu.context->counts();
    EXPECT_EQ(counts.passesRefused, 0u) << gpu.context->lastRefusal();
    // The plain bitmap and the transformed one: two textures.
    EXPECT_EQ(counts.bitmapsUploaded, 2u);
    EXPECT_EQ(gpu.context->textureCache().entryCount(), 2u);
    std::vector<uint8_t> first = gpu.frame();
    expectSameAtFactorFour({ software.display.rgba(), first, counts, gpu.context->lastRefusal() });

    drawBoth();
    EXPECT_EQ(counts.bitmapsUploaded, 2u);
    EXPECT_GE(counts.bitmapsReused, 2u);
    EXPECT_EQ(gpu.frame(), first);

    paintBitmapBlock(*coded.pixels(), 0xFFF0E010);
    drawBoth();
    EXPECT_EQ(counts.bitmapsUploaded, 4u);
    std::vector<uint8_t> changed = gpu.frame();
    EXPECT_GT(differingPixels(changed, first, 8), 200);
    expectSameAtFactorFour({ software.display.rgba(), changed, counts, gpu.context->lastRefusal() });

    // Nothing draws the bitmap any more: its textures go after the idle frames.
    for (ShapeNode* node : bitmapNodes)
        node->setVisible(false);
    drawBoth();
    for (uint32_t frame = 0; frame <= GPUCache::kIdleFrames; ++frame)
        gpu.context->endFrame();
    EXPECT_EQ(gpu.context->textureCache().entryCount(), 0u);
}

// The display list drawn into the stage presenter's picture on the presenter's own context, as a
// GL display does: state set again each frame is skipped, and what the presenter set between two
// frames (its program, framebuffer, textures, blending) is set again, so that each frame, drawn
// whole, is the software renderer's and the presented frame shows it.
TEST(GPUDisplayList, StateIsSetOnceAndAgainAfterThePresenterDraws)
{
    std::string reason;
    std::unique_ptr<GLStagePresenter> presenter = GLStagePresenter::createHeadless(reason);
    if (!presenter)
        GTEST_SKIP() << "no GL: " << reason;
    std::unique_ptr<GPUDrawingContext> context = GPUDrawingContext::create(presenter->context(), reason);
    ASSERT_TRUE(context) << reason;
    ASSERT_TRUE(presenter->resize(96, 96));
    ASSERT_TRUE(context->setTarget(presenter->pictureTexture(96, 96), 96, 96));
    glimt::render::testing::RenderFixture software(96, 96);
    glimt::render::testing::RenderFixture drawn(96, 96);
    drawn.renderer.setRasterPainter(context.get());
    for (auto* fixture : { &software, &drawn }) {
        addFillRuleScene(fixture->root);
        fixture->renderer.setBackgroundColor(static_cast<int32_t>(0xFFFFFFFF), -1);
    }
    software.renderer.render();
    const std::vector<uint8_t> expected = software.display.rgba();
    for (int frame = 0; frame < 3; ++frame) {
        drawn.renderer.invalidateAll();
        drawn.renderer.render();
        context->endFrame();
        std::vector<uint8_t> picture;
        ASSERT_TRUE(context->readTarget(picture));
        EXPECT_EQ(context->counts().passesRefused, 0u) << context->lastRefusal();
        expectSameAtFactorFour({ expected, picture, context->counts(), context->lastRefusal() });
        StagePicture inTexture;
        inTexture.width = inTexture.height = 96;
        inTexture.inTexture = true;
        ASSERT_TRUE(presenter->present(inTexture, 0x000000, {}, computeDisplayLayout(96, 96, false, {})));
        std::vector<uint8_t> shown;
        ASSERT_TRUE(presenter->readPixels(shown));
        EXPECT_LE(differingPixels(shown, picture, 1), 0) << "frame " << frame;
    }
    // Fills after the first in a tile set much of the state the one before set.
    EXPECT_GT(context->stateRecord().skippedCalls(), 0u);
}

namespace {

// Straight RGBA pixels with their colours multiplied by their alpha.
std::vector<uint8_t> premultipliedOf(std::vector<uint8_t> rgba)
{
    for (size_t i = 0; i < rgba.size(); i += 4) {
        for (size_t k = 0; k < 3; ++k)
            rgba[i + k] = uint8_t((rgba[i + k] * rgba[i + 3] + 127) / 255);
    }
    return rgba;
}

// A raster's canvas (premultiplied 0xAARRGGBB) as straight RGBA rows.
std::vector<uint8_t> straightRgbaOf(glimt::render::testing::RasterFixture& fixture)
{
    std::vector<uint8_t> rgba;
    for (uint32_t pixel : fixture.pixels()) {
        uint32_t straight = foundation::unpremultiplyPixel(pixel);
        rgba.insert(rgba.end(), { uint8_t(straight >> 16), uint8_t(straight >> 8), uint8_t(straight), uint8_t(straight >> 24) });
    }
    return rgba;
}

} // namespace

// Erase fills write clear pixels over what the pass holds beneath them: rectangles erased from a
// solid background (as the raster's background takes them), then a translucent shape over an
// erased corner; and a background erased whole under shapes. GL draws the pass, and its pixels
// are the raster's.
TEST(GPUDisplayList, EraseFillsClearWhatLiesBeneath)
{
    for (bool eraseWhole : { false, true }) {
        glimt::render::testing::RasterFixture software(96, 64, 4);
        glimt::render::testing::RasterFixture drawn(96, 64, 4);
        GPUDrawing gpu;
        if (!gpu.make(96, 64))
            GTEST_SKIP() << "no GL: " << gpu.reason;
        RColor veil[2], solid[2];
        std::vector<std::unique_ptr<EdgeBuilder>> builders;
        const foundation::SRECT erased[] = { { 10, 40, 8, 30 }, { 50, 90, 20, 56 } };
        for (int i = 0; i < 2; ++i) {
            CRaster& raster = (i == 0 ? software : drawn).raster;
            raster.addBackground(0x3060A0, eraseWhole, erased, 2);
            veil[i].setSolid(nullptr, 200, 40, 90, 120);
            solid[i].setSolid(nullptr, 20, 160, 60, 255);
            auto rectangle = [&](RColor& fill, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
                EdgeBuilder& builder = *builders.emplace_back(std::make_unique<EdgeBuilder>(&fill, kNonZero));
                foundation::SPOINT corners[4] = { { x1, y1 }, { x2, y1 }, { x2, y2 }, { x1, y2 } };
                builder.addPolygon(corners, 4);
                raster.addEdges(builder.list(&fill));
            };
            rectangle(veil[i], 30 * 4 + 1, 20 * 4 + 2, 70 * 4 + 3, 44 * 4);
            rectangle(solid[i], 4 * 4, 48 * 4 + 1, 20 * 4, 60 * 4);
        }
        software.raster.paint();
        ASSERT_TRUE(gpu.context->paintPass(drawn.raster, { 0, 96, 0, 64 })) << gpu.context->lastRefusal();
        std::vector<uint8_t> expected = straightRgbaOf(software);
        // Clear pixels are in the picture (an erased corner, or the whole background).
        EXPECT_EQ(expected[(12 * 96 + 12) * 4 + 3], 0) << eraseWhole;
        // Compared premultiplied: over clear pixels a level of GL's blend rounding is several
        // levels of the straight colour.
        expectSameAtFactorFour({ premultipliedOf(expected), premultipliedOf(gpu.frame()), gpu.context->counts(),
            gpu.context->lastRefusal() });
    }
}

namespace {

// A blend shader that keeps each premultiplied channel's smaller value of the node's pixel and
// what lies beneath.
class ChannelMinimumBlend final : public BlendShader {
public:
    SpanPixel blend(SpanPixel source, SpanPixel destination) override
    {
        ++blended;
        return { std::min(source.blue, destination.blue), std::min(source.green, destination.green),
            std::min(source.red, destination.red), std::min(source.alpha, destination.alpha) };
    }
    uint64_t blended { 0 };
};

} // namespace

// Nodes in the shader blend mode over stripes and a translucent ellipse on a transparent stage
// (as a GL display draws it: what the shader leaves of the alpha stays in the picture): a solid
// ellipse, and a bitmap under a colour transform, each run through the node's blend shader with
// what lies beneath; a node in the mode without a shader blends normally. GL draws every pass,
// and its premultiplied pixels are the software renderer's within GL's rounding where no edge
// crosses.
TEST(GPUDisplayList, ShaderBlendsRunOverWhatLiesBeneath)
{
    glimt::render::testing::CodedBitmapLink coded(16, 16);
    ChannelMinimumBlend minimum;
    auto addScene = [&](ShapeNode& root) {
        for (int i = 0; i < 6; ++i)
            root.addChild()->rect(i * 16, 0, i * 16 + 16, 96, 0xFF000000u | (0x2040C0u * (i + 1) & 0xFFFFFF));
        root.addChild()->ellipse(20, 4, 76, 40, 0xB0F08020);
        ShapeNode* solid = root.addChild();
        solid->ellipse(6, 18, 52, 64, 0xE0C0A060);
        solid->blend = kBlendShader;
        solid->shader = &minimum;
        ShapeNode* pictured = root.addChild();
        foundation::MATRIX matrix;
        matrix.setIdentity();
        matrix.setScaleFloat(40, 40);
        pictured->graphics().beginBitmap(&coded, matrix, true, false, false);
        pictured->graphics().moveTo(0, 0);
        pictured->graphics().lineTo(700, 0);
        pictured->graphics().lineTo(700, 700);
        pictured->graphics().lineTo(0, 700);
        pictured->graphics().lineTo(0, 0);
        pictured->graphics().endFill();
        pictured->moveTo(50, 46.5);
        pictured->setColourTransform(ColorTransform { ColorTransform::hasMultipliers, 200, 0, 256, 0, 180, 0, 256, 0 });
        pictured->blend = kBlendShader;
        pictured->shader = &minimum;
        ShapeNode* unshaded = root.addChild();
        unshaded->rect(60, 4, 90, 20, 0x90208040);
        unshaded->blend = kBlendShader;
    };
    glimt::render::testing::RenderFixture software(96, 96, 4, 2);
    glimt::render::testing::RenderFixture drawn(96, 96, 4, 2);
    GPUDrawing gpu;
    if (!gpu.make(96, 96))
        GTEST_SKIP() << "no GL: " << gpu.reason;
    drawn.renderer.setRasterPainter(gpu.context.get());
    for (auto* fixture : { &software, &drawn }) {
        fixture->renderer.setTransparent(true);
        addScene(fixture->root);
    }
    software.renderer.render();
    uint64_t blendedBySoftware = minimum.blended;
    EXPECT_GT(blendedBySoftware, 0u);
    drawn.renderer.render();
    std::vector<uint8_t> expected = premultipliedOf(software.display.rgba());
    expectSameAtFactorFour({ expected, premultipliedOf(gpu.frame()), gpu.context->counts(), gpu.context->lastRefusal() });
    // GL's pixels came from the shader too: it ran over the samples beneath both nodes.
    EXPECT_GT(minimum.blended, blendedBySoftware);
    // The shader's alpha is in the picture: the solid ellipse over opaque stripes is as
    // translucent as the ellipse.
    EXPECT_EQ(expected[(40 * 96 + 20) * 4 + 3], 0xE0);
}

namespace {

// A cached group of the fill rule shapes, a cached group seen through a colour transform, a
// drop-shadowed group and a group under a colour matrix: their passes are drawn into their
// caches through GL, and the colour matrix runs there too.
struct SurfaceScene {
    std::vector<std::unique_ptr<BitmapFilterImpl>> filters;
    ShapeNode* cachedGroup { nullptr };

    void addTo(ShapeNode& root)
    {
        cachedGroup = root.addChild();
        cachedGroup->cached = true;
        addFillRuleScene(*cachedGroup);
        ShapeNode* tinted = root.addChild();
        tinted->cached = true;
        tinted->addChild()->ellipse(8, 60, 40, 92, 0xFF30A0E0);
        tinted->addChild()->rect(20, 70, 60, 80, 0x80E04010);
        tinted->setColourTransform(
            ColorTransform { ColorTransform::hasMultipliers | ColorTransform::hasOffsets, 200, 0, 256, 30, 128, 0, 256, 0 });
        ShapeNode* shadowed = root.addChild();
        shadowed->addChild()->rect(60, 8, 84, 30, 0xFF20C060);
        shadowed->addChild()->ellipse(64, 14, 90, 40, 0xC08020A0);
        FilterRecord shadow;
        shadow.kind = FilterKind::DropShadow;
        shadow.colour = 0xFF102030;
        filters.push_back(BitmapFilterImpl::fromRecord(shadow));
        shadowed->filterList.push_back(filters.back().get());
        // A colour matrix GL runs itself, over translucent overlaps.
        ShapeNode* toned = root.addChild();
        toned->addChild()->rect(64, 56, 90, 90, 0xFF4080C0);
        toned->addChild()->ellipse(70, 50, 94, 80, 0x90E0A020);
        FilterRecord sepia;
        sepia.kind = FilterKind::ColorMatrix;
        sepia.matrix = { 0.393f, 0.769f, 0.189f, 0, 12, 0.349f, 0.686f, 0.168f, 0, -8, 0.272f, 0.534f, 0.131f, 0, 0, 0,
            0, 0, 0.9f, 10 };
        filters.push_back(BitmapFilterImpl::fromRecord(sepia));
        toned->filterList.push_back(filters.back().get());
        // Then a sharpening convolution over what the matrix made.
        FilterRecord sharpen;
        sharpen.kind = FilterKind::Convolution;
        sharpen.matrixX = 3;
        sharpen.matrixY = 3;
        sharpen.kernel = { 0, -1, 0, -1, 5, -1, 0, -1, 0 };
        filters.push_back(BitmapFilterImpl::fromRecord(sharpen));
        toned->filterList.push_back(filters.back().get());
        // A displacement by a map of diagonal stripes.
        ShapeNode* rippled = root.addChild();
        rippled->addChild()->rect(30, 36, 58, 58, 0xFFE02060);
        rippled->addChild()->ellipse(36, 40, 60, 62, 0xA02060E0);
        auto map = std::make_shared<glimt::bitmap::MemoryCanvas>(nullptr, 24, 20, glimt::bitmap::kCanvasFormatOpaque32);
        if (map->lock(nullptr)) {
            for (int32_t y = 0; y < 20; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(map->getBits() + size_t(y) * size_t(map->getRowBytes()));
                for (int32_t x = 0; x < 24; ++x)
                    row[x] = 0xFF000000u | uint32_t((x + y) * 37 % 256) << 16 | uint32_t((x * 3 + y * 11) % 256) << 8;
            }
            map->unlock(0);
        }
        FilterRecord displace;
        displace.kind = FilterKind::DisplacementMap;
        displace.displacement.map = map;
        displace.displacement.componentX = kChannelRed;
        displace.displacement.componentY = kChannelGreen;
        displace.displacement.scaleX = 9;
        displace.displacement.scaleY = 6.5f;
        displace.displacement.mode = DisplacementMode::Clamp;
        filters.push_back(BitmapFilterImpl::fromRecord(displace));
        rippled->filterList.push_back(filters.back().get());
    }
};

// GL's frame against the software renderer's where content was drawn into caches through GL:
// GL's blend rounding applies inside the cache and again where it is placed (translucent fills
// over others come out up to 3 levels apart), the rest as on the stage. Within 45 dB by
// ImageMagick's compare and never beyond one sample of 16 and that rounding.
void expectCloseThroughCaches(const std::vector<uint8_t>& software, const std::vector<uint8_t>& drawn, const char* name)
{
    EXPECT_EQ(differingPixels(drawn, software, 256 / 16 + 4), 0) << name;
    EXPECT_GE(psnrByCompare(drawn, software, 96, 96, name), 45.0) << name;
}

} // namespace

// Cached and filtered nodes: each cache's pass is drawn through GL into a texture and read back
// into the cache's pixels, so that a filter the processor runs finds GL's picture; the frame is
// the software renderer's. A cache no filter changes, or whose filters GL ran, is placed from
// its texture, never sent to GL again; the drop-shadowed one is sent after its filter ran, and
// then kept while it stays.
TEST(GPUDisplayList, CachedAndFilteredSurfacesAreDrawnInGL)
{
    SoftwareAndGL both;
    if (!both.make())
        GTEST_SKIP() << "no GL: " << both.gpu.reason;
    SurfaceScene softwareScene, drawnScene;
    softwareScene.addTo(both.software.root);
    drawnScene.addTo(both.drawn.root);
    GPUDrawing& gpu = both.gpu;
    auto drawBoth = [&] {
        for (auto* fixture : { &both.software, &both.drawn }) {
            fixture->renderer.setBackgroundColor(static_cast<int32_t>(0xFFFFFFFF), -1);
            fixture->renderer.render();
        }
        gpu.context->endFrame();
    };
    drawBoth();
    const GPUDrawingContext::Counts& counts = gpu.context->counts();
    EXPECT_EQ(counts.passesRefused, 0u) << gpu.context->lastRefusal();
    EXPECT_EQ(counts.surfacesDrawn, 5u);
    // The drop shadow, the colour matrix with the convolution after it and the displacement
    // all run in GL.
    EXPECT_EQ(counts.surfacesFiltered, 3u);
    // The tinted cache through its colour table.
    EXPECT_EQ(counts.bitmapsUploaded, 1u);
    std::vector<uint8_t> first = gpu.frame();
    expectCloseThroughCaches(both.software.display.rgba(), first, "surfaces");

    // The stage drawn again over the caches as they are: nothing drawn into them or sent.
    for (auto* fixture : { &both.software, &both.drawn })
        fixture->renderer.invalidateAll();
    drawBoth();
    EXPECT_EQ(counts.surfacesDrawn, 5u);
    EXPECT_EQ(counts.bitmapsUploaded, 1u);
    EXPECT_EQ(gpu.frame(), first);

    // A change inside a cache draws it again through GL.
    for (SurfaceScene* scene : { &softwareScene, &drawnScene })
        scene->cachedGroup->addChild()->rect(10, 10, 30, 24, 0xFF000000);
    drawBoth();
    EXPECT_GT(counts.surfacesDrawn, 5u);
    EXPECT_EQ(counts.bitmapsUploaded, 1u);
    std::vector<uint8_t> changed = gpu.frame();
    EXPECT_GT(differingPixels(changed, first, 8), 100);
    EXPECT_EQ(counts.passesRefused, 0u) << gpu.context->lastRefusal();
    expectCloseThroughCaches(both.software.display.rgba(), changed, "surfaces_changed");
}

// A cached window scrolled by whole pixels: GL moves the cache's texture as the processor moves
// the cache's pixels and draws only the strip that came into view, without sending the cache to
// GL again; the frames stay those of the software renderer. Scrolled again after a change inside
// (the texture no longer holds the pixels the move starts from), the texture is sent whole.
TEST(GPUDisplayList, ScrolledCachesMoveTheirTexturesInGL)
{
    SoftwareAndGL both;
    if (!both.make())
        GTEST_SKIP() << "no GL: " << both.gpu.reason;
    ShapeNode* holders[2] {};
    for (int i = 0; i < 2; ++i) {
        ShapeNode& root = i == 0 ? both.software.root : both.drawn.root;
        ShapeNode* holder = root.addChild();
        holder->cached = true;
        holder->moveTo(10, 12);
        holder->scroll = { 0, 60 * 20, 0, 50 * 20 };
        for (int k = 0; k < 12; ++k) {
            holder->addChild(k + 1)->rect(k * 9.25, 0, k * 9.25 + 4.5, 120, 0xFF000000u | (0x1F3050u * (k + 1) & 0xFFFFFF));
            holder->addChild(k + 20)->ellipse(k * 8.5, k * 7.25 + 3, k * 8.5 + 6.3, k * 7.25 + 9.1, 0x80FF2000u + k * 0x1300);
        }
        holders[i] = holder;
    }
    GPUDrawing& gpu = both.gpu;
    const GPUDrawingContext::Counts& counts = gpu.context->counts();
    auto drawBoth = [&] {
        for (auto* fixture : { &both.software, &both.drawn }) {
            fixture->renderer.setBackgroundColor(static_cast<int32_t>(0xFFFFFFFF), -1);
            fixture->renderer.render();
        }
        gpu.context->endFrame();
    };
    drawBoth();
    ASSERT_EQ(counts.passesRefused, 0u) << gpu.context->lastRefusal();
    expectCloseThroughCaches(both.software.display.rgba(), gpu.frame(), "scroll_first");
    const uint64_t drawnBefore = counts.surfacesDrawn;

    struct Step {
        const char* name;
        int32_t x;
        int32_t y;
    };
    const Step steps[] = { { "right by 3", 3, 0 }, { "down by 5", 3, 5 }, { "back up and left", -4, 1 } };
    for (const Step& step : steps) {
        const uint64_t scrolled = counts.surfacesScrolled, sent = counts.surfacesSent;
        for (ShapeNode* holder : holders)
            holder->scrollTo({ step.x * 20, (step.x + 60) * 20, step.y * 20, (step.y + 50) * 20 });
        drawBoth();
        EXPECT_EQ(counts.surfacesScrolled, scrolled + 1) << step.name;
        EXPECT_EQ(counts.surfacesSent, sent) << step.name;
        EXPECT_EQ(counts.passesRefused, 0u) << gpu.context->lastRefusal();
        expectCloseThroughCaches(both.software.display.rgba(), gpu.frame(), step.name);
    }
    EXPECT_GT(counts.surfacesDrawn, drawnBefore);

    // A child changed: the cache is drawn again whole, then scrolled from the pixels drawn.
    for (ShapeNode* holder : holders)
        holder->addChild(40)->rect(20, 20, 30, 30, 0xFF000000);
    drawBoth();
    const uint64_t scrolled = counts.surfacesScrolled;
    for (ShapeNode* holder : holders)
        holder->scrollTo({ 6 * 20, 66 * 20, 2 * 20, 52 * 20 });
    drawBoth();
    EXPECT_EQ(counts.surfacesScrolled, scrolled + 1);
    expectCloseThroughCaches(both.software.display.rgba(), gpu.frame(), "scroll_after_change");
}
