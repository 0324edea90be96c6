#pragma once

// The receiving half of the RTMP chunk protocol: reads the server's handshake, splits the byte
// stream into chunks, reassembles messages, handles the protocol control messages itself and
// keeps the acknowledgement window. Runs on its transport's receive thread.

#include "foundation/net/NetworkBuffers.h"
#include "net/connections/rtmp/ChunkEvent.h"

#include <cstdint>

namespace netconn {

class ConnectionClock;
class MediaTag;
struct ChunkStream;

class ChunkStreamReader {
public:
    // Copies at most count bytes into buffer and returns how many (0 when none are there now);
    // more tells whether the reader's previous read was satisfied.
    using InputFunction = int32_t (*)(void* data, uint8_t* buffer, int32_t count, bool more);
    using EventFunction = void (*)(void* data, const ChunkEvent& event);

    static constexpr int32_t kHandshakeSize = 1536;
    static constexpr uint32_t kMaxMessageLength = 0xA00000;
    static constexpr uint32_t kLargeMessage = 65536;
    // What all unfinished messages may hold at once: three of the longest. Every new message
    // takes up to 64 KB before its bytes arrive, so a peer opening thousands of chunk streams
    // fails here instead of reserving gigabytes.
    static constexpr uint32_t kMaxReassemblyBytes = 3 * kMaxMessageLength;

    explicit ChunkStreamReader(ConnectionClock* clock);
    ~ChunkStreamReader();
    ChunkStreamReader(const ChunkStreamReader&) = delete;
    ChunkStreamReader& operator=(const ChunkStreamReader&) = delete;

    void setInput(InputFunction function, void* data)
    {
        m_input = function;
        m_inputData = data;
    }
    void setEventFunction(EventFunction function, void* data)
    {
        m_event = function;
        m_eventData = data;
    }

    // Reads as far as the bytes at hand allow and returns the next complete message that is not
    // protocol control (the caller's), or null; more tells whether the last read was satisfied.
    MediaTag* readMessage(bool& more);
    // Protocol control for a complete message, which it deletes.
    void handleControl(MediaTag* message);
    // Raises AcknowledgementDue when more than ackWindow >> shift bytes arrived since the last one.
    void sendAckIfDue(int shift);
    // Forgets the chunk in progress and every chunk stream.
    void clearStreams();

    bool failed() const { return m_failed; }
    // The buffer bytes of the messages still being reassembled.
    uint32_t reassemblyBytes() const { return m_reassemblyBytes; }
    int32_t chunkSize() const { return m_chunkSize; }
    uint32_t received() const { return m_received; }
    uint32_t ackWindow() const { return m_ackWindow; }
    int8_t version() const { return m_version; }
    bool acksEnabled() const { return m_acksEnabled; }
    // 1 between chunks, 2 basic header, 3 message header, 4 extended timestamp, 5 payload.
    int32_t state() const { return m_state; }
    bool handshakeDone() const { return m_handshakeRemaining == 0; }
    // The stream of a chunk stream id, or null.
    ChunkStream* findStream(int32_t csid) const;

private:
    enum State : int32_t {
        BasicHeader = 1,
        BasicHeaderRest = 2,
        MessageHeader = 3,
        ExtendedTimestamp = 4,
        Payload = 5
    };

    // One input read; fails the reader on a read of more than asked.
    int32_t read(uint8_t* buffer, int32_t count, bool& more);
    // Reads towards the end of the current part into destination; true once it is complete.
    bool readPart(uint8_t* destination, bool& more);
    void readHandshake(bool& more);
    void startChunk(bool& more);
    void selectStream();
    void startMessagePayload();
    // A complete message of the current chunk, or null.
    MediaTag* readPayload(bool& more);
    // Hands the stream's message out of reassembly; the caller owns it.
    MediaTag* takeMessage(ChunkStream*);
    // Counts n more buffer bytes in reassembly, failing the reader past the limit.
    bool reserveReassembly(uint32_t n);
    void raise(ChunkEventCode, MediaTag* message = nullptr, const uint8_t* handshake = nullptr, int32_t value = 0);

    ChunkStream* m_streams { nullptr };
    ChunkStream* m_current { nullptr };
    InputFunction m_input { nullptr };
    void* m_inputData { nullptr };
    int32_t m_state { BasicHeader };
    uint8_t m_basicHeader[3] {};
    int32_t m_partDone { 0 };
    int32_t m_partNeeded { 0 };
    int32_t m_chunkSize { 128 };
    int8_t m_version { 0 };
    int32_t m_handshakeTime { 0 };
    int32_t m_handshakeRemaining { 2 * kHandshakeSize };
    uint8_t* m_handshakeBuffer { nullptr };
    uint32_t m_ackWindow { 250000 };
    uint32_t m_lastAck { 0 };
    uint32_t m_received { 0 };
    bool m_acksEnabled { true };
    EventFunction m_event { nullptr };
    void* m_eventData { nullptr };
    bool m_failed { false };
    uint32_t m_reassemblyBytes { 0 };
    // The messages being reassembled count as the process's message buffer memory.
    foundation::NetworkBufferShare m_reassemblyShare { foundation::NetworkBufferKind::Message };
    ConnectionClock* m_clock;
};

} // namespace netconn
