#pragma once

#include "gc/GCObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AtomWriteBarrier.h"

#include <bit>
#include <cstddef>
#include <cstdint>

// The atom-keyed hash table of the VM: key/value pairs in one open-addressed container
// of a power-of-two number of slots, small enough to be embedded by value in the object
// that owns it. Keys are compared as whole words.

namespace grumel {
class GC;
}

namespace pondrak {

class Toplevel;

// The slot container: a collected object that marks its slots. When the table keeps an
// enumeration cache, two words follow the slots.
class HashtableAtoms : public grumel::GCTraceableObject {
public:
    static constexpr size_t kSlotsOffset = sizeof(void*);
    static constexpr size_t kSlotsPerTraceStep = 250;

    Atom* atoms() { return reinterpret_cast<Atom*>(reinterpret_cast<char*>(this) + kSlotsOffset); }

    static void* operator new(size_t, void* memory) { return memory; }
    using grumel::GCFinalizedObject::operator delete;

protected:
    HashtableAtoms() = default;
    // The slots of trace step cursor: the slot count is the largest power of two that the
    // allocation holds, so the cache words are never taken for atoms.
    bool traceRange(size_t cursor, uint32_t& begin, uint32_t& end) const;
};

class InlineHashtable {
public:
    enum Flags : uintptr_t {
        kDontEnumSupport = 1,
        kHasDeletedItems = 2,
        kHasIterationCache = 4,
        kFlagMask = 7,
    };
    // The key slots of no pair: never used, and emptied by a removal.
    static constexpr Atom kEmptyKey = 0;
    static constexpr Atom kRemovedKey = undefinedAtom;
    // Tables grow beyond this many slots only with a toplevel to throw through.
    static constexpr uint32_t kMaxCapacity = uint32_t(1) << 27;

    InlineHashtable() = default;
    InlineHashtable(const InlineHashtable&) = delete;
    InlineHashtable& operator=(const InlineHashtable&) = delete;

    void initialize(grumel::GC* gc, int32_t capacity);
    // Lays the table's first slots out in memory of the collected object that holds the table
    // (area, embeddedAreaBytes(pairs) zeroed bytes of owner's own block): a small table then
    // costs no block of its own to make and to free. The area's first word names the owner,
    // where a container's names its class, so the slots lie where a container's would. The
    // owner's marking covers them (a block scanned whole covers them; an exactly traced owner's
    // trace calls markSlots) and stores into them go through the owner's barrier. A table that
    // outgrows the area moves into a container of its own.
    void initializeEmbedded(void* area, const void* owner, uint32_t pairs)
    {
        // The area is part of the owner, which marks it: no barrier stores its address.
        *static_cast<const void**>(area) = owner;
        m_atomsAndFlags = reinterpret_cast<uintptr_t>(area) | (m_atomsAndFlags & kFlagMask);
        m_logCapacity = uint8_t(std::countr_zero(2 * pairs) + 1);
        m_embedded = true;
    }
    static constexpr size_t embeddedAreaBytes(uint32_t pairs)
    {
        // The slots and the two words of the enumeration cache.
        return HashtableAtoms::kSlotsOffset + (2 * size_t(pairs) + 2) * sizeof(Atom);
    }
    bool isEmbedded() const { return m_embedded; }
    // What the owner's marking does for the table: marks its container, or the atoms of slots
    // laid out in the owner's block.
    void markSlots(grumel::GC* gc) const;
    void destroy();
    bool hasSlots() const { return m_logCapacity != 0; }

    // Set by the owner before the table is first initialized: keys may then be marked not
    // enumerable (bit 0), and only string and integer keys are allowed.
    void setDontEnumSupport() { m_atomsAndFlags |= kDontEnumSupport; }
    bool hasDontEnumSupport() const { return m_atomsAndFlags & kDontEnumSupport; }
    bool hasDeletedItems() const { return m_atomsAndFlags & kHasDeletedItems; }

    inline Atom get(Atom key) const;
    bool put(Atom key, Atom value);
    void add(Atom key, Atom value, Toplevel* toplevel = nullptr);

