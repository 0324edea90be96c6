/*
 * Reads and writes the family and port of socket addresses held in untyped memory, and sends
 * without raising SIGPIPE. Fields are copied with memcpy at their offsets, so the buffer needs no
 * particular alignment or type. The port functions look at the stored family first, so the family
 * must be set before the port.
 */
#include "platform/Sockets.h"

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

int platformSocketAddressFamily(const void* address)
{
    sa_family_t family;
    std::memcpy(&family, static_cast<const char*>(address) + offsetof(sockaddr, sa_family), sizeof(family));
    return family;
}

void platformSetSocketAddressFamily(void* address, int family, size_t length)
{
    sa_family_t value = static_cast<sa_family_t>(family);
    std::memcpy(static_cast<char*>(address) + offsetof(sockaddr, sa_family), &value, sizeof(value));
}

// Both families keep the port at the same place, right after the family.
static_assert(offsetof(sockaddr_in, sin_port) == offsetof(sockaddr_in6, sin6_port));

unsigned platformSocketAddressPort(const void* address)
{
    int family = platformSocketAddressFamily(address);
    if (family != AF_INET && family != AF_INET6)
        return 0;
    in_port_t port;
    std::memcpy(&port, static_cast<const char*>(address) + offsetof(sockaddr_in, sin_port), sizeof(port));
    return ntohs(port);
}

bool platformSetSocketAddressPort(void* address, unsigned port)
{
    int family = platformSocketAddressFamily(address);
    if (family != AF_INET && family != AF_INET6)
        return false;
    // Only the low 16 bits of port are kept: 65616 is stored as 80.
    in_port_t value = htons(static_cast<uint16_t>(port));
    std::memcpy(static_cast<char*>(address) + offsetof(sockaddr_in, sin_port), &value, sizeof(value));
    return true;
}

size_t platformSocketAddressLength(int family)
{
    if (family == AF_INET)
        return sizeof(sockaddr_in);
    if (family == AF_INET6)
        return sizeof(sockaddr_in6);
    return 0;
}

bool platformSetNoSigPipe(int fd)
{
    return fd >= 0;
}

ssize_t platformSocketSend(int fd, const void* data, size_t length)
{
    // With the flag, sending to a closed peer fails with EPIPE instead of ending the process. The
    // count is passed on as it is, so a short send is left to the caller.
    return send(fd, data, length, MSG_NOSIGNAL);
}

ssize_t platformSocketSendTo(int fd, const void* data, size_t length, const void* address, size_t addressLength)
{
    return sendto(
        fd, data, length, MSG_NOSIGNAL, static_cast<const sockaddr*>(address), static_cast<socklen_t>(addressLength));
}
