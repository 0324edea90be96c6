#include "host_ios/audio/QueueSpeakerOutput.h"

#include "host_ios/audio/AudioSession.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace hostios {

// --- The stream's packets

SpeakerStream::~SpeakerStream()
{
    for (SpeakerPacket* packet : m_pool)
        delete packet;
}

int SpeakerStream::effectiveSampleRate() const
{
    switch (codec()) {
    case NellymoserMono16k:
    case Speex:
        return 16000;
    case NellymoserMono8k:
    case G711ALaw:
    case G711MuLaw:
        return 8000;
    default:
        break;
    }
    static const int rates[] = { 5512, 11025, 22050, 44100 };
    return rates[(m_formatFlags >> 2) & 3];
}

SpeakerPacket* SpeakerStream::getPacket(uint32_t bytes)
{
    {
        std::lock_guard<std::mutex> hold(m_poolLock);
        for (auto it = m_pool.begin(); it != m_pool.end();) {
            SpeakerPacket* packet = *it;
            it = m_pool.erase(it);
            if (packet->capacity == bytes) {
                packet->length = 0;
                packet->next = nullptr;
                return packet;
            }
            // A packet of another size is in the way of the one wanted: it goes.
            delete packet;
        }
    }
    return new SpeakerPacket(this, bytes);
}

void SpeakerStream::releasePacket(SpeakerPacket* packet)
{
    if (!packet)
        return;
    packet->next = nullptr;
    std::lock_guard<std::mutex> hold(m_poolLock);
    m_pool.push_back(packet);
}

size_t SpeakerStream::pooledPackets() const
{
    std::lock_guard<std::mutex> hold(m_poolLock);
    return m_pool.size();
}

// --- The output

QueueSpeakerOutput::QueueSpeakerOutput(SpeakerStream& stream, QueueFactory makeQueue)
    : m_stream(stream)
    , m_makeQueue(std::move(makeQueue))
{
    if (!m_makeQueue)
        m_makeQueue = platform::audio::createDeviceAudioQueue;
    initializeAudioSession();
}

QueueSpeakerOutput::~QueueSpeakerOutput()
{
    shutdown();
    // A refill that was under way when the queue closed finishes before the lock goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard<std::recursive_mutex> hold(m_lock);
}

uint32_t QueueSpeakerOutput::bufferBytesFor(const SpeakerStream& stream)
{
    int codec = stream.codec();
    bool shortBuffers = codec == SpeakerStream::G711ALaw || codec == SpeakerStream::G711MuLaw || codec == SpeakerStream::Speex;
    int bytesPerFrame = (stream.isStereo() ? 2 : 1) * (stream.is16Bit() ? 2 : 1);
    return uint32_t(double(stream.effectiveSampleRate()) * bytesPerFrame * (shortBuffers ? 0.04 : 0.1));
}

void QueueSpeakerOutput::start()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_listening) {
        addInterruptionListener(onInterruption, this);
        m_listening = true;
    }
    addRouteChangeListener();
    if (!m_muted)
        openQueue();
}

// Opening makes the output active again: a stopped output that starts again refills its
// buffers instead of playing nothing.
bool QueueSpeakerOutput::openQueue()
{
    if (m_running)
        return true;
    m_bufferBytes = bufferBytesFor(m_stream);
    if (m_bufferBytes == 0)
        return false;
    platform::audio::AudioFormat format;
    format.sampleRate = m_stream.effectiveSampleRate();
    format.channels = m_stream.isStereo() ? 2 : 1;
    // The device plays 16-bit samples: 8-bit buffers are widened as they are queued.
    format.bytesPerFrame = format.channels * 2;
    std::string error;
    m_queue = m_makeQueue(format, [this](int buffer) { bufferDone(buffer); }, error);
    if (!m_queue)
        return false;
    m_queue->setVolume(1.0f);
    m_buffer.assign(m_bufferBytes, 0);
    m_active = true;
    m_running = true;
    for (int buffer = 0; buffer < kBufferCount; ++buffer)
        refill(buffer);
    if (!m_queue->start()) {
        closeQueue();
        return false;
    }
    return true;
}

void QueueSpeakerOutput::closeQueue()
{
    std::unique_ptr<platform::audio::AudioQueue> queue;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (!m_running && !m_queue)
            return;
        m_running = false;
        m_active = false;
        queue = std::move(m_queue);
        for (SpeakerPacket* packet = m_pendingHead; packet;) {
            SpeakerPacket* next = packet->next;
            m_stream.releasePacket(packet);
            packet = next;
        }
        m_pendingHead = m_pendingTail = nullptr;
        m_pendingCount = 0;
    }
    // The queue's thread may be waiting for the lock to hand a buffer back: the queue stops
    // after the lock is released, and that refill finds the output inactive.
    if (queue)
        queue->stop();
}

