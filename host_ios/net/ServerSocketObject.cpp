#include "host_ios/net/ServerSocketObject.h"
#include "player/messages/PlayerErrors.h"

#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hostios {

struct ServerSocketObject::Listener {
    std::atomic<int> fd { -1 };
    std::atomic<bool> cancelled { false };
    // Cleared when the owner lets go: connections that arrive later are closed.
    std::atomic<ServerSocketObject*> owner { nullptr };
    std::thread acceptThread;
};

namespace {


SocketError ioError() { return { SocketError::Kind::IOError, player::kInvalidSocketError }; }

} // namespace

ServerSocketObject::ServerSocketObject(PlayerMessageQueue& queue, ServerSocketEvents& events)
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
    addrinfo hints {};
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list)
        return { SocketError::Kind::ArgumentError, 2004 };

    auto listener = std::make_shared<Listener>();
    listener->owner.store(this);
    m_closeEventPending = true;
    int fd = socket(list->ai_family, list->ai_socktype | SOCK_CLOEXEC, list->ai_protocol);
    bool ok = fd >= 0;
    if (ok && list->ai_family == AF_INET6) {
        int one = 1;
        ok = setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) == 0;
    }
    ok = ok && bind(fd, list->ai_addr, list->ai_addrlen) == 0;
    freeaddrinfo(list);
    if (!ok) {
        if (fd >= 0)
            close(fd);
        return ioError();
    }
    listener->fd.store(fd);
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
    if (listen(m_listener->fd.load(), m_systemBacklog) != 0)
        return ioError();
    std::shared_ptr<Listener> listener = m_listener;
    PlayerMessageQueue& queue = m_queue;
    m_listener->acceptThread = std::thread([listener, &queue] {
        while (!listener->cancelled.load()) {
            int connection = accept4(listener->fd.load(), nullptr, nullptr, SOCK_CLOEXEC);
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
    int fd = listener->fd.exchange(-1);
    // Closing alone does not wake a thread blocked in accept on Linux; shutting the
    // socket down does.
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
    if (listener->acceptThread.joinable())
        listener->acceptThread.join();
    if (fd >= 0)
        close(fd);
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
    std::string text;
    int port;
    socketName(m_listener->fd.load(), false, text, port);
    return text;
}

int ServerSocketObject::localPort() const
{
    if (!m_listener)
        return 0;
    std::string text;
    int port;
    socketName(m_listener->fd.load(), false, text, port);
    return port;
}

} // namespace hostios
