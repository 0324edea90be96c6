/*
 * Implements a hash table from a name and namespace to a value word, and the class records that
 * search such tables along the inheritance chain. The name's address picks the first slot and
 * growing steps lead on from there; an empty slot ends a search, so insertion keeps some slots
 * free. A zero value means nothing was found, which lets the chain lookups move on to the base
 * class. The class records also carry slot and method arrays behind the object, from which the
 * pointer map for tracing is built.
 */
#include "vm/core/MultinameTable.h"

#include "gc/GC.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/Traits.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace pondrak {

// Shared results for failed lookups, so getMulti can return an entry in every case. Both have a
// null namespace; the value alone tells a missing name, 0, from an ambiguous one, kAmbiguous.
const MultinameTable::Entry MultinameTable::kNoneEntry = { nullptr, nullptr, 0, 0 };
const MultinameTable::Entry MultinameTable::kAmbiguousEntry = { nullptr, nullptr, kAmbiguous, 0 };

namespace {

int32_t startIndex(const String* name, int32_t capacity)
{
    // The capacity must be a power of two for the mask to work. Address 0x1238 shifted by 3 is
    // 0x247, which gives slot 7 of 8.
    return int32_t((reinterpret_cast<uintptr_t>(name) >> 3) & 0x0FFFFFFF) & (capacity - 1);
}

int32_t roundedCapacity(int32_t request)
{
    // A request of 5 gives 8, and anything up to 2 gives 2.
    int32_t capacity = 2;
    while (capacity < request)
        capacity *= 2;
    return capacity;
}

} // namespace

// With a capacity of 0 no block is allocated; the first put then makes one of two slots.
MultinameTable* MultinameTable::create(grumel::GC* gc, int32_t capacity, ValueKind kind)
{
    auto* table = new (gc, grumel::AllocZeroed | grumel::AllocPointers) MultinameTable(gc, kind);
    if (capacity > 0) {
        int32_t rounded = roundedCapacity(capacity);
        grumel::GC::writeBarrier(gc, table, &table->m_entries, table->allocateBlock(rounded));
        table->m_capacity = rounded;
    }
    return table;
}

MultinameTable::EntryBlock* MultinameTable::allocateBlock(int32_t capacity)
{
    // The block is scanned conservatively: names and namespaces are found exactly where
    // they lie, and a value that is a managed pointer keeps its object alive.
    void* memory = m_gc->allocExtra(
        sizeof(EntryBlock), sizeof(Entry) * size_t(capacity - 1), grumel::AllocZeroed | grumel::AllocPointers);
    // EntryBlock already contains one entry, so only capacity - 1 more were requested. Zeroed
    // memory makes all slots empty, as a null name marks a free one.
    auto* block = static_cast<EntryBlock*>(memory);
    block->capacity = capacity;
    return block;
}

bool MultinameTable::matches(const Entry& entry, String* name, const Namespace* ns)
{
    if (entry.name != name)
        return false;
    if (entry.ns == ns)
        return true;
    // A different namespace object still matches if its URI and kind are the same, the kind is
    // Public and its version is not older. An entry of version 5 is visible from version 7 but not
    // from version 3.
    return entry.ns->uriWord() == ns->uriWord() && entry.ns->kind() == Namespace::Public
        && ns->apiVersion() >= entry.apiVersion();
}

// Returns the slot of the matching entry, or the empty slot where it would go, so callers must
// check the name. The capacity comes from the block and not from the table, because grow searches
// a new block before installing it.
int32_t MultinameTable::find(String* name, const Namespace* ns, const EntryBlock* block) const
{
    int32_t mask = block->capacity - 1;
    int32_t i = startIndex(name, block->capacity);
    // Steps of 7, 8, 9 and so on reach every slot of a power-of-two block in the end, so the loop
    // stops as long as one slot is empty. From slot 3 of 16 the walk goes to 10, 2, 11 and 5.
    int32_t step = 7;
    while (block->entries[i].name && !matches(block->entries[i], name, ns))
        i = (i + step++) & mask;
    return i;
}

