#pragma once

#include <cstddef>
#include <cstdint>

namespace grumel {

// A pointer-keyed open-addressing table: key 0 marks an empty slot and key 1 a deleted
// one; live keys are object addresses. Its arrays come from the system allocator.
class GCHashtable {
public:
    struct Entry {
        const void* value;
        const void* key;
    };

    GCHashtable();
    ~GCHashtable();
    GCHashtable(const GCHashtable&) = delete;
    GCHashtable& operator=(const GCHashtable&) = delete;

    void put(const void* key, const void* value);
    const void* get(const void* key) const;
    const void* remove(const void* key, bool allowShrink);
    // The slot holding a key, or the empty slot where the search stopped.
    uint32_t find(const void* key) const;
    void rehash(bool mayFail);
    void clear();

    uint32_t capacity() const { return m_capacity; }
    uint32_t liveCount() const { return uint32_t(m_used - m_deleted); }
    int32_t used() const { return m_used; }
    Entry& entryAt(uint32_t slot) { return m_entries[slot]; }
    static bool isLiveKey(const void* key) { return reinterpret_cast<uintptr_t>(key) >= 2; }
    bool wantsShrink() const { return liveCount() * 5 < m_capacity && m_capacity > kInitialCapacity; }

    static constexpr uint32_t kInitialCapacity = 16;

private:
    static uint32_t hashOf(const void* key)
    {
        uintptr_t k = reinterpret_cast<uintptr_t>(key);
        return uint32_t((k >> 3) ^ (k << 29));
    }

    Entry* m_entries;
    uint32_t m_capacity { kInitialCapacity };
    int32_t m_used { 0 };
    int32_t m_deleted { 0 };
};

} // namespace grumel
