#include "media/streams/StreamVideoOutput.h"

#include <chrono>

namespace media {

StreamVideoOutput::StreamVideoOutput()
    : StreamVideoOutput(VideoDecoderFactory::standard())
{
}

StreamVideoOutput::StreamVideoOutput(const VideoDecoderFactory& factory)
    : m_decoder(factory)
{
    m_thread.start(threadEntry, this, 0, nullptr, nullptr);
}

StreamVideoOutput::~StreamVideoOutput()
{
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    m_room.notify_all();
    m_thread.stop(10000);
}

void StreamVideoOutput::threadEntry(void* data)
{
    static_cast<StreamVideoOutput*>(data)->run();
}

void StreamVideoOutput::run()
{
    std::unique_lock<std::mutex> lock(m_queueLock);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        uint32_t dropped = 0;
        std::unique_ptr<netconn::MediaTag> message = m_queue.popDue(m_playHeadMs, dropped);
        if (dropped)
            m_droppedMessages.fetch_add(dropped, std::memory_order_relaxed);
        uint64_t generation = m_generation;
        m_decodingBytes = message->dataSize();
        m_busy = true;
        lock.unlock();
        decodeMessage(*message, generation);
        message.reset();
        lock.lock();
        m_decodingBytes = 0;
        m_busy = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

void StreamVideoOutput::decodeMessage(const netconn::MediaTag& message, uint64_t generation)
{
    std::lock_guard<std::mutex> decoderGuard(m_decoderLock);
    bool decoded = m_decoder.decode(message);
    keepDescription();
    if (m_decoder.takeFailure())
        m_failed = true;
    if (m_decoder.takeReplayRequest())
        m_replayRequested = true;
    if (!decoded)
        return;
    // One message may finish several pictures (an AVC decoder's held back for reordering).
    do {
        const glimt::video::VideoCodecHandle* picture = m_decoder.picture();
        if (!picture)
            continue;
        m_picturesDecoded.store(m_decoder.picturesDecoded(), std::memory_order_relaxed);
        m_width.store(m_decoder.width(), std::memory_order_relaxed);
        m_height.store(m_decoder.height(), std::memory_order_relaxed);
        if (!keepPicture(*picture, generation))
            return;
    } while (m_decoder.nextPicture());
}

bool StreamVideoOutput::keepPicture(const glimt::video::VideoCodecHandle& picture, uint64_t generation)
{
    // Under the queue lock: a flush moves the generation on before it empties the list, so a
    // picture of the old position is either emptied with it or never put in.
    std::unique_lock<std::mutex> lock(m_queueLock);
    for (;;) {
        if (m_stopping || generation != m_generation)
            return false;
        if (m_frames.insert(picture, m_decoder.pictureTime(), m_decoder.picturesDecoded() - 1)) {
            // Until the picture due where the stream restarts is decoded, those it supersedes
            // go: they were decoded only to reach it.
            if (m_decoder.pictureTime() >= m_firstPictureMs)
                m_firstPictureReached = true;
            if (!m_firstPictureReached)
                m_frames.passOver(m_firstPictureMs);
            return true;
        }
        // Every record holds a picture not yet due: the picture stays the decoder's until the
        // presentation side takes one, so decoding goes no further ahead than the list holds.
        m_waitingForRoom = true;
        m_idle.notify_all();
        m_room.wait(lock);
        m_waitingForRoom = false;
    }
}

void StreamVideoOutput::decode(std::unique_ptr<netconn::MediaTag> message)
{
    std::vector<std::unique_ptr<netconn::MediaTag>> messages;
    messages.push_back(std::move(message));
    decode(std::move(messages));
}

void StreamVideoOutput::decode(std::vector<std::unique_ptr<netconn::MediaTag>> messages)
{
    // A thread that is not running never decodes what waits: the messages go, and the stream
    // hears of the failure rather than waiting for pictures that never come.
    bool running = m_thread.isRunning();
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        if (m_stopping)
            return;
        if (!running) {
            m_queue.clear();
            m_failed = true;
            return;
        }
        for (std::unique_ptr<netconn::MediaTag>& message : messages)
            m_queue.append(std::move(message));
    }
    m_wake.notify_one();
}

bool StreamVideoOutput::present(int64_t timeMs, DecodedFrameConsumers& consumers)
{
    const DecodedFrame* frame = nullptr;
    {
        // Under the queue lock: a flush (from any thread) empties the list and sets the first
        // picture due at once in one step, which a take never straddles.
        std::lock_guard<std::mutex> guard(m_queueLock);
        // Until a picture shows after a flush, the play head may still be the old position's.
        if (!m_awaitFirst)
            m_playHeadMs = timeMs;
        // A picture decoded before the restart point is not shown while a later one may still
        // be the one due there.
        if (!m_awaitFirst || m_firstPictureReached)
            frame = m_frames.take(timeMs, m_awaitFirst);
        // The video thread may be waiting for a record this take freed: the picture taken, or
        // stale ones passed over even when none is due yet. It waits no more once there is room
        // (whenever it gets to run), which `waitUntilDecoded` goes by.
        if (m_waitingForRoom && m_frames.hasRoom())
            m_waitingForRoom = false;
        m_room.notify_all();
        if (!frame)
            return false;
        m_awaitFirst = false;
    }
    m_shown = frame;
    ++m_picturesShown;
    consumers.pictureShown(*frame->picture);
    return true;
}

void StreamVideoOutput::dropWaiting(int64_t fromMs)
{
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_queue.clear();
        m_playHeadMs = kNoPlayHead;
        m_firstPictureMs = fromMs;
        m_firstPictureReached = fromMs == kNoPlayHead;
        ++m_generation;
        m_frames.reset();
        m_awaitFirst = true;
        // A picture held for room is of the old position: the video thread lets it go.
        m_waitingForRoom = false;
    }
    m_room.notify_all();
}

