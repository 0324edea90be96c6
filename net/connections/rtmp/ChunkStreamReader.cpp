/*
 * Turns the bytes an input function hands over into whole RTMP messages, part by part, so a read
 * that comes up short resumes at the byte where it stopped. readMessage drives it: the version
 * byte, two 1536-byte handshake blocks, then chunks, which pass through basic header, message
 * header, extended timestamp and payload. m_state names the current part; m_partDone and
 * m_partNeeded say how far it has come. Chunks of different messages may interleave, so every
 * chunk stream keeps its own header image and unfinished message. Once m_failed is set nothing
 * clears it, and readMessage returns null.
 */
#include "net/connections/rtmp/ChunkStreamReader.h"

#include "net/connections/ByteOrder.h"
#include "net/connections/rtmp/ChunkStream.h"
#include "net/connections/rtmp/ConnectionClock.h"
#include "net/connections/rtmp/MediaTag.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace netconn {

namespace {

// Indexed by the chunk's fmt: 11 bytes are timestamp (3), length (3), type (1) and stream id (4);
// 7 leave out the stream id, 3 keep the timestamp alone, and 0 reuse the whole earlier header.
constexpr int32_t kMessageHeaderLengths[4] = { 11, 7, 3, 0 };
constexpr uint32_t kAcknowledgementRebase = 0xF0000000;

// The protocol control messages act on the chunk layer itself, whatever chunk stream carries
// them: a Set Chunk Size that came on another stream than 2 and were passed by would leave the
// reader cutting chunks at a size the server no longer sends, and one of 0 would go unrefused.
// User control messages stay with the stream they came on.
bool isProtocolControl(uint8_t type)
{
    switch (MessageType(type)) {
    case MessageType::SetChunkSize:
    case MessageType::Abort:
    case MessageType::Acknowledgement:
    case MessageType::WindowAcknowledgementSize:
    case MessageType::SetPeerBandwidth:
        return true;
    default:
        return false;
    }
}

} // namespace

ChunkStreamReader::ChunkStreamReader(ConnectionClock* clock)
    : m_clock(clock)
{
}

ChunkStreamReader::~ChunkStreamReader()
{
    m_input = nullptr;
    m_event = nullptr;
    clearStreams();
    std::free(m_handshakeBuffer);
}

void ChunkStreamReader::clearStreams()
{
    m_current = nullptr;
    while (ChunkStream* stream = m_streams) {
        m_streams = stream->next;
        delete stream;
    }
    // With no stream left there is no unfinished message to count, so both figures drop to zero at
    // once rather than message by message.
    m_reassemblyBytes = 0;
    m_reassemblyShare.set(0);
}

bool ChunkStreamReader::reserveReassembly(uint32_t n)
{
    // The total never passes the limit, so this subtraction cannot wrap, while adding a large n to
    // the total first could.
    if (n > kMaxReassemblyBytes - m_reassemblyBytes) {
        m_failed = true;
        return false;
    }
    m_reassemblyBytes += n;
    m_reassemblyShare.set(m_reassemblyBytes);
    return true;
}

MediaTag* ChunkStreamReader::takeMessage(ChunkStream* stream)
{
    MediaTag* message = stream->message;
    stream->message = nullptr;
    if (message) {
        // The capacity, not the message length, is given back: it is what was reserved at creation
        // plus every later growth.
        m_reassemblyBytes -= message->capacity();
        m_reassemblyShare.set(m_reassemblyBytes);
    }
    return message;
}

ChunkStream* ChunkStreamReader::findStream(int32_t csid) const
{
    for (ChunkStream* stream = m_streams; stream; stream = stream->next) {
        if (stream->csid == csid)
            return stream;
    }
    return nullptr;
}

// Messages and handshake bytes are lent for the duration of the call, and the reader frees or
// reuses them afterwards. AcknowledgementDue is the exception: its message passes to the receiver
// of the event.
void ChunkStreamReader::raise(ChunkEventCode code, MediaTag* message, const uint8_t* handshake, int32_t value)
{
    if (!m_event) {
        // A new acknowledgement nobody takes would be lost memory.
        if (code == ChunkEventCode::AcknowledgementDue)
            delete message;
        return;
    }
    m_event(m_eventData, ChunkEvent { code, message, handshake, value });
}

