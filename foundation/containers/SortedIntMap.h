#pragma once

#include <cstdint>

namespace foundation {

// A map from 32-bit integers to 64-bit values kept as two parallel arrays, the keys
// strictly ascending. Appending in key order is the fast path.
class SortedIntMap {
public:
    explicit SortedIntMap(int32_t capacity = 1024);
    ~SortedIntMap();

    SortedIntMap(const SortedIntMap&) = delete;
    SortedIntMap& operator=(const SortedIntMap&) = delete;

    // Returns the value the key had, or 0 when it is new.
    int64_t put(int32_t key, int64_t value);
    bool contains(int32_t key) const;
    // The index of the greatest key at most key, or -1.
    int32_t floorIndex(int32_t key) const;
    // The index of the smallest key at least key, or count() when there is none.
    int32_t ceilingIndex(int32_t key) const;
    // -1 when index is out of range.
    int32_t keyAt(int32_t index) const;
    // 0 when index is out of range.
    int64_t valueAt(int32_t index) const;
    int32_t count() const { return m_count; }
    int32_t capacity() const { return m_capacity; }
    void clear() { m_count = 0; }

private:
    // The index of key, or -(insertion point) - 1.
    int32_t search(int32_t key) const;
    void grow();
    void allocate(int32_t capacity);

    int32_t* m_keys { nullptr };
    int64_t* m_values { nullptr };
    int32_t m_capacity { 0 };
    int32_t m_count { 0 };
};

// Binary search in an ascending array: the index of value, or -(insertion point) - 1.
int32_t sortedIntIndexOf(const int32_t* values, int32_t count, int32_t value);

} // namespace foundation