void StreamVideoOutput::flush(int64_t fromMs)
{
    dropWaiting(fromMs);
    std::lock_guard<std::mutex> decoderGuard(m_decoderLock);
    m_decoder.flush();
}

void StreamVideoOutput::restart()
{
    dropWaiting(kNoPlayHead);
    std::lock_guard<std::mutex> decoderGuard(m_decoderLock);
    m_decoder.restart();
    keepDescription();
    m_replayRequested = false;
}

void StreamVideoOutput::releaseShown()
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_shown = nullptr;
    m_frames.releaseShown();
}

void StreamVideoOutput::setDecoderChoice(const VideoDecoderChoice& choice)
{
    std::lock_guard<std::mutex> decoderGuard(m_decoderLock);
    m_decoder.setChoice(choice);
}

std::string StreamVideoOutput::avcDescription()
{
    std::lock_guard<std::mutex> decoderGuard(m_decoderLock);
    return m_decoder.avcDescription();
}

void StreamVideoOutput::keepDescription()
{
    m_decodedCodec.store(m_decoder.codec(), std::memory_order_relaxed);
    const char* description = m_decoder.description();
    std::lock_guard<std::mutex> guard(m_descriptionLock);
    m_described = description != nullptr;
    // Copied only when it changed: the same decoder describes itself the same each message.
    if (description && m_description != description)
        m_description = description;
}

bool StreamVideoOutput::codecDescription(std::string& text)
{
    std::lock_guard<std::mutex> guard(m_descriptionLock);
    if (m_described)
        text = m_description;
    return m_described;
}

int32_t StreamVideoOutput::avcDecoderIndex()
{
    std::lock_guard<std::mutex> decoderGuard(m_decoderLock);
    return m_decoder.avcDecoderIndex();
}

bool StreamVideoOutput::takeFailure()
{
    if (m_failed.exchange(false))
        return true;
    if (m_threadLossReported || m_thread.isRunning())
        return false;
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_stopping)
        return false;
    m_queue.clear();
    m_threadLossReported = true;
    return true;
}

bool StreamVideoOutput::holdsAhead(int64_t spanMs, int64_t timeMs)
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    return m_queue.span() >= spanMs && (m_playHeadMs == kNoPlayHead || m_playHeadMs < timeMs);
}

uint64_t StreamVideoOutput::waitingBytes()
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    return m_queue.totalBytes() + m_decodingBytes;
}

bool StreamVideoOutput::playedOut(int64_t timeMs)
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    return m_queue.empty() && !m_busy && m_frames.earliestWaitingMs() > timeMs;
}

bool StreamVideoOutput::waitUntilDecoded(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_queueLock);
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
        [&] { return m_waitingForRoom || (m_queue.empty() && !m_busy); });
}

} // namespace media
