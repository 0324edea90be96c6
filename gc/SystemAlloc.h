#pragma once

#include <cstddef>
#include <cstdint>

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
// Resizes a block of systemAlloc, keeping its bytes up to the smaller size: the block grows where it
// lies when the memory after it is free, and a large one may move by remapping its pages, without a
// copy. Fails as systemAlloc does (kSystemAllocCanFail: null, the block kept as it was).
void* systemRealloc(void* pointer, size_t size, int flags = 0);

// Null for a size of 0; may return null only when mayFail is set.
void* systemAllocOrNull(size_t size, bool mayFail);
void systemFreeIfAny(void* pointer);

// Allocation and free with the signatures embedded codecs expect.
void* codecAlloc(size_t size, int flags);
void codecFree(void* pointer);

enum AllocOrAbortFlags : int {
    kAllocOrAbortCanFail = 1,
};
// The platform allocation; a failure without kAllocOrAbortCanFail aborts the heap
// with out of memory at once, without asking anyone for memory. Free with vmpiFree.
void* allocOrAbort(size_t size, int flags = 0);

// Bob Jenkins's small non-cryptographic generator, 32-bit words, rotations 27 and 17.
class AddressHintGenerator {
public:
    explicit AddressHintGenerator(uint32_t seed);
    uint32_t next();

private:
    uint32_t m_a, m_b, m_c, m_d;
};

// A page-aligned address between 64 GB and 68 GB at which a new heap reservation
// is asked for, drawn from a generator seeded from the process id and a stack address.
void* heapAddressHint();
// The hint a generator's next value gives.
void* addressHintFrom(uint32_t value);

} // namespace grumel
