#include "media/sound/AudioCatchUp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace glimt::sound {
namespace {

// The dropper takes out the frames at multiples of the step and keeps the order of the rest;
// stereo frames leave as pairs; step 0 leaves the block alone.
TEST(AudioCatchUp, TheDropperTakesOutEveryStepthFrame)
{
    struct Case {
        int32_t channels;
        int32_t frames;
        int32_t step;
        int32_t kept;
        std::vector<int32_t> removed;
    };
    const Case cases[] = {
        { 1, 64, 32, 62, { 0, 32 } },
        { 2, 64, 32, 62, { 0, 32 } },
        { 1, 100, 64, 98, { 0, 64 } },
        { 2, 300, 128, 297, { 0, 128, 256 } },
        { 1, 64, 0, 64, {} },
    };
    AudioSampleDropper dropper;
    for (const Case& c : cases) {
        std::vector<int16_t> block(size_t(c.frames * c.channels));
        for (int32_t i = 0; i < c.frames; ++i) {
            for (int32_t ch = 0; ch < c.channels; ++ch)
                block[size_t(i * c.channels + ch)] = int16_t(i * 2 + ch);
        }
        ASSERT_EQ(dropper.filter(block, c.channels, c.step), c.kept) << c.frames << " " << c.step;
        ASSERT_EQ(block.size(), size_t(c.kept * c.channels));
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < c.frames; ++i) {
            if (std::find(c.removed.begin(), c.removed.end(), i) == c.removed.end())
                expected.push_back(i);
        }
        for (int32_t k = 0; k < c.kept; ++k) {
            for (int32_t ch = 0; ch < c.channels; ++ch)
                EXPECT_EQ(block[size_t(k * c.channels + ch)], expected[size_t(k)] * 2 + ch) << k;
        }
    }
}

// The frequency of a sine in frames, from its rising zero crossings after the first.
double cyclesPerFrame(const std::vector<int16_t>& samples, int32_t channels, int32_t channel)
{
    int32_t first = -1;
    int32_t last = -1;
    int32_t crossings = 0;
    int32_t frames = int32_t(samples.size()) / channels;
    for (int32_t i = 1; i < frames; ++i) {
        if (samples[size_t((i - 1) * channels + channel)] < 0 && samples[size_t(i * channels + channel)] >= 0) {
            if (first < 0)
                first = i;
            else
                ++crossings;
            last = i;
        }
    }
    return crossings > 0 ? double(crossings) / double(last - first) : 0;
}

// A 44.1 kHz sine played through the time compressor in blocks: at step 32 the converters run
// at 32/31, the sound lasts 31/32 as long and its pitch rises by as much; stereo keeps each
// channel's own sine (mid and side put back together). Step 0 after catching up keeps the
// converters, at ratio 1, and the pitch comes back.
TEST(AudioCatchUp, TheTimeCompressorShortensByTheStepAndKeepsTheChannels)
{
    for (int32_t channels : { 1, 2 }) {
        AudioTimeCompressor compressor;
        const int32_t blockFrames = 1152;
        const int32_t blocks = 40;
        std::vector<int16_t> compressed;
        int64_t frame = 0;
        auto play = [&](int32_t step, int32_t count, std::vector<int16_t>& out) {
            for (int32_t b = 0; b < count; ++b) {
                std::vector<int16_t> block(size_t(blockFrames * channels));
                for (int32_t i = 0; i < blockFrames; ++i, ++frame) {
                    block[size_t(i * channels)] = int16_t(std::lround(12000 * std::sin(2 * M_PI * 441.0 * double(frame) / 44100)));
                    if (channels == 2)
                        block[size_t(i * 2 + 1)] = int16_t(std::lround(-6000 * std::sin(2 * M_PI * 441.0 * double(frame) / 44100)));
                }
                int32_t produced = compressor.filter(block, channels, step);
                ASSERT_EQ(block.size(), size_t(produced * channels));
                out.insert(out.end(), block.begin(), block.end());
            }
        };
        play(32, blocks, compressed);
        EXPECT_DOUBLE_EQ(compressor.ratio(), 32.0 / 31.0);
        EXPECT_EQ(compressor.converterCount(), channels);
        double expectedFrames = double(blocks * blockFrames) * 31 / 32;
        EXPECT_NEAR(double(compressed.size()) / channels, expectedFrames, 60) << channels;
        EXPECT_NEAR(cyclesPerFrame(compressed, channels, 0) * 44100, 441.0 * 32 / 31, 1.0) << channels;
        if (channels == 2) {
            // The right channel stays the left one at minus half its level.
            int32_t frames = int32_t(compressed.size()) / 2;
            for (int32_t i = 200; i < frames; i += 97)
                EXPECT_NEAR(compressed[size_t(2 * i + 1)], -compressed[size_t(2 * i)] / 2.0, 3) << i;
        }
        std::vector<int16_t> caughtUp;
        play(0, 20, caughtUp);
        EXPECT_DOUBLE_EQ(compressor.ratio(), 1.0);
        EXPECT_EQ(compressor.converterCount(), channels);
        EXPECT_NEAR(cyclesPerFrame(caughtUp, channels, 0) * 44100, 441.0, 1.0) << channels;
        // What the converter holds comes out at the end.
        std::vector<int16_t> rest;
        EXPECT_GT(compressor.readPending(rest, 4096), 0);
        EXPECT_EQ(compressor.converterCount(), 0);
    }
}

// Equal channels have no side: they stay equal. A block above 4096 frames is refused; a step 0
// before any catching up changes nothing and makes no converter.
TEST(AudioCatchUp, TheTimeCompressorsEdges)
{
    AudioTimeCompressor compressor;
    std::vector<int16_t> block(2 * 1000);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = int16_t(std::lround(9000 * std::sin(double(i / 2) / 7)));
    std::vector<int16_t> untouched = block;
    EXPECT_EQ(compressor.filter(block, 2, 0), 1000);
    EXPECT_EQ(block, untouched);
    EXPECT_EQ(compressor.converterCount(), 0);
    int32_t produced = compressor.filter(block, 2, 64);
    EXPECT_GT(produced, 0);
    for (int32_t i = 0; i < produced; ++i)
        EXPECT_EQ(block[size_t(2 * i)], block[size_t(2 * i + 1)]) << i;
    std::vector<int16_t> large(2 * 4097);
    EXPECT_EQ(compressor.filter(large, 2, 64), 0);
}

} // namespace
} // namespace glimt::sound
