/*
 * Handles the contended side of locking and the condition wait. A thread registers through a
 * WaitScope, takes the lock word at the head of the queue, and only then writes owner and count. A
 * condition wait gives these up, then queues for the mutex again.
 */
#include "vm/threads/MutexState.h"

#include "vm/threads/Isolate.h"

namespace pondrak {

MutexState::MutexState()
    : m_initialised(true)
{
}

MutexState::~MutexState() = default;


void MutexState::becomeOwner()
{
    if (m_count == 0)
        m_owner.store(currentThreadIdentity(), std::memory_order_relaxed);
    ++m_count;
}

WaitOutcome MutexState::acquireInQueue(WaitScope& scope)
{
    // The scope holds the queue's monitor except while it waits, so a notifyAll cannot fall
    // between a failed attempt and the wait.
    for (;;) {
        if (m_lockQueue.isHead(&scope.node()) && tryAcquireWord())
            return WaitOutcome::Done;
        scope.wait(-1);
        if (scope.interrupted())
            return WaitOutcome::Interrupted;
    }
}

WaitOutcome MutexState::lockSlowly(Isolate* isolate)
{
    if (isOwnedByCurrentThread()) {
        ++m_count;
        return WaitOutcome::Done;
    }
    WaiterNode node;
    WaitScope scope(node, m_lockQueue, isolate);
    if (acquireInQueue(scope) == WaitOutcome::Interrupted)
        return WaitOutcome::Interrupted;
    becomeOwner();
    return WaitOutcome::Done;
}

bool MutexState::tryLock()
{
    if (m_lockQueue.hasWaiters())
        return false;
    if (!isOwnedByCurrentThread() && !tryAcquireWord())
        return false;
    becomeOwner();
    return true;
}

ConditionState::ConditionState(MutexState* mutex)
    : m_mutex(mutex)
{
}

WaitOutcome ConditionState::wait(int64_t milliseconds, Isolate* isolate, bool& timedOut)
{
    MutexState* mutex = m_mutex.get();
    timedOut = false;
    // A count of 3 is saved here and restored at the end. Owner and count are cleared before the
    // word is freed, because the next owner writes them.
    int64_t count = mutex->m_count;
    mutex->m_owner.store(0, std::memory_order_relaxed);
    mutex->m_count = 0;
    {
        WaiterNode node;
        WaitScope scope(node, m_waiters, isolate);
        // The node is already registered, so a thread that now takes the mutex and notifies finds
        // this waiter.
        mutex->releaseWord();
        scope.wait(milliseconds);
        if (scope.interrupted())
            return WaitOutcome::Interrupted;
        timedOut = scope.timedOut();
        // Notifications are taken in arrival order: a woken node waits until the ones woken
        // before it have left.
        while (!timedOut && !m_waiters.isHead(&node)) {
            // A node leaving the queue sends no broadcast, so the head is polled in 1 ms steps.
            m_waiters.timedWait(1);
            if (isolate && isolate->isInterrupted())
                return WaitOutcome::Interrupted;
        }
    }
    WaiterNode node;
    WaitScope scope(node, mutex->m_lockQueue, isolate);
    if (mutex->acquireInQueue(scope) == WaitOutcome::Interrupted)
        return WaitOutcome::Interrupted;
    mutex->m_owner.store(MutexState::currentThreadIdentity(), std::memory_order_relaxed);
    mutex->m_count = count;
    return WaitOutcome::Done;
}

} // namespace pondrak
