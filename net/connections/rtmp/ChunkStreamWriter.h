#pragma once

// The sending half of the RTMP chunk protocol: sends the client handshake, chooses among the
// registered chunk streams by weight, cuts their messages into chunks with compressed headers
// and keeps the protocol-control side of sending (chunk size, acknowledgements, windows and the
// flow-control limit computed from the server's acknowledgements). Its transport's send thread
// calls it repeatedly; the reader's events reach it through the transport.

#include "foundation/threads/PlatformThreads.h"
#include "net/connections/rtmp/ChunkEvent.h"

#include <cstdint>

namespace netconn {

class ConnectionClock;
class MediaTag;
struct ChunkStream;

class ChunkStreamWriter {
public:
    // Writes at most count bytes and returns how many it wrote.
    using OutputFunction = int32_t (*)(void* data, const uint8_t* bytes, int32_t count);

    static constexpr int32_t kHandshakeSize = 1536;
    static constexpr int32_t kControlStream = 2;
    static constexpr int32_t kControlWeight = 1000;
    static constexpr int32_t kCommandWeight = 10;
    static constexpr int32_t kCommandMode = 2;
    static constexpr int kHistoryLength = 100;

    explicit ChunkStreamWriter(ConnectionClock* clock);
    ~ChunkStreamWriter();
    ChunkStreamWriter(const ChunkStreamWriter&) = delete;
    ChunkStreamWriter& operator=(const ChunkStreamWriter&) = delete;

    void setOutput(OutputFunction function, void* data);

    // Registers a stream with the lowest free chunk stream id of 3 or more. The stream stays its
    // owner's until closeStream, after which the writer removes and deletes it.
    void addStream(ChunkStream*, int32_t weight, int32_t mode);
    void closeStream(ChunkStream*);
    // Control messages to send before anything else; the writer takes the message.
    void queueUrgent(MediaTag*);
    // A User Control message of the bytes, sent after the urgent ones.
    void queueUserControl(const uint8_t* bytes, int32_t length);
    // Asks the server for a bandwidth limit (0 hard, 1 soft, 2 dynamic); nothing for 0 or less.
    void queueSetPeerBandwidth(int32_t bandwidth, uint8_t limitType);
    // Forgets the chunk in progress and deletes every queued control message.
    void clearControlQueues();

    // One step of sending. Returns a message written completely (the caller's; control messages
    // are deleted here) or null; wrote tells whether anything was written.
    MediaTag* writeStep(bool& wrote);
    // The next message whole, for transports that do not chunk; source is its chunk stream.
    MediaTag* takeNextMessage(ChunkStream*& source);
    // The reader's events: 1 when handled, 0 for those the writer does not handle.
    int handleEvent(const ChunkEvent&);

    int32_t chunkSize() const { return m_chunkSize; }
    uint32_t window() const { return m_window; }
    uint32_t bytesSent() const { return m_bytesSent; }
    uint32_t sendLimit() const { return m_sendLimit; }
    bool handshakeSent() const { return m_handshakeSent; }
    int32_t handshakeState() const { return m_handshakeState; }
    uint32_t rate() const { return m_rate; }
    uint32_t rttMs() const { return m_rttMs; }
    int32_t peerWindow() const { return m_peerWindow; }
    int32_t lastPeerBandwidth() const { return m_lastPeerBandwidth; }
    void setTimestampBase(int32_t base) { m_timestampBase = base; }
    void setFlowControl(bool on) { m_flowControl = on; }

private:
    enum State : int32_t { BasicHeader = 2, MessageHeader = 3, ExtendedTimestamp = 4, Payload = 5 };
    enum HandshakeState : uint8_t { SendFirst = 1, SendSecond = 2, SendChunks = 3 };

    struct ControlQueue {
        MediaTag* head { nullptr };
        MediaTag* tail { nullptr };
        void append(MediaTag*);
        MediaTag* take();
        void clear();
    };

    static MediaTag* pullControl(void* writer, int32_t mode, int32_t* streamId, int32_t* timestamp);

    int32_t now();
    void writeHandshake(bool& wrote);
    void writeSecondHandshake(bool& wrote);
    MediaTag* writeChunk(bool& wrote);
    // Writes the rest of a part; true once it is complete.
    bool writePart(const uint8_t* bytes, bool& wrote);
    void removeClosedStreams();
    void resetPicks();
    // The stream to send from, with a message; fresh tells whether the message was just pulled.
    ChunkStream* pickStream(bool& fresh);
    void prepareChunk(ChunkStream*, bool fresh);
    MediaTag* finishChunk();
    void queueControl(uint8_t type, uint32_t value);
    void handleAcknowledgement(uint32_t sequence);
    void handlePeerBandwidth(const MediaTag*);
    void handleServerEcho(const uint8_t* echo);

    ChunkStream* m_streams { nullptr };
    ChunkStream* m_current { nullptr };
    OutputFunction m_output { nullptr };
    void* m_outputData { nullptr };
    // The chunk stream ids of the last choices, whole: ids from 256 on must not count against
    // the stream that shares their low byte.
    int32_t m_history[kHistoryLength] {};
    int32_t m_historyIndex { 0 };
    int32_t m_totalWeight { 0 };
    int32_t m_state { BasicHeader };
    uint8_t m_basicHeader[3] {};
    int32_t m_basicHeaderLength { 0 };
    int32_t m_fmt { 0 };
    int32_t m_partDone { 0 };
    int32_t m_partNeeded { 0 };
    int32_t m_chunkSize { 128 };
    ControlQueue m_urgentQueue;
    ControlQueue m_normalQueue;
    bool m_handshakeSent { false };
    int32_t m_timestampBase { 0 };
    bool m_flowControl { true };
    uint32_t m_window { 250000 };
    uint32_t m_lastAckSequence { 0 };
    uint32_t m_bytesSent { 0 };
    bool m_ackPending { false };
    uint32_t m_sentAtLastAck { 0 };
    uint32_t m_sendLimit { 250000 };
    int32_t m_lastAckTime { 0 };
    uint8_t m_handshakeState { SendFirst };
    uint8_t* m_c2Buffer { nullptr };
    int32_t m_c2Remaining { kHandshakeSize };
    uint8_t m_version { 3 };
    uint32_t m_rate { 0 };
    uint32_t m_rttMs { 0 };
    int32_t m_lastPeerBandwidth { 0 };
    bool m_lastLimitHard { true };
    int32_t m_peerWindow { 0 };
    foundation::PlatformCriticalSection m_lock;
    ConnectionClock* m_clock;
    ChunkStream* m_controlStream { nullptr };
};

} // namespace netconn
