// IP multicast sockets opened for the groups of the connection: bound to the group's port with
// address and port reuse, joined (source-specifically when a source is given, plainly when that
// is refused), watched at the end of the readiness order. Datagrams to a multicast address leave
// through the unicast socket of its family.
#include "net/peer/adapter/RtmfpConnectionAdapter.h"

#include "net/peer/support/NetAddress.h"

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace peer {

namespace {

bool joinGroup(int fd, const NetAddress& group, const NetAddress* source)
{
    sockaddr_storage groupRaw {};
    size_t length = sizeof groupRaw;
    if (!group.copyToSockaddr(&groupRaw, &length))
        return false;
    if (source) {
        group_source_req request {};
        size_t sourceLength = sizeof request.gsr_source;
        std::memcpy(&request.gsr_group, &groupRaw, length);
        if (source->copyToSockaddr(&request.gsr_source, &sourceLength)
            && !::setsockopt(fd, group.family() == AF_INET6 ? IPPROTO_IPV6 : IPPROTO_IP, MCAST_JOIN_SOURCE_GROUP, &request, sizeof request))
            return true;
    }
    group_req request {};
    std::memcpy(&request.gr_group, &groupRaw, length);
    return !::setsockopt(fd, group.family() == AF_INET6 ? IPPROTO_IPV6 : IPPROTO_IP, MCAST_JOIN_GROUP, &request, sizeof request);
}

} // namespace

int32_t RtmfpConnectionAdapter::openMulticastSocket(const NetAddress* group, const NetAddress* source, int32_t kind)
{
    if (!group || (source && source->family() != group->family()))
        return -1;
    int family = group->family();
    if (family != AF_INET && family != AF_INET6)
        return -1;
    int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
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
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), anyLength) || !joinGroup(fd, *group, source)) {
        ::close(fd);
        return -1;
    }
    auto record = std::make_unique<MulticastSocket>();
    record->fd = fd;
    record->node.fd = fd;
    record->id = m_nextMulticastId++;
    record->kind = kind;
    std::lock_guard<std::mutex> hold(m_multicastLock);
    m_readiness.append(&record->node);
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
    int fd = address->family() == AF_INET ? m_socket4 : address->family() == AF_INET6 ? m_socket6 : -1;
    if (fd >= 0)
        ::sendto(fd, bytes, length, 0, reinterpret_cast<sockaddr*>(&raw), socklen_t(rawLength));
}

bool RtmfpConnectionAdapter::readMulticastDatagram(const WatchNode* node)
{
    std::lock_guard<std::mutex> hold(m_multicastLock);
    for (const auto& record : m_multicastSockets) {
        if (&record->node != node)
            continue;
        uint8_t buffer[5000];
        sockaddr_storage from {};
        socklen_t fromLength = sizeof from;
        ssize_t got = ::recvfrom(record->fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        RefPtr<NetAddress> source = makeRef<NetAddress>();
        if (got >= 0 && m_multicastReceiver && source->setFromSockaddr(&from))
            m_multicastReceiver->multicastReceived(record->id, buffer, uint32_t(got), *source);
        return true;
    }
    return false;
}

void RtmfpConnectionAdapter::closeMulticastSockets()
{
    std::vector<int32_t> ids;
    {
        std::lock_guard<std::mutex> hold(m_multicastLock);
        for (const auto& record : m_multicastSockets)
            ids.push_back(record->id);
    }
    for (int32_t id : ids) {
        closeMulticastSocket(id);
        if (m_multicastReceiver)
            m_multicastReceiver->multicastSocketClosed(id);
    }
}

} // namespace peer
