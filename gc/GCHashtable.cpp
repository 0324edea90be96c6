/*
 * Maps pointers to pointers by open addressing. Lookups, insertions and removals walk the same
 * probe sequence, which ends at the key or at an empty slot. Removal leaves a deleted mark, so
 * m_used counts live and deleted slots together, and rehash() is what sweeps the marks out. The
 * shared empty array is never written: the first insertion rehashes into an array of the table's
 * own.
 */
#include "gc/GCHashtable.h"

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

#include <cstring>

namespace grumel {

static const void* const kDeletedKey = reinterpret_cast<const void*>(1);

// Tables start on a shared empty array that is never freed, so an unused table costs no
// allocation.
static GCHashtable::Entry s_emptyEntries[GCHashtable::kInitialCapacity];

GCHashtable::GCHashtable()
    : m_entries(s_emptyEntries)
{
}

GCHashtable::~GCHashtable()
{
    if (m_entries != s_emptyEntries)
        systemFree(m_entries);
}

void GCHashtable::clear()
{
    if (m_entries != s_emptyEntries)
        systemFree(m_entries);
    m_entries = s_emptyEntries;
    m_capacity = kInitialCapacity;
    m_used = m_deleted = 0;
}

uint32_t GCHashtable::find(const void* key) const
{
    uint32_t mask = m_capacity - 1;
    uint32_t slot = hashOf(key) & mask;
    // The step grows by one each time, giving offsets 0, 1, 3, 6 and so on, which reach every slot
    // of a power-of-two table. The walk ends because put() keeps empty slots available.
    for (uint32_t step = 1;; step++) {
        const void* current = m_entries[slot].key;
        if (!current || current == key)
            return slot;
        slot = (slot + step) & mask;
    }
}

const void* GCHashtable::get(const void* key) const
{
    const Entry& entry = m_entries[find(key)];
    return entry.key == key ? entry.value : nullptr;
}

void GCHashtable::put(const void* key, const void* value)
{
    for (;;) {
        uint32_t mask = m_capacity - 1;
        uint32_t slot = hashOf(key) & mask;
        int64_t firstDeleted = -1;
        for (uint32_t step = 1;; step++) {
            Entry& entry = m_entries[slot];
            if (entry.key == key) {
                entry.value = value;
                return;
            }
            if (entry.key == kDeletedKey && firstDeleted < 0)
                firstDeleted = slot;
            if (!entry.key)
                break;
            slot = (slot + step) & mask;
        }
        // A deleted slot is reused only after the walk has reached an empty one, or a key further
        // along would be stored twice. m_used already counts that slot.
        if (firstDeleted >= 0) {
            m_entries[firstDeleted] = { value, key };
            m_deleted--;
            return;
        }
        // At capacity 16 the twelfth used slot makes the next new key rehash first. The walk then
        // starts again, since every slot may have changed.
        if (uint64_t(m_used) * 4 >= uint64_t(m_capacity) * 3 || m_entries == s_emptyEntries) {
            rehash(false);
            continue;
        }
        m_entries[slot] = { value, key };
        m_used++;
        return;
    }
}

const void* GCHashtable::remove(const void* key, bool allowShrink)
{
    Entry& entry = m_entries[find(key)];
    if (entry.key != key)
        return nullptr;
    const void* value = entry.value;
    entry = { nullptr, kDeletedKey };
    m_deleted++;
    if (allowShrink && uint64_t(m_used - m_deleted) * 5 < m_capacity)
        rehash(false);
    return value;
}

void GCHashtable::rehash(bool mayFail)
{
    // After an out-of-memory abort a table that may fail stays as it is.
    if (mayFail && GCHeap::instance() && GCHeap::instance()->memoryStatus() == MemoryStatus::Abort)
        return;
    uint32_t live = uint32_t(m_used - m_deleted);
    uint32_t capacity = m_capacity;
    // With 12 live keys in 16 slots the table doubles to 32; with 8 live and 4 deleted it keeps 16
    // and just loses the marks.
    if (2 * live > capacity)
        capacity *= 2;
    else if (live * 5 < capacity && capacity > kInitialCapacity && m_entries != s_emptyEntries)
        capacity /= 2;
    auto* entries = static_cast<Entry*>(systemAlloc(capacity * sizeof(Entry), mayFail ? kSystemAllocCanFail : 0));
    if (!entries)
        return;
    std::memset(entries, 0, capacity * sizeof(Entry));
    Entry* old = m_entries;
    uint32_t oldCapacity = m_capacity;
    m_entries = entries;
    m_capacity = capacity;
    m_used = m_deleted = 0;
    for (uint32_t i = 0; i < oldCapacity; i++) {
        if (isLiveKey(old[i].key)) {
            m_entries[find(old[i].key)] = old[i];
            m_used++;
        }
    }
    if (old != s_emptyEntries)
        systemFree(old);
}

} // namespace grumel
