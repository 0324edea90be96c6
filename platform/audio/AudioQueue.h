#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// An output queue of sound buffers: buffers are played in the order they were queued, and
// each one is handed back (by its number) once played, on the output's own thread. The
// device implementation stands on SDL2 audio; the null one plays into nothing at the pace
// its owner sets, for tests and machines without sound.
namespace platform::audio {

struct AudioFormat {
    int sampleRate { 44100 };
    int channels { 2 };
    int bytesPerFrame { 4 }; // signed 16-bit samples
};

class AudioQueue {
public:
    using BufferDone = std::function<void(int buffer)>;
    // Told once, on the queue's thread, that the device went away while the queue ran. The
    // owner notes it there and replaces the queue later: stopping or destroying the queue
    // from inside the call would wait for the call itself.
    using DeviceLost = std::function<void()>;

    virtual ~AudioQueue() = default;
    // Set before the queue starts.
    void setDeviceLostHandler(DeviceLost handler) { m_deviceLost = std::move(handler); }
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // A paused queue keeps its buffers and plays on from where it stopped.
    virtual void setPaused(bool paused) = 0;
    virtual bool isPaused() const = 0;
    // The device went away while the queue ran: nothing it holds will play.
    virtual bool isLost() const { return false; }
    // Copies the bytes; startLatencyMillis (when given) receives the time until they start
    // to play, -1 when the output cannot tell.
    virtual bool enqueue(int buffer, const void* bytes, size_t length, double* startLatencyMillis) = 0;
    virtual void setVolume(float) = 0;
    virtual bool volume(float&) const = 0;

protected:
    // The queue's thread: the device is gone. Reported once.
    void reportDeviceLost()
    {
        if (m_lostReported.exchange(true))
            return;
        if (m_deviceLost)
            m_deviceLost();
    }

private:
    DeviceLost m_deviceLost;
    std::atomic<bool> m_lostReported { false };
};

// The system's default output device through SDL2; null with a message when there is none.
std::unique_ptr<AudioQueue> createDeviceAudioQueue(const AudioFormat&, AudioQueue::BufferDone, std::string& error);

// A queue that plays only when told to: play(bytes) consumes that many queued bytes (none
// while paused or stopped) and hands back every buffer it finishes, on the calling thread.
class BufferFifo;

class NullAudioQueue : public AudioQueue {
public:
    NullAudioQueue(const AudioFormat&, BufferDone);
    ~NullAudioQueue() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    void setPaused(bool paused) override { m_paused = paused; }
    bool isPaused() const override { return m_paused; }
    bool isLost() const override { return m_lost; }
    bool enqueue(int buffer, const void* bytes, size_t length, double* startLatencyMillis) override;
    void setVolume(float volume) override { m_volume = volume; }
    bool volume(float& out) const override
    {
        out = m_volume;
        return true;
    }

    void play(size_t bytes);
    // The device goes away, as when it is unplugged: reported on the calling thread, which
    // stands for the queue's.
    void loseDevice()
    {
        m_lost = true;
        reportDeviceLost();
    }
    size_t queuedBytes() const;
    std::vector<size_t> queuedBufferSizes() const;
    // The bytes played so far, in order.
    const std::vector<char>& played() const { return m_played; }

private:
    std::unique_ptr<BufferFifo> m_fifo;
    BufferDone m_done;
    std::vector<char> m_played;
    bool m_running { false };
    bool m_paused { false };
    bool m_lost { false };
    float m_volume { 1.0f };
};

} // namespace platform::audio
