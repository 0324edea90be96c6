/*
 * Queues outgoing bytes, pushes them through the subclass's send and reports state changes to it.
 * Writers only queue; nothing leaves until flush runs while connected. m_outputShare is brought up
 * to date after each change to the queue's length.
 */
#include "foundation/net/ConnectionStream.h"

#include <algorithm>
#include <cstring>

namespace foundation {

ConnectionStream::ConnectionStream(CorePlayer* player, State state)
    : NetworkASync(player)
    , m_state(state)
{
}

void ConnectionStream::writeText(const char* text)
{
    if (text)
        writeBytes(text, static_cast<uint32_t>(std::strlen(text)));
}

void ConnectionStream::writeByte(uint8_t byte)
{
    writeBytes(&byte, 1);
}

void ConnectionStream::writeBytes(const void* bytes, uint32_t count)
{
    if (m_state == Closed)
        return;
    m_output.write(bytes, count);
    m_outputShare.set(m_output.available());
}

void ConnectionStream::flush()
{
    if (m_state != Connected || m_output.isEmpty())
        return;
    uint32_t sentNow = 0;
    // The queue is sent one contiguous piece at a time. A short send ends the loop and leaves the
    // rest queued for a later flush.
    while (!m_output.isEmpty()) {
        uint32_t chunk = m_output.contiguousAvailable();
        int32_t result = send(m_output.readPointer(), chunk);
        if (result <= 0)
            break;
        // A send never takes more than it was given.
        uint32_t sent = std::min(static_cast<uint32_t>(result), chunk);
        m_output.consume(sent);
        m_bytesSent += sent;
        sentNow += sent;
        if (sent < chunk)
            break;
    }
    if (!sentNow)
        return;
    m_outputShare.set(m_output.available());
    onProgress(isCancelled() ? 0 : m_output.available(), m_bytesSent);
}

void ConnectionStream::setState(State state, bool quiet)
{
    if (state == m_state)
        return;
    State old = m_state;
    // The count restarts when a closed stream is reused, so it can still be read after a close.
    if (old == Closed)
        m_bytesSent = 0;
    // Set before the callbacks, so that they already see the new state.
    m_state = state;
    switch (state) {
    case ConnectingToHost:
    case ConnectingToAddress:
        return;
    case Connected:
        onConnectResult(0);
        return;
    // quiet silences onClosed only: closing an unfinished connect still reports result 1. Both
    // notices come before close and cancel.
    case Closed:
        // Closing before the connection was made means the connect failed.
        if (old != Connected)
            onConnectResult(1);
        else if (!quiet)
            onClosed();
        close();
        cancel();
        return;
    }
}

} // namespace foundation