    // Filling a new table with keys known to be distinct (those of another table), where the
    // order of the pairs must come out as count adds in that order would leave it.
    // The pairs a table first made with initialPairs pairs has once count adds of distinct
    // keys have grown it.
    static uint32_t pairsAfterAdds(uint32_t initialPairs, uint32_t count);
    // The pair at which the key's probe path starts in a table of pairs pairs (a power of two)
    // with this table's key rules. Keys whose paths start at pairs of their own each take that
    // pair whatever the order of the adds and whatever growth came between them, so the pairs
    // enumerate in the same order.
    uint32_t firstPairOf(Atom key, uint32_t pairs) const { return startSlot(key, 2 * pairs) >> 1; }
    // Fills a table without pairs, of source's capacity and key rules, with source's pairs in
    // source's slots: it then enumerates as source does, whatever order its pairs were added in
    // and whatever growth came between (a table filled by adding source's pairs in source's
    // order may place two keys whose probe paths meet the other way round). False, with the
    // table untouched, when it has pairs or its capacity or key rules differ.
    bool copySlotsOf(const InlineHashtable& source);
    // Adds the pairs of source that the enumeration lists, in the order it lists them, each
    // with values[i] in place of the value of source's pair at slot 2i (a pair given the value 0
    // is left out): the table comes out as those adds leave it, growing where add grows it. Each
    // pair goes into the first free slot of its key's probe path, as source's keys are distinct
    // and none is in this table yet.
    void addListedPairs(const InlineHashtable& source, const Atom* values, Toplevel* toplevel = nullptr);
    // Adds count pairs of live keys that are distinct and not in the table, in that order: the
    // table comes out as count adds would leave it, growing where add grows it.
    void addDistinctPairs(const Atom* keys, const Atom* values, uint32_t count, Toplevel* toplevel = nullptr);
    // Stores a pair whose key the table does not hold, in the first free slot of the key's
    // probe path, without comparing keys or growing: the table is made at its final size.
    // (A table at the load limit takes the pair through add.)
    void addDistinct(Atom key, Atom value);
    Atom remove(Atom key);
    bool contains(Atom key) const;
    // The value of the pair whose key is the key, enumerable or not, or 0 when there is none:
    // one probe where contains, isEnumerable and get take three.
    Atom findValue(Atom key) const;
    bool isEnumerable(Atom key) const;
    void setEnumerable(Atom key, bool enumerable);

    // Pairs by their key slot, for a cache that keeps where a key was found and checks that
    // place with one comparison before it probes: the slot of the pair whose key is the key,
    // or kNoSlot; the value of the pair at a slot when its key is the key (enumerable or not),
    // else null; and the replacement of such a value, with the collector's barriers.
    static constexpr uint32_t kNoSlot = 0xFFFFFFFF;
    uint32_t slotOf(Atom key) const;
    [[gnu::always_inline]] Atom* valueAtSlot(uint32_t slot, Atom key) const
    {
        // A table without slots has no capacity: the bound answers for it too.
        if (slot >= capacity())
            return nullptr;
        Atom* slots = container()->atoms();
        uintptr_t mask = ~(m_atomsAndFlags & kDontEnumSupport);
        return ((slots[slot] ^ key) & mask) == 0 ? &slots[slot + 1] : nullptr;
    }
    // A value that is neither counted nor a boxed double (an integer, a boolean, undefined,
    // null), replacing one that is not counted, needs no barrier (as atomWriteBarrier finds):
    // it is stored in place, inline.
    [[gnu::always_inline]] void replaceValue(Atom* valueSlot, Atom value)
    {
        if (!isCountedAtom(*valueSlot) && !isCountedAtom(value) && (value & kAtomTagMask) != kDoubleType) [[likely]] {
            *valueSlot = value;
            return;
        }
        replaceValueWithBarrier(valueSlot, value);
    }
    void replaceValueWithBarrier(Atom* valueSlot, Atom value);

    // Enumeration by 1-based indexes: integer keys first, then the other enumerable keys,
    // each in slot order.
    int32_t next(int32_t index);
    Atom keyAt(int32_t index);
    Atom valueAt(int32_t index);
    void removeByIndex(int32_t index);
    // The same walk by slot position, for a reader that takes each pair once: cursor starts
    // at 0 and is moved past the pair found; the key and value of the next listed pair, or
    // false at the end. It keeps no cache in the container, and a table that grows meanwhile
    // is walked on from the same slot position of its new layout.
    bool nextPair(uint32_t& cursor, Atom& key, Atom& value) const
    {
        // The cursor's top bit says the integer keys are behind.
        constexpr uint32_t kOtherKeysPass = 0x80000000;
        const Atom* slots = atoms();
        uint32_t cap = capacity();
        uint32_t i = cursor & ~kOtherKeysPass;
        if (!(cursor & kOtherKeysPass)) {
            for (; i < cap; i += 2) {
                if (isIntegerKey(slots[i])) {
                    cursor = i + 2;
                    key = slots[i];
                    value = slots[i + 1];
                    return true;
                }
            }
            i = 0;
        }
        for (; i < cap; i += 2) {
            if (isSecondPassKey(slots[i])) {
                cursor = (i + 2) | kOtherKeysPass;
                key = slots[i];
                value = slots[i + 1];
                return true;
            }
        }
        cursor = cap | kOtherKeysPass;
        return false;
    }

