/*
 * Turns appended chunks into complete tags for the sink. parse lends the caller's bytes to the
 * window and runs extractTag until it yields no tag; extractTag probes the file header when one is
 * due, has the reader assemble a tag, then rebases its time. What a chunk leaves incomplete
 * survives in three places: unread bytes in the window, a part-filled tag and a pending skip in
 * the reader. The two resets drop all three but differ in whether a new header is expected and how
 * times continue.
 */
#include "media/streams/AppendParser.h"

#include "media/streams/MessageQueue.h"

#include <algorithm>
#include <cstring>

namespace media {

using netconn::MediaKind;
using netconn::MediaTag;

namespace {

// The previous-tag size after every tag.
constexpr uint64_t kTrailerSize = 4;

} // namespace

// The window.

void AppendWindow::begin(const uint8_t* data, uint64_t length)
{
    // Only the pointer is kept, so the caller's bytes must stay valid until end is called.
    m_data = data;
    m_size = length;
    m_read = 0;
}

void AppendWindow::end()
{
    // Unread leftover is older than the unread part of this call's bytes, so it goes first to keep
    // the stream in order.
    std::vector<uint8_t> rest(m_leftover.begin() + std::ptrdiff_t(m_leftoverRead), m_leftover.end());
    rest.insert(rest.end(), m_data + m_read, m_data + m_size);
    m_leftover.swap(rest);
    m_leftoverRead = 0;
    m_data = nullptr;
    m_size = m_read = 0;
}

void AppendWindow::clear()
{
    // Seek point positions are taken from this count, so after a clear they start again from zero.
    m_consumed = 0;
    m_leftover.clear();
    m_leftoverRead = 0;
    m_data = nullptr;
    m_size = m_read = 0;
}

uint64_t AppendWindow::available() const
{
    return (m_leftover.size() - m_leftoverRead) + (m_size - m_read);
}

bool AppendWindow::read(uint8_t* into, uint64_t n)
{
    if (available() < n)
        return false;
    uint64_t fromLeftover = std::min<uint64_t>(n, m_leftover.size() - m_leftoverRead);
    if (fromLeftover)
        std::memcpy(into, m_leftover.data() + m_leftoverRead, size_t(fromLeftover));
    m_leftoverRead += fromLeftover;
    if (n > fromLeftover)
        std::memcpy(into + fromLeftover, m_data + m_read, size_t(n - fromLeftover));
    m_read += n - fromLeftover;
    m_consumed += n;
    return true;
}

uint64_t AppendWindow::skip(uint64_t n)
{
    // May pass over fewer than n bytes; the returned count lets the caller carry the remainder
    // into the next chunk.
    uint64_t fromLeftover = std::min<uint64_t>(n, m_leftover.size() - m_leftoverRead);
    m_leftoverRead += fromLeftover;
    uint64_t fromData = std::min<uint64_t>(n - fromLeftover, m_size - m_read);
    m_read += fromData;
    m_consumed += fromLeftover + fromData;
    return fromLeftover + fromData;
}

// The stream-file reader.

QbzAppendReader::Probe QbzAppendReader::probe(AppendWindow& window)
{
    if (window.available() < kHeaderSize)
        return Probe::NeedMore;
    uint8_t header[kHeaderSize];
    // The header is checked on a copy, so a refusal consumes nothing from the real window.
    AppendWindow copy = window;
    copy.read(header, kHeaderSize);
    if (std::memcmp(header, "QBZ", 3))
        return Probe::Refused;
    // The data offset counts the header itself: one inside it would make the next read start
    // within the header.
    uint32_t dataOffset = netconn::loadU32(header + 5);
    if (dataOffset < kHeaderSize)
        return Probe::Refused;
    window.read(header, kHeaderSize);
    m_hasVideo = header[4] & 1;
    // Nine header bytes are already read, and a 4-byte size field precedes the first tag:
    // dataOffset - 9 + 4. An offset of 9 leaves 4 bytes to skip.
    m_skip = uint64_t(dataOffset) - 5;
    return Probe::Matched;
}

std::unique_ptr<MediaTag> QbzAppendReader::nextTag(AppendWindow& window, AppendSink& sink)
{
    if (m_skip) {
        m_skip -= window.skip(m_skip);
        if (m_skip)
            return nullptr;
    }
    if (!m_tag) {
        if (window.available() < kTagHeaderSize)
            return nullptr;
        // Taken before the header is read, so a seek point refers to the tag's first byte.
        m_position = window.consumed();
        uint8_t header[kTagHeaderSize];
        window.read(header, kTagHeaderSize);
        uint32_t size = netconn::loadU24(header + 1);
        m_tag = std::make_unique<MediaTag>(size);
        if (!m_tag->data() || !m_tag->reserve(size)) {
            // No room for the payload: it is passed over, the tag dropped.
            m_tag.reset();
            m_skip = uint64_t(size) + kTrailerSize;
            return nullptr;
        }
        m_tag->setHeaderBytes(header);
        m_filled = 0;
    }
    uint32_t size = m_tag->dataSize();
    // Payload goes into the tag as it arrives, so a large tag spread over many chunks isn't
    // recopied through the leftover each time. A split tag header, by contrast, waits in the
    // window until all 11 bytes are there.
    uint64_t n = std::min<uint64_t>(size - m_filled, window.available());
    window.read(m_tag->data() + m_filled, n);
    m_filled += uint32_t(n);
    if (m_filled < size)
        return nullptr;

    MediaKind kind = m_tag->kind();
    // Until a video tag appears, every completed tag is a seek point. From the first video tag on,
    // only key frames are, the first one included if it is a key frame.
    if (!m_videoSeen) {
        if (kind == MediaKind::Video)
            m_videoSeen = true;
        else
            sink.seekPoint(m_tag->timestamp(), m_position);
    }
    if (m_videoSeen && kind == MediaKind::Video && m_tag->payloadU8(0) >> 4 == kKeyFrameType)
        sink.seekPoint(m_tag->timestamp(), m_position);
    // The trailer is skipped on the next call, so a tag is delivered without waiting for it.
    m_skip = kTrailerSize;
    return std::move(m_tag);
}

void QbzAppendReader::reset()
{
    m_skip = 0;
    m_tag.reset();
    m_filled = 0;
}

// The parser.

AppendParser::AppendParser(AppendSink& sink)
    : m_sink(sink)
{
}

void AppendParser::parse(const uint8_t* data, uint64_t length)
{
    // The window holds one caller's buffer at a time, so a parse called from inside a sink
    // callback returns without taking its bytes.
    if (m_ended || m_busy)
        return;
    m_busy = true;
    m_window.begin(data, data ? length : 0);
    while (extractTag()) { }
    m_window.end();
    m_busy = false;
}

bool AppendParser::extractTag()
{
    if (m_needsProbe) {
        QbzAppendReader::Probe probe = m_reader.probe(m_window);
        if (probe == QbzAppendReader::Probe::NeedMore)
            return false;
        if (probe == QbzAppendReader::Probe::Refused) {
            // Stays set until a reset; meanwhile parse and endSequence do nothing.
            m_ended = true;
            return false;
        }
        m_needsProbe = false;
        m_readerChosen = true;
    }
    std::unique_ptr<MediaTag> tag = m_reader.nextTag(m_window, m_sink);
    if (!tag)
        return false;

    uint32_t time = tag->timestamp();
    if (m_rebase) {
        // The subtraction may wrap, and the signed cast below undoes it. With a last time of 5000
        // and a next tag at 2000 the offset reads as -3000, so that tag gets 5000 and one at 2040
        // gets 5040.
        m_offsetMs = time - m_baseMs;
        m_rebase = false;
    }
    int64_t rebased = int64_t(time) - int64_t(int32_t(m_offsetMs));
    // A tag earlier than the rebased start can fall below zero: with an offset of 7000, time 6990
    // gives -10 and is clamped to 0.
    m_lastMs = uint32_t(std::max<int64_t>(rebased, 0));
    if (m_offsetMs)
        tag->setTimestamp(m_lastMs);
    if (tag->kind() == MediaKind::Video) {
        m_lastVideoCodec = tag->payloadU8(0) & 0xF;
        m_lastStreamId = tag->streamId();
    }
    m_sink.appendTag(std::move(tag));
    return true;
}

void AppendParser::forgetInput()
{
    m_window.clear();
    m_reader.reset();
    m_ended = false;
    // Once a header has matched, input after a seek is expected to start directly with a tag.
    m_needsProbe = !m_readerChosen;
}

void AppendParser::resetBegin()
{
    forgetInput();
    // Must follow forgetInput, which derives m_needsProbe from the old value.
    m_readerChosen = false;
    m_needsProbe = true;
    m_rebase = false;
    m_baseMs = m_offsetMs = m_lastMs = 0;
}

void AppendParser::resetSeek()
{
    forgetInput();
    m_rebase = true;
    m_baseMs = m_lastMs;
}

void AppendParser::endSequence(uint32_t streamId)
{
    if (m_ended)
        return;
    if (m_lastVideoCodec == kAvcCodecId) {
        // The first byte splits as in extractTag: frame type 1 above, codec 7 below.
        const uint8_t payload[] = { 0x17, 0x02, 0, 0, 0, 0 };
        auto tag = std::make_unique<MediaTag>(sizeof payload);
        if (tag->data() && tag->reserve(sizeof payload)) {
            std::memcpy(tag->data(), payload, sizeof payload);
            tag->setType(netconn::MessageType::Video);
            tag->setStreamId(m_lastStreamId);
            tag->setTimestamp(m_lastMs);
            m_sink.appendTag(std::move(tag));
        }
    }
    // Sent even when the video tag was not, and on the caller's stream id, whereas the video tag
    // uses that of the last video seen.
    auto audio = std::make_unique<MediaTag>(0);
    audio->setType(netconn::MessageType::Audio);
    audio->setTimestamp(m_lastMs);
    audio->setStreamId(streamId);
    m_sink.appendTag(std::move(audio));
}

} // namespace media
