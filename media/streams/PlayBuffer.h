#pragma once

// The queues of a playing net stream's incoming media messages between their arrival (the
// progressive reader, a server connection, appended bytes) and the decoders: which messages are
// kept, how much is buffered, the buffering state (waiting for the buffer time's worth of media,
// falling back into waiting when it runs dry) and the status events that state and the
// stream's pause, seek and step raise, sent at most every 100 ms.

#include "media/streams/ByteRateWindow.h"
#include "media/streams/DataFeeder.h"
#include "media/streams/MessageQueue.h"
#include "media/streams/ProgressiveMediaReader.h"
#include "net/connections/rtmp/MediaTag.h"

#include "foundation/threads/PlatformThreads.h"

#include <cstdint>
#include <memory>
#include <string>

namespace media {

// What the play buffer reads and drives of the net stream engine that owns it. The buffer
// never calls these with its own lock held, so the engine may take its decode lock in them (the
// lock order is the decode lock, then the buffer's). The data feeder holds both while it reads
// the buffer's feeder side, and so already holds the decode lock when the buffer calls in.
class PlayBufferEngine {
public:
    // The connection's clock in milliseconds.
    virtual uint32_t now() = 0;
    virtual bool hasProgressiveReader() = 0;
    // A pause or transmit command awaits its answer.
    virtual bool sendPending() = 0;
    virtual void setSendPending(bool pending) = 0;
    // The connection allows in-buffer seeking and the script asked for it.
    virtual bool inBufferSeek() = 0;
    // The decode side found something to play: the play head and the last decoded times count.
    virtual bool foundSomethingToPlay() = 0;
    // The play head in milliseconds, -1 when none.
    virtual int64_t playHeadMs() = 0;
    virtual int32_t lastAudioMs() = 0;
    virtual int32_t lastVideoMs() = 0;
    virtual bool audioOutputFailed() = 0;
    virtual bool canDecodeSoundFormat(int32_t format) = 0;
    // The script asked for a buffer time of 0.
    virtual bool zeroBufferTime() = 0;
    virtual bool isPaused() = 0;
    virtual int32_t contentVersion() = 0;
    // The progressive floor a new run dry asks for; the engine's buffer time and its setter.
    virtual uint32_t nextRebufferFloor() = 0;
    virtual uint32_t engineBufferTimeMs() = 0;
    virtual void setEngineBufferTime(uint32_t ms) = 0;
    // Running dry pauses decoding where the stream stands.
    virtual void pauseForRebuffer() = 0;
    virtual void setTimeDirty() = 0;
    // The buffer filled: the sound mixer hears that the stream has sound to play.
    virtual void bufferFilled() = 0;
    // An AVC sequence header a discarding reset keeps for the decoders.
    virtual void keepAvcConfig(std::unique_ptr<netconn::MediaTag> message) = 0;
    virtual void releaseSoundChannel() = 0;
    // Status events of the notification step, and the play state they set.
    virtual void notifyBufferStatus(const char* code, const char* level, const std::string& description) = 0;
    virtual bool dataGenerationMode() = 0;
    virtual void setPlayState(bool started, bool stopped) = 0;

protected:
    ~PlayBufferEngine() = default;
};

// The data feeder reads the queues through `FeederQueues`, under the buffer's own lock.
class PlayBuffer final : public ReaderPlayBuffer, public FeederQueues {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint32_t kNotifyIntervalMs = 100;
    // The server's user control events of its buffer: empty (it stops sending), ready.
    static constexpr uint16_t kServerBufferEmpty = 31;
    static constexpr uint16_t kServerBufferReady = 32;

    // Builds the buffer empty and waiting to fill; of the engine (which may still be under
    // construction) it reads the clock only.
    explicit PlayBuffer(PlayBufferEngine& engine);
    // The engine's decode lock, which comes before the buffer's own: whoever locks the buffer
    // from outside (`lockBuffer`, `lockQueues`) takes it first.
    void setDecodeLock(foundation::PlatformCriticalSection* decodeLock) { m_decodeLock = decodeLock; }
    ~PlayBuffer();

