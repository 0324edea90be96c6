#include "media/streams/StreamAudioThread.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace media {

namespace {

class SteadyAudioClock final : public StreamAudioClock {
public:
    uint64_t nowMs() override
    {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch()).count());
    }
};

// Steps longer than this between two messages' times are jumps (a seek, sound left out), not
// the span of one message.
constexpr int64_t kLongestStepMs = 1000;

} // namespace

StreamAudioThread::StreamAudioThread(
    PcmFormatListener* listener, StreamAudioClock* clock, size_t queueLimit, int64_t aacPrimingMicroseconds)
    : m_pool(kPoolBuffers, kPoolBufferBytes, listener)
    , m_clock(clock)
    , m_queueLimit(queueLimit)
{
    if (!m_clock) {
        static SteadyAudioClock steady;
        m_clock = &steady;
    }
    m_decoder.setAacPriming(aacPrimingMicroseconds);
    m_thread.start(threadEntry, this, 0, nullptr, nullptr);
}

StreamAudioThread::~StreamAudioThread()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    m_thread.stop(10000);
}

bool StreamAudioThread::decodes(const netconn::MediaTag& message)
{
    return message.dataSize() && StreamAudioDecoder::decodes(uint8_t(message.payloadU8(0) >> 4));
}

bool StreamAudioThread::queue(const netconn::MediaTag& message, bool afterSkip)
{
    if (!decodes(message))
        return false;
    std::unique_ptr<netconn::MediaTag> copy(message.copy(nullptr));
    if (!copy)
        return false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stopping || m_inputEnded || m_queue.size() >= m_queueLimit)
            return false;
        int64_t time = message.timestamp();
        int64_t step = time - m_lastQueuedMs;
        if (m_lastQueuedMs >= 0 && step > 0 && step <= kLongestStepMs)
            m_stepMs = step;
        m_lastQueuedMs = time;
        m_queue.push_back({ std::move(copy), afterSkip });
        if (m_idleForWork)
            m_idle = false;
    }
    m_wake.notify_one();
    return true;
}

void StreamAudioThread::drain()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_inputEnded)
            return;
        m_inputEnded = true;
        if (m_idleForWork)
            m_idle = false;
    }
    m_wake.notify_one();
}

void StreamAudioThread::wake()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_woken = true;
        // Samples waiting for room may go now: the thread is busy until it has tried.
        if (m_pendingLeft)
            m_idle = false;
    }
    m_wake.notify_one();
}

bool StreamAudioThread::waitUntilIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_idleChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_idle; });
}

bool StreamAudioThread::drained()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_endDecoded && m_queue.empty() && !m_pendingLeft;
}

size_t StreamAudioThread::queuedMessages()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queue.size();
}

bool StreamAudioThread::mediaEndMs(int64_t& endMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_lastQueuedMs < 0)
        return false;
    endMs = m_lastQueuedMs + m_stepMs;
    return true;
}

void StreamAudioThread::threadEntry(void* data)
{
    static_cast<StreamAudioThread*>(data)->run();
}

void StreamAudioThread::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stopping) {
        if (m_pendingLeft) {
            lock.unlock();
            bool written = writePending();
            lock.lock();
            m_pendingLeft = !written;
            // The pool is full: the samples wait for the reader.
            if (!written)
                idle(lock, IdleReason::Room);
            continue;
        }
        if (m_queue.empty()) {
            if (m_inputEnded && !m_endDecoded) {
                m_idle = false;
                lock.unlock();
                decode(nullptr, false);
                lock.lock();
                m_endDecoded = true;
                m_pendingLeft = true;
                continue;
            }
            idle(lock, IdleReason::Work);
            continue;
        }
        m_idle = false;
        Queued next = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        decode(next.message.get(), next.afterSkip);
        next.message.reset();
        lock.lock();
        m_pendingLeft = true;
    }
}

