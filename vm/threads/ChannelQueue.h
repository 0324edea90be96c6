#pragma once

// The queue of records a message channel carries: a ring buffer that grows by 16 entries when
// full and keeps first-in first-out order. It is guarded by its channel's lock.

#include "vm/threads/TransferRecord.h"

#include <cstdint>

namespace pondrak {

class ChannelQueue {
public:
    static constexpr int32_t kInitialCapacity = 16;
    static constexpr int32_t kGrowth = 16;
    // Capacities from here on are refused: the channel's sender gets an out-of-memory error.
    static constexpr int32_t kCapacityLimit = 1 << 29;

    ChannelQueue();
    ~ChannelQueue();
    ChannelQueue(const ChannelQueue&) = delete;
    ChannelQueue& operator=(const ChannelQueue&) = delete;

    // False when the queue cannot grow any more; the record stays the caller's.
    bool push(TransferRecord* record);
    // False when empty; otherwise the oldest record, now the caller's.
    bool pop(TransferRecord*& record);
    bool isEmpty() const { return m_write == m_read && !m_nonEmpty; }
    int32_t count() const;
    int32_t capacity() const { return m_capacity; }

private:
    TransferRecord** m_buffer;
    int32_t m_write { 0 };
    int32_t m_read { 0 };
    int32_t m_capacity { kInitialCapacity };
    bool m_nonEmpty { false };
};

} // namespace pondrak
