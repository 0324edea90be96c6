#include "media/sound/SampleDataSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glimt::sound {

namespace {

float readFloat(const uint8_t* p, bool bigEndian)
{
    uint32_t bits = bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                              : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int16_t toSample(float value)
{
    double scaled = std::nearbyint(double(value) * 32768.0);
    // NaN compares false both ways and lands on zero.
    if (!(scaled > -32768.0))
        return scaled < 0 ? int16_t(-32768) : int16_t(0);
    return int16_t(std::min(scaled, 32767.0));
}

} // namespace

SampleDataSource::SampleDataSource() = default;

int32_t SampleDataSource::availableLocked() const
{
    int32_t count = m_write - m_read;
    return count < 0 ? count + m_capacity : count;
}

int32_t SampleDataSource::available()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return availableLocked();
}

int32_t SampleDataSource::decode(void* destination, int32_t frames)
{
    frames = std::max(frames, 0);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        int32_t ready = availableLocked();
        if (ended() && ready == 0)
            return 0;
        if (destination) {
            auto* out = static_cast<int16_t*>(destination);
            if (ready == 0) {
                // The script has not refilled the ring yet: the frames pass as silence (and
                // still count, so that event positions keep pace with the output).
                std::fill(out, out + size_t(frames) * 2, int16_t(0));
            } else {
                frames = std::min(frames, ready);
                int32_t first = std::min(frames, m_capacity - m_read);
                std::memcpy(out, m_ring.data() + size_t(m_read) * 2, size_t(first) * 4);
                std::memcpy(out + size_t(first) * 2, m_ring.data(), size_t(frames - first) * 4);
                m_read = (m_read + frames) % m_capacity;
            }
        }
        // Counted under the lock: the main thread reads the count for each event's position.
        m_consumed += frames;
    }
    return frames;
}

void SampleDataSource::reset(SoundDescriptor* descriptor, bool)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_consumed = 0;
        m_backlog = availableLocked();
    }
    if (descriptor)
        m_ended.store(false, std::memory_order_relaxed);
}

int64_t SampleDataSource::position()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_consumed + availableLocked() - std::max<int64_t>(0, m_backlog);
}

void SampleDataSource::appendSamples(const uint8_t* floats, int32_t frames, bool bigEndian, int32_t mixerFrames)
{
    if (frames <= 0)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_largestEvent = std::max(m_largestEvent, frames);
    // The ring in use: room for two of the largest events, more for large ones, and at least
    // what the mixer buffers; the ring only grows.
    int64_t extra = std::llround(std::pow(double(std::max(0, m_largestEvent - kFramesToContinue)), 1.1727));
    int64_t wanted = std::max<int64_t>(extra + 2 * int64_t(m_largestEvent), mixerFrames);
    wanted = std::clamp<int64_t>(wanted, 0, kRingFrames);
    if (m_capacity == 2 * kRingFrames || m_capacity < wanted) {
        // Growing moves the buffered frames to the ring's start, so that none is lost when
        // the wrap point moves.
        int32_t ready = m_capacity == 2 * kRingFrames ? 0 : availableLocked();
        if (ready > 0 && m_write < m_read) {
            std::array<int16_t, size_t(kRingFrames) * 2> moved;
            int32_t first = m_capacity - m_read;
            std::memcpy(moved.data(), m_ring.data() + size_t(m_read) * 2, size_t(first) * 4);
            std::memcpy(moved.data() + size_t(first) * 2, m_ring.data(), size_t(ready - first) * 4);
            std::memcpy(m_ring.data(), moved.data(), size_t(ready) * 4);
            m_read = 0;
            m_write = ready;
        }
        m_capacity = int32_t(wanted);
    }
    // A listener's frames never overrun what the mixer has not read yet.
    frames = std::min(frames, m_capacity - 1 - availableLocked());
    for (int32_t i = 0; i < frames; ++i) {
        m_ring[size_t(m_write) * 2] = toSample(readFloat(floats + size_t(i) * 8, bigEndian));
        m_ring[size_t(m_write) * 2 + 1] = toSample(readFloat(floats + size_t(i) * 8 + 4, bigEndian));
        if (++m_write == m_capacity)
            m_write = 0;
        --m_backlog;
    }
}

} // namespace glimt::sound
