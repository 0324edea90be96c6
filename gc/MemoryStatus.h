#pragma once

#include <cstdint>

namespace grumel {

enum class MemoryStatus : int32_t {
    // Only ever the pair (None, None) of a release request: give memory back.
    None = 0,
    Normal = 1,
    SoftLimit = 2,
    Abort = 3,
};

// Told of memory-status changes and asked to give memory back. Callbacks run
// without the heap lock held, so a listener may allocate and free.
class MemoryStatusListener {
public:
    virtual ~MemoryStatusListener() = default;
    virtual void memoryStatusChange(MemoryStatus oldStatus, MemoryStatus newStatus) = 0;
};

} // namespace grumel
