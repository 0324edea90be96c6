#pragma once

// The recent frames of a capture source: the interval before each (newest first) and a value
// per frame (1 for a frame taken from the platform, the byte size of an encoded frame). It
// decides which platform frames are taken to keep a frame rate, and measures rates.

#include <cstddef>
#include <cstdint>
#include <deque>

namespace media {

class FrameHistory {
public:
    // More entries than this are never kept, whatever the values.
    static constexpr size_t kMaxEntries = 1024;

    void clear();
    // A frame at now (ms): an entry with the interval since the last frame (none for the first),
    // then the history cut after the limit-th entry or, when none of those has a value, after
    // the first entry that has one.
    void record(uint64_t now, uint64_t value, int32_t limit);
    // Whether a frame arriving at now keeps the rate at or below fps: its interval alone is
    // long enough, or the history's mean interval with it is. A frame taken is recorded (value
    // 1, limit fps) and sets stamp to now.
    bool accept(uint64_t now, uint64_t& stamp, double fps);

    struct Rates {
        double framesPerSecond { 0 };
        double valuesPerSecond { 0 };
    };
    Rates rates() const;
    size_t size() const { return m_entries.size(); }
    uint64_t lastTime() const { return m_lastTime; }

private:
    struct Entry {
        uint64_t interval;
        uint64_t value;
    };
    std::deque<Entry> m_entries;
    uint64_t m_lastTime { 0 };
    bool m_hasLast { false };
};

} // namespace media
