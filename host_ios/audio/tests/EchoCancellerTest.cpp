#include "host_ios/audio/EchoCanceller.h"
#include "host_ios/audio/tests/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace hostios;
using namespace hostios::testing;

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = 256;

// Speech-band noise: a repeatable generator through a gentle low-pass.
std::vector<int16_t> noise(size_t count, uint32_t seed, double level)
{
    std::vector<int16_t> out(count);
    double smoothed = 0;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        double white = (double(seed >> 8) / double(1u << 24)) * 2 - 1;
        smoothed = 0.6 * smoothed + 0.4 * white;
        out[i] = static_cast<int16_t>(std::lround(level * smoothed));
    }
    return out;
}

// A room: the played sound comes back after 2.5 ms, 6 ms and 11 ms, weaker each time.
std::vector<int16_t> echoOf(const std::vector<int16_t>& played)
{
    struct Tap {
        size_t delay;
        double gain;
    };
    const Tap taps[] = { { 40, 0.6 }, { 97, 0.3 }, { 180, -0.15 } };
    std::vector<int16_t> echo(played.size());
    for (size_t i = 0; i < played.size(); ++i) {
        double sum = 0;
        for (const Tap& tap : taps)
            sum += i >= tap.delay ? tap.gain * played[i - tap.delay] : 0;
        echo[i] = static_cast<int16_t>(std::lround(sum));
    }
    return echo;
}

double energy(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return sum;
}

// Runs the canceller as the two audio threads would, frame by frame: what was played, then what
// was recorded in the same cycle.
std::vector<int16_t> cancel(EchoCanceller& canceller, const std::vector<int16_t>& played, const std::vector<int16_t>& recorded)
{
    std::vector<int16_t> out;
    for (size_t at = 0; at + kFrame <= recorded.size(); at += kFrame) {
        canceller.played(played.data() + at, kFrame);
        canceller.captured(recorded.data() + at, kFrame, out);
    }
    return out;
}

} // namespace

// The echo of what is played leaves the recording: once the filter has learnt the room, the
// cleaned recording holds far less energy than the echo that came in.
TEST(EchoCanceller, TakesTheEchoOfWhatIsPlayedOutOfTheRecording)
{
    EchoCanceller canceller(kRate, kFrame, kRate / 4);
    std::vector<int16_t> played = noise(8 * kRate, 7, 9000);
    std::vector<int16_t> recorded = echoOf(played);
    std::vector<int16_t> cleaned = cancel(canceller, played, recorded);
    ASSERT_EQ(cleaned.size(), recorded.size() / kFrame * kFrame);
    size_t from = cleaned.size() - 2 * kRate;
    double reduction = 10 * std::log10(energy(recorded, from, cleaned.size()) / (energy(cleaned, from, cleaned.size()) + 1));
    EXPECT_GT(reduction, 30) << "dB of echo taken out";
}

// What the near end says passes: with the room's echo and a voice together, the voice's tone
// is what remains; with nothing played the voice passes nearly whole.
TEST(EchoCanceller, KeepsTheNearVoice)
{
    struct Case {
        const char* name;
        bool farPlays;
    };
    const Case cases[] = { { "nothing played", false }, { "echo and voice", true } };
    for (const Case& c : cases) {
        EchoCanceller canceller(kRate, kFrame, kRate / 4);
        size_t count = 8 * kRate;
        std::vector<int16_t> played = c.farPlays ? noise(count, 11, 9000) : std::vector<int16_t>(count, 0);
        std::vector<int16_t> recorded = echoOf(played);
        std::vector<int16_t> voice(count, 0);
        // The voice speaks over the last two seconds only, once the filter has learnt the room.
        for (size_t i = count - 2 * kRate; i < count; ++i)
            voice[i] = static_cast<int16_t>(std::lround(5000 * std::sin(2 * M_PI * 440 * double(i) / kRate)));
        for (size_t i = 0; i < count; ++i)
            recorded[i] = static_cast<int16_t>(std::clamp(recorded[i] + voice[i], -32768, 32767));
        std::vector<int16_t> cleaned = cancel(canceller, played, recorded);
        size_t from = count - kRate;
        double kept = energy(cleaned, from, count) / energy(voice, from, count);
        EXPECT_GT(kept, 0.8) << c.name;
        EXPECT_LT(kept, 1.25) << c.name;
        ToneMeasure tone = measureTone(cleaned.data() + from, count - from);
        EXPECT_NEAR(tone.crossings, 880, 60) << c.name << ": the 440 Hz voice is what remains";
    }
}

// Either side may hand over any number of samples: whole frames are processed, the rest waits,
// and a recording with nothing played yet is matched with silence.
TEST(EchoCanceller, ProcessesWholeFramesOfAnyHandOver)
{
    EchoCanceller canceller(kRate, kFrame, kRate / 4);
    std::vector<int16_t> recorded = noise(1000, 3, 3000);
    std::vector<int16_t> out;
    canceller.captured(recorded.data(), 100, out);
    EXPECT_TRUE(out.empty());
    canceller.captured(recorded.data() + 100, 500, out);
    EXPECT_EQ(out.size(), 2u * kFrame);
    canceller.captured(recorded.data() + 600, 400, out);
    EXPECT_EQ(out.size(), 3u * kFrame);
    // A far end far ahead keeps only its newest frames.
    std::vector<int16_t> played = noise(20 * kFrame, 5, 3000);
    canceller.played(played.data(), played.size());
    canceller.reset();
    canceller.captured(recorded.data(), kFrame, out);
    EXPECT_EQ(out.size(), 4u * kFrame);
}
