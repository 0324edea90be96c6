#include "media/streams/DecodeAheadQueues.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace media {

using netconn::MediaKind;
using netconn::MediaTag;

namespace {

using QueueGuard = std::lock_guard<foundation::PlatformCriticalSection>;

bool isDisposableFrame(const MediaTag& message)
{
    return message.dataSize() > 0 && message.payloadU8(0) >> 4 == kDisposableFrameType;
}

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
    m_received = true;
    Queue& queue = m_queues[queueOf(*message)];
    // Times that jump backwards start the kind over from this message.
    if (!queue.empty() && message->timestamp() < queue.back()->timestamp())
        queue.clear();
    queue.push_back(std::move(message));
}

void DecodeAheadQueues::requeue(std::unique_ptr<MediaTag> message)
{
    if (!message)
        return;
    QueueGuard guard(m_lock);
    m_received = true;
    m_queues[queueOf(*message)].push_back(std::move(message));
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
        if (!isDisposableFrame(*due) || queue.empty())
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
    m_received = false;
    m_draining = false;
}

uint32_t DecodeAheadQueues::length()
{
    QueueGuard guard(m_lock);
    return queuedSpanOf(m_queues, std::size(m_queues));
}

size_t DecodeAheadQueues::queuedMessages(MediaKind kind)
{
    QueueGuard guard(m_lock);
    return queuedMessagesOf(m_queues[size_t(kind)]);
}

uint32_t DecodeAheadQueues::headTime(MediaKind kind)
{
    QueueGuard guard(m_lock);
    if (kind == MediaKind::Video)
        passOverLateVideo();
    const Queue& queue = m_queues[size_t(kind)];
    return queue.empty() ? kNone : queue.front()->timestamp();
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

void DecodeAheadQueues::setPlayHead(int64_t ms)
{
    QueueGuard guard(m_lock);
    m_playHeadMs = ms;
}

void DecodeAheadQueues::drain()
{
    QueueGuard guard(m_lock);
    m_draining = true;
}

void DecodeAheadQueues::clearDraining()
{
    QueueGuard guard(m_lock);
    m_draining = false;
}

bool DecodeAheadQueues::isBuffering()
{
    QueueGuard guard(m_lock);
    return !m_received;
}

bool DecodeAheadQueues::isDraining()
{
    QueueGuard guard(m_lock);
    return m_draining;
}

// The feeder reads the head before it takes it: the late frames go before either, so that both
// see the same message.
void DecodeAheadQueues::passOverLateVideo()
{
    if (m_playHeadMs == kNoPlayHead)
        return;
    Queue& queue = m_queues[size_t(MediaKind::Video)];
    while (queue.size() > 1 && int64_t(queue.front()->timestamp()) < m_playHeadMs && isDisposableFrame(*queue.front()))
        queue.pop_front();
}

const MediaTag* DecodeAheadQueues::head(MediaKind kind)
{
    QueueGuard guard(m_lock);
    if (kind == MediaKind::Video)
        passOverLateVideo();
    const Queue& queue = m_queues[size_t(kind)];
    return queue.empty() ? nullptr : queue.front().get();
}

const MediaTag* DecodeAheadQueues::afterHead(MediaKind kind)
{
    QueueGuard guard(m_lock);
    if (kind == MediaKind::Video)
        passOverLateVideo();
    const Queue& queue = m_queues[size_t(kind)];
    return queue.size() < 2 ? nullptr : queue[1].get();
}

std::unique_ptr<MediaTag> DecodeAheadQueues::take(MediaKind kind)
{
    QueueGuard guard(m_lock);
    if (kind == MediaKind::Video)
        passOverLateVideo();
    Queue& queue = m_queues[size_t(kind)];
    if (queue.empty())
        return nullptr;
    std::unique_ptr<MediaTag> message = std::move(queue.front());
    queue.pop_front();
    return message;
}

void DecodeAheadQueues::putBack(MediaKind kind, std::unique_ptr<MediaTag> message)
{
    if (!message)
        return;
    QueueGuard guard(m_lock);
    m_queues[size_t(kind)].push_front(std::move(message));
}

void DecodeAheadQueues::append(std::unique_ptr<MediaTag> message)
{
    if (!message)
        return;
    QueueGuard guard(m_lock);
    m_queues[queueOf(*message)].push_back(std::move(message));
}

} // namespace media
