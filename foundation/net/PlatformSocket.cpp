/*
 * Resolves host names, keeps socket addresses as raw bytes and wraps the descriptors of stream and
 * datagram sockets. A stream socket gets its descriptor from connectHost, connectAddress or
 * adoptDescriptor, which first close the one it holds; another thread may close it while a connect
 * or receive is blocked. A datagram socket is either opened non-blocking for ordinary traffic, or
 * used while closed to send a discovery, which makes its own descriptor. In both classes a
 * descriptor of -1 means that none is held.
 */
#include "foundation/net/PlatformSocket.h"

#include "foundation/net/ServerSocket.h"
#include "platform/Sockets.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace foundation {

// An address the system writes into a sockaddr_storage therefore fits into m_storage.
static_assert(sizeof(sockaddr_storage) <= SocketAddress::kStorageSize);

SocketAddress::SocketAddress()
{
    std::memset(m_storage, 0, sizeof(m_storage));
}

void SocketAddress::clear()
{
    m_valid = false;
    m_length = 0;
    std::memset(m_storage, 0, sizeof(m_storage));
}

// Clearing comes first, so rejected input leaves the address invalid instead of keeping the old
// one. For the same reason bytes must not point into this object's own storage: it would be zeroed
// before the copy.
bool SocketAddress::fromSockaddr(const void* bytes, size_t length)
{
    clear();
    if (!bytes || length > kStorageSize)
        return false;
    std::memcpy(m_storage, bytes, length);
    m_length = static_cast<int32_t>(length);
    m_valid = true;
    return true;
}

void SocketAddress::setAny(int family)
{
    clear();
    size_t length = platformSocketAddressLength(family);
    // A family with length 0 leaves the address cleared and invalid.
    if (!length)
        return;
    // The unspecified address and port 0 are all zero bytes in both families.
    platformSetSocketAddressFamily(m_storage, family, length);
    m_length = static_cast<int32_t>(length);
    m_valid = true;
}

GlimtString SocketAddress::toString() const
{
    return GlimtString("(address text is not available here)");
}

int SocketAddress::family() const
{
    return m_valid ? platformSocketAddressFamily(m_storage) : AF_UNSPEC;
}

unsigned SocketAddress::port() const
{
    return m_valid ? platformSocketAddressPort(m_storage) : 0;
}

void SocketAddress::setPort(unsigned port)
{
    if (m_valid)
        platformSetSocketAddressPort(m_storage, port);
}

SocketAddress SocketAddress::withPort(unsigned port) const
{
    SocketAddress copy(*this);
    copy.setPort(port);
    return copy;
}

// Two invalid addresses are equal; a valid one never equals an invalid one. The number of bytes
// compared follows from the family, not from m_length, and the port is among them.
bool SocketAddress::equals(const SocketAddress& other) const
{
    if (!m_valid || !other.m_valid)
        return m_valid == other.m_valid;
    int family = this->family();
    if (family != other.family())
        return false;
    size_t compared = platformSocketAddressLength(family);
    if (!compared)
        return false;
    return !std::memcmp(m_storage, other.m_storage, compared);
}

// Works on copies whose port is zero, so neither original changes.
bool SocketAddress::equalsIgnoringPort(const SocketAddress& other) const
{
    return withPort(0).equals(other.withPort(0));
}

