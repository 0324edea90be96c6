#pragma once

#include "debug/telemetry/Telemetry.h"

#include <cstdint>
#include <string>

class CorePlayer;

namespace telemetry {

class TelemetrySocketConnection;

// The player's side of a session, as the transport drives it: an update after every poll while
// the session is active, and the end of the connection (which stops capturing).
class TelemetryPollListener {
public:
    virtual ~TelemetryPollListener() = default;
    virtual void update() = 0;
    virtual void stopCapture() = 0;
};

// The byte pipe between a session and the profiler: one outgoing TCP connection, made on the
// connection's own thread. Bytes sent while it connects wait in the connection and go out once
// it is connected; the connect result, received bytes and a close reach the session's listener on
// the thread that polls. The transport knows nothing of the records. Connections belong to the
// player's network-operation registry, which frees them once the transport has let them go.
class SocketTransport final : public TelemetryTransport {
public:
    SocketTransport(CorePlayer* player, std::string host, int32_t port, TelemetryClock& clock = systemTelemetryClock());
    ~SocketTransport() override;
    SocketTransport(const SocketTransport&) = delete;
    SocketTransport& operator=(const SocketTransport&) = delete;

    void setListener(TelemetryTransportListener* listener) override { m_listener = listener; }
    // Starts connecting; the outcome arrives through a later poll.
    void connect() override { startConnect(); }
    // False when the start was refused.
    bool startConnect();
    void close() override;
    bool isConnected() const { return m_connected; }
    void send(const uint8_t* bytes, size_t length) override;
    void flush() override;
    uint64_t takeTransmitTime() override;
    uint64_t memoryUsed() const override;
    // One step: the connection's state changes, output and input, then the session's tick.
    void poll();
    // The session whose tick the poll runs.
    void bindSession(Telemetry* session) { m_session = session; }
    // The player's side the poll updates and the end of the connection stops.
    void bindPlayer(TelemetryPollListener* player) { m_playerSide = player; }

    const std::string& host() const { return m_host; }
    int32_t port() const { return m_port; }

private:
    friend class TelemetrySocketConnection;
    void connectResult(TelemetrySocketConnection* connection, bool failed);
    void dataReceived(TelemetrySocketConnection* connection, const uint8_t* bytes, uint32_t length);
    // A failed connect, a remote close or a read error: the session hears that the connection
    // closed, when the connection is still the transport's.
    void connectionEnded(TelemetrySocketConnection* connection);
    // Lets the connection go: closed quietly and cancelled, for the registry to free.
    void release(TelemetrySocketConnection* connection);

    bool m_connected { false };
    std::string m_host;
    int32_t m_port;
    TelemetrySocketConnection* m_connection { nullptr };
    TelemetryTransportListener* m_listener { nullptr };
    CorePlayer* m_player;
    TelemetryClock& m_clock;
    Telemetry* m_session { nullptr };
    TelemetryPollListener* m_playerSide { nullptr };
};

} // namespace telemetry
