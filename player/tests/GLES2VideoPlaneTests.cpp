// Video planes on the GPU against the software plane: the same frames give the same words,
// converted in GL with the software plane's tables and arithmetic.
#include "bitmap/GPUCompositing.h"
#include "bitmap/SBitmapCore.h"
#include "codecs/video/ColorTable.h"
#include "player/tests/PlayerTestSupport.h"
#include "player/tests/YuvFixture.h"
#include "player/view/GLDisplayContext.h"
#include "player/view/GLES2VideoPlane.h"
#include "player/view/GLES2VideoSink.h"
#include "player/view/SoftwareVideo.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

constexpr int32_t kFixtureWidth = kYuvFixtureWidth;
constexpr int32_t kFixtureHeight = kYuvFixtureHeight;

// The software plane's words, rows top first.
std::vector<uint32_t> softwarePlaneWords(SoftwareVideoPlane& plane)
{
    glimt::bitmap::SBitmapCore* bitmap = plane.bitmap();
    std::vector<uint32_t> words(size_t(plane.width()) * size_t(plane.height()));
    for (int32_t row = 0; row < plane.height(); ++row)
        std::memcpy(&words[size_t(row) * size_t(plane.width())],
            bitmap->getBits() + size_t(row) * size_t(bitmap->rowBytes()), size_t(plane.width()) * 4);
    return words;
}

std::unique_ptr<GLDisplayContext> gpuPlaneDisplay(std::string& reason)
{
    return GLDisplayContext::createHeadless(64, 48, reason);
}

} // namespace

