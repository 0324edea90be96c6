/*
 * Builds and frees the chunk pools, each an object plus a pointer array taken from the system
 * allocator. The pool constructor allocates only the array, and the destructor frees whatever
 * chunks were later put into it. ChunkPoolSets builds a set's pools on demand and destroys them
 * through deletePool.
 */
#include "foundation/memory/ChunkPool.h"

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

#include <cstring>
#include <new>

namespace foundation {

namespace {

// The zero-filled array of chunk pointers; an impossible count stops as a too-large request.
void** allocateChunkArray(int32_t chunkCapacity)
{
    // With 8-byte pointers the largest count let through is 536870911, which needs 4294967288
    // bytes.
    if (chunkCapacity < 0 || static_cast<uint64_t>(chunkCapacity) * sizeof(void*) > UINT32_MAX)
        grumel::GCHeap::abortObjectTooLarge();
    size_t bytes = static_cast<size_t>(chunkCapacity) * sizeof(void*);
    void** chunks = static_cast<void**>(grumel::systemAlloc(bytes));
    std::memset(chunks, 0, bytes);
    return chunks;
}

template <typename Pool> Pool* newPool(auto... arguments)
{
    // The memory comes from systemAlloc, so a pool must go through deletePool and not a plain
    // delete.
    return new (grumel::systemAlloc(sizeof(Pool), grumel::kSystemAllocZero)) Pool(arguments...);
}

template <typename Pool> void deletePool(Pool*& pool)
{
    if (!pool)
        return;
    pool->~Pool();
    grumel::systemFree(pool);
    pool = nullptr;
}

} // namespace

template <typename Count>
ChunkPool<Count>::ChunkPool(Count perChunk, int32_t chunkCapacity)
    : used(perChunk)
    , perChunk(perChunk)
    , current(nullptr)
    , chunks(allocateChunkArray(chunkCapacity))
    , chunkIndex(-1)
    , chunkCapacity(static_cast<uint32_t>(chunkCapacity))
{
}

template <typename Count> ChunkPool<Count>::~ChunkPool()
{
    // Relies on the array starting zero-filled and being filled without gaps; a chunk behind an
    // empty entry would not be freed.
    for (uint32_t i = 0; i < chunkCapacity && chunks[i]; ++i)
        grumel::systemFree(chunks[i]);
    grumel::systemFree(chunks);
}

template struct ChunkPool<uint32_t>;
template struct ChunkPool<int64_t>;

SizedChunkPool::SizedChunkPool(int32_t setting, uint32_t perChunk, int32_t chunkCapacity)
    : ChunkPool(perChunk, chunkCapacity)
    , itemSize(sizedChunkPoolItemSize(setting))
{
}

ChunkPoolSet& ChunkPoolSets::get(int index, int32_t setting)
{
    ChunkPoolSet& set = m_sets[index];
    // The item size is fixed at construction, so a new setting needs a new sized pool, and the old
    // one's chunks go with it. The plain and wide pools do not depend on the setting and are kept.
    if (!set.sized || set.setting != setting) {
        deletePool(set.sized);
        set.setting = setting;
        set.sized = newPool<SizedChunkPool>(setting, kSizedPerChunk, kChunkEntries);
    }
    if (!set.plain)
        set.plain = newPool<PlainChunkPool>(kPlainPerChunk, kChunkEntries);
    if (!set.wide)
        set.wide = newPool<WideChunkPool>(kWidePerChunk, kChunkEntries);
    return set;
}

// deletePool leaves null pointers behind, so a second call does nothing and get can build the
// pools again.
void ChunkPoolSets::freeAll()
{
    for (ChunkPoolSet& set : m_sets) {
        set.setting = 0;
        deletePool(set.sized);
        deletePool(set.plain);
        deletePool(set.wide);
    }
}

} // namespace foundation
