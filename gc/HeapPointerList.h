#pragma once

#include <cstddef>
#include <cstdint>

namespace grumel {

// A list of pointers that tolerates removal while it is being walked: a removed
// entry becomes a hole while a walk is active, and the list is compacted when
// the last walk ends. It grows by 4 entries at a time.
class HeapPointerList {
public:
    HeapPointerList() = default;
    HeapPointerList(const HeapPointerList&) = delete;
    HeapPointerList& operator=(const HeapPointerList&) = delete;
    ~HeapPointerList() { clear(); }

    // False when the storage cannot grow.
    bool add(void* item);
    // Nothing happens for an item that is not in the list.
    void remove(void* item);
    void clear();

    size_t count() const { return m_count; }
    void* at(size_t index) const { return m_items[index]; }
    bool contains(void* item) const;

    void beginWalk() { ++m_walks; }
    void endWalk();

private:
    void compact();

    void** m_items { nullptr };
    size_t m_count { 0 };
    size_t m_capacity { 0 };
    uint32_t m_walks { 0 };
    bool m_hasHoles { false };
};

} // namespace grumel
