#pragma once

#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/IndexList.h"
#include "net/peer/support/SortedSet.h"

#include <cstdint>
#include <vector>

namespace peer {

// Retain and release functions of lists that hold counted objects.
inline void retainListItem(void* item)
{
    RefCounted::retain(static_cast<RefCounted*>(item));
}

inline void releaseListItem(void* item, int32_t)
{
    RefCounted::release(static_cast<RefCounted*>(item));
}

template<typename T>
T* itemAs(void* item)
{
    return static_cast<T*>(static_cast<RefCounted*>(item));
}

// A new buffer holding a copy of the bytes (the caller's reference).
inline ByteBuffer* copyBytes(const void* bytes, uint32_t length)
{
    auto* buffer = new ByteBuffer;
    buffer->append(bytes, length);
    return buffer;
}

// The items of a set, each kept alive by the vector: callers may change the set while walking.
template<typename T>
std::vector<RefPtr<T>> snapshotOf(const SortedSet& set)
{
    std::vector<RefPtr<T>> items;
    items.reserve(size_t(set.size()));
    set.forEachDirect(
        [](void* item, void* out) {
            RefCounted::retain(static_cast<RefCounted*>(item));
            static_cast<std::vector<RefPtr<T>>*>(out)->emplace_back(itemAs<T>(item));
            return true;
        },
        &items);
    return items;
}

// The values of a map, kept alive the same way.
template<typename T>
std::vector<RefPtr<T>> valuesOf(const SortedMap& map)
{
    std::vector<RefPtr<T>> values;
    map.forEachEntryDirect(
        [](const void*, RefCounted* value, void* out) {
            RefCounted::retain(value);
            static_cast<std::vector<RefPtr<T>>*>(out)->emplace_back(static_cast<T*>(value));
            return true;
        },
        &values);
    return values;
}

// The items of a list, kept alive the same way.
template<typename T>
std::vector<RefPtr<T>> snapshotOf(const IndexList& list)
{
    std::vector<RefPtr<T>> items;
    items.reserve(size_t(list.count()));
    for (int32_t handle = list.next(IndexList::kHead); handle > 0; handle = list.next(handle)) {
        RefCounted::retain(static_cast<RefCounted*>(list.itemAt(handle)));
        items.emplace_back(itemAs<T>(list.itemAt(handle)));
    }
    return items;
}

// Keeps an object alive for a scope: an entry point that calls out holds itself with one.
template<typename T>
RefPtr<T> keepAlive(T* object)
{
    RefCounted::retain(object);
    return RefPtr<T>(object);
}

} // namespace peer
