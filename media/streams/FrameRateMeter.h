#pragma once

// The rate at which a stream shows its pictures, as NetStream.currentFPS reads it: the times of
// the last sixteen pictures shown, each player step telling whether a new one came. Once sixteen
// have come the rate is fifteen intervals over the span of the sixteen times; between pictures
// it falls as the time since the oldest grows, and after four seconds without one it is 0 and
// the count starts again. Main thread only.

#include <algorithm>
#include <array>
#include <cstdint>

namespace media {

class FrameRateMeter {
public:
    static constexpr uint32_t kRing = 16;
    static constexpr uint32_t kStallMs = 4000;

    // One player step at nowMs (the player's clock), with or without a new picture.
    void sample(bool newFrame, uint32_t nowMs)
    {
        if (newFrame) {
            ++m_frames;
            m_times[m_frames % kRing] = nowMs;
            if (m_frames >= kRing) {
                auto [smallest, largest] = std::minmax_element(m_times.begin(), m_times.end());
                m_smallest = *smallest;
                m_largest = *largest;
                // Sixteen pictures at one instant give no rate: the last one stands.
                if (m_largest != m_smallest)
                    m_rate = 15000.0 / double(m_largest - m_smallest);
            }
            return;
        }
        if (m_frames < kRing)
            return;
        if (nowMs - m_largest <= kStallMs) {
            if (nowMs != m_smallest)
                m_rate = 16000.0 / double(nowMs - m_smallest);
            return;
        }
        m_rate = 0;
        m_frames = 0;
    }
    // Everything forgotten: a new play, a close.
    void reset() { *this = FrameRateMeter(); }
    double rate() const { return m_rate; }

private:
    std::array<uint32_t, kRing> m_times {};
    uint32_t m_frames { 0 };
    uint32_t m_smallest { 0 };
    uint32_t m_largest { 0 };
    double m_rate { 0 };
};

} // namespace media
