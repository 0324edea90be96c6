#pragma once

// The storage record of a byte array: held by byte arrays of one worker or of several at once.
// Storage pointer, capacity and length change only on the owning thread, or inside a
// safepoint task while every other worker that holds the record stands still; the bytes
// themselves are read and written without a lock.

#include "vm/threads/FixedHeapRef.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace pondrak {

// Told when the storage pointer or the length of a buffer changed (domain memory windows).
class StorageObserver {
public:
    virtual void storageChanged(uint8_t* storage, uint32_t length) = 0;

protected:
    ~StorageObserver() = default;
};

class SharedByteBuffer : public FixedHeapRCObject {
public:
    uint8_t* storage { nullptr };
    uint32_t capacity { 0 };
    uint32_t length { 0 };

    void addObserver(StorageObserver* observer)
    {
        removeObserver(observer);
        m_observers.push_back(observer);
    }
    void removeObserver(StorageObserver* observer)
    {
        m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
    }
    bool hasObservers() const { return !m_observers.empty(); }
    void notifyObservers()
    {
        for (StorageObserver* observer : m_observers)
            observer->storageChanged(storage, length);
    }

protected:
    ~SharedByteBuffer() override { std::free(storage); }

private:
    std::vector<StorageObserver*> m_observers;
};

} // namespace pondrak
