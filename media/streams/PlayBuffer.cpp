#include "media/streams/PlayBuffer.h"

#include <algorithm>
#include <mutex>

namespace media {

using netconn::MediaKind;
using netconn::MediaTag;

namespace {

using BufferGuard = std::lock_guard<foundation::PlatformCriticalSection>;

// An empty audio message ends buffering once this much is in, unless a progressive pause holds.
constexpr uint32_t kEmptyAudioFullMs = 40;
// Content up to this version keeps AVC sequence headers across a discarding reset.
constexpr int32_t kKeepAvcConfigVersion = 14;

uint8_t frameType(const MediaTag& message)
{
    return message.payloadU8(0) >> 4;
}

bool isAacSequenceHeader(const MediaTag& message)
{
    return frameType(message) == kAacSoundFormat && message.dataSize() >= 2 && message.payloadU8(1) == 0;
}

bool isAvcSequenceHeader(const MediaTag& message)
{
    return message.kind() == MediaKind::Video && (message.payloadU8(0) & 0xF) == kAvcCodecId && message.dataSize() >= 2
        && message.payloadU8(1) == 0;
}

bool sameMessage(const MediaTag& a, const MediaTag& b)
{
    return a.timestamp() == b.timestamp() && a.dataSize() == b.dataSize()
        && (a.dataSize() == 0 || std::equal(a.data(), a.data() + a.dataSize(), b.data()));
}

} // namespace

PlayBuffer::PlayBuffer(PlayBufferEngine& engine)
    : m_engine(engine)
    , m_lastNotifyTime(engine.now())
{
    reset(false, false);
}

PlayBuffer::~PlayBuffer() = default;

bool PlayBuffer::accepts(const MediaTag& message, bool forced)
{
    uint32_t time = message.timestamp();
    if (!forced) {
        if (!m_engine.sendPending()) {
            if (m_bufferTimeMs == 0)
                return false;
        } else if (m_bufferTimeMs == 0 || m_engine.hasProgressiveReader() || m_lastVideoTime == -1
            || int64_t(time) != m_lastVideoTime) {
            return false;
        }
    }

    MediaKind kind = message.kind();
    if (m_skipStaleAudio && kind == MediaKind::Audio) {
        if (int64_t(time) < int64_t(m_engine.lastAudioMs())) {
            if (!isAacSequenceHeader(message))
                return false;
        } else {
            m_skipStaleAudio = false;
        }
    }

    const Queue& queue = m_queues[queueIndex(kind)];
    if (m_engine.inBufferSeek() && !m_engine.hasProgressiveReader() && m_bufferTimeMs != 0 && !queue.empty()) {
        const MediaTag& tail = *queue.back();
        if (time < tail.timestamp() || sameMessage(message, tail))
            return false;
    }

    if (!forced && !m_engine.hasProgressiveReader()) {
        if (kind == MediaKind::Video && !isStartMarker(message)) {
            m_newestVideoTime = time;
            m_lastVideoTime = time;
        } else if (m_lastVideoTime == -1) {
            m_newestVideoTime = time;
        }
    }

    if (kind == MediaKind::Audio) {
        if (m_engine.audioOutputFailed())
            return false;
        if (message.dataSize() > 0 && !m_engine.canDecodeSoundFormat(message.codecId()))
            return false;
    } else if (kind == MediaKind::Video && message.dataSize() > 0 && m_awaitKeyframe) {
        uint8_t type = frameType(message);
        if (type == kKeyFrameType)
            m_awaitKeyframe = false;
        else if (type != kInfoFrameType)
            return false;
    }
    return true;
}

void PlayBuffer::queue(std::unique_ptr<MediaTag> message, bool forced)
{
    if (!message)
        return;
    BufferGuard guard(m_lock);
    if (!accepts(*message, forced))
        return;
    MediaTag* queued = message.get();
    countArrival(*message);
    m_queues[queueIndex(message->kind())].push_back(std::move(message));
    fullTest(queued);
}

void PlayBuffer::countArrival(const MediaTag& message)
{
    uint32_t now = m_engine.now();
    uint32_t bytes = message.dataSize();
    m_arrivals.all.add(bytes, now);
    switch (message.kind()) {
    case MediaKind::Audio:
        m_arrivals.audio.add(bytes, now);
        break;
    case MediaKind::Video:
        m_arrivals.video.add(bytes, now);
        break;
    default:
        m_arrivals.data.add(bytes, now);
        break;
    }
}

PlayBuffer::Arrivals PlayBuffer::arrivals()
{
    BufferGuard guard(m_lock);
    return m_arrivals;
}

std::unique_ptr<MediaTag> PlayBuffer::take(MediaKind kind)
{
    BufferGuard guard(m_lock);
    Queue& queue = m_queues[queueIndex(kind)];
    if (queue.empty())
        return nullptr;
    std::unique_ptr<MediaTag> message = std::move(queue.front());
    queue.pop_front();
    m_arrivals.played.add(message->dataSize(), m_engine.now());
    return message;
}

uint32_t PlayBuffer::headTime(MediaKind kind)
{
    BufferGuard guard(m_lock);
    const Queue& queue = m_queues[queueIndex(kind)];
    return queue.empty() ? kNone : queue.front()->timestamp();
}

void PlayBuffer::queueData(std::unique_ptr<MediaTag> message)
{
    if (!message)
        return;
    BufferGuard guard(m_lock);
    countArrival(*message);
    m_queues[queueIndex(MediaKind::Other)].push_back(std::move(message));
}

void PlayBuffer::setBufferTime(uint32_t ms)
{
    BufferGuard guard(m_lock);
    m_bufferTimeMs = ms;
}

uint32_t PlayBuffer::bufferTimeMs()
{
    BufferGuard guard(m_lock);
    return m_bufferTimeMs;
}

bool PlayBuffer::isBuffering()
{
    BufferGuard guard(m_lock);
    return m_buffering;
}

bool PlayBuffer::awaitsKeyFrame()
{
    BufferGuard guard(m_lock);
    return m_awaitKeyframe;
}

uint32_t PlayBuffer::bufferedLength(bool includePlayHead)
{
    BufferGuard guard(m_lock);
    bool any = false;
    int64_t newest = 0;
    int64_t oldest = -1;
    for (const Queue& queue : m_queues) {
        if (queue.empty())
            continue;
        newest = std::max<int64_t>(newest, queue.back()->timestamp());
        int64_t head = queue.front()->timestamp();
        oldest = oldest == -1 ? head : std::min(oldest, head);
        any = true;
    }
    if (includePlayHead && m_engine.foundSomethingToPlay()) {
        int64_t playHead = m_engine.playHeadMs();
        int64_t decoded = std::max(m_engine.lastAudioMs(), m_engine.lastVideoMs());
        if (playHead != -1 && (oldest == -1 || playHead < oldest))
            oldest = playHead;
        if (!any || newest < decoded) {
            if (!any && (oldest == -1 || oldest >= decoded))
                return 0;
            newest = decoded;
            any = true;
        }
    }
    if (!any || newest < oldest)
        return 0;
    if (newest == oldest || oldest == -1)
        return 1;
    return uint32_t(newest - oldest);
}

uint32_t PlayBuffer::queuedBytes(MediaKind kind)
{
    BufferGuard guard(m_lock);
    return queuedBytesOf(m_queues[queueIndex(kind)]);
}

uint32_t PlayBuffer::queuedDuration(MediaKind kind)
{
    BufferGuard guard(m_lock);
    return queuedDurationOf(m_queues[queueIndex(kind)]);
}

bool PlayBuffer::hasQueued(MediaKind kind)
{
    BufferGuard guard(m_lock);
    return !m_queues[queueIndex(kind)].empty();
}

uint32_t PlayBuffer::newestTime()
{
    BufferGuard guard(m_lock);
    uint32_t newest = 0;
    for (MediaKind kind : { MediaKind::Audio, MediaKind::Video }) {
        const Queue& queue = m_queues[queueIndex(kind)];
        if (!queue.empty())
            newest = std::max(newest, queue.back()->timestamp());
    }
    return newest;
}

void PlayBuffer::testFull()
{
    BufferGuard guard(m_lock);
    fullTest(nullptr);
}

void PlayBuffer::fullTest(const MediaTag* queued)
{
    if (!m_buffering)
        return;
    bool full = m_draining || bufferedLength(true) >= m_bufferTimeMs;
    if (!full && queued && queued->kind() == MediaKind::Audio && queued->dataSize() == 0 && !m_progressivePause)
        full = bufferedLength(true) >= kEmptyAudioFullMs;
    if (!full)
        return;
    m_buffering = false;
    m_fullTime = m_engine.now();
    m_engine.bufferFilled();
}

void PlayBuffer::runDry()
{
    BufferGuard guard(m_lock);
    if (m_buffering || m_engine.zeroBufferTime())
        return;
    uint32_t floor = m_engine.nextRebufferFloor();
    if (floor > m_engine.engineBufferTimeMs())
        m_engine.setEngineBufferTime(floor);
    if (m_beenFull)
        m_emptyTime = m_engine.now();
    m_engine.pauseForRebuffer();
    m_buffering = true;
}

void PlayBuffer::drain()
{
    BufferGuard guard(m_lock);
    if (!m_draining)
        m_flushNotifyPending = true;
    m_draining = true;
}

void PlayBuffer::clearDraining()
{
    BufferGuard guard(m_lock);
    m_draining = false;
}

bool PlayBuffer::isDraining()
{
    BufferGuard guard(m_lock);
    return m_draining;
}

void PlayBuffer::reset(bool restartMark, bool keepContent)
{
    m_engine.releaseSoundChannel();
    BufferGuard guard(m_lock);
    m_beenFull = false;
    m_skipStaleAudio = false;
    if (keepContent) {
        if (restartMark) {
            m_flushNotifyPending = true;
        } else {
            if (!m_buffering) {
                m_emptyTime = kNone;
                if (!m_engine.isPaused())
                    m_fullTime = m_engine.now();
            }
            if (m_engine.inBufferSeek() && m_engine.isPaused())
                m_flushNotifyPending = true;
        }
        return;
    }
    m_lastVideoTime = -1;
    m_awaitKeyframe = true;
    m_engine.setSendPending(restartMark);
    m_emptyTime = m_fullTime = kNone;
    m_buffering = true;
    m_draining = false;
    m_flushNotifyPending = false;
    m_engine.setTimeDirty();
    bool keepAvc = m_engine.contentVersion() <= kKeepAvcConfigVersion;
    for (Queue& queue : m_queues) {
        for (auto& message : queue)
            if (keepAvc && isAvcSequenceHeader(*message))
                m_engine.keepAvcConfig(std::move(message));
        queue.clear();
    }
}

void PlayBuffer::markSeekNotify(uint32_t timeMs)
{
    BufferGuard guard(m_lock);
    m_seekNotifyPending = true;
    m_playStartPending = true;
    m_seekNotifyTime = timeMs;
}

void PlayBuffer::markStepNotify()
{
    BufferGuard guard(m_lock);
    m_stepNotifyPending = true;
    m_playStartPending = true;
}

void PlayBuffer::markPauseNotify(bool pause)
{
    BufferGuard guard(m_lock);
    (pause ? m_pauseNotifyPending : m_unpauseNotifyPending) = true;
}

void PlayBuffer::notifyStep()
{
    if (m_engine.zeroBufferTime())
        return;
    uint32_t now = m_engine.now();
    bool pause, unpause, seek, step, start, stop, empty, full, emptyFirst, flush;
    uint32_t seekTime;
    {
        BufferGuard guard(m_lock);
        // Unsigned: a clock that wrapped still counts the time since the last step.
        if (now - m_lastNotifyTime < kNotifyIntervalMs)
            return;
        m_lastNotifyTime = now;
        pause = m_pauseNotifyPending;
        unpause = m_unpauseNotifyPending;
        seek = m_seekNotifyPending;
        step = m_stepNotifyPending;
        start = m_playStartPending;
        stop = start && m_stopReached;
        seekTime = m_seekNotifyTime;
        m_pauseNotifyPending = m_unpauseNotifyPending = m_seekNotifyPending = m_stepNotifyPending = false;
        m_playStartPending = false;
        if (stop)
            m_stopReached = false;
        empty = m_emptyTime != kNone;
        full = m_fullTime != kNone;
        emptyFirst = empty && full && m_emptyTime < m_fullTime;
        if (full)
            m_beenFull = true;
        m_emptyTime = m_fullTime = kNone;
        flush = m_flushNotifyPending || stop;
        m_flushNotifyPending = false;
    }

    auto send = [&](const char* code, const std::string& description = std::string()) {
        m_engine.notifyBufferStatus(code, "status", description);
    };
    if (pause)
        send("NetStream.Pause.Notify");
    if (unpause)
        send("NetStream.Unpause.Notify");
    if (seek)
        send("NetStream.Seek.Notify", "Seeking " + std::to_string(seekTime) + ";client-inBufferSeek");
    if (step)
        send("NetStream.Step.Notify");
    if (start) {
        if (!m_engine.hasProgressiveReader() && !m_engine.dataGenerationMode())
            m_engine.setPlayState(true, stop);
        send("NetStream.Play.Start");
        if (stop)
            send("NetStream.Play.Stop");
    }
    if (emptyFirst) {
        send("NetStream.Buffer.Empty");
        send("NetStream.Buffer.Full");
    } else {
        if (full)
            send("NetStream.Buffer.Full");
        if (empty)
            send("NetStream.Buffer.Empty");
    }
    if (flush)
        send("NetStream.Buffer.Flush");
}

} // namespace media
