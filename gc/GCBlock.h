#pragma once

#include <cstddef>
#include <cstdint>

// The layout every part of the collector shares: allocation flags, the per-object bits
// byte, and the headers at the start of small-object blocks and large objects. A
// pointer's collector, allocator and bits byte are found from the header at the start
// of its 4 KB page, alike for small and large objects.

namespace grumel {

class GC;
class GCAllocBase;

constexpr size_t kGCBlockSize = 4096;
constexpr uintptr_t kGCBlockMask = ~uintptr_t(kGCBlockSize - 1);
constexpr size_t kLargestSmallObject = 1968;
constexpr size_t kLargeObjectHeaderSize = 48;

// Flags of every allocation.
enum AllocFlags : int {
    AllocZeroed = 0x01,
    AllocPointers = 0x02,
    AllocFinalized = 0x04,
    AllocRefCounted = 0x08,
    AllocExactTrace = 0x10,
    AllocMayFail = 0x20,
    // The caller writes every byte it reads of a large object before anything reads it:
    // a recycled block is not cleared for it. Taken only by objects without pointers and
    // exactly traced ones, since the collector scans the others word by word.
    AllocUncleared = 0x40,
};

// The per-object bits byte.
enum ObjectBits : uint8_t {
    BitMarked = 0x01,
    BitQueued = 0x02,
    BitFreeListMarker = 0x03, // Both mark bits: the item is on a free list.
    BitFinalizable = 0x04,
    BitHasWeakRef = 0x08,
    BitExactTrace = 0x10,
    BitFreePending = 0x20,
};

// Page kinds of the collector's page map.
enum PageKind : int {
    PageUnmanaged = 0,
    PageSmallBlock = 1,
    PageLargeContinuation = 2,
    PageLargeFirst = 3,
};

// The fields shared by small-object blocks and large objects, in this order.
struct GCBlockHeader {
    uint8_t kind;
    uint8_t bitsShift;
    uint8_t containsPointers;
    uint8_t rcObject;
    uint32_t size;
    GC* gc;
    GCAllocBase* alloc;
    GCBlockHeader* next;
    uint8_t* bits;
};

struct GCBlock : GCBlockHeader {
    GCBlock* prev;
    void* firstFree;
    GCBlock* prevFree;
    GCBlock* nextFree;
    int16_t numFree;
    uint8_t flags;
    uint8_t epoch;
    // The allocator's division constants, kept here so that marking needs no other load.
    uint16_t multiplier;
    uint16_t shift;
    char* items;

    enum Flags : uint8_t {
        NeedsSweeping = 0x01,
        HasWeakRef = 0x02,
    };
};
static_assert(sizeof(GCBlock) == 88, "the block header must fit the first 88 bytes");

struct LargeObjectHeader : GCBlockHeader {
    uint8_t objectBits;
    uint8_t largeFlags;
    // The object before this one in its allocator's list, by page number, so that an object
    // freed explicitly is unlinked without a walk. The header has no room for a whole
    // pointer; 48 bits hold the number of any page of a 64-bit address space (user
    // addresses stay below 2^57, page numbers below 2^45).
    uint16_t previousPageHigh;
    uint32_t previousPageLow;

    enum Flags : uint8_t {
        ItemsPending = 0x01, // The marker scans the object in pieces.
        Listed = 0x02, // On its allocator's list of live objects.
    };

    LargeObjectHeader* previous() const
    {
        uint64_t page = (uint64_t(previousPageHigh) << 32) | previousPageLow;
        return reinterpret_cast<LargeObjectHeader*>(uintptr_t(page << 12));
    }
    void setPrevious(const LargeObjectHeader* header)
    {
        uint64_t page = uint64_t(reinterpret_cast<uintptr_t>(header)) >> 12;
        previousPageHigh = uint16_t(page >> 32);
        previousPageLow = uint32_t(page);
    }
};
static_assert(sizeof(LargeObjectHeader) <= kLargeObjectHeaderSize, "the large-object header must fit 48 bytes");
static_assert(sizeof(void*) == 8 && kGCBlockSize == 4096, "the previous-object link is a 4 KB page number");

// These lookups run for every pointer the marker meets. They are forced inline: the sanitizer
// build's checks make them too large for its optimiser to inline on its own, and a call for
// each made a test under the collector's stress mode take about a fifth longer there.
[[gnu::always_inline]] inline GCBlockHeader* blockHeaderOf(const void* item)
{
    return reinterpret_cast<GCBlockHeader*>(reinterpret_cast<uintptr_t>(item) & kGCBlockMask);
}

[[gnu::always_inline]] inline uint8_t& objectBitsOf(const void* item)
{
    GCBlockHeader* header = blockHeaderOf(item);
    return header->bits[(reinterpret_cast<uintptr_t>(item) & (kGCBlockSize - 1)) >> header->bitsShift];
}

[[gnu::always_inline]] inline GC* collectorOf(const void* item)
{
    return blockHeaderOf(item)->gc;
}

// A large object starts 48 bytes into its first page; no small item ever does.
[[gnu::always_inline]] inline bool isLargeObject(const void* item)
{
    return (reinterpret_cast<uintptr_t>(item) & (kGCBlockSize - 1)) == kLargeObjectHeaderSize;
}

[[gnu::always_inline]] inline LargeObjectHeader* largeHeaderOf(const void* item)
{
    return reinterpret_cast<LargeObjectHeader*>(reinterpret_cast<uintptr_t>(item) - kLargeObjectHeaderSize);
}

} // namespace grumel
