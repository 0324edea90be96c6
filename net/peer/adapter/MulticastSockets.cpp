// IP multicast sockets opened for the groups of the connection: bound to the group's port with
// address and port reuse, joined (source-specifically when a source is given, plainly when that
// is refused), on the chosen interface or the one the system's routes pick, watched at the end of
// the readiness order. Datagrams to a multicast address leave through the unicast socket of its
// family, by the chosen interface when there is one.
#include "net/peer/adapter/RtmfpConnectionAdapter.h"

#include "net/peer/groups/MulticastDatagram.h"
#include "net/peer/support/NetAddress.h"

#include <algorithm>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace peer {

namespace {

// Returns whether the socket is now a member of the group; which of the two joins succeeded is not
// told to the caller.
bool joinGroup(int fd, const NetAddress& group, const NetAddress* source, uint32_t interfaceIndex)
{
    sockaddr_storage groupRaw {};
    size_t length = sizeof groupRaw;
    if (!group.copyToSockaddr(&groupRaw, &length))
        return false;
    if (source) {
        // This request carries group and source together with one interface index, where 0 leaves
        // the choice to the system.
        group_source_req request {};
        request.gsr_interface = interfaceIndex;
        size_t sourceLength = sizeof request.gsr_source;
        std::memcpy(&request.gsr_group, &groupRaw, length);
        if (source->copyToSockaddr(&request.gsr_source, &sourceLength)
            && !::setsockopt(fd, group.family() == AF_INET6 ? IPPROTO_IPV6 : IPPROTO_IP, MCAST_JOIN_SOURCE_GROUP, &request, sizeof request))
            return true;
    }
    // Reached without a source, or when its address could not be copied or the system refused the
    // join. Membership is then for the group from whatever sender.
    group_req request {};
    request.gr_interface = interfaceIndex;
    std::memcpy(&request.gr_group, &groupRaw, length);
    return !::setsockopt(fd, group.family() == AF_INET6 ? IPPROTO_IPV6 : IPPROTO_IP, MCAST_JOIN_GROUP, &request, sizeof request);
}

// Datagrams to multicast addresses leave the socket by the interface (0: by the routes).
void chooseMulticastInterface(int fd, int family, uint32_t interfaceIndex)
{
    // The two families take different arguments: IPv6 a plain int index, IPv4 a structure of which
    // only the index is filled.
    if (family == AF_INET6) {
        auto index = int(interfaceIndex);
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index);
        return;
    }
    ip_mreqn request {};
    request.imr_ifindex = int(interfaceIndex);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &request, sizeof request);
}

} // namespace

// Returns the id by which the socket is later closed and its datagrams are reported, or -1 with
// nothing left open.
int32_t RtmfpConnectionAdapter::openMulticastSocket(
    const NetAddress* group, const NetAddress* source, int32_t kind, MulticastReceiver* owner)
{
    if (!group || (source && source->family() != group->family()))
        return -1;
    int family = group->family();
    if (family != AF_INET && family != AF_INET6)
        return -1;
    // Non-blocking, so a read with no datagram waiting returns at once instead of stalling the
    // thread with the lock held.
    int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Both reuse options have to be set before bind to let several sockets share the group's port.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    // Zeroed storage leaves the wildcard address in place; only family and port are filled in, and
    // the group itself is named by the join.
    sockaddr_storage any {};
    socklen_t anyLength;
    if (family == AF_INET6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&any);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(group->port());
        anyLength = sizeof(sockaddr_in6);
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&any);
        address->sin_family = AF_INET;
        address->sin_port = htons(group->port());
        anyLength = sizeof(sockaddr_in);
    }
    // The join is tried only once bind has succeeded, and a failure of either closes the
    // descriptor here, since no record owns it yet.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), anyLength) || !joinGroup(fd, *group, source, m_multicastInterface)) {
        ::close(fd);
        return -1;
    }
    // The record lives on the heap because the readiness list and the lookup on reading use the
    // address of its node, which must not move when the vector grows.
    auto record = std::make_unique<MulticastSocket>();
    record->fd = fd;
    record->node.fd = fd;
    record->id = m_nextMulticastId++;
    record->kind = kind;
    record->owner = owner;
    std::lock_guard<std::mutex> hold(m_multicastLock);
    m_readiness.append(&record->node);
    // Copied before the move, after which the local pointer is null.
    int32_t id = record->id;
    m_multicastSockets.push_back(std::move(record));
    return id;
}

