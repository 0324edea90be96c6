#include "media/streams/ProgressiveMediaReader.h"

#include "media/streams/MediaByteStream.h"
#include "media/streams/MessageQueue.h"

#include "foundation/files/CTFileManager.h"

#include <algorithm>
#include <charconv>
#include <mutex>

namespace media {

using netconn::MediaKind;
using netconn::MediaTag;

namespace {

// The status bits the main thread reports and clears at every delivery.
constexpr uint32_t kReportedBits = kReaderPlayStart | kReaderStreamNotFound | kReaderSeekInvalid | kReaderSeekNotify
    | kReaderStructureInvalid | kReaderNoSupportedTrack;
// Below this content version the end of the media also reports a buffer flush.
constexpr int32_t kFlushBeforeStopVersion = 10;
constexpr int kOpenRetryMs = 50;
constexpr uint32_t kMovesPerFrame = 256;

bool isPlayableType(uint8_t type)
{
    switch (type) {
    case 8:
    case 9:
    case 15:
    case 18:
    case 40:
    case 41:
    case 50:
        return true;
    default:
        return false;
    }
}

// Seconds as the script writes a number: the shortest text that reads back as the same value.
std::string secondsText(uint32_t ms)
{
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, double(ms) / 1000.0);
    return std::string(text, result.ptr);
}

// Appends at the end of the stream and reads its new size; false when either fails.
bool appendToStream(MediaByteStream& stream, const uint8_t* data, uint64_t length, int64_t& size)
{
    int64_t position = 0;
    stream.lock(false);
    bool written = stream.seek(0, kSeekFromEnd, position) && stream.write(data, length) && stream.size(size);
    stream.unlock(false);
    return written;
}

} // namespace

ProgressiveMediaReader::ProgressiveMediaReader(ProgressiveReaderEngine& engine, bool amf3Data, int32_t contentVersion)
    : m_engine(engine)
    , m_amf3Data(amf3Data)
    , m_contentVersion(contentVersion)
    , m_feedFiles(std::make_unique<foundation::CTFileManager>())
    , m_producer(std::make_unique<MediaMessageProducer>(static_cast<MediaMessageSink&>(*this), amf3Data, contentVersion))
{
    m_thread.start(threadEntry, this, 0, nullptr, nullptr);
}

ProgressiveMediaReader::~ProgressiveMediaReader()
{
    {
        std::lock_guard<foundation::PlatformCriticalSection> guard(m_ringLock);
        m_handedOver = 1;
    }
    notify();
    m_thread.stop(10000);
    std::lock_guard<foundation::PlatformCriticalSection> guard(m_ringLock);
    clearRingLocked();
    m_pending.clear();
}

void ProgressiveMediaReader::release()
{
    if (--m_refCount == 0)
        delete this;
}

bool ProgressiveMediaReader::open(const std::string& url)
{
    ReaderSource source = m_engine.resolveSource(url);
    std::lock_guard<foundation::PlatformCriticalSection> guard(m_ringLock);
    clearRingLocked();
    m_url = url;
    m_source = std::move(source);
    // A new play starts from new bytes: what an earlier play stored or still had pending goes.
    // The thread destroys the old stream, since it may be reading it right now.
    if (m_stream) {
        std::lock_guard<foundation::PlatformCriticalSection> streamGuard(m_streamLock);
        m_retired.push_back(std::move(m_stream));
    }
    m_pending.clear();
    m_pendingBytes = 0;
    m_tempFileMode = false;
    m_totalLength = -1;
    m_storedBytes = 0;
    m_totalKnown = false;
    m_closeRequested = false;
    m_aacPrimingUs = 0;
    m_statusFlags = kReaderOpenPending;
    notify();
    return true;
}

void ProgressiveMediaReader::clearRing()
{
    std::lock_guard<foundation::PlatformCriticalSection> guard(m_ringLock);
    clearRingLocked();
}

