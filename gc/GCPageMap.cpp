/*
 * Records and answers what each page of the address space holds, packing four pages into each byte
 * of a leaf. Marking a range first widens the recorded bounds and makes the leaves it needs, then
 * writes the bits; lookups reject addresses outside the bounds before touching a leaf. Marking,
 * clearing and lookup share a one-entry leaf cache, which in deferred mode is the whole map.
 * Lookups can refill that cache, so even a query changes state.
 */
#include "gc/GCPageMap.h"

#include "gc/GCHeap.h"

namespace grumel {

namespace {

constexpr size_t kMappedPage = GCHeap::kBlockSize;
constexpr int kNodeEntries = 512;
// Zeroed memory matters here: null entries mean an absent node or leaf, and zero bits read as
// kUnmanaged.
constexpr int kMapFlags = GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile | GCHeap::kNoOOMHandling;

size_t topIndex(uintptr_t address)
{
    return (address >> 45) & 7;
}

size_t secondIndex(uintptr_t address)
{
    return (address >> 36) & (kNodeEntries - 1);
}

size_t thirdIndex(uintptr_t address)
{
    return (address >> 27) & (kNodeEntries - 1);
}

uint8_t* newLeaf(GCHeap* heap)
{
    return static_cast<uint8_t*>(heap->alloc(GCPageMap::kLeafBytes / kMappedPage, kMapFlags));
}

// The page's byte in its leaf and the shift of its bit pair.
size_t leafByte(uintptr_t address)
{
    // For example, offset 0x5000 in a chunk is page 5: byte 1, and leafShift gives 2, so its pair
    // is bits 2 and 3.
    return (address >> 14) & (GCPageMap::kLeafBytes - 1);
}

int leafShift(uintptr_t address)
{
    return static_cast<int>(2 * ((address >> 12) & 3));
}

} // namespace

uint8_t* GCPageMap::leafFor(const void* address) const
{
    uintptr_t value = reinterpret_cast<uintptr_t>(address);
    void** second = m_top[topIndex(value)];
    if (!second)
        return nullptr;
    void** third = static_cast<void**>(second[secondIndex(value)]);
    if (!third)
        return nullptr;
    return static_cast<uint8_t*>(third[thirdIndex(value)]);
}

uint8_t* GCPageMap::cachedLeafFor(uintptr_t address)
{
    uintptr_t chunk = chunkOf(address);
    if (chunk == m_cachedChunk)
        return m_cachedLeaf;
    // The table is still empty in deferred mode, so a chunk other than the cached one has no leaf.
    if (m_deferred)
        return nullptr;
    uint8_t* leaf = leafFor(reinterpret_cast<void*>(address));
    // A miss is not cached, since a null kept here would hide a leaf added to that chunk later.
    if (leaf) {
        m_cachedChunk = chunk;
        m_cachedLeaf = leaf;
    }
    return leaf;
}

// Creates the missing nodes on the path but not the leaf, so the returned slot may hold null.
uint8_t** GCPageMap::leafSlot(GCHeap* heap, uintptr_t address)
{
    void**& second = m_top[topIndex(address)];
    if (!second)
        second = static_cast<void**>(heap->alloc(1, kMapFlags));
    void**& third = reinterpret_cast<void**&>(second[secondIndex(address)]);
    if (!third)
        third = static_cast<void**>(heap->alloc(1, kMapFlags));
    return reinterpret_cast<uint8_t**>(&third[thirdIndex(address)]);
}

void GCPageMap::ensureChunks(GCHeap* heap, uintptr_t start, uintptr_t end)
{
    // Rounding the start down keeps the last chunk from being missed: for 0x7FFF000 to 0x8002000
    // it visits chunks 0 and 0x8000000, while stepping from the raw start would pass the end after
    // one.
    for (uintptr_t chunk = chunkOf(start); chunk < end; chunk += uintptr_t(1) << kChunkShift) {
        uint8_t** slot = leafSlot(heap, chunk);
        if (*slot)
            continue;
        // The single leaf of the deferred map keeps its chunk's place.
        *slot = chunk == m_cachedChunk && m_cachedLeaf ? m_cachedLeaf : newLeaf(heap);
    }
}

void GCPageMap::addRange(GCHeap* heap, uintptr_t start, uintptr_t end)
{
    // The old bounds are kept because leaving deferred mode must also enter the chunk already in
    // use into the table.
    uintptr_t previousLowest = m_lowest;
    uintptr_t previousHighest = m_highest;
    if (start < m_lowest)
        m_lowest = start;
    if (end > m_highest)
        m_highest = end;
    if (!m_deferred) {
        ensureChunks(heap, start, end);
        return;
    }
    uintptr_t chunk = chunkOf(start);
    if (chunk == chunkOf(end)) {
        if (m_cachedChunk == UINTPTR_MAX) {
            m_cachedChunk = chunk;
            m_cachedLeaf = newLeaf(heap);
            return;
        }
        if (m_cachedChunk == chunk)
            return;
    }
    m_deferred = false;
    // False when the very first range already spans two chunks, as nothing was mapped before it.
    if (previousLowest < previousHighest)
        ensureChunks(heap, previousLowest, previousHighest);
    ensureChunks(heap, start, end);
}

void GCPageMap::setKind(GCHeap* heap, const void* start, size_t pages, PageKind kind)
{
    uintptr_t first = reinterpret_cast<uintptr_t>(start);
    // The recorded end is one page past the range.
    addRange(heap, first, first + (pages + 1) * kMappedPage);
    for (size_t i = 0; i < pages; ++i) {
        uintptr_t page = first + i * kMappedPage;
        // Not null, because addRange has just provided a leaf for every chunk of the range.
        uint8_t* leaf = cachedLeafFor(page);
        // Pages must be clear before they take another kind: 1 ORed with 2 reads back as 3, a
        // large object start.
        leaf[leafByte(page)] |= static_cast<uint8_t>(kind << leafShift(page));
    }
}

// Leaves and recorded bounds stay as they are, so cleared pages still pass the bounds test in
// kindOf and read as kUnmanaged from their bits.
void GCPageMap::clearKind(const void* start, size_t pages)
{
    uintptr_t first = reinterpret_cast<uintptr_t>(start);
    for (size_t i = 0; i < pages; ++i) {
        uintptr_t page = first + i * kMappedPage;
        if (uint8_t* leaf = cachedLeafFor(page))
            leaf[leafByte(page)] &= static_cast<uint8_t>(~(3 << leafShift(page)));
    }
}

GCPageMap::PageKind GCPageMap::kindOf(const void* address)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(address);
    if (value < m_lowest || value >= m_highest)
        return kUnmanaged;
    uint8_t* leaf = cachedLeafFor(value);
    if (!leaf)
        return kUnmanaged;
    return static_cast<PageKind>((leaf[leafByte(value)] >> leafShift(value)) & 3);
}

void GCPageMap::destroy(GCHeap* heap)
{
    if (m_deferred) {
        if (m_cachedLeaf)
            heap->free(m_cachedLeaf);
    } else {
        // The cached leaf is also in the table by now, so this walk frees it and it must not be
        // freed separately.
        for (void**& second : m_top) {
            if (!second)
                continue;
            for (int i = 0; i < kNodeEntries; ++i) {
                void** third = static_cast<void**>(second[i]);
                if (!third)
                    continue;
                for (int j = 0; j < kNodeEntries; ++j) {
                    if (third[j])
                        heap->free(third[j]);
                }
                heap->free(third);
            }
            heap->free(second);
            second = nullptr;
        }
    }
    // Back to the state of a new map, which leaves no pointer to freed leaves and lets the map be
    // filled again.
    m_cachedChunk = UINTPTR_MAX;
    m_cachedLeaf = nullptr;
    m_deferred = true;
    m_lowest = UINTPTR_MAX;
    m_highest = 0;
}

} // namespace grumel
