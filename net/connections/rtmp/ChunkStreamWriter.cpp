/*
 * Sends the client's handshake, then cuts queued messages into RTMP chunks and interleaves them by
 * stream weight. Each writeStep call pushes as much of the current phase as the output accepts and
 * keeps its position in m_state, m_partDone and m_partNeeded for the next call. Control messages
 * wait in two queues that feed one control stream, which competes with the media streams in
 * pickStream. handleEvent takes the reader's events and turns them into acknowledgements, the
 * second handshake block and the send limit that writeChunk obeys. m_lock guards the shared state
 * and is taken again in nested calls, so it must be re-entrant.
 */
#include "net/connections/rtmp/ChunkStreamWriter.h"

#include "foundation/net/NetworkASync.h"
#include "net/connections/ByteOrder.h"
#include "net/connections/rtmp/ChunkStream.h"
#include "net/connections/rtmp/ConnectionClock.h"
#include "net/connections/rtmp/MediaTag.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace netconn {

namespace {

// Bytes of the header image sent for each fmt; a shorter header is a prefix of the full one, so
// they all go out from the same array.
constexpr int32_t kWriterHeaderLengths[4] = { 11, 7, 3, 0 };
constexpr uint32_t kMinimumBandwidth = 1000;
constexpr uint32_t kAudioChunkSize = 1024;

} // namespace

// The queue owns what it holds. The link lives in the message itself, so a message can be in one
// queue at a time.
void ChunkStreamWriter::ControlQueue::append(MediaTag* message)
{
    message->setNext(nullptr);
    if (tail)
        tail->setNext(message);
    else
        head = message;
    tail = message;
}

MediaTag* ChunkStreamWriter::ControlQueue::take()
{
    MediaTag* message = head;
    if (!message)
        return nullptr;
    head = message->next();
    // Tail must empty together with head, or the next append would link onto a message that has
    // already been handed out.
    if (!head)
        tail = nullptr;
    message->setNext(nullptr);
    return message;
}

void ChunkStreamWriter::ControlQueue::clear()
{
    while (MediaTag* message = take())
        delete message;
}

ChunkStreamWriter::ChunkStreamWriter(ConnectionClock* clock)
    : m_clock(clock)
{
    m_lastAckTime = now();
    m_controlStream = new ChunkStream;
    m_controlStream->csid = kControlStream;
    // The pull function is in place before the stream joins the list, where pickStream may ask it
    // for a message.
    m_controlStream->setPull(pullControl, this);
    addStream(m_controlStream, kControlWeight, 0);
}

ChunkStreamWriter::~ChunkStreamWriter()
{
    foundation::CriticalSectionLocker locker(m_lock);
    // This may queue Abort messages for closed streams, so it has to run before the queues are
    // cleared below. It also deletes those streams; of the open ones, only the control stream is
    // deleted here.
    removeClosedStreams();
    for (ChunkStream** link = &m_streams; *link; link = &(*link)->next) {
        if (*link == m_controlStream) {
            *link = m_controlStream->next;
            break;
        }
    }
    delete m_controlStream;
    m_output = nullptr;
    m_urgentQueue.clear();
    m_normalQueue.clear();
    std::free(m_c2Buffer);
}

int32_t ChunkStreamWriter::now()
{
    return m_clock ? m_clock->getTime() : 0;
}

void ChunkStreamWriter::setOutput(OutputFunction function, void* data)
{
    foundation::CriticalSectionLocker locker(m_lock);
    m_output = function;
    m_outputData = data;
}

// Runs whenever the set of streams changes. Counts from the old set would let a new stream win
// every choice until it caught up, and a reused id would have another stream's old picks
// subtracted. Zero in the history is no stream's id, so an empty slot takes nothing away.
void ChunkStreamWriter::resetPicks()
{
    for (ChunkStream* stream = m_streams; stream; stream = stream->next)
        stream->picks = 0;
    std::memset(m_history, 0, sizeof m_history);
    m_historyIndex = 0;
}

