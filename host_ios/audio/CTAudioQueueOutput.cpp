#include "host_ios/audio/CTAudioQueueOutput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace hostios {

using platform::audio::AudioQueue;

namespace {

std::atomic<bool> s_suspended { false };

uint64_t steadyNanoseconds()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

} // namespace

CTAudioQueueOutput::CTAudioQueueOutput(SoundMixerChunks& mixer, QueueFactory factory, Clock clock)
    : m_mixer(mixer)
    , m_makeQueue(std::move(factory))
    , m_now(clock ? std::move(clock) : Clock(steadyNanoseconds))
{
    if (!m_makeQueue) {
        m_makeQueue = [](AudioQueue::BufferDone done, std::string& error) {
            return platform::audio::createDeviceAudioQueue(platform::audio::AudioFormat {}, std::move(done), error);
        };
    }
    std::fill(std::begin(m_marks), std::end(m_marks), kBufferNeverQueued);
}

CTAudioQueueOutput::~CTAudioQueueOutput() { close(); }

CTAudioQueueOutput::Format CTAudioQueueOutput::queryFormat(int proposedFormatCode)
{
    m_pending.clear();
    m_volume = -1.0f;
    // 44 kHz, 16-bit, stereo whatever the mixer proposes; two chunks queued ahead.
    return { proposedFormatCode | 0x0F, 2, kChunkBytes };
}

bool CTAudioQueueOutput::open()
{
    initializeAudioSession();
    setPlaybackMode(m_playbackMode);
    m_mixer.allocateRenderBuffers(32);

    std::string error;
    // Cleared before the queue starts: a device that goes away at once reports over it.
    m_lastError = 0;
    std::unique_ptr<AudioQueue> queue = m_makeQueue([this](int buffer) { bufferDone(buffer); }, error);
    if (queue) {
        queue->setPaused(m_paused);
        queue->setDeviceLostHandler([this] { deviceLost(); });
    }
    bool started = queue && queue->start();
    m_marks[0] = kBufferFree;
    std::fill(std::begin(m_marks) + 1, std::end(m_marks), kBufferNeverQueued);
    if (started) {
        m_queue = std::move(queue);
    } else {
        // No queue: the output still runs, on the fallback clock, so that the mixer's
        // chunks (and the timelines that follow their sound) keep advancing.
        m_lastError = kQueueUnavailable;
        m_clockStart = 0;
        m_framesCredited = 0;
    }
    // The queue may hand buffers back while the first chunks are still being written.
    std::lock_guard<std::recursive_mutex> guard(m_mixer.globalsLock());
    m_running = true;
    m_pending.clear();
    if (m_lastError) {
        m_mixer.fillChunk(0, false);
    } else {
        // Buffers 1 to 7 carry only the first bytes of their first chunk: those chunks are
        // rendered silent, so that no sound is rendered and then cut away.
        for (int index = 0; index < kBufferCount; ++index)
            m_mixer.fillChunk(index, index > 0);
    }
    if (m_queue) {
        if (m_volume >= 0)
            m_queue->setVolume(m_volume);
        else if (!m_queue->volume(m_volume))
            m_volume = 0;
    }
    return m_lastError == 0;
}

void CTAudioQueueOutput::close()
{
    m_running = false;
    if (m_queue) {
        m_queue->stop();
        m_queue.reset();
    }
    m_pending.clear();
    m_lastError = 0;
}

void CTAudioQueueOutput::shutDown() { close(); }

void CTAudioQueueOutput::setPlaybackMode(int mode)
{
    if (mode >= 0 && mode <= 2)
        m_playbackMode = mode;
    setAudioPlaybackMode(mode);
}

void CTAudioQueueOutput::setSpeakerphoneForVoice(bool on)
{
    m_speakerphone = on;
    hostios::setSpeakerphoneForVoice(on);
}

void CTAudioQueueOutput::setVolume(float volume)
{
    m_volume = volume;
    if (m_queue && volume >= 0)
        m_queue->setVolume(volume);
}

