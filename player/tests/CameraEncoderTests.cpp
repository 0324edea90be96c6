// A camera's pictures as video messages: the frame kinds of the key-frame cycle, the quantiser a
// quality sets, the budget a bandwidth sets, pictures dropped past the bandwidth and a new size,
// each read from the messages the encoder hands out.

#include "player/library/media/CameraEncoder.h"

#include "media/capture/CoreCamera.h"
#include "media/capture/SyntheticCamera.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace player {
namespace {

// A camera with the synthetic platform's defaults (15 frames a second, bandwidth 16384, a key
// frame every 15 pictures) and the settings a case gives.
struct TestCamera {
    TestCamera()
    {
        core.attachPlatform(std::make_unique<media::SyntheticCamera>(core));
    }
    media::CoreCamera core { "0" };
};

// The synthetic camera's moving pattern, picture by picture.
struct Frames {
    Frames(int32_t width, int32_t height)
        : width(width)
        , height(height)
        , pixels(size_t(width) * size_t(height) * 4)
    {
    }
    const uint8_t* at(uint64_t index)
    {
        media::SyntheticCamera::drawPattern(index, pixels.data(), width, height);
        return pixels.data();
    }
    int32_t width;
    int32_t height;
    std::vector<uint8_t> pixels;
};

// The starting quantiser of the picture in a message: after the kind byte, the 22-bit start code
// and version, the temporal reference, the size code (with 8- or 16-bit sides for codes 0 and
// 1), the picture type and the deblocking flag.
int32_t headerQuantiser(const std::vector<uint8_t>& message)
{
    size_t bit = 8;
    auto read = [&](int32_t count) {
        uint32_t value = 0;
        for (int32_t i = 0; i < count; ++i, ++bit)
            value = value << 1 | ((message[bit / 8] >> (7 - bit % 8)) & 1);
        return value;
    };
    read(22 + 8);
    uint32_t sizeCode = read(3);
    if (sizeCode <= 1)
        read(sizeCode == 0 ? 16 : 32);
    read(2 + 1);
    return int32_t(read(5));
}

constexpr uint32_t kFrameMs = 66;

// The frame kinds of the key-frame cycle: a key frame first and every interval after it, the
// inter pictures between alternating disposable and kept.
TEST(CameraEncoder, KeyFramesComeAtTheIntervalWithDisposablePicturesBetween)
{
    TestCamera camera;
    camera.core.setKeyFrameInterval(15);
    Frames frames(320, 240);
    CameraEncoder encoder;
    std::vector<uint8_t> message;
    for (uint32_t index = 0; index < 32; ++index) {
        ASSERT_TRUE(encoder.encode(&camera.core, frames.at(index), 320, 240, index * kFrameMs, message)) << index;
        ASSERT_GE(message.size(), 2u) << index;
        uint8_t expected = index % 15 == 0 ? 0x12 : index % 15 % 2 == 1 ? 0x32 : 0x22;
        EXPECT_EQ(message[0], expected) << index;
    }
}

// A quality codes every picture at its quantiser whatever the bandwidth; without one the
// bandwidth shared out by the frame rate (16384 / 15 = 1092 bytes) is each picture's budget.
TEST(CameraEncoder, QualityFixesTheQuantiserAndBandwidthSetsTheBudget)
{
    struct Case {
        int32_t bandwidth;
        int32_t quality;
        int32_t quantiser; // 0: set by the budget
    };
    const Case cases[] = { { 0, 80, 7 }, { 1000000, 100, 1 }, { 16384, 0, 0 } };
    for (const Case& c : cases) {
        TestCamera camera;
        camera.core.setQuality(c.bandwidth, c.quality);
        ASSERT_EQ(camera.core.fps(), 15);
        Frames frames(320, 240);
        CameraEncoder encoder;
        std::vector<uint8_t> message;
        size_t bytes = 0;
        int32_t counted = 0;
        for (uint32_t index = 0; index < 60; ++index) {
            ASSERT_TRUE(encoder.encode(&camera.core, frames.at(index), 320, 240, index * kFrameMs, message));
            if (c.quantiser)
                EXPECT_EQ(headerQuantiser(message), c.quantiser) << c.quality << " " << index;
            // The budget is kept over the pictures after the first key frame's cycle settles.
            if (index >= 15) {
                bytes += message.size() - 1;
                ++counted;
            }
        }
        if (!c.quantiser) {
            double mean = double(bytes) / counted;
            EXPECT_GT(mean, 1092 * 0.5);
            EXPECT_LT(mean, 1092 * 1.5);
        }
    }
}

// With a quality and a bandwidth, a picture arriving while the last second's bytes pass the
// bandwidth goes out as nothing, and the next one that goes out is a key frame.
TEST(CameraEncoder, PicturesPastTheBandwidthAreDroppedAndAKeyFrameFollows)
{
    TestCamera camera;
    camera.core.setQuality(4000, 90);
    Frames frames(320, 240);
    CameraEncoder encoder;
    std::vector<uint8_t> message;
    int32_t dropped = 0;
    bool afterDrop = false;
    for (uint32_t index = 0; index < 60; ++index) {
        if (!encoder.encode(&camera.core, frames.at(index), 320, 240, index * kFrameMs, message)) {
            ++dropped;
            afterDrop = true;
            continue;
        }
        if (afterDrop)
            EXPECT_EQ(message[0], 0x12) << index;
        afterDrop = false;
    }
    EXPECT_GT(dropped, 0);
    EXPECT_LT(dropped, 60);
}

// Frames of a new size make the encoder again at that size, starting with a key frame; a frame
// without pixels makes nothing.
TEST(CameraEncoder, ANewSizeStartsWithAKeyFrame)
{
    TestCamera camera;
    Frames small(320, 240);
    Frames large(640, 480);
    CameraEncoder encoder;
    std::vector<uint8_t> message;
    ASSERT_TRUE(encoder.encode(&camera.core, small.at(0), 320, 240, 0, message));
    ASSERT_TRUE(encoder.encode(&camera.core, small.at(1), 320, 240, kFrameMs, message));
    EXPECT_EQ(message[0], 0x32);
    ASSERT_TRUE(encoder.encode(&camera.core, large.at(2), 640, 480, 2 * kFrameMs, message));
    EXPECT_EQ(message[0], 0x12);
    ASSERT_TRUE(encoder.encode(&camera.core, large.at(3), 640, 480, 3 * kFrameMs, message));
    EXPECT_EQ(message[0], 0x32);
    std::vector<uint8_t> before = message;
    EXPECT_FALSE(encoder.encode(&camera.core, nullptr, 640, 480, 4 * kFrameMs, message));
    EXPECT_EQ(message, before);
}

} // namespace
} // namespace player
