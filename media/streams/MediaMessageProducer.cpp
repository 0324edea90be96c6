/*
 * Turns a tag-based stream file or an MP4 file, read through a MediaByteStream, into timestamped
 * messages for a sink. After open, recognise settles the container kind from the first bytes;
 * until it does, produce and seek do nothing useful. A turn runs from beginIteration, which clears
 * the turn's results, through produce or seek, to endIteration, which reports them as status bits
 * and advances m_nextIndex. MP4 samples are all indexed at recognition, while the tag index grows
 * as tags are read. The reader's place survives between turns as the stream's saved position.
 */
#include "media/streams/MediaMessageProducer.h"

#include "media/streams/MediaByteStream.h"
#include "media/streams/MessageQueue.h"
#include "net/connections/rtmp/MediaTag.h"

#include <algorithm>
#include <cstring>

namespace media {

namespace {

using netconn::MediaTag;
using netconn::MessageType;

constexpr uint8_t kAudio = uint8_t(MessageType::Audio);
constexpr uint8_t kVideo = uint8_t(MessageType::Video);
constexpr uint8_t kFilteredAudio = uint8_t(MessageType::FilteredAudio);
constexpr uint8_t kFilteredVideo = uint8_t(MessageType::FilteredVideo);
// Compared with the low four bits of the first video byte; kAacFormat is compared with the high
// four bits of the first audio byte.
constexpr uint32_t kAvcCodec = 7;
constexpr uint32_t kAacFormat = 0xA;
// Content of this version and later reports seeks as they settle.
constexpr int32_t kSeekNotifyVersion = 8;
// The last content version that gets no end-of-sequence message from endOfMedia; the message
// starts with version 11.
constexpr int32_t kEndOfSequenceVersion = 10;
// A stream file's header: signature, version, flags and the data offset.
constexpr uint32_t kQbzHeaderSize = 9;

// Bytes 00 01 2C with n = 3 give 300. The result holds 32 bits, so n must not exceed 4 or the
// leading bytes are shifted out.
uint32_t bigEndian(const uint8_t* bytes, int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Which decoder configuration a tag of a stream file carries, from its type and first two payload
// bytes: an AAC sequence header, an AVC sequence header, or none.
uint16_t configKindOf(uint8_t type, const uint8_t* head, uint32_t dataSize)
{
    // The payload is not touched before this check, so an empty or one-byte payload may be passed
    // in.
    if (dataSize < 2)
        return 0;
    // Bytes AF 00 are a configuration, since 0xAF >> 4 is 0xA and the second byte is 0; AF 01 is
    // ordinary audio and yields 0.
    if ((type == kAudio || type == kFilteredAudio) && head[0] >> 4 == kAacFormat && head[1] == 0)
        return kMp4AacConfig;
    if ((type == kVideo || type == kFilteredVideo) && (head[0] & 0xF) == kAvcCodec && head[1] == kAvcSequenceHeader)
        return kMp4AvcConfig;
    return 0;
}

// The position i with index[i] <= target < index[i + 1], or 0 when target is at or before the
// first.
template <typename Entries, typename TimeOf> size_t searchTime(const Entries& entries, int32_t target, TimeOf timeOf)
{
    // With times 0, 40, 80 and target 50, middle 1 raises low to 1, middle 2 lowers high to 2, and
    // 1 is returned. In a run of equal times the last one is found, so callers that want the first
    // must step back. An empty index also returns 0, so emptiness has to be checked before the
    // result is used.
    size_t low = 0;
    size_t high = entries.size();
    while (high - low > 1) {
        size_t middle = (low + high) / 2;
        if (timeOf(entries[middle]) <= target)
            low = middle;
        else
            high = middle;
    }
    return low;
}

} // namespace

MediaMessageProducer::MediaMessageProducer(MediaMessageSink& sink, bool amf3Data, int32_t contentVersion)
    : m_sink(sink)
    , m_amf3Data(amf3Data)
    , m_contentVersion(contentVersion)
{
}

MediaMessageProducer::~MediaMessageProducer() = default;

uint8_t MediaMessageProducer::scriptType() const
{
    return uint8_t(m_amf3Data ? MessageType::Amf3Data : MessageType::Amf0Data);
}

// Only the pointer is kept, so the stream must outlive its use here. A totalLength of zero or less
// stands for an unknown length: wholeStreamHeld then stays false, and atEnd is true only when the
// position cannot be told.
void MediaMessageProducer::open(MediaByteStream* stream, int64_t totalLength)
{
    m_stream = stream;
    m_totalLength = totalLength;
    m_eosPending = false;
    m_containerKind = ContainerKind::None;
    m_recognitionFailed = false;
    m_videoSeen = false;
    m_emitConfig = false;
    m_tagIndex.clear();
    m_sampleIndex.clear();
    m_nextIndex = 0;
    m_pendingTextCount = 0;
    // These slots point into m_sampleIndex, so they must not survive the clearing of that index.
    std::fill(std::begin(m_pendingText), std::end(m_pendingText), nullptr);
    m_xmpScanPending = true;
    m_metadataPending = true;
    m_metadataSent = false;
}

void MediaMessageProducer::put(std::unique_ptr<MediaTag> message)
{
    // Message builders return null on failure, and dropping null here spares their callers a
    // check.
    if (message)
        m_sink.put(std::move(message));
}

bool MediaMessageProducer::wholeStreamHeld()
{
    int64_t size = 0;
    return m_totalLength > 0 && m_stream->size(size) && size >= m_totalLength;
}

bool MediaMessageProducer::atEnd()
{
    int64_t position = 0;
    // The end is measured against the expected length, not the bytes stored so far, so running out
    // of downloaded data is not an end. A failed tell counts as the end.
    return !m_stream->tell(position) || (m_totalLength > 0 && position >= m_totalLength);
}

int64_t MediaMessageProducer::aacPrimingMicroseconds() const
{
    return m_containerKind == ContainerKind::Mp4 && m_parser ? m_parser->aacPrimingMicroseconds() : 0;
}

// A result of 0 while m_recognitionFailed is unset means undecided, and the call can be repeated
// when more bytes are in. A definite failure sets that flag, after which the result stays 0
// without touching the stream.
uint32_t MediaMessageProducer::recognise(const volatile uint8_t* cancel)
{
    if (m_recognitionFailed || !m_stream)
        return 0;
    MediaByteStream& stream = *m_stream;
    uint8_t head[8];
    uint64_t count = 0;
    int64_t position = 0;
    int64_t size = 0;
    // Looks at the head without restoring or saving the reader's position; the branches below set
    // the reader's place themselves.
    stream.lock(false);
    bool enough = stream.size(size) && size >= 8 && stream.seek(0, kSeekAbsolute, position)
        && stream.read(head, 8, count) && count == 8;
    stream.unlock(false);
    if (!enough)
        return 0;

    if (!std::memcmp(head, "QBZ", 3)) {
        // The signature, the flags, the header size, then the first previous-tag size: the
        // reader's place is then the first tag.
        uint8_t sizeBytes[4];
        uint8_t previous[4];
        stream.lock(true);
        bool sized = stream.seek(5, kSeekAbsolute, position) && stream.read(sizeBytes, 4, count) && count == 4;
        // A data offset inside the 9-byte header would read the header again as tags.
        if (sized && bigEndian(sizeBytes, 4) < kQbzHeaderSize) {
            stream.unlock(false);
            m_recognitionFailed = true;
            return kReaderStructureInvalid;
        }
        // For a data offset of 9 the previous-tag size occupies bytes 9 to 12, and the reader's
        // place is saved at 13, the first tag's header.
        bool read = sized && stream.seek(int64_t(bigEndian(sizeBytes, 4)), kSeekAbsolute, position)
            && stream.read(previous, 4, count) && count == 4;
        if (!read) {
            // With every byte of the file here, a first tag that is not there never comes.
            bool never = sized && wholeStreamHeld();
            stream.unlock(false);
            if (!never)
                return 0;
            m_recognitionFailed = true;
            return kReaderStructureInvalid;
        }
        stream.unlock(true);
        m_containerKind = ContainerKind::Qbz;
        return kReaderPlayStart;
    }
    // An MP4 file starts with a box whose first four bytes are its size and whose next four are
    // its type, hence the comparison from byte 4.
    if (!std::memcmp(head + 4, "wide", 4) || !std::memcmp(head + 4, "moov", 4) || !std::memcmp(head + 4, "ftyp", 4)) {
        // The parser is created once and kept, so an attempt that ends without success or failure
        // is taken up again by the same object on the next call.
        if (!m_parser)
            m_parser = std::make_unique<Mp4Parser>();
        if (!m_xmp)
            m_xmp = std::make_unique<XmpScanner>();
        stream.lock(true);
        bool parsed = m_parser->parse(stream, cancel, m_totalLength);
        stream.unlock(true);
        if (!parsed) {
            if (!m_parser->failed())
                return 0;
            m_recognitionFailed = true;
            return kReaderStructureInvalid;
        }
        m_containerKind = ContainerKind::Mp4;
        m_nextIndex = 0;
        m_sampleIndex.clear();
        // Copies the samples into one list ahead of playback, so a seek can search the whole file
        // by time without reading it. The loop also stops if the parser runs out before its stated
        // total.
        Mp4Sample sample;
        for (uint64_t i = 0; i < m_parser->totalSamples() && m_parser->nextSample(sample); ++i)
            m_sampleIndex.push_back(sample);
        if (m_sampleIndex.empty()) {
            m_recognitionFailed = true;
            return kReaderNoSupportedTrack;
        }
        return kReaderPlayStart;
    }
    // A playlist is played only by a platform player, which is not built: like any other
    // unknown data, the stream is not found.
    m_recognitionFailed = true;
    return kReaderStreamNotFound;
}

void MediaMessageProducer::scanXmp(const volatile uint8_t* cancel)
{
    // The MP4 test comes before any use of m_xmp, because recognise creates the scanner before it
    // sets that kind. Once the scan has found something or is done, later calls return here until
    // open raises the flag again.
    if (m_containerKind != ContainerKind::Mp4 || !m_xmpScanPending)
        return;
    m_stream->lock(true);
    bool found = m_xmp->scan(*m_stream, cancel, m_totalLength);
    m_stream->unlock(true);
    if (found || m_xmp->done())
        m_xmpScanPending = false;
}

void MediaMessageProducer::beginIteration()
{
    m_readError = false;
    // The value -1 means that nothing was produced. endIteration then leaves the index alone, so a
    // failed read or a completed jump does not count as a step forward.
    m_producedTimestamp = -1;
    m_producedKeyFrame = 0;
    m_producedConfigKind = 0;
    m_endReached = m_seekInvalid = m_seekNotify = false;
    // Taken before anything is read, so it is the offset of the tag's header, which endIteration
    // stores in the index as the place to seek back to.
    if (m_stream)
        m_tagPosition = m_stream->savedPosition();
}

void MediaMessageProducer::produce()
{
    if (m_containerKind == ContainerKind::Qbz)
        produceTag();
    else if (m_containerKind == ContainerKind::Mp4)
        produceSample();
}

uint32_t MediaMessageProducer::endIteration()
{
    uint32_t status = 0;
    if (m_endReached)
        status |= kReaderEndReached;
    if (m_seekInvalid)
        status |= kReaderSeekInvalid;
    if (m_seekNotify)
        status |= kReaderSeekNotify;
    if (m_producedTimestamp == -1)
        return status;
    // After a backward seek, tags are passed a second time and must not be added again. With 5
    // entries and m_nextIndex 2 nothing is added; with m_nextIndex 5 the tag becomes entry 5. This
    // keeps m_nextIndex equal to the entry of the next tag.
    if (m_containerKind == ContainerKind::Qbz && m_tagIndex.size() <= size_t(m_nextIndex))
        m_tagIndex.push_back({ m_producedTimestamp, m_tagPosition, m_producedKeyFrame, m_producedConfigKind });
    ++m_nextIndex;
    return status;
}

bool MediaMessageProducer::readInto(MediaTag& message, uint32_t at, uint32_t n)
{
    uint64_t count = 0;
    // A short read counts as a failure, so a message never goes out partly filled. With n of 0 no
    // read is made and only the buffer is checked.
    if (!message.data() || (n && (!m_stream->read(message.data() + at, n, count) || count != n))) {
        m_readError = true;
        return false;
    }
    return true;
}

// Delivers one whole tag or nothing. When bytes are still missing, the failure path leaves the
// saved position at the tag's header, so the next turn tries the same tag again.
void MediaMessageProducer::produceTag()
{
    MediaByteStream& stream = *m_stream;
    stream.lock(true);
    // Lets the end be reported on reaching it rather than on each later turn: after the last tag
    // the saved place is the end, this is true, and the short header read then reports nothing.
    bool wasAtEnd = atEnd();
    auto fail = [&] {
        if (!wasAtEnd && atEnd()) {
            m_endReached = true;
        } else if (!wasAtEnd && wholeStreamHeld()) {
            // A file cut short inside its last tag: every byte it will ever have is here, so
            // the play ends there. The reader's place moves to the end, so that later turns
            // find it at the end rather than reporting it again.
            int64_t end = 0;
            if (stream.seek(m_totalLength, kSeekAbsolute, end)) {
                m_endReached = true;
                stream.unlock(true);
                return;
            }
        }
        stream.unlock(false);
    };
    uint8_t header[MediaTag::kHeaderSize];
    uint64_t count = 0;
    int64_t position = 0;
    int64_t size = 0;
    if (!stream.read(header, sizeof header, count) || count != sizeof header || !stream.tell(position)
        || !stream.size(size))
        return fail();
    uint32_t dataSize = bigEndian(header + 1, 3);
    // The position is already past the header. With 500 bytes stored and the position at 311, 189
    // are available, so a 200-byte payload has to wait; testing first avoids allocating a message
    // for it.
    if (size - position < int64_t(dataSize))
        return fail();
    auto message = std::make_unique<MediaTag>(dataSize);
    message->setHeaderBytes(header);
    if (!message->reserve(dataSize) || !readInto(*message, 0, dataSize))
        return fail();
    uint8_t type = header[0];
    const uint8_t* data = message->data();
    m_producedConfigKind = configKindOf(type, data, dataSize);
    if (dataSize > 1 && (type == kVideo || type == kFilteredVideo))
        m_lastVideoCodec = data[0] & 0xF;
    uint8_t trailer[4];
    if (!stream.read(trailer, sizeof trailer, count) || count != sizeof trailer)
        return fail();
    if (atEnd()) {
        m_endReached = true;
        // The last tag may be audio, so the codec remembered from the latest video tag decides.
        // This must run before the video handling below, which withdraws the flag if the last tag
        // is itself an end of sequence.
        if (!m_eosPending && m_lastVideoCodec == kAvcCodec)
            m_eosPending = true;
    }
    stream.unlock(true);

    uint32_t timestamp = message->timestamp();
    m_producedTimestamp = int32_t(timestamp);
    if ((type == kVideo || type == kFilteredVideo) && dataSize > 0) {
        m_videoSeen = true;
        // The high four bits hold the frame type: 0x17 gives 1, a key frame, and 0x27 gives 2.
        m_producedKeyFrame = data[0] >> 4 == 1;
        uint32_t codec = data[0] & 0xF;
        if (codec == kAvcCodec && dataSize > 1) {
            if (data[1] == kAvcEndOfSequence)
                m_eosPending = false;
            else
                m_eosTimestamp = timestamp + 1;
        }
        // On the first key frame after a seek the decoder may lack its configuration, so it is
        // sent ahead of the frame. If that tag is itself a sequence header, nothing is inserted,
        // and the request is still cleared.
        if (m_emitConfig && m_producedKeyFrame) {
            if (codec == kAvcCodec && dataSize > 1 && data[1] == kAvcNalUnits)
                insertConfigurations(int32_t(timestamp));
            m_emitConfig = false;
        }
    }
    put(std::move(message));
}

std::unique_ptr<MediaTag> MediaMessageProducer::scriptMessage(const Mp4Message& bytes, uint32_t timestamp)
{
    auto message = std::make_unique<MediaTag>(uint32_t(bytes.size()));
    if (!message->data() || !message->reserve(uint32_t(bytes.size())))
        return nullptr;
    message->setType(scriptType());
    message->setTimestamp(timestamp);
    if (!bytes.empty())
        std::memcpy(message->data(), bytes.data(), bytes.size());
    return message;
}

// The message of one sample read at the stream's position; null on a short read.
std::unique_ptr<MediaTag> MediaMessageProducer::sampleMessage(const Mp4Sample& sample, uint32_t timestamp)
{
    // An MP4 sample holds bare codec data, so the leading bytes that a tag payload would carry are
    // built here and placed before the sample's bytes.
    uint8_t prefix[5] {};
    uint32_t prefixLength = 0;
    uint8_t type = 0;
    uint8_t frame = sample.frameKind ? 0x17 : 0x27;
    switch (sample.kind) {
    case kMp4ScriptAmf0:
    case kMp4ScriptAmf3:
        type = uint8_t(sample.kind == kMp4ScriptAmf0 ? MessageType::Amf0Data : MessageType::Amf3Data);
        break;
    case kMp4Vp6:
    case kMp4Vp6Alpha:
        type = kVideo;
        // A key frame gives 0x14, or 0x15 for the alpha kind; other frames give 0x24 or 0x25.
        prefix[0] = uint8_t((sample.frameKind ? 0x10 : 0x20) | (sample.kind == kMp4Vp6 ? 4 : 5));
        // The track keeps no picture adjustment: none is applied.
        prefix[1] = 0;
        prefixLength = 2;
        break;
    case kMp4Avc: {
        type = kVideo;
        // The signed offset is cut to 24 bits in two's complement: -40 becomes FF FF D8.
        uint32_t offset = uint32_t(sample.compositionOffset) & 0xFFFFFF;
        uint8_t avc[5] = { frame, kAvcNalUnits, uint8_t(offset >> 16), uint8_t(offset >> 8), uint8_t(offset) };
        std::memcpy(prefix, avc, sizeof avc);
        prefixLength = 5;
        break;
    }
    case kMp4AvcConfig:
    case kMp4AvcEndOfSequence: {
        type = kVideo;
        uint8_t avc[5] = { frame, sample.kind == kMp4AvcConfig ? kAvcSequenceHeader : kAvcEndOfSequence, 0, 0, 0 };
        std::memcpy(prefix, avc, sizeof avc);
        prefixLength = 5;
        break;
    }
    case kMp4Mp3:
        type = kAudio;
        prefix[0] = 0x2F;
        prefixLength = 1;
        break;
    case kMp4AacConfig:
    case kMp4Aac:
        type = kAudio;
        prefix[0] = 0xAF;
        prefix[1] = sample.kind == kMp4AacConfig ? 0 : 1;
        prefixLength = 2;
        break;
    default:
        return nullptr;
    }
    uint32_t length = prefixLength + sample.size;
    // Catches 32-bit wraparound: a size of 0xFFFFFFFE plus a 5-byte prefix gives 3, which is less
    // than the size.
    if (length < sample.size)
        return nullptr;
    auto message = std::make_unique<MediaTag>(length);
    if (!message->data() || !message->reserve(length))
        return nullptr;
    message->setType(type);
    message->setTimestamp(timestamp);
    std::memcpy(message->data(), prefix, prefixLength);
    if (!readInto(*message, prefixLength, sample.size))
        return nullptr;
    if (type == kVideo)
        m_videoSeen = true;
    return message;
}

// Delivers the sample at m_nextIndex, preceded by whatever is due before it: metadata, XMP data,
// texts or images held over from a seek, and decoder configurations. If the sample cannot be read,
// m_producedTimestamp stays -1 and the same sample is tried again.
void MediaMessageProducer::produceSample()
{
    if (size_t(m_nextIndex) >= m_sampleIndex.size())
        return;
    MediaByteStream& stream = *m_stream;
    stream.lock(true);
    bool wasAtEnd = atEnd();
    auto fail = [&] {
        if (!wasAtEnd && atEnd())
            m_endReached = true;
        stream.unlock(false);
    };
    if (m_nextIndex == 0 && !m_metadataSent) {
        put(scriptMessage(Mp4MessageWriter(*m_parser, m_amf3Data).buildMetaData(), 0));
        m_metadataSent = true;
    }
    // The scan may finish after playback has begun, so the data goes out with whichever sample
    // comes next, and again whenever playback is at the first sample.
    if (m_xmp->found() && (m_nextIndex == 0 || m_metadataPending)) {
        m_metadataPending = false;
        put(scriptMessage(buildXmpData(*m_xmp, m_amf3Data), 0));
    }
    const Mp4Sample& current = m_sampleIndex[size_t(m_nextIndex)];
    int64_t position = 0;
    if (m_pendingTextCount) {
        Mp4MessageWriter writer(*m_parser, m_amf3Data);
        // Texts and images from before the landing point are stamped with the current sample's
        // time: one from 2000 shown after landing at 4500 is sent with 4500. A slot is emptied
        // even if its read fails, so it is not tried again.
        for (const Mp4Sample*& slot : m_pendingText) {
            if (!slot)
                continue;
            std::vector<uint8_t> bytes(slot->size);
            uint64_t count = 0;
            if (stream.seek(int64_t(slot->fileOffset), kSeekAbsolute, position)
                && stream.read(bytes.data(), bytes.size(), count) && count == bytes.size()) {
                std::optional<Mp4Message> text = slot->kind == kMp4Text
                    ? writer.buildTextData(slot->trackIndex, bytes.data(), bytes.size())
                    : writer.buildImageData(slot->trackIndex, bytes.data(), bytes.size());
                if (text)
                    put(scriptMessage(*text, uint32_t(current.decodeTime)));
            }
            slot = nullptr;
        }
        m_pendingTextCount = 0;
    }
    bool video = current.kind == kMp4Avc || current.kind == kMp4AvcConfig || current.kind == kMp4AvcEndOfSequence;
    if (video && m_emitConfig && current.frameKind) {
        if (current.kind == kMp4Avc)
            insertConfigurations(current.decodeTime);
        m_emitConfig = false;
    }
    // Must follow the text and configuration reads above, which move the shared position.
    if (!stream.seek(int64_t(current.fileOffset), kSeekAbsolute, position))
        return fail();
    std::unique_ptr<MediaTag> message;
    if (current.kind == kMp4Text || current.kind == kMp4Image) {
        std::vector<uint8_t> bytes(current.size);
        uint64_t count = 0;
        if (!stream.read(bytes.data(), bytes.size(), count) || count != bytes.size())
            return fail();
        Mp4MessageWriter writer(*m_parser, m_amf3Data);
        std::optional<Mp4Message> text = current.kind == kMp4Text
            ? writer.buildTextData(current.trackIndex, bytes.data(), bytes.size())
            : writer.buildImageData(current.trackIndex, bytes.data(), bytes.size());
        if (text)
            message = scriptMessage(*text, uint32_t(current.decodeTime));
    } else if (current.kind != kMp4Unknown) {
        message = sampleMessage(current, uint32_t(current.decodeTime));
        if (!message)
            return fail();
    }
    stream.unlock(true);
    if (size_t(m_nextIndex) + 1 == m_sampleIndex.size())
        m_endReached = true;
    // Set even when no message was built, as for an unknown kind or a text that yields nothing, so
    // that endIteration steps past the sample instead of meeting it again.
    m_producedTimestamp = current.decodeTime;
    put(std::move(message));
}

// Sends the newest AVC and AAC configurations at or before the given time, restamped with that
// time. With configurations at 0 and 60000 and a key frame at 45000, the one from 0 is sent with
// 45000. For MP4 the caller already holds the lock; for tag files produceTag has released it, so
// the lock is taken here.
void MediaMessageProducer::insertConfigurations(int32_t time)
{
    for (uint8_t kind : { kMp4AvcConfig, kMp4AacConfig }) {
        if (m_containerKind == ContainerKind::Qbz) {
            auto found = std::find_if(m_tagIndex.rbegin(), m_tagIndex.rend(),
                [&](const TagIndexEntry& entry) { return entry.configKind == kind && entry.timestamp <= time; });
            if (found == m_tagIndex.rend())
                continue;
            // Read aside from the reader's place, which the next locked section restores.
            int64_t back = 0;
            int64_t position = 0;
            m_stream->lock(false);
            m_stream->tell(back);
            uint8_t header[MediaTag::kHeaderSize];
            uint64_t count = 0;
            if (m_stream->seek(found->position, kSeekAbsolute, position) && m_stream->read(header, sizeof header, count)
                && count == sizeof header) {
                uint32_t dataSize = bigEndian(header + 1, 3);
                auto message = std::make_unique<MediaTag>(dataSize);
                message->setHeaderBytes(header);
                bool wasError = m_readError;
                if (message->reserve(dataSize) && readInto(*message, 0, dataSize)) {
                    message->setTimestamp(uint32_t(time));
                    put(std::move(message));
                }
                // Failing to reread an old configuration does not count as a read error of the
                // current tag.
                m_readError = wasError;
            }
            m_stream->seek(back, kSeekAbsolute, position);
            m_stream->unlock(false);
            continue;
        }
        auto found = std::find_if(m_sampleIndex.rbegin(), m_sampleIndex.rend(),
            [&](const Mp4Sample& sample) { return sample.kind == kind && sample.decodeTime <= time; });
        if (found == m_sampleIndex.rend())
            continue;
        int64_t position = 0;
        if (m_stream->seek(int64_t(found->fileOffset), kSeekAbsolute, position))
            put(sampleMessage(*found, uint32_t(time)));
    }
}

// True means the seek is settled, whether it landed or was found invalid; false means it did not
// settle and a tag-file seek must be called again in a later turn. A pending end of sequence is
// dropped because playback is leaving the end.
bool MediaMessageProducer::seek(int32_t target)
{
    m_eosPending = false;
    if (m_containerKind == ContainerKind::Qbz)
        return seekTags(target);
    if (m_containerKind == ContainerKind::Mp4)
        return seekSamples(target);
    return false;
}

bool MediaMessageProducer::seekSamples(int32_t target)
{
    if (m_sampleIndex.empty())
        return false;
    auto timeOf = [](const Mp4Sample& sample) { return sample.decodeTime; };
    // A target past the last sample does not move playback: with the last sample at 90000, a seek
    // to 95000 is invalid and reports 90000.
    if (target > m_sampleIndex.back().decodeTime) {
        m_endReached = true;
        m_seekInvalid = true;
        m_invalidSeekTimeMs = uint32_t(std::max(m_sampleIndex.back().decodeTime, 0));
        return true;
    }
    // Steps to the first of the samples sharing a time, so that none of them is skipped.
    auto backOverEqual = [&](size_t i) {
        while (i > 0 && m_sampleIndex[i - 1].decodeTime == m_sampleIndex[i].decodeTime)
            --i;
        return i;
    };
    size_t i = backOverEqual(searchTime(m_sampleIndex, target, timeOf));
    if (m_videoSeen) {
        // Here key is one more than the index under test, so the unsigned count can stop at 0.
        // From i = 7 with a key frame at 5, key falls from 8 to 6 and i becomes 5. Without any
        // earlier key frame the plain time search decides.
        size_t key = i + 1;
        while (key > 0 && m_sampleIndex[key - 1].frameKind != 1)
            --key;
        i = key > 0 ? key - 1 : searchTime(m_sampleIndex, target, timeOf);
    }
    i = backOverEqual(i);
    m_nextIndex = int32_t(i);
    // Landing on the first sample makes produceSample send the metadata again.
    if (m_nextIndex == 0)
        m_metadataSent = false;
    int64_t position = 0;
    m_stream->lock(true);
    if (m_stream->seek(int64_t(m_sampleIndex[i].fileOffset), kSeekAbsolute, position)) {
        m_stream->unlock(true);
        m_seekNotify = true;
    } else {
        m_stream->unlock(false);
        m_seekInvalid = true;
    }
    m_emitConfig = true;
    // The newest text or image of each track at or before the landing point is shown again.
    m_pendingTextCount = 0;
    std::fill(std::begin(m_pendingText), std::end(m_pendingText), nullptr);
    if (m_parser->hasText() || m_parser->hasImages()) {
        // Runs forward so that a later sample replaces an earlier one of its track, and a track is
        // counted once. The slots are pointers into m_sampleIndex, which must stay unchanged until
        // they are used.
        for (size_t k = 0; k <= i; ++k) {
            const Mp4Sample& sample = m_sampleIndex[k];
            if ((sample.kind == kMp4Text || sample.kind == kMp4Image) && sample.trackIndex < kMaxPendingText) {
                if (!m_pendingText[sample.trackIndex])
                    ++m_pendingTextCount;
                m_pendingText[sample.trackIndex] = &sample;
            }
        }
    }
    return true;
}

bool MediaMessageProducer::seekTags(int32_t target)
{
    auto timeOf = [](const TagIndexEntry& entry) { return entry.timestamp; };
    auto backOverEqual = [&](size_t i) {
        while (i > 0 && m_tagIndex[i - 1].timestamp == m_tagIndex[i].timestamp)
            --i;
        return i;
    };
    bool seekNotifies = m_contentVersion >= kSeekNotifyVersion;
    // The index covers only tags already passed, so a jump is possible only up to its last time; a
    // later target has to be approached by reading forward.
    if (!m_tagIndex.empty() && target <= m_tagIndex.back().timestamp) {
        size_t i = searchTime(m_tagIndex, target, timeOf);
        if (seekNotifies)
            i = backOverEqual(i);
        bool found = true;
        if (m_videoSeen) {
            // Unlike the MP4 search, this goes forward to the next key frame: with key frames at 0
            // and 2000 and a plain tag at 1000, a target of 1200 lands on 2000. If no later key
            // frame is indexed yet, more tags are read.
            while (i < m_tagIndex.size() && !m_tagIndex[i].keyFrame)
                ++i;
            found = i < m_tagIndex.size();
        }
        if (found) {
            if (seekNotifies)
                i = backOverEqual(i);
            m_nextIndex = int32_t(i);
            int64_t position = 0;
            m_stream->lock(true);
            bool moved = m_stream->seek(m_tagIndex[i].position, kSeekAbsolute, position);
            m_stream->unlock(moved);
            m_seekNotify = seekNotifies;
            m_emitConfig = true;
            return true;
        }
    }
    // One tag is passed per call, from the reader's place, and endIteration adds it to the index
    // if it is new. False keeps the seek pending for the next turn.
    if (readTagForward())
        return false;
    // Nothing more to read yet, or the end: content from version 8 is told the latest time it
    // can reach; older content waits for the data.
    m_stream->lock(seekNotifies);
    if (atEnd())
        m_endReached = true;
    m_stream->unlock(false);
    if (!seekNotifies)
        return false;
    m_invalidSeekTimeMs = 0;
    if (!m_tagIndex.empty()) {
        auto key = std::find_if(
            m_tagIndex.rbegin(), m_tagIndex.rend(), [](const TagIndexEntry& entry) { return entry.keyFrame; });
        // With video a seek lands only on key frames, so the latest of those is reported: with key
        // frames at 0 and 4000 and a last tag at 4900, that is 4000, but 4900 without video.
        if (!m_videoSeen)
            m_invalidSeekTimeMs = uint32_t(m_tagIndex.back().timestamp);
        else
            m_invalidSeekTimeMs = uint32_t(key != m_tagIndex.rend() ? key->timestamp : m_tagIndex.front().timestamp);
    }
    m_seekInvalid = true;
    return true;
}

// Reads the next tag's header and what the index needs of its payload, and passes over the
// rest; the seek stays pending, so the index grows tag by tag until it covers the target.
bool MediaMessageProducer::readTagForward()
{
    MediaByteStream& stream = *m_stream;
    stream.lock(true);
    uint8_t header[MediaTag::kHeaderSize];
    uint8_t head[2] {};
    uint64_t count = 0;
    int64_t position = 0;
    int64_t size = 0;
    if (!stream.read(header, sizeof header, count) || count != sizeof header || !stream.tell(position)
        || !stream.size(size)) {
        stream.unlock(false);
        return false;
    }
    uint32_t dataSize = bigEndian(header + 1, 3);
    // The whole tag must be in, so that the next read starts at the next tag.
    if (size - position < int64_t(dataSize) + 4) {
        stream.unlock(false);
        return false;
    }
    // Two bytes are enough for configKindOf and the key frame test.
    uint32_t taken = std::min<uint32_t>(dataSize, 2);
    if (taken && (!stream.read(head, taken, count) || count != taken)) {
        stream.unlock(false);
        return false;
    }
    uint8_t type = header[0];
    // Bytes 4 to 6 hold the low 24 bits and byte 7 the top 8: 00 00 10 01 gives 0x01000010.
    m_producedTimestamp = int32_t(bigEndian(header + 4, 3) | uint32_t(header[7]) << 24);
    m_producedConfigKind = configKindOf(type, head, dataSize);
    if ((type == kVideo || type == kFilteredVideo) && dataSize > 0) {
        m_videoSeen = true;
        m_producedKeyFrame = head[0] >> 4 == 1;
    }
    // Skips the rest of the payload and the trailing size: for 100 bytes of payload with 2 taken,
    // 102. An empty payload still skips 4.
    if (!stream.seek(int64_t(dataSize - taken) + 4, kSeekCurrent, position))
        m_seekInvalid = true;
    if (atEnd())
        m_endReached = true;
    stream.unlock(true);
    // Version 8 content is notified for every tag passed on the way; later versions are notified
    // when the seek lands.
    if (m_contentVersion == kSeekNotifyVersion)
        m_seekNotify = true;
    return true;
}

void MediaMessageProducer::endOfMedia()
{
    if (!m_eosPending)
        return;
    // Cleared before the version test, so one arrival at the end sends at most one message.
    // produceTag is what arms it, when a tag file ends on AVC video without its own
    // end-of-sequence tag.
    m_eosPending = false;
    if (m_contentVersion <= kEndOfSequenceVersion)
        return;
    const uint8_t payload[5] = { 0x17, kAvcEndOfSequence, 0, 0, 0 };
    auto message = std::make_unique<MediaTag>(sizeof payload);
    if (!message->data() || !message->reserve(sizeof payload))
        return;
    message->setType(kVideo);
    message->setTimestamp(m_eosTimestamp);
    std::memcpy(message->data(), payload, sizeof payload);
    put(std::move(message));
}

} // namespace media