    // Takes the message; keeps or destroys it and runs the full test.
    void queue(std::unique_ptr<netconn::MediaTag> message, bool forced) override;
    std::unique_ptr<netconn::MediaTag> take(netconn::MediaKind kind) override;
    // The time of the queue's first message, kNone when it is empty.
    uint32_t headTime(netconn::MediaKind kind);
    // FeederQueues: the first and second message of a kind (valid while the lock is held), a
    // message taken and refused back at the head (no longer counted as played), a message the
    // feeder adds at the end, the buffered length ahead of the play head.
    const netconn::MediaTag* head(netconn::MediaKind kind) override;
    const netconn::MediaTag* afterHead(netconn::MediaKind kind) override;
    void putBack(netconn::MediaKind kind, std::unique_ptr<netconn::MediaTag> message) override;
    void append(std::unique_ptr<netconn::MediaTag> message) override;
    uint32_t bufferedLengthMs() override { return bufferedLength(true); }
    void lockQueues() override { lockBuffer(); }
    void unlockQueues() override { unlockBuffer(); }
    void queueData(std::unique_ptr<netconn::MediaTag> message) override;
    // A message that waits elsewhere (the decode-ahead queues) counts in the arrivals.
    void noteArrival(const netconn::MediaTag& message);
    void setBufferTime(uint32_t ms);
    uint32_t bufferTimeMs() override;
    uint32_t bufferedLength(bool includePlayHead) override;
    uint32_t queuedBytes(netconn::MediaKind kind);
    // The messages of a kind waiting, empty ones (a timeline's start, a gap) left out.
    size_t queuedMessages(netconn::MediaKind kind);
    uint32_t queuedDuration(netconn::MediaKind kind) override;
    bool hasQueued(netconn::MediaKind kind) override;
    uint32_t newestTime();
    // The newest media held, queued or played and kept for seeks inside the buffer; 0 when none.
    uint32_t newestHeldTime();
    void runDry() override;
    void drain() override;
    bool isDraining() override;
    // More bytes were appended after the end was announced.
    void clearDraining();
    void testFull() override;
    // restartMark: the stream restarts (a flush is reported); keepContent: it continues from
    // what is queued, else everything queued is dropped and buffering starts again.
    void reset(bool restartMark, bool keepContent);
    void notifyStep();
    void markSeekNotify(uint32_t timeMs);
    void markStepNotify();
    // A seek or step notification marked has not been reported yet.
    bool moveNotifyPending();
    // A pause or a resume is reported at the next step; a resume may report a play start too.
    void markPauseNotify(bool pause, bool playStart = false);
    void setStopReached() { m_stopReached = true; }
    void clearStopReached() { m_stopReached = false; }
    void setProgressivePause(bool pause);
    bool progressivePause();
    void setTransitionPending(bool pending);
    bool transitionPending();
    void setSkipStaleAudio(bool skip) { m_skipStaleAudio = skip; }

    bool isBuffering() override;
    bool awaitsKeyFrame();

    // In-buffer seeking. A copy of each message handed on is kept in the back queue of its kind,
    // trimmed to about keepMs of played media before the newest (from a key frame, so a seek
    // can restart decoding there); the AVC configuration and the metadata trimmed last are kept
    // aside for a seek that lands past them.
    void keepPlayed(const netconn::MediaTag& message, uint32_t keepMs);
    // FeederQueues: what the feeder's pipeline took is kept as `keepPlayed` keeps it, about
    // keepMs of it (`setKeepPlayedMs`).
    void keepHandedOn(const netconn::MediaTag& message) override;
    void setKeepPlayedMs(uint32_t keepMs);
    // A seek to targetMs served from what is held, played or queued: false when neither the
    // video nor the audio held reaches it. Otherwise the queues restart at the key frame at or
    // before the target with the decoder configurations in force before it (the AVC one, the
    // AAC one and an empty audio message at the target, the metadata), and what comes before
    // goes back to the back queues.
    bool seekInBuffer(uint32_t targetMs, bool hasAudioFormat);
    // The presentation time of the picture `frames` pictures after (before, when negative) the
    // one presented at headMs, in display order among the video held, played or queued (among
    // the sound held when the stream has no video); -1 when what is held runs out first.
    int64_t stepTarget(int32_t frames, int64_t headMs);
    // The time of the oldest played message held (video, else audio); kNone when none is.
    uint32_t oldestPlayedTime();
    // The played media held, from the oldest to the play head (or to the newest played when the
    // head lies outside); 0 when none.
    uint32_t backBufferLength(int64_t playHeadMs);
    // The most messages held in one back queue.
    size_t backQueueCount();
    // Forgets every played message.
    void clearPlayed();
    // The stream switches to other media at timeMs (a server's switch point): every queued
    // message from timeMs on goes, and stale sound is passed over until the new media's sound
    // comes. With addEndMarker, video ending in AVC gets an end of sequence at timeMs, so that
    // its decoder gives out the pictures it holds back before the new media's configuration.
    void cutAt(uint32_t timeMs, bool addEndMarker);

