#pragma once

// A chunk writer whose output a chunk reader reads back, with a hand-set clock, message sources
// for the writer's streams and a walk over the written chunks that reports each chunk's header
// form, so that tests can check both what was sent and what came out.

#include "net/connections/rtmp/ChunkStream.h"
#include "net/connections/rtmp/ChunkStreamReader.h"
#include "net/connections/rtmp/ChunkStreamWriter.h"
#include "net/connections/rtmp/ConnectionClock.h"
#include "net/connections/rtmp/MediaTag.h"

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace netconn::testing {

struct ManualClock : ConnectionClock {
    int32_t time { 1000 };
    int32_t getTime() override { return time; }
};

// A message with a payload of length bytes counting up from seed.
inline MediaTag* makeMessage(uint8_t type, uint32_t streamId, uint32_t timestamp, uint32_t length, uint8_t seed = 0)
{
    auto* message = new MediaTag(length);
    message->reserve(length);
    for (uint32_t i = 0; i < length; ++i)
        message->data()[i] = uint8_t(seed + i);
    message->setType(type);
    message->setStreamId(streamId);
    message->setTimestamp(timestamp);
    return message;
}

// The messages one writer stream sends, in order. The stream is registered on construction and
// closed on destruction, which hands it to the writer to delete.
struct MessageSource {
    ChunkStreamWriter& writer;
    ChunkStream* stream { new ChunkStream };
    std::deque<MediaTag*> messages;

    explicit MessageSource(ChunkStreamWriter& owner, int32_t weight = 1, int32_t mode = 0)
        : writer(owner)
    {
        stream->setPull(pull, this);
        writer.addStream(stream, weight, mode);
    }
    ~MessageSource()
    {
        writer.closeStream(stream);
        for (MediaTag* message : messages)
            delete message;
    }
    MessageSource(const MessageSource&) = delete;
    MessageSource& operator=(const MessageSource&) = delete;

    static MediaTag* pull(void* data, int32_t, int32_t* streamId, int32_t* timestamp)
    {
        auto* source = static_cast<MessageSource*>(data);
        if (source->messages.empty())
            return nullptr;
        MediaTag* message = source->messages.front();
        source->messages.pop_front();
        *streamId = int32_t(message->streamId());
        *timestamp = int32_t(message->timestamp());
        return message;
    }
};

// One chunk as the bytes show it.
struct ChunkRecord {
    int fmt;
    int32_t csid;
    bool extended;
    uint32_t payload;
};

// Walks chunk bytes as an independent check of the writer's headers: the header forms, the
// extended timestamps and the chunk sizes (following Set Chunk Size messages on stream 2).
inline std::vector<ChunkRecord> walkChunks(const uint8_t* p, size_t size)
{
    struct Image {
        uint32_t timestamp { 0 };
        uint32_t length { 0 };
        uint8_t type { 0 };
        uint32_t remaining { 0 };
        std::vector<uint8_t> payload;
    };
    static constexpr int kLengths[4] = { 11, 7, 3, 0 };
    std::map<int32_t, Image> images;
    std::vector<ChunkRecord> chunks;
    uint32_t chunkSize = 128;
    size_t at = 0;
    while (at < size) {
        int fmt = p[at] >> 6;
        int32_t csid = p[at] & 0x3F;
        ++at;
        if (csid == 0)
            csid = 64 + p[at++];
        else if (csid == 1) {
            csid = 64 + p[at] + 256 * p[at + 1];
            at += 2;
        }
        Image& image = images[csid];
        const uint8_t* h = p + at;
        if (fmt <= 2)
            image.timestamp = uint32_t(h[0]) << 16 | uint32_t(h[1]) << 8 | h[2];
        if (fmt <= 1) {
            image.length = uint32_t(h[3]) << 16 | uint32_t(h[4]) << 8 | h[5];
            image.type = h[6];
        }
        at += size_t(kLengths[fmt]);
        bool extended = image.timestamp == 0xFFFFFF;
        if (extended)
            at += 4;
        if (image.remaining == 0) {
            image.remaining = image.length;
            image.payload.clear();
        }
        uint32_t part = std::min(chunkSize, image.remaining);
        image.payload.insert(image.payload.end(), p + at, p + at + part);
        at += part;
        image.remaining -= part;
        chunks.push_back({ fmt, csid, extended, part });
        if (csid == 2 && image.remaining == 0 && image.type == 1)
            chunkSize = uint32_t(image.payload[0]) << 24 | uint32_t(image.payload[1]) << 16
                | uint32_t(image.payload[2]) << 8 | image.payload[3];
    }
    return chunks;
}

class ChunkPipe {
public:
    ChunkPipe()
        : writer(&clock)
        , reader(&clock)
    {
        writer.setOutput(output, this);
        reader.setInput(input, this);
        reader.setEventFunction(event, this);
    }

    // The writer's handshake: C0 and C1, then C2 from a server's S1. The reader, reading the
    // writer's bytes as a server's, then stands between chunks.
    void completeHandshake()
    {
        bool wrote = false;
        writer.writeStep(wrote);
        std::vector<uint8_t> s1(ChunkStreamWriter::kHandshakeSize, 0x5A);
        writer.handleEvent({ ChunkEventCode::HandshakeFirst, nullptr, s1.data(), 3 });
        writer.writeStep(wrote);
        receive();
        handshakeBytes = bytes.size();
    }

    // Writes until the writer has nothing left (or is held by flow control).
    void send()
    {
        for (;;) {
            bool wrote = false;
            MediaTag* done = writer.writeStep(wrote);
            delete done;
            if (!wrote)
                break;
        }
    }

    // Reads what the writer wrote; the messages that came out are appended to received.
    void receive()
    {
        bool more = true;
        do {
            if (MediaTag* message = reader.readMessage(more))
                received.emplace_back(message);
        } while (more && !reader.failed());
    }

    std::vector<ChunkRecord> chunks() const
    {
        return walkChunks(bytes.data() + handshakeBytes, bytes.size() - handshakeBytes);
    }

    ManualClock clock;
    ChunkStreamWriter writer;
    ChunkStreamReader reader;
    std::vector<uint8_t> bytes;
    size_t readAt { 0 };
    size_t handshakeBytes { 0 };
    // At most this many bytes per output call (0: all).
    int32_t outputLimit { 0 };
    std::vector<std::unique_ptr<MediaTag>> received;
    std::vector<ChunkEventCode> events;
    std::vector<int32_t> eventValues;
    std::vector<uint32_t> acknowledgements;

private:
    static int32_t output(void* data, const uint8_t* p, int32_t count)
    {
        auto* pipe = static_cast<ChunkPipe*>(data);
        if (pipe->outputLimit > 0)
            count = std::min(count, pipe->outputLimit);
        pipe->bytes.insert(pipe->bytes.end(), p, p + count);
        return count;
    }
    static int32_t input(void* data, uint8_t* buffer, int32_t count, bool)
    {
        auto* pipe = static_cast<ChunkPipe*>(data);
        size_t n = std::min(size_t(count), pipe->bytes.size() - pipe->readAt);
        std::memcpy(buffer, pipe->bytes.data() + pipe->readAt, n);
        pipe->readAt += n;
        return int32_t(n);
    }
    static void event(void* data, const ChunkEvent& event)
    {
        auto* pipe = static_cast<ChunkPipe*>(data);
        pipe->events.push_back(event.code);
        pipe->eventValues.push_back(event.value);
        if (event.code == ChunkEventCode::AcknowledgementDue) {
            pipe->acknowledgements.push_back(event.message->payloadU32(0));
            delete event.message;
        }
    }
};

} // namespace netconn::testing