void ChunkStreamWriter::addStream(ChunkStream* stream, int32_t weight, int32_t mode)
{
    foundation::CriticalSectionLocker locker(m_lock);
    stream->weight = weight;
    stream->mode = mode;
    // The control stream keeps the id it was given and goes to the front. Other ids are assigned
    // here, which keeps the list sorted.
    if (stream == m_controlStream) {
        stream->next = m_streams;
        m_streams = stream;
    } else if (!m_streams || m_streams->csid >= 4) {
        stream->csid = 3;
        stream->next = m_streams;
        m_streams = stream;
    } else {
        // The lowest free id: the first gap in the sorted list.
        ChunkStream* before = m_streams;
        // With ids 2, 3 and 5 in the list the walk stops at 3, and the new stream becomes 4,
        // placed before 5.
        while (before->next && before->next->csid == before->csid + 1)
            before = before->next;
        stream->csid = before->csid + 1;
        stream->next = before->next;
        before->next = stream;
    }
    m_totalWeight += weight;
    resetPicks();
}

void ChunkStreamWriter::closeStream(ChunkStream* stream)
{
    foundation::CriticalSectionLocker locker(m_lock);
    // A chunk of this stream may be half written, and the peer needs the rest to stay in step. So
    // closing only marks it; removeClosedStreams unlinks and deletes it at a later choice of
    // stream, after which the caller's pointer is dead.
    stream->closed = true;
}

void ChunkStreamWriter::queueUrgent(MediaTag* message)
{
    foundation::CriticalSectionLocker locker(m_lock);
    m_urgentQueue.append(message);
}

void ChunkStreamWriter::queueUserControl(const uint8_t* bytes, int32_t length)
{
    auto* message = new (std::nothrow) MediaTag(uint32_t(std::max(length, 0)));
    // Without memory the message is dropped silently. A negative length is treated as an empty
    // message.
    if (!message || !message->data() || !message->reserve(uint32_t(std::max(length, 0)))) {
        delete message;
        return;
    }
    if (length > 0)
        std::memcpy(message->data(), bytes, size_t(length));
    message->setType(MessageType::UserControl);
    foundation::CriticalSectionLocker locker(m_lock);
    // Everything in the urgent queue goes out before this queue gets a turn.
    m_normalQueue.append(message);
}

void ChunkStreamWriter::queueControl(uint8_t type, uint32_t value)
{
    auto* message = new (std::nothrow) MediaTag(4);
    if (!message || !message->data()) {
        delete message;
        return;
    }
    storeU32(message->data(), value);
    message->setDataSize(4);
    message->setType(type);
    foundation::CriticalSectionLocker locker(m_lock);
    m_urgentQueue.append(message);
}

// The payload is four bytes of bandwidth and one of limit type. Zero and negative values send
// nothing, and small ones are raised, so 500 goes out as 1000.
void ChunkStreamWriter::queueSetPeerBandwidth(int32_t bandwidth, uint8_t limitType)
{
    if (bandwidth <= 0)
        return;
    auto* message = new (std::nothrow) MediaTag(5);
    if (!message || !message->data()) {
        delete message;
        return;
    }
    storeU32(message->data(), std::max(uint32_t(bandwidth), kMinimumBandwidth));
    message->data()[4] = limitType;
    message->setDataSize(5);
    message->setType(MessageType::SetPeerBandwidth);
    foundation::CriticalSectionLocker locker(m_lock);
    m_urgentQueue.append(message);
}

void ChunkStreamWriter::clearControlQueues()
{
    foundation::CriticalSectionLocker locker(m_lock);
    // The chunk in progress may belong to the control stream, whose message is deleted next. Were
    // m_current kept, writeChunk would go on reading from it.
    m_current = nullptr;
    m_state = BasicHeader;
    delete m_controlStream->message;
    m_controlStream->message = nullptr;
    m_urgentQueue.clear();
    m_normalQueue.clear();
    resetPicks();
}