uintptr_t MultinameTable::get(String* name, Namespace* ns) const
{
    if (!m_entries)
        return 0;
    const Entry& entry = m_entries->entries[find(name, ns, m_entries)];
    return entry.name == name ? entry.value : 0;
}

// The first loop finds an entry visible under some namespace of the set. A null or empty set
// matches nothing and runs on to the first empty slot.
const MultinameTable::Entry* MultinameTable::getMulti(String* name, const NamespaceSet* set) const
{
    if (!m_entries)
        return &kNoneEntry;
    int32_t k = set ? set->count() : 0;
    int32_t mask = m_capacity - 1;
    int32_t i = startIndex(name, m_capacity);
    int32_t step = 7;
    const Entry* result = nullptr;
    for (;; i = (i + step++) & mask) {
        const Entry& entry = m_entries->entries[i];
        if (!entry.name)
            return &kNoneEntry;
        if (entry.name != name)
            continue;
        for (int32_t n = 0; n < k && !result; n++) {
            if (matches(entry, name, set->nsAt(n)))
                result = &entry;
        }
        if (result)
            break;
    }
    // Without the flag, put saw no entry of this name under another URI or kind, so the rest of
    // the probe path need not be searched.
    if (!result->hasSeveralNamespaces())
        return result;
    for (i = (i + step++) & mask;; i = (i + step++) & mask) {
        const Entry& entry = m_entries->entries[i];
        if (!entry.name)
            return result;
        // The same value under a second namespace is no conflict; only a different visible value
        // makes the name ambiguous.
        if (entry.name != name || entry.value == result->value)
            continue;
        for (int32_t n = 0; n < k; n++) {
            if (matches(entry, name, set->nsAt(n)))
                return &kAmbiguousEntry;
        }
    }
}

uintptr_t MultinameTable::getMultiname(const Multiname& multiname, Namespace*& found) const
{
    if (!multiname.isNamespaceSet()) {
        Namespace* ns = multiname.singleNamespace();
        uintptr_t value = get(multiname.name(), ns);
        found = value ? ns : nullptr;
        return value;
    }
    const Entry* entry = getMulti(multiname.name(), multiname.namespaceSet());
    // Null for a missing or ambiguous name, but in the ambiguous case the returned value is not
    // zero.
    found = entry->ns;
    return entry->value;
}

void MultinameTable::put(String* name, Namespace* ns, uintptr_t value)
{
    // Grows before the table would be more than four fifths full, so a free slot remains to end
    // each probe. With 4 slots, the third entry fits (15 < 16) and the fourth makes it grow (20 >=
    // 16).
    if (int64_t(m_count) * 5 + 5 >= int64_t(m_capacity) * 4)
        grow();
    int32_t mask = m_capacity - 1;
    int32_t i = startIndex(name, m_capacity);
    int32_t step = 7;
    uintptr_t several = 0;
    Entry* entries = m_entries->entries;
    while (entries[i].name) {
        Entry& entry = entries[i];
        if (entry.name == name) {
            if (matches(entry, name, ns))
                break;
            // Both the entries passed on the way and the new one get the flag, so getMulti sees it
            // whichever it meets first.
            if (entry.ns->uriWord() != ns->uriWord()) {
                entry.versionWord |= 1;
                several = 1;
            }
        }
        i = (i + step++) & mask;
    }
    Entry& entry = entries[i];
    if (!entry.name) {
        m_count++;
        grumel::GC::writeBarrierRC(m_gc, m_entries, &entry.name, reinterpret_cast<uintptr_t>(name));
        grumel::GC::writeBarrierRC(m_gc, m_entries, &entry.ns, reinterpret_cast<uintptr_t>(ns));
        entry.versionWord = (uintptr_t(kUnversioned) << 1) | several;
    }
    if (m_kind == ValueKind::ManagedPointer)
        grumel::GC::writeBarrier(m_gc, m_entries, &entry.value, reinterpret_cast<const void*>(value));
    else
        entry.value = value;
    // A new entry starts at kUnversioned, above any real version, and is lowered here while
    // keeping the flag bit. Version 5 turns the word 158 into 10, or 159 into 11.
    if (ns->apiVersion() < entry.apiVersion())
        entry.versionWord = (uintptr_t(ns->apiVersion()) << 1) | (entry.versionWord & 1);
}

