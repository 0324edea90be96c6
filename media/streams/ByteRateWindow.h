#pragma once

#include <cstdint>

namespace media {

// The rate of a byte count over windows of at least a second: bytes added to the window in
// progress, a window of a second or more closing at the next addition. The rate is that of the
// window in progress once it spans a second, else of the last closed one; the peak is the
// highest of those rates.
class ByteRateWindow {
public:
    static constexpr uint32_t kWindowMs = 1000;

    void add(uint64_t bytes, uint32_t nowMs);
    // Bytes added and then given back (a message taken and returned): out of the total and,
    // as far as it holds them, the window in progress.
    void giveBack(uint64_t bytes);
    double bytesPerSecond(uint32_t nowMs) const;
    double peakBytesPerSecond(uint32_t nowMs) const;
    uint64_t total() const { return m_total; }
    // The sender stopped for a while (a server whose buffer ran empty) and went on again: the
    // time between is left out of the window it falls in, so that the rates measure the link
    // while it carries the stream. A second pause before the resume, or a resume without a
    // pause, changes nothing.
    void pause(uint32_t nowMs);
    void resume(uint32_t nowMs);

private:
    bool m_started { false };
    uint32_t m_windowStart { 0 };
    uint64_t m_windowBytes { 0 };
    uint64_t m_total { 0 };
    double m_lastRate { 0 };
    double m_peak { 0 };
    bool m_paused { false };
    uint32_t m_pausedAt { 0 };

    uint32_t activeMs(uint32_t nowMs) const;
};

} // namespace media