void ProgressiveMediaReader::requestSeek(int32_t targetMs)
{
    std::lock_guard<foundation::PlatformCriticalSection> guard(m_ringLock);
    m_seekTargetMs = targetMs;
    ++m_seekGeneration;
    // The end reached before the seek is behind the new place: the producer tells it again
    // when it reads up to the end from there.
    m_statusFlags = (m_statusFlags | kReaderSeekPending) & ~kReaderEndReached;
    notify();
}

void ProgressiveMediaReader::clearRingLocked()
{
    for (auto& slot : m_ring)
        slot.reset();
    m_readIndex = m_writeIndex = 0;
    m_heldBack.clear();
    ++m_ringGeneration;
}

uint32_t ProgressiveMediaReader::freeSlots() const
{
    // One slot always stays empty: a full ring would look empty.
    return (m_readIndex - m_writeIndex - 1) & (kRingSize - 1);
}

void ProgressiveMediaReader::put(std::unique_ptr<MediaTag> message)
{
    // The producer puts while it holds the stream's lock: taking the ring lock here would
    // order the two locks against the download side, which writes to the stream under the
    // ring lock. The thread moves what it staged once the producer returns.
    m_staged.push_back(std::move(message));
}

void ProgressiveMediaReader::ringStaged(uint32_t generation)
{
    // Messages of a play or seek that the main thread cleared away meanwhile are dropped.
    if (generation != m_ringGeneration) {
        m_staged.clear();
        return;
    }
    for (auto& message : m_staged) {
        if (!m_heldBack.empty() || freeSlots() == 0) {
            m_heldBack.push_back(std::move(message));
            continue;
        }
        m_ring[m_writeIndex] = std::move(message);
        m_writeIndex = (m_writeIndex + 1) & (kRingSize - 1);
    }
    m_staged.clear();
}

bool ProgressiveMediaReader::flushHeldBack()
{
    size_t moved = 0;
    while (moved < m_heldBack.size() && freeSlots() > 0) {
        m_ring[m_writeIndex] = std::move(m_heldBack[moved++]);
        m_writeIndex = (m_writeIndex + 1) & (kRingSize - 1);
    }
    m_heldBack.erase(m_heldBack.begin(), m_heldBack.begin() + std::ptrdiff_t(moved));
    return m_heldBack.empty();
}

std::unique_ptr<MediaTag> ProgressiveMediaReader::takeFromRing()
{
    std::lock_guard<foundation::PlatformCriticalSection> guard(m_ringLock);
    if (m_readIndex == m_writeIndex)
        return nullptr;
    std::unique_ptr<MediaTag> message = std::move(m_ring[m_readIndex]);
    m_readIndex = (m_readIndex + 1) & (kRingSize - 1);
    return message;
}

void ProgressiveMediaReader::notify()
{
    m_wakeEvent.signal();
    m_engine.wakeDataFeeder();
}

uint32_t ProgressiveMediaReader::statusFlags()
{
    std::lock_guard<foundation::PlatformCriticalSection> guard(m_ringLock);
    return m_statusFlags;
}

int64_t ProgressiveMediaReader::totalLength()
{
    std::lock_guard<foundation::PlatformCriticalSection> guard(m_ringLock);
    return m_totalLength;
}

int64_t ProgressiveMediaReader::storedBytes()
{
    std::lock_guard<foundation::PlatformCriticalSection> guard(m_ringLock);
    return m_storedBytes;
}

uint64_t ProgressiveMediaReader::memoryBytes()
{
    std::lock_guard<foundation::PlatformCriticalSection> guard(m_ringLock);
    uint64_t bytes = m_pendingBytes;
    // A download whose temporary file could not be made is kept whole in memory.
    if (m_source.kind == ReaderSource::Kind::Download && !m_tempFileMode && m_storedBytes > 0)
        bytes += uint64_t(m_storedBytes);
    return bytes;
}

int64_t ProgressiveMediaReader::aacPrimingMicroseconds()
{
    std::lock_guard<foundation::PlatformCriticalSection> guard(m_ringLock);
    return m_aacPrimingUs;
}

