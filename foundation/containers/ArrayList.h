#pragma once

#include <cstdint>

namespace foundation {

// A growable array of pointers. Capacity grows by at least 7/4 in multiples of 8; the
// list starts with room for 24. The list does not lock.
class ArrayList {
public:
    ArrayList();
    ~ArrayList();

    ArrayList(const ArrayList&) = delete;
    ArrayList& operator=(const ArrayList&) = delete;

    void ensureCapacity(int32_t capacity);
    // Null when index is out of range.
    void* get(int32_t index) const;
    // Stores the entry and returns the old one; null and no change when out of range.
    void* set(int32_t index, void* entry);
    int32_t indexOf(const void* entry) const;
    // False, with nothing changed, when index is below 0 or above the count.
    bool insertAt(int32_t index, void* entry);
    // The new entry's index, or -1.
    int32_t add(void* entry);

    int32_t count() const { return m_count; }
    int32_t capacity() const { return m_capacity; }

private:
    int32_t m_count { 0 };
    int32_t m_capacity { 0 };
    void** m_items { nullptr };
};

} // namespace foundation
