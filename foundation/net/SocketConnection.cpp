#include "foundation/net/SocketConnection.h"

#include "foundation/net/SocketPlayerServices.h"
#include "gc/SystemAlloc.h"
#include "platform/PlatformTime.h"

namespace foundation {

namespace {

constexpr int32_t kNoConnectResult = -1;
// The player timer wraps to 0 after 2^31 - 1 milliseconds.
constexpr int64_t kTimerPeriod = int64_t(1) << 31;

int32_t elapsedSince(int32_t start, int32_t now)
{
    int64_t elapsed = int64_t(now) - int64_t(start);
    return int32_t(elapsed < 0 ? elapsed + kTimerPeriod : elapsed);
}

} // namespace

SocketConnection::SocketConnection(CorePlayer* player)
    : ConnectionStream(player)
    , m_timer(platform::platformGetTimer)
{
}

SocketConnection::SocketConnection(CorePlayer* player, int acceptedDescriptor)
    : ConnectionStream(player, Connected)
    , m_timer(platform::platformGetTimer)
{
    m_socket.adoptDescriptor(acceptedDescriptor);
    m_socket.setNonBlocking();
}

SocketConnection::~SocketConnection()
{
    stopConnectThread();
}

void SocketConnection::stopConnectThread()
{
    // Closing the socket under a connect in progress makes it give up.
    close();
    m_wakeEvent.signal();
    if (!m_connectThread.stop(kStopTimeoutMs))
        m_connectThread.cancel();
}

bool SocketConnection::connect(const char* host, int port)
{
    // A connect thread that outlived a time-out still uses the socket.
    if (state() != Closed || m_connectThread.isRunning())
        return false;
    m_host.assignCString(host);
    m_port = port;
    m_useAddress = false;
    startConnectThread(ConnectingToHost);
    return true;
}

bool SocketConnection::connectAddress(const SocketAddress& address, const char* host, int port)
{
    if (m_connectThread.isRunning())
        return false;
    m_host.assignCString(host);
    m_port = port;
    m_peerAddress = address;
    m_useAddress = true;
    startConnectThread(ConnectingToAddress);
    return true;
}

void SocketConnection::startConnectThread(State connectingState)
{
    setState(connectingState);
    // A thread of the connection works on the operation now: a purge must leave it alone.
    setActive(false);
    m_connectThread.start(connectProcedure, this, 0, nullptr, nullptr);
}

void SocketConnection::connectProcedure(void* connection)
{
    static_cast<SocketConnection*>(connection)->runConnect();
}

void SocketConnection::runConnect()
{
    m_connectStartTime.store(m_timer());
    bool connected;
    if (m_useAddress) {
        connected = m_socket.connectAddress(m_peerAddress);
    } else {
        // Nagle's algorithm off: script sockets send small messages and wait for answers.
        connected = m_socket.connectHost(m_host.text(), m_port, 0);
        if (connected)
            m_peerAddress = m_socket.peer();
    }
    if (connected)
        connected = secureConnection(m_socket.descriptor());
    if (connected)
        connected = m_socket.setNonBlocking();
    m_connectResult.store(connected ? Connected : Closed);
    setActive(true);
}

int32_t SocketConnection::send(const uint8_t* bytes, uint32_t count)
{
    return m_socket.send(bytes, count);
}

void SocketConnection::close()
{
    m_socket.setClosing();
    m_socket.close();
}

bool SocketConnection::localAddressString(GlimtString& text, unsigned& port) const
{
    return m_socket.localAddressString(text, port);
}

bool SocketConnection::remoteAddressString(GlimtString& text, unsigned& port) const
{
    return m_socket.remoteAddressString(text, port);
}

void SocketConnection::deliverConnectResult()
{
    int32_t result = m_connectResult.exchange(kNoConnectResult);
    if (result == kNoConnectResult)
        return;
    // A host connect passes through the address stage on its way to success.
    if (result == Connected && state() == ConnectingToHost)
        setState(ConnectingToAddress);
    setState(static_cast<State>(result));
}

// True when the connect has to be given up: it ran past the time-out, or the
// thread ended without a result (it could not start or was refused entry).
bool SocketConnection::hasConnectEnded()
{
    if (!m_connectThread.isRunning())
        return m_connectResult.load() == kNoConnectResult;
    int32_t start = m_connectStartTime.load();
    return start && elapsedSince(start, m_timer()) > kConnectTimeoutMs;
}

void SocketConnection::service()
{
    deliverConnectResult();
    State current = state();
    if (current == ConnectingToHost || current == ConnectingToAddress) {
        // The connect thread is not stopped: its late result is taken by a later step.
        if (hasConnectEnded())
            setState(Closed);
        return;
    }
    if (current == Connected)
        serviceConnected();
}

void SocketConnection::serviceConnected()
{
    if (m_socket.getSocketError() < 0) {
        m_socket.close();
        setState(Closed);
        return;
    }
    flush();
    int readable = pollInput();
    if (readable < 0) {
        onDataArrived(1, nullptr, 0);
        return;
    }
    if (!readable)
        return;
    SocketPlayerServices* services = SocketPlayerServices::installed();
    bool legacyContent = player() && services && services->calcContentVersion(player()) <= 8;
    uint32_t size = legacyContent ? kLegacyReadSize : kReadSize;
    uint8_t* buffer = static_cast<uint8_t*>(grumel::systemAlloc(size));
    int received = receiveInput(buffer, size);
    if (received > 0) {
        onDataArrived(0, buffer, uint32_t(received));
    } else if (received == 0) {
        m_socket.close();
        setState(Closed);
    }
    grumel::systemFree(buffer);
}

int SocketConnection::pollInput()
{
    return m_socket.pollReadable();
}

int32_t SocketConnection::receiveInput(uint8_t* buffer, uint32_t size)
{
    // Polled readable first: nothing to read means the peer has gone.
    int received = m_socket.receive(buffer, size);
    return received > 0 ? received : 0;
}

NetworkPumpStep serviceSocketOperation(NetworkASync* operation)
{
    if (operation->isCancelled())
        return NetworkPumpStep::Continue;
    auto* connection = dynamic_cast<SocketConnection*>(operation->getStreamBase());
    if (!connection)
        return NetworkPumpStep::Continue;
    CorePlayer* player = operation->player();
    ASyncPlayerServices* players = ASyncPlayerServices::installed();
    if (!player || (players && (players->isBeingDestroyed(player) || players->isTerminating(player))))
        return NetworkPumpStep::EndWalk;
    SocketPlayerServices* services = SocketPlayerServices::installed();
    if (!services || !services->isNetworkBusy(player))
        connection->service();
    return NetworkPumpStep::Continue;
}

void serviceNetworkOperations(CorePlayer* player)
{
    ASyncPlayerServices* players = ASyncPlayerServices::installed();
    ASyncManager* manager = player && players ? players->asyncManager(player) : ASyncManager::processManager();
    if (!manager)
        return;
    // The iterator holds the registry's lock: services run one at a time and no
    // operation is unregistered meanwhile.
    ASyncManager::Iterator operations(*manager, player);
    while (NetworkASync* operation = operations.next()) {
        if (serviceSocketOperation(operation) == NetworkPumpStep::EndWalk)
            return;
    }
}

} // namespace foundation
