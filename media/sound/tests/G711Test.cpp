/*
 * Checks the A-law and mu-law codecs over every 16-bit sample and every 8-bit code against fixture
 * tables, then the packet loss concealment with a generated tone. The concealment tests share one
 * order of calls: reset() with the frame size, ten good frames to build up history, then lost
 * frames. Both addGoodFrame() and concealFrame() write their output into the caller's buffer, and
 * that output lags the input by kDelay samples, so expected values are taken from that much
 * earlier.
 */
#include "media/sound/G711.h"
#include "media/sound/tests/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace glimt::sound {
namespace {

using testing::readFixture;
using testing::readSamples;

TEST(G711, EncodesEverySampleAsSoxDoes)
{
    std::vector<uint8_t> alaw = readFixture("g711_alaw_encoded.u8");
    std::vector<uint8_t> mulaw = readFixture("g711_mulaw_encoded.u8");
    ASSERT_EQ(alaw.size(), 65536u);
    ASSERT_EQ(mulaw.size(), 65536u);
    int alawMismatches = 0;
    int mulawMismatches = 0;
    // The counter is an int because an int16_t can't reach 32768 to end the loop. The tables are
    // ordered by sample from -32768, so sample 0 is at index 32768.
    for (int value = -32768; value < 32768; ++value) {
        alawMismatches += alawEncode(int16_t(value)) != alaw[value + 32768];
        mulawMismatches += mulawEncode(int16_t(value)) != mulaw[value + 32768];
    }
    EXPECT_EQ(alawMismatches, 0);
    EXPECT_EQ(mulawMismatches, 0);
    EXPECT_EQ(alawEncode(0), 0xD5);
    EXPECT_EQ(mulawEncode(0), 0xFF);
}

TEST(G711, DecodesEveryCodeAsSoxDoes)
{
    std::vector<int16_t> alaw = readSamples("g711_alaw_decoded.s16");
    std::vector<int16_t> mulaw = readSamples("g711_mulaw_decoded.s16");
    ASSERT_EQ(alaw.size(), 256u);
    ASSERT_EQ(mulaw.size(), 256u);
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(alawDecode(uint8_t(code)), alaw[code]) << code;
        EXPECT_EQ(mulawDecode(uint8_t(code)), mulaw[code]) << code;
    }
}

// The phase runs on from frame * size, so successive frames join without a jump. At 8000 samples a
// second, 200 Hz repeats every 40 samples: four periods in a frame of 160.
std::vector<int16_t> toneFrame(int frame, int size)
{
    std::vector<int16_t> samples(size);
    for (int i = 0; i < size; ++i)
        samples[i] = int16_t(8000 * std::sin(2 * M_PI * 200.0 * (frame * size + i) / 8000.0));
    return samples;
}

double rms(const std::vector<int16_t>& samples)
{
    double sum = 0;
    for (int16_t s : samples)
        sum += double(s) * s;
    return std::sqrt(sum / samples.size());
}

TEST(G711Concealment, LostFramesRepeatThePitchAndFadeToSilence)
{
    constexpr int size = 160;
    G711Concealment concealment;
    concealment.reset(size);
    for (int frame = 0; frame < 10; ++frame) {
        std::vector<int16_t> samples = toneFrame(frame, size);
        concealment.addGoodFrame(samples.data());
    }
    // Loss levels by frame: full, then the fade of 0.2 per frame, then silence at the seventh.
    struct Case {
        double minimum;
        double maximum;
    };
    // The undamped tone has a level of 8000 / sqrt(2), about 5657, inside the first range. The
    // last row demands exact silence.
    const Case cases[] = {
        { 4500, 6500 }, { 4000, 6500 }, { 3000, 6000 }, { 1500, 4500 }, { 700, 3000 }, { 100, 1600 }, { 0, 700 }, { 0, 0 },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<int16_t> samples(size);
        concealment.concealFrame(samples.data());
        double level = rms(samples);
        EXPECT_GE(level, cases[i].minimum) << "lost frame " << i;
        EXPECT_LE(level, cases[i].maximum) << "lost frame " << i;
    }
    // Eight frames were lost, yet the count stays at 6.
    EXPECT_EQ(concealment.erasedFrames(), 6);
    // The first concealed frame comes out 30 samples late: the first 30 are still the tone.
    G711Concealment fresh;
    fresh.reset(size);
    for (int frame = 0; frame < 10; ++frame) {
        std::vector<int16_t> samples = toneFrame(frame, size);
        fresh.addGoodFrame(samples.data());
    }
    std::vector<int16_t> lost(size);
    fresh.concealFrame(lost.data());
    std::vector<int16_t> tail = toneFrame(9, size);
    // Only the first 15 delayed samples are compared, as the overlap of up to 15 may already have
    // blended the rest. With 160 samples, lost[0] must equal tail[130].
    for (int i = 0; i < G711Concealment::kDelay - 15; ++i)
        EXPECT_EQ(lost[i], tail[size - G711Concealment::kDelay + i]) << i;
}

TEST(G711Concealment, AGoodFrameAfterLossesIsCrossFaded)
{
    constexpr int size = 160;
    G711Concealment concealment;
    concealment.reset(size);
    for (int frame = 0; frame < 10; ++frame) {
        std::vector<int16_t> samples = toneFrame(frame, size);
        concealment.addGoodFrame(samples.data());
    }
    std::vector<int16_t> lost(size);
    concealment.concealFrame(lost.data());
    concealment.concealFrame(lost.data());
    // A silent good frame: its start carries the synthetic period fading out over
    // 16 + overlap samples (the overlap is at most 15), and it comes out 30 samples late.
    std::vector<int16_t> silent(size, 0);
    concealment.addGoodFrame(silent.data());
    EXPECT_EQ(concealment.erasedFrames(), 0);
    int fading = 0;
    for (int i = G711Concealment::kDelay; i < G711Concealment::kDelay + 10; ++i)
        fading += silent[i] != 0;
    EXPECT_GT(fading, 5);
    // From sample 30 + 16 + 15 = 61 on, even the longest fade is over.
    for (int i = G711Concealment::kDelay + 16 + 15; i < size; ++i)
        EXPECT_EQ(silent[i], 0) << i;
}

} // namespace
} // namespace glimt::sound
