/*
 * Implements a growable list of raw pointers over one block from the system allocator. Insertions
 * go through insertAt, which makes room with ensureCapacity before it shifts entries. The list
 * owns the block but not what its entries point to, and growing moves the block.
 */
#include "foundation/containers/ArrayList.h"

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>

namespace foundation {

ArrayList::ArrayList()
{
    ensureCapacity(16);
}

ArrayList::~ArrayList()
{
    grumel::systemFreeIfAny(m_items);
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
}

void ArrayList::ensureCapacity(int32_t capacity)
{
    if (m_capacity >= capacity)
        return;
    // The first call gives 16 / 8 + 1 = 3 groups of 8, so 24. Asking for 25 then takes max(25, 42)
    // = 42 and grows to 48.
    int64_t wanted = std::max<int64_t>(capacity, static_cast<int64_t>(m_capacity) * 7 / 4);
    // The smallest multiple of 8 above the wanted size.
    int64_t grown = (wanted / 8 + 1) * 8;
    if (grown > INT32_MAX || static_cast<uint64_t>(grown) * sizeof(void*) > 0xFFFFFFFFu)
        grumel::GCHeap::abortObjectTooLarge();
    void** items = static_cast<void**>(grumel::systemAlloc(static_cast<size_t>(grown) * sizeof(void*)));
    // Slots past m_count are not copied or cleared; the index checks in get and set keep them out
    // of reach.
    if (m_count)
        std::memcpy(items, m_items, static_cast<size_t>(m_count) * sizeof(void*));
    grumel::systemFreeIfAny(m_items);
    m_items = items;
    m_capacity = static_cast<int32_t>(grown);
}

void* ArrayList::get(int32_t index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return m_items[index];
}

void* ArrayList::set(int32_t index, void* entry)
{
    if (index < 0 || index >= m_count)
        return nullptr;
    void* old = m_items[index];
    m_items[index] = entry;
    return old;
}

int32_t ArrayList::indexOf(const void* entry) const
{
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_items[i] == entry)
            return i;
    }
    return -1;
}

bool ArrayList::insertAt(int32_t index, void* entry)
{
    if (index < 0 || index > m_count)
        return false;
    // Checked first because m_count + 1 would overflow.
    if (m_count == INT32_MAX)
        grumel::GCHeap::abortObjectTooLarge();
    ensureCapacity(m_count + 1);
    // The ranges overlap, hence memmove; an insertion at the end moves zero bytes.
    std::memmove(m_items + index + 1, m_items + index, static_cast<size_t>(m_count - index) * sizeof(void*));
    m_items[index] = entry;
    ++m_count;
    return true;
}

int32_t ArrayList::add(void* entry)
{
    int32_t index = m_count;
    return insertAt(index, entry) ? index : -1;
}

} // namespace foundation