bool ProgressiveMediaReader::ringEmpty()
{
    std::lock_guard<foundation::PlatformCriticalSection> guard(m_ringLock);
    return m_readIndex == m_writeIndex && m_heldBack.empty();
}

// Download side.

void ProgressiveMediaReader::feed(const uint8_t* data, uint64_t length, int64_t contentLength)
{
    std::unique_lock<foundation::PlatformCriticalSection> ring(m_ringLock);
    if (!data) {
        if (!m_stream) {
            // Nothing arrived: reported by the main thread's next delivery.
            m_statusFlags |= kReaderStreamNotFound;
            return;
        }
        if (m_tempFileMode) {
            m_pending.push_back({ nullptr, 0 });
            ring.unlock();
            notify();
            return;
        }
        ring.unlock();
        storeEnd();
        notify();
        return;
    }

    if (contentLength > 0)
        m_totalLength = contentLength;
    if (!m_stream) {
        auto temp = std::make_unique<TempFileStream>(m_feedFiles.get());
        std::lock_guard<foundation::PlatformCriticalSection> streamGuard(m_streamLock);
        if (temp->open()) {
            m_stream = std::move(temp);
            m_tempFileMode = true;
        } else {
            m_stream = std::make_unique<ChunkedMemoryStream>();
            m_tempFileMode = false;
        }
    }
    bool failed = false;
    if (!m_tempFileMode || length >= kDirectWriteBytes || m_pendingBytes >= kDirectWriteBytes) {
        drain(true);
        ring.unlock();
        int64_t size = 0;
        {
            std::lock_guard<foundation::PlatformCriticalSection> streamGuard(m_streamLock);
            failed = !m_stream || !appendToStream(*m_stream, data, length, size);
        }
        ring.lock();
        if (!failed)
            m_storedBytes = size;
    } else {
        PendingNode node;
        node.data = std::make_unique<uint8_t[]>(size_t(length));
        std::copy(data, data + length, node.data.get());
        node.length = length;
        m_pendingBytes += length;
        m_pending.push_back(std::move(node));
    }
    if (failed)
        m_closeRequested = true;
    ring.unlock();
    notify();
}

// The download's end: the stream's size is the total, and a reader already there has reached
// the end. Called with the ring lock released.
void ProgressiveMediaReader::storeEnd()
{
    int64_t size = 0;
    int64_t position = 0;
    bool sized = false;
    bool positioned = false;
    {
        std::lock_guard<foundation::PlatformCriticalSection> streamGuard(m_streamLock);
        if (!m_stream)
            return;
        m_stream->lock(false);
        sized = m_stream->size(size);
        // The reader's place is its saved position (0 before its first read): the shared
        // position stands wherever the last write left it.
        position = std::max<int64_t>(m_stream->savedPosition(), 0);
        positioned = true;
        m_stream->unlock(false);
    }
    std::lock_guard<foundation::PlatformCriticalSection> guard(m_ringLock);
    if (!sized) {
        m_closeRequested = true;
        return;
    }
    m_totalKnown = true;
    bool changed = m_totalLength != size;
    m_totalLength = size;
    m_storedBytes = size;
    if (changed && (!positioned || position >= size))
        m_statusFlags |= kReaderEndReached;
}

// Writes pending downloaded blocks into the stream, at most as many as the ring has free slots,
// so that the thread comes back to its messages between writes. True when blocks remain.
bool ProgressiveMediaReader::drain(bool fromFeed)
{
    if (!m_stream || !m_stream->isOpen())
        return !m_pending.empty();
    uint32_t budget = std::max<uint32_t>(freeSlots(), 1);
    while (budget-- && !m_pending.empty() && !m_handedOver) {
        PendingNode node = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        m_pendingBytes -= node.length;
        if (!fromFeed)
            m_ringLock.unlock();
        if (!node.data) {
            storeEnd();
        } else {
            int64_t size = 0;
            bool written;
            {
                std::lock_guard<foundation::PlatformCriticalSection> streamGuard(m_streamLock);
                written = m_stream && appendToStream(*m_stream, node.data.get(), node.length, size);
            }
            std::lock_guard<foundation::PlatformCriticalSection> guard(m_ringLock);
            if (written)
                m_storedBytes = size;
            else
                m_closeRequested = true;
        }
        if (!fromFeed)
            m_ringLock.lock();
    }
    return !m_pending.empty();
}