// Called through pickStream with the writer's lock already held. The outputs are left untouched
// when both queues are empty, and the message returned belongs to the stream from then on.
MediaTag* ChunkStreamWriter::pullControl(void* data, int32_t, int32_t* streamId, int32_t* timestamp)
{
    auto* writer = static_cast<ChunkStreamWriter*>(data);
    MediaTag* message = writer->m_urgentQueue.take();
    if (!message)
        message = writer->m_normalQueue.take();
    if (message) {
        *streamId = int32_t(message->streamId());
        *timestamp = int32_t(message->timestamp());
    }
    return message;
}

void ChunkStreamWriter::removeClosedStreams()
{
    bool removed = false;
    ChunkStream** link = &m_streams;
    while (ChunkStream* stream = *link) {
        if (!stream->closed) {
            link = &stream->next;
            continue;
        }
        // The server holds the unfinished message's chunks so far: tell it to drop them.
        if (stream->message)
            queueControl(uint8_t(MessageType::Abort), uint32_t(stream->csid));
        // The total has to follow the list, as pickStream divides every weight by it. The link
        // stays where it is after a removal, because it now leads to the following stream.
        m_totalWeight -= stream->weight;
        *link = stream->next;
        delete stream;
        removed = true;
    }
    if (removed)
        resetPicks();
}

ChunkStream* ChunkStreamWriter::pickStream(bool& fresh)
{
    // The closed streams go first, so none of them can be chosen and any Abort they leave behind
    // can be pulled in this same round.
    removeClosedStreams();
    for (ChunkStream* stream = m_streams; stream; stream = stream->next)
        stream->tried = false;
    ChunkStream* chosen = nullptr;
    while (!chosen) {
        // The stream furthest below its share of the last hundred choices.
        ChunkStream* best = nullptr;
        float bestScore = 0;
        for (ChunkStream* stream = m_streams; stream; stream = stream->next) {
            if (stream->tried)
                continue;
            // Picks divided by the share of the total weight. With weights 3 and 1, a stream with
            // 30 picks scores 30 / 0.75 = 40 and one with 8 scores 8 / 0.25 = 32, so the second is
            // chosen.
            float score = float(stream->picks) / (float(stream->weight) / float(m_totalWeight));
            // The strict comparison gives ties to the earlier stream, so right after a reset the
            // front of the list is asked first.
            if (!best || score < bestScore) {
                best = stream;
                bestScore = score;
            }
        }
        if (!best)
            return nullptr;
        // A message already begun goes on without a pull. The caller learns from fresh whether a
        // new header is needed.
        if (best->message) {
            fresh = false;
            chosen = best;
            break;
        }
        if (!best->closed) {
            if (MediaTag* message = best->pullNext()) {
                best->message = message;
                best->messageTimestamp = int32_t(uint32_t(best->messageTimestamp) - uint32_t(m_timestampBase));
                fresh = true;
                chosen = best;
                break;
            }
        }
        // A stream with nothing to send is set aside without being charged a pick. Each failed
        // pass marks one more stream, so the loop ends.
        best->tried = true;
    }
    ++chosen->picks;
    for (ChunkStream* stream = m_streams; stream; stream = stream->next) {
        // The slot about to be overwritten is the oldest choice, so its pick is taken back. If
        // that was the chosen stream too, its count stays the same.
        if (stream->csid == m_history[m_historyIndex]) {
            --stream->picks;
            break;
        }
    }
    m_history[m_historyIndex] = chosen->csid;
    m_historyIndex = (m_historyIndex + 1) % kHistoryLength;
    return chosen;
}