// Returns 0 or an EAI error code. On success the caller owns the list and gives it back with
// freeResolvedAddresses. A null host is passed on to getaddrinfo, which then yields the loopback
// address, or the wildcard address if flags contain AI_PASSIVE.
int resolveSocketAddress(const char* host, int port, int flags, addrinfo** out, bool stream)
{
    if (!out)
        return EAI_FAIL;
    *out = nullptr;

    char portText[16];
    std::snprintf(portText, sizeof(portText), "%d", port);

    addrinfo hints {};
    hints.ai_flags = flags;
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps the resolver from listing the same address once per type.
    hints.ai_socktype = stream ? SOCK_STREAM : SOCK_DGRAM;
    hints.ai_protocol = stream ? IPPROTO_TCP : IPPROTO_UDP;

    // A literal IPv6 host may come in brackets, as in a URL; the resolver wants it bare.
    char hostText[NI_MAXHOST];
    const char* name = host;
    if (host && host[0] == '[') {
        size_t length = std::strlen(host);
        // "[::1]" has length 5, so 3 characters are copied and the terminator goes to index 3. A
        // lone "[" is refused before length - 2 could wrap around, and the last test keeps room
        // for the terminator.
        if (length < 2 || host[length - 1] != ']' || length - 2 >= sizeof(hostText))
            return EAI_FAIL;
        std::memcpy(hostText, host + 1, length - 2);
        hostText[length - 2] = '\0';
        name = hostText;
    }
    return getaddrinfo(name, portText, &hints, out);
}

void freeResolvedAddresses(addrinfo* list)
{
    if (list)
        freeaddrinfo(list);
}

void setNoSigPipe(int fd)
{
    if (fd < 0)
        return;
    // Where the descriptor itself cannot be set, SIGPIPE is ignored for the whole process.
    // Otherwise writing to a connection the peer has closed would end the process instead of
    // returning an error.
    if (!platformSetNoSigPipe(fd))
        std::signal(SIGPIPE, SIG_IGN);
}

int createSocket(int family, int type, int protocol)
{
    // An unspecified family prefers IPv6 and falls back to IPv4 when no IPv6 socket can be made.
    if (family == AF_UNSPEC) {
        int fd = createSocket(AF_INET6, type, protocol);
        return fd != -1 ? fd : createSocket(AF_INET, type, protocol);
    }
    // Setting close-on-exec during creation leaves no moment in which a program started from
    // another thread could inherit the descriptor.
    int fd = socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd == -1)
        return -1;
    setNoSigPipe(fd);
    return fd;
}

PlatformSocket::~PlatformSocket()
{
    close();
}

// Each failure after the store closes the descriptor again, so the next candidate starts with none
// held.
bool PlatformSocket::connectCandidate(const addrinfo& candidate)
{
    int fd = createSocket(candidate.ai_family, SOCK_STREAM, IPPROTO_TCP);
    if (fd == -1)
        return false;
    m_fd.store(fd);
    // An owner that closes from another thread sets the flag before closing: either
    // it sees the new descriptor and shuts it down, or the check below sees the flag.
    if (isClosing()) {
        close();
        return false;
    }
    if (::connect(fd, candidate.ai_addr, candidate.ai_addrlen) == -1) {
        close();
        return false;
    }
    return true;
}

