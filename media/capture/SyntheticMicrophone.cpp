/*
 * The clock paces the samples: open() notes the start and zeroes the count, and read() derives
 * from both when its block ends. A read that returns false leaves the count alone, so the same
 * block is tried again.
 */
#include "media/capture/SyntheticMicrophone.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

namespace media {

int16_t SyntheticMicrophone::toneSample(int64_t n, int32_t sampleRate)
{
    // A whole number of cycles fits in a second, so the remainder keeps the phase small without
    // changing the tone.
    double phase = 2 * std::numbers::pi * double(kToneHz) * double(n % sampleRate) / sampleRate;
    return int16_t(std::lround(kToneAmplitude * std::sin(phase)));
}

bool SyntheticMicrophone::open(int32_t sampleRate, int32_t blockSamples)
{
    if (sampleRate <= 0 || blockSamples <= 0)
        return false;
    m_rate = sampleRate;
    m_blockSamples = blockSamples;
    m_produced = 0;
    m_started = std::chrono::steady_clock::now();
    m_open = true;
    return true;
}

void SyntheticMicrophone::close()
{
    m_open = false;
}

// A block is ready once real time has reached its end, as from a device.
bool SyntheticMicrophone::read(int16_t* destination)
{
    if (!m_open)
        return false;
    auto due = m_started + std::chrono::microseconds((m_produced + m_blockSamples) * 1000000 / m_rate);
    auto now = std::chrono::steady_clock::now();
    if (due > now) {
        // A wait is cut at 20 ms: a block due in 32 ms takes two calls, the first returning false.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - now, std::chrono::milliseconds(20)));
        if (std::chrono::steady_clock::now() < due)
            return false;
    }
    for (int32_t i = 0; i < m_blockSamples; ++i)
        destination[i] = toneSample(m_produced + i, m_rate);
    m_produced += m_blockSamples;
    return true;
}

} // namespace media