// Reader thread.

void ProgressiveMediaReader::threadEntry(void* data)
{
    static_cast<ProgressiveMediaReader*>(data)->run();
}

void ProgressiveMediaReader::run()
{
    m_files = std::make_unique<foundation::CTFileManager>();
    for (;;) {
        m_thread.waitIfSuspended();
        bool mayWait = true;
        m_ringLock.lock();
        bool more = drain(false);
        if (m_handedOver) {
            m_ringLock.unlock();
            break;
        }
        iterate(mayWait);
        m_ringLock.unlock();
        if (more || !mayWait)
            continue;
        if (m_thread.isStopRequested())
            break;
        m_wakeEvent.wait(foundation::PlatformEvent::kWaitForever);
    }
    std::lock_guard<foundation::PlatformCriticalSection> streamGuard(m_streamLock);
    m_producer->open(nullptr, -1);
    m_retired.clear();
    m_stream.reset();
    m_files.reset();
}

// One turn of the loop, entered and left with the ring lock held.
void ProgressiveMediaReader::iterate(bool& mayWait)
{
    if (!m_retired.empty()) {
        std::lock_guard<foundation::PlatformCriticalSection> streamGuard(m_streamLock);
        m_producer->open(nullptr, -1);
        m_retired.clear();
    }
    if (!flushHeldBack())
        return;
    if (m_statusFlags & kReaderEndReached) {
        m_producer->endOfMedia();
        ringStaged(m_ringGeneration);
    }
    if ((m_statusFlags & kReaderOpenPending) && beginOpen()) {
        mayWait = false;
        return;
    }
    if (!m_stream || !m_stream->isOpen() || m_statusFlags & kReaderOpenPending)
        return;

    m_producer->setTotalLength(m_totalLength);
    if (m_producer->containerKind() == ContainerKind::None && !m_producer->recognitionFailed()) {
        m_ringLock.unlock();
        uint32_t status = m_producer->recognise(&m_handedOver);
        m_ringLock.lock();
        m_statusFlags |= status;
        m_aacPrimingUs = m_producer->aacPrimingMicroseconds();
    }
    if (m_producer->containerKind() == ContainerKind::Mp4) {
        m_ringLock.unlock();
        m_producer->scanXmp(&m_handedOver);
        m_ringLock.lock();
    }

    m_producer->beginIteration();
    if (m_statusFlags & kReaderSeekPending) {
        int32_t target = m_seekTargetMs;
        uint32_t generation = m_seekGeneration;
        clearRingLocked();
        uint32_t ringGeneration = m_ringGeneration;
        m_ringLock.unlock();
        if (target == 0)
            m_engine.rewindProgressive();
        bool settled = m_producer->seek(target);
        m_ringLock.lock();
        ringStaged(ringGeneration);
        // A newer request made meanwhile keeps the seek pending.
        if (settled && generation == m_seekGeneration)
            m_statusFlags &= ~kReaderSeekPending;
        // A settled seek leaves messages to produce from its new place.
        if (settled || m_producer->produced())
            mayWait = false;
    } else if (m_producer->containerKind() != ContainerKind::None
        && freeSlots() > m_producer->pendingTextCount() + 1) {
        uint32_t ringGeneration = m_ringGeneration;
        m_ringLock.unlock();
        m_producer->produce();
        m_ringLock.lock();
        ringStaged(ringGeneration);
        if (m_producer->produced())
            mayWait = false;
    }
    uint32_t status = m_producer->endIteration();
    if (status & kReaderEndReached)
        m_statusFlags |= kReaderEndReached;
    if (status & kReaderSeekInvalid) {
        m_invalidSeekTimeMs = m_producer->invalidSeekTimeMs();
        m_statusFlags = (m_statusFlags | kReaderSeekInvalid) & ~kReaderSeekPending;
    }
    if (status & kReaderSeekNotify)
        m_statusFlags |= kReaderSeekNotify;
}

