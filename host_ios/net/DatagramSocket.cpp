/*
 * Holds one descriptor in an atomic that is -1 while there is no socket. bind creates the socket
 * and publishes it, the other calls load the descriptor once and work on that copy, and close
 * swaps -1 back in. Address lists are walked in order until an entry works, and failures are told
 * through return values.
 */
#include "host_ios/net/DatagramSocket.h"

#include "host_ios/net/SocketAddresses.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

namespace hostios {

namespace {

bool isInternetFamily(int family) { return family == AF_INET || family == AF_INET6; }

} // namespace

bool DatagramSocket::bind(const addrinfo* list)
{
    // A held descriptor is never overwritten, which would leak it; the socket has to be closed
    // before it can be bound again.
    if (!list || m_fd.load() >= 0)
        return false;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (!isInternetFamily(entry->ai_family))
            continue;
        int fd = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (fd < 0)
            continue;
        int one = 1;
        // IPV6_V6ONLY must be set before the bind to take effect. Once a step fails the later ones
        // are skipped, and the descriptor is closed before the next entry is tried.
        bool ok = entry->ai_family != AF_INET6 || setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) == 0;
        ok = ok && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
        ok = ok && ::bind(fd, entry->ai_addr, entry->ai_addrlen) == 0;
        if (ok) {
            // Stored only when fully set up, so the receive thread cannot pick up a half-prepared
            // socket.
            m_fd.store(fd);
            return true;
        }
        ::close(fd);
    }
    return false;
}

bool DatagramSocket::connect(const addrinfo* list)
{
    int fd = m_fd.load();
    if (!list || fd < 0)
        return false;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (::connect(fd, entry->ai_addr, entry->ai_addrlen) == 0)
            return true;
    }
    return false;
}

bool DatagramSocket::receive(char* buffer, size_t capacity, Datagram& out, int timeoutMillis)
{
    out = {};
    int fd = m_fd.load();
    if (fd < 0)
        return false;
    // A poll, not a select: a wait of a second or more is taken whole, and descriptors
    // above the select set's size are served too.
    pollfd p { fd, POLLIN, 0 };
    // poll takes a negative time as no limit, so it is turned into 0, a check without waiting.
    if (poll(&p, 1, timeoutMillis < 0 ? 0 : timeoutMillis) != 1 || !(p.revents & POLLIN))
        return false;
    sockaddr_storage source {};
    socklen_t sourceLength = sizeof source;
    // A datagram longer than capacity is cut to it and the rest is lost. An empty datagram is
    // still a success: true with size 0.
    ssize_t n = recvfrom(fd, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&source), &sourceLength);
    if (n < 0)
        return false;
    out.size = static_cast<size_t>(n);
    socketName(fd, false, out.localAddress, out.localPort);
    numericAddress(reinterpret_cast<sockaddr*>(&source), sourceLength, out.sourceAddress, out.sourcePort);
    return true;
}

DatagramSocket::SendResult DatagramSocket::send(const void* data, size_t length, const addrinfo* list)
{
    int fd = m_fd.load();
    if (fd < 0)
        return SendFailed;
    int error = 0;
    if (list) {
        for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
            if (sendto(fd, data, length, MSG_NOSIGNAL, entry->ai_addr, entry->ai_addrlen) >= 0)
                return Sent;
            error = errno;
            // Stopping here keeps EMSGSIZE as the reported error, where a later entry's failure
            // would replace it. An unreachable first address and a too-long second one give
            // MessageTooLong.
            if (error == EMSGSIZE)
                break;
        }
    } else {
        if (::send(fd, data, length, MSG_NOSIGNAL) >= 0)
            return Sent;
        error = errno;
    }
    return error == EMSGSIZE ? MessageTooLong : SendFailed;
}

bool DatagramSocket::close()
{
    // The exchange hands the descriptor to one caller only, so a second close, or the destructor
    // after a close, finds -1 and closes nothing.
    int fd = m_fd.exchange(-1);
    if (fd < 0)
        return false;
    return ::close(fd) == 0;
}

void DatagramSocket::remoteAddress(std::string& text, int& port) const { socketName(m_fd.load(), true, text, port); }

void DatagramSocket::localAddress(std::string& text, int& port) const { socketName(m_fd.load(), false, text, port); }

} // namespace hostios
