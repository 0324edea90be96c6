#include "media/sound/SampleDataSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace glimt::sound {
namespace {

// Frames of two big-endian floats.
std::vector<uint8_t> floatFrames(const std::vector<float>& values)
{
    std::vector<uint8_t> bytes;
    for (float value : values) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(bits >> shift));
    }
    return bytes;
}

TEST(SampleDataSource, ConvertsSaturatesAndReadsInOrder)
{
    SampleDataSource source;
    SoundDescriptor descriptor;
    source.start(&descriptor, true, false);
    std::vector<uint8_t> bytes = floatFrames({ 0.5f, -0.25f, 1.5f, -1.5f, 1.0f, -1.0f, 0.0f, 1e-6f });
    source.appendSamples(bytes.data(), 4, true, 4096);
    EXPECT_EQ(source.available(), 4);
    int16_t out[8] {};
    EXPECT_EQ(source.decode(out, 8), 4);
    const int16_t expected[8] = { 16384, -8192, 32767, -32768, 32767, -32768, 0, 0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

// The ring in use: twice the largest event plus a share for large events, at least what the
// mixer buffers, one second at most; it only grows.
TEST(SampleDataSource, CapacityFollowsTheLargestEventAndTheMixer)
{
    struct Case {
        std::vector<int32_t> events;
        int32_t mixerFrames;
        int32_t capacity;
    };
    const Case cases[] = {
        { { 2048 }, 4096, 4096 },
        { { 2048 }, 8192, 8192 },
        { { 100 }, 0, 200 },
        { { 4096, 2048 }, 4096, 8192 + 7642 },
        { { 8192 }, 4096, 44099 },
        { { 8192, 6000 }, 44100, 44100 },
    };
    for (const Case& c : cases) {
        SampleDataSource source;
        SoundDescriptor descriptor;
        source.start(&descriptor, true, false);
        for (int32_t frames : c.events) {
            std::vector<uint8_t> bytes(size_t(frames) * 8, 0);
            source.appendSamples(bytes.data(), frames, true, c.mixerFrames);
            std::vector<int16_t> drain(size_t(frames) * 2);
            source.decode(drain.data(), frames);
        }
        EXPECT_EQ(source.capacity(), c.capacity) << c.events.front();
    }
}

// Growing the ring while its frames wrap keeps them in order.
TEST(SampleDataSource, GrowingKeepsWrappedFrames)
{
    SampleDataSource source;
    SoundDescriptor descriptor;
    source.start(&descriptor, true, false);
    auto event = [&](int32_t frames, float value) {
        std::vector<float> values(size_t(frames) * 2, value);
        std::vector<uint8_t> bytes = floatFrames(values);
        source.appendSamples(bytes.data(), frames, true, 0);
    };
    event(100, 0.0f); // capacity 200
    std::vector<int16_t> out(2 * 400);
    EXPECT_EQ(source.decode(out.data(), 90), 90);
    event(100, 0.25f); // wraps: frames 100..199 then 0..89
    event(150, 0.5f); // grows to 300 with 110 + 100 frames buffered
    EXPECT_EQ(source.capacity(), 300);
    ASSERT_EQ(source.available(), 260);
    ASSERT_EQ(source.decode(out.data(), 260), 260);
    for (int i = 0; i < 260; ++i) {
        int16_t want = i < 10 ? 0 : i < 110 ? 8192 : 16384;
        ASSERT_EQ(out[size_t(i) * 2], want) << i;
    }
}

// An empty ring plays silence while the script has not ended the sound, and ends it after.
TEST(SampleDataSource, AnEmptyRingIsSilenceUntilTheEnd)
{
    SampleDataSource source;
    SoundDescriptor descriptor;
    source.start(&descriptor, true, false);
    std::vector<int16_t> out(2 * 64, 7);
    EXPECT_EQ(source.decode(out.data(), 64), 64);
    for (int16_t s : out)
        ASSERT_EQ(s, 0);
    EXPECT_EQ(source.position(), 64);
    source.setEnded();
    EXPECT_EQ(source.decode(out.data(), 64), 0);
}

// The audio thread reads and counts while the main thread writes events, asks for the position
// and restarts the sound: every frame read is counted once (run under ThreadSanitizer too).
TEST(SampleDataSourceThreads, TheCountOfFramesReadIsSharedUnderTheLock)
{
    SampleDataSource source;
    SoundDescriptor descriptor;
    source.start(&descriptor, true, false);
    std::vector<uint8_t> bytes = floatFrames(std::vector<float>(2 * 512, 0.25f));
    std::atomic<bool> done { false };
    std::atomic<int64_t> read { 0 };
    std::thread audio([&] {
        std::vector<int16_t> out(2 * 256);
        while (!done.load())
            read += source.decode(out.data(), 256);
    });
    int64_t lastPosition = 0;
    for (int round = 0; round < 2000; ++round) {
        source.appendSamples(bytes.data(), 512, true, 2048);
        int64_t position = source.position();
        EXPECT_GE(position, 0);
        lastPosition = position;
    }
    done = true;
    audio.join();
    // Everything read since the start, plus what is buffered, less nothing (no reset).
    EXPECT_EQ(source.position(), read.load() + source.available());
    EXPECT_GE(source.position(), lastPosition);
    source.reset(&descriptor, true);
    EXPECT_EQ(source.position(), 0);
}

} // namespace
} // namespace glimt::sound
