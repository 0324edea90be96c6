#include "net/connections/rtmp/PublishQueue.h"

#include "net/connections/rtmp/MediaTag.h"

#include <algorithm>
#include <utility>

namespace netconn {

namespace {

// The frame kinds of a video message, in the high half of its first byte.
constexpr uint8_t kKeyFrame = 1;
constexpr uint8_t kDisposableFrame = 3;

uint8_t frameKindOf(const MediaTag& message)
{
    return message.dataSize() > 0 ? uint8_t(message.data()[0] >> 4) : 0;
}

} // namespace

PublishQueue::PublishQueue(ConnectionClock& clock, std::function<void()> wake)
    : m_clock(clock)
    , m_wake(std::move(wake))
    , m_lastNotifyTime(clock.getTime())
{
}

PublishQueue::~PublishQueue()
{
    reset();
}

void PublishQueue::setWake(std::function<void()> wake)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_wake = std::move(wake);
}

void PublishQueue::setBufferTime(uint32_t milliseconds)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_bufferTime = milliseconds == 0 ? 0 : std::max(milliseconds, kMinimumBufferTime);
}

uint32_t PublishQueue::bufferTime() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_bufferTime;
}

void PublishQueue::setStreamId(uint32_t streamId)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_streamId = streamId;
}

void PublishQueue::queue(MediaTag* message)
{
    if (!message)
        return;
    std::function<void()> wake;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        bool isAudio = message->type() == uint8_t(MessageType::Audio);
        bool isVideo = message->type() == uint8_t(MessageType::Video);
        if (m_bufferTime == 0 || m_streamId == 0 || (!isAudio && !isVideo)) {
            delete message;
            return;
        }
        uint32_t length = lengthLocked();
        uint32_t limit = m_bufferTime;
        bool dropDisposable = false;
        if (length > 2 * limit) {
            emptyQueue(m_queues[0]);
            emptyQueue(m_queues[1]);
            m_awaitKeyFrame = true;
            m_fullTime = m_clock.getTime();
        } else if (length > limit + limit / 2) {
            emptyQueue(m_queues[1]);
            m_awaitKeyFrame = true;
            m_fullTime = m_clock.getTime();
        } else if (length > limit) {
            m_fullTime = m_clock.getTime();
            dropDisposable = true;
        }
        if (isVideo) {
            uint8_t kind = frameKindOf(*message);
            if ((dropDisposable && kind == kDisposableFrame) || (m_awaitKeyFrame && kind != kKeyFrame)) {
                delete message;
                return;
            }
            if (kind == kKeyFrame)
                m_awaitKeyFrame = false;
        }
        message->setStreamId(m_streamId);
        m_queues[isVideo ? 1 : 0].push_back(message);
        wake = m_wake;
    }
    if (wake)
        wake();
}

MediaTag* PublishQueue::pull(Kind kind, int32_t* streamId, int32_t* timestamp)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::deque<MediaTag*>& queue = m_queues[kind == Kind::Video ? 1 : 0];
    if (m_bufferTime == 0 || m_streamId == 0 || queue.empty())
        return nullptr;
    MediaTag* message = queue.front();
    queue.pop_front();
    if (lengthLocked() == 0)
        m_emptyTime = m_clock.getTime();
    *streamId = int32_t(message->streamId());
    *timestamp = int32_t(message->timestamp());
    return message;
}

MediaTag* PublishQueue::pullFunction(void* data, int32_t mode, int32_t* streamId, int32_t* timestamp)
{
    return static_cast<PublishQueue*>(data)->pull(mode == int32_t(Kind::Video) ? Kind::Video : Kind::Audio, streamId, timestamp);
}

uint32_t PublishQueue::length() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return lengthLocked();
}

// Message times are compared as the unsigned distances they stand for, so that a publish
// clock that wrapped still spans forward.
uint32_t PublishQueue::lengthLocked() const
{
    bool any = false;
    uint32_t oldest = 0;
    uint32_t newest = 0;
    for (const std::deque<MediaTag*>& queue : m_queues) {
        if (queue.empty())
            continue;
        uint32_t head = queue.front()->timestamp();
        uint32_t tail = queue.back()->timestamp();
        if (!any || int32_t(head - oldest) < 0)
            oldest = head;
        if (!any || int32_t(tail - newest) > 0)
            newest = tail;
        any = true;
    }
    if (!any)
        return 0;
    uint32_t span = newest - oldest;
    return int32_t(span) <= 0 ? 1 : span;
}

size_t PublishQueue::queuedMessages(Kind kind) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_queues[kind == Kind::Video ? 1 : 0].size();
}

size_t PublishQueue::queuedBytes(Kind kind) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    size_t bytes = 0;
    for (const MediaTag* message : m_queues[kind == Kind::Video ? 1 : 0])
        bytes += message->dataSize();
    return bytes;
}

void PublishQueue::emptyQueue(std::deque<MediaTag*>& queue)
{
    for (MediaTag* message : queue)
        delete message;
    queue.clear();
}

void PublishQueue::reset()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    emptyQueue(m_queues[0]);
    emptyQueue(m_queues[1]);
    m_emptyTime = -1;
    m_fullTime = -1;
}

// The earlier of the two reports comes first: a queue that ran empty and then filled again
// says "Empty" then "Full".
std::vector<const char*> PublishQueue::notifyStep()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::vector<const char*> codes;
    int32_t now = m_clock.getTime();
    if (now - m_lastNotifyTime < kNotifyInterval)
        return codes;
    m_lastNotifyTime = now;
    if (uint32_t(m_emptyTime) < uint32_t(m_fullTime)) {
        codes.push_back("NetStream.Buffer.Empty");
        if (m_fullTime != -1)
            codes.push_back("NetStream.Buffer.Full");
    } else {
        if (m_fullTime != -1)
            codes.push_back("NetStream.Buffer.Full");
        if (m_emptyTime != -1)
            codes.push_back("NetStream.Buffer.Empty");
    }
    m_emptyTime = -1;
    m_fullTime = -1;
    return codes;
}

} // namespace netconn
