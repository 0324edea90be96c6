/*
 * Measures throughput from caller-supplied millisecond times: additions fill and close windows,
 * pauses shift the window's start, and the queries compute from that state without changing it.
 */
#include "media/streams/ByteRateWindow.h"

namespace media {

void ByteRateWindow::add(uint64_t bytes, uint32_t nowMs)
{
    m_total += bytes;
    if (!m_started) {
        m_started = true;
        m_windowStart = nowMs;
    }
    uint32_t elapsed = activeMs(nowMs);
    if (elapsed >= kWindowMs) {
        // The arriving bytes are left out and open the next window: 500 bytes held over 1250 ms
        // give 400 per second.
        m_lastRate = double(m_windowBytes) * 1000.0 / elapsed;
        if (m_lastRate > m_peak)
            m_peak = m_lastRate;
        m_windowStart = nowMs;
        m_windowBytes = 0;
    }
    m_windowBytes += bytes;
}

void ByteRateWindow::giveBack(uint64_t bytes)
{
    m_total -= bytes < m_total ? bytes : m_total;
    m_windowBytes -= bytes < m_windowBytes ? bytes : m_windowBytes;
}

void ByteRateWindow::pause(uint32_t nowMs)
{
    if (m_paused)
        return;
    m_paused = true;
    m_pausedAt = nowMs;
}

void ByteRateWindow::resume(uint32_t nowMs)
{
    if (!m_paused)
        return;
    // The window in progress starts later by the pause.
    if (m_started)
        m_windowStart += (nowMs - m_windowStart) - activeMs(nowMs);
    // Cleared last, because activeMs subtracts the pause only while this is set: start 0, paused
    // at 400, resumed at 900 moves the start to 500.
    m_paused = false;
}

// The time since the window began, less the pause in progress.
uint32_t ByteRateWindow::activeMs(uint32_t nowMs) const
{
    uint32_t elapsed = nowMs - m_windowStart;
    if (!m_paused)
        return elapsed;
    uint32_t pausedFor = nowMs - m_pausedAt;
    // A window begun during the pause has no active time yet.
    return pausedFor < elapsed ? elapsed - pausedFor : 0;
}

double ByteRateWindow::bytesPerSecond(uint32_t nowMs) const
{
    if (!m_started)
        return 0;
    uint32_t elapsed = activeMs(nowMs);
    if (elapsed >= kWindowMs)
        return double(m_windowBytes) * 1000.0 / elapsed;
    return m_lastRate;
}

double ByteRateWindow::peakBytesPerSecond(uint32_t nowMs) const
{
    double now = bytesPerSecond(nowMs);
    // m_peak is updated only when a window closes, so the open one is compared here.
    return now > m_peak ? now : m_peak;
}

} // namespace media