void RtmfpConnectionAdapter::closeMulticastSocket(int32_t id)
{
    std::lock_guard<std::mutex> hold(m_multicastLock);
    for (auto it = m_multicastSockets.begin(); it != m_multicastSockets.end(); ++it) {
        if ((*it)->id != id)
            continue;
        // The node leaves the readiness list before the erase frees it, and before the descriptor
        // is closed and its number can be given out again. An id that is not found changes
        // nothing.
        m_readiness.remove(&(*it)->node);
        ::close((*it)->fd);
        m_multicastSockets.erase(it);
        return;
    }
}

void RtmfpConnectionAdapter::sendToMulticast(const uint8_t* bytes, uint32_t length, const NetAddress* address)
{
    if (!address)
        return;
    sockaddr_storage raw {};
    size_t rawLength = sizeof raw;
    if (!address->copyToSockaddr(&raw, &rawLength))
        return;
    // A family without an open unicast socket gives a negative descriptor, and the datagram is
    // dropped silently.
    int fd = address->family() == AF_INET ? m_socket4 : address->family() == AF_INET6 ? m_socket6 : -1;
    if (fd < 0)
        return;
    // The option stays on the socket, so it is set before each send; index 0 hands the choice back
    // to the routes.
    chooseMulticastInterface(fd, address->family(), m_multicastInterface);
    ::sendto(fd, bytes, length, 0, reinterpret_cast<sockaddr*>(&raw), socklen_t(rawLength));
}

// False means that the node belongs to no multicast socket. True only says that it does, even when
// the read failed or no receiver was there.
bool RtmfpConnectionAdapter::readMulticastDatagram(const WatchNode* node)
{
    int32_t id = 0;
    MulticastReceiver* receiver = nullptr;
    ssize_t got = -1;
    sockaddr_storage from {};
    {
        std::lock_guard<std::mutex> hold(m_multicastLock);
        // The node is matched by address and not read through.
        auto found = std::find_if(m_multicastSockets.begin(), m_multicastSockets.end(),
            [node](const std::unique_ptr<MulticastSocket>& record) { return &record->node == node; });
        if (found == m_multicastSockets.end())
            return false;
        // One byte beyond the largest datagram: recvfrom cuts what does not fit, so an oversized
        // one shows as kMaxDatagram + 1 bytes instead of passing for one of full size.
        m_multicastBuffer.resize(MulticastDatagramCipher::kMaxDatagram + 1);
        socklen_t fromLength = sizeof from;
        got = ::recvfrom((*found)->fd, m_multicastBuffer.data(), m_multicastBuffer.size(), 0,
            reinterpret_cast<sockaddr*>(&from), &fromLength);
        id = (*found)->id;
        receiver = (*found)->owner ? (*found)->owner : m_multicastReceiver;
    }
    // Told outside the lock: a receiver may close sockets.
    RefPtr<NetAddress> source = makeRef<NetAddress>();
    // An empty datagram (0 bytes) is still handed on; only a failed read, -1, is left out.
    if (got >= 0 && receiver && source->setFromSockaddr(&from))
        receiver->multicastReceived(id, m_multicastBuffer.data(), uint32_t(got), *source);
    return true;
}

void RtmfpConnectionAdapter::closeMulticastSockets()
{
    // Ids and receivers are copied first because closeMulticastSocket takes the same non-recursive
    // lock and erases from the vector being walked.
    std::vector<std::pair<int32_t, MulticastReceiver*>> sockets;
    {
        std::lock_guard<std::mutex> hold(m_multicastLock);
        for (const auto& record : m_multicastSockets)
            sockets.emplace_back(record->id, record->owner ? record->owner : m_multicastReceiver);
    }
    for (auto [id, receiver] : sockets) {
        closeMulticastSocket(id);
        // Told after the close and without the lock, from the copied pointer, as the record is
        // already freed.
        if (receiver)
            receiver->multicastSocketClosed(id);
    }
}

} // namespace peer