    // The bytes of the messages that arrived, of one kind (audio, video, script data) or of all
    // kinds, and of those taken out to be played, with their rates.
    struct Arrivals {
        ByteRateWindow audio;
        ByteRateWindow video;
        ByteRateWindow data;
        ByteRateWindow all;
        ByteRateWindow played;
    };
    Arrivals arrivals();
    // The server's buffer ran empty (it stops sending for now) or is ready again: the time
    // between is no time of the total arrival rates.
    void noteServerBufferEvent(uint16_t event);

    void lockBuffer() override;
    void unlockBuffer() override;

private:
    using Queue = MessageQueue;

    static size_t queueIndex(netconn::MediaKind kind) { return size_t(kind); }
    // The newest audio or video time of a set of queues (by kind); 0 when they are empty.
    static uint32_t newestOf(const Queue* queues);
    // What the buffer reads of the engine, read before its lock is taken: the engine guards
    // its play head and decode times with its own decode lock, which is taken before this
    // buffer's, never inside it. For the same reason what the buffer tells the engine is told
    // after its lock is let go.
    struct EngineView {
        bool foundMedia { false };
        int64_t playHeadMs { -1 };
        int32_t lastAudioMs { 0 };
        int32_t lastVideoMs { 0 };
        uint32_t now { 0 };
        bool progressiveReader { false };
        bool inBufferSeek { false };
        bool paused { false };
        bool sendPending { false };
        // The sound output failed, or the message's sound format cannot be decoded.
        bool soundRefused { false };
    };
    // The play head and decode times only; with the rest, and for a message queued what the
    // engine says of it.
    EngineView viewPlayHead();
    EngineView viewEngine(const netconn::MediaTag* message);

    bool accepts(const netconn::MediaTag& message, bool forced, const EngineView& engine);
    void countArrival(const netconn::MediaTag& message, uint32_t now);
    // Lock held. True when the buffer became full: the engine hears of it once the lock is let go.
    bool fullTest(const netconn::MediaTag* queued, const EngineView& engine);
    // Lock held: the buffered length, with the play head and decode times when given.
    uint32_t measure(const EngineView* engine);

    void trimPlayed(uint32_t newestMs, uint32_t keepMs);
    void restartVideoAt(uint32_t targetMs);
    void restartAudioAt(uint32_t targetMs, bool hasAudioFormat);
    void restartDataAt(uint32_t targetMs);

    PlayBufferEngine& m_engine;
    foundation::PlatformCriticalSection* m_decodeLock { nullptr };
    // Under the lock: how much played media the feeder's messages keep.
    uint32_t m_keepPlayedMs { 0 };
    foundation::PlatformCriticalSection m_lock;
    Queue m_queues[4];
    // Played messages, oldest first, by kind.
    Queue m_backQueues[4];
    std::unique_ptr<netconn::MediaTag> m_savedAvcConfig;
    std::unique_ptr<netconn::MediaTag> m_savedMetaData;
    Arrivals m_arrivals;

    bool m_beenFull { false };
    bool m_skipStaleAudio { false };
    uint32_t m_newestVideoTime { 0 };
    int64_t m_lastVideoTime { -1 };
    bool m_pauseNotifyPending { false };
    bool m_unpauseNotifyPending { false };
    bool m_playStartPending { false };
    bool m_seekNotifyPending { false };
    bool m_stepNotifyPending { false };
    uint32_t m_seekNotifyTime { 0 };
    bool m_stopReached { false };
    bool m_progressivePause { false };
    bool m_transitionPending { false };
    bool m_buffering { true };
    bool m_draining { false };
    bool m_flushNotifyPending { false };
    bool m_awaitKeyframe { true };
    uint32_t m_emptyTime { kNone };
    uint32_t m_fullTime { kNone };
    uint32_t m_bufferTimeMs { 0 };
    uint32_t m_lastNotifyTime { 0 };
};

} // namespace media
