/*
 * Supplies and frees the storage blocks behind Array.
 */
#include "foundation/containers/Array.h"

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

namespace foundation {

// The size is 64-bit so that an oversized request arrives whole and aborts here.
void* arrayAllocateStorage(uint64_t bytes)
{
    if (bytes > 0xFFFFFFFFu)
        grumel::GCHeap::abortObjectTooLarge();
    return grumel::systemAlloc(static_cast<size_t>(bytes), grumel::kSystemAllocZero);
}

void arrayFreeStorage(void* storage)
{
    grumel::systemFreeIfAny(storage);
}

} // namespace foundation
