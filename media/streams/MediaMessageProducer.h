#pragma once

// What the progressive reader's thread does with a file's bytes: recognises the container, cuts
// a stream file (QBZ) into its tags or turns the samples of an MP4 file into the same media
// messages, keeps a seek index as it reads, carries out seeks, and inserts the decoder
// configurations and end-of-sequence messages the decoders need after a seek or at the end.
// Messages go to a sink (the reader's ring). The stream is read with position handling
// (lock(true) ... unlock(true)), so bytes appended at the end never move the reader's place; a
// short read is never an error: the same tag or sample is tried again once more bytes are in.

#include "media/streams/Mp4Messages.h"
#include "media/streams/Mp4Parser.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace netconn {
class MediaTag;
}

namespace media {

class MediaByteStream;

// The reader's status bits: what the thread asks the main thread to report.
enum ReaderStatus : uint32_t {
    kReaderOpenPending = 0x1,
    kReaderSeekPending = 0x4,
    kReaderPlayStart = 0x8,
    kReaderEndReached = 0x10,
    kReaderStreamNotFound = 0x20,
    kReaderSeekInvalid = 0x40,
    kReaderSeekNotify = 0x80,
    kReaderStructureInvalid = 0x100,
    kReaderNoSupportedTrack = 0x200,
    kReaderHandOver = 0x400,
};

enum class ContainerKind : uint32_t {
    None = 0,
    Qbz = 1,
    Mp4 = 2,
};

class MediaMessageSink {
public:
    virtual ~MediaMessageSink() = default;
    virtual void put(std::unique_ptr<netconn::MediaTag> message) = 0;
};

// One tag of a stream file read so far.
struct TagIndexEntry {
    int32_t timestamp;
    int64_t position;
    uint16_t keyFrame;
    uint16_t configKind; // kMp4AvcConfig, kMp4AacConfig or 0.
};

class MediaMessageProducer {
public:
    static constexpr size_t kMaxPendingText = 64;

    // amf3Data: script-data messages made here are AMF3 data (type 15), else AMF0 data (18).
    MediaMessageProducer(MediaMessageSink& sink, bool amf3Data, int32_t contentVersion);
    ~MediaMessageProducer();

    // A new play of a file: the container is recognised again and the index starts empty.
    void open(MediaByteStream* stream, int64_t totalLength);
    void setTotalLength(int64_t totalLength) { m_totalLength = totalLength; }

    // Status bits to raise (kReaderPlayStart, or a failure); 0 while more bytes are needed.
    uint32_t recognise(const volatile uint8_t* cancel);
    bool recognitionFailed() const { return m_recognitionFailed; }
    ContainerKind containerKind() const { return m_containerKind; }
    // An MP4 file's AAC priming (`Mp4Parser::aacPrimingMicroseconds`) once its movie box is read;
    // 0 for other files.
    int64_t aacPrimingMicroseconds() const;
    // Looks for an MP4 file's XMP packet until it is found or known to be absent.
    void scanXmp(const volatile uint8_t* cancel);

    // One iteration of the reader's loop: begin, then either seek or produce, then end, which
    // answers the status bits the iteration raised.
    void beginIteration();
    void produce();
    // True when the seek is settled (done or invalid); false keeps it pending.
    bool seek(int32_t targetMs);
    uint32_t endIteration();
    // At the end of the media: an owed AVC end of sequence of a stream file.
    void endOfMedia();

    bool produced() const { return m_producedTimestamp != -1; }
    size_t pendingTextCount() const { return m_pendingTextCount; }
    uint32_t invalidSeekTimeMs() const { return m_invalidSeekTimeMs; }
    const std::vector<TagIndexEntry>& tagIndex() const { return m_tagIndex; }
    const std::vector<Mp4Sample>& sampleIndex() const { return m_sampleIndex; }

private:
    bool atEnd();
    // Every byte of the stream is present: its length is known and reached.
    bool wholeStreamHeld();
    void produceTag();
    void produceSample();
    bool seekTags(int32_t target);
    bool seekSamples(int32_t target);
    bool readTagForward();
    void insertConfigurations(int32_t time);
    std::unique_ptr<netconn::MediaTag> sampleMessage(const Mp4Sample& sample, uint32_t timestamp);
    std::unique_ptr<netconn::MediaTag> scriptMessage(const Mp4Message& bytes, uint32_t timestamp);
    // Reads n bytes at the stream's position into the message after its first `at` bytes.
    bool readInto(netconn::MediaTag& message, uint32_t at, uint32_t n);
    void put(std::unique_ptr<netconn::MediaTag> message);
    uint8_t scriptType() const;

    MediaMessageSink& m_sink;
    bool m_amf3Data;
    int32_t m_contentVersion;
    MediaByteStream* m_stream { nullptr };
    int64_t m_totalLength { -1 };

    ContainerKind m_containerKind { ContainerKind::None };
    bool m_recognitionFailed { false };
    bool m_readError { false };
    bool m_videoSeen { false };
    uint32_t m_lastVideoCodec { 0 };
    bool m_eosPending { false };
    uint32_t m_eosTimestamp { 0 };
    bool m_emitConfig { false };
    std::vector<TagIndexEntry> m_tagIndex;
    std::vector<Mp4Sample> m_sampleIndex;
    int32_t m_nextIndex { 0 };
    // Timed-text and image samples replayed after a seek, one per track.
    const Mp4Sample* m_pendingText[kMaxPendingText] {};
    size_t m_pendingTextCount { 0 };
    std::unique_ptr<Mp4Parser> m_parser;
    std::unique_ptr<XmpScanner> m_xmp;
    bool m_xmpScanPending { true };
    bool m_metadataPending { true };
    // The metadata of the first sample goes once per play or seek to the start, however often
    // that sample's read is retried.
    bool m_metadataSent { false };
    uint32_t m_invalidSeekTimeMs { 0 };

    int32_t m_producedTimestamp { -1 };
    int64_t m_tagPosition { 0 };
    uint16_t m_producedKeyFrame { 0 };
    uint16_t m_producedConfigKind { 0 };
    bool m_endReached { false };
    bool m_seekInvalid { false };
    bool m_seekNotify { false };
};

} // namespace media
