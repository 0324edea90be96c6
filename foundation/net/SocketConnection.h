#pragma once

#include "foundation/net/ConnectionStream.h"
#include "foundation/net/PlatformSocket.h"
#include "foundation/text/GlimtString.h"
#include "foundation/threads/PlatformThreads.h"

#include <atomic>
#include <cstdint>

namespace foundation {

// The TCP client connection under the script socket classes, the XML socket, the
// policy-file loader, the debugger connection and telemetry. Name resolution and
// the blocking connect run on a thread of the connection's own, so they never
// stall the main thread; reporting the result, the connect time-out, flushing
// output and reading input happen on the main thread, one service step at a
// time. Subclasses take the data that arrives.
class SocketConnection : public ConnectionStream {
public:
    static constexpr int32_t kConnectThreadId = 112;
    // A connect that has not finished after this long is reported as failed.
    static constexpr int32_t kConnectTimeoutMs = 15000;
    // One read per service step, so that one busy connection cannot take a whole
    // frame; content before version 9 reads in small pieces.
    static constexpr uint32_t kReadSize = 65536;
    static constexpr uint32_t kLegacyReadSize = 1024;
    static constexpr int kStopTimeoutMs = 2000;

    using Timer = int32_t (*)();

    explicit SocketConnection(CorePlayer* player);
    // Around a descriptor a server socket accepted: connected from the start.
    SocketConnection(CorePlayer* player, int acceptedDescriptor);
    ~SocketConnection() override;

    // Starts connecting on the connection's thread; false unless the connection
    // is closed and its previous connect thread has ended.
    virtual bool connect(const char* host, int port);
    // Connects to a prepared address, whatever the state; host and port are kept
    // for reporting. False only while a previous connect thread still runs.
    virtual bool connectAddress(const SocketAddress& address, const char* host, int port);
    // Marks the socket as closing, so that a connect in progress gives up, and closes it.
    void close() override;
    // Asks a busy connection to stop: its connect gives up.
    void abort() override { close(); }

    const GlimtString& getHost() const { return m_host; }
    int getPort() const { return m_port; }
    const SocketAddress& getPeerAddress() const { return m_peerAddress; }
    bool localAddressString(GlimtString& text, unsigned& port) const;
    bool remoteAddressString(GlimtString& text, unsigned& port) const;
    int localPort() const { return m_socket.localPort(); }
    int remotePort() const { return m_socket.remotePort(); }
    // The player time at which the connect thread began its attempt; 0 before.
    int32_t connectStartTime() const { return m_connectStartTime.load(); }

    // One step of the main-thread pump.
    void service();

    // The millisecond clock of the connect time-out; platformGetTimer unless replaced.
    void setTimer(Timer timer) { m_timer = timer; }

protected:
    // Signalled when the connection is destroyed, so that a thread of a subclass
    // waiting on it wakes.
    PlatformEvent& wakeEvent() { return m_wakeEvent; }
    int32_t send(const uint8_t* bytes, uint32_t count) override;
    // On the connect thread, once the TCP connection is made and before it turns
    // non-blocking: a secure subclass runs its handshake over the descriptor. False
    // fails the connect.
    virtual bool secureConnection(int /*descriptor*/) { return true; }
    // Whether input can be read now: 1 yes, 0 not yet, -1 an error of the socket.
    virtual int pollInput();
    // Reads input: the byte count, 0 when the connection has ended, -1 when
    // nothing could be read yet after all.
    virtual int32_t receiveInput(uint8_t* buffer, uint32_t size);
    // Closes the socket and waits for the connect thread to end; a subclass whose
    // handshake runs there calls it before its own members go.
    void stopConnectThread();
    bool isConnectThreadRunning() { return m_connectThread.isRunning(); }
    // Bytes that arrived (error 0), or a failed readiness check (error 1, no bytes).
    virtual void onDataArrived(int error, const uint8_t* bytes, uint32_t length) = 0;

private:
    static void connectProcedure(void* connection);
    void runConnect();
    void startConnectThread(State connectingState);
    void deliverConnectResult();
    bool hasConnectEnded();
    void serviceConnected();

    TSafeThread m_connectThread { kConnectThreadId };
    bool m_useAddress { false };
    PlatformSocket m_socket;
    GlimtString m_host;
    SocketAddress m_peerAddress;
    int32_t m_port { -1 };
    // Written by the connect thread, taken by the service step: -1 none, else the new state.
    std::atomic<int32_t> m_connectResult { -1 };
    std::atomic<int32_t> m_connectStartTime { 0 };
    PlatformEvent m_wakeEvent { &m_connectThread };
    Timer m_timer;
};

// What the pump does with one registered operation.
enum class NetworkPumpStep {
    Continue,
    EndWalk,
};

// Services the operation when it is a live socket connection of a player that is
// neither busy nor going away; a player going away ends the walk.
NetworkPumpStep serviceSocketOperation(NetworkASync* operation);

// Services every socket connection of the player, on the main thread: the
// player's frame and network timers call it.
void serviceNetworkOperations(CorePlayer* player);

} // namespace foundation
