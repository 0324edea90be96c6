#include "foundation/net/ServerSocket.h"

#include "foundation/net/PlatformSocket.h"
#include "foundation/net/SocketPlayerServices.h"
#include "foundation/text/GlimtString.h"
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace foundation {

bool PlatformServerSocket::bind(const addrinfo* entry)
{
    if (!entry || m_fd.load() != -1)
        return false;
    int fd = createSocket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
    if (fd == -1)
        return false;
    bool ready = true;
    if (entry->ai_family == AF_INET6) {
        // An IPv6 listener takes IPv6 connections only; IPv4 needs a listener of its own.
        int on = 1;
        ready = !setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
    }
    if (!ready || ::bind(fd, entry->ai_addr, entry->ai_addrlen)) {
        ::close(fd);
        return false;
    }
    m_fd.store(fd);
    return true;
}

bool PlatformServerSocket::listen(int backlog)
{
    int fd = m_fd.load();
    if (fd == -1)
        return false;
    return !::listen(fd, backlog > 0 ? backlog : kDefaultBacklog);
}

int PlatformServerSocket::accept()
{
    int fd = m_fd.load();
    if (fd == -1)
        return -1;
    int accepted;
    do {
        accepted = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (accepted == -1 && errno == EINTR);
    return accepted;
}

bool PlatformServerSocket::close()
{
    int fd = m_fd.exchange(-1);
    if (fd == -1)
        return false;
    // Closing alone does not wake an accept blocked on another thread; a shutdown does.
    shutdown(fd, SHUT_RDWR);
    return !::close(fd);
}

bool PlatformServerSocket::localAddressString(GlimtString& text) const
{
    unsigned port;
    return formatSocketName(m_fd.load(), text, port, nullptr);
}

int PlatformServerSocket::localPort() const
{
    SocketAddressText name;
    formatSocketNameText(m_fd.load(), name);
    return static_cast<int>(name.port);
}

bool isServerSocketSupported(CorePlayer* player)
{
    SocketPlayerServices* services = SocketPlayerServices::installed();
    return player && services && services->lowestContentVersion(player) > 30;
}

void freeAddressList(ResolvedAddressList& holder)
{
    if (holder.list)
        freeaddrinfo(holder.list);
    holder.list = nullptr;
}

const addrinfo* resolvePassiveAddress(
    ResolvedAddressList& holder, const char* host, int port, int flags, int family, int socketType, int protocol)
{
    freeAddressList(holder);
    char portText[16];
    std::snprintf(portText, sizeof(portText), "%d", port);
    addrinfo hints {};
    hints.ai_flags = flags | AI_PASSIVE;
    hints.ai_family = family;
    hints.ai_socktype = socketType;
    hints.ai_protocol = protocol;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, portText, &hints, &list)) {
        // Some resolvers hand back a partial list with the error.
        if (list)
            freeaddrinfo(list);
        return nullptr;
    }
    holder.list = list;
    return list;
}

bool formatSockaddrText(const void* address, SocketAddressText& out)
{
    out = SocketAddressText();
    int family = platformSocketAddressFamily(address);
    const void* bytes;
    if (family == AF_INET6)
        bytes = &static_cast<const sockaddr_in6*>(address)->sin6_addr;
    else if (family == AF_INET)
        bytes = &static_cast<const sockaddr_in*>(address)->sin_addr;
    else
        return true;
    if (!inet_ntop(family, bytes, out.text, sizeof(out.text))) {
        out.text[0] = '\0';
        return false;
    }
    out.port = platformSocketAddressPort(address);
    out.family = family;
    return true;
}

// Reads a socket's own or its peer's address and formats it.
template <typename NameFunction> static bool formatName(int fd, SocketAddressText& out, NameFunction readName)
{
    out = SocketAddressText();
    if (fd == -1)
        return false;
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    if (readName(fd, reinterpret_cast<sockaddr*>(&address), &length))
        return false;
    return formatSockaddrText(&address, out);
}

bool formatSocketNameText(int fd, SocketAddressText& out)
{
    return formatName(fd, out, getsockname);
}

bool formatPeerNameText(int fd, SocketAddressText& out)
{
    return formatName(fd, out, getpeername);
}

// Hands formatted text over to the string form; the text is "" and the port 0 on failure.
static bool deliverText(bool formatted, const SocketAddressText& name, GlimtString& text, unsigned& port, int* family)
{
    text.assignCString(name.text);
    port = name.port;
    if (family)
        *family = name.family;
    return formatted;
}

bool formatSockaddr(const void* address, GlimtString& text, unsigned& port, int* family)
{
    SocketAddressText name;
    return deliverText(formatSockaddrText(address, name), name, text, port, family);
}

bool formatSocketName(int fd, GlimtString& text, unsigned& port, int* family)
{
    SocketAddressText name;
    return deliverText(formatSocketNameText(fd, name), name, text, port, family);
}

bool formatPeerName(int fd, GlimtString& text, unsigned& port, int* family)
{
    SocketAddressText name;
    return deliverText(formatPeerNameText(fd, name), name, text, port, family);
}

} // namespace foundation