    int32_t size() const { return m_size; }
    uint32_t capacity() const { return (uint32_t(1) << m_logCapacity) >> 1; }
    Atom* atoms() const { return container() ? container()->atoms() : nullptr; }
    HashtableAtoms* container() const { return reinterpret_cast<HashtableAtoms*>(m_atomsAndFlags & ~kFlagMask); }
    // The bytes of the slot container.
    size_t containerBytes() const;

    // Whether one more pair reaches the load limit.
    bool isFull() const { return m_logCapacity == 0 || 5 * uint32_t(m_size) + 5 >= 2 * capacity(); }
    void grow(Toplevel* toplevel);
    void removeSlot(uint32_t slot);

private:
    static constexpr uint32_t kIntegerPass = 0x80000000;

    uintptr_t keyMask() const { return hasDontEnumSupport() ? ~uintptr_t(1) : ~uintptr_t(0); }
    [[gnu::always_inline]] uint32_t startSlot(Atom key, uint32_t capacity) const;
    [[gnu::always_inline]] static uint32_t startSlotOf(Atom key, uint32_t capacity, bool dontEnumSupport);
    [[gnu::always_inline]] uint32_t find(Atom key, const Atom* atoms, uint32_t capacity) const;
    HashtableAtoms* allocContainer(grumel::GC* gc, uint32_t slots) const;
    void rehash(const Atom* oldAtoms, uint32_t oldCapacity, Atom* newAtoms, uint32_t newCapacity);
    uint32_t slotOfIndex(int32_t index) const;
    uint32_t cachedSlotOfIndex(int32_t index) const;
    // The key slot a public index names, or 0xFFFFFFFF when it names no pair.
    uint32_t keySlotOfIndex(int32_t index) const;
    Atom* ensureIterationCache();
    void setAtoms(HashtableAtoms* container);
    static void releaseSlots(HashtableAtoms* container, uint32_t slots, bool embedded);
    void setCache(Atom* atoms, int32_t index, uint32_t slot);
    static bool isLiveKey(Atom key) { return key != kEmptyKey && key != kRemovedKey; }
    static bool isIntegerKey(Atom key) { return (key & kAtomTagMask) == kIntptrType; }
    // A key the enumeration lists after the integers: live, not an integer, not marked DontEnum.
    bool isSecondPassKey(Atom key) const
    {
        if (!isLiveKey(key) || isIntegerKey(key))
            return false;
        return !hasDontEnumSupport() || !(key & 1);
    }

    // The collected object whose memory holds the slots: the container, or the owner of
    // slots laid out in its own block. Barriers and the collector's lookups go through it.
    const void* slotsHolder() const;
    grumel::GC* collector() const { return grumel::collectorOf(slotsHolder()); }

    uintptr_t m_atomsAndFlags { 0 };
    int32_t m_size { 0 };
    uint8_t m_logCapacity { 0 };
    bool m_embedded { false };
};

// Lookups are inline: a read of a small table is then a few instructions in its caller.

inline uint32_t InlineHashtable::startSlot(Atom key, uint32_t capacity) const
{
    return startSlotOf(key, capacity, hasDontEnumSupport());
}

inline uint32_t InlineHashtable::startSlotOf(Atom key, uint32_t capacity, bool dontEnumSupport)
{
    // Integer keys take their own bits, so that runs of small integers fill runs of
    // slots and enumerate in the order of their values' bits.
    bool integer = dontEnumSupport ? (key & 6) == 6 : (key & kAtomTagMask) == kIntptrType;
    if (integer)
        return (uint32_t(key) >> 2) & (capacity - 1) & 0x1FFFFFFE;
    // Pointers are spread by the top bits of a multiplicative hash: their own low bits
    // repeat with the allocator's item sizes and would pile pairs onto one probe path.
    // The capacity of a table that hashes is a power of two of at least two slots: its trailing
    // zeros need no test for zero.
    int pairBits = __builtin_ctz(capacity) - 1;
    return uint32_t(((key >> 3) * 0x9E3779B97F4A7C15ull) >> (64 - pairBits)) << 1;
}

inline uint32_t InlineHashtable::find(Atom key, const Atom* atoms, uint32_t capacity) const
{
    uintptr_t mask = keyMask();
    Atom wanted = key & mask;
    uint32_t i = startSlot(key, capacity);
    uint32_t step = 16;
    for (;;) {
        Atom stored = atoms[i] & mask;
        if (stored == kEmptyKey || stored == wanted)
            return i;
        i = (i + step) & (capacity - 1) & ~uint32_t(1);
        step += 2;
    }
}

inline Atom InlineHashtable::get(Atom key) const
{
    const Atom* slots = atoms();
    uint32_t i = find(key, slots, capacity());
    return slots[i] == key ? slots[i + 1] : undefinedAtom;
}

} // namespace pondrak
