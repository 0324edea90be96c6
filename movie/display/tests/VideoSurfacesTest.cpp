// A frame source's choice between GPU sinks and the node's bitmap, over a display of the test
// that records the sinks it makes and lets go.
#include "movie/display/VideoSurfaces.h"

#include "bitmap/SBitmapCore.h"
#include "codecs/video/VideoCodecHandle.h"
#include "movie/display/tests/VideoSurfaceFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace video_surfaces_test {
namespace {

using movie::GpuFrameSink;
using movie::VideoSurfaces;
using movie::testing::Display;
using movie::testing::Sink;

using Lines = std::vector<std::string>;

// The GPU path keeps a sink of the picture's size, releases one of another size, one that
// declines to stay and, for a picture with alpha, one without alpha, and asks for a texture sink
// first, then a surface sink, with the flags of the picture (none when the hardware decoder
// asks). A stage video on the node, a display off the GPU mode or useGpu clear leave the path,
// releasing the sink.
TEST(VideoSurfaces, ASinkOfThePicturesSizeServesAndOthersAreReleased)
{
    Display display;
    VideoSurfaces surfaces;
    EXPECT_TRUE(surfaces.setUp(&display, true, false, 320, 240, false, false));
    EXPECT_EQ(display.take(), (Lines { "ask texture 320x240 4096" }));
    EXPECT_NE(surfaces.textureSink(), nullptr);
    EXPECT_EQ(surfaces.surfaceSink(), nullptr);

    struct Case {
        const char* what;
        int32_t width, height;
        bool alpha, hardwareAsks, declines, textures;
        Lines heard;
    };
    const Case cases[] = {
        { "the same size", 320, 240, false, false, false, true, {} },
        { "another size", 160, 120, false, false, false, true, { "release texture 320x240", "ask texture 160x120 4096" } },
        { "a sink that declines to stay", 160, 120, false, false, true, true,
            { "release texture 160x120", "ask texture 160x120 4096" } },
        { "alpha the sink does not take", 160, 120, true, false, false, true,
            { "release texture 160x120", "ask texture 160x120 36864" } },
        { "the hardware decoder asks", 64, 48, false, true, false, true,
            { "release texture 160x120", "ask texture 64x48 0" } },
        { "no texture: a surface sink", 32, 16, false, false, false, false,
            { "release texture 64x48", "ask texture 32x16 4096", "ask surface 32x16 4096" } },
        { "the surface sink kept", 32, 16, false, false, false, false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        display.makesTextures = c.textures;
        display.last->stays = !c.declines;
        EXPECT_TRUE(surfaces.setUp(&display, true, false, c.width, c.height, c.alpha, c.hardwareAsks));
        EXPECT_EQ(display.take(), c.heard);
    }
    ASSERT_NE(surfaces.surfaceSink(), nullptr);
    glimt::video::VideoCodecHandle picture(32, 16);
    glimt::bitmap::SBitmapCore bitmap;
    EXPECT_TRUE(surfaces.deliver(picture, bitmap));
    EXPECT_EQ(display.take(), (Lines { "deliver surface 32x16 32" }));

    // Leaving the GPU path lets the sinks go.
    struct Leave {
        const char* what;
        bool useGpu, stageVideo, gpuMode;
    };
    const Leave leaves[] = {
        { "a stage video on the node", true, true, true },
        { "the display off the GPU mode", true, false, false },
        { "useGpu clear", false, false, true },
    };
    display.makesTextures = true;
    for (const Leave& l : leaves) {
        SCOPED_TRACE(l.what);
        display.gpu = true;
        ASSERT_TRUE(surfaces.setUp(&display, true, false, 32, 16, false, false));
        display.take();
        display.gpu = l.gpuMode;
        EXPECT_FALSE(surfaces.setUp(&display, l.useGpu, l.stageVideo, 32, 16, false, false));
        EXPECT_EQ(display.take().size(), 1u);
        EXPECT_EQ(surfaces.textureSink(), nullptr);
        EXPECT_EQ(surfaces.surfaceSink(), nullptr);
        EXPECT_FALSE(surfaces.deliver(picture, bitmap));
    }
    EXPECT_FALSE(surfaces.setUp(nullptr, true, false, 32, 16, false, false));
}

// Without any sink the source stays with the bitmap: bitmap mode with delivery disabled, no sink
// asked for again, and nothing delivered.
TEST(VideoSurfaces, WithoutAnySinkTheSourceStaysWithTheBitmap)
{
    Display display;
    display.makesTextures = display.makesSurfaces = false;
    VideoSurfaces surfaces;
    EXPECT_FALSE(surfaces.setUp(&display, true, false, 320, 240, false, false));
    EXPECT_EQ(display.take(), (Lines { "ask texture 320x240 4096", "ask surface 320x240 4096" }));
    EXPECT_TRUE(surfaces.bitmapMode());
    EXPECT_TRUE(surfaces.deliveryDisabled());
    display.makesTextures = true;
    EXPECT_FALSE(surfaces.setUp(&display, true, false, 320, 240, false, false));
    EXPECT_TRUE(display.take().empty());
    glimt::video::VideoCodecHandle picture(320, 240);
    glimt::bitmap::SBitmapCore bitmap;
    EXPECT_FALSE(surfaces.deliver(picture, bitmap));
    EXPECT_TRUE(surfaces.bitmapMode());
}

// The GPU path: a stage video always; a hardware decoder's mode (by size: more pixels than the
// player renders plus a tenth); otherwise the previous decision.
TEST(VideoSurfaces, TheGpuPathFollowsTheStageVideoAndTheHardwareDecodersMode)
{
    using Mode = movie::HardwareDecoderMode;
    struct Case {
        bool stage;
        Mode mode;
        int32_t width, height;
        bool previous, expected;
    };
    const Case cases[] = {
        { true, Mode::Software, 10, 10, false, true },
        { false, Mode::Software, 10, 10, true, false },
        { false, Mode::Gpu, 10, 10, false, true },
        { false, Mode::BySize, 1000, 110, false, false },
        { false, Mode::BySize, 1000, 111, false, true },
        { false, Mode::None, 4000, 4000, false, false },
        { false, Mode::None, 1, 1, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.mode)) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(movie::decideGpuPath(c.stage, c.mode, c.width, c.height, 1000, 100, c.previous), c.expected);
    }
}

} // namespace
} // namespace video_surfaces_test
