#pragma once

#include "gc/GCObject.h"

#include <cstdint>

namespace grumel {
class GC;
}

namespace pondrak {

class Multiname;
class Namespace;
class NamespaceSet;
class String;
class Traits;

// Maps (name, namespace) to a value: the bindings of a class, the named classes and
// scripts of a pool or a domain. Open addressing keyed by the interned name; namespace
// comparison honours API versions, and a lookup under a namespace set reports an
// ambiguity when two different values are visible. No removal.
class MultinameTable : public grumel::GCObject {
public:
    // How values are stored: binding words plainly, managed pointers through the barrier.
    enum class ValueKind : uint8_t { BindingWord, ManagedPointer };
    // Above every real API version, so that a new entry takes its namespace's version.
    static constexpr int32_t kUnversioned = 79;
    static constexpr uintptr_t kAmbiguous = ~uintptr_t(0);

    struct Entry {
        String* name; // null marks an empty slot
        Namespace* ns;
        uintptr_t value;
        // (API version << 1) | the several-namespaces flag: the name also occurs under a
        // namespace with another URI or kind.
        uintptr_t versionWord;

        int32_t apiVersion() const { return int32_t(intptr_t(versionWord) >> 1); }
        bool hasSeveralNamespaces() const { return versionWord & 1; }
    };
    static const Entry kNoneEntry;
    static const Entry kAmbiguousEntry;

    static MultinameTable* create(grumel::GC* gc, int32_t capacity, ValueKind kind = ValueKind::BindingWord);

    uintptr_t get(String* name, Namespace* ns) const;
    const Entry* getMulti(String* name, const NamespaceSet* set) const;
    uintptr_t getMultiname(const Multiname& multiname, Namespace*& found) const;
    void put(String* name, Namespace* ns, uintptr_t value);
    uintptr_t getByNameOnly(String* name, Namespace*& found) const;
    // The 1-based index of the first used slot at or after position; 0 past the end.
    int32_t next(int32_t position) const;
    const Entry& at(int32_t slot) const { return m_entries->entries[slot]; }

    int32_t count() const { return m_count; }
    int32_t capacity() const { return m_capacity; }

private:
    struct EntryBlock {
        int32_t capacity;
        Entry entries[1];
    };

    MultinameTable(grumel::GC* gc, ValueKind kind)
        : m_gc(gc)
        , m_kind(kind)
    {
    }
    static bool matches(const Entry& entry, String* name, const Namespace* ns);
    int32_t find(String* name, const Namespace* ns, const EntryBlock* block) const;
    void grow();
    EntryBlock* allocateBlock(int32_t capacity);

    grumel::GC* m_gc;
    EntryBlock* m_entries { nullptr };
    int32_t m_count { 0 };
    int32_t m_capacity { 0 };
    ValueKind m_kind;
};

// The bindings of a class: its table and its base class's bindings. The lookups walk the
// chain from the class to its most basic base. A record made by create also carries the
// layout of the class's slots and its method table, its base's entries first.
class TraitsBindings : public grumel::GCTraceableObject {
public:
    // One slot: its declared type (null for untyped) and its place, the byte offset divided
    // by 4 in the upper 28 bits and the storage kind in the low 4.
    struct SlotEntry {
        Traits* type;
        uint32_t offsetAndKind;
    };

    TraitsBindings(Traits* owner, TraitsBindings* base, MultinameTable* table)
        : m_owner(owner)
        , m_base(base)
        , m_table(table)
    {
    }
    // A collected record with room for slotCount slots and methodCount methods (totals, the
    // inherited ones included) when withArrays; the base's slots and methods are copied to
    // the front, the class's own entries are the builder's to fill.
    static TraitsBindings* create(grumel::GC* gc, Traits* owner, TraitsBindings* base, MultinameTable* names,
        uint32_t slotCount, uint32_t methodCount, bool withArrays);

    Traits* owner() const { return m_owner; }
    TraitsBindings* base() const { return m_base; }
    MultinameTable* table() const { return m_table; }
    uint32_t slotCount() const { return m_slotCount; }
    uint32_t methodCount() const { return m_methodCount; }
    bool hasArrays() const { return m_hasArrays != 0; }
    // Only for records with arrays.
    SlotEntry* slots() { return reinterpret_cast<SlotEntry*>(this + 1); }
    const SlotEntry* slots() const { return reinterpret_cast<const SlotEntry*>(this + 1); }
    class MethodInfo** methods() { return reinterpret_cast<class MethodInfo**>(slots() + m_slotCount); }
    class MethodInfo* const* methods() const
    {
        return reinterpret_cast<class MethodInfo* const*>(slots() + m_slotCount);
    }

    bool gcTrace(grumel::GC* gc, size_t cursor) override;

    static uintptr_t findBinding(const TraitsBindings* bindings, String* name, Namespace* ns);
    static uintptr_t findBindingMulti(const TraitsBindings* bindings, String* name, const NamespaceSet* set);
    // The first binding of name in any namespace, this class's table first, then its
    // bases'; 0 when the chain has none.
    static uintptr_t findAnyNamespace(const TraitsBindings* bindings, String* name);
    // The binding and the class that declared it: for a protected member, the most basic
    // class whose protected namespace gives the same binding.
    static uintptr_t findBindingAndDeclarer(
        const TraitsBindings* bindings, const Multiname& multiname, Traits*& declarer);

    // The map of the 4-byte words of an instance that hold pointers, for exact tracing:
    // bit 0 marks the inline form, bit 1 says some slot holds a pointer, bit 2 + k stands
    // for word k counted from ownFieldsStart. The class's own slots are the last
    // ownSlotCount entries; atom, String, Namespace and object slots hold pointers. Maps of
    // fewer than 64 bits are the word itself; longer ones are a collected array of words
    // whose first word has bit 0 clear. A class without pointer slots gets 1.
    static uintptr_t buildSlotPointerMap(const TraitsBindings* bindings, grumel::GC* gc, uint32_t ownSlotCount,
        uint32_t instanceSize, uint32_t ownFieldsStart);

private:
    uintptr_t m_reserved { 0 };
    Traits* m_owner;
    TraitsBindings* m_base;
    MultinameTable* m_table;
    uint32_t m_slotCount { 0 };
    uint32_t m_methodCount { 0 };
    uint32_t m_reserved2 { 0 };
    int32_t m_hasArrays { 0 };
};

} // namespace pondrak