void StreamAudioThread::idle(std::unique_lock<std::mutex>& lock, IdleReason reason)
{
    m_idlePeriods.fetch_add(1, std::memory_order_relaxed);
    m_idle = true;
    m_idleForWork = reason == IdleReason::Work;
    m_idleChanged.notify_all();
    // Waiting for work, a message or the end of input ends the wait; waiting for room, only the
    // reader's wake does (or the time).
    auto workCame = [&] { return reason == IdleReason::Work && (!m_queue.empty() || (m_inputEnded && !m_endDecoded)); };
    uint64_t until = m_clock->nowMs() + kIdleMs;
    while (!m_stopping && !m_woken && !workCame()) {
        uint64_t now = m_clock->nowMs();
        if (now >= until)
            break;
        m_wake.wait_for(lock, std::chrono::milliseconds(std::min<uint64_t>(until - now, kIdleMs)));
    }
    m_woken = false;
}

void StreamAudioThread::decode(netconn::MediaTag* message, bool afterSkip)
{
    uint8_t format = message ? uint8_t(message->payloadU8(0) >> 4) : 0;
    // A decoder holding a frame back gives it up before sound of another format: the old
    // format's end plays before the new one starts.
    if (message && m_decodedAny && format != m_lastSoundFormat) {
        m_decoder.finish();
        takeDecoded(nullptr);
    }
    if (message) {
        // The first message, and one after sound was left out, give the time of the sound
        // decoded next, even when the decoder holds it back until a later message.
        if (afterSkip || !m_decodedAny) {
            m_rebasePending = true;
            m_rebaseMs = message->timestamp();
        }
        m_decoder.decode(*message);
        m_decodedAny = true;
        m_lastSoundFormat = format;
    } else {
        m_decoder.finish();
    }
    takeDecoded(message);
}

void StreamAudioThread::takeDecoded(netconn::MediaTag* message)
{
    std::vector<int16_t> samples = m_decoder.takeSamples();
    int32_t rate = m_decoder.sampleRate();
    int32_t channels = m_decoder.channels();
    if (samples.empty() || rate <= 0 || channels < 1)
        return;
    PcmFormat format { uint32_t(rate), uint8_t(channels), 2, m_decoder.format() };
    bool changed = format.sampleRate != m_format.sampleRate || format.channels != m_format.channels
        || format.soundFormat != m_format.soundFormat;
    Segment segment;
    // The first sound and sound after some was left out start at their message's time, and so
    // does a new format; otherwise the time counts on from the frames written.
    if (m_rebasePending) {
        segment.rebase = true;
        segment.baseMs = m_rebaseMs;
        m_rebasePending = false;
    } else if (message && changed) {
        segment.rebase = true;
        segment.baseMs = message->timestamp();
    }
    segment.formatChanged = changed;
    segment.format = format;
    segment.samples = std::move(samples);
    m_format = format;
    m_segments.push_back(std::move(segment));
}

bool StreamAudioThread::writePending()
{
    while (!m_segments.empty()) {
        Segment& segment = m_segments.front();
        if (segment.rebase) {
            m_baseMs = segment.baseMs;
            m_framesWritten = 0;
            segment.rebase = false;
        }
        if (segment.formatChanged) {
            uint8_t* write = nullptr;
            if (!m_pool.acquire(write))
                return false;
            // Frames are counted at the new rate from the marker on.
            m_baseMs += m_framesWritten * 1000 / m_writtenRate;
            m_framesWritten = 0;
            m_writtenRate = int64_t(segment.format.sampleRate);
            m_pool.markFormat(uint32_t(m_baseMs), segment.format);
            segment.formatChanged = false;
        }
        const size_t frameBytes = size_t(segment.format.channels) * sizeof(int16_t);
        while (segment.offset < segment.samples.size()) {
            uint8_t* write = nullptr;
            uint32_t room = m_pool.acquire(write);
            // Whole frames only, so every buffer starts on a frame.
            size_t bytes = std::min((segment.samples.size() - segment.offset) * sizeof(int16_t), size_t(room) / frameBytes * frameBytes);
            if (!bytes) {
                if (write)
                    m_pool.commit(0, 0);
                return false;
            }
            std::memcpy(write, segment.samples.data() + segment.offset, bytes);
            m_pool.commit(uint32_t(m_baseMs + m_framesWritten * 1000 / m_writtenRate), uint32_t(bytes));
            segment.offset += bytes / sizeof(int16_t);
            m_framesWritten += int64_t(bytes / frameBytes);
        }
        m_segments.pop_front();
    }
    return true;
}

} // namespace media
