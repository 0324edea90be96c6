#pragma once

// What the tests of published streams measure of the media a player got back: how close a
// picture's luma is to the synthetic camera's pattern, how much of a sound is one tone, and how
// far a microphone's clock skipped ahead of its sound while it was published.

#include "media/capture/CoreMicrophone.h"
#include "media/capture/SyntheticCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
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

// Hears a microphone's packets beside the streams that publish it, from when made until it goes.
// A capture that runs late (a busy machine) restarts the microphone's clock from the timer, so
// that its sound keeps up with the pictures: the packets' times then skip ahead of their sound by
// the time the capture was late, and a reader that takes a stretch of stream time gets that much
// less sound. Make it once the microphone captures in the format to measure.
class MicrophoneClockSkips {
public:
    explicit MicrophoneClockSkips(media::MicrophoneInstance& instance)
        : m_instance(instance)
        , m_consumer(instance.addConsumer(media::MicrophoneConsumer::Viewer, [heard = m_heard](const media::MicrophonePacket& packet) {
            if (packet.payload.empty())
                return;
            std::lock_guard<std::mutex> guard(heard->lock);
            heard->times.push_back(packet.time);
        }))
    {
    }
    ~MicrophoneClockSkips() { m_instance.removeConsumer(m_consumer); }
    MicrophoneClockSkips(const MicrophoneClockSkips&) = delete;
    MicrophoneClockSkips& operator=(const MicrophoneClockSkips&) = delete;

    // The milliseconds the packets heard so far span beyond the sound they hold (every packet
    // holds one block of the capture's format).
    int64_t skippedMilliseconds() const
    {
        const media::CoreMicrophone& core = m_instance.core();
        std::lock_guard<std::mutex> guard(m_heard->lock);
        if (m_heard->times.size() < 2)
            return 0;
        int64_t span = int64_t(m_heard->times.back()) - m_heard->times.front();
        int64_t sound = int64_t(m_heard->times.size() - 1) * core.samplesPerBlock() * 1000 / core.sampleRate();
        return std::max<int64_t>(span - sound, 0);
    }

private:
    struct Heard {
        std::mutex lock;
        std::vector<int32_t> times;
    };

    media::MicrophoneInstance& m_instance;
    std::shared_ptr<Heard> m_heard { std::make_shared<Heard>() };
    uint64_t m_consumer;
};

} // namespace player::testing
