/*
 * Adapts a seekable store to a queue by keeping separate read and write positions. Both share the
 * store's single position, so read() and write() set it before each transfer.
 */
#include "foundation/containers/StreamBackedQueue.h"

#include "foundation/containers/ChunkedStreamStore.h"

#include <algorithm>

namespace foundation {

StreamBackedQueue::StreamBackedQueue(std::unique_ptr<ChunkedStreamStore> store)
    : m_store(std::move(store))
{
    m_store->start();
}

StreamBackedQueue::~StreamBackedQueue() = default;

bool StreamBackedQueue::write(const void* bytes, uint32_t count)
{
    if (!count)
        return true;
    uint64_t position;
    if (!m_store->setPosition(m_total, ChunkedStreamStore::Origin::Start, &position))
        return false;
    if (!m_store->write(bytes, count))
        return false;
    // Advances only on success, so after a failure the next write starts at the same place.
    m_total += count;
    return true;
}

uint32_t StreamBackedQueue::read(void* destination, uint32_t count, bool peek)
{
    if (!count || !destination)
        return 0;
    uint64_t position;
    if (!m_store->setPosition(m_readPosition, ChunkedStreamStore::Origin::Start, &position))
        return 0;
    uint32_t readCount = 0;
    if (!m_store->read(destination, count, &readCount))
        return 0;
    // Moves by what the store delivered, which may be less than count.
    if (!peek)
        m_readPosition += readCount;
    return readCount;
}

bool StreamBackedQueue::consume(uint32_t count)
{
    // Stopping at m_total keeps the subtraction in available() from wrapping.
    m_readPosition = std::min(m_total, m_readPosition + count);
    return true;
}

void StreamBackedQueue::reset()
{
    m_readPosition = 0;
    m_total = 0;
    m_store->reset();
}

void StreamBackedQueue::seek(uint64_t position)
{
    // The end itself is allowed and leaves nothing to read.
    if (position <= m_total)
        m_readPosition = position;
}

} // namespace foundation
