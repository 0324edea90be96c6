#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <sched.h>

namespace grumel {

// A short-held lock: spins with a pause, then gives the processor away while a
// holder is slow to let go.
class SpinLock {
public:
    void lock()
    {
        while (m_locked.exchange(true, std::memory_order_acquire))
            waitUntilFree();
    }

    bool tryLock() { return !m_locked.exchange(true, std::memory_order_acquire); }

    void unlock() { m_locked.store(false, std::memory_order_release); }

    // Clears the lock whatever its state, for a lock whose holder has gone.
    void reset() { m_locked.store(false, std::memory_order_release); }

private:
    // Backs off exponentially, so that waiters do not all rush the lock the moment it
    // is released.
    void waitUntilFree()
    {
        int pauses = 1;
        while (m_locked.load(std::memory_order_relaxed)) {
            if (pauses > 1024) {
                sched_yield();
                continue;
            }
            for (int i = 0; i < pauses; ++i)
                pause();
            pauses *= 2;
        }
    }

    static void pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    std::atomic<bool> m_locked { false };
};

// A spin lock that knows its holder, so that an out-of-memory abort can tell
// whether the aborting thread must release it.
class OwnedSpinLock {
public:
    void lock()
    {
        m_lock.lock();
        m_owner.store(currentThread(), std::memory_order_relaxed);
    }

    bool tryLock()
    {
        if (!m_lock.tryLock())
            return false;
        m_owner.store(currentThread(), std::memory_order_relaxed);
        return true;
    }

    void unlock()
    {
        m_owner.store(0, std::memory_order_relaxed);
        m_lock.unlock();
    }

    bool isHeldByCurrentThread() const { return m_owner.load(std::memory_order_relaxed) == currentThread(); }

    void reset()
    {
        m_owner.store(0, std::memory_order_relaxed);
        m_lock.reset();
    }

private:
    static uintptr_t currentThread() { return static_cast<uintptr_t>(pthread_self()); }

    SpinLock m_lock;
    std::atomic<uintptr_t> m_owner { 0 };
};

} // namespace grumel
