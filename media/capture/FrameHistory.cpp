/*
 * Keeps intervals between frames and derives both the pacing and the rates from them. accept()
 * compares the time since the last recorded frame with the history and calls record() for what it
 * takes; a refused frame leaves no trace, so the interval keeps growing until one passes.
 */
#include "media/capture/FrameHistory.h"

#include <algorithm>

namespace media {

void FrameHistory::clear()
{
    m_entries.clear();
    m_lastTime = 0;
    m_hasLast = false;
}

void FrameHistory::record(uint64_t now, uint64_t value, int32_t limit)
{
    if (m_hasLast)
        m_entries.push_front({ now - m_lastTime, value });
    m_lastTime = now;
    m_hasLast = true;
    size_t keep = size_t(std::max(limit, 1));
    bool valued = false;
    size_t k = 0;
    // With limit 3 and values 0, 0, 0, 5, 1 the loop stops at the fourth entry, so four are kept.
    for (; k < m_entries.size(); ++k) {
        valued = valued || m_entries[k].value != 0;
        if (k + 1 >= keep && valued)
            break;
    }
    size_t cut = std::min(k + 1, kMaxEntries);
    if (m_entries.size() > cut)
        m_entries.resize(cut);
}

bool FrameHistory::accept(uint64_t now, uint64_t& stamp, double fps)
{
    if (fps <= 0)
        return false;
    double wanted = 1000 / fps;
    uint64_t interval = m_hasLast ? now - m_lastTime : now;
    bool taken = double(interval) >= wanted;
    if (!taken) {
        // At 30 fps 33.3 ms are wanted: an interval of 30 after entries of 40 and 35 averages 35,
        // so the frame is taken although it came early.
        uint64_t sum = interval;
        for (const Entry& entry : m_entries)
            sum += entry.interval;
        taken = double(sum) / double(1 + m_entries.size()) >= wanted;
    }
    if (!taken)
        return false;
    stamp = now;
    record(now, 1, int32_t(fps));
    return true;
}

FrameHistory::Rates FrameHistory::rates() const
{
    Rates rates;
    uint64_t total = 0;
    uint64_t values = 0;
    size_t valued = 0;
    for (const Entry& entry : m_entries) {
        total += entry.interval;
        values += entry.value;
        valued += entry.value != 0;
    }
    // Without entries, or with intervals that are all zero, the rates stay 0 and nothing is
    // divided by zero.
    if (!total)
        return rates;
    rates.framesPerSecond = double(valued) * 1000 / double(total);
    rates.valuesPerSecond = double(values) * 1000 / double(total);
    return rates;
}

} // namespace media
