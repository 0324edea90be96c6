#pragma once

// The object that plays a media file by URL for a net stream on a "null" connection: the bytes
// of a local file or of a progressive download in a `MediaByteStream`, a thread that cuts them
// into media messages (`MediaMessageProducer`), a ring through which the messages reach the main
// thread, and the status machine that turns the thread's findings into the stream's status
// events. Three parties use it at once: the download's data callbacks (`feed`), the reader
// thread, and the main thread (`open`, seek requests, `serviceStatus`).

#include "media/streams/MediaMessageProducer.h"
#include "net/connections/rtmp/MediaTag.h"

#include "foundation/threads/PlatformThreads.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace foundation {
class CTFileManager;
}

namespace media {

class MediaByteStream;

// The play buffer as the reader fills it: the engine's buffer implements it.
class ReaderPlayBuffer {
public:
    virtual void lockBuffer() = 0;
    virtual void unlockBuffer() = 0;
    virtual uint32_t bufferTimeMs() = 0;
    // Milliseconds buffered; 0xFFFFFFFF stands for "unknown".
    virtual uint32_t bufferedLength(bool includePlayHead) = 0;
    virtual uint32_t queuedDuration(netconn::MediaKind kind) = 0;
    virtual bool hasQueued(netconn::MediaKind kind) = 0;
    virtual bool isDraining() = 0;
    virtual void queue(std::unique_ptr<netconn::MediaTag> message, bool forced) = 0;
    virtual void queueData(std::unique_ptr<netconn::MediaTag> message) = 0;
    virtual void drain() = 0;
    // Runs the test that ends buffering once enough is in.
    virtual void testFull() = 0;

protected:
    ~ReaderPlayBuffer() = default;
};

// Where a URL's bytes come from, as the engine's player resolved it (its URL mapping and the
// file path of a local URL).
struct ReaderSource {
    enum class Kind { LocalFile, Download, Other };
    Kind kind { Kind::Other };
    // The URL after the player's mapping; the local path for a local file.
    std::string url;
    std::string path;
};

// What the reader reaches of the net stream engine it serves.
class ProgressiveReaderEngine {
public:
    // A status event for the stream's script object; details may be empty.
    virtual void reportReaderStatus(const char* code, const char* level, const std::string& details) = 0;
    // The download failed to store its bytes: the stream closes.
    virtual void closeStream() = 0;
    virtual void wakeDataFeeder() = 0;
    virtual ReaderSource resolveSource(const std::string& url) = 0;
    // A seek to the start: the engine forgets what it played (called on the reader thread).
    virtual void rewindProgressive() = 0;
    // False when the stream has no audio format at all.
    virtual bool hasAudioFormat() = 0;
    virtual uint32_t minProgressiveBufferMs() = 0;
    virtual ReaderPlayBuffer& playBuffer() = 0;

protected:
    ~ProgressiveReaderEngine() = default;
};

class ProgressiveMediaReader final : private MediaMessageSink {
public:
    static constexpr uint32_t kRingSize = 256;
    static constexpr int32_t kThreadId = 102;
    // Downloaded blocks this large, or pending bytes reaching it, are written by the feed itself.
    static constexpr uint64_t kDirectWriteBytes = 0x4000000;

    // Starts the reader thread at once. amf3Data: the script-data messages made are AMF3 data.
    ProgressiveMediaReader(ProgressiveReaderEngine& engine, bool amf3Data, int32_t contentVersion);

    // The engine's reference goes; the reader is destroyed once no status delivery holds it.
    void release();

    // A new play of a URL; the ring starts empty.
    bool open(const std::string& url);
    // Before a seek request: the engine clears the ring, then asks for the seek.
    void clearRing();
    void requestSeek(int32_t targetMs);
    // A block of downloaded bytes (download side); data null once the download completed.
    void feed(const uint8_t* data, uint64_t length, int64_t contentLength);

