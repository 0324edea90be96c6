// The software frame sources of embedded video: Spark and screen video streams made by ffmpeg
// (codecs/video/tests/make_*_fixtures.py) decoded and composed into a node's bitmap.
#include "bitmap/SBitmapCore.h"
#include "codecs/video/ScreenVideoDecoder.h"
#include "codecs/video/SparkDecoder.h"
#include "foundation/log/PlayerLog.h"
#include "gc/MemoryStatus.h"
#include "movie/display/EmbeddedVideoSources.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/SObject.h"
#include "movie/display/tests/DisplayTestSupport.h"
#include "movie/display/tests/VideoSurfaceFakes.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace movie {
namespace {

// The coded frames of a fixture stream: a 32-bit little-endian length before each.
std::vector<std::vector<uint8_t>> readFrames(const std::string& name)
{
    std::ifstream file(std::string(GLIMT_VIDEO_FIXTURES) + "/" + name + ".frames", std::ios::binary);
    std::vector<uint8_t> packed { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    std::vector<std::vector<uint8_t>> frames;
    for (size_t offset = 0; offset + 4 <= packed.size();) {
        uint32_t size = packed[offset] | packed[offset + 1] << 8 | packed[offset + 2] << 16 | uint32_t(packed[offset + 3]) << 24;
        offset += 4;
        frames.emplace_back(packed.begin() + offset, packed.begin() + offset + size);
        offset += size;
    }
    return frames;
}

std::vector<uint32_t> bitmapPixels(glimt::bitmap::SBitmapCore& bitmap)
{
    std::vector<uint32_t> pixels;
    bitmap.lockBits(false);
    const uint8_t* bits = bitmap.getBits();
    for (int32_t row = 0; bits && row < bitmap.getHeight(); ++row) {
        const uint32_t* line = reinterpret_cast<const uint32_t*>(bits + static_cast<ptrdiff_t>(row) * bitmap.rowBytes());
        pixels.insert(pixels.end(), line, line + bitmap.getWidth());
    }
    bitmap.unlockBits();
    return pixels;
}

// The Spark pictures as a decoder of their own converts them.
std::vector<uint32_t> sparkPicture(const std::vector<std::vector<uint8_t>>& frames, size_t last, uint32_t deblocking)
{
    glimt::video::SparkTables::acquireDequant();
    int32_t width = 0, height = 0;
    std::unique_ptr<glimt::video::VideoCodecHandle> probe = glimt::video::SparkDecoder::create(16, 16);
    glimt::video::SparkDecoder::peekHeader(*probe, frames[0].data(), int32_t(frames[0].size()), nullptr, &width, &height);
    std::unique_ptr<glimt::video::VideoCodecHandle> handle = glimt::video::SparkDecoder::create(width, height);
    glimt::video::SparkDecoder::setOption(*handle, { glimt::video::SparkOption::kindDeblocking, deblocking });
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    glimt::video::PixelTarget target { glimt::video::PixelTarget::formatArgb32, uint32_t(width), uint32_t(height), 0,
        width * 4, reinterpret_cast<uint8_t*>(pixels.data()) };
    for (size_t index = 0; index <= last; ++index)
        glimt::video::SparkDecoder::decode(*handle, frames[index].data(), int32_t(frames[index].size()), &target);
    handle.reset();
    glimt::video::SparkTables::releaseDequant();
    return pixels;
}

TEST(EmbeddedVideoSources, SparkFramesReachTheBitmap)
{
    std::vector<std::vector<uint8_t>> frames = readFrames("qcif_ip");
    ASSERT_EQ(frames.size(), 8u);
    struct Case {
        const char* what;
        uint8_t flags;
        uint32_t deblocking;
    };
    const Case cases[] = {
        { "as each picture says", 0x00, 0 },
        { "never filtered", 0x02, 1 },
        { "always filtered", 0x04, 2 },
        { "always filtered, any higher setting", 0x0E, 2 },
    };
    for (const Case& c : cases) {
        std::shared_ptr<VideoFrameSource> source = createEmbeddedVideoSource(2, c.flags);
        ASSERT_TRUE(source && source->hasDecoder());
        EXPECT_TRUE(source->isKeyFrame(frames[0].data(), int32_t(frames[0].size())));
        EXPECT_FALSE(source->isKeyFrame(frames[1].data(), int32_t(frames[1].size())));
        for (size_t index = 0; index < 3; ++index)
            ASSERT_TRUE(source->decodeFrame(frames[index].data(), int32_t(frames[index].size()))) << c.what;
        glimt::bitmap::SBitmapCore bitmap;
        int64_t bytes = 0;
        ASSERT_TRUE(source->composeFrame(bitmap, bytes)) << c.what;
        EXPECT_EQ(bytes, 176 * 144 * 4);
        EXPECT_EQ(bitmapPixels(bitmap), sparkPicture(frames, 2, c.deblocking)) << c.what;
    }
}

TEST(EmbeddedVideoSources, SparkSizeChangesAndRefusals)
{
    std::shared_ptr<VideoFrameSource> source = createEmbeddedVideoSource(2, 0);
    std::vector<std::vector<uint8_t>> qcif = readFrames("qcif_ip");
    std::vector<std::vector<uint8_t>> small = readFrames("odd_small");
    ASSERT_TRUE(source->decodeFrame(qcif[0].data(), int32_t(qcif[0].size())));
    ASSERT_TRUE(source->decodeFrame(small[0].data(), int32_t(small[0].size())));
    glimt::bitmap::SBitmapCore bitmap;
    int64_t bytes = 0;
    ASSERT_TRUE(source->composeFrame(bitmap, bytes));
    EXPECT_EQ(bitmap.getWidth(), 33);
    EXPECT_EQ(bitmap.getHeight(), 17);
    EXPECT_EQ(bitmapPixels(bitmap), sparkPicture(small, 0, 0));
    // A picture 40000 x 100 (16-bit custom size) is refused; the last picture stays.
    const uint8_t huge[] = { 0x00, 0x00, 0x80, 0x00, 0xCE, 0x20, 0x00, 0x32, 0x02, 0x80 };
    EXPECT_FALSE(source->decodeFrame(huge, sizeof huge));
    EXPECT_FALSE(source->decodeFrame(qcif[1].data(), 3));
    ASSERT_TRUE(source->composeFrame(bitmap, bytes));
    EXPECT_EQ(bitmap.getWidth(), 33);
    // VP6 has no software decoder here: its streams show nothing.
    EXPECT_EQ(createEmbeddedVideoSource(4, 0), nullptr);
}

// Each source tells the video log which decoder it took: no device decoder is offered here, so
// a Spark source decodes in software; screen video and codecs without a source log nothing.
TEST(EmbeddedVideoSources, ASparkSourceLogsItsSoftwareDecoder)
{
    static std::vector<std::string> lines;
    lines.clear();
    foundation::setPlayerLogSink([](int category, const char* text) { lines.push_back(std::to_string(category) + " " + text); });
    std::shared_ptr<VideoFrameSource> spark = createEmbeddedVideoSource(2, 0);
    std::shared_ptr<VideoFrameSource> screen = createEmbeddedVideoSource(3, 0);
    std::shared_ptr<VideoFrameSource> vp6 = createEmbeddedVideoSource(4, 0);
    foundation::setPlayerLogSink(nullptr);
    EXPECT_EQ(lines, std::vector<std::string> { "1 INFO: SW decoder(2) has been enabled\r\n" });
}

TEST(EmbeddedVideoSources, AnOutOfMemoryAbortDropsTheSparkCodeTrees)
{
    std::vector<std::vector<uint8_t>> frames = readFrames("qcif_ip");
    std::shared_ptr<VideoFrameSource> first = createEmbeddedVideoSource(2, 0);
    std::shared_ptr<VideoFrameSource> second = createEmbeddedVideoSource(2, 0);
    ASSERT_TRUE(first->decodeFrame(frames[0].data(), int32_t(frames[0].size())));
    auto* listener = dynamic_cast<grumel::MemoryStatusListener*>(first.get());
    ASSERT_NE(listener, nullptr);
    listener->memoryStatusChange(grumel::MemoryStatus::Normal, grumel::MemoryStatus::Abort);
    EXPECT_EQ(glimt::video::SparkDecoder::releaseTables(), 0);
    // The decoders that held the freed trees refuse pictures, without a crash.
    EXPECT_FALSE(first->decodeFrame(frames[0].data(), int32_t(frames[0].size())));
    EXPECT_FALSE(second->decodeFrame(frames[0].data(), int32_t(frames[0].size())));
    // A new source builds the trees again, and the old sources going away leaves them alone.
    std::shared_ptr<VideoFrameSource> fresh = createEmbeddedVideoSource(2, 0);
    first.reset();
    second.reset();
    EXPECT_TRUE(fresh->decodeFrame(frames[0].data(), int32_t(frames[0].size())));
    EXPECT_TRUE(fresh->decodeFrame(frames[1].data(), int32_t(frames[1].size())));
}

TEST(EmbeddedVideoSources, ScreenVideoFramesReachTheBitmap)
{
    for (const char* name : { "screen1_grid", "screen2_large" }) {
        std::vector<std::vector<uint8_t>> frames = readFrames(name);
        ASSERT_FALSE(frames.empty());
        std::shared_ptr<VideoFrameSource> source = createEmbeddedVideoSource(frames[0][0] & 15, 0);
        glimt::video::ScreenVideoDecoder decoder;
        for (const std::vector<uint8_t>& frame : frames) {
            ASSERT_TRUE(source->decodeFrame(frame.data(), int32_t(frame.size()))) << name;
            glimt::video::ScreenVideoDecoder::FrameHeader header;
            ASSERT_TRUE(glimt::video::ScreenVideoDecoder::readHeader(frame.data(), int32_t(frame.size()), header));
            decoder.configure(header.imageWidth, header.imageHeight, header.blockWidth, header.blockHeight);
            decoder.decodeFrame(frame.data(), int32_t(frame.size()), header.codec);
        }
        glimt::bitmap::SBitmapCore bitmap;
        int64_t bytes = 0;
        ASSERT_TRUE(source->composeFrame(bitmap, bytes));
        std::vector<uint32_t> expected(static_cast<size_t>(decoder.imageWidth()) * decoder.imageHeight());
        decoder.compose(reinterpret_cast<uint8_t*>(expected.data()), decoder.imageWidth() * 4);
        EXPECT_EQ(bitmapPixels(bitmap), expected) << name;
        // Too short a frame is refused.
        EXPECT_FALSE(source->decodeFrame(frames[0].data(), 6));
    }
}

SObject* findVideoNode(HeadlessMoviePlayer& player)
{
    SObject* found = nullptr;
    std::vector<SObject*> pending { player.displayPlayer().mainDisplayList().root() };
    while (!pending.empty() && !found) {
        SObject* node = pending.back();
        pending.pop_back();
        for (SObject* child = node ? node->firstChild() : nullptr; child; child = child->nextSibling()) {
            if (child->isType(CharacterType::VideoStream))
                found = child;
            pending.push_back(child);
        }
    }
    return found;
}

TEST(EmbeddedVideoSources, PlacedStreamsGetTheirCodecsSource)
{
    HeadlessMoviePlayer player(HeadlessMoviePlayer::Options {});
    std::string error;
    ASSERT_TRUE(player.load(testing::readMovie("display_video_stream"), &error)) << error;
    player.playFrame();
    SObject* found = findVideoNode(player);
    ASSERT_NE(found, nullptr);
    ASSERT_NE(found->videoState(), nullptr);
    EXPECT_TRUE(found->videoState()->source->hasDecoder());
    // Its frames are no Spark pictures: nothing is drawn, nothing fails.
    player.render();
    EXPECT_FALSE(found->videoState()->bitmap->hasPixels());
}

// A movie that embeds a Spark stream draws the stream's picture at its own size: every stage
// pixel over the stream is the decoded picture's pixel.
TEST(EmbeddedVideoSources, AMovieShowsItsSparkStream)
{
    HeadlessMoviePlayer player(HeadlessMoviePlayer::Options {});
    std::string error;
    ASSERT_TRUE(player.load(testing::readMovie("display_video_spark"), &error)) << error;
    player.playFrame();
    player.render();
    std::vector<uint32_t> expected = sparkPicture(readFrames("qcif_ip"), 2, 1);
    std::vector<uint8_t> rgba = player.display().rgba();
    int32_t mismatches = 0;
    for (int32_t y = 0; y < 144; ++y) {
        for (int32_t x = 0; x < 176; ++x) {
            const uint8_t* pixel = &rgba[(size_t(y) * size_t(player.width()) + size_t(x)) * 4];
            uint32_t shown = uint32_t(pixel[0]) << 16 | pixel[1] << 8 | pixel[2];
            mismatches += shown != (expected[size_t(y) * 176 + x] & 0xFFFFFF);
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Outside the stream the stage stays white.
    const uint8_t* outside = &rgba[(size_t(150) * size_t(player.width()) + 190) * 4];
    EXPECT_EQ((std::vector<int> { outside[0], outside[1], outside[2] }), (std::vector<int> { 255, 255, 255 }));
}

// A placed stream's node tells the display host how its pictures are rendered once its first
// picture is set up, with the decoder's description; drawing the same picture again tells nothing
// more. A stream whose frames decode to no picture tells nothing.
TEST(EmbeddedVideoSources, TheFirstPictureTellsTheHostHowItIsRendered)
{
    struct Host final : DisplayHost {
        void videoRenderState(SObject& node, const char* codecInfo) override
        {
            told.push_back(node.isType(CharacterType::VideoStream) ? (codecInfo ? codecInfo : "none") : "another node");
        }
        std::vector<std::string> told;
    };
    struct Case {
        const char* movie;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        { "display_video_spark", { "Software,Sorenson,Sorenson,," } },
        { "display_video_stream", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        HeadlessMoviePlayer player(HeadlessMoviePlayer::Options {});
        std::string error;
        ASSERT_TRUE(player.load(testing::readMovie(c.movie), &error)) << error;
        Host host;
        DisplayHost* own = &player.displayPlayer().host();
        player.displayPlayer().setHost(&host);
        player.playFrame();
        player.render();
        EXPECT_EQ(host.told, c.told);
        player.invalidateAll();
        player.render();
        EXPECT_EQ(host.told, c.told);
        player.displayPlayer().setHost(own);
    }
}

// A placed stream's pictures go to the display's GPU sinks while it draws in the GPU mode: a Spark
// picture to the texture sink the display makes, else its surface sink, at the picture's size and
// without alpha, the sink kept from drawing to drawing. With neither sink to be had the node's
// bitmap shows the picture and the display is not asked again. Off the GPU mode, and for screen
// video always, the picture is composed into the bitmap and no sink is asked for.
TEST(EmbeddedVideoSources, PicturesTakeTheDisplaysGpuSinksInTheGpuMode)
{
    using Lines = std::vector<std::string>;
    struct Host final : DisplayHost {
        VideoSurfaceDisplay* videoSurfaceDisplay() override { return &display; }
        testing::Display display;
    };
    struct Case {
        const char* movie;
        bool gpu;
        bool makesTextures;
        bool makesSurfaces;
        Lines asked;
        bool inBitmap;
    };
    const std::string flags = std::to_string(kVideoSinkFlags);
    const Case cases[] = {
        { "display_video_spark", true, true, true, { "ask texture 176x144 " + flags, "deliver texture 176x144 176" },
            false },
        { "display_video_spark", true, false, true,
            { "ask texture 176x144 " + flags, "ask surface 176x144 " + flags, "deliver surface 176x144 176" }, false },
        { "display_video_spark", true, false, false, { "ask texture 176x144 " + flags, "ask surface 176x144 " + flags },
            true },
        { "display_video_spark", false, true, true, {}, true },
        { "display_video_screen", true, true, true, {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.movie) + (c.gpu ? " gpu" : " software") + (c.makesTextures ? " textures" : "")
            + (c.makesSurfaces ? " surfaces" : ""));
        // The sinks the stream's source keeps record into the host's display until the player goes.
        Host host;
        HeadlessMoviePlayer player(HeadlessMoviePlayer::Options {});
        std::string error;
        ASSERT_TRUE(player.load(testing::readMovie(c.movie), &error)) << error;
        host.display.gpu = c.gpu;
        host.display.makesTextures = c.makesTextures;
        host.display.makesSurfaces = c.makesSurfaces;
        DisplayHost* own = &player.displayPlayer().host();
        player.displayPlayer().setHost(&host);
        player.playFrame();
        player.render();
        EXPECT_EQ(host.display.take(), c.asked);
        player.invalidateAll();
        player.render();
        EXPECT_EQ(host.display.take(), Lines {});
        SObject* node = findVideoNode(player);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->videoState()->bitmap->hasPixels(), c.inBitmap);
        // A picture in the bitmap is drawn from it: the stage's top left pixel is no longer white.
        std::vector<uint8_t> rgba = player.display().rgba();
        ASSERT_GE(rgba.size(), 3u);
        EXPECT_EQ(rgba[0] != 255 || rgba[1] != 255 || rgba[2] != 255, c.inBitmap);
        player.displayPlayer().setHost(own);
    }
}

} // namespace
} // namespace movie
