#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <sched.h>

namespace grumel {

// A spin lock that knows its holder, so that an out-of-memory abort can tell
// whether the aborting thread must release it.
class SpinLock {
public:
    void lock()
    {
        while (m_locked.exchange(true, std::memory_order_acquire)) {
            int spins = 0;
            while (m_locked.load(std::memory_order_relaxed)) {
                if (++spins > 64) {
                    sched_yield();
                    spins = 0;
                }
            }
        }
        m_owner.store(currentThread(), std::memory_order_relaxed);
    }

    bool tryLock()
    {
        if (m_locked.exchange(true, std::memory_order_acquire))
            return false;
        m_owner.store(currentThread(), std::memory_order_relaxed);
        return true;
    }

    void unlock()
    {
        m_owner.store(0, std::memory_order_relaxed);
        m_locked.store(false, std::memory_order_release);
    }

    bool isHeldByCurrentThread() const
    {
        return m_locked.load(std::memory_order_relaxed) && m_owner.load(std::memory_order_relaxed) == currentThread();
    }

    // Clears the lock whatever its state, for a lock whose holder has gone.
    void reset()
    {
        m_owner.store(0, std::memory_order_relaxed);
        m_locked.store(false, std::memory_order_release);
    }

private:
    static uintptr_t currentThread() { return static_cast<uintptr_t>(pthread_self()); }

    std::atomic<bool> m_locked { false };
    std::atomic<uintptr_t> m_owner { 0 };
};

} // namespace grumel