// Tries the resolved addresses in the resolver's order until one connects, and stops early once
// the owner is closing.
bool PlatformSocket::connectHost(const char* host, int port, int flags)
{
    close();
    addrinfo* list = nullptr;
    if (resolveSocketAddress(host, port, 0, &list, true))
        return false;

    const addrinfo* connected = nullptr;
    for (const addrinfo* candidate = list; candidate && !isClosing(); candidate = candidate->ai_next) {
        if (connectCandidate(*candidate)) {
            connected = candidate;
            break;
        }
    }
    // The owner may start closing just after a connect succeeded; the connection is then dropped
    // and reported as failed.
    if (connected && isClosing()) {
        close();
        connected = nullptr;
    }
    if (connected) {
        // Unless the caller asks to keep it, Nagle's algorithm is turned off, so small writes go
        // out without waiting for earlier data to be acknowledged.
        if (!(flags & kSocketConnectKeepNagle)) {
            int on = 1;
            setsockopt(m_fd.load(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        }
        readLocalAddress();
        // The candidate lies in the resolver's list, so its address is copied before the list is
        // freed. The return below only tests the pointer for null.
        m_peer.fromSockaddr(connected->ai_addr, connected->ai_addrlen);
        m_blocking.store(true);
    }
    freeResolvedAddresses(list);
    return connected;
}

bool PlatformSocket::connectAddress(const SocketAddress& address)
{
    close();
    if (!address.isValid())
        return false;
    int fd = createSocket(address.family(), SOCK_STREAM, IPPROTO_TCP);
    if (fd == -1)
        return false;
    m_fd.store(fd);
    // Checked after the descriptor is stored, for the same reason as in connectCandidate; when the
    // flag is set, the connect is not attempted.
    if (isClosing()
        || ::connect(fd, static_cast<const sockaddr*>(address.storage()), static_cast<socklen_t>(address.length()))
            == -1) {
        close();
        return false;
    }
    readLocalAddress();
    m_blocking.store(true);
    return true;
}

void PlatformSocket::readLocalAddress()
{
    sockaddr_storage address;
    socklen_t length = sizeof(address);
    if (!getsockname(m_fd.load(), reinterpret_cast<sockaddr*>(&address), &length))
        m_local.fromSockaddr(&address, length);
}

// Takes ownership: the descriptor is closed with this object. It must not be the one already held,
// because that is closed first. It need not come from createSocket, so SIGPIPE is dealt with here
// as well.
void PlatformSocket::adoptDescriptor(int fd)
{
    close();
    m_fd.store(fd);
    setNoSigPipe(fd);
    readLocalAddress();
    sockaddr_storage address;
    socklen_t length = sizeof(address);
    if (!getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length))
        m_peer.fromSockaddr(&address, length);
}

bool PlatformSocket::close()
{
    // Without the lock two threads could both close the same number, and the second might hit a
    // descriptor the system had handed out again in between. With it, the later caller finds -1
    // and returns true.
    std::lock_guard<std::mutex> guard(m_closeLock);
    int fd = m_fd.load();
    if (fd == -1)
        return true;
    // Shutting down first wakes a connect or receive blocked on another thread.
    shutdown(fd, SHUT_RDWR);
    bool closed = !::close(fd);
    m_fd.store(-1);
    return closed;
}

// recv returns 0 when the peer has ended the stream. A blocking socket reports that as -1, like an
// error; a non-blocking one reports 0, while -1 then also covers having no data yet.
int PlatformSocket::receive(void* buffer, size_t size)
{
    ssize_t received = recv(m_fd.load(), buffer, size < INT_MAX ? size : INT_MAX, 0);
    if (!received)
        return m_blocking.load() ? -1 : 0;
    return static_cast<int>(received);
}

// The length is capped so that the result fits an int: 3,000,000,000 bytes are offered as
// 2,147,483,647. Fewer bytes than offered may be taken, so the caller has to go by the result.
int PlatformSocket::send(const void* data, size_t length)
{
    return static_cast<int>(platformSocketSend(m_fd.load(), data, length < INT_MAX ? length : INT_MAX));
}

// Reading SO_ERROR also clears it, so a pending error is reported once. 0 means no error is
// pending, -1 that the query itself failed.
int PlatformSocket::getSocketError() const
{
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(m_fd.load(), SOL_SOCKET, SO_ERROR, &error, &length))
        return -1;
    return error;
}