void QueueSpeakerOutput::stop()
{
    closeQueue();
}

void QueueSpeakerOutput::shutdown()
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (m_listening) {
            removeInterruptionListener(onInterruption, this);
            m_listening = false;
        }
    }
    stop();
}

void QueueSpeakerOutput::mute()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_muted = true;
}

void QueueSpeakerOutput::unmute()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_muted = false;
}

bool QueueSpeakerOutput::isMuted() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_muted;
}

bool QueueSpeakerOutput::isRunning() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_running;
}

uint32_t QueueSpeakerOutput::bufferBytes() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_bufferBytes;
}

int QueueSpeakerOutput::pendingPackets() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_pendingCount;
}

void QueueSpeakerOutput::enqueue(SpeakerPacket* packet)
{
    if (!packet)
        return;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_muted) {
        m_stream.releasePacket(packet);
        return;
    }
    appendPending(packet);
}

void QueueSpeakerOutput::appendPending(SpeakerPacket* packet)
{
    packet->next = nullptr;
    if (m_pendingTail)
        m_pendingTail->next = packet;
    else
        m_pendingHead = packet;
    m_pendingTail = packet;
    ++m_pendingCount;
}

void QueueSpeakerOutput::bufferDone(int buffer)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    refill(buffer);
}

void QueueSpeakerOutput::refill(int buffer)
{
    if (!m_active || !m_queue)
        return;
    uint32_t length = 0;
    if (m_muted) {
        std::fill(m_buffer.begin(), m_buffer.end(), 0);
        length = m_bufferBytes;
    } else {
        while (m_pendingHead && length + std::min(m_pendingHead->length, m_pendingHead->capacity) <= m_bufferBytes) {
            SpeakerPacket* packet = m_pendingHead;
            m_pendingHead = packet->next;
            if (!m_pendingHead)
                m_pendingTail = nullptr;
            --m_pendingCount;
            uint32_t bytes = std::min(packet->length, packet->capacity);
            std::memcpy(m_buffer.data() + length, packet->data.get(), bytes);
            length += bytes;
            m_stream.releasePacket(packet);
        }
        if (length == 0) {
            // Silence of the format: zero for 16-bit samples, the midpoint for 8-bit ones.
            length = m_bufferBytes / 2;
            std::fill(m_buffer.begin(), m_buffer.begin() + length, m_stream.is16Bit() ? 0 : 0x80);
        }
    }
    // Few packets wait: ask the stream for up to two more.
    if (m_pendingCount <= 4) {
        for (int asked = 0; asked < 2 && m_pendingCount <= kMaxPendingPackets; ++asked) {
            SpeakerPacket* packet = m_stream.getPacket(m_bufferBytes);
            int32_t filled = m_stream.fillPacket(*packet);
            if (filled <= 0) {
                m_stream.releasePacket(packet);
                break;
            }
            packet->length = std::min(uint32_t(filled), packet->capacity);
            appendPending(packet);
        }
    }
    const void* bytes = m_buffer.data();
    size_t queuedLength = length;
    if (!m_stream.is16Bit()) {
        m_widened.resize(length);
        for (uint32_t i = 0; i < length; ++i)
            m_widened[i] = int16_t((int(m_buffer[i]) - 128) * 256);
        bytes = m_widened.data();
        queuedLength = size_t(length) * 2;
    }
    // A buffer the queue refuses is not handed back again: the output fills no more.
    if (!m_queue->enqueue(buffer, bytes, queuedLength, nullptr))
        m_active = false;
}

void QueueSpeakerOutput::onInterruption(void* context, int state)
{
    auto* output = static_cast<QueueSpeakerOutput*>(context);
    if (state != 0)
        return;
    platform::audio::AudioQueue* queue = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(output->m_lock);
        if (!output->m_queue || !output->m_queue->isRunning())
            return;
        queue = output->m_queue.get();
    }
    // Starting a device waits for its thread, which may be waiting for the output's lock to
    // hand a buffer back: the queue starts outside it. Interruptions, start and stop all come
    // from the session's thread, so the queue stays while it starts.
    initializeAudioSession();
    if (!queue->start())
        output->shutdown();
}

// --- The process's streams

void SpeakerManager::add(SpeakerStream* stream)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_streams.insert(m_streams.begin(), stream);
}

void SpeakerManager::remove(SpeakerStream* stream)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = std::find(m_streams.begin(), m_streams.end(), stream);
    if (found != m_streams.end())
        m_streams.erase(found);
}

std::vector<SpeakerStream*> SpeakerManager::streams() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_streams;
}

} // namespace hostios