void MultinameTable::grow()
{
    int32_t capacity = m_capacity ? m_capacity * 2 : 2;
    EntryBlock* block = allocateBlock(capacity);
    if (m_entries) {
        for (int32_t i = 0; i < m_capacity; i++) {
            const Entry& entry = m_entries->entries[i];
            // Entries are copied whole, without counted stores, so the reference counts stay as
            // they are.
            if (entry.name)
                block->entries[find(entry.name, entry.ns, block)] = entry;
        }
        // The counted names and namespaces moved with their entries.
        std::memset(m_entries->entries, 0, sizeof(Entry) * size_t(m_capacity));
        grumel::GC::freeObject(m_entries);
    }
    grumel::GC::writeBarrier(m_gc, this, &m_entries, block);
    m_capacity = capacity;
}

uintptr_t MultinameTable::getByNameOnly(String* name, Namespace*& found) const
{
    // Goes in slot order, not insertion order: if the name occurs under several namespaces, the
    // lowest slot wins.
    for (int32_t i = 0; i < m_capacity; i++) {
        const Entry& entry = m_entries->entries[i];
        if (entry.name == name) {
            found = entry.ns;
            return entry.value;
        }
    }
    found = nullptr;
    return 0;
}

int32_t MultinameTable::next(int32_t position) const
{
    for (int32_t i = position; i < m_capacity; i++) {
        // The result is both the next position to pass in and one more than the slot to give to
        // at. With slots 1 and 4 used, the calls return 2, 5 and then 0.
        if (m_entries->entries[i].name)
            return i + 1;
    }
    return 0;
}

uintptr_t TraitsBindings::findBinding(const TraitsBindings* bindings, String* name, Namespace* ns)
{
    for (; bindings; bindings = bindings->m_base) {
        if (uintptr_t value = bindings->m_table->get(name, ns))
            return value;
    }
    return 0;
}

uintptr_t TraitsBindings::findAnyNamespace(const TraitsBindings* bindings, String* name)
{
    for (; bindings; bindings = bindings->m_base) {
        Namespace* found = nullptr;
        if (uintptr_t value = bindings->m_table->getByNameOnly(name, found))
            return value;
    }
    return 0;
}

uintptr_t TraitsBindings::findBindingMulti(const TraitsBindings* bindings, String* name, const NamespaceSet* set)
{
    for (; bindings; bindings = bindings->m_base) {
        // An ambiguous result is not zero, so it ends the walk and reaches the caller instead of
        // being hidden by a base class.
        if (uintptr_t value = bindings->m_table->getMulti(name, set)->value)
            return value;
    }
    return 0;
}

uintptr_t TraitsBindings::findBindingAndDeclarer(
    const TraitsBindings* bindings, const Multiname& multiname, Traits*& declarer)
{
    declarer = nullptr;
    if (!bindings || multiname.isAttribute() || multiname.isRuntime() || !multiname.name() || !multiname.namespaceAt(0))
        return 0;
    uintptr_t binding = 0;
    Namespace* found = nullptr;
    for (; bindings; bindings = bindings->m_base) {
        binding = bindings->m_table->getMultiname(multiname, found);
        if (binding)
            break;
    }
    if (!binding)
        return 0;
    declarer = bindings->m_owner;
    if (!declarer || found != declarer->protectedNamespace())
        return binding;
    // An inherited protected member is found under each class's own protected namespace;
    // it was declared by the most basic class that still gives the same binding.
    for (Traits* base = declarer->base(); base && base->protectedNamespace(); base = base->base()) {
        if (findBinding(base->getTraitsBindings(), multiname.name(), base->protectedNamespace()) != binding)
            break;
        declarer = base;
    }
    return binding;
}

