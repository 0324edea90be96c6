/*
 * Implements two open-addressed hash tables keyed by interned names: one maps names to pointers,
 * the other to entry numbers in a variable table that the caller passes to each operation. Both
 * start probing from the address of the name's lower-case form and compare names by pointer.
 * Removal leaves a marker so that later probes keep going past it, and markers count as used until
 * the slots are rebuilt. Inserting rebuilds first when the load nears four fifths, which leaves
 * the empty slot that ends an unsuccessful probe.
 */
#include "legacy/core/NameTables.h"

#include "foundation/text/GlimtString16.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ScriptObject.h"

#include <cstdlib>

namespace legacy {

namespace {

constexpr uint32_t kMaxHashEntries = 268435456;

uint32_t nextPowerOfTwo(uint32_t n)
{
    // Gives at least 2 and a power of two, as the probes mask positions with capacity - 1; 5
    // becomes 8.
    uint32_t capacity = 2;
    while (capacity < n && capacity < kMaxHashEntries)
        capacity <<= 1;
    return capacity;
}

template <typename T>
T* allocateSlots(uint32_t count)
{
    if (count > kMaxHashEntries)
        std::abort(); // A size no table of names reaches.
    return static_cast<T*>(grumel::systemAlloc(sizeof(T) * count, grumel::kSystemAllocZero));
}

uint32_t probeStart(foundation::StringRep16* name, uint32_t capacity)
{
    // Name must not be null. The low three address bits are dropped because aligned objects tend
    // to share them. Slot order follows addresses, so iteration order can differ between runs.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name->getLowerCase()) >> 3) & (capacity - 1);
}

} // namespace

int32_t nameHash(const uint16_t* units, int32_t count)
{
    int32_t h = 0;
    // h is signed, so the right shift carries the sign in; unsigned arithmetic would give other
    // hashes once the top bit is set. For "ab", 97 is followed by 98 ^ (97 << 4) = 1650.
    for (int32_t i = 0; i < count; ++i)
        h = static_cast<int32_t>(units[i] ^ static_cast<uint32_t>(h << 4) ^ static_cast<uint32_t>(h >> 28));
    return h;
}

bool namesMatch(foundation::StringRep16* a, foundation::StringRep16* b, CaseRule rule)
{
    if (a == b)
        return true;
    if (rule == CaseRule::Sensitive || !a || !b)
        return false;
    return a->getLowerCase() == b->getLowerCase();
}

ScriptAtomHashTable::ScriptAtomHashTable(uint32_t capacityHint)
    : m_capacity(nextPowerOfTwo(capacityHint))
{
    m_entries = allocateSlots<Entry>(m_capacity);
}

ScriptAtomHashTable::~ScriptAtomHashTable()
{
    grumel::systemFree(m_entries);
}

uint32_t ScriptAtomHashTable::probe(foundation::StringRep16* name, CaseRule rule) const
{
    uint32_t mask = m_capacity - 1;
    uint32_t position = probeStart(name, m_capacity);
    // The steps grow by one each time, so the probe reaches every slot of a power-of-two table only
    // through the load limit: at most four fifths of the slots are ever used.
    for (uint32_t step = 7;; ++step) {
        const Entry& entry = m_entries[position];
        if (entry.key == 0)
            return position;
        if (entry.key != 1 && namesMatch(reinterpret_cast<foundation::StringRep16*>(entry.key), name, rule))
            return position;
        position = (position + step) & mask;
    }
}

void ScriptAtomHashTable::rebuild()
{
    // With five or more markers, dropping them frees enough room at the same size: 64 slots with
    // 51 used, 5 of them deleted, come back with 46 used. Otherwise the table doubles.
    uint32_t capacity = m_deleted >= 5 ? m_capacity : m_capacity * 2;
    if (capacity > kMaxHashEntries)
        std::abort();
    Entry* old = m_entries;
    uint32_t oldCapacity = m_capacity;
    m_entries = allocateSlots<Entry>(capacity);
    m_capacity = capacity;
    m_used = 0;
    m_deleted = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (old[i].key <= 1)
            continue;
        // Matching is exact here so that names differing only in case, stored as separate entries,
        // do not merge.
        Entry& slot = m_entries[probe(reinterpret_cast<foundation::StringRep16*>(old[i].key), CaseRule::Sensitive)];
        slot = old[i];
        ++m_used;
    }
    grumel::systemFree(old);
}

