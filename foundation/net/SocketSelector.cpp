/*
 * Waits with poll on a linked list of nodes owned by the caller and answers the position of the
 * first ready one. The list is walked afresh on each select, so it may change between calls. The
 * waker joins it as a node backed by a pipe: wake writes a byte, the poll returns, and acknowledge
 * takes the byte out again.
 */
#include "foundation/net/SocketSelector.h"

#include "foundation/net/PlatformSocket.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace foundation {

int SocketSelectNode::selectDescriptor() const
{
    return m_socket ? m_socket->descriptor() : -1;
}

SocketWaker::SocketWaker()
{
    // Both ends non-blocking: a wake never stalls its caller and a drain never waits.
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC))
        return;
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
}

SocketWaker::~SocketWaker()
{
    if (m_readEnd != -1)
        close(m_readEnd);
    if (m_writeEnd != -1)
        close(m_writeEnd);
    m_readEnd = m_writeEnd = -1;
}

bool SocketWaker::drain()
{
    char byte;
    return m_readEnd != -1 && read(m_readEnd, &byte, 1) == 1;
}

bool SocketWaker::wake()
{
    char byte = 0;
    return m_writeEnd != -1 && write(m_writeEnd, &byte, 1) == 1;
}

int SocketSelector::select(unsigned timeoutMs, bool& failed)
{
    failed = false;
    std::vector<pollfd> entries;
    std::vector<SocketSelectorNode*> nodes;
    int position = 0;
    for (SocketSelectorNode* node = m_head; node; node = node->next) {
        // Numbered before the descriptor check, so skipped nodes still count: if the second of
        // three answers -1, the third is still 3.
        node->index = ++position;
        int fd = node->selectDescriptor();
        if (fd < 0)
            continue;
        entries.push_back({ fd, POLLIN, 0 });
        nodes.push_back(node);
    }

    // poll takes a signed int and waits forever on a negative one, which a larger value could
    // become.
    int timeout = timeoutMs > INT_MAX ? INT_MAX : static_cast<int>(timeoutMs);
    int ready;
    do {
        ready = poll(entries.data(), entries.size(), timeout);
    } while (ready == -1 && errno == EINTR);
    if (ready == -1) {
        failed = true;
        return 0;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].revents & POLLNVAL) {
            // A descriptor closed behind the selector's back: what select reports as EBADF.
            failed = true;
            return 0;
        }
        if (!(entries[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // Nodes after this one stay readable and are found by a later select.
        if (nodes[i]->acknowledge())
            return nodes[i]->index;
        failed = true;
        return 0;
    }
    return 0;
}

} // namespace foundation
