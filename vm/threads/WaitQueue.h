#pragma once

// Interruptible waiting between isolates. Every blocking wait (a Mutex lock, a Condition wait,
// a channel receive) registers a node in a WaitQueue's FIFO list through a WaitScope and waits
// there. Waits count as being at a safepoint, and end promptly when the waiting isolate is
// terminated: the terminating side marks the nodes and wakes them (wakeAllForTermination).

#include "vm/threads/Safepoint.h"

#include <atomic>
#include <cstdint>

namespace pondrak {

class Isolate;

struct WaiterNode {
    WaiterNode* next { nullptr };
    // A termination wake-up not yet consumed.
    bool notified { false };
    // Chosen by notify or notifyAll: the wait ends with this wake-up.
    bool woken { false };
};

class WaitQueue {
public:
    WaitQueue() = default;
    WaitQueue(const WaitQueue&) = delete;
    WaitQueue& operator=(const WaitQueue&) = delete;

    // Wakes the oldest waiter not yet woken / every waiter. Pending termination wake-ups
    // are consumed first.
    void notify();
    void notifyAll();
    // Marks every node and wakes all waiters; each one ends its wait only when its own
    // isolate was interrupted.
    void wakeAllForTermination();
    bool hasWaiters() const { return m_waiting.load(std::memory_order_seq_cst) != 0; }
    // Nodes registered by live scopes, waiting or about to.
    int32_t registeredCount() const { return m_registered.load(std::memory_order_seq_cst); }

    // With the queue's mutex held.
    bool isHead(const WaiterNode* node) const { return m_head == node; }
    bool timedWait(int64_t milliseconds) { return m_monitor.timedWait(milliseconds); }
    WaitNotifyMonitor& monitor() { return m_monitor; }

private:
    friend class WaitScope;
    void append(WaiterNode* node);
    void unlink(WaiterNode* node);
    void consumeTerminationWakeUps();

    WaitNotifyMonitor m_monitor;
    std::atomic<int32_t> m_waiting { 0 };
    std::atomic<int32_t> m_registered { 0 };
    int32_t m_notifying { 0 };
    WaiterNode* m_head { nullptr };
    WaiterNode* m_tail { nullptr };
};

// One thread's registration on a queue. It holds the queue's mutex for its whole life, except
// while blocked in wait.
class WaitScope {
public:
    WaitScope(WaiterNode& node, WaitQueue& queue, Isolate* isolate);
    ~WaitScope();
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

    // Milliseconds, -1 for none. Ends on a notification, the timeout, or the isolate's
    // interruption; the two flags tell which.
    void wait(int64_t milliseconds);
    void signal();

    bool interrupted() const { return m_interrupted; }
    bool timedOut() const { return m_timedOut; }
    WaiterNode& node() { return m_node; }
    WaitQueue& queue() { return m_queue; }

private:
    bool isolateInterrupted() const;

    bool m_interrupted { false };
    bool m_timedOut { false };
    Isolate* m_isolate;
    WaitQueue& m_queue;
    WaiterNode& m_node;
};

} // namespace pondrak