bool ScriptAtomHashTable::insert(foundation::StringRep16* name, void* value, CaseRule rule)
{
    // With 64 slots this rebuilds once 51 are used, as 52 * 5 = 260 reaches 256. It must come
    // before the probe, because a rebuild replaces the array the slot refers to.
    if ((uint64_t(m_used) + 1) * 5 >= uint64_t(m_capacity) * 4)
        rebuild();
    Entry& slot = m_entries[probe(name, rule)];
    // An existing entry keeps its first key and just takes the new value, so inserting "foo" over
    // "Foo" without case sensitivity leaves the key as "Foo".
    if (slot.key == 0) {
        ++m_used;
        slot.key = reinterpret_cast<uintptr_t>(name);
    }
    slot.value = value;
    return true;
}

bool ScriptAtomHashTable::lookup(foundation::StringRep16* name, void** out, CaseRule rule) const
{
    const Entry& slot = m_entries[probe(name, rule)];
    if (slot.key == 0)
        return false;
    *out = slot.value;
    return true;
}

bool ScriptAtomHashTable::remove(foundation::StringRep16* name, CaseRule rule)
{
    Entry& slot = m_entries[probe(name, rule)];
    if (slot.key == 0)
        return false;
    // Marked as deleted rather than empty, since an empty slot would cut off names that probed
    // past it. The value itself is not freed.
    slot.key = 1;
    slot.value = nullptr;
    ++m_deleted;
    return true;
}

void ScriptAtomHashTable::clear()
{
    for (uint32_t i = 0; i < m_capacity; ++i)
        m_entries[i] = Entry { 0, nullptr };
    m_used = 0;
    m_deleted = 0;
}

ScriptVariableIndex::ScriptVariableIndex(uint32_t capacityHint)
    : m_capacity(nextPowerOfTwo(capacityHint))
{
    m_slots = allocateSlots<uint32_t>(m_capacity);
    // The zeroed slots would read as entry 0, so they have to be set to kEmpty before use.
    clear();
}

ScriptVariableIndex::~ScriptVariableIndex()
{
    grumel::systemFree(m_slots);
}

void ScriptVariableIndex::clear()
{
    for (uint32_t i = 0; i < m_capacity; ++i)
        m_slots[i] = kEmpty;
    m_used = 0;
    m_deleted = 0;
}

uint32_t ScriptVariableIndex::probe(const ScriptVariable* table, foundation::StringRep16* name, CaseRule rule) const
{
    uint32_t mask = m_capacity - 1;
    uint32_t position = probeStart(name, m_capacity);
    for (uint32_t step = 7;; ++step) {
        uint32_t slot = m_slots[position];
        if (slot == kEmpty)
            return position;
        // Names are read from the caller's table, so it must still hold the name of each entry the
        // index refers to, including during a removal.
        if (slot != kDeleted && namesMatch(table[slot].getName(), name, rule))
            return position;
        position = (position + step) & mask;
    }
}

void ScriptVariableIndex::insert(const ScriptVariable* table, uint32_t entry, CaseRule rule)
{
    if (uint64_t(m_used) * 5 + 5 >= uint64_t(m_capacity) * 4)
        grow(table);
    // The entry's name must already be in the table, since the probe takes it from there.
    uint32_t& slot = m_slots[probe(table, table[entry].getName(), rule)];
    if (slot == kEmpty)
        ++m_used;
    slot = entry;
}

uint32_t ScriptVariableIndex::find(const ScriptVariable* table, foundation::StringRep16* name, CaseRule rule) const
{
    return m_slots[probe(table, name, rule)];
}

bool ScriptVariableIndex::remove(const ScriptVariable* table, foundation::StringRep16* name, CaseRule rule)
{
    uint32_t& slot = m_slots[probe(table, name, rule)];
    if (slot == kEmpty)
        return false;
    slot = kDeleted;
    ++m_deleted;
    return true;
}

void ScriptVariableIndex::grow(const ScriptVariable* table)
{
    uint32_t capacity = m_deleted >= 5 ? m_capacity : m_capacity * 2;
    if (capacity > kMaxHashEntries)
        std::abort();
    uint32_t* old = m_slots;
    uint32_t oldCapacity = m_capacity;
    m_slots = allocateSlots<uint32_t>(capacity);
    // Set before clear(), which fills as many slots as m_capacity says.
    m_capacity = capacity;
    clear();
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (old[i] == kEmpty || old[i] == kDeleted)
            continue;
        uint32_t& slot = m_slots[probe(table, table[old[i]].getName(), CaseRule::Sensitive)];
        if (slot == kEmpty)
            ++m_used;
        slot = old[i];
    }
    grumel::systemFree(old);
}

} // namespace legacy
