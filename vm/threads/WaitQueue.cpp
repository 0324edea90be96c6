/*
 * Keeps waiting threads in a first-in, first-out list of nodes guarded by one monitor. A WaitScope
 * links its node and holds the monitor until its destructor, apart from the time spent waiting.
 * Notifications set woken on a node, and termination sets notified; wait reads both after each
 * wake-up to decide whether it was meant.
 */
#include "vm/threads/WaitQueue.h"

#include "vm/threads/Isolate.h"

#include <chrono>

namespace pondrak {

namespace {

int64_t nowMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void WaitQueue::append(WaiterNode* node)
{
    node->next = nullptr;
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
}

// The list is singly linked, so the predecessor is found by walking. Removing C from A, B, C makes
// B the tail; removing a sole node leaves head and tail null. A node that is not linked is
// ignored.
void WaitQueue::unlink(WaiterNode* node)
{
    WaiterNode* previous = nullptr;
    for (WaiterNode* at = m_head; at; previous = at, at = at->next) {
        if (at != node)
            continue;
        if (previous)
            previous->next = at->next;
        else
            m_head = at->next;
        if (m_tail == at)
            m_tail = previous;
        at->next = nullptr;
        return;
    }
}

// Termination wake-ups are consumed by their waiters before anyone is notified, so that a
// notification is never taken for one of them. Called with the mutex held; the short waits
// release it for the waiters.
void WaitQueue::consumeTerminationWakeUps()
{
    while (m_notifying != 0)
        m_monitor.timedWait(1);
}

void WaitQueue::notify()
{
    MonitorLocker locker(m_monitor);
    consumeTerminationWakeUps();
    // Nodes already woken are passed over, so two calls made before any waiter runs wake A and
    // then B. With nobody left to wake, the notification is not remembered.
    for (WaiterNode* node = m_head; node; node = node->next) {
        if (!node->woken) {
            node->woken = true;
            break;
        }
    }
    // Every waiter checks its own node; only the chosen one ends its wait.
    m_monitor.broadcast();
}

void WaitQueue::notifyAll()
{
    MonitorLocker locker(m_monitor);
    consumeTerminationWakeUps();
    for (WaiterNode* node = m_head; node; node = node->next)
        node->woken = true;
    m_monitor.broadcast();
}

void WaitQueue::wakeAllForTermination()
{
    MonitorLocker locker(m_monitor);
    while (m_notifying != 0)
        m_monitor.timedWait(1);
    if (m_waiting.load(std::memory_order_seq_cst) <= 0)
        return;
    for (WaiterNode* node = m_head; node; node = node->next) {
        // Counting only newly marked nodes keeps m_notifying equal to the number of marks still to
        // be consumed.
        if (!node->notified) {
            node->notified = true;
            ++m_notifying;
        }
    }
    m_monitor.broadcast();
}

WaitScope::WaitScope(WaiterNode& node, WaitQueue& queue, Isolate* isolate)
    : m_isolate(isolate)
    , m_queue(queue)
    , m_node(node)
{
    node.notified = false;
    node.woken = false;
    if (isolate) {
        // m_waitLock is held until the queue's monitor is taken, so whoever reads m_blockedOn
        // under it finds this thread already inside the queue. The order is m_waitLock first, then
        // the monitor.
        MonitorLocker locker(isolate->m_waitLock);
        isolate->m_blockedOn = &queue;
        queue.m_monitor.lock();
    } else {
        queue.m_monitor.lock();
    }
    queue.append(&node);
    queue.m_registered.fetch_add(1, std::memory_order_seq_cst);
}

WaitScope::~WaitScope()
{
    m_queue.unlink(&m_node);
    // An unconsumed mark must be given back here, or later notifications would wait for the count
    // forever.
    if (m_node.notified) {
        m_node.notified = false;
        --m_queue.m_notifying;
    }
    m_queue.m_registered.fetch_sub(1, std::memory_order_seq_cst);
    // Released before m_waitLock is taken, to keep the constructor's lock order.
    m_queue.m_monitor.unlock();
    if (m_isolate) {
        MonitorLocker locker(m_isolate->m_waitLock);
        if (m_isolate->m_blockedOn == &m_queue)
            m_isolate->m_blockedOn = nullptr;
    }
}

bool WaitScope::isolateInterrupted() const
{
    if (!m_isolate)
        return false;
    if (m_isolate->isInterrupted())
        return true;
    volatile int32_t* word = m_isolate->interruptWord();
    // A script timeout ends the wait too, while a safepoint request in the word does not.
    return word && loadInterruptWord(word) == kInterruptScriptTimeout;
}

void WaitScope::signal()
{
    m_queue.m_monitor.signal();
}

void WaitScope::wait(int64_t milliseconds)
{
    m_interrupted = false;
    m_timedOut = false;
    // Checked before blocking, as an interrupt raised earlier may send no further wake-up.
    if (isolateInterrupted()) {
        m_interrupted = true;
        return;
    }
    m_queue.m_waiting.fetch_add(1, std::memory_order_seq_cst);
    // A fixed deadline keeps stray wake-ups from extending the wait: 100 ms from 5000 gives 5100,
    // so a wake-up at 5040 leaves 60.
    int64_t deadline = milliseconds >= 0 ? nowMilliseconds() + milliseconds : 0;
    bool firstPass = true;
    for (;;) {
        if (milliseconds < 0) {
            m_queue.m_monitor.wait();
        } else {
            int64_t now = nowMilliseconds();
            if (now < deadline)
                m_timedOut = m_queue.timedWait(deadline - now);
            else if (firstPass)
                m_timedOut = m_queue.timedWait(0);
            else
                m_timedOut = true;
        }
        firstPass = false;
        m_interrupted = isolateInterrupted();
        if (m_node.notified) {
            // A termination wake-up: it ends the wait only for the terminated isolate. A
            // notification that came with it still counts.
            m_node.notified = false;
            --m_queue.m_notifying;
            if (m_interrupted)
                break;
        }
        if (m_node.woken) {
            m_node.woken = false;
            // A notification that arrives together with the timeout wins.
            m_timedOut = false;
            break;
        }
        if (m_interrupted || m_timedOut)
            break;
        // A wake-up meant for another node, or a spurious one.
    }
    m_queue.m_waiting.fetch_sub(1, std::memory_order_seq_cst);
}

} // namespace pondrak
