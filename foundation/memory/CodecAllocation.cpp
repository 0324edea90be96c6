#include "foundation/memory/CodecAllocation.h"

#include "gc/FixedMalloc.h"
#include "gc/GCHeap.h"

#include <algorithm>
#include <cstring>

using grumel::FixedMalloc;

extern "C" {

void* fixedMallocShim(size_t size)
{
    return FixedMalloc::instance()->alloc(size ? size : 1, 0);
}

void* fixedCallocShim(size_t count, size_t size)
{
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes))
        grumel::GCHeap::abortObjectTooLarge();
    if (!bytes)
        bytes = 1;
    void* memory = fixedMallocShim(bytes);
    std::memset(memory, 0, bytes);
    return memory;
}

void* fixedReallocShim(void* pointer, size_t size)
{
    if (!size)
        size = 1;
    void* memory = fixedMallocShim(size);
    if (!pointer)
        return memory;
    // The old size is what the allocator handed out: the item size of its class or its
    // whole pages, which may be more than was asked for.
    std::memcpy(memory, pointer, std::min(size, FixedMalloc::instance()->size(pointer)));
    fixedFreeShim(pointer);
    return memory;
}

void fixedFreeShim(void* pointer)
{
    if (!pointer)
        return;
    FixedMalloc::instance()->free(pointer);
}

void* cryptoMalloc(size_t size)
{
    return fixedMallocShim(size);
}

void* cryptoCalloc(size_t count, size_t size)
{
    return fixedCallocShim(count, size);
}

void* cryptoRealloc(void* pointer, size_t size)
{
    return fixedReallocShim(pointer, size);
}

void cryptoFree(void* pointer)
{
    fixedFreeShim(pointer);
}
}
