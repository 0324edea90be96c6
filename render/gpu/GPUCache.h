#pragma once

// The GPU renderer's cache of what it built from the display list and keeps from frame to
// frame (the triangles of shapes): entries under 64-bit keys, touched when used, released
// through their destructors when the cache evicts them. At the end of a frame an entry not used
// for a number of frames goes, and so do the least recently used ones while the entries hold
// more bytes than the budget.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

namespace glimt::render {

// What a cache entry holds; its destructor frees it (GL objects: with the context current).
class GPUCacheEntry {
public:
    virtual ~GPUCacheEntry() = default;
    // The bytes the entry accounts for.
    virtual size_t byteSize() const = 0;
};

class GPUCache {
public:
    // Entries unused for this many frames are evicted at the end of a frame.
    static constexpr uint32_t kIdleFrames = 120;

    explicit GPUCache(size_t budgetBytes);
    ~GPUCache();
    GPUCache(const GPUCache&) = delete;
    GPUCache& operator=(const GPUCache&) = delete;

    // The entry under the key, touched (most recently used), or null.
    GPUCacheEntry* find(uint64_t key);
    // Registers an entry under the key (replacing one there) and returns it. Nothing else is
    // evicted before the frame ends, so the entries a frame uses stay valid while it draws.
    GPUCacheEntry* add(uint64_t key, std::unique_ptr<GPUCacheEntry> entry);
    // Ends a frame: evicts what was not used for kIdleFrames frames and, when the total still
    // exceeds the budget, the least recently used entries.
    void endFrame();
    void clear();

    size_t totalBytes() const { return m_total; }
    size_t entryCount() const { return m_entries.size(); }
    uint64_t hits() const { return m_hits; }
    uint64_t misses() const { return m_misses; }
    uint64_t evictions() const { return m_evictions; }

private:
    struct Slot {
        std::unique_ptr<GPUCacheEntry> entry;
        size_t bytes { 0 };
        uint64_t lastFrame { 0 };
        std::list<uint64_t>::iterator order;
    };
    void evict(std::unordered_map<uint64_t, Slot>::iterator at);
    // Evicts the least recently used entries while over the budget.
    void evictOverBudget();

    size_t m_budget;
    size_t m_total { 0 };
    uint64_t m_frame { 0 };
    uint64_t m_hits { 0 };
    uint64_t m_misses { 0 };
    uint64_t m_evictions { 0 };
    std::unordered_map<uint64_t, Slot> m_entries;
    // Keys, most recently used first.
    std::list<uint64_t> m_order;
};

} // namespace glimt::render
