#pragma once

// The data feeder of a playing stream: its own thread ("NetStreamDataFeeder", id 129) takes
// the media messages the stream's queues hold, interleaves audio and video by time, wraps each
// as a `MediaSample` and offers it to the decoder pipeline until the pipeline refuses (its
// refusal is the back-pressure: the feeder never blocks on a full pipeline), then sleeps 15 ms
// or until woken. It also chooses where decoding restarts after a seek, a pause or a reset
// (500 ms of video before the sound, when the video starts earlier), follows the video command
// frames of a client-side seek, switches a stream whose sound has ended to video alone, detects
// format changes and keeps the configuration samples and the replay buffer that a rebuilt
// decoder needs.
//
// Locks: each pass holds the feeder's decode lock, then the queues' lock; the main thread takes
// them in the same order whenever it changes what a pass reads (the state below, the queues,
// the pipeline). The state is the engine's decode state: written by the main thread and the
// feeder alike, always under the decode lock.

#include "foundation/threads/PlatformThreads.h"
#include "media/streams/ReplayBuffer.h"
#include "net/connections/rtmp/MediaTag.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace media {

// The queues a feeder takes media from (the play buffer), read and changed under their lock.
class FeederQueues {
public:
    virtual void lockQueues() = 0;
    virtual void unlockQueues() = 0;
    // The oldest message of a kind, null when none waits.
    virtual const netconn::MediaTag* head(netconn::MediaKind kind) = 0;
    // The message after the head of a kind, null when none.
    virtual const netconn::MediaTag* afterHead(netconn::MediaKind kind) = 0;
    virtual std::unique_ptr<netconn::MediaTag> take(netconn::MediaKind kind) = 0;
    // A message taken and then refused by the pipeline goes back to the head of its queue.
    virtual void putBack(netconn::MediaKind kind, std::unique_ptr<netconn::MediaTag> message) = 0;
    // A message the feeder adds at the end of a kind's queue (an AVC end of sequence).
    virtual void append(std::unique_ptr<netconn::MediaTag> message) = 0;
    // The buffering state: the buffer time, whether the queues wait to fill, all media arrived.
    virtual uint32_t bufferTimeMs() = 0;
    virtual bool isBuffering() = 0;
    // The queues play without a buffer time (decode-ahead): they start with their first message.
    virtual bool playsWithoutBuffer() { return false; }
    virtual bool isDraining() = 0;
    // The media queued ahead of the play head, in ms.
    virtual uint32_t bufferedLengthMs() = 0;
    // The queues ran out: buffering starts again.
    virtual void runDry() = 0;
    // A message the pipeline took, kept for seeks inside the buffer (while the state's
    // `keepPlayed` is set).
    virtual void keepHandedOn(const netconn::MediaTag& message) { (void)message; }

protected:
    ~FeederQueues() = default;
};

// What a decoder pipeline offers the feeder. Each call comes with the decode lock held.
class DecoderPipeline {
public:
    // The codecs and sound formats the pipeline decodes (QBZ ids; sound formats with the low
    // nibble 0; 2048 for none).
    struct Capabilities {
        std::vector<uint32_t> videoCodecs;
        std::vector<uint32_t> audioFormats;
        // How it decodes: 2 in software; bit 0x04 set, in software trying a device decoder
        // first (`DecodePath.h`).
        uint32_t decodeKind { 2 };
    };
    virtual Capabilities capabilities() = 0;
    // True when the sample was taken (the pipeline keeps its reference); false when it refuses
    // more for now.
    virtual bool queueSample(const std::shared_ptr<MediaSample>& sample) = 0;
    // A new video format (a format change sample follows); false when it cannot be taken.
    virtual bool reconfigureVideo(uint32_t videoCodec) = 0;
    // Decoding restarts at timeMs: what the pipeline holds goes.
    virtual void seek(int32_t timeMs) = 0;
    // No more input comes until the next seek: the pipeline decodes what it holds.
    virtual void drain() = 0;
    // The pipeline decoded everything after a drain.
    virtual bool drained() = 0;

protected:
    ~DecoderPipeline() = default;
};

// A stream's decode state, shared by the main thread's step and the feeder under the decode
// lock. Times in ms; -1 for none where said.
struct FeederState {
    static constexpr uint32_t kNoFormat = 2048;

