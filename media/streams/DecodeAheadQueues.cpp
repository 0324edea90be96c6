#include "media/streams/DecodeAheadQueues.h"

#include <algorithm>
#include <mutex>

namespace media {

using netconn::MediaKind;
using netconn::MediaTag;

namespace {

using QueueGuard = std::lock_guard<foundation::PlatformCriticalSection>;

} // namespace

DecodeAheadQueues::DecodeAheadQueues(DecodeAheadEngine& engine)
    : m_engine(engine)
{
}

DecodeAheadQueues::~DecodeAheadQueues() = default;

size_t DecodeAheadQueues::queueOf(const MediaTag& message)
{
    if (isScriptDataType(message.type()))
        return size_t(MediaKind::Other);
    return size_t(message.kind());
}

void DecodeAheadQueues::queue(std::unique_ptr<MediaTag> message)
{
    if (!message)
        return;
    QueueGuard guard(m_lock);
    if (!m_engine.acceptsMedia())
        return;
    m_lastArrival = m_engine.timerMs();
    Queue& queue = m_queues[queueOf(*message)];
    // Times that jump backwards start the kind over from this message.
    if (!queue.empty() && message->timestamp() < queue.back()->timestamp())
        queue.clear();
    queue.push_back(std::move(message));
}

std::unique_ptr<MediaTag> DecodeAheadQueues::takeDue(MediaKind kind, uint32_t nowMs)
{
    QueueGuard guard(m_lock);
    Queue& queue = m_queues[size_t(kind)];
    std::unique_ptr<MediaTag> due;
    while (!queue.empty() && queue.front()->timestamp() <= nowMs) {
        due = std::move(queue.front());
        queue.pop_front();
        if (kind != MediaKind::Video)
            return due;
        // A late disposable frame with more behind it is not worth decoding.
        bool disposable = due->payloadU8(0) >> 4 == kDisposableFrameType;
        if (!disposable || queue.empty())
            return due;
    }
    return due;
}

void DecodeAheadQueues::clear()
{
    QueueGuard guard(m_lock);
    for (Queue& queue : m_queues)
        queue.clear();
    m_lastArrival = 0;
}

uint32_t DecodeAheadQueues::length()
{
    QueueGuard guard(m_lock);
    bool any = false;
    uint32_t newest = 0;
    uint32_t oldest = UINT32_MAX;
    for (const Queue& queue : m_queues) {
        if (queue.empty())
            continue;
        any = true;
        newest = std::max(newest, queue.back()->timestamp());
        oldest = std::min(oldest, queue.front()->timestamp());
    }
    if (!any || newest < oldest)
        return 0;
    return newest == oldest ? 1 : newest - oldest;
}

uint32_t DecodeAheadQueues::queuedBytes(MediaKind kind)
{
    QueueGuard guard(m_lock);
    return queuedBytesOf(m_queues[size_t(kind)]);
}

uint32_t DecodeAheadQueues::queuedDuration(MediaKind kind)
{
    QueueGuard guard(m_lock);
    return queuedDurationOf(m_queues[size_t(kind)]);
}

uint32_t DecodeAheadQueues::sinceLastArrival()
{
    QueueGuard guard(m_lock);
    if (m_lastArrival <= 0)
        return 0;
    return uint32_t(m_engine.timerMs() - m_lastArrival);
}

} // namespace media