int32_t ChunkStreamReader::read(uint8_t* buffer, int32_t count, bool& more)
{
    int32_t n = m_input ? m_input(m_inputData, buffer, count, more) : 0;
    if (n < 0 || n > count) {
        m_failed = true;
        more = false;
        return 0;
    }
    m_received += uint32_t(n);
    // A short read means the input has run dry for now. That ends the loop in readMessage, and the
    // unfinished part waits for the next call.
    more = n == count;
    return n;
}

bool ChunkStreamReader::readPart(uint8_t* destination, bool& more)
{
    // A part of zero bytes is complete without touching the input, so an absent extended timestamp
    // or an empty payload passes straight through and leaves more as it was.
    if (m_partNeeded > 0) {
        int32_t n = read(destination + m_partDone, m_partNeeded, more);
        m_partDone += n;
        m_partNeeded -= n;
    }
    return m_partNeeded == 0 && !m_failed;
}

MediaTag* ChunkStreamReader::readMessage(bool& more)
{
    more = true;
    while (more && !m_failed) {
        if (m_version == 0) {
            uint8_t version = 0;
            if (read(&version, 1, more) != 1)
                continue;
            m_version = int8_t(version);
            if (m_version >= 4) {
                m_failed = true;
                break;
            }
            raise(ChunkEventCode::VersionReceived, nullptr, nullptr, m_version);
            // Below version 3 no handshake blocks are expected: the test further down skips them
            // and the bytes that follow are read as chunks, with acknowledgements switched off.
            if (m_version != 3) {
                m_acksEnabled = false;
                raise(ChunkEventCode::VersionRefused);
            }
            continue;
        }
        if (m_version >= 3 && m_handshakeRemaining != 0) {
            readHandshake(more);
            continue;
        }
        switch (m_state) {
        case BasicHeader:
            startChunk(more);
            break;
        case BasicHeaderRest:
            if (readPart(m_basicHeader + 1, more))
                selectStream();
            break;
        case MessageHeader:
            if (readPart(m_current->header, more)) {
                m_state = ExtendedTimestamp;
                m_partDone = 0;
                // The marker stays in the header image, so continuation chunks with fmt 3 are also
                // expected to carry the four extra bytes. Skipping them there would take timestamp
                // bytes for payload.
                m_partNeeded = m_current->imageTimestamp() == ChunkStream::kExtendedMarker ? 4 : 0;
            }
            break;
        case ExtendedTimestamp:
            if (readPart(m_current->extendedTimestamp, more))
                startMessagePayload();
            break;
        case Payload:
            if (MediaTag* message = readPayload(more))
                return message;
            break;
        }
    }
    return nullptr;
}

void ChunkStreamReader::readHandshake(bool& more)
{
    if (!m_handshakeBuffer) {
        m_handshakeBuffer = static_cast<uint8_t*>(std::malloc(kHandshakeSize));
        if (!m_handshakeBuffer) {
            m_failed = true;
            return;
        }
    }
    int32_t now = m_clock ? m_clock->getTime() : 0;
    // The remaining count runs from 3072 down to 0. Above 1536 the first block is still arriving,
    // and the read is capped so that it cannot run into the second.
    if (m_handshakeRemaining > kHandshakeSize) {
        // The time S1 takes to arrive runs from its first byte.
        if (m_handshakeRemaining == 2 * kHandshakeSize)
            m_handshakeTime = now;
        int32_t offset = 2 * kHandshakeSize - m_handshakeRemaining;
        m_handshakeRemaining -= read(m_handshakeBuffer + offset, m_handshakeRemaining - kHandshakeSize, more);
        if (m_handshakeRemaining == kHandshakeSize) {
            // m_handshakeTime held the starting time until here and holds the elapsed time from
            // now on, which goes out as the event's value.
            m_handshakeTime = (m_clock ? m_clock->getTime() : 0) - m_handshakeTime;
            raise(ChunkEventCode::HandshakeFirst, nullptr, m_handshakeBuffer, m_handshakeTime);
        }
        return;
    }
    // The second block overwrites the first in the same buffer, so whoever needs the first has to
    // copy it during HandshakeFirst.
    int32_t offset = kHandshakeSize - m_handshakeRemaining;
    m_handshakeRemaining -= read(m_handshakeBuffer + offset, m_handshakeRemaining, more);
    if (m_handshakeRemaining == 0) {
        raise(ChunkEventCode::HandshakeSecond, nullptr, m_handshakeBuffer);
        std::free(m_handshakeBuffer);
        m_handshakeBuffer = nullptr;
    }
}

