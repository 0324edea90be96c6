#pragma once

#include <cstddef>

// The allocation entry points of the embedded speech codec and of the peer-to-peer
// cryptography. Every block lives in the heap's non-collected allocator, so their memory
// counts against the heap's limits, is seen by the allocation sampler, and is freed late
// when a free happens inside a memory-protection scope. They may be called from any thread
// the heap knows; only the size class's spin lock is taken.
extern "C" {

// A request of 0 bytes counts as 1. Not zero-filled. Up to 2016 bytes one item of the
// smallest size class that holds it; above, whole pages.
void* fixedMallocShim(size_t size);
// count x size bytes (0 counts as 1), zero-filled. A product that does not fit 64 bits
// stops the heap as a too-large request.
void* fixedCallocShim(size_t count, size_t size);
// A new block of size bytes holding min(size, old block size) bytes of the old block,
// which is then freed. A null block copies and frees nothing.
void* fixedReallocShim(void* pointer, size_t size);
// Null is ignored.
void fixedFreeShim(void* pointer);

void* cryptoMalloc(size_t size);
void* cryptoCalloc(size_t count, size_t size);
void* cryptoRealloc(void* pointer, size_t size);
void cryptoFree(void* pointer);
}