void ChunkStreamWriter::prepareChunk(ChunkStream* stream, bool fresh)
{
    int32_t csid = stream->csid;
    // The inverse of the reader's decoding: 63 fits in the first byte, 64 becomes 0, 0 and 319
    // becomes 0, 255. An id of 1000 leaves 936 = 3 * 256 + 168 and becomes 1, 168, 3.
    if (csid <= 63) {
        m_basicHeader[0] = uint8_t(csid);
        m_basicHeaderLength = 1;
    } else if (csid <= 319) {
        m_basicHeader[0] = 0;
        m_basicHeader[1] = uint8_t(csid - 64);
        m_basicHeaderLength = 2;
    } else {
        m_basicHeader[0] = 1;
        m_basicHeader[1] = uint8_t((csid - 64) % 256);
        m_basicHeader[2] = uint8_t((csid - 64) / 256);
        m_basicHeaderLength = 3;
    }
    // The continuation chunks of a message carry no message header; only a fresh message can
    // change this.
    m_fmt = 3;
    if (fresh) {
        stream->bytesDone = 0;
        const MediaTag* message = stream->message;
        uint32_t length = message->dataSize();
        uint8_t type = message->type();
        uint32_t streamId = uint32_t(stream->messageStreamId);
        uint32_t timestamp = uint32_t(stream->messageTimestamp);
        // Taken as a signed value, so a message older than the last one gives a negative delta. A
        // delta field cannot carry that, and the full header with its absolute time is used.
        int32_t delta = int32_t(timestamp - uint32_t(stream->lastTimestamp));
        // A last timestamp of 0 means nothing was sent yet that a delta could stand on.
        if (stream->imageStreamId() == streamId && delta >= 0 && stream->lastTimestamp != 0) {
            // Equal messages at 1000, 1023, 1046 and 1069 on a new stream go out as fmt 0 with
            // 1000, fmt 2 with 23, then fmt 3 twice. A change of length or type takes fmt 1
            // instead.
            if (length == stream->imageLength() && type == stream->imageType()) {
                // A header without a timestamp repeats the last delta. After a whole header the
                // image holds an absolute time, which receivers such as nginx do not take as a
                // delta (they add nothing): the delta is sent once before headers leave it out.
                if (!stream->imageHoldsDelta || stream->imageTimestampValue() != uint32_t(delta)) {
                    m_fmt = 2;
                    stream->setImageTimestamp(uint32_t(delta));
                }
            } else {
                m_fmt = 1;
                stream->setImageTimestamp(uint32_t(delta));
                stream->setImageLength(length);
                stream->header[ChunkStream::kImageType] = type;
            }
            stream->imageHoldsDelta = true;
        } else {
            m_fmt = 0;
            stream->setImageTimestamp(timestamp);
            stream->setImageLength(length);
            stream->header[ChunkStream::kImageType] = type;
            stream->setImageStreamId(streamId);
            stream->imageHoldsDelta = false;
        }
    }
    // The id part uses the low six bits at most, so the two never overlap: fmt 2 on stream 4 gives
    // 0x84.
    m_basicHeader[0] |= uint8_t(m_fmt << 6);
    m_state = BasicHeader;
    m_partDone = 0;
    m_partNeeded = m_basicHeaderLength;
}

bool ChunkStreamWriter::writePart(const uint8_t* bytes, bool& wrote)
{
    if (m_partNeeded > 0 && m_output) {
        int32_t n = m_output(m_outputData, bytes + m_partDone, m_partNeeded);
        // A negative result counts as nothing written, so an output error cannot move the position
        // backwards.
        n = std::clamp(n, 0, m_partNeeded);
        m_bytesSent += uint32_t(n);
        m_partDone += n;
        m_partNeeded -= n;
        // Only ever raised here, because one step may write several parts and the last of them may
        // write nothing.
        wrote = wrote || n > 0;
    }
    return m_partNeeded == 0;
}

// The lock is held while the output function runs. A returned message is fully written and belongs
// to the caller; null means that no media message was finished in this step.
MediaTag* ChunkStreamWriter::writeStep(bool& wrote)
{
    foundation::CriticalSectionLocker locker(m_lock);
    wrote = false;
    if (m_handshakeState == SendFirst) {
        writeHandshake(wrote);
        return nullptr;
    }
    if (m_handshakeState == SendSecond) {
        writeSecondHandshake(wrote);
        return nullptr;
    }
    return writeChunk(wrote);
}