// Starts the play asked for by `open`, under the ring lock. True when the thread should come
// back at once (after a pause) rather than go on with this turn.
bool ProgressiveMediaReader::beginOpen()
{
    m_statusFlags &= ~kReaderOpenPending;
    switch (m_source.kind) {
    case ReaderSource::Kind::LocalFile: {
        auto stream = std::make_unique<MediaFileStream>(
            foundation::GlimtFileString::GlimtFileStringUTF8(m_source.path.c_str()), m_files.get());
        m_ringLock.unlock();
        int64_t size = 0;
        bool opened = stream->open() && stream->size(size);
        m_ringLock.lock();
        if (!opened) {
            m_statusFlags |= kReaderStreamNotFound;
            m_ringLock.unlock();
            foundation::sleepMilliseconds(kOpenRetryMs);
            m_ringLock.lock();
            return true;
        }
        {
            std::lock_guard<foundation::PlatformCriticalSection> streamGuard(m_streamLock);
            m_stream = std::move(stream);
        }
        m_totalLength = m_storedBytes = size;
        m_totalKnown = true;
        m_producer->open(m_stream.get(), size);
        return false;
    }
    case ReaderSource::Kind::Download:
        if (!m_stream || !m_stream->isOpen()) {
            m_statusFlags |= kReaderOpenPending;
            m_ringLock.unlock();
            foundation::sleepMilliseconds(kOpenRetryMs);
            m_ringLock.lock();
            return true;
        }
        m_producer->open(m_stream.get(), m_totalLength);
        return false;
    case ReaderSource::Kind::Other:
        return false;
    }
    return false;
}

// Main thread.

bool ProgressiveMediaReader::deliverStatus(const char* code, const char* level, const std::string& details)
{
    ++m_refCount;
    m_engine.reportReaderStatus(code, level, details);
    if (--m_refCount == 0) {
        delete this;
        return false;
    }
    return true;
}

void ProgressiveMediaReader::moveMessages()
{
    ReaderPlayBuffer& buffer = m_engine.playBuffer();
    uint32_t target = buffer.bufferTimeMs();
    uint32_t limit = std::max(m_engine.minProgressiveBufferMs(), target);
    bool audio = m_engine.hasAudioFormat();
    uint32_t moved = 0;
    bool queued = false;
    for (; moved < kMovesPerFrame; ++moved) {
        uint32_t buffered = buffer.bufferedLength(false);
        buffer.lockBuffer();
        bool audioEnough = !audio
            || (buffer.queuedDuration(MediaKind::Audio) >= target && buffer.hasQueued(MediaKind::Audio));
        if (audioEnough && buffered > limit && buffered != 0xFFFFFFFFu && !buffer.isDraining()) {
            buffer.unlockBuffer();
            break;
        }
        std::unique_ptr<MediaTag> message = takeFromRing();
        if (!message) {
            buffer.unlockBuffer();
            break;
        }
        if (isPlayableType(message->type())) {
            buffer.queue(std::move(message), false);
            queued = true;
        }
        buffer.unlockBuffer();
    }
    if (moved == kMovesPerFrame || queued)
        notify();
}

