#pragma once

#include "gc/GCObject.h"
#include "vm/core/RandomBlock.h"

#include <cstddef>
#include <cstdint>

// The data blocks of the lists and the allocation steps the list engine shares among
// its kinds.

namespace grumel {
class GC;
}

namespace pondrak {

// Lengths at or above this stop the process as too large.
constexpr uint32_t kMaxListLength = uint32_t(1) << 27;
constexpr uint32_t kMaxTracedListCapacity = uint32_t(1) << 29;

// The block of a traced list: a collected object that marks the entries below the
// length its length word gives.
class TracedListData : public grumel::GCTraceableObject {
public:
    static constexpr size_t kEntriesOffset = 16;
    static constexpr uint32_t kEntriesPerTraceStep = 250;

    uint32_t lengthWord;
    // Set in a block laid out in the memory of the collected object that holds the list, whose
    // address then takes the first word (where a block's class lies): see ListImpl's
    // constructor from a room.
    uint32_t inOwner { 0 };

    static void* operator new(size_t, void* memory) { return memory; }
    using grumel::GCFinalizedObject::operator delete;

protected:
    explicit TracedListData(uint32_t word)
        : lengthWord(word)
    {
    }
    // The entries of step cursor that lie below the block's own length, clamped to the
    // block so that a damaged length word cannot send the tracer past it.
    bool traceRange(size_t cursor, uint32_t& begin, uint32_t& end) const;
    const uintptr_t* entryWords() const
    {
        return reinterpret_cast<const uintptr_t*>(reinterpret_cast<const char*>(this) + kEntriesOffset);
    }
};

// The block of a list of unmanaged entries: the length word, then the entries (8-byte
// aligned when they are 8 bytes wide).
struct ListData {
    uint32_t lengthWord;
};

constexpr size_t listDataEntriesOffset(size_t entrySize)
{
    return entrySize == 8 ? 8 : 4;
}

// A block of cleared entries; with `copied`, only the entries from that one on are cleared,
// for a caller that writes the ones below at once (a list moving into a larger block).
TracedListData* allocTracedListBlock(grumel::GC* gc, uint32_t capacity, bool atoms, uint32_t copied = 0);
uint32_t tracedListCapacity(const TracedListData* block);
// Stores a block pointer into a list header through the barrier of the object that
// embeds the header, or plainly when the header lies outside the collector.
void storeTracedListBlock(TracedListData** slot, TracedListData* block);
// The bytes of a room for a block of capacity entries in its owner's memory.
constexpr size_t tracedListRoomBytes(uint32_t capacity)
{
    return TracedListData::kEntriesOffset + size_t(capacity) * sizeof(uintptr_t);
}
// Lays a block out in a room of its owner (zeroed memory of tracedListRoomBytes), as the
// block of a list of length entries. Inline: every array made with its elements in room
// lays one out.
inline TracedListData* placeTracedListBlockInOwner(void* room, const void* owner, uint32_t length)
{
    // The owner marks the room: no barrier stores its address, and it has no class of its own.
    *static_cast<const void**>(room) = owner;
    auto* block = static_cast<TracedListData*>(room);
    block->lengthWord = length ^ listIntegrityCookie();
    block->inOwner = 1;
    return block;
}
// The collected object whose memory holds the block: the block, or the owner of a room.
inline const void* tracedListHolder(const TracedListData* block)
{
    return block->inOwner ? *reinterpret_cast<const void* const*>(block) : block;
}
// Marks the entries of a block laid out in its owner's memory, which its owner's marking asks for.
void markTracedListRoom(grumel::GC* gc, const TracedListData* block, uint32_t length, bool atoms);

uint32_t unmanagedListCapacityLimit(size_t entrySize);
// A block with room for at least capacity entries, whose entries hold anything; granted is
// set to the entries it has room for (the allocator's size, looked up once here).
ListData* allocUnmanagedListBlock(grumel::GC* gc, uint32_t capacity, size_t entrySize, uint32_t& granted);
uint32_t unmanagedListCapacity(const ListData* block, size_t entrySize);
// Frees a block that has room for capacity entries, as allocUnmanagedListBlock granted.
void freeUnmanagedListBlock(grumel::GC* gc, ListData* block, uint32_t capacity, size_t entrySize);

} // namespace pondrak