    // Where decoding restarts: re-anchoring is pending (timeDirty) from pauseTimeMs once it is
    // chosen (-1 until then); the target of the last seek; a seek the pipeline must hear of.
    bool timeDirty { false };
    int32_t pauseTimeMs { -1 };
    int32_t seekTargetMs { -1 };
    bool seekPending { false };
    bool seekInProgress { false };
    // The times of the last audio and video handed on, of the audio heard, of the picture shown,
    // the play head and the stream time.
    int32_t lastAudioMs { 0 };
    int32_t lastVideoMs { 0 };
    int32_t audioClockMs { 0 };
    int32_t lastFrameTimeMs { 0 };
    int32_t currentTimeMs { 0 };
    int64_t streamTimeMs { 0 };
    // The stream: a file or appended bytes (not a server's), a file, paused, its server's stream stopped,
    // an onPlayStatus completion message held, the decoder seeking by itself (engine flag 0x08),
    // the replay buffer kept (engine flag 0x80), software decoding (decode mode 2).
    bool progressive { false };
    bool progressiveReader { false };
    bool paused { false };
    // The player suspended the stream (its application went to the background): the clock
    // stands and the sound is held, as for a pause, until the player restores it.
    bool backgroundSuspended { false };
    bool playStopped { false };
    bool completionHeld { false };
    bool decoderSeeks { false };
    bool replayMode { true };
    uint32_t decodeMode { 2 };
    // The play2 switch offset, all ones for none.
    uint32_t switchOffsetMs { 0xFFFFFFFFu };
    // The formats: the video codec and the first byte of the audio in force, and the format
    // record's codec and sound format (the byte with its low nibble 0); 2048 for none.
    uint32_t videoCodecId { kNoFormat };
    uint32_t audioFormatByte { kNoFormat };
    uint32_t videoCodec { kNoFormat };
    uint32_t audioFormat { kNoFormat };
    bool lastAudioEmpty { false };
    // A video message was handed on since the last restart; the sound output is open.
    bool videoSeen { false };
    bool soundChannelOpen { false };
    // Flags of the restart, the drain and the end.
    bool startedMidStream { false };
    bool skipToKeyframe { false };
    bool formatChanged { false };
    bool forceSoftware { false };
    bool drainRequested { false };
    bool awaitFirstFrame { false };
    bool endOfStreamPending { false };
    bool completeSent { false };
    // The in-buffer seek index hears of each message handed on (filled by the owner).
    bool keepPlayed { false };
};

class DataFeeder {
public:
    static constexpr int32_t kThreadId = 129;
    static constexpr const char* kThreadName = "NetStreamDataFeeder";
    static constexpr unsigned kWaitMs = 15;
    static constexpr int kStopTimeoutMs = 100000;
    // How far before the sound decoding restarts when the video starts earlier.
    static constexpr int32_t kVideoLeadMs = 500;
    // The feeder runs the buffer dry with less than this queued.
    static constexpr uint32_t kRunDryMs = 80;
    // A stream's sound counts as ended once it falls this far behind the play head.
    static constexpr int64_t kAudioEndedMs = 100;
    // A file's video without sound jumps to a next picture further ahead than this.
    static constexpr int64_t kVideoGapJumpMs = 10000;

    DataFeeder(FeederQueues& queues, DecoderPipeline* pipeline);
    ~DataFeeder();
    DataFeeder(const DataFeeder&) = delete;
    DataFeeder& operator=(const DataFeeder&) = delete;

    // The decode lock: held by every pass; the owner holds it while it changes the state, the
    // pipeline or the queues' heads.
    foundation::PlatformCriticalSection& decodeLock() { return m_decodeLock; }
    FeederState& state() { return m_state; }
    void setPipeline(DecoderPipeline* pipeline) { m_pipeline = pipeline; }
    // The queues the passes take from from now on. Decode lock held: no pass is under way.
    void setQueues(FeederQueues& queues) { m_queues = &queues; }

