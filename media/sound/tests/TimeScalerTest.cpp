/*
 * Exercises TimeScaler on generated signals: the window sizes it picks per rate, how process
 * reports the room it needs, and whether pitch survives a change of speed. The pitch tests scale a
 * sine from tone, cut a stretch out of the output away from its ends, and let peakFrequency find
 * the strongest frequency in it.
 */
#include "media/sound/TimeScaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace glimt::sound {
namespace {

std::vector<int16_t> tone(double frequency, int32_t rate, int32_t count)
{
    std::vector<int16_t> samples(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        samples[size_t(i)] = int16_t(std::lround(12000 * std::sin(2 * M_PI * frequency * i / rate)));
    return samples;
}

// The frequency with the most energy between 100 and 2000 Hz, in 2 Hz steps.
double peakFrequency(const std::vector<int16_t>& samples, int32_t rate)
{
    // Each candidate frequency is correlated with a cosine and a sine, so the phase of the tone
    // doesn't matter. Silence never beats the initial zero and returns 0.
    double best = 0;
    double bestFrequency = 0;
    for (double f = 100; f <= 2000; f += 2) {
        double re = 0;
        double im = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            re += samples[i] * std::cos(2 * M_PI * f * double(i) / rate);
            im += samples[i] * std::sin(2 * M_PI * f * double(i) / rate);
        }
        double power = re * re + im * im;
        if (power > best) {
            best = power;
            bestFrequency = f;
        }
    }
    return bestFrequency;
}

TEST(TimeScaler, FramesAndWindowsByRate)
{
    TimeScaler scaler(44100, 16.0 / 15);
    EXPECT_EQ(scaler.window(), 1480);
    // 1480 output samples at 16/15 speed use 1480 * 16 / 15 = 1578.67 input samples, expected here
    // as 1578.
    EXPECT_EQ(scaler.inputPerWindow(), 1578);
    struct Case {
        int32_t rate;
        int32_t window;
    };
    const Case cases[] = { { 8000, 270 }, { 11025, 360 }, { 12000, 370 }, { 16000, 510 }, { 22050, 730 }, { 44000, 1200 },
        { 48000, 1567 } };
    for (const Case& c : cases)
        EXPECT_EQ(TimeScaler(c.rate, 1).window(), c.window) << c.rate;
}

TEST(TimeScaler, SpeedOneCopiesAndSmallCapacitiesAreRefused)
{
    TimeScaler scaler(44100, 1);
    std::vector<int16_t> input = tone(440, 44100, 1480 * 3);
    std::vector<int16_t> output(1480 * 3);
    // The capacity goes in as the room in the output and comes back as a sample count. With room
    // for 100 the call fails and reports the 4440 it needs.
    int32_t capacity = 100;
    int32_t offset = -1;
    EXPECT_FALSE(scaler.process(input.data(), int32_t(input.size()), output.data(), &capacity, false, &offset));
    EXPECT_EQ(capacity, 1480 * 3);
    capacity = int32_t(output.size());
    ASSERT_TRUE(scaler.process(input.data(), int32_t(input.size()), output.data(), &capacity, false, &offset));
    EXPECT_EQ(capacity, 1480 * 3);
    EXPECT_EQ(output, input);
}

TEST(TimeScaler, SpeedingUpKeepsThePitch)
{
    for (double frequency : { 440.0, 997.0 }) {
        TimeScaler scaler(44100, 16.0 / 15);
        // Twenty input windows of 1578 samples should give exactly twenty output windows of 1480.
        // Plain resampling at this speed would move 440 Hz to about 469 Hz, far outside the
        // tolerance of 4.
        std::vector<int16_t> input = tone(frequency, 44100, 1578 * 20);
        std::vector<int16_t> output(1480 * 20);
        int32_t capacity = int32_t(output.size());
        int32_t offset = -1;
        ASSERT_TRUE(scaler.process(input.data(), int32_t(input.size()), output.data(), &capacity, false, &offset));
        EXPECT_EQ(capacity, 1480 * 20);
        std::vector<int16_t> middle(output.begin() + 4000, output.begin() + 12000);
        EXPECT_NEAR(peakFrequency(middle, 44100), frequency, 4) << frequency;
    }
}

TEST(TimeScaler, SlowingDownKeepsThePitchAndSilenceStaysSilent)
{
    // Below speed one the output is longer than the input; plain resampling would lower the 500 Hz
    // tone to 400 Hz.
    TimeScaler scaler(22050, 0.8);
    std::vector<int16_t> input = tone(500, 22050, scaler.inputPerWindow() * 12);
    std::vector<int16_t> output(size_t(scaler.window()) * 12);
    int32_t capacity = int32_t(output.size());
    int32_t offset = -1;
    ASSERT_TRUE(scaler.process(input.data(), int32_t(input.size()), output.data(), &capacity, false, &offset));
    std::vector<int16_t> middle(output.begin() + 2000, output.begin() + 6000);
    EXPECT_NEAR(peakFrequency(middle, 22050), 500, 6);
    TimeScaler quiet(8000, 16.0 / 15);
    std::vector<int16_t> zeros(size_t(quiet.inputPerWindow()) * 4, 0);
    // Filled with ones, so the zeros checked below must have been written by process.
    std::vector<int16_t> out(size_t(quiet.window()) * 4, 1);
    capacity = int32_t(out.size());
    ASSERT_TRUE(quiet.process(zeros.data(), int32_t(zeros.size()), out.data(), &capacity, false, &offset));
    for (int16_t s : out)
        ASSERT_EQ(s, 0);
}

} // namespace
} // namespace glimt::sound
