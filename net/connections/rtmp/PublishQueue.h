#pragma once

// The outgoing media of a stream that publishes with a buffer time. Camera and microphone
// messages wait here instead of going straight to the connection; the connection's writer
// pulls them through two chunk streams of their own (audio and video) when it has room. The
// queue measures how far sending lags behind capture and drops media to keep that lag near the
// buffer time: disposable pictures past the buffer time, all pictures until the next key frame
// past one and a half times it, everything past twice it. "NetStream.Buffer.Full" and
// "NetStream.Buffer.Empty" tell the publisher, at most once a second.

#include "net/connections/rtmp/ConnectionClock.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace netconn {

class MediaTag;

class PublishQueue {
public:
    enum class Kind : int32_t { Audio = 0, Video = 1 };
    // The shortest buffer time the queue keeps; shorter ones (other than 0) are raised to it.
    static constexpr uint32_t kMinimumBufferTime = 500;
    // The least time between two notification steps that report.
    static constexpr int32_t kNotifyInterval = 1000;

    // The clock times everything here; wake is called (on the queuing thread) after each
    // message queued, so that the writer looks for it.
    PublishQueue(ConnectionClock& clock, std::function<void()> wake = {});
    ~PublishQueue();
    PublishQueue(const PublishQueue&) = delete;
    PublishQueue& operator=(const PublishQueue&) = delete;

    void setWake(std::function<void()> wake);
    // 0 turns the queue off; 1 to 500 keep 500 ms; longer times are kept as they are.
    void setBufferTime(uint32_t milliseconds);
    uint32_t bufferTime() const;
    bool hasBufferTime() const { return bufferTime() != 0; }
    // The message stream id of the publishing stream; 0 while it does not publish.
    void setStreamId(uint32_t streamId);

    // Takes the message (audio or video; anything else is deleted). Without a buffer time or a
    // stream id it is deleted; otherwise the drop rules apply before it joins its queue.
    void queue(MediaTag* message);
    // The writer's pull: the oldest message of the kind, now the caller's, with its stream id
    // and time; null when there is none.
    MediaTag* pull(Kind kind, int32_t* streamId, int32_t* timestamp);
    // The time the queues span: the newest message's time less the oldest's, 1 when they are
    // equal, 0 when both queues are empty.
    uint32_t length() const;
    size_t queuedMessages(Kind kind) const;
    size_t queuedBytes(Kind kind) const;
    // Empties both queues and forgets when they last ran empty or full.
    void reset();
    // The statuses due since the last report, oldest first; nothing until a second passed since
    // the last step that could report.
    std::vector<const char*> notifyStep();

    // A chunk stream pull function over a queue: data is the queue, the mode the kind.
    static MediaTag* pullFunction(void* data, int32_t mode, int32_t* streamId, int32_t* timestamp);

private:
    uint32_t lengthLocked() const;
    void emptyQueue(std::deque<MediaTag*>& queue);

    ConnectionClock& m_clock;
    std::function<void()> m_wake;
    mutable std::recursive_mutex m_lock;
    std::deque<MediaTag*> m_queues[2];
    uint32_t m_bufferTime { 0 };
    uint32_t m_streamId { 0 };
    // Connection times of the last time the queues ran empty and went past the buffer time;
    // -1 when there is nothing to report.
    int32_t m_emptyTime { -1 };
    int32_t m_fullTime { -1 };
    int32_t m_lastNotifyTime { 0 };
    // Pictures are dropped until a key frame comes.
    bool m_awaitKeyFrame { false };
};

// What a publishing stream's audio and video leave by: an RTMP connection's writer, or the flows
// of an "rtmfp:" server's stream. With a buffer time the media wait in a publish queue that the
// host pulls when it has room to send; without one each message goes straight out.
class PublishQueueHost {
public:
    virtual ~PublishQueueHost() = default;
    // The clock publish queues time their lag and reports with; it lives as long as the pointer.
    virtual std::shared_ptr<ConnectionClock> clock() const = 0;
    // The host pulls the queue's audio and video from now on and is woken by each message
    // queued. Once removePublishQueue returns, it pulls nothing more from it.
    virtual void addPublishQueue(std::shared_ptr<PublishQueue> queue) = 0;
    virtual void removePublishQueue(const PublishQueue* queue) = 0;
    // A message sent at once, outside any queue (taken; its type, stream id and time set).
    virtual void send(MediaTag* message) = 0;
};

} // namespace netconn
