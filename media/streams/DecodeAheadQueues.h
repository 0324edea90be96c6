#pragma once

// The queues of a stream in decode-ahead mode: incoming media waits here, per kind and in
// arrival order, until the data feeder takes each message when its time has come. A kind whose
// times jump backwards starts over, and late disposable video frames are passed over.

#include "media/streams/MessageQueue.h"

#include "foundation/threads/PlatformThreads.h"

#include <cstdint>
#include <memory>

namespace media {

class DecodeAheadEngine {
public:
    // False while a pause or transmit command awaits its answer and play has not started.
    virtual bool acceptsMedia() = 0;
    // The platform timer in milliseconds.
    virtual int32_t timerMs() = 0;

protected:
    ~DecodeAheadEngine() = default;
};

class DecodeAheadQueues {
public:
    explicit DecodeAheadQueues(DecodeAheadEngine& engine);
    ~DecodeAheadQueues();

    void queue(std::unique_ptr<netconn::MediaTag> message);
    std::unique_ptr<netconn::MediaTag> takeDue(netconn::MediaKind kind, uint32_t nowMs);
    void clear();
    // Newest tail time less oldest head time over the four queues; 1 when equal, 0 when empty.
    uint32_t length();
    uint32_t queuedBytes(netconn::MediaKind kind);
    uint32_t queuedDuration(netconn::MediaKind kind);
    // Milliseconds since the last message was accepted; 0 before the first.
    uint32_t sinceLastArrival();

private:
    using Queue = MessageQueue;
    static size_t queueOf(const netconn::MediaTag& message);

    DecodeAheadEngine& m_engine;
    foundation::PlatformCriticalSection m_lock;
    Queue m_queues[4];
    int32_t m_lastArrival { 0 };
};

} // namespace media
