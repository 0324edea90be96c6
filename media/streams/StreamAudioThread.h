#pragma once

// A stream's sound decoded on a thread of its own (id 130): the audio messages the stream hands
// on wait in a queue, the thread decodes them (`StreamAudioDecoder`) into 16-bit samples at the
// stream's own rate and channels and writes them into a `PcmBufferPool`, which the sound output
// reads. A format marker goes before the first samples and before any of another rate, channel
// count or sound format. Each buffer's time is its message's, then counted on by the frames
// written since; a message after sound was left out (`queue` with afterSkip) starts from its own
// time again.
//
// Back-pressure rather than loss: while the pool is full the thread waits (20 ms at a time, or
// until woken) with the samples it decoded, and the queue refuses messages beyond its limit, so
// the stream offers them again later. The thread measures its waits by a clock the owner may
// give (tests step one by hand).

#include "media/streams/PcmBufferPool.h"
#include "media/streams/StreamAudioDecoder.h"
#include "net/connections/rtmp/MediaTag.h"
#include "foundation/threads/PlatformThreads.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace media {

class StreamAudioClock {
public:
    virtual ~StreamAudioClock() = default;
    virtual uint64_t nowMs() = 0;
};

class StreamAudioThread {
public:
    static constexpr int32_t kThreadId = 130;
    static constexpr uint32_t kPoolBuffers = 10;
    static constexpr uint32_t kPoolBufferBytes = 4096;
    // How long the thread waits when it can do nothing, unless woken first.
    static constexpr uint32_t kIdleMs = 20;

    // listener: told about format markers by the pool's reader. clock: null for the system's.
    // queueLimit: the messages the queue holds at most.
    StreamAudioThread(PcmFormatListener* listener, StreamAudioClock* clock, size_t queueLimit, int64_t aacPrimingMicroseconds);
    // Stops the thread; what waits is dropped.
    ~StreamAudioThread();
    StreamAudioThread(const StreamAudioThread&) = delete;
    StreamAudioThread& operator=(const StreamAudioThread&) = delete;

    // Whether the messages' sound format is decoded here.
    static bool decodes(const netconn::MediaTag& message);
    // Takes a copy of the message for the thread; false when the queue is full or input ended
    // (the caller offers it again later) or its format is not decoded here.
    bool queue(const netconn::MediaTag& message, bool afterSkip);
    // No more messages come: once the queue is decoded, the decoder's last frame is too.
    void drain();
    // The pool was read: the thread may have room again.
    void wake();
    // Waits until the thread can do nothing more for now (every message decoded and written, or
    // the pool full); false when the time ran out first.
    bool waitUntilIdle(int timeoutMs);
    // Every message queued was decoded and written, and the end of the input too (after drain).
    bool drained();

    PcmBufferPool& pool() { return m_pool; }
    size_t queuedMessages();
    // The media time after the last message queued or decoded (its time plus its step from the
    // one before); false before the first.
    bool mediaEndMs(int64_t& endMs);
    // Times the thread waited for lack of work or room.
    uint32_t idlePeriods() const { return m_idlePeriods.load(std::memory_order_relaxed); }

private:
    struct Queued {
        std::unique_ptr<netconn::MediaTag> message;
        bool afterSkip { false };
    };
    static void threadEntry(void* data);
    void run();
    // Audio thread, without the lock: decodes one message (null: the end of input) into the
    // pending segments.
    void decode(netconn::MediaTag* message, bool afterSkip);
    // The decoder's samples as the next segment, timed from the message when it starts anew.
    void takeDecoded(netconn::MediaTag* message);
    // Audio thread, without the lock: writes what is pending into the pool; false when the pool
    // had no room for all of it.
    bool writePending();
    enum class IdleReason { Work, Room };
    // Audio thread, lock held: waits up to kIdleMs by the clock, or until woken (or, waiting for
    // work, until some comes).
    void idle(std::unique_lock<std::mutex>& lock, IdleReason reason);

    PcmBufferPool m_pool;
    StreamAudioClock* m_clock;
    size_t m_queueLimit;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idleChanged;
    std::deque<Queued> m_queue;
    bool m_stopping { false };
    bool m_woken { false };
    bool m_idle { false };
    // Why the thread waits while m_idle is set: only work ends a wait for work.
    bool m_idleForWork { false };
    bool m_inputEnded { false };
    bool m_endDecoded { false };
    bool m_pendingLeft { false };
    int64_t m_lastQueuedMs { -1 };
    int64_t m_stepMs { 0 };
    std::atomic<uint32_t> m_idlePeriods { 0 };

    // Audio thread only: samples decoded and not yet written, each run of one format.
    struct Segment {
        PcmFormat format;
        bool formatChanged { false };
        // The segment's time starts again at baseMs.
        bool rebase { false };
        int64_t baseMs { 0 };
        std::vector<int16_t> samples;
        size_t offset { 0 };
    };
    StreamAudioDecoder m_decoder;
    std::deque<Segment> m_segments;
    PcmFormat m_format;
    bool m_decodedAny { false };
    uint8_t m_lastSoundFormat { 0 };
    bool m_rebasePending { false };
    int64_t m_rebaseMs { 0 };
    // The time of the next frame written: base, then the frames written since at the rate.
    int64_t m_baseMs { 0 };
    int64_t m_framesWritten { 0 };
    int64_t m_writtenRate { 1 };

    // Last: started once everything it uses exists.
    foundation::TSafeThread m_thread { kThreadId };
};

} // namespace media
