#pragma once

// Measures of a tone played through the mixer: samples of one channel at 44.1 kHz.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace player::testing {

// The power of a frequency in samples at 44.1 kHz.
inline double powerAt(const std::vector<int16_t>& samples, size_t from, size_t count, double hz)
{
    double re = 0, im = 0;
    for (size_t i = from; i < from + count && i < samples.size(); ++i) {
        re += samples[i] * std::cos(2 * M_PI * hz * double(i) / 44100);
        im += samples[i] * std::sin(2 * M_PI * hz * double(i) / 44100);
    }
    return re * re + im * im;
}

// The longest run of sound (samples beyond 300 in magnitude, gaps of 400 samples allowed):
// where it starts and how long it is.
inline std::pair<size_t, size_t> soundRun(const std::vector<int16_t>& samples)
{
    size_t bestStart = 0, bestLength = 0, start = 0, last = 0;
    bool inRun = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < 300)
            continue;
        if (!inRun || i - last > 400) {
            start = i;
            inRun = true;
        }
        last = i;
        if (last - start + 1 > bestLength) {
            bestStart = start;
            bestLength = last - start + 1;
        }
    }
    return { bestStart, bestLength };
}

inline double rootMeanSquare(const std::vector<int16_t>& samples, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

// The level of the synthetic microphone's tone after its gain of 50, before the codec, and the
// share of it each codec gives back: Nellymoser at 8 kHz keeps about 0.28 of this steady tone
// (ffmpeg's own encoder and decoder give the same), the others nearly all.
constexpr double kCapturedToneLevel = 8192 / 1.4142135623730951;
struct CodecToneLevel {
    const char* codec;
    double level;
};
inline constexpr CodecToneLevel kCodecToneLevels[] = { { "nellymoser", 0.28 }, { "speex", 1 }, { "pcmu", 1 }, { "pcma", 1 } };

} // namespace player::testing
