#pragma once

#include "host_ios/audio/AudioSession.h"
#include "platform/audio/AudioQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

// The output device of the process sound mixer: the mixer renders numbered chunks (eight
// slots) and this output plays them through an audio queue at 44 100 Hz, 16-bit stereo,
// eight 4096-byte buffers in flight. When no queue can run, it stays "running" on a
// fallback clock that consumes the mixer's chunks at the wall clock's pace, so that sound
// that drives a timeline still advances. A queue whose device goes away reports it on its
// own thread, which records the loss as the last error; the next tick's pump gives the queue
// up for a new one on the default device, or for the fallback clock until a device comes back.
namespace hostios {

// What the output needs of the sound mixer.
class SoundMixerChunks {
public:
    virtual ~SoundMixerChunks() = default;
    virtual void allocateRenderBuffers(int count) = 0;
    // Renders chunk index (silence when asked) and writes it through the output's
    // writeChunk.
    virtual void fillChunk(int index, bool silent) = 0;
    // The chunk is queued: its completion time is now plus the latency.
    virtual void chunkQueued(int index, int latencyMillis) = 0;
    virtual void releaseChunk(int index) = 0;
    virtual bool isChunkFree(int index) const = 0;
    virtual void resetChunk(int index) = 0;
    // The lock of the process globals that guards the mixer's chunks.
    virtual std::recursive_mutex& globalsLock() = 0;
};

class CTAudioQueueOutput {
public:
    static constexpr int kBufferCount = 8;
    static constexpr size_t kChunkBytes = 4096;
    static constexpr size_t kPrimingBytes = 128;
    static constexpr int kBufferFree = -1;
    static constexpr int kBufferNeverQueued = -2;
    static constexpr int kSampleRate = 44100;
    // The last error of an open that found no queue, and of a device that went away.
    static constexpr int kQueueUnavailable = -1;
    static constexpr int kDeviceLost = -2;
    // How often a lost device is looked for again while the fallback clock runs.
    static constexpr uint64_t kReopenIntervalNanos = 2'000'000'000;

    using QueueFactory = std::function<std::unique_ptr<platform::audio::AudioQueue>(
        platform::audio::AudioQueue::BufferDone, std::string& error)>;
    // Monotonic nanoseconds.
    using Clock = std::function<uint64_t()>;

    // The default factory opens the system's audio device; the default clock is steady.
    CTAudioQueueOutput(SoundMixerChunks&, QueueFactory = {}, Clock = {});
    ~CTAudioQueueOutput();

    struct Format {
        int formatCode;
        int chunksAhead;
        size_t chunkBytes;
    };
    Format queryFormat(int proposedFormatCode);

    // False when no queue could run (the fallback clock then keeps the mixer going).
    bool open();
    void close();
    void shutDown();
    bool isOpen() const { return m_running; }

    void setPlaybackMode(int mode);
    void setSpeakerphoneForVoice(bool);
    bool speakerphoneForVoice() const { return m_speakerphone; }
    // The process's audio session, which the output's playback mode and speakerphone set.
    AudioSessionState session() const { return audioSessionState(); }

    void writeChunk(const char* data, size_t length, int index);
    // Whether the frame tick pumps the output: it runs and has a last error (no queue could
    // start, or its device went away). A healthy queue is never pumped.
    bool needsPump() const { return m_running && m_lastError.load() != 0; }
    // The frame tick, while needsPump: the fallback clock, and the replacement of a lost
    // device. Never called with the globals lock held.
    void pump();
    // The player pauses and resumes its sound: the queue keeps what it holds and plays on
    // from there; the fallback clock credits no time while paused.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    void suspend();
    void resume();
    static bool isSuspended();
    // The end of an interruption: restart a queue that was running.
    void interruptionEnded();

    int lastError() const { return m_lastError.load(); }
    bool running() const { return m_running; }
    int bufferMark(int buffer) const { return m_marks[buffer]; }
    float volume() const { return m_volume; }
    void setVolume(float);

    // The queue's thread: a buffer has played.
    void bufferDone(int buffer);

private:
    // Closes the queue and opens the default device again, or runs on the fallback clock
    // until a later tick finds one.
    void replaceLostDevice();
    // The queue's thread: its device is gone.
    void deviceLost();

    struct PendingChunk {
        size_t length;
        size_t consumed;
        int index;
    };

    SoundMixerChunks& m_mixer;
    QueueFactory m_makeQueue;
    Clock m_now;
    std::unique_ptr<platform::audio::AudioQueue> m_queue;
    int m_marks[kBufferCount];
    std::list<PendingChunk> m_pending;
    int m_playbackMode { 0 };
    bool m_speakerphone { false };
    // Written by the queue's thread when its device goes away.
    std::atomic<int> m_lastError { 0 };
    bool m_running { false };
    float m_volume { -1.0f };
    uint64_t m_clockStart { 0 };
    int64_t m_framesCredited { 0 };
    bool m_paused { false };
    uint64_t m_pausedAt { 0 };
    uint64_t m_nextReopen { 0 };
};

} // namespace hostios
