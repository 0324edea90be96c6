#pragma once

#include "foundation/containers/ChainedBuffer.h"
#include "foundation/net/NetworkASync.h"
#include "foundation/net/NetworkBuffers.h"

#include <cstdint>

namespace foundation {

// The base of connection-like operations: a connection state, the bytes waiting to be
// sent and the flushing of them through the subclass's send. Written and flushed on the
// main thread. The bytes waiting to be sent count as network buffer memory.
class ConnectionStream : public NetworkASync {
public:
    enum State : int32_t {
        Closed = 0,
        ConnectingToHost = 1,
        ConnectingToAddress = 2,
        Connected = 3,
    };

    explicit ConnectionStream(CorePlayer* player, State state = Closed);

    ConnectionStream* getStreamBase() override { return this; }

    // Queue bytes for sending; ignored while closed.
    void writeText(const char* text);
    void writeByte(uint8_t byte);
    void writeBytes(const void* bytes, uint32_t count);

    // Sends what is queued while connected, stopping at the first short or failed send.
    virtual void flush();
    // Moves to another state and tells the subclass; closing also closes the connection
    // and cancels the operation. quiet suppresses the notice of a close.
    virtual void setState(State state, bool quiet = false);

    State state() const { return m_state; }
    uint32_t bytesSent() const { return m_bytesSent; }
    const ChainedBuffer& output() const { return m_output; }

protected:
    // 0 when the connection was made, 1 when it failed.
    virtual void onConnectResult(int result) = 0;
    virtual void onClosed() = 0;
    // After a flush: the bytes still queued (0 once cancelled) and the bytes sent so far.
    virtual void onProgress(uint32_t buffered, uint32_t sent) { }
    // The bytes taken, 0 or less when nothing could be sent.
    virtual int32_t send(const uint8_t* bytes, uint32_t count) = 0;
    virtual void close() = 0;

private:
    State m_state;
    uint32_t m_bytesSent { 0 };
    ChainedBuffer m_output;
    NetworkBufferShare m_outputShare;
};

} // namespace foundation