void CTAudioQueueOutput::writeChunk(const char* data, size_t length, int index)
{
    if (!m_running)
        return;
    size_t consumed = std::min(length, kChunkBytes);
    if (!m_queue) {
        m_pending.push_back({ consumed, 0, index });
        return;
    }
    int buffer = -1;
    for (int b = 0; b < kBufferCount; ++b) {
        if (m_marks[b] == kBufferNeverQueued || m_marks[b] == kBufferFree) {
            buffer = b;
            break;
        }
    }
    if (buffer < 0)
        return;
    // A buffer's first use carries only the chunk's first bytes, so that the queue starts
    // playing at once.
    size_t bytes = m_marks[buffer] == kBufferNeverQueued ? std::min(kPrimingBytes, length) : consumed;
    m_marks[buffer] = index;
    double latency = -1;
    m_queue->enqueue(buffer, data, bytes, &latency);
    m_mixer.chunkQueued(index, latency > 0 ? static_cast<int>(latency) : 0);
    if (!s_suspended.load() && index >= 2 && index <= 7)
        m_mixer.releaseChunk(index);
}

void CTAudioQueueOutput::bufferDone(int buffer)
{
    if (buffer < 0 || buffer >= kBufferCount)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_mixer.globalsLock());
    if (!m_running)
        return;
    int chunk = m_marks[buffer];
    m_marks[buffer] = kBufferFree;
    if (chunk >= 0)
        m_mixer.fillChunk(chunk, false);
}

void CTAudioQueueOutput::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (m_queue)
        m_queue->setPaused(paused);
    uint64_t now = m_now();
    if (paused)
        m_pausedAt = now;
    else if (m_clockStart)
        m_clockStart += now - m_pausedAt;
}

void CTAudioQueueOutput::replaceLostDevice()
{
    close();
    open();
    if (m_lastError) {
        m_lastError = kDeviceLost;
        m_nextReopen = m_now() + kReopenIntervalNanos;
    }
}

void CTAudioQueueOutput::deviceLost()
{
    // Only a healthy queue's loss is recorded; it is replaced at the next tick.
    int healthy = 0;
    m_lastError.compare_exchange_strong(healthy, kDeviceLost);
}

void CTAudioQueueOutput::pump()
{
    if (!needsPump())
        return;
    // A queue that is still held with the loss recorded is the one whose device went away.
    if (m_lastError == kDeviceLost && (m_queue || m_now() >= m_nextReopen))
        replaceLostDevice();
    if (!m_lastError || !m_running || m_paused)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_mixer.globalsLock());
    uint64_t now = m_now();
    int64_t frames;
    if (!m_clockStart) {
        m_clockStart = now ? now : 1;
        frames = kChunkBytes / 4;
        m_framesCredited = frames;
    } else {
        int64_t due = static_cast<int64_t>(std::floor((now - m_clockStart) / 1e9 * kSampleRate));
        frames = due - m_framesCredited;
        if (frames <= 0)
            return;
        m_framesCredited = due;
    }
    size_t bytes = static_cast<size_t>(frames) * 4;
    while (bytes > 0 && !m_pending.empty()) {
        PendingChunk& chunk = m_pending.front();
        size_t take = std::min(bytes, chunk.length - chunk.consumed);
        chunk.consumed += take;
        bytes -= take;
        if (chunk.consumed < chunk.length)
            break;
        int index = chunk.index;
        m_pending.pop_front();
        m_mixer.chunkQueued(index, 0);
        m_mixer.fillChunk(index, false);
    }
}

void CTAudioQueueOutput::suspend()
{
    s_suspended.store(true);
    if (!m_running)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_mixer.globalsLock());
    int highest = -1;
    for (int mark : m_marks)
        highest = std::max(highest, mark);
    // Queue every free chunk after the newest one, so that sound keeps playing while the
    // application is inactive.
    for (int step = 1; step <= kBufferCount; ++step) {
        int slot = (highest + step + kBufferCount) % kBufferCount;
        if (m_mixer.isChunkFree(slot)) {
            m_mixer.resetChunk(slot);
            m_mixer.fillChunk(slot, false);
        }
    }
}

void CTAudioQueueOutput::resume() { s_suspended.store(false); }

bool CTAudioQueueOutput::isSuspended() { return s_suspended.load(); }

void CTAudioQueueOutput::interruptionEnded()
{
    if (!m_queue || !m_running)
        return;
    if (!m_queue->start())
        close();
}

} // namespace hostios
