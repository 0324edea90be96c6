#pragma once

// What the tests of published streams measure of the media a player got back: how close a
// picture's luma is to the synthetic camera's pattern, and how much of a sound is one tone.

#include "media/capture/SyntheticCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace player::testing {

// The peak signal-to-noise ratio of one luma picture against another of the same size, in dB
// (99 for equal pictures).
inline double lumaPSNR(const std::vector<uint8_t>& luma, const std::vector<uint8_t>& reference)
{
    double squared = 0;
    for (size_t i = 0; i < luma.size() && i < reference.size(); ++i) {
        double difference = double(reference[i]) - double(luma[i]);
        squared += difference * difference;
    }
    double mean = squared / double(luma.size());
    return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

// The best match of a luma picture (one byte a pixel, rows packed, video range) among the
// synthetic camera's 32 pattern phases (its square and red repeat every 32 frames), in dB.
inline double bestPatternPSNR(const std::vector<uint8_t>& luma, int32_t width, int32_t height)
{
    double best = 0;
    std::vector<uint8_t> pattern(size_t(width) * size_t(height) * 4);
    std::vector<uint8_t> expected(luma.size());
    for (uint64_t phase = 0; phase < 32; ++phase) {
        media::SyntheticCamera::drawPattern(phase, pattern.data(), width, height);
        for (size_t i = 0; i < luma.size(); ++i) {
            const uint8_t* pixel = pattern.data() + i * 4;
            expected[i] = uint8_t(16 + ((66 * pixel[2] + 129 * pixel[1] + 25 * pixel[0] + 128) >> 8));
        }
        best = std::max(best, lumaPSNR(luma, expected));
    }
    return best;
}

// The share of a signal's power at the frequency (Goertzel's filter over all of it).
inline double powerShareAt(const std::vector<int16_t>& samples, double hz, double rate)
{
    double coefficient = 2 * std::cos(2 * M_PI * hz / rate);
    double previous = 0;
    double beforePrevious = 0;
    double total = 0;
    for (int16_t sample : samples) {
        double value = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = value;
        total += double(sample) * sample;
    }
    double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return total > 0 ? 2 * power / (double(samples.size()) * total) : 0;
}

} // namespace player::testing
