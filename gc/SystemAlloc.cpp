#include "gc/SystemAlloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace grumel {

void* systemAlloc(size_t size, int flags)
{
    void* memory = std::malloc(size);
    if (!memory) {
        if (flags & kSystemAllocCanFail)
            return nullptr;
        // FIXME: ask the heap's memory-status listeners for memory once, and abort the heap
        // with out of memory on a second failure.
        std::fprintf(stderr, "systemAlloc: out of memory allocating %zu bytes\n", size);
        std::abort();
    }
    if (flags & kSystemAllocZero)
        std::memset(memory, 0, size);
    return memory;
}

void systemFree(void* pointer)
{
    std::free(pointer);
}

void* systemAllocOrNull(size_t size, bool mayFail)
{
    if (size == 0)
        return nullptr;
    return systemAlloc(size, mayFail ? kSystemAllocCanFail : 0);
}

void systemFreeIfAny(void* pointer)
{
    if (pointer)
        systemFree(pointer);
}

} // namespace grumel
