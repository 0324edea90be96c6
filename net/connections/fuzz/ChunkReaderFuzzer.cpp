// The chunk stream reader fed by a hostile peer: the input is the server's byte stream (version,
// handshake, chunks), handed over in slices whose sizes come from the first byte so that every
// part of the reader's state machine is cut at every place. The reader's events go to a writer,
// as a transport forwards them, and the writer then sends what they queued.

#include "net/connections/rtmp/ChunkStreamReader.h"
#include "net/connections/rtmp/ChunkStreamWriter.h"
#include "net/connections/rtmp/ConnectionClock.h"
#include "net/connections/rtmp/MediaTag.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct FuzzPeer : netconn::ConnectionClock {
    const uint8_t* bytes { nullptr };
    size_t remaining { 0 };
    size_t slice { 1 };
    int32_t time { 0 };
    netconn::ChunkStreamWriter* writer { nullptr };

    int32_t getTime() override { return time += 7; }
};

int32_t fuzzInput(void* data, uint8_t* buffer, int32_t count, bool)
{
    auto* peer = static_cast<FuzzPeer*>(data);
    size_t n = std::min({ size_t(count), peer->remaining, peer->slice });
    std::memcpy(buffer, peer->bytes, n);
    peer->bytes += n;
    peer->remaining -= n;
    return int32_t(n);
}

void fuzzEvent(void* data, const netconn::ChunkEvent& event)
{
    auto* peer = static_cast<FuzzPeer*>(data);
    if (!peer->writer->handleEvent(event) && event.code == netconn::ChunkEventCode::AcknowledgementDue)
        delete event.message;
}

int32_t discardOutput(void*, const uint8_t*, int32_t count)
{
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzPeer peer;
    peer.slice = size_t(data[0] % 64) + 1;
    peer.bytes = data + 1;
    peer.remaining = size - 1;
    netconn::ChunkStreamWriter writer(&peer);
    writer.setOutput(discardOutput, nullptr);
    peer.writer = &writer;
    netconn::ChunkStreamReader reader(&peer);
    reader.setInput(fuzzInput, &peer);
    reader.setEventFunction(fuzzEvent, &peer);

    // Every pass reads at least one byte or ends: the loop is bounded by the input's length.
    while (peer.remaining > 0 && !reader.failed()) {
        bool more = false;
        size_t before = peer.remaining;
        while (netconn::MediaTag* message = reader.readMessage(more))
            delete message;
        reader.sendAckIfDue(1);
        if (peer.remaining == before)
            break;
    }
    for (int step = 0; step < 64; ++step) {
        bool wrote = false;
        delete writer.writeStep(wrote);
        if (!wrote && writer.handshakeState() == 3)
            break;
    }
    return 0;
}
