#include "media/sound/PcmImport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace glimt::sound {
namespace {

using SampleType = PcmImportInput::SampleType;

std::vector<uint8_t> shortBytes(const std::vector<int16_t>& samples, bool bigEndian)
{
    std::vector<uint8_t> bytes;
    for (int16_t s : samples) {
        uint8_t low = uint8_t(uint16_t(s) & 0xFF);
        uint8_t high = uint8_t(uint16_t(s) >> 8);
        bytes.push_back(bigEndian ? high : low);
        bytes.push_back(bigEndian ? low : high);
    }
    return bytes;
}

std::vector<uint8_t> floatBytes(const std::vector<float>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 4);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<int16_t> import(const std::vector<uint8_t>& bytes, SampleType type, bool stereo, bool bigEndian,
    uint32_t samples, double rate, uint32_t* read = nullptr)
{
    PcmImportInput input { bytes.data(), bytes.size(), type, stereo, bigEndian };
    uint64_t frames = pcmOutputFrames(samples, rate);
    std::vector<int16_t> out(frames * 2, 12345);
    uint32_t consumed = importPcm(input, samples, rate, out.data(), frames);
    if (read)
        *read = consumed;
    return out;
}

// At 44.1 kHz each frame comes out as it went in, 31 frames late (the filter's history), in
// either byte order; mono gives both channels; frames beyond the input are silent.
TEST(PcmImport, FullRateFramesComeOut31FramesLate)
{
    std::vector<int16_t> stereo;
    std::vector<int16_t> mono;
    for (int i = 0; i < 200; ++i) {
        stereo.push_back(int16_t(i * 100 - 9000));
        stereo.push_back(int16_t(-i * 37));
        mono.push_back(int16_t(i * 150 - 15000));
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool stereo;
        bool bigEndian;
    };
    const Case cases[] = {
        { "stereo little endian", shortBytes(stereo, false), true, false },
        { "stereo big endian", shortBytes(stereo, true), true, true },
        { "mono", shortBytes(mono, false), false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t read = 0;
        std::vector<int16_t> out = import(c.bytes, SampleType::Short, c.stereo, c.bigEndian, 200, 44100, &read);
        ASSERT_EQ(out.size(), 400u);
        EXPECT_EQ(read, 200u);
        for (size_t k = 0; k < 200; ++k) {
            int16_t left = k < 31 ? 0 : c.stereo ? stereo[2 * (k - 31)] : mono[k - 31];
            int16_t right = k < 31 ? 0 : c.stereo ? stereo[2 * (k - 31) + 1] : mono[k - 31];
            ASSERT_EQ(out[2 * k], left) << k;
            ASSERT_EQ(out[2 * k + 1], right) << k;
        }
    }
    // Fewer bytes than samples ask for: the output stops with the input, the rest is silent.
    std::vector<uint8_t> cut = shortBytes(stereo, false);
    cut.resize(100 * 4 + 3);
    uint32_t read = 0;
    std::vector<int16_t> out = import(cut, SampleType::Short, true, false, 200, 44100, &read);
    EXPECT_EQ(read, 100u);
    EXPECT_EQ(out[2 * 99], stereo[2 * 68]);
    for (size_t k = 100; k < 200; ++k)
        ASSERT_EQ(out[2 * k], 0) << k;
}

// Floats are scaled by 32767 and saturated; a NaN gives silence, never a wild value.
TEST(PcmImport, FloatsAreScaledAndSaturated)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> samples = { 0.5f, -0.5f, 1.5f, -1.5f, nan, inf, -inf, 1.0f };
    // 31 frames more, which carry the four out of the history.
    samples.resize(samples.size() + 31 * 2, 0.0f);
    std::vector<int16_t> out = import(floatBytes(samples), SampleType::Float, true, false, 35, 44100);
    const int16_t expected[] = { 16384, -16384, 32767, -32768, 0, 32767, -32768, 32767 };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(out[2 * 31 + i], expected[i]) << i;
}

// Best-fit amplitude of a sine of the frequency at 44.1 kHz, and the RMS of what is left.
void fitSine(
    const std::vector<int16_t>& out, size_t from, size_t to, double frequency, double& amplitude, double& residual)
{
    double s = 0;
    double c = 0;
    double n = double(to - from);
    for (size_t k = from; k < to; ++k) {
        double phase = 2 * M_PI * frequency * double(k) / 44100;
        s += out[2 * k] * std::sin(phase);
        c += out[2 * k] * std::cos(phase);
    }
    s *= 2 / n;
    c *= 2 / n;
    amplitude = std::hypot(s, c);
    double error = 0;
    for (size_t k = from; k < to; ++k) {
        double phase = 2 * M_PI * frequency * double(k) / 44100;
        double d = out[2 * k] - (s * std::sin(phase) + c * std::cos(phase));
        error += d * d;
    }
    residual = std::sqrt(error / n);
}

// A tone at another rate comes out as the same tone at 44.1 kHz: its amplitude kept and little
// else beside it (the 4-phase filter for 22050 and 11025 Hz, the 64-phase one for 8000 and 48000
// Hz); a tone above the new Nyquist rate of a faster input is cut by 30 dB at least (what is left
// of it is its alias below 22.05 kHz).
TEST(PcmImport, OtherRatesKeepATone)
{
    struct Case {
        double rate;
        double frequency;
        double amplitude;
        double tolerance;
    };
    const Case cases[] = {
        { 22050, 1000, 10000, 150 },
        { 11025, 440, 10000, 150 },
        { 8000, 700, 10000, 150 },
        { 48000, 3000, 10000, 150 },
        { 96000, 30000, 0, 316 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        uint32_t samples = uint32_t(c.rate / 5);
        std::vector<int16_t> tone;
        for (uint32_t i = 0; i < samples; ++i) {
            int16_t v = int16_t(std::lround(10000 * std::sin(2 * M_PI * c.frequency * i / c.rate)));
            tone.push_back(v);
            tone.push_back(v);
        }
        std::vector<int16_t> out = import(shortBytes(tone, false), SampleType::Short, true, false, samples, c.rate);
        ASSERT_EQ(out.size() / 2, 44100u / 5);
        double amplitude = 0;
        double residual = 0;
        fitSine(out, 500, out.size() / 2 - 500, c.frequency, amplitude, residual);
        EXPECT_NEAR(amplitude, c.amplitude, c.tolerance);
        EXPECT_LT(residual, 200);
        for (size_t k = 0; k < out.size() / 2; ++k)
            ASSERT_EQ(out[2 * k], out[2 * k + 1]) << k;
    }
}

// A rate that rounds to 44100 is copied frame by frame: every output frame is an input frame,
// in order, an input frame skipped now and then; a rate that makes no frames reads nothing.
TEST(PcmImport, NearlyFullRateCopiesFrames)
{
    std::vector<int16_t> ramp;
    for (int i = 0; i < 5000; ++i) {
        ramp.push_back(int16_t(i));
        ramp.push_back(int16_t(i));
    }
    std::vector<int16_t> out = import(shortBytes(ramp, false), SampleType::Short, true, false, 5000, 44100.3);
    ASSERT_EQ(out.size() / 2, pcmOutputFrames(5000, 44100.3));
    ASSERT_EQ(out.size() / 2, 4999u);
    int16_t previous = 0;
    for (size_t k = 31; k < out.size() / 2; ++k) {
        ASSERT_GE(out[2 * k], previous) << k;
        ASSERT_LE(out[2 * k] - previous, 2) << k;
        previous = out[2 * k];
    }
    EXPECT_EQ(pcmOutputFrames(5000, std::nan("")), 0u);
    uint32_t read = 7;
    EXPECT_TRUE(import(shortBytes(ramp, false), SampleType::Short, true, false, 5000, std::nan(""), &read).empty());
    EXPECT_EQ(read, 0u);
}

} // namespace
} // namespace glimt::sound