void ChunkStreamWriter::writeHandshake(bool& wrote)
{
    // The state moves on before anything is written, so this runs once. m_handshakeSent tells
    // whether all of it was accepted.
    m_handshakeState = SendSecond;
    int32_t written = m_output ? std::clamp(m_output(m_outputData, &m_version, 1), 0, 1) : 0;
    m_bytesSent += uint32_t(written);
    wrote = written > 0;
    if (written != 1)
        return;
    if (m_version < 3) {
        m_handshakeSent = true;
        return;
    }
    // The time, four zero bytes, then filler: every byte is set, so nothing of this process's
    // memory goes to the server.
    uint8_t first[kHandshakeSize];
    int32_t time = now();
    storeU32(first, uint32_t(time));
    std::memset(first + 4, 0, 4);
    uint8_t even = uint8_t(time);
    uint8_t odd = uint8_t(uint32_t(time) >> 8);
    // Two byte sequences, modulo 256, start from the low bytes of the time. From time 0 the pairs
    // run 1, 37 and then 118, 30. The block is filler and predictable from its first four bytes.
    for (int32_t offset = 8; offset < kHandshakeSize; offset += 2) {
        even = uint8_t(even * 117 + 1);
        odd = uint8_t(odd * 69 + 37);
        first[offset] = even;
        first[offset + 1] = odd;
    }
    int32_t done = 0;
    while (done < kHandshakeSize) {
        int32_t n = std::clamp(m_output(m_outputData, first + done, kHandshakeSize - done), 0, kHandshakeSize - done);
        // An output that takes nothing ends the loop, which would otherwise spin with the lock
        // held.
        if (n == 0)
            break;
        done += n;
        m_bytesSent += uint32_t(n);
    }
    m_handshakeSent = done == kHandshakeSize;
}

void ChunkStreamWriter::writeSecondHandshake(bool& wrote)
{
    // The second block answers the server's first, so there is nothing to send until handleEvent
    // has stored that. Chunks wait as well, since the state does not advance.
    if (!m_c2Buffer)
        return;
    // The part fields are borrowed for writePart and zeroed again below; m_c2Remaining is what
    // carries the position from call to call.
    m_partDone = kHandshakeSize - m_c2Remaining;
    m_partNeeded = m_c2Remaining;
    writePart(m_c2Buffer, wrote);
    m_c2Remaining = m_partNeeded;
    m_partDone = 0;
    m_partNeeded = 0;
    if (m_c2Remaining != 0)
        return;
    std::free(m_c2Buffer);
    m_c2Buffer = nullptr;
    m_handshakeState = SendChunks;
}

MediaTag* ChunkStreamWriter::writeChunk(bool& wrote)
{
    // Past the limit only an acknowledgement still goes out, until the server's own raises it.
    if (m_flowControl && !m_ackPending && m_bytesSent > m_sendLimit + 10 * m_window)
        return nullptr;
    if (!m_current) {
        bool fresh = false;
        ChunkStream* stream = pickStream(fresh);
        if (!stream)
            return nullptr;
        prepareChunk(stream, fresh);
        m_current = stream;
    }
    ChunkStream* stream = m_current;
    // These tests follow one another without else, so a willing output takes a whole chunk in one
    // call. After a short write the next call re-enters at the part that was left.
    if (m_state == BasicHeader) {
        if (!writePart(m_basicHeader, wrote))
            return nullptr;
        m_state = MessageHeader;
        m_partDone = 0;
        m_partNeeded = kWriterHeaderLengths[m_fmt];
    }
    if (m_state == MessageHeader) {
        if (!writePart(stream->header, wrote))
            return nullptr;
        m_state = ExtendedTimestamp;
        m_partDone = 0;
        m_partNeeded = stream->imageTimestamp() == ChunkStream::kExtendedMarker ? 4 : 0;
    }
    if (m_state == ExtendedTimestamp) {
        if (!writePart(stream->extendedTimestamp, wrote))
            return nullptr;
        m_state = Payload;
        m_partDone = 0;
        uint32_t remaining = stream->message->dataSize() - uint32_t(stream->bytesDone);
        // The chunk size is read once per chunk, so a new one never changes a payload already
        // under way.
        m_partNeeded = int32_t(std::min(uint32_t(m_chunkSize), remaining));
    }
    if (!writePart(stream->message->data() + stream->bytesDone, wrote))
        return nullptr;
    return finishChunk();
}

