#pragma once

#include "gc/SpinLock.h"

namespace grumel {

// Holds a spin lock for a scope.
class SpinLockHolder {
public:
    explicit SpinLockHolder(SpinLock& lock)
        : m_lock(lock)
    {
        m_lock.lock();
    }
    ~SpinLockHolder() { m_lock.unlock(); }
    SpinLockHolder(const SpinLockHolder&) = delete;
    SpinLockHolder& operator=(const SpinLockHolder&) = delete;

private:
    SpinLock& m_lock;
};

} // namespace grumel
