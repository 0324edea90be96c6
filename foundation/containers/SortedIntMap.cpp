/*
 * Keeps keys and values at matching indexes in two arrays, sorted by key. put(), contains() and
 * the floor and ceiling queries share one binary search, whose negative result encodes where a
 * missing key belongs. put() skips the search when the key is above the last one.
 */
#include "foundation/containers/SortedIntMap.h"

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

#include <cstring>

namespace foundation {

namespace {

// Capacities stay below this, so the doubling in grow() cannot overflow int32_t.
constexpr int32_t capacityLimit = 1 << 29;

} // namespace

int32_t sortedIntIndexOf(const int32_t* values, int32_t count, int32_t value)
{
    int32_t low = 0;
    int32_t high = count - 1;
    while (low <= high) {
        int32_t middle = low + (high - low) / 2;
        if (values[middle] < value)
            low = middle + 1;
        else if (values[middle] > value)
            high = middle - 1;
        else
            return middle;
    }
    // Negative even for insertion point 0, so a miss never looks like index 0. Searching 10, 20,
    // 30 for 25 ends with low at 2 and returns -3; an empty array gives -1.
    return -(low + 1);
}

SortedIntMap::SortedIntMap(int32_t capacity)
{
    if (capacity > 0)
        allocate(capacity);
}

SortedIntMap::~SortedIntMap()
{
    grumel::systemFreeIfAny(m_keys);
    grumel::systemFreeIfAny(m_values);
    m_keys = nullptr;
    m_values = nullptr;
    m_capacity = 0;
    m_count = 0;
}

void SortedIntMap::allocate(int32_t capacity)
{
    if (capacity >= capacityLimit)
        grumel::GCHeap::abortObjectTooLarge();
    int32_t* keys = static_cast<int32_t*>(grumel::systemAlloc(static_cast<size_t>(capacity) * sizeof(int32_t)));
    int64_t* values = static_cast<int64_t*>(grumel::systemAlloc(static_cast<size_t>(capacity) * sizeof(int64_t)));
    if (m_count) {
        std::memcpy(keys, m_keys, static_cast<size_t>(m_count) * sizeof(int32_t));
        std::memcpy(values, m_values, static_cast<size_t>(m_count) * sizeof(int64_t));
    }
    // The old arrays go only after their entries have been copied.
    grumel::systemFreeIfAny(m_keys);
    grumel::systemFreeIfAny(m_values);
    m_keys = keys;
    m_values = values;
    m_capacity = capacity;
}

void SortedIntMap::grow()
{
    allocate(m_capacity ? 2 * m_capacity : 4);
}

int32_t SortedIntMap::search(int32_t key) const
{
    return sortedIntIndexOf(m_keys, m_count, key);
}

int64_t SortedIntMap::put(int32_t key, int64_t value)
{
    int32_t index = m_count;
    if (m_count && key <= m_keys[m_count - 1]) {
        int32_t found = search(key);
        if (found >= 0) {
            int64_t old = m_values[found];
            m_values[found] = value;
            return old;
        }
        // Decodes the insertion point: -3 becomes index 2.
        index = -found - 1;
    }
    if (m_count == m_capacity)
        grow();
    // Zero when appending; inserting 25 into 10, 20, 30 moves one entry, in both arrays alike.
    size_t moved = static_cast<size_t>(m_count - index);
    std::memmove(m_keys + index + 1, m_keys + index, moved * sizeof(int32_t));
    std::memmove(m_values + index + 1, m_values + index, moved * sizeof(int64_t));
    m_keys[index] = key;
    m_values[index] = value;
    ++m_count;
    return 0;
}

bool SortedIntMap::contains(int32_t key) const
{
    return search(key) >= 0;
}

int32_t SortedIntMap::floorIndex(int32_t key) const
{
    int32_t found = search(key);
    // A miss yields the entry before the insertion point: for 25 in 10, 20, 30, -3 gives index 1.
    // A key below all others gives -1.
    return found >= 0 ? found : -found - 2;
}

int32_t SortedIntMap::ceilingIndex(int32_t key) const
{
    int32_t found = search(key);
    // A miss yields the insertion point itself, which equals m_count when every key is smaller.
    return found >= 0 ? found : -found - 1;
}

int32_t SortedIntMap::keyAt(int32_t index) const
{
    if (index < 0 || index >= m_count)
        return -1;
    return m_keys[index];
}

int64_t SortedIntMap::valueAt(int32_t index) const
{
    if (index < 0 || index >= m_count)
        return 0;
    return m_values[index];
}

} // namespace foundation
