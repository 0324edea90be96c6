#pragma once

#include <atomic>

namespace grumel {

// A test-and-set spin lock for short critical sections of the collector.
class CollectorSpinLock {
public:
    void lock()
    {
        while (m_flag.test_and_set(std::memory_order_acquire)) {
            while (m_flag.test(std::memory_order_relaxed)) { }
        }
    }
    bool tryLock() { return !m_flag.test_and_set(std::memory_order_acquire); }
    void unlock() { m_flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

class CollectorSpinLocker {
public:
    explicit CollectorSpinLocker(CollectorSpinLock& lock)
        : m_lock(lock)
    {
        m_lock.lock();
    }
    ~CollectorSpinLocker() { m_lock.unlock(); }

private:
    CollectorSpinLock& m_lock;
};

} // namespace grumel