// Polls one descriptor for reading without waiting: 1 ready, 0 not, -1 error. An
// end of stream or a pending error counts as readable, as a select would report
// it, so that the read that follows sees it. Unlike select, poll has no limit on
// descriptor numbers.
static int pollDescriptorReadable(int fd)
{
    pollfd entry { fd, POLLIN, 0 };
    int ready;
    do {
        ready = poll(&entry, 1, 0);
    } while (ready == -1 && errno == EINTR);
    // For a descriptor that is not open, poll succeeds and sets POLLNVAL, so this needs its own
    // test.
    if (ready == -1 || (entry.revents & POLLNVAL))
        return -1;
    return (entry.revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
}

// A closed socket counts as not ready rather than failed. If the descriptor becomes -1 after the
// test, poll ignores the negative number and the answer is still 0.
int PlatformSocket::pollReadable() const
{
    if (!isOpen())
        return 0;
    return pollDescriptorReadable(m_fd.load());
}

bool PlatformSocket::setNonBlocking()
{
    int on = 1;
    bool changed = !ioctl(m_fd.load(), FIONBIO, &on);
    // From here on receive reports the end of the stream as 0 instead of -1.
    m_blocking.store(false);
    return changed;
}

bool PlatformSocket::localAddressString(GlimtString& text, unsigned& port) const
{
    return formatSocketName(m_fd.load(), text, port, nullptr);
}

bool PlatformSocket::remoteAddressString(GlimtString& text, unsigned& port) const
{
    return formatPeerName(m_fd.load(), text, port, nullptr);
}

int PlatformSocket::localPort() const
{
    SocketAddressText name;
    formatSocketNameText(m_fd.load(), name);
    return static_cast<int>(name.port);
}

int PlatformSocket::remotePort() const
{
    SocketAddressText name;
    formatPeerNameText(m_fd.load(), name);
    return static_cast<int>(name.port);
}

PlatformDatagramSocket::~PlatformDatagramSocket()
{
    close();
}

bool PlatformDatagramSocket::open(int family)
{
    m_family = family;
    // A descriptor already held is kept and only has its options set again.
    if (m_fd == -1) {
        m_fd = createSocket(family, SOCK_DGRAM, IPPROTO_UDP);
        if (m_fd == -1)
            return false;
    }
    m_blocking = false;
    // The current flags are read first so that adding O_NONBLOCK keeps the others.
    int statusFlags = fcntl(m_fd, F_GETFL);
    if (statusFlags != -1)
        fcntl(m_fd, F_SETFL, statusFlags | O_NONBLOCK);
    int size = kReceiveBufferSize;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    return true;
}

// Takes no lock, unlike PlatformSocket::close, so two threads must not close the same object at
// once.
bool PlatformDatagramSocket::close()
{
    if (m_fd == -1)
        return true;
    shutdown(m_fd, SHUT_RDWR);
    bool closed = !::close(m_fd);
    m_fd = -1;
    return closed;
}

// An empty datagram is valid: after open it returns 0 with from set to its sender. When nothing is
// waiting the result is -1 and from is invalid. A datagram longer than size is cut off and its
// rest is lost.
int PlatformDatagramSocket::receiveFrom(void* buffer, size_t size, SocketAddress& from)
{
    sockaddr_storage address;
    socklen_t length = sizeof(address);
    ssize_t received
        = recvfrom(m_fd, buffer, size < INT_MAX ? size : INT_MAX, 0, reinterpret_cast<sockaddr*>(&address), &length);
    if (received >= 0)
        from.fromSockaddr(&address, length);
    else
        from = SocketAddress();
    if (!received)
        return m_blocking ? -1 : 0;
    return static_cast<int>(received);
}

bool PlatformDatagramSocket::setBroadcast(int value)
{
    return !setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof(value));
}

int PlatformDatagramSocket::sendTo(const void* data, size_t length, const SocketAddress& to)
{
    if (!to.isValid())
        return -1;
    // A discovery leaves its descriptor with broadcasting allowed, so that is withdrawn before
    // each ordinary datagram. If this fails, as it does without a descriptor, nothing is sent and
    // the result is 0.
    if (!setBroadcast(0))
        return 0;
    return static_cast<int>(platformSocketSendTo(
        m_fd, data, length < INT_MAX ? length : INT_MAX, to.storage(), static_cast<size_t>(to.length())));
}

// Works only while no descriptor is held. The one it creates stays open afterwards, so another
// discovery returns 0 until close is called.
int PlatformDatagramSocket::sendDiscovery(const void* data, size_t length, int port, int family)
{
    if (isOpen())
        return 0;
    if (family == AF_INET6)
        return sendDiscoveryIPv6(data, length, port);
    return sendDiscoveryIPv4(data, length, port);
}

