#pragma once

#include <cstddef>

// The general allocator of the runtime for memory outside the page heap. On a
// failure it asks the heap's memory-status listeners for memory once before it
// gives up; without kSystemAllocCanFail it never returns null.

namespace grumel {

enum SystemAllocFlags : int {
    kSystemAllocZero = 1,
    kSystemAllocCanFail = 2,
};

void* systemAlloc(size_t size, int flags = 0);
void systemFree(void* pointer);

// Null for a size of 0; may return null only when mayFail is set.
void* systemAllocOrNull(size_t size, bool mayFail);
void systemFreeIfAny(void* pointer);

} // namespace grumel