// Binding records with their slot and method arrays.

TraitsBindings* TraitsBindings::create(grumel::GC* gc, Traits* owner, TraitsBindings* base, MultinameTable* names,
    uint32_t slotCount, uint32_t methodCount, bool withArrays)
{
    size_t size = sizeof(TraitsBindings);
    // The slots follow the record directly and the methods follow the slots. The counts are stored
    // even when there are no arrays.
    if (withArrays)
        size += sizeof(SlotEntry) * slotCount + sizeof(MethodInfo*) * methodCount;
    void* memory = grumel::GCTraceableObject::operator new(
        size, gc, grumel::AllocZeroed | grumel::AllocPointers | grumel::AllocFinalized | grumel::AllocExactTrace);
    auto* record = ::new (memory) TraitsBindings(owner, base, names);
    // Must be set before the copy below, because methods() finds its array by skipping m_slotCount
    // slots.
    record->m_slotCount = slotCount;
    record->m_methodCount = methodCount;
    record->m_hasArrays = withArrays ? 1 : 0;
    if (withArrays && base && base->hasArrays()) {
        // The inherited entries keep their places; a base never has more than its subclass.
        uint32_t slots = std::min(base->m_slotCount, slotCount);
        uint32_t methods = std::min(base->m_methodCount, methodCount);
        std::copy(base->slots(), base->slots() + slots, record->slots());
        std::copy(base->methods(), base->methods() + methods, record->methods());
    }
    return record;
}

bool TraitsBindings::gcTrace(grumel::GC*, size_t)
{
    // The declared types and the methods of the arrays belong to their pool, which keeps
    // them outside the collected heap: the record holds nothing the collector must reach.
    return false;
}

uintptr_t TraitsBindings::buildSlotPointerMap(const TraitsBindings* bindings, grumel::GC* gc, uint32_t ownSlotCount,
    uint32_t instanceSize, uint32_t ownFieldsStart)
{
    constexpr uint8_t kLastPointerKind = 3; // Atom, String, Namespace and object slots.
    uint32_t bitCount = instanceSize / 4 + 1;
    std::vector<uint64_t> words((bitCount + 63) / 64, 0);
    bool anyPointer = false;
    // The class's own slots come last. The min keeps the unsigned subtraction from wrapping.
    uint32_t first = bindings->m_slotCount - std::min(ownSlotCount, bindings->m_slotCount);
    for (uint32_t i = first; i < bindings->m_slotCount; ++i) {
        uint32_t word = bindings->slots()[i].offsetAndKind;
        uint32_t offset = (word >> 4) * 4;
        if ((word & 15) > kLastPointerKind || offset < ownFieldsStart)
            continue;
        // With fields starting at 16, a pointer slot at offset 24 gets bit 2 + 8 / 4 = 4. The
        // inline map is then 16 + 2 + 1 = 19.
        uint32_t bit = 2 + (offset - ownFieldsStart) / 4;
        // The first estimate can be one bit short: an instance of 252 bytes gives 64 bits, but a
        // slot 248 bytes past the start needs bit 64.
        if (bit / 64 >= words.size())
            words.resize(bit / 64 + 1, 0);
        words[bit / 64] |= uint64_t(1) << (bit % 64);
        anyPointer = true;
    }
    if (!anyPointer)
        return 1;
    words[0] |= 2;
    if (bitCount < 64)
        return uintptr_t(words[0] | 1);
    // Bit 0 of the first word was never set, which is how a reader tells this array from the
    // inline form.
    auto* map = static_cast<uint64_t*>(grumel::GCObject::operator new(sizeof(uint64_t) * words.size(), gc, 0));
    std::copy(words.begin(), words.end(), map);
    return reinterpret_cast<uintptr_t>(map);
}

} // namespace pondrak
