#include "host_ios/net/ServerSocketObject.h"
#include "foundation/net/ServerSocket.h"
#include "foundation/text/GlimtString.h"
#include "shared/messages/PlayerErrors.h"

#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hostios {

// The listening socket is the foundation's; this object adds the accept thread and the owner.
struct ServerSocketObject::Listener {
    foundation::PlatformServerSocket socket;
    std::atomic<bool> cancelled { false };
    // Cleared when the owner lets go: connections that arrive later are closed.
    std::atomic<ServerSocketObject*> owner { nullptr };
    std::thread acceptThread;
};

namespace {


SocketError ioError() { return { SocketError::Kind::IOError, player::kInvalidSocketError }; }

} // namespace

ServerSocketObject::ServerSocketObject(urlstream::PlayerMessageQueue& queue, ServerSocketEvents& events)
    : m_queue(queue)
    , m_events(events)
{
}

ServerSocketObject::~ServerSocketObject()
{
    if (m_listener)
        shutDown();
}

SocketError ServerSocketObject::checkConstruction(bool applicationOrRuntimeSandbox)
{
    if (applicationOrRuntimeSandbox)
        return SocketError::none();
    return { SocketError::Kind::SecurityError, 3205 };
}

SocketError ServerSocketObject::internalBind(int port, const std::string& address)
{
    if (m_bound || m_closed || m_listener)
        return ioError();
    if (port > 65535 || port < 0)
        return { SocketError::Kind::RangeError, 2003 };
    std::string host = address.empty() ? "0.0.0.0" : address;
    foundation::ResolvedAddressList holder;
    const addrinfo* entry = foundation::resolvePassiveAddress(
        holder, host.c_str(), port, AI_NUMERICHOST | AI_PASSIVE, AF_UNSPEC, SOCK_STREAM, IPPROTO_TCP);
    if (!entry)
        return { SocketError::Kind::ArgumentError, 2004 };

    auto listener = std::make_shared<Listener>();
    listener->owner.store(this);
    m_closeEventPending = true;
    bool bound = listener->socket.bind(entry);
    foundation::freeAddressList(holder);
    if (!bound)
        return ioError();
    m_listener = std::move(listener);
    m_bound = true;
    return SocketError::none();
}

SocketError ServerSocketObject::internalListen(int backlog)
{
    if (!m_bound || !m_listener)
        return ioError();
    if (backlog < 0)
        return { SocketError::Kind::RangeError, 2006 };
    m_systemBacklog = backlog == 0 ? 128 : backlog;
    if (!m_listener->socket.listen(m_systemBacklog))
        return ioError();
    std::shared_ptr<Listener> listener = m_listener;
    urlstream::PlayerMessageQueue& queue = m_queue;
    m_listener->acceptThread = std::thread([listener, &queue] {
        while (!listener->cancelled.load() && listener->socket.descriptor() != -1) {
            int connection = listener->socket.accept();
            if (connection < 0) {
                // A lasting fault (no descriptors left) must not spin the thread.
                if (errno != EINTR && errno != ECONNABORTED && !listener->cancelled.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            queue.post([listener, connection] {
                ServerSocketObject* owner = listener->owner.load();
                if (owner && !listener->cancelled.load())
                    owner->m_events.connectEvent(connection);
                else
                    close(connection);
            });
        }
    });
    m_listening = true;
    return SocketError::none();
}

SocketError ServerSocketObject::internalClose()
{
    if (!m_listener)
        return ioError();
    m_closeEventPending = false;
    shutDown();
    return SocketError::none();
}

void ServerSocketObject::shutDown()
{
    std::shared_ptr<Listener> listener = std::move(m_listener);
    listener->cancelled.store(true);
    listener->owner.store(nullptr);
    // Closing shuts the socket down first, which wakes a thread blocked in accept.
    listener->socket.close();
    if (listener->acceptThread.joinable())
        listener->acceptThread.join();
    if (!m_events.isPlayerShuttingDown() && m_closeEventPending) {
        m_closeEventPending = false;
        m_events.closeEvent();
    }
    m_listening = false;
    m_bound = false;
    m_closed = true;
}

std::optional<std::string> ServerSocketObject::localAddress() const
{
    if (!m_listener)
        return std::nullopt;
    foundation::GlimtString text;
    m_listener->socket.localAddressString(text);
    return std::string(text.text());
}

int ServerSocketObject::localPort() const
{
    return m_listener ? m_listener->socket.localPort() : 0;
}

} // namespace hostios
