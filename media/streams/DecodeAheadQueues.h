#pragma once

// The queues of a stream in decode-ahead mode (a server's stream whose buffer time is 0): incoming
// media waits here, per kind and in arrival order, until the data feeder takes each message when
// its time has come. A kind whose times jump backwards starts over, and late disposable video
// frames are passed over. Nothing is buffered: the stream waits only for its first message after
// the queues were emptied, then plays what arrives.

#include "media/streams/DataFeeder.h"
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

class DecodeAheadQueues final : public FeederQueues {
public:
    static constexpr int64_t kNoPlayHead = -1;

    explicit DecodeAheadQueues(DecodeAheadEngine& engine);
    ~DecodeAheadQueues();

    void queue(std::unique_ptr<netconn::MediaTag> message);
    // A message moved here from the play buffer when the stream enters decode-ahead mode: kept
    // whatever the engine's answer wait, since it was accepted once already.
    void requeue(std::unique_ptr<netconn::MediaTag> message);
    std::unique_ptr<netconn::MediaTag> takeDue(netconn::MediaKind kind, uint32_t nowMs);
    void clear();
    // Newest tail time less oldest head time over the four queues; 1 when equal, 0 when empty.
    uint32_t length();
    // The messages of a kind waiting, empty ones left out.
    size_t queuedMessages(netconn::MediaKind kind);
    // The time of a kind's head (late disposable pictures passed over first); kNone when empty.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t headTime(netconn::MediaKind kind);
    uint32_t queuedBytes(netconn::MediaKind kind);
    uint32_t queuedDuration(netconn::MediaKind kind);
    // Milliseconds since the last message was accepted; 0 before the first.
    uint32_t sinceLastArrival();
    // The play head the feeder hands media on against: a disposable video frame before it, with
    // more behind it, is passed over rather than decoded late. kNoPlayHead passes nothing over.
    void setPlayHead(int64_t ms);
    // All of the stream arrived (the server sent its end): what is queued plays out.
    void drain();
    void clearDraining();

    // FeederQueues: the feeder of a stream in decode-ahead mode takes from here.
    void lockQueues() override { m_lock.lock(); }
    void unlockQueues() override { m_lock.unlock(); }
    const netconn::MediaTag* head(netconn::MediaKind kind) override;
    const netconn::MediaTag* afterHead(netconn::MediaKind kind) override;
    std::unique_ptr<netconn::MediaTag> take(netconn::MediaKind kind) override;
    void putBack(netconn::MediaKind kind, std::unique_ptr<netconn::MediaTag> message) override;
    void append(std::unique_ptr<netconn::MediaTag> message) override;
    uint32_t bufferTimeMs() override { return 0; }
    // Waiting for the first message since the queues were emptied.
    bool isBuffering() override;
    bool isDraining() override;
    bool playsWithoutBuffer() override { return true; }
    uint32_t bufferedLengthMs() override { return length(); }
    void runDry() override { }

private:
    using Queue = MessageQueue;
    static size_t queueOf(const netconn::MediaTag& message);
    // Lock held: late disposable frames at the video head go.
    void passOverLateVideo();

    DecodeAheadEngine& m_engine;
    foundation::PlatformCriticalSection m_lock;
    Queue m_queues[4];
    int32_t m_lastArrival { 0 };
    int64_t m_playHeadMs { kNoPlayHead };
    bool m_received { false };
    bool m_draining { false };
};

} // namespace media
