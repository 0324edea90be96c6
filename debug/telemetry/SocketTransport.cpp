/*
 * Carries a session's bytes over one socket connection and turns that connection's callbacks into
 * calls on the session's listener. The owner calls poll(), which lets the connection work first;
 * connect results, data and closes come back from it through the transport's private methods, and
 * only then does the session tick. m_connection names the connection that counts: it is cleared,
 * and the connection detached, before the listener hears of an end, so late callbacks find no
 * transport to call.
 */
#include "debug/telemetry/SocketTransport.h"

#include "foundation/net/SocketConnection.h"

#include <utility>

namespace telemetry {

// A socket connection that reports to its transport until the transport lets it go, and
// counts the time its sends take.
class TelemetrySocketConnection : public foundation::SocketConnection {
public:
    TelemetrySocketConnection(CorePlayer* player, SocketTransport* transport, TelemetryClock& clock)
        : SocketConnection(player)
        , m_transport(transport)
        , m_clock(clock)
    {
    }
    void detach() { m_transport = nullptr; }
    // Taking the time also zeroes it, so no microsecond is reported twice.
    uint64_t takeTransmitTime() { return std::exchange(m_transmitTime, 0); }

    void flush() override
    {
        uint64_t start = microseconds();
        SocketConnection::flush();
        m_transmitTime += microseconds() - start;
    }

protected:
    void onConnectResult(int result) override
    {
        // A non-zero result means that the connect failed.
        if (m_transport)
            m_transport->connectResult(this, result != 0);
    }
    void onClosed() override
    {
        if (m_transport)
            m_transport->connectionEnded(this);
    }
    void onDataArrived(int error, const uint8_t* bytes, uint32_t length) override
    {
        if (!m_transport)
            return;
        if (error)
            m_transport->connectionEnded(this);
        else
            m_transport->dataReceived(this, bytes, length);
    }

private:
    uint64_t microseconds()
    {
        // Ticks go through double because multiplying them by a million in 64 bits could overflow.
        // At 1,000,000,000 ticks a second, 3,000,000 ticks give 3000; a clock without a rate gives
        // 0, so no time is counted.
        uint64_t perSecond = m_clock.ticksPerSecond();
        return perSecond ? uint64_t(double(m_clock.ticks()) * 1000000.0 / double(perSecond)) : 0;
    }

    SocketTransport* m_transport;
    TelemetryClock& m_clock;
    uint64_t m_transmitTime { 0 };
};

SocketTransport::SocketTransport(CorePlayer* player, std::string host, int32_t port, TelemetryClock& clock)
    : m_host(std::move(host))
    , m_port(port)
    , m_player(player)
    , m_clock(clock)
{
}

SocketTransport::~SocketTransport()
{
    // The connection can outlive the transport in the registry, so it must lose its pointer to the
    // transport here.
    close();
}

void SocketTransport::release(TelemetrySocketConnection* connection)
{
    if (m_connection == connection)
        m_connection = nullptr;
    connection->detach();
    // A connection still connecting reports a failed connect as it closes; detached, the
    // transport does not hear it.
    connection->setState(foundation::ConnectionStream::Closed, true);
    connection->cancel();
}

bool SocketTransport::startConnect()
{
    // A connection still held from an earlier start is let go first, so two never report to one
    // transport.
    close();
    m_connection = new TelemetrySocketConnection(m_player, this, m_clock);
    if (!m_connection->connect(m_host.c_str(), m_port)) {
        close();
        return false;
    }
    return true;
}

void SocketTransport::close()
{
    if (m_connection)
        release(m_connection);
    m_connected = false;
}

void SocketTransport::send(const uint8_t* bytes, size_t length)
{
    if (!m_connection)
        return;
    // The connection keeps what the socket does not take now (and drops bytes once closed).
    m_connection->writeBytes(bytes, uint32_t(length));
    m_connection->flush();
}

void SocketTransport::flush()
{
    if (m_connection)
        m_connection->flush();
}

uint64_t SocketTransport::takeTransmitTime()
{
    return m_connection ? m_connection->takeTransmitTime() : 0;
}

uint64_t SocketTransport::memoryUsed() const
{
    uint64_t used = m_host.size() + sizeof(SocketTransport);
    if (m_connection)
        used += sizeof(TelemetrySocketConnection) + m_connection->output().available();
    return used;
}

void SocketTransport::poll()
{
    if (m_connection)
        m_connection->service();
    if (m_session)
        m_session->tick();
    // Servicing may have ended the session and the tick may have stopped it too, so activity is
    // tested only now.
    if (m_playerSide && m_session && m_session->isActive())
        m_playerSide->update();
}

void SocketTransport::connectResult(TelemetrySocketConnection* connection, bool failed)
{
    if (failed) {
        connectionEnded(connection);
        return;
    }
    m_connected = true;
    if (m_listener)
        m_listener->connected();
}

void SocketTransport::dataReceived(TelemetrySocketConnection* connection, const uint8_t* bytes, uint32_t length)
{
    if (m_listener && connection == m_connection)
        m_listener->dataReceived(bytes, length);
}

void SocketTransport::connectionEnded(TelemetrySocketConnection* connection)
{
    m_connected = false;
    if (connection != m_connection)
        return;
    // The connection closes and cancels itself; the registry frees it.
    m_connection = nullptr;
    // With the pointer already null, a listener that answers closed() by calling close() finds
    // nothing to release a second time.
    connection->detach();
    if (m_playerSide)
        m_playerSide->stopCapture();
    if (m_listener)
        m_listener->closed();
}

} // namespace telemetry