void ChunkStreamReader::startChunk(bool& more)
{
    // readPayload clears m_current when a chunk ends, so a stream still set here means the state
    // and the stream disagree.
    if (m_current) {
        m_failed = true;
        return;
    }
    if (read(m_basicHeader, 1, more) != 1)
        return;
    int32_t low = m_basicHeader[0] & 0x3F;
    m_partDone = 0;
    m_partNeeded = low == 0 ? 1 : low == 1 ? 2 : 0;
    // A two-byte header fills only the first extra byte. A third byte left from an earlier chunk
    // would otherwise be added into the id.
    m_basicHeader[2] = 0;
    m_state = BasicHeaderRest;
}

void ChunkStreamReader::selectStream()
{
    int32_t low = m_basicHeader[0] & 0x3F;
    // Ids 2 to 63 sit in the first byte. With low 0 and an extra byte of 10 the id is 74; with low
    // 1 and extra bytes 10 and 2 it is 64 + 10 + 512 = 586.
    int32_t csid = low >= 2 ? low : 64 + m_basicHeader[1] + 256 * m_basicHeader[2];
    ChunkStream* stream = findStream(csid);
    if (!stream) {
        stream = new (std::nothrow) ChunkStream;
        if (!stream) {
            m_failed = true;
            return;
        }
        stream->csid = csid;
        stream->next = m_streams;
        m_streams = stream;
    }
    m_current = stream;
    int fmt = m_basicHeader[0] >> 6;
    // A full header carries an absolute time and the others a delta. Zeroing the base lets
    // startMessagePayload add in both cases: 1000 after fmt 0 gives 1000, then a delta of 40 gives
    // 1040.
    if (fmt == 0)
        stream->lastTimestamp = 0;
    m_partDone = 0;
    // A shorter header overwrites only the front of the stream's image, so the fields it leaves
    // out keep the values of the header before.
    m_partNeeded = kMessageHeaderLengths[fmt];
    m_state = MessageHeader;
}

void ChunkStreamReader::startMessagePayload()
{
    ChunkStream* stream = m_current;
    // Only the first chunk of a message creates it and advances the timestamp. Later chunks find
    // it here, so a delta is not added once per chunk.
    if (!stream->message) {
        uint32_t length = stream->imageLength();
        if (length > kMaxMessageLength) {
            m_failed = true;
            return;
        }
        // Large messages grow as their chunks arrive instead of trusting the declared length.
        uint32_t capacity = std::min(length, kLargeMessage);
        if (!reserveReassembly(capacity))
            return;
        auto* message = new (std::nothrow) MediaTag(capacity);
        if (!message || !message->data()) {
            delete message;
            m_failed = true;
            return;
        }
        stream->lastTimestamp = int32_t(uint32_t(stream->lastTimestamp) + stream->imageTimestampValue());
        stream->bytesDone = 0;
        message->setType(stream->imageType());
        message->setTimestamp(uint32_t(stream->lastTimestamp));
        message->setStreamId(stream->imageStreamId());
        message->setDataSize(length);
        stream->message = message;
    }
    // The message's own length decides, not the header image: a peer that changes the length in
    // the middle of a message cannot make the reader write past its buffer.
    uint32_t remaining = stream->message->dataSize() - uint32_t(stream->bytesDone);
    m_partDone = 0;
    m_partNeeded = int32_t(std::min(uint32_t(m_chunkSize), remaining));
    m_state = Payload;
}

