#include "media/streams/SampleQueue.h"

#include "media/streams/MessageQueue.h"

namespace media {

void SampleQueue::append(std::unique_ptr<netconn::MediaTag> message)
{
    if (!message)
        return;
    m_totalBytes += message->dataSize();
    m_messages.push_back(std::move(message));
}

int64_t SampleQueue::span() const
{
    if (m_messages.empty())
        return 0;
    return presentationTimeOf(*m_messages.back()) - presentationTimeOf(*m_messages.front());
}

std::unique_ptr<netconn::MediaTag> SampleQueue::popOldest()
{
    if (m_messages.empty())
        return nullptr;
    std::unique_ptr<netconn::MediaTag> message = std::move(m_messages.front());
    m_messages.pop_front();
    m_totalBytes -= message->dataSize();
    return message;
}

std::unique_ptr<netconn::MediaTag> SampleQueue::popDue(int64_t timeMs, uint32_t& dropped)
{
    if (m_messages.empty())
        return nullptr;
    // Forward to the first message due at or after the play head (a configuration stops the
    // walk: what follows it needs it)...
    size_t at = 0;
    while (at + 1 < m_messages.size() && !isDecoderConfiguration(*m_messages[at])
        && presentationTimeOf(*m_messages[at]) < timeMs)
        ++at;
    // ...back to the one before when that lies beyond the play head...
    if (at > 0 && presentationTimeOf(*m_messages[at]) > timeMs)
        --at;
    // ...and back to the key frame decoding can start from.
    if (!isDecoderConfiguration(*m_messages[at])) {
        while (at > 0 && !isRestartableKeyFrame(*m_messages[at]))
            --at;
    }
    for (size_t i = 0; i < at; ++i) {
        m_totalBytes -= m_messages.front()->dataSize();
        m_messages.pop_front();
        ++dropped;
    }
    return popOldest();
}

void SampleQueue::clear()
{
    m_messages.clear();
    m_totalBytes = 0;
}

} // namespace media
