#pragma once

#include <cstddef>
#include <cstdint>

namespace grumel {

class GCHeap;

// A collector's map from page address to what the page holds, 2 bits per 4 KB
// page. While all pages lie in one 128 MB chunk the map is a single leaf; the
// first page outside it builds a three-level table (address bits 45-47, 36-44
// and 27-35) over leaves of 8192 bytes per chunk.
class GCPageMap {
public:
    enum PageKind : uint8_t {
        kUnmanaged = 0,
        kSmallObjectBlock = 1,
        kLargeObjectContinuation = 2,
        kLargeObjectStart = 3,
    };
    static constexpr int kChunkShift = 27;
    static constexpr size_t kLeafBytes = 8192;

    GCPageMap() = default;
    GCPageMap(const GCPageMap&) = delete;
    GCPageMap& operator=(const GCPageMap&) = delete;

    // Returns every node and leaf to the heap.
    void destroy(GCHeap*);

    // Adds the range to the map and ORs the kind into each page's bits.
    void setKind(GCHeap*, const void* start, size_t pages, PageKind);
    // Clears each page's bits; pages whose chunk has no leaf are skipped.
    void clearKind(const void* start, size_t pages);
    PageKind kindOf(const void* address);

    // The leaf of the address's chunk through the table, or null.
    uint8_t* leafFor(const void* address) const;

    bool isDeferred() const { return m_deferred; }
    uintptr_t lowestAddress() const { return m_lowest; }
    uintptr_t highestAddress() const { return m_highest; }

private:
    static uintptr_t chunkOf(uintptr_t address) { return address >> kChunkShift << kChunkShift; }
    uint8_t* cachedLeafFor(uintptr_t address);
    void addRange(GCHeap*, uintptr_t start, uintptr_t end);
    void ensureChunks(GCHeap*, uintptr_t start, uintptr_t end);
    uint8_t** leafSlot(GCHeap*, uintptr_t address);

    uintptr_t m_lowest { UINTPTR_MAX };
    uintptr_t m_highest { 0 };
    void** m_top[8] {}; // second-level nodes
    uintptr_t m_cachedChunk { UINTPTR_MAX };
    uint8_t* m_cachedLeaf { nullptr };
    bool m_deferred { true };
};

} // namespace grumel
