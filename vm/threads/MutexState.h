#pragma once

// The shared halves of Mutex and Condition: they live outside every isolate's heap and are
// counted, so that the same Mutex passed to several workers locks the same lock. Locking is
// recursive and first come first served (the lock queue's FIFO list), and every wait ends
// when the waiting isolate is terminated. The script objects over them are in
// vm/library/Concurrent; they turn an interrupted wait into the termination error.

#include "vm/threads/FixedHeapRef.h"
#include "vm/threads/WaitQueue.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace pondrak {

class Isolate;

enum class WaitOutcome : uint8_t {
    Done,
    // The isolate was terminated (or its core hit the script timeout) while waiting; a wait
    // cut short after the mutex was released leaves it released.
    Interrupted,
};

class MutexState : public FixedHeapRCObject {
public:
    MutexState();

    bool isInitialised() const { return m_initialised; }
    // A null isolate locks without being interruptible. The uncontended paths are inline.
    WaitOutcome lock(Isolate* isolate)
    {
        // Nobody queued: taking a free lock overtakes no one.
        if (!isOwnedByCurrentThread() && m_lockQueue.registeredCount() == 0 && tryAcquireWord()) {
            m_owner.store(currentThreadIdentity(), std::memory_order_relaxed);
            m_count = 1;
            return WaitOutcome::Done;
        }
        return lockSlowly(isolate);
    }
    bool tryLock();
    // False when the calling thread is not the owner.
    bool unlock()
    {
        if (!isOwnedByCurrentThread())
            return false;
        if (--m_count > 0)
            return true;
        m_owner.store(0, std::memory_order_relaxed);
        releaseWord();
        return true;
    }
    bool isOwnedByCurrentThread() const
    {
        return m_owner.load(std::memory_order_relaxed) == currentThreadIdentity();
    }
    // The identity owners are compared with: the thread pointer, one register read, unique to
    // each live thread (the thread's own control block).
    static uintptr_t currentThreadIdentity()
    {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
        return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
#else
        return uintptr_t(pthread_self());
#endif
    }
    int64_t recursionCount() const { return m_count; }
    WaitQueue& lockQueue() { return m_lockQueue; }

private:
    friend class ConditionState;
    ~MutexState() override;
    void becomeOwner();
    WaitOutcome lockSlowly(Isolate* isolate);
    // Blocks in the lock queue until this node is at the head and the mutex is free.
    WaitOutcome acquireInQueue(WaitScope& scope);

    // Taking the lock word: once per ownership, whatever the recursion count.
    bool tryAcquireWord()
    {
        uint32_t expected = 0;
        return m_word.compare_exchange_strong(expected, 1, std::memory_order_seq_cst);
    }
    // Frees the lock word and wakes the lock queue when anyone is registered there. The exchange
    // and the registration are both sequentially consistent: either a registered thread's
    // attempt sees the word free or this sees the registration.
    void releaseWord()
    {
        m_word.exchange(0, std::memory_order_seq_cst);
        if (m_lockQueue.registeredCount() != 0)
            m_lockQueue.notifyAll();
    }

    // 1 while owned. A word of our own rather than a system mutex: the lock queue decides who
    // takes it next, so the word only needs the uncontended fast path.
    std::atomic<uint32_t> m_word { 0 };
    int64_t m_count { 0 };
    std::atomic<uintptr_t> m_owner { 0 };
    bool m_initialised { false };
    WaitQueue m_lockQueue;
};

class ConditionState : public FixedHeapRCObject {
public:
    explicit ConditionState(MutexState* mutex);

    MutexState* mutex() const { return m_mutex.get(); }
    // The caller owns the mutex. Milliseconds, -1 for none; timedOut tells whether the timeout
    // ended the wait. The mutex is held again at its recursion count when the wait is Done.
    WaitOutcome wait(int64_t milliseconds, Isolate* isolate, bool& timedOut);
    void notify() { m_waiters.notify(); }
    void notifyAll() { m_waiters.notifyAll(); }
    WaitQueue& waiters() { return m_waiters; }

private:
    FixedHeapRef<MutexState> m_mutex;
    WaitQueue m_waiters;
};

} // namespace pondrak
