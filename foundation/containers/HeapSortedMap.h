#pragma once

#include "foundation/containers/SortedIntMap.h"
#include "gc/GC.h"
#include "gc/GCObject.h"

#include <cstdint>
#include <new>
#include <utility>

namespace foundation {

// A managed map from int32 keys to values, kept as two parallel lists with the keys in
// ascending order; the player holds its touch points in one (keys a DataList of touch-point
// identifiers, values a GCList of touch states). The key list gives its entries as a plain
// int32 array, which the lookup bisects.
//
// The map is a finalized object: the collector runs its destructor, which destroys the
// values list, then the keys list.
template <typename KeyList, typename ValueList> class HeapSortedMap : public grumel::GCTraceableObject {
public:
    using Value = decltype(std::declval<const ValueList&>().get(0));

    // A constructor that throws returns the memory at once through the collector's
    // placement delete, so a half-built map is never finalized.
    static HeapSortedMap* create(grumel::GC* gc, uint32_t capacity)
    {
        return new (gc, grumel::AllocZeroed | grumel::AllocPointers | grumel::AllocFinalized)
            HeapSortedMap(gc, capacity);
    }

    // Both lists get room for capacity entries; a keys list already built is destroyed
    // when the values list cannot be.
    HeapSortedMap(grumel::GC* gc, uint32_t capacity)
        : m_keys(gc, capacity, nullptr)
        , m_values(gc, capacity, nullptr)
    {
    }

    // The index of the key, or the complement of the index where it would be inserted.
    int32_t find(int32_t key) const
    {
        return sortedIntIndexOf(m_keys.entries(), static_cast<int32_t>(m_keys.length()), key);
    }

    bool contains(int32_t key) const { return find(key) >= 0; }

    // The value of the key; the empty value when the key is absent.
    Value get(int32_t key) const
    {
        int32_t index = find(key);
        return index >= 0 ? m_values.get(static_cast<uint32_t>(index)) : Value {};
    }

    // Replaces the value of a key already present, else inserts the pair in key order.
    void put(int32_t key, Value value)
    {
        int32_t index = find(key);
        if (index >= 0) {
            m_values.set(static_cast<uint32_t>(index), value);
            return;
        }
        uint32_t position = static_cast<uint32_t>(~index);
        m_keys.insert(position, key, 1);
        m_values.insert(position, value, 1);
    }

    // False when the key is absent.
    bool remove(int32_t key)
    {
        int32_t index = find(key);
        if (index < 0)
            return false;
        m_values.removeAt(static_cast<uint32_t>(index));
        m_keys.removeAt(static_cast<uint32_t>(index));
        return true;
    }

    uint32_t count() const { return m_keys.length(); }
    int32_t keyAt(uint32_t index) const { return m_keys.get(index); }
    Value valueAt(uint32_t index) const { return m_values.get(index); }

    const KeyList& keys() const { return m_keys; }
    const ValueList& values() const { return m_values; }

private:
    KeyList m_keys;
    ValueList m_values;
};

} // namespace foundation
