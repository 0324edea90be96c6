#pragma once

#include <cstddef>
#include <cstdint>

// The collector's map from page address to page kind (2 bits per 4 KB page, one leaf per
// 128 MB chunk) with a one-entry cache of the last chunk looked up.

namespace grumel {

class GCHeap;

class CollectorPageMap {
public:
    static constexpr uintptr_t kChunkSize = uintptr_t(1) << 27;

    CollectorPageMap() = default;
    CollectorPageMap(const CollectorPageMap&) = delete;
    CollectorPageMap& operator=(const CollectorPageMap&) = delete;

    uintptr_t lowest() const { return m_lowest; }
    uintptr_t highest() const { return m_highest; }
    bool inRange(uintptr_t address) const { return address - m_lowest < m_highest - m_lowest; }

    // The kind of the page holding an address inside [lowest, highest).
    int kindOf(uintptr_t address)
    {
        uintptr_t chunk = address & ~(kChunkSize - 1);
        if (chunk != m_cachedChunk) {
            uint8_t* leaf = leafFor(address);
            if (!leaf)
                return 0;
            m_cachedChunk = chunk;
            m_cachedLeaf = leaf;
        }
        return (m_cachedLeaf[(address >> 14) & 8191] >> (2 * ((address >> 12) & 3))) & 3;
    }

    void setKind(GCHeap* heap, const void* start, size_t pages, int kind);
    void clearKind(const void* start, size_t pages);
    void destroy(GCHeap* heap);

private:
    uint8_t* leafFor(uintptr_t address) const;
    uint8_t* addLeaf(GCHeap* heap, uintptr_t chunk);

    struct Chunk {
        uintptr_t base;
        uint8_t* leaf;
    };

    uintptr_t m_lowest { ~uintptr_t(0) };
    uintptr_t m_highest { 0 };
    uintptr_t m_cachedChunk { ~uintptr_t(0) };
    uint8_t* m_cachedLeaf { nullptr };
    Chunk* m_chunks { nullptr };
    size_t m_chunkCount { 0 };
    size_t m_chunkCapacity { 0 };
};

} // namespace grumel