MediaTag* ChunkStreamWriter::finishChunk()
{
    ChunkStream* stream = m_current;
    MediaTag* message = stream->message;
    stream->bytesDone += m_partDone;
    m_current = nullptr;
    m_state = BasicHeader;
    uint32_t length = message->dataSize();
    if (uint32_t(stream->bytesDone) < length) {
        // Fewer, larger chunks for audio: less header per sound frame.
        uint32_t wanted = std::min(length, kAudioChunkSize);
        // An audio message of 700 bytes at chunk size 128 asks for 700 after its first chunk. Its
        // following chunks stay at 128 until the control message has gone out.
        if (message->kind() == MediaKind::Audio && uint32_t(m_chunkSize) < wanted)
            queueControl(uint8_t(MessageType::SetChunkSize), wanted);
        return nullptr;
    }
    // The base for the next delta moves only when the message is complete, as prepareChunk
    // compares whole messages.
    stream->lastTimestamp = stream->messageTimestamp;
    stream->message = nullptr;
    if (stream != m_controlStream)
        return message;
    if (message->type() == uint8_t(MessageType::Acknowledgement))
        m_ackPending = false;
    uint32_t size = message->payloadU32(0);
    // The new size applies only after the last byte announcing it is written, the point from which
    // the receiver cuts by it too. Changing it earlier would put the two out of step.
    if (message->type() == uint8_t(MessageType::SetChunkSize) && size >= 1 && size <= 0x7FFFFFFF)
        m_chunkSize = int32_t(size);
    delete message;
    return nullptr;
}

// Hands out whole messages in the same weighted order without cutting them into chunks. Control
// messages come out here as well, and the caller owns whatever is returned.
MediaTag* ChunkStreamWriter::takeNextMessage(ChunkStream*& source)
{
    foundation::CriticalSectionLocker locker(m_lock);
    source = nullptr;
    bool fresh = false;
    ChunkStream* stream = pickStream(fresh);
    if (!stream)
        return nullptr;
    MediaTag* message = stream->message;
    stream->message = nullptr;
    stream->lastTimestamp = stream->messageTimestamp;
    if (stream == m_controlStream && message->type() == uint8_t(MessageType::Acknowledgement))
        m_ackPending = false;
    source = stream;
    return message;
}

// Returns 1 for an event dealt with here and 0 for one left to others, such as user control. Only
// the AcknowledgementDue message is kept; the others are lent by the reader.
int ChunkStreamWriter::handleEvent(const ChunkEvent& event)
{
    foundation::CriticalSectionLocker locker(m_lock);
    switch (event.code) {
    case ChunkEventCode::AcknowledgementDue:
        event.message->setType(MessageType::Acknowledgement);
        m_urgentQueue.append(event.message);
        m_ackPending = true;
        return 1;
    case ChunkEventCode::AcknowledgementReceived:
        handleAcknowledgement(event.message->payloadU32(0));
        return 1;
    case ChunkEventCode::VersionReceived:
        return event.value > 2 ? 1 : 0;
    case ChunkEventCode::HandshakeFirst:
        std::free(m_c2Buffer);
        m_c2Buffer = static_cast<uint8_t*>(std::malloc(kHandshakeSize));
        if (m_c2Buffer) {
            // Copied because the reader reuses its buffer for the next block. The reply is the
            // server's block with bytes 4 to 7 replaced by the time it took to arrive.
            std::memcpy(m_c2Buffer, event.handshake, kHandshakeSize);
            storeU32(m_c2Buffer + 4, uint32_t(event.value));
        }
        return 1;
    case ChunkEventCode::HandshakeSecond:
        handleServerEcho(event.handshake);
        return 1;
    case ChunkEventCode::SetPeerBandwidth:
        handlePeerBandwidth(event.message);
        return 1;
    case ChunkEventCode::WindowAcknowledgementSize:
        m_peerWindow = event.value;
        return 1;
    default:
        return 0;
    }
}

