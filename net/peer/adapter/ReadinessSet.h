#pragma once

// What the protocol loop waits on: wake pipes that other threads write one count to per
// request, and sockets, in a fixed order; a wait reports the first ready entry, so one turn of
// the loop serves one source, earlier entries first.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace peer {

// An eventfd counting requests: each signal adds one, each consume takes one, so every request
// is served exactly once however the waits fall.
class WakePipe {
public:
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    bool signal();
    // Takes one request; false when none was waiting.
    bool consume();

private:
    int m_fd { -1 };
};

// One entry of the set: a descriptor while it has one, -1 while empty (never ready).
struct WatchNode {
    int fd { -1 };
};

class SocketWatchSet {
public:
    // The node stays the caller's; it is watched at the end of the order.
    void append(WatchNode* node) { m_nodes.push_back(node); }
    void remove(WatchNode* node);
    size_t count() const { return m_nodes.size(); }
    const WatchNode* at(size_t position) const { return m_nodes[position - 1]; }
    // The 1-based position of the first ready entry, 0 when the time ran out, -1 when the wait
    // failed. A negative timeout waits without limit.
    int32_t wait(int32_t timeoutMs);

private:
    std::vector<WatchNode*> m_nodes;
};

} // namespace peer