    // Once per frame on the main thread: moves messages into the play buffer and reports.
    void serviceStatus();
    // Once per frame for an engine that takes script data only.
    void serviceDataOnly();

    uint32_t statusFlags();
    int64_t totalLength();
    int64_t storedBytes();
    // The downloaded bytes held in memory: those waiting to be written to the temporary file,
    // or the whole download when it is kept in memory.
    uint64_t memoryBytes();
    bool ringEmpty();
    // The AAC priming of the file played (`MediaMessageProducer::aacPrimingMicroseconds`), known
    // once the reader recognised it; 0 before and for files without one.
    int64_t aacPrimingMicroseconds();

private:
    struct PendingNode {
        std::unique_ptr<uint8_t[]> data;
        uint64_t length { 0 };
    };

    ~ProgressiveMediaReader() override;

    // The producer's messages: into the ring while a slot stays free, else held back in order
    // until the main thread makes room.
    void put(std::unique_ptr<netconn::MediaTag> message) override;
    // Moves what the producer staged into the ring, under the ring lock.
    void ringStaged(uint32_t generation);
    bool flushHeldBack();
    uint32_t freeSlots() const;
    std::unique_ptr<netconn::MediaTag> takeFromRing();
    void clearRingLocked();

    void notify();
    bool drain(bool fromFeed);
    void storeEnd();
    bool beginOpen();
    static void threadEntry(void* data);
    void run();
    void iterate(bool& mayWait);

    void moveMessages();
    // False when the reader was destroyed by the delivery.
    bool deliverStatus(const char* code, const char* level, const std::string& details = std::string());

    ProgressiveReaderEngine& m_engine;
    bool m_amf3Data;
    int32_t m_contentVersion;

    foundation::TSafeThread m_thread { kThreadId };
    foundation::PlatformEvent m_wakeEvent { &m_thread };
    volatile uint8_t m_handedOver { 0 };

    // Guards the ring indices, the status flags, the pending list and the held-back messages.
    foundation::PlatformCriticalSection m_ringLock;
    std::unique_ptr<netconn::MediaTag> m_ring[kRingSize];
    uint32_t m_writeIndex { 0 };
    uint32_t m_readIndex { 0 };
    std::vector<std::unique_ptr<netconn::MediaTag>> m_heldBack;
    // Counts clears of the ring, so that messages made before one never land after it.
    uint32_t m_ringGeneration { 0 };
    // The producer's messages of the current step; the reader thread's own.
    std::vector<std::unique_ptr<netconn::MediaTag>> m_staged;

    std::string m_url;
    ReaderSource m_source;
    std::unique_ptr<MediaByteStream> m_stream;
    // Streams of earlier plays, destroyed by the thread, which may still be reading them.
    std::vector<std::unique_ptr<MediaByteStream>> m_retired;
    // Guards the stream's creation and destruction against the feed.
    foundation::PlatformCriticalSection m_streamLock;
    bool m_tempFileMode { false };
    std::vector<PendingNode> m_pending;
    uint64_t m_pendingBytes { 0 };

    uint32_t m_statusFlags { 0 };
    int32_t m_seekTargetMs { 0 };
    // Counts seek requests, so that a seek finished on the thread never settles a newer one.
    uint32_t m_seekGeneration { 0 };
    // A write of downloaded bytes failed: the main thread closes the stream.
    bool m_closeRequested { false };
    int64_t m_totalLength { -1 };
    int64_t m_storedBytes { 0 };
    bool m_totalKnown { false };
    uint32_t m_invalidSeekTimeMs { 0 };
    int64_t m_aacPrimingUs { 0 };
    uint32_t m_refCount { 1 };
    bool m_dataMarkerSent { false };

    // The download side's file service (for the temporary file) and the reader thread's own.
    std::unique_ptr<foundation::CTFileManager> m_feedFiles;
    std::unique_ptr<foundation::CTFileManager> m_files;
    std::unique_ptr<MediaMessageProducer> m_producer;
};

} // namespace media
