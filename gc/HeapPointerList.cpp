/*
 * Stores pointers in an array that grows by copying, and turns removed entries into null holes
 * that are squeezed out at once or, during walks, when the last endWalk() runs.
 */
#include "gc/HeapPointerList.h"

#include "platform/VMPI.h"

#include <cstring>

namespace grumel {

bool HeapPointerList::add(void* item)
{
    if (m_count == m_capacity) {
        size_t capacity = m_capacity + 4;
        void** items = static_cast<void**>(vmpiAlloc(capacity * sizeof(void*)));
        // The old array is still in place here, so a failed growth leaves the list unchanged.
        if (!items)
            return false;
        if (m_count)
            std::memcpy(items, m_items, m_count * sizeof(void*));
        vmpiFree(m_items);
        m_items = items;
        m_capacity = capacity;
    }
    m_items[m_count++] = item;
    return true;
}

bool HeapPointerList::contains(void* item) const
{
    for (size_t i = 0; i < m_count; ++i) {
        if (m_items[i] == item)
            return true;
    }
    return false;
}

void HeapPointerList::remove(void* item)
{
    // Only the first match is removed; a duplicate stays.
    for (size_t i = 0; i < m_count; ++i) {
        if (m_items[i] != item)
            continue;
        m_items[i] = nullptr;
        m_hasHoles = true;
        if (!m_walks)
            compact();
        return;
    }
}

void HeapPointerList::endWalk()
{
    if (--m_walks == 0 && m_hasHoles)
        compact();
}

void HeapPointerList::compact()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_count; ++i) {
        // Order is kept, and writing in place works because kept never passes i. A stored null
        // would be dropped as a hole.
        if (m_items[i])
            m_items[kept++] = m_items[i];
    }
    m_count = kept;
    m_hasHoles = false;
}

void HeapPointerList::clear()
{
    vmpiFree(m_items);
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
    m_hasHoles = false;
}

} // namespace grumel