void ChunkStreamWriter::handleServerEcho(const uint8_t* echo)
{
    uint32_t sentTime = loadU32(echo);
    uint32_t serverTime = loadU32(echo + 4);
    m_rttMs = uint32_t(now()) - sentTime - serverTime;
    // A block of 1536 bytes over the server's time, in bytes per second. With 4 ms this is 384000,
    // and a round trip of 80 ms adds 384 * 20 for 391680. Division comes first, so times above
    // 1536 ms give 0 and end at the floor of 1000.
    m_rate = serverTime == 0 ? 128000000u : 1536 / serverTime * 1000;
    m_rate += (m_rate / 1000) * (m_rttMs / 4);
    m_rate = std::max(m_rate, 1000u);
}

void ChunkStreamWriter::handleAcknowledgement(uint32_t sequence)
{
    uint32_t time = uint32_t(now());
    uint32_t window = m_window;
    uint32_t sent = m_bytesSent;
    uint32_t sinceLast = sent - m_sentAtLastAck;
    m_sentAtLastAck = sent;
    // The peer subtracted its last acknowledged number from its counter, so the same number comes
    // off the sent count and the two stay comparable.
    if (sequence < m_lastAckSequence) {
        // The server's counter restarted.
        sent -= m_lastAckSequence;
        m_bytesSent = sent;
        m_sendLimit = 0;
    }
    m_lastAckSequence = sequence;
    // What the server's window still allows, and what the time since the last acknowledgement
    // says the link carries; the limit follows the larger.
    uint32_t byWindow = (window + sequence - sent) - window / 2 + 1;
    // Multiplied in 64 bits, since 5000 ms at a window of 1000000 already exceeds 32 bits.
    uint32_t byTime = uint32_t(uint64_t(time - uint32_t(m_lastAckTime)) * window / 1000);
    uint32_t byTimeLeft = byTime + window - std::max(byTime, sinceLast);
    // With window 100000, sequence 400000, 450000 sent, 60000 of them since the last
    // acknowledgement 500 ms ago, byWindow is 1 and byTimeLeft is 50000 + 100000 - 60000 = 90000,
    // so the limit is 540000. The comparison is signed because byWindow falls below zero once more
    // than about half the window is unacknowledged.
    m_sendLimit = sent + (int32_t(byWindow) > int32_t(byTimeLeft) ? byWindow : byTimeLeft);
    m_lastAckTime = int32_t(time);
}

void ChunkStreamWriter::handlePeerBandwidth(const MediaTag* message)
{
    int32_t announced = int32_t(message->payloadU32(0));
    uint8_t limitType = message->payloadU8(4);
    if (announced < 1)
        return;
    uint32_t bandwidth = std::max(uint32_t(announced), kMinimumBandwidth);
    bool apply;
    // Type 0 is a hard limit and always applies, type 1 is soft and can only lower the window, and
    // any other type applies only if the last limit was hard. At a window of 250000, a soft 500000
    // is ignored and a hard one is taken.
    if (limitType <= 1) {
        m_lastPeerBandwidth = int32_t(bandwidth);
        m_lastLimitHard = limitType == 0;
        apply = m_lastLimitHard || bandwidth < m_window;
    } else {
        apply = bandwidth != m_window && m_lastLimitHard;
    }
    if (!apply || bandwidth == m_window)
        return;
    m_window = bandwidth;
    // The limit is raised along with the window, so sending can go on before the next
    // acknowledgement recomputes it.
    m_sendLimit += bandwidth;
    queueControl(uint8_t(MessageType::WindowAcknowledgementSize), bandwidth);
}

} // namespace netconn
