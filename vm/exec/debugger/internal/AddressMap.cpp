/*
 * Keeps address-to-word pairs in one power-of-two array. slotOf walks the probe path for find, put
 * and remove, and stops only at the key or an empty entry, so put counts removed entries in m_used
 * when it decides to grow. Keys 0 and 1 must not be passed in, as they mark entries.
 */
#include "vm/exec/debugger/internal/AddressMap.h"

namespace pondrak {

AddressMap::AddressMap(size_t capacity)
    : m_entries(capacity, Entry { 0, kEmpty })
    , m_initialCapacity(capacity)
{
}

size_t AddressMap::slotOf(uintptr_t key) const
{
    const size_t mask = m_entries.size() - 1;
    // With 1024 entries, keys 0x1000 and 0x3000 both start at 512; the second to arrive goes on to
    // 513, then 515.
    size_t slot = ((key << 29) ^ (key >> 3)) & mask;
    for (size_t step = 1; m_entries[slot].key != kEmpty && m_entries[slot].key != key; ++step)
        slot = (slot + step) & mask;
    return slot;
}

bool AddressMap::find(uintptr_t key, uintptr_t& value) const
{
    const Entry& entry = m_entries[slotOf(key)];
    if (entry.key != key)
        return false;
    value = entry.value;
    return true;
}

void AddressMap::put(uintptr_t key, uintptr_t value)
{
    size_t slot = slotOf(key);
    if (m_entries[slot].key == key) {
        m_entries[slot].value = value;
        return;
    }
    // A removed entry on the probe path takes the new key before an empty one does.
    const size_t mask = m_entries.size() - 1;
    size_t probe = ((key << 29) ^ (key >> 3)) & mask;
    for (size_t step = 1; probe != slot; ++step) {
        if (m_entries[probe].key == kRemoved) {
            m_entries[probe] = { value, key };
            ++m_live;
            return;
        }
        probe = (probe + step) & mask;
    }
    // With 16 entries, the 12th used one doubles the table (12 * 4 reaches 16 * 3). Rehashing
    // moves entries, so the slot is looked up again.
    if ((m_used + 1) * 4 >= m_entries.size() * 3) {
        rehash(m_entries.size() * 2);
        slot = slotOf(key);
    }
    m_entries[slot] = { value, key };
    ++m_live;
    ++m_used;
}

bool AddressMap::remove(uintptr_t key)
{
    size_t slot = slotOf(key);
    if (m_entries[slot].key != key)
        return false;
    // An empty mark here would hide keys stored further along the probe path.
    m_entries[slot] = { 0, kRemoved };
    --m_live;
    if (m_live * 5 < m_entries.size() && m_entries.size() > 16)
        rehash(m_entries.size() / 2);
    return true;
}

void AddressMap::clear()
{
    m_entries.assign(m_initialCapacity, Entry { 0, kEmpty });
    m_live = 0;
    m_used = 0;
}

void AddressMap::rehash(size_t capacity)
{
    std::vector<Entry> old;
    old.swap(m_entries);
    m_entries.assign(capacity, Entry { 0, kEmpty });
    m_live = 0;
    m_used = 0;
    for (const Entry& entry : old) {
        if (entry.key != kEmpty && entry.key != kRemoved) {
            m_entries[slotOf(entry.key)] = entry;
            ++m_live;
            ++m_used;
        }
    }
}

} // namespace pondrak