void ProgressiveMediaReader::serviceStatus()
{
    uint32_t flags;
    bool close;
    uint32_t invalidMs;
    {
        std::lock_guard<foundation::PlatformCriticalSection> guard(m_ringLock);
        close = m_closeRequested;
        m_closeRequested = false;
        if (m_readIndex == m_writeIndex && m_statusFlags == 0 && !close)
            return;
        flags = m_statusFlags;
        invalidMs = m_invalidSeekTimeMs;
        m_statusFlags &= ~kReportedBits;
    }
    if (close)
        m_engine.closeStream();

    std::string invalidTime = secondsText(invalidMs);
    if (flags & kReaderSeekPending) {
        // A seek still runs: its outcome and the start go out, no message moves.
        if ((flags & kReaderPlayStart) && !deliverStatus("NetStream.Play.Start", "status"))
            return;
        if ((flags & kReaderStreamNotFound) && !deliverStatus("NetStream.Play.StreamNotFound", "error"))
            return;
        if ((flags & kReaderSeekInvalid) && !deliverStatus("NetStream.Seek.InvalidTime", "error", invalidTime))
            return;
        if ((flags & kReaderSeekNotify) && !deliverStatus("NetStream.Seek.Notify", "status"))
            return;
        notify();
        return;
    }

    bool endDue = false;
    ReaderPlayBuffer& buffer = m_engine.playBuffer();
    if (buffer.bufferTimeMs() != 0) {
        moveMessages();
        bool test = false;
        buffer.lockBuffer();
        {
            std::lock_guard<foundation::PlatformCriticalSection> guard(m_ringLock);
            if (m_statusFlags != 0) {
                test = true;
                // The end the reader reached before a seek it has not taken up yet is no end of
                // the play: the seek reads again from its new place. A start the reader raised
                // after the flags above were taken goes out first, at the next service: the end
                // waits for it, so that a short file never reports its stop before its start.
                if ((m_statusFlags & kReaderEndReached) && !(m_statusFlags & (kReaderSeekPending | kReaderPlayStart))) {
                    uint32_t buffered = buffer.bufferedLength(true);
                    if (m_readIndex == m_writeIndex && m_heldBack.empty()) {
                        buffer.drain();
                        if (buffered == 0) {
                            m_statusFlags &= ~kReaderEndReached;
                            endDue = true;
                            test = false;
                        }
                    }
                }
            }
        }
        buffer.unlockBuffer();
        if (test)
            buffer.testFull();
    }

    // The reader stays alive across the deliveries even when a handler releases the stream;
    // a release during them ends the sequence.
    if ((flags & kReaderPlayStart) && !deliverStatus("NetStream.Play.Start", "status"))
        return;
    if ((flags & kReaderStreamNotFound) && !deliverStatus("NetStream.Play.StreamNotFound", "error"))
        return;
    if ((flags & kReaderSeekInvalid) && !deliverStatus("NetStream.Seek.InvalidTime", "error", invalidTime))
        return;
    if ((flags & kReaderSeekNotify) && !deliverStatus("NetStream.Seek.Notify", "status"))
        return;
    if (endDue) {
        if (m_contentVersion <= kFlushBeforeStopVersion && !deliverStatus("NetStream.Buffer.Flush", "status"))
            return;
        if (!deliverStatus("NetStream.Play.Stop", "status"))
            return;
    }
    if ((flags & kReaderStructureInvalid) && !deliverStatus("NetStream.Play.FileStructureInvalid", "status"))
        return;
    if ((flags & kReaderNoSupportedTrack) && !deliverStatus("NetStream.Play.NoSupportedTrackFound", "status"))
        return;
}

void ProgressiveMediaReader::serviceDataOnly()
{
    ReaderPlayBuffer& buffer = m_engine.playBuffer();
    if (ringEmpty() || buffer.bufferTimeMs() == 0)
        return;
    for (uint32_t i = 0; i < kMovesPerFrame; ++i) {
        std::unique_ptr<MediaTag> message = takeFromRing();
        if (!message)
            break;
        if (isScriptDataType(message->type())) {
            buffer.queueData(std::move(message));
            m_engine.wakeDataFeeder();
            m_dataMarkerSent = false;
        } else if (message->timestamp() != 0 && !m_dataMarkerSent) {
            // Media the data-only engine skips still moves its clock: an empty data message at 0.
            auto marker = std::make_unique<MediaTag>(0);
            marker->setType(netconn::MessageType::Amf0Data);
            buffer.queueData(std::move(marker));
            m_dataMarkerSent = true;
        }
        notify();
    }
}

} // namespace media
