#pragma once

#include "gc/GCPageMap.h"

#include <cstddef>
#include <cstdint>

// The collector's view of its page map: the range test and a one-entry page cache
// inline (objects allocated together tend to point at their neighbours), the kind
// lookup with its chunk cache in the page map itself.

namespace grumel {

class GCHeap;

class CollectorPageMap {
public:
    CollectorPageMap() = default;
    CollectorPageMap(const CollectorPageMap&) = delete;
    CollectorPageMap& operator=(const CollectorPageMap&) = delete;

    [[gnu::always_inline]] uintptr_t lowest() const { return m_map.lowestAddress(); }
    [[gnu::always_inline]] uintptr_t highest() const { return m_map.highestAddress(); }
    [[gnu::always_inline]] bool inRange(uintptr_t address) const { return address - lowest() < highest() - lowest(); }

    [[gnu::always_inline]] int kindOf(uintptr_t address)
    {
        uintptr_t page = address & ~uintptr_t(4095);
        if (page != m_lastPage) {
            m_lastKind = m_map.kindOf(reinterpret_cast<const void*>(address));
            m_lastPage = page;
        }
        return m_lastKind;
    }
    void setKind(GCHeap* heap, const void* start, size_t pages, int kind)
    {
        m_lastPage = ~uintptr_t(0);
        m_map.setKind(heap, start, pages, GCPageMap::PageKind(kind));
    }
    void clearKind(const void* start, size_t pages)
    {
        m_lastPage = ~uintptr_t(0);
        m_map.clearKind(start, pages);
    }
    void destroy(GCHeap* heap)
    {
        m_lastPage = ~uintptr_t(0);
        m_map.destroy(heap);
    }

private:
    GCPageMap m_map;
    uintptr_t m_lastPage { ~uintptr_t(0) };
    int m_lastKind { 0 };
};

} // namespace grumel
