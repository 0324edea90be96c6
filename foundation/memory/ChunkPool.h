#pragma once

#include <cstdint>

namespace foundation {

// The chunk pools of the software renderer that the player keeps between frames. Each hands
// out fixed-size items from chunks of perChunk items; the renderer's grow step takes the next
// chunk when the current one is used up. A new pool starts with used equal to perChunk, so
// that its first request finds the current chunk full and takes chunk 0.
//
// The three layouts: sized items (the size follows from the pool set's setting), plain
// items, and wide counts. Records, so that the renderer's grow step reads and writes them.

template <typename Count> struct ChunkPool {
    Count used;
    Count perChunk;
    void* current;
    void** chunks;
    int32_t chunkIndex;
    uint32_t chunkCapacity;

    // A negative capacity, or one whose array size does not fit 32 bits, stops as a
    // too-large request.
    ChunkPool(Count perChunk, int32_t chunkCapacity);
    // Frees the chunks in order up to the first empty entry, then the chunk array.
    ~ChunkPool();
    ChunkPool(const ChunkPool&) = delete;
    ChunkPool& operator=(const ChunkPool&) = delete;
};

using PlainChunkPool = ChunkPool<uint32_t>;
using WideChunkPool = ChunkPool<int64_t>;

// Items of 40 + 192 x setting bytes.
struct SizedChunkPool : ChunkPool<uint32_t> {
    uint32_t itemSize;

    SizedChunkPool(int32_t setting, uint32_t perChunk, int32_t chunkCapacity);
};

// The item size of a sized pool built for a pool set's setting.
constexpr uint32_t sizedChunkPoolItemSize(int32_t setting)
{
    return 40 + 192 * static_cast<uint32_t>(setting);
}

// The chunk pools of one pool set of the player.
struct ChunkPoolSet {
    int32_t setting;
    SizedChunkPool* sized;
    PlainChunkPool* plain;
    WideChunkPool* wide;
};

// The player's 16 pool sets. Pools are built on first request and live until freeAll.
class ChunkPoolSets {
public:
    static constexpr int kSetCount = 16;
    static constexpr uint32_t kSizedPerChunk = 282;
    static constexpr uint32_t kPlainPerChunk = 819;
    static constexpr int64_t kWidePerChunk = 65536;
    static constexpr int32_t kChunkEntries = 1024;

    ChunkPoolSets() = default;
    ~ChunkPoolSets() { freeAll(); }
    ChunkPoolSets(const ChunkPoolSets&) = delete;
    ChunkPoolSets& operator=(const ChunkPoolSets&) = delete;

    // The three pools of a set for a setting; a sized pool built for another setting is
    // rebuilt, missing pools are built.
    ChunkPoolSet& get(int index, int32_t setting);
    // Destroys every pool of every set and resets each setting to 0.
    void freeAll();
    const ChunkPoolSet& set(int index) const { return m_sets[index]; }

private:
    ChunkPoolSet m_sets[kSetCount] {};
};

} // namespace foundation
