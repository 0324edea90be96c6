/*
 * Counts wake requests in an eventfd and polls a list of descriptors in list order. A writer
 * queues its request and then signals; the loop waits, looks up the node at the returned position
 * and consumes one count. Counts left over keep the descriptor readable for the next wait.
 */
#include "net/peer/adapter/ReadinessSet.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace peer {

WakePipe::WakePipe()
    : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE))
{
}

WakePipe::~WakePipe()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool WakePipe::signal()
{
    uint64_t one = 1;
    return m_fd >= 0 && ::write(m_fd, &one, sizeof one) == ssize_t(sizeof one);
}

bool WakePipe::consume()
{
    uint64_t value = 0;
    return m_fd >= 0 && ::read(m_fd, &value, sizeof value) == ssize_t(sizeof value);
}

void SocketWatchSet::remove(WatchNode* node)
{
    m_nodes.erase(std::remove(m_nodes.begin(), m_nodes.end(), node), m_nodes.end());
}

int32_t SocketWatchSet::wait(int32_t timeoutMs)
{
    std::vector<pollfd> polled;
    std::vector<int32_t> positions;
    polled.reserve(m_nodes.size());
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i]->fd < 0)
            continue;
        polled.push_back({ m_nodes[i]->fd, POLLIN, 0 });
        // Empty nodes are not polled, so the two indices differ: with descriptors 5, -1, 7 the
        // last is polled[1] and reports 3.
        positions.push_back(int32_t(i + 1));
    }
    int ready;
    do
        ready = ::poll(polled.data(), polled.size(), timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return -1;
    for (size_t i = 0; i < polled.size(); ++i) {
        if (polled[i].revents & (POLLIN | POLLERR | POLLHUP))
            return positions[i];
    }
    return 0;
}

} // namespace peer
