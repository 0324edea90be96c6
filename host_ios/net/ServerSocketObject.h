#pragma once

#include "net/urlstreams/PlayerMessageQueue.h"
#include "host_ios/net/SocketAddresses.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

// The native half of a script server socket: a TCP listening socket bound to a numeric
// address, an accept loop on a thread of its own, and each accepted connection handed to
// the script on the player's thread as a connect event.
namespace hostios {

class ServerSocketEvents {
public:
    virtual ~ServerSocketEvents() = default;
    virtual void closeEvent() = 0;
    // The connected descriptor now belongs to the receiver.
    virtual void connectEvent(int fd) = 0;
    virtual bool isPlayerShuttingDown() const { return false; }
};

class ServerSocketObject {
public:
    ServerSocketObject(urlstream::PlayerMessageQueue&, ServerSocketEvents&);
    ~ServerSocketObject();
    ServerSocketObject(const ServerSocketObject&) = delete;
    ServerSocketObject& operator=(const ServerSocketObject&) = delete;

    // SecurityError 3205 outside the application and runtime sandboxes.
    static SocketError checkConstruction(bool applicationOrRuntimeSandbox);
    static bool isSupported(int contentVersion) { return contentVersion > 30; }

    SocketError internalBind(int port, const std::string& address);
    SocketError internalListen(int backlog);
    SocketError internalClose();
    std::optional<std::string> localAddress() const;
    int localPort() const;
    bool internalListening() const { return m_listening; }
    bool internalBound() const { return m_bound; }
    // The backlog given to the system (128 for 0).
    int systemBacklog() const { return m_systemBacklog; }

private:
    struct Listener;
    void shutDown();

    urlstream::PlayerMessageQueue& m_queue;
    ServerSocketEvents& m_events;
    std::shared_ptr<Listener> m_listener;
    bool m_listening { false };
    bool m_bound { false };
    bool m_closed { false };
    bool m_closeEventPending { true };
    int m_systemBacklog { 0 };
};

} // namespace hostios