// The reference frames of every matrix and range, a plane smaller than the frame (cut) and one
// larger (the rest kept), rows written in two parts, and a frame from a thread of its own while
// the display's context is current on this one: the GPU plane holds the software plane's words.
TEST(GLES2VideoPlane, DecodedFramesGiveTheSoftwarePlanesWords)
{
    std::string reason;
    std::unique_ptr<GLDisplayContext> display = gpuPlaneDisplay(reason);
    if (!display)
        GTEST_SKIP() << "no GL ES display: " << reason;
    struct Case {
        const char* name;
        double coefficient;
        bool limited;
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {
        { "bt709 limited", 1.8556 * 255 / 224, true, kFixtureWidth, kFixtureHeight },
        { "bt601 full", 1.772, false, kFixtureWidth, kFixtureHeight },
        { "smpte240m full", 1.826, false, kFixtureWidth, kFixtureHeight },
        { "bt601 limited", 1.772 * 255 / 224, true, kFixtureWidth, kFixtureHeight },
        { "a smaller plane", 1.402, false, 21, 11 },
        { "a larger plane", 1.402, true, 40, 25 },
    };
    for (const Case& c : cases) {
        for (GLES2VideoPlane::Locking locking : { GLES2VideoPlane::Locking::Base, GLES2VideoPlane::Locking::Own }) {
            std::vector<uint8_t> bytes = readFixture(c.limited ? "yuv/frame_limited.yuv" : "yuv/frame_full.yuv");
            DecodedVideoFrame frame = yuvFixtureFrame(bytes, c.coefficient, c.limited);
            SoftwareVideoSink sink(nullptr, false);
            SoftwareVideoPlane software(sink, c.width, c.height);
            std::fill(software.bitmap()->getBits(),
                software.bitmap()->getBits() + size_t(software.bitmap()->rowBytes()) * size_t(c.height), 0);
            std::unique_ptr<GLES2VideoPlane> plane
                = display->createVideoPlane(GLDisplayContext::kVideoPlaneSurface, c.width, c.height, locking);
            ASSERT_TRUE(plane) << c.name;
            glimt::bitmap::writeFrameToPlane(
                software, &frame, &frame, kFixtureWidth, kFixtureHeight, VideoRowsYuv420);
            // Two parts: the rows before 7, then the rest.
            ASSERT_TRUE(plane->lockFrame(&frame));
            plane->writeRows(&frame, 0, 7, kFixtureWidth, kFixtureHeight, VideoRowsYuv420);
            plane->writeRows(&frame, 7, kFixtureHeight, kFixtureWidth, kFixtureHeight, VideoRowsYuv420);
            plane->unlockFrame();
            std::vector<uint32_t> words;
            ASSERT_TRUE(plane->readPixels(words)) << c.name;
            EXPECT_EQ(words, softwarePlaneWords(software)) << c.name;
            EXPECT_GT(std::count_if(words.begin(), words.end(), [](uint32_t word) { return word >> 24 == 0xFF; }),
                int64_t(words.size() / 2))
                << c.name << ": the frame was converted";
        }
    }

    // From a decoder's thread while the display draws on this one.
    std::vector<uint8_t> bytes = readFixture("yuv/frame_full.yuv");
    DecodedVideoFrame frame = yuvFixtureFrame(bytes, 1.772, false);
    SoftwareVideoSink sink(nullptr, false);
    SoftwareVideoPlane software(sink, kFixtureWidth, kFixtureHeight);
    glimt::bitmap::writeFrameToPlane(software, &frame, &frame, kFixtureWidth, kFixtureHeight, VideoRowsYuv420);
    std::unique_ptr<GLES2VideoPlane> plane = display->createVideoPlane(
        GLDisplayContext::kVideoPlaneSurface, kFixtureWidth, kFixtureHeight, GLES2VideoPlane::Locking::Own);
    ASSERT_TRUE(plane);
    ASSERT_TRUE(display->sharedGLContext()->makeCurrent());
    std::thread decoder([&] {
        glimt::bitmap::writeFrameToPlane(*plane, &frame, &frame, kFixtureWidth, kFixtureHeight, VideoRowsYuv420);
    });
    decoder.join();
    EXPECT_EQ(plane->rowsWritten(), uint64_t(kFixtureHeight));
    std::vector<uint32_t> words;
    ASSERT_TRUE(plane->readPixels(words));
    EXPECT_EQ(words, softwarePlaneWords(software));
}

// A decoder's planes converted in the plane with the decoder's own table, from a thread of its
// own while the display's context is current on this one, give the words the processor's
// converter makes; a picture of another size than the plane's, or one written outside a locked
// frame, is refused and changes nothing.
TEST(GLES2VideoPlane, DecodersPlanesAreConvertedWithTheirOwnTable)
{
    std::string reason;
    std::unique_ptr<GLDisplayContext> display = gpuPlaneDisplay(reason);
    if (!display)
        GTEST_SKIP() << "no GL ES display: " << reason;
    constexpr int32_t width = 37, height = 23, chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    constexpr int32_t lumaStride = width + 3, chromaStride = chromaWidth + 1;
    std::mt19937 random(7);
    std::vector<uint8_t> y(size_t(lumaStride) * height), u(size_t(chromaStride) * chromaHeight), v(u.size());
    for (auto* plane : { &y, &u, &v }) {
        for (uint8_t& sample : *plane)
            sample = uint8_t(random());
    }
    std::unique_ptr<glimt::video::ColorTable> table
        = glimt::video::ColorTable::create(glimt::video::ColorMatrixBT709, false);
    ASSERT_TRUE(table);
    std::vector<uint32_t> entries(glimt::render::VideoFrameUploader::kTableEntries);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = table->entry(int32_t(i));
    std::vector<uint32_t> expected(size_t(width) * height);
    glimt::video::YuvPicture picture { width, height, y.data(), u.data(), v.data(), nullptr, lumaStride, chromaStride,
        0 };
    glimt::video::PixelTarget target { glimt::video::PixelTarget::formatArgb32, uint32_t(width), uint32_t(height), 0,
        width * 4, reinterpret_cast<uint8_t*>(expected.data()) };
    glimt::video::convertYuv420ToArgb(*table, picture, target);

    std::unique_ptr<GLES2VideoPlane> plane
        = display->createVideoPlane(GLDisplayContext::kVideoPlaneSurface, width, height, GLES2VideoPlane::Locking::Own);
    ASSERT_TRUE(plane);
    const glimt::render::VideoFramePlanes planes { width, height, y.data(), u.data(), v.data(), lumaStride,
        chromaStride };
    const glimt::render::VideoFramePlanes smaller { width - 1, height, y.data(), u.data(), v.data(), lumaStride,
        chromaStride };
    const std::vector<uint32_t> clear(expected.size(), 0);
    std::vector<uint32_t> words;
    EXPECT_FALSE(plane->writePlanes(entries.data(), planes)) << "outside a locked frame";
    ASSERT_TRUE(plane->lockFrame(y.data()));
    EXPECT_FALSE(plane->writePlanes(entries.data(), smaller));
    EXPECT_FALSE(plane->writePlanes(nullptr, planes));
    plane->unlockFrame();
    ASSERT_TRUE(plane->readPixels(words));
    EXPECT_EQ(words, clear);

    ASSERT_TRUE(display->sharedGLContext()->makeCurrent());
    bool converted = false;
    std::thread decoder([&] {
        if (plane->lockFrame(y.data())) {
            converted = plane->writePlanes(entries.data(), planes);
            plane->unlockFrame();
        }
    });
    decoder.join();
    EXPECT_TRUE(converted);
    ASSERT_TRUE(plane->readPixels(words));
    EXPECT_EQ(words, expected);
    EXPECT_EQ(plane->picturesConverted(), 1u);
    EXPECT_EQ(plane->rowsWritten(), uint64_t(height));
}

// A picture size for which the display cannot make a plane (wider than a texture may be) is
// asked for once: every request makes a GL context, so later pictures of that size go straight
// to the software sink. A size that fits gets its plane; the refused size, coming back after
// it, is asked for once more.
TEST(GLES2VideoSink, ASizeTheDisplayRefusesIsAskedForOnce)
{
    std::string reason;
    std::unique_ptr<GLDisplayContext> display = gpuPlaneDisplay(reason);
    if (!display)
        GTEST_SKIP() << "no GL ES display: " << reason;
    ASSERT_TRUE(display->sharedGLContext()->makeCurrent());
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    const int32_t wide = largest + 1;
    std::vector<uint8_t> luma(size_t(wide) * 2, 100), chroma(size_t(wide / 2 + 1), 128);
    std::vector<uint32_t> table(glimt::render::VideoFrameUploader::kTableEntries, 0);
    const glimt::render::VideoFramePlanes refused { wide, 2, luma.data(), chroma.data(), chroma.data(), wide,
        wide / 2 + 1 };
    std::vector<uint8_t> widePixels(size_t(wide) * 2 * 4, 0x40), smallPixels(8 * 4 * 4, 0x80);

    GLES2VideoSink sink(nullptr, [&] { return display.get(); });
    for (int picture = 0; picture < 3; ++picture) {
        EXPECT_FALSE(sink.showPlanes(table.data(), refused));
        EXPECT_TRUE(sink.showPicture(widePixels.data(), wide, 2)) << "the software sink holds it";
    }
    EXPECT_EQ(sink.planeRequests(), 1u);
    EXPECT_EQ(sink.picturesOnPlane(), 0u);

    EXPECT_TRUE(sink.showPicture(smallPixels.data(), 8, 4));
    EXPECT_EQ(sink.planeRequests(), 2u);
    EXPECT_EQ(sink.picturesOnPlane(), 1u);
    for (int picture = 0; picture < 2; ++picture)
        EXPECT_TRUE(sink.showPicture(widePixels.data(), wide, 2));
    EXPECT_EQ(sink.planeRequests(), 3u);
    EXPECT_EQ(sink.picturesOnPlane(), 1u);
}

// Rows of 32-bit pixels are copied whole; rows of 24-bit pixels fill the first three bytes of
// each word and keep the fourth, as in the software plane; rows of another width, rows outside
// a locked frame and an unknown format change nothing.
TEST(GLES2VideoPlane, PixelRowsAreCopiedAsTheSoftwarePlaneCopiesThem)
{
    std::string reason;
    std::unique_ptr<GLDisplayContext> display = gpuPlaneDisplay(reason);
    if (!display)
        GTEST_SKIP() << "no GL ES display: " << reason;
    const int32_t width = 13, height = 7;
    std::vector<uint8_t> pixels(size_t(width) * height * 4), packed(size_t(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 37 + 11);
    for (size_t i = 0; i < packed.size(); ++i)
        packed[i] = uint8_t(i * 53 + 5);
    SoftwareVideoSink sink(nullptr, false);
    SoftwareVideoPlane software(sink, width, height);
    std::unique_ptr<GLES2VideoPlane> plane
        = display->createVideoPlane(GLDisplayContext::kVideoPlaneSurface, width, height, GLES2VideoPlane::Locking::Base);
    ASSERT_TRUE(plane);
    struct Step {
        const char* name;
        const uint8_t* rows;
        int32_t width;
        int32_t format;
        bool locked;
    };
    const Step steps[] = {
        { "32-bit rows", pixels.data(), width, VideoRows32Bit, true },
        { "24-bit rows over them", packed.data(), width, VideoRows24Bit, true },
        { "rows of another width", pixels.data(), width - 1, VideoRows32Bit, true },
        { "rows outside a frame", pixels.data(), width, VideoRows32Bit, false },
        { "an unknown format", pixels.data(), width, 7, true },
    };
    for (const Step& step : steps) {
        for (glimt::bitmap::IVideoPlane* target : { static_cast<glimt::bitmap::IVideoPlane*>(&software),
                 static_cast<glimt::bitmap::IVideoPlane*>(plane.get()) }) {
            if (step.locked)
                glimt::bitmap::writeFrameToPlane(*target, step.rows, step.rows, step.width, height, step.format);
            else
                target->writeRows(step.rows, 0, height, step.width, height, step.format);
        }
        std::vector<uint32_t> words;
        ASSERT_TRUE(plane->readPixels(words)) << step.name;
        EXPECT_EQ(words, softwarePlaneWords(software)) << step.name;
    }
}

// A surface request makes a GPU plane only with the video plane flag and a size above zero; the
// plane has the requested size and starts in the GPU state. The kind with a lock of its own
// keeps a second writer out from lockFrame to unlockFrame.
TEST(GLES2VideoPlane, SurfaceRequestsAndLocking)
{
    std::string reason;
    std::unique_ptr<GLDisplayContext> display = gpuPlaneDisplay(reason);
    if (!display)
        GTEST_SKIP() << "no GL ES display: " << reason;
    struct Request {
        uint32_t flags;
        int32_t width;
        int32_t height;
        bool made;
    };
    const Request requests[] = {
        { GLDisplayContext::kVideoPlaneSurface, 40, 30, true },
        { GLDisplayContext::kVideoPlaneSurface | 0x100, 8, 2, true },
        { 0, 40, 30, false },
        { 0x100, 40, 30, false },
        { GLDisplayContext::kVideoPlaneSurface, 0, 30, false },
        { GLDisplayContext::kVideoPlaneSurface, 40, 0, false },
        { GLDisplayContext::kVideoPlaneSurface, -4, 30, false },
    };
    for (const Request& r : requests) {
        std::unique_ptr<GLES2VideoPlane> plane
            = display->createVideoPlane(r.flags, r.width, r.height, GLES2VideoPlane::Locking::Base);
        ASSERT_EQ(plane != nullptr, r.made) << r.flags << " " << r.width << "x" << r.height;
        if (!plane)
            continue;
        EXPECT_EQ(plane->planeWidth(), r.width);
        EXPECT_EQ(plane->planeHeight(), r.height);
        EXPECT_EQ(plane->state(), GLES2VideoPlane::kGPUPlaneState);
        EXPECT_NE(plane->texture(), 0u);
        // A new plane is transparent.
        std::vector<uint32_t> words;
        ASSERT_TRUE(plane->readPixels(words));
        EXPECT_EQ(words, std::vector<uint32_t>(size_t(r.width) * size_t(r.height), 0));
    }

    std::unique_ptr<GLES2VideoPlane> own
        = display->createVideoPlane(GLDisplayContext::kVideoPlaneSurface, 8, 8, GLES2VideoPlane::Locking::Own);
    ASSERT_TRUE(own);
    int frame = 0;
    EXPECT_FALSE(own->lockFrame(nullptr));
    ASSERT_TRUE(own->lockFrame(&frame));
    std::atomic<bool> secondLocked { false };
    std::thread second([&] {
        int other = 0;
        own->lockFrame(&other);
        secondLocked = true;
        own->unlockFrame();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(secondLocked.load());
    own->unlockFrame();
    second.join();
    EXPECT_TRUE(secondLocked.load());
    EXPECT_EQ(own->currentFrame(), nullptr);
    EXPECT_FALSE(own->frameFlag());
    // An unlock without a frame leaves the lock alone.
    own->unlockFrame();
    ASSERT_TRUE(own->lockFrame(&frame));
    own->unlockFrame();
}

} // namespace player::testing