MediaTag* ChunkStreamReader::readPayload(bool& more)
{
    ChunkStream* stream = m_current;
    MediaTag* message = stream->message;
    uint32_t length = message->dataSize();
    // Done plus needed stays constant while a chunk trickles in, so a resumed chunk asks for the
    // same size and does not grow the buffer again.
    uint32_t needed = uint32_t(stream->bytesDone + m_partDone + m_partNeeded);
    if (message->capacity() < needed) {
        // Doubling copies a large message O(log n) times as it arrives in small chunks.
        uint32_t grown = std::min(std::max(needed, 2 * message->capacity()), length);
        // Only the increase is counted. A message of 200000 bytes in 128-byte chunks starts at
        // 65536, grows to 131072, then to 200000 because the doubled size is capped at the length.
        if (!reserveReassembly(grown - message->capacity()))
            return nullptr;
        if (!message->grow(grown)) {
            m_failed = true;
            return nullptr;
        }
    }
    if (!readPart(message->data() + stream->bytesDone, more))
        return nullptr;
    stream->bytesDone += m_partDone;
    m_state = BasicHeader;
    m_current = nullptr;
    if (uint32_t(stream->bytesDone) != length)
        return nullptr;
    takeMessage(stream);
    // Everything on chunk stream 2 ends here, and a type handleControl does not know fails the
    // reader. User control on another stream is returned to the caller like media.
    if (stream->csid == 2 || isProtocolControl(message->type())) {
        handleControl(message);
        return nullptr;
    }
    return message;
}

void ChunkStreamReader::handleControl(MediaTag* message)
{
    uint32_t value = message->payloadU32(0);
    switch (MessageType(message->type())) {
    case MessageType::SetChunkSize:
        // A size of 0 or one past 31 bits would make every later chunk empty or negative.
        if (value == 0 || value > 0x7FFFFFFF)
            m_failed = true;
        else
            m_chunkSize = int32_t(value);
        break;
    case MessageType::Abort:
        // The value is a chunk stream id. Dropping the partial message makes the next chunk on
        // that stream start a new one; a stream without one yields null, which delete accepts.
        for (ChunkStream* stream = m_streams; stream; stream = stream->next) {
            if (uint32_t(stream->csid) == value && stream != m_current)
                delete takeMessage(stream);
        }
        break;
    case MessageType::Acknowledgement:
        raise(ChunkEventCode::AcknowledgementReceived, message);
        break;
    case MessageType::UserControl:
        raise(ChunkEventCode::UserControl, message);
        break;
    case MessageType::WindowAcknowledgementSize:
        m_ackWindow = value;
        raise(ChunkEventCode::WindowAcknowledgementSize, nullptr, nullptr, int32_t(value));
        // The shift of 1 acknowledges at half the window: with 250000, once more than 125000 bytes
        // have come in since the last one.
        sendAckIfDue(1);
        break;
    case MessageType::SetPeerBandwidth:
        raise(ChunkEventCode::SetPeerBandwidth, message);
        break;
    default:
        m_failed = true;
        break;
    }
    delete message;
}

void ChunkStreamReader::sendAckIfDue(int shift)
{
    if (!m_acksEnabled || m_received - m_lastAck <= m_ackWindow >> shift)
        return;
    // Both counters move down together, so the next difference is still counted from this
    // acknowledgement. The peer sees a number lower than the last and can tell that the count
    // restarted.
    if (m_received >= kAcknowledgementRebase) {
        // The sequence number wraps well before the counter would.
        m_received -= m_lastAck;
        m_lastAck = m_received;
    }
    m_lastAck = m_received;
    auto* acknowledgement = new (std::nothrow) MediaTag(4);
    if (!acknowledgement || !acknowledgement->data()) {
        // m_lastAck has already moved on, so when memory runs out this acknowledgement is skipped
        // and the next falls due a full threshold later.
        delete acknowledgement;
        return;
    }
    storeU32(acknowledgement->data(), m_lastAck);
    acknowledgement->setDataSize(4);
    raise(ChunkEventCode::AcknowledgementDue, acknowledgement);
}

} // namespace netconn