int PlatformDatagramSocket::sendDiscoveryIPv6(const void* data, size_t length, int port)
{
    addrinfo* list = nullptr;
    // IPv6 has no broadcast; ff02::1, the multicast address of all nodes on the link, takes its
    // place.
    if (resolveSocketAddress("ff02::1", port, 0, &list, false))
        return 0;
    int sent = 0;
    for (const addrinfo* target = list; target; target = target->ai_next) {
        // Drops the descriptor of a target that failed before the next one is tried.
        close();
        m_fd = createSocket(target->ai_family, SOCK_DGRAM, IPPROTO_UDP);
        if (m_fd == -1 || !setBroadcast(1))
            continue;
        ssize_t result = platformSocketSendTo(m_fd, data, length, target->ai_addr, target->ai_addrlen);
        if (result >= 0) {
            sent = static_cast<int>(result);
            break;
        }
    }
    freeResolvedAddresses(list);
    return sent;
}

int PlatformDatagramSocket::sendDiscoveryIPv4(const void* data, size_t length, int port)
{
    close();
    m_fd = createSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // The system refuses to send to the broadcast address unless the socket has been given
    // permission.
    if (m_fd == -1 || !setBroadcast(1))
        return 0;
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    return static_cast<int>(platformSocketSendTo(m_fd, data, length, &target, sizeof(target)));
}

// Binding to an address from setAny, whose port is 0, lets the system choose the port; localPort
// then tells which.
bool PlatformDatagramSocket::bind(const SocketAddress& address)
{
    if (!address.isValid())
        return false;
    return !::bind(m_fd, static_cast<const sockaddr*>(address.storage()), static_cast<socklen_t>(address.length()));
}

// Has to be called before bind to affect it. Both options are attempted even if the first fails,
// and the result is true only if both were set.
bool PlatformDatagramSocket::setReuseAddress(int value)
{
    if (m_fd == -1)
        return false;
    bool address = !setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof(value));
    bool port = !setsockopt(m_fd, SOL_SOCKET, SO_REUSEPORT, &value, sizeof(value));
    return address && port;
}

// The family given to open decides which request is used, and a group of the other family is
// refused. The zero interface in either request leaves the choice of interface to the system.
bool PlatformDatagramSocket::setMembership(bool join, const SocketAddress& group)
{
    if (m_fd == -1 || !group.isValid())
        return false;
    if (m_family == AF_INET6) {
        if (group.family() != AF_INET6)
            return false;
        ipv6_mreq request {};
        request.ipv6mr_multiaddr = static_cast<const sockaddr_in6*>(group.storage())->sin6_addr;
        request.ipv6mr_interface = 0;
        int option = join ? IPV6_JOIN_GROUP : IPV6_LEAVE_GROUP;
        return !setsockopt(m_fd, IPPROTO_IPV6, option, &request, sizeof(request));
    }
    if (group.family() != AF_INET)
        return false;
    ip_mreq request {};
    request.imr_multiaddr = static_cast<const sockaddr_in*>(group.storage())->sin_addr;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    int option = join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP;
    return !setsockopt(m_fd, IPPROTO_IP, option, &request, sizeof(request));
}

// Joins the group for datagrams from this one source only. The request holds complete socket
// addresses, so the same code serves both families and only the option level differs.
bool PlatformDatagramSocket::joinSourceGroup(const SocketAddress& group, const SocketAddress& source)
{
    if (m_fd == -1 || !group.isValid() || !source.isValid() || group.family() != source.family())
        return false;
    group_source_req request {};
    request.gsr_interface = 0;
    std::memcpy(&request.gsr_group, group.storage(), static_cast<size_t>(group.length()));
    std::memcpy(&request.gsr_source, source.storage(), static_cast<size_t>(source.length()));
    int level = m_family == AF_INET6 ? IPPROTO_IPV6 : IPPROTO_IP;
    return !setsockopt(m_fd, level, MCAST_JOIN_SOURCE_GROUP, &request, sizeof(request));
}

int PlatformDatagramSocket::localPort() const
{
    sockaddr_storage address;
    socklen_t length = sizeof(address);
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length))
        return 0;
    return static_cast<int>(platformSocketAddressPort(&address));
}

} // namespace foundation
