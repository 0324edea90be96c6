/*
 * Counts the kernel's routing announcements on a netlink socket and checks numeric addresses
 * against the machine's interfaces. After start has bound the socket, waitForChanges polls it and
 * takeChanges drains it; before that both return at once with nothing. Waiting consumes nothing,
 * so takeChanges has to follow a successful wait, or the next wait returns immediately.
 * isInterfaceAddress shares no state with the monitor and fetches a fresh list for an address it
 * can parse.
 */
#include "platform/NetworkChanges.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// What a change of the configuration is: links, addresses and routes made or removed.
bool isNetworkChange(uint16_t type)
{
    switch (type) {
    case RTM_NEWLINK:
    case RTM_DELLINK:
    case RTM_NEWADDR:
    case RTM_DELADDR:
    case RTM_NEWROUTE:
    case RTM_DELROUTE:
        return true;
    default:
        return false;
    }
}

} // namespace

NetworkChangeMonitor::~NetworkChangeMonitor()
{
    if (m_socket >= 0)
        close(m_socket);
}

bool NetworkChangeMonitor::start(std::string& error)
{
    if (m_socket >= 0)
        return true;
    if (m_refused) {
        error = "the network monitor was refused before";
        return false;
    }
    // Non-blocking mode lets takeChanges read until the queue is empty and then stop; on a
    // blocking socket its loop would hang there.
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) {
        m_refused = true;
        error = std::string("no routing socket: ") + std::strerror(errno);
        return false;
    }
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    // Binding with the group mask is the subscription itself. m_socket is set only after it
    // succeeds, so isStarted does not report a socket that joined no group. The message is built
    // before close, which may change errno.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        m_refused = true;
        error = std::string("the routing socket's announcements are refused: ") + std::strerror(errno);
        close(fd);
        return false;
    }
    m_socket = fd;
    return true;
}

int NetworkChangeMonitor::takeChanges()
{
    if (m_socket < 0)
        return 0;
    int changes = 0;
    // Announcements are small; a datagram larger than the buffer is cut (MSG_TRUNC) and its
    // whole messages still read.
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        sockaddr_nl sender {};
        socklen_t senderLength = sizeof sender;
        ssize_t received = recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            // The kernel dropped announcements while the buffer was full: something changed.
            if (errno == ENOBUFS) {
                ++changes;
                continue;
            }
            // Normally EAGAIN, meaning the queue is empty. Other errors end the drain too, and
            // what was counted so far is still returned.
            break;
        }
        // Only the kernel speaks for the system's configuration.
        if (senderLength != sizeof sender || sender.nl_family != AF_NETLINK || sender.nl_pid != 0)
            continue;
        size_t length = size_t(received) < sizeof buffer ? size_t(received) : sizeof buffer;
        int remaining = int(length);
        // One datagram can hold several messages, and two matching ones add two to the count.
        // NLMSG_NEXT also lowers remaining, which bounds the walk.
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            if (isNetworkChange(message->nlmsg_type))
                ++changes;
        }
    }
    return changes;
}

bool NetworkChangeMonitor::waitForChanges(int milliseconds) const
{
    if (m_socket < 0)
        return false;
    pollfd waiting { m_socket, POLLIN, 0 };
    int ready;
    do
        ready = poll(&waiting, 1, milliseconds);
    while (ready < 0 && errno == EINTR);
    return ready > 0 && (waiting.revents & POLLIN);
}

bool isInterfaceAddress(const std::string& address)
{
    in6_addr wanted6 {};
    in_addr wanted4 {};
    bool isV4 = inet_pton(AF_INET, address.c_str(), &wanted4) == 1;
    if (!isV4 && inet_pton(AF_INET6, address.c_str(), &wanted6) != 1)
        return false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    // An interface entry can have a null address. A match ends the loop through found instead of
    // returning, so the list is still freed.
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr)
            continue;
        if (isV4 && entry->ifa_addr->sa_family == AF_INET)
            found = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr == wanted4.s_addr;
        else if (!isV4 && entry->ifa_addr->sa_family == AF_INET6)
            found = std::memcmp(&reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr, &wanted6, sizeof wanted6) == 0;
    }
    freeifaddrs(list);
    return found;
}

} // namespace platform
