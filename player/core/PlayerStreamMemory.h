#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace player {

class StreamMemoryShare;

// The media streams of one player and the bytes their buffers hold, for the player's memory
// figures. Each stream publishes its own figure on its player's thread; the telemetry of any
// player of the process may sum them, so the table has a lock of its own.
class PlayerStreamMemory {
public:
    // The bytes of every stream, summed as a double.
    double streamBytes() const;
    // The same in kilobytes, the fraction dropped; 0 without streams.
    uint32_t kilobytes() const { return uint32_t(streamBytes() * (1.0 / 1024.0)); }
    // The player's thread: its display capabilities changed (a new render mode, a new display).
    // Each stream that listens hears it, in the order the streams were made. Streams are made
    // and destroyed on that thread only, so none goes while they are told.
    void displayChanged();

private:
    friend class StreamMemoryShare;
    void add(const StreamMemoryShare* share);
    void remove(const StreamMemoryShare* share);

    mutable std::mutex m_lock;
    std::vector<const StreamMemoryShare*> m_streams;
};

// One stream's entry in its player's table, listed while it lives. The table is held shared,
// so a stream that outlives its player (a script object freed late) never reaches a freed one.
class StreamMemoryShare {
public:
    explicit StreamMemoryShare(std::shared_ptr<PlayerStreamMemory> table);
    ~StreamMemoryShare();
    StreamMemoryShare(const StreamMemoryShare&) = delete;
    StreamMemoryShare& operator=(const StreamMemoryShare&) = delete;

    void set(uint64_t bytes) { m_bytes.store(bytes, std::memory_order_relaxed); }
    uint64_t bytes() const { return m_bytes.load(std::memory_order_relaxed); }
    // What the stream does when the player's display capabilities change; none by default.
    void setDisplayListener(std::function<void()> listener) { m_displayListener = std::move(listener); }

private:
    friend class PlayerStreamMemory;
    std::shared_ptr<PlayerStreamMemory> m_table;
    std::atomic<uint64_t> m_bytes { 0 };
    std::function<void()> m_displayListener;
};

} // namespace player
