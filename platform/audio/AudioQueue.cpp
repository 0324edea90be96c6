#include "platform/audio/AudioQueue.h"

#include "platform/audio/AudioDevice.h"
#include "platform/audio/internal/BufferFifo.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform::audio {

NullAudioQueue::NullAudioQueue(const AudioFormat& format, BufferDone done)
    : m_fifo(std::make_unique<BufferFifo>(format))
    , m_done(std::move(done))
{
}

NullAudioQueue::~NullAudioQueue() = default;

bool NullAudioQueue::start()
{
    m_running = true;
    return true;
}

void NullAudioQueue::stop()
{
    m_running = false;
    m_fifo->clear();
}

bool NullAudioQueue::enqueue(int buffer, const void* bytes, size_t length, double* startLatencyMillis)
{
    double latency = m_fifo->push(buffer, bytes, length);
    if (startLatencyMillis)
        *startLatencyMillis = latency;
    return true;
}

void NullAudioQueue::play(size_t bytes)
{
    if (!m_running || m_paused || m_lost)
        return;
    std::vector<int> finished = m_fifo->take(
        bytes, [&](size_t, const char* data, size_t n) { m_played.insert(m_played.end(), data, data + n); });
    // Handed back without the lock held: the owner queues the next buffer from here.
    for (int buffer : finished)
        m_done(buffer);
}

size_t NullAudioQueue::queuedBytes() const { return m_fifo->pendingBytes(); }

std::vector<size_t> NullAudioQueue::queuedBufferSizes() const { return m_fifo->bufferSizes(); }

namespace {

// The device output: SDL pulls samples on its thread; buffers are served from a queue of
// our own, and a buffer that runs dry is handed back once the lock is released. What the
// queue cannot cover (an underrun) plays as silence.
class DeviceAudioQueue final : public AudioQueue {
public:
    // 1024 frames a callback: a quarter of a chunk's worth of buffers, 23 ms at 44.1 kHz.
    static constexpr int kFramesPerCallback = 1024;

    DeviceAudioQueue(const AudioFormat& format, BufferDone done)
        : m_fifo(format)
        , m_done(std::move(done))
    {
    }

    bool open(const AudioFormat& format, std::string& error)
    {
        m_device = AudioDevice::open(AudioDevice::Direction::Playback, format.sampleRate, format.channels,
            kFramesPerCallback, [this](int16_t* samples, size_t count) { fill(samples, count); }, error);
        return m_device != nullptr;
    }

    bool start() override
    {
        m_running.store(true);
        m_device->setPaused(m_paused.load());
        return true;
    }

    void stop() override
    {
        m_device->setPaused(true);
        m_running.store(false);
        m_device->lock();
        m_fifo.clear();
        m_device->unlock();
    }

    bool isRunning() const override { return m_running.load(); }

    void setPaused(bool paused) override
    {
        m_paused.store(paused);
        if (m_running.load())
            m_device->setPaused(paused);
    }

    bool isPaused() const override { return m_paused.load(); }

    bool isLost() const override { return m_running.load() && m_device->isLost(); }

    bool enqueue(int buffer, const void* bytes, size_t length, double* startLatencyMillis) override
    {
        double latency = m_fifo.push(buffer, bytes, length);
        if (startLatencyMillis)
            *startLatencyMillis = latency;
        return true;
    }

    void setVolume(float volume) override { m_volume.store(std::clamp(volume, 0.0f, 1.0f)); }
    bool volume(float& out) const override
    {
        out = m_volume.load();
        return true;
    }

private:
    void fill(int16_t* samples, size_t count)
    {
        // A device that went away goes on calling back at its pace, playing into nothing.
        if (m_running.load() && m_device->isLost())
            reportDeviceLost();
        size_t length = count * sizeof(int16_t);
        auto* stream = reinterpret_cast<Uint8*>(samples);
        std::memset(stream, 0, length);
        int volume = static_cast<int>(m_volume.load() * SDL_MIX_MAXVOLUME);
        std::vector<int> finished = m_fifo.take(length, [&](size_t at, const char* data, size_t n) {
            SDL_MixAudioFormat(stream + at, reinterpret_cast<const Uint8*>(data), AUDIO_S16SYS, static_cast<Uint32>(n), volume);
        });
        for (int buffer : finished)
            m_done(buffer);
    }

    BufferFifo m_fifo;
    BufferDone m_done;
    std::unique_ptr<AudioDevice> m_device;
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_paused { false };
    std::atomic<float> m_volume { 1.0f };
};

} // namespace

std::unique_ptr<AudioQueue> createDeviceAudioQueue(const AudioFormat& format, AudioQueue::BufferDone done, std::string& error)
{
    auto queue = std::make_unique<DeviceAudioQueue>(format, std::move(done));
    if (!queue->open(format, error))
        return nullptr;
    return queue;
}

} // namespace platform::audio
