/*
 * Keeps queued records in a ring whose read and write indices coincide both when it is empty and
 * when it is full, so m_nonEmpty tells the two apart. Records still queued at destruction are
 * popped and deleted before the buffer goes.
 */
#include "vm/threads/ChannelQueue.h"

#include <new>

namespace pondrak {

ChannelQueue::ChannelQueue()
    : m_buffer(new TransferRecord*[kInitialCapacity]())
{
}

ChannelQueue::~ChannelQueue()
{
    TransferRecord* record;
    while (pop(record))
        delete record;
    delete[] m_buffer;
}

int32_t ChannelQueue::count() const
{
    if (m_write == m_read)
        return m_nonEmpty ? m_capacity : 0;
    return (m_write - m_read + m_capacity) % m_capacity;
}

bool ChannelQueue::push(TransferRecord* record)
{
    if (m_write == m_read && m_nonEmpty) {
        if (m_capacity >= kCapacityLimit - kGrowth)
            return false;
        int32_t capacity = m_capacity + kGrowth;
        auto* buffer = new (std::nothrow) TransferRecord*[capacity]();
        if (!buffer)
            return false;
        // Growing unrolls the ring, and the old capacity must stay in force until the copy ends:
        // with 16 entries and m_read at 5, slots 5 to 15 then 0 to 4 move to 0 to 15, and writing
        // resumes at 16.
        int32_t held = count();
        for (int32_t i = 0; i < held; ++i)
            buffer[i] = m_buffer[(m_read + i) % m_capacity];
        delete[] m_buffer;
        m_buffer = buffer;
        m_capacity = capacity;
        m_read = 0;
        m_write = held;
    }
    m_buffer[m_write] = record;
    m_write = (m_write + 1) % m_capacity;
    m_nonEmpty = true;
    return true;
}

bool ChannelQueue::pop(TransferRecord*& record)
{
    if (isEmpty())
        return false;
    record = m_buffer[m_read];
    m_buffer[m_read] = nullptr;
    m_read = (m_read + 1) % m_capacity;
    if (m_read == m_write)
        m_nonEmpty = false;
    return true;
}

} // namespace pondrak
