#include "platform/audio/AudioQueue.h"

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
// our own, and a buffer that runs dry is handed back once the lock is released.
class DeviceAudioQueue final : public AudioQueue {
public:
    DeviceAudioQueue(const AudioFormat& format, BufferDone done)
        : m_format(format)
        , m_fifo(format)
        , m_done(std::move(done))
    {
    }

    ~DeviceAudioQueue() override
    {
        if (m_device) {
            SDL_CloseAudioDevice(m_device);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    bool open(std::string& error)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
        SDL_AudioSpec wanted {};
        wanted.freq = m_format.sampleRate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = static_cast<Uint8>(m_format.channels);
        wanted.samples = 1024;
        wanted.callback = &DeviceAudioQueue::pull;
        wanted.userdata = this;
        SDL_AudioSpec obtained {};
        m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (!m_device) {
            error = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        return true;
    }

    bool start() override
    {
        SDL_PauseAudioDevice(m_device, 0);
        m_running.store(true);
        return true;
    }

    void stop() override
    {
        SDL_PauseAudioDevice(m_device, 1);
        m_running.store(false);
        SDL_LockAudioDevice(m_device);
        m_fifo.clear();
        SDL_UnlockAudioDevice(m_device);
    }

    bool isRunning() const override { return m_running.load(); }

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
    static void pull(void* context, Uint8* stream, int length)
    {
        static_cast<DeviceAudioQueue*>(context)->fill(stream, static_cast<size_t>(length));
    }

    void fill(Uint8* stream, size_t length)
    {
        std::memset(stream, 0, length);
        int volume = static_cast<int>(m_volume.load() * SDL_MIX_MAXVOLUME);
        std::vector<int> finished = m_fifo.take(length, [&](size_t at, const char* data, size_t n) {
            SDL_MixAudioFormat(stream + at, reinterpret_cast<const Uint8*>(data), AUDIO_S16SYS, static_cast<Uint32>(n), volume);
        });
        for (int buffer : finished)
            m_done(buffer);
    }

    AudioFormat m_format;
    BufferFifo m_fifo;
    BufferDone m_done;
    SDL_AudioDeviceID m_device { 0 };
    std::atomic<bool> m_running { false };
    std::atomic<float> m_volume { 1.0f };
};

} // namespace

std::unique_ptr<AudioQueue> createDeviceAudioQueue(const AudioFormat& format, AudioQueue::BufferDone done, std::string& error)
{
    auto queue = std::make_unique<DeviceAudioQueue>(format, std::move(done));
    if (!queue->open(error))
        return nullptr;
    return queue;
}

} // namespace platform::audio