    // Starts the thread (a thread still running is stopped first); nothing when running.
    void start();
    // Asks the thread to end, wakes it and waits for it; `runPass` may then be called by hand.
    void stop();
    bool isRunning() const { return m_running.load(); }
    void wake() { m_wakeEvent.signal(); }
    // The passes the thread has finished: a pass begun after a change of the state or the queues
    // has seen it once this count has grown by two.
    uint64_t passesRun() const { return m_passesRun.load(std::memory_order_acquire); }

    // One pass, as the thread runs it: takes the decode lock and the queues' lock.
    void runPass();

    // The samples waiting for the pipeline, flushed before any new message is taken.
    const std::deque<std::shared_ptr<MediaSample>>& pendingSamples() const { return m_pending; }
    ReplayBuffer& replayBuffer() { return m_replay; }
    // The last configuration and key frame samples taken by the pipeline.
    const std::shared_ptr<MediaSample>& avcConfigSample() const { return m_avcConfig; }
    const std::shared_ptr<MediaSample>& aacConfigSample() const { return m_aacConfig; }
    const std::shared_ptr<MediaSample>& keyframeSample() const { return m_keyframe; }
    // The messages the pipeline took.
    uint32_t samplesSubmitted() const { return m_samplesSubmitted; }

    // Puts the AAC configuration (at the audio head's time, or at timeMs without one) and the
    // AVC configuration and key frame (at the video head's or the stream's time) at the end of
    // the pending samples: a rebuilt decoder needs them before any picture. Under both locks.
    void requeueAacConfig(int32_t timeMs);
    void requeueKeyframe();
    // A rebuilt decoder (one that took over from a decoder that failed) is given again what
    // the replay buffer holds from the last key frame at or before the play head: the pipeline
    // seeks to the buffer's first sample, and the AAC configuration, the configuration held,
    // the pictures and the sound go in front of the samples pending. Decoding restarts there
    // (`pauseTimeMs`). False, the replay buffer emptied, when it holds nothing to restart from
    // (replay mode off, empty, or its first picture is of another codec than the stream's).
    // Under both locks.
    bool restartFromReplay(uint32_t playHeadMs);
    // Forgets the pending samples, the configurations and the replay buffer (a new play).
    void resetSamples();
    // Forgets the pending samples (the stream moved). Decode lock held.
    void clearPending() { m_pending.clear(); }

    // A sample for a message: its type, time, frame class and codec class.
    static std::shared_ptr<MediaSample> sampleOf(std::unique_ptr<netconn::MediaTag> message);
    static std::shared_ptr<MediaSample> gapMarker(uint32_t timeMs);

private:
    static void threadEntry(void* data);
    void run();

    // The steps of a pass, under both locks.
    void pass();
    bool chooseRestartPoint(bool endOfData);
    void interleave();
    bool submitSample(netconn::MediaKind kind);
    bool flushPending();
    bool offer(const std::shared_ptr<MediaSample>& sample);
    bool commandFrame(const netconn::MediaTag& tag);
    bool checkFormatChange(netconn::MediaKind kind);
    bool matchesCapabilities(uint32_t videoCodec, uint32_t audioFormat);
    void noMoreInput(netconn::MediaKind missing, bool otherHead);
    void checkAudioEnded(uint32_t refusedVideoMs);
    void queueGapMarker(uint32_t timeMs);

    FeederQueues* m_queues;
    DecoderPipeline* m_pipeline;
    foundation::PlatformCriticalSection m_decodeLock;
    FeederState m_state;

    std::deque<std::shared_ptr<MediaSample>> m_pending;
    std::shared_ptr<MediaSample> m_avcConfig;
    std::shared_ptr<MediaSample> m_aacConfig;
    std::shared_ptr<MediaSample> m_keyframe;
    ReplayBuffer m_replay;
    uint32_t m_samplesSubmitted { 0 };
    // The time past which no tag is taken in this pass: the switch offset, then the times of
    // the tags that must wait for a format change.
    uint32_t m_decodeAheadLimit { 0xFFFFFFFFu };
    std::atomic<uint64_t> m_passesRun { 0 };

    foundation::PlatformEvent m_wakeEvent { this };
    // Started and not asked to stop; a pass ends early once a stop is asked.
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_stopRequested { false };
    // Last: its procedure uses everything above.
    foundation::TSafeThread m_thread { kThreadId };
};

} // namespace media
