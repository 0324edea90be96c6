#pragma once

#include "platform/audio/AudioQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The speaker output of a low-latency stream: its decoded packets played through an audio
// queue of its own, beside the mixer's, at the stream's rate and format. Eight buffers of
// 40 ms (G.711 and Speex) or 100 ms (other formats) circulate; each one handed back is
// refilled with whole pending packets (half a buffer of silence when none is pending), and
// the stream is asked for up to two more packets while few are pending.
namespace hostios {

class SpeakerStream;

// One packet of a stream's decoded PCM.
struct SpeakerPacket {
    explicit SpeakerPacket(SpeakerStream* owner, uint32_t capacity)
        : stream(owner)
        , capacity(capacity)
        , data(new uint8_t[capacity])
    {
    }
    SpeakerStream* stream;
    uint32_t capacity;
    // Bytes of valid data.
    uint32_t length { 0 };
    std::unique_ptr<uint8_t[]> data;
    SpeakerPacket* next { nullptr };
};

// What the output needs of a stream: its format flags (bit 0 stereo, bit 1 16-bit, bits 2-3
// the rate code, bits 4-15 the codec), packets from its pool, and its decoding.
class SpeakerStream {
public:
    enum Codec : int {
        NellymoserMono16k = 4,
        NellymoserMono8k = 5,
        G711ALaw = 7,
        G711MuLaw = 8,
        Speex = 11,
    };

    explicit SpeakerStream(int formatFlags)
        : m_formatFlags(formatFlags)
    {
    }
    virtual ~SpeakerStream();

    int formatFlags() const { return m_formatFlags; }
    int codec() const { return (m_formatFlags >> 4) & 0xFFF; }
    bool isStereo() const { return m_formatFlags & 1; }
    bool is16Bit() const { return m_formatFlags & 2; }
    // 16000 for Nellymoser 16 kHz and Speex, 8000 for Nellymoser 8 kHz and G.711, else the
    // rate code's (5512, 11025, 22050, 44100).
    int effectiveSampleRate() const;

    // A free packet of that size from the pool (the first of that size; a free one of another
    // size met before it is deleted), else a new one.
    SpeakerPacket* getPacket(uint32_t bytes);
    void releasePacket(SpeakerPacket* packet);
    size_t pooledPackets() const;
    // Decodes into the packet: the bytes of PCM written, 0 or less when there are none.
    virtual int32_t fillPacket(SpeakerPacket& packet) = 0;

private:
    int m_formatFlags;
    mutable std::mutex m_poolLock;
    std::vector<SpeakerPacket*> m_pool;
};

class QueueSpeakerOutput {
public:
    static constexpr int kBufferCount = 8;
    static constexpr int kMaxPendingPackets = 5;

    using QueueFactory = std::function<std::unique_ptr<platform::audio::AudioQueue>(
        const platform::audio::AudioFormat&, platform::audio::AudioQueue::BufferDone, std::string& error)>;

    // The default factory opens the system's audio device. The session is initialised.
    explicit QueueSpeakerOutput(SpeakerStream& stream, QueueFactory = {});
    ~QueueSpeakerOutput();
    QueueSpeakerOutput(const QueueSpeakerOutput&) = delete;
    QueueSpeakerOutput& operator=(const QueueSpeakerOutput&) = delete;

    // Hears interruptions (registered once), and opens the queue unless muted.
    void start();
    // Closes the queue; pending packets go back to the stream's pool.
    void stop();
    // Stops hearing interruptions, then stops.
    void shutdown();
    void mute();
    void unmute();
    bool isMuted() const;
    // Queued for playing unless muted (then the packet goes back to the pool).
    void enqueue(SpeakerPacket* packet);

    bool isRunning() const;
    uint32_t bufferBytes() const;
    int pendingPackets() const;

    // Bytes a buffer of the format holds: rate × bytes per frame × 40 ms for G.711 and Speex,
    // × 100 ms otherwise.
    static uint32_t bufferBytesFor(const SpeakerStream& stream);
    // The queue's thread: a buffer has played.
    void bufferDone(int buffer);
    // The session's interruption callback.
    static void onInterruption(void* output, int state);

private:
    // Lock held.
    bool openQueue();
    void closeQueue();
    void refill(int buffer);
    void appendPending(SpeakerPacket* packet);

    SpeakerStream& m_stream;
    QueueFactory m_makeQueue;
    mutable std::recursive_mutex m_lock;
    std::unique_ptr<platform::audio::AudioQueue> m_queue;
    std::vector<uint8_t> m_buffer;
    std::vector<int16_t> m_widened;
    SpeakerPacket* m_pendingHead { nullptr };
    SpeakerPacket* m_pendingTail { nullptr };
    int m_pendingCount { 0 };
    uint32_t m_bufferBytes { 0 };
    bool m_running { false };
    bool m_muted { false };
    bool m_listening { false };
    // Buffers are filled only while active.
    bool m_active { true };
};

// The process's speaker streams.
class SpeakerManager {
public:
    void add(SpeakerStream* stream);
    void remove(SpeakerStream* stream);
    std::vector<SpeakerStream*> streams() const;

private:
    mutable std::mutex m_lock;
    std::vector<SpeakerStream*> m_streams;
};

} // namespace hostios
