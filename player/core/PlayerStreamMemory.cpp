#include "player/core/PlayerStreamMemory.h"

#include <algorithm>

namespace player {

double PlayerStreamMemory::streamBytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    double bytes = 0;
    for (const StreamMemoryShare* share : m_streams)
        bytes += double(share->bytes());
    return bytes;
}

void PlayerStreamMemory::displayChanged()
{
    std::vector<const StreamMemoryShare*> streams;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        streams = m_streams;
    }
    // Told outside the lock: a stream's listener may publish its figure.
    for (const StreamMemoryShare* share : streams) {
        if (share->m_displayListener)
            share->m_displayListener();
    }
}

void PlayerStreamMemory::add(const StreamMemoryShare* share)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_streams.push_back(share);
}

void PlayerStreamMemory::remove(const StreamMemoryShare* share)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_streams.erase(std::remove(m_streams.begin(), m_streams.end(), share), m_streams.end());
}

StreamMemoryShare::StreamMemoryShare(std::shared_ptr<PlayerStreamMemory> table)
    : m_table(std::move(table))
{
    if (m_table)
        m_table->add(this);
}

StreamMemoryShare::~StreamMemoryShare()
{
    if (m_table)
        m_table->remove(this);
}

} // namespace player
