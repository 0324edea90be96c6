/*
 * Lists a player's streams twice: under a lock, to sum their bytes, and without one, for walks on
 * the player's thread. Each StreamMemoryShare joins both lists when constructed and leaves both
 * when destroyed. EngineNetStream passes a walk's calls on to the engine.
 */
#include "player/core/PlayerStreamMemory.h"

#include "media/streams/NetStreamEngine.h"

#include <algorithm>

namespace player {

double PlayerStreamMemory::streamBytes() const
{
    // A share's destructor needs this lock to leave the list, so no share can go while its bytes
    // are read.
    std::lock_guard<std::mutex> guard(m_lock);
    double bytes = 0;
    for (const StreamMemoryShare* share : m_streams)
        bytes += double(share->bytes());
    return bytes;
}

void PlayerStreamMemory::unpublishKeepAliveList()
{
    // Walks may nest, so places close only when the outermost one ends.
    if (m_walks > 0 && --m_walks == 0)
        m_walked.erase(std::remove(m_walked.begin(), m_walked.end(), nullptr), m_walked.end());
}

movie::NetStream* PlayerStreamMemory::netStreamAt(uint32_t index)
{
    StreamMemoryShare* share = index < m_walked.size() ? m_walked[index] : nullptr;
    return share ? share->stream() : nullptr;
}

void PlayerStreamMemory::add(StreamMemoryShare* share)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_streams.push_back(share);
    }
    m_walked.push_back(share);
}

void PlayerStreamMemory::remove(StreamMemoryShare* share)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_streams.erase(std::remove(m_streams.begin(), m_streams.end(), share), m_streams.end());
    }
    auto place = std::find(m_walked.begin(), m_walked.end(), share);
    if (place == m_walked.end())
        return;
    // Erasing mid-walk would shift later streams down: with index 1 of three gone, a walk moving
    // on to index 2 would miss the last.
    if (m_walks > 0)
        *place = nullptr;
    else
        m_walked.erase(place);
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

void EngineNetStream::resetVideoOutput()
{
    m_engine.resetFrameSink();
}

void EngineNetStream::suspendPlayback()
{
    m_engine.suspendForBackground();
}

void EngineNetStream::restorePlayback()
{
    m_engine.resumeFromBackground();
}

} // namespace player
