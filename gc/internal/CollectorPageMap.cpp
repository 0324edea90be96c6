/*
 * Keeps a two-bit kind for each 4 KB page, packed four to a byte in leaves that each serve one
 * address chunk. setKind widens the recorded address range and creates the leaves it needs before
 * it writes; clearKind and the lookups find a leaf by searching the chunk list. Both list and
 * leaves are heap pages, held until destroy, except that a full list is replaced by a larger one.
 */
#include "gc/internal/CollectorPageMap.h"

#include "gc/internal/HeapAccess.h"

#include <cstring>

namespace grumel {

// Two pages give the 8192 bytes that the index mask 8191 can reach.
static constexpr size_t kLeafPages = 2;

uint8_t* CollectorPageMap::leafFor(uintptr_t address) const
{
    uintptr_t chunk = address & ~(kChunkSize - 1);
    for (size_t i = 0; i < m_chunkCount; i++) {
        if (m_chunks[i].base == chunk)
            return m_chunks[i].leaf;
    }
    return nullptr;
}

uint8_t* CollectorPageMap::addLeaf(GCHeap* heap, uintptr_t chunk)
{
    if (m_chunkCount == m_chunkCapacity) {
        // The chunk list itself lives in heap pages, like the leaves.
        size_t capacity = m_chunkCapacity ? m_chunkCapacity * 2 : 4096 / sizeof(Chunk);
        size_t pages = (capacity * sizeof(Chunk) + 4095) / 4096;
        auto* chunks = static_cast<Chunk*>(
            heapAllocPages(heap, pages, HeapExpand | HeapZero | HeapProfile | HeapNoOutOfMemoryHandling));
        if (m_chunks) {
            std::memcpy(chunks, m_chunks, m_chunkCount * sizeof(Chunk));
            heapFreePages(heap, m_chunks);
        }
        m_chunks = chunks;
        m_chunkCapacity = capacity;
    }
    auto* leaf = static_cast<uint8_t*>(
        heapAllocPages(heap, kLeafPages, HeapExpand | HeapZero | HeapProfile | HeapNoOutOfMemoryHandling));
    // The leaf comes zeroed, so its pages start with kind 0.
    m_chunks[m_chunkCount++] = { chunk, leaf };
    return leaf;
}

void CollectorPageMap::setKind(GCHeap* heap, const void* start, size_t pages, int kind)
{
    uintptr_t first = reinterpret_cast<uintptr_t>(start);
    // The recorded range reaches one page further than the pages themselves.
    uintptr_t end = first + (pages + 1) * 4096;
    if (first < m_lowest)
        m_lowest = first;
    if (end > m_highest)
        m_highest = end;
    // Because end includes the extra page, a run that stops at a chunk boundary also gets a leaf
    // for the following chunk.
    for (uintptr_t chunk = first & ~(kChunkSize - 1); chunk < end; chunk += kChunkSize) {
        if (!leafFor(chunk))
            addLeaf(heap, chunk);
    }
    for (size_t i = 0; i < pages; i++) {
        uintptr_t page = first + i * 4096;
        uint8_t* leaf = leafFor(page);
        // Page 0x7000 uses byte 1, bits 6 and 7, so kind 2 sets 0x80. The bits are only added:
        // kind 1 over an uncleared 2 would read as 3.
        leaf[(page >> 14) & 8191] |= uint8_t(kind << (2 * ((page >> 12) & 3)));
    }
}

void CollectorPageMap::clearKind(const void* start, size_t pages)
{
    uintptr_t first = reinterpret_cast<uintptr_t>(start);
    for (size_t i = 0; i < pages; i++) {
        uintptr_t page = first + i * 4096;
        uint8_t* leaf = leafFor(page);
        if (leaf)
            leaf[(page >> 14) & 8191] &= uint8_t(~(3 << (2 * ((page >> 12) & 3))));
    }
}

void CollectorPageMap::destroy(GCHeap* heap)
{
    // Leaves go first, since their addresses are held only in the list freed next.
    for (size_t i = 0; i < m_chunkCount; i++)
        heapFreePages(heap, m_chunks[i].leaf);
    if (m_chunks)
        heapFreePages(heap, m_chunks);
    m_chunks = nullptr;
    m_chunkCount = m_chunkCapacity = 0;
    // All ones can't equal a chunk base, whose low bits are clear.
    m_cachedChunk = ~uintptr_t(0);
    m_cachedLeaf = nullptr;
}

} // namespace grumel
