/*
 * Allocates, measures, marks and frees the blocks behind the lists. Traced blocks are collector
 * objects, while unmanaged ones come from FixedMalloc and are reported to the collector as
 * dependent memory. Both start with the bare cookie as length word, which reads as length 0, and
 * the list raises it after writing entries. Capacities come from the size the allocator granted,
 * so they can exceed the request.
 */
#include "vm/core/ListBlocks.h"

#include "gc/AllocationSampler.h"
#include "gc/FixedMalloc.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/core/RandomBlock.h"
#include "vm/core/internal/CollectedBlocks.h"

#include <algorithm>
#include <cstring>

namespace pondrak {

using grumel::GC;

namespace {

// The block's class carries the entry kind, so tracing needs no list header and tests the kind at
// compile time.
template <bool Atoms> class TracedListBlock final : public TracedListData {
public:
    explicit TracedListBlock(uint32_t word)
        : TracedListData(word)
    {
    }
    bool gcTrace(GC* gc, size_t cursor) override
    {
        uint32_t begin;
        uint32_t end;
        bool more = traceRange(cursor, begin, end);
        const uintptr_t* entries = entryWords();
        for (uint32_t i = begin; i < end; i++) {
            if constexpr (Atoms)
                gc->markAtom(entries[i]);
            else
                gc->markPointer(reinterpret_cast<const void*>(entries[i]));
        }
        return more;
    }
};

} // namespace

bool TracedListData::traceRange(size_t cursor, uint32_t& begin, uint32_t& end) const
{
    // A word equal to the cookie decodes to 0, so a new block, or one its list has dropped, marks
    // nothing.
    uint32_t length = std::min(lengthWord ^ listIntegrityCookie(), tracedListCapacity(this));
    return traceStep(cursor, length, kEntriesPerTraceStep, begin, end);
}

TracedListData* allocTracedListBlock(GC* gc, uint32_t capacity, bool atoms, uint32_t copied)
{
    // Needs 64 bits: 2^29 entries take 2^32 + 16 bytes, which 32 bits would wrap to 16.
    uint64_t bytes = TracedListData::kEntriesOffset + uint64_t(capacity) * sizeof(uintptr_t);
    if (capacity > kMaxTracedListCapacity || bytes > 0xFFFFFFFF || copied > capacity)
        grumel::GCHeap::abortObjectTooLarge();
    // The tracer reads entries below the length word alone, which the constructor sets to 0:
    // the entries below `copied` are read only once the caller has written them.
    int clearing = copied ? grumel::AllocUncleared : grumel::AllocZeroed;
    void* memory = gc->alloc(size_t(bytes), clearing | grumel::AllocPointers | grumel::AllocExactTrace);
    uint32_t word = listIntegrityCookie();
    TracedListData* block;
    if (atoms)
        block = new (memory) TracedListBlock<true>(word);
    else
        block = new (memory) TracedListBlock<false>(word);
    // Items of the size-class blocks always come cleared: only a large block needs it.
    if (copied && bytes > grumel::kLargestSmallObject) {
        auto* entries = reinterpret_cast<uintptr_t*>(static_cast<char*>(memory) + TracedListData::kEntriesOffset);
        // Clears up to the granted capacity, as setLength takes in entries of a traced list
        // without clearing them.
        std::memset(entries + copied, 0, (tracedListCapacity(block) - copied) * sizeof(uintptr_t));
    }
    return block;
}

// A room's first word is its owner's address, so gcTrace can't be called on it. The length is not
// clamped here: the caller must keep it within the room.
void markTracedListRoom(GC* gc, const TracedListData* block, uint32_t length, bool atoms)
{
    const auto* entries = reinterpret_cast<const uintptr_t*>(reinterpret_cast<const char*>(block) + TracedListData::kEntriesOffset);
    for (uint32_t i = 0; i < length; i++) {
        if (atoms)
            gc->markAtom(entries[i]);
        else
            gc->markPointer(reinterpret_cast<const void*>(entries[i]));
    }
}

uint32_t tracedListCapacity(const TracedListData* block)
{
    // Holds for a block with its own allocation; a room's capacity is known from the list header.
    return uint32_t((allocatedSizeOf(block) - TracedListData::kEntriesOffset) / sizeof(uintptr_t));
}

void storeTracedListBlock(TracedListData** slot, TracedListData* block)
{
    GC::writeBarrierSlot(slot, block);
}

uint32_t unmanagedListCapacityLimit(size_t entrySize)
{
    // The largest counts whose bytes fit in 32 bits: (2^29 - 2) * 8 + 8 = 2^32 - 8, and (2^30 - 2)
    // * 4 + 4 = 2^32 - 4.
    return entrySize == 8 ? (uint32_t(1) << 29) - 2 : (uint32_t(1) << 30) - 2;
}

ListData* allocUnmanagedListBlock(GC* gc, uint32_t capacity, size_t entrySize, uint32_t& granted)
{
    uint64_t bytes = listDataEntriesOffset(entrySize) + uint64_t(capacity) * entrySize;
    if (capacity > unmanagedListCapacityLimit(entrySize) || bytes > 0xFFFFFFFF)
        grumel::GCHeap::abortObjectTooLarge();
    grumel::FixedMalloc* allocator = grumel::FixedMalloc::instance();
    auto* block = static_cast<ListData*>(allocator->alloc(size_t(bytes)));
    size_t size = grumel::FixedMalloc::allocationSize(size_t(bytes));
    // Reports the rounded size, which freeUnmanagedListBlock later derives from the granted
    // capacity, so both reports match.
    gc->signalDependentAllocation(size, 1);
    if (size <= grumel::FixedMalloc::kLargestClassSize)
        grumel::sampleAllocation(block, size);
    block->lengthWord = listIntegrityCookie();
    // Four 4-byte entries need 20 bytes; a size of 24 grants (24 - 4) / 4 = 5.
    granted = uint32_t((size - listDataEntriesOffset(entrySize)) / entrySize);
    return block;
}

uint32_t unmanagedListCapacity(const ListData* block, size_t entrySize)
{
    // dropBlock comes here when the header's capacity is at its cap and may understate the block.
    size_t size = grumel::FixedMalloc::instance()->size(block);
    return uint32_t((size - listDataEntriesOffset(entrySize)) / entrySize);
}

void freeUnmanagedListBlock(GC* gc, ListData* block, uint32_t capacity, size_t entrySize)
{
    // Every allocation size is a multiple of 8 bytes, and the entries fill what follows the
    // length word exactly: the capacity gives the size back without asking the allocator.
    gc->signalDependentDeallocation(listDataEntriesOffset(entrySize) + size_t(capacity) * entrySize, 1);
    grumel::FixedMalloc::instance()->free(block);
}

} // namespace pondrak
