#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace glimt::testing {

// Binds a TCP socket to a loopback port the system picks; the port, or 0 when it failed.
inline uint16_t bindToLoopback(int descriptor)
{
    if (descriptor < 0)
        return 0;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// A loopback TCP port that was free a moment ago: bound by the system, then let go, for a server
// a test starts to take. Another program may take it first; a test that wants a refused
// connection uses a RefusingLoopbackPort.
inline uint16_t unusedLoopbackPort()
{
    int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    uint16_t port = bindToLoopback(descriptor);
    if (descriptor >= 0)
        ::close(descriptor);
    return port;
}

// A loopback TCP port that refuses every connection for as long as the object lives: a socket
// holds it bound without listening, so the system answers a connection with a reset, and no
// other program can take the port meanwhile (as it could take one that was merely let go).
class RefusingLoopbackPort {
public:
    RefusingLoopbackPort()
        : m_descriptor(::socket(AF_INET, SOCK_STREAM, 0))
        , m_port(bindToLoopback(m_descriptor))
    {
    }
    ~RefusingLoopbackPort()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
    RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;

    // 0 when no port could be bound.
    uint16_t port() const { return m_port; }

private:
    int m_descriptor;
    uint16_t m_port;
};

} // namespace glimt::testing
