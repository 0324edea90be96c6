#include "vm/core/InlineHashtable.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/core/AtomWriteBarrier.h"
#include "vm/core/Toplevel.h"
#include "vm/core/internal/CollectedBlocks.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pondrak {

using grumel::GC;

namespace {

// Tables with DontEnum support clear the mark of each key before marking it: a marked
// integer key would otherwise read as a double pointer.
template <bool DontEnum> void markSlotRange(GC* gc, const Atom* slots, uint32_t begin, uint32_t end)
{
    for (uint32_t i = begin; i < end; i++) {
        Atom atom = slots[i];
        if (DontEnum && !(i & 1))
            atom &= ~Atom(1);
        gc->markAtom(atom);
    }
}

template <bool DontEnum> class HashtableAtomsOf final : public HashtableAtoms {
public:
    bool gcTrace(GC* gc, size_t cursor) override
    {
        uint32_t begin;
        uint32_t end;
        bool more = traceRange(cursor, begin, end);
        markSlotRange<DontEnum>(gc, atoms(), begin, end);
        return more;
    }
};

constexpr Atom kEmpty = InlineHashtable::kEmptyKey;
constexpr Atom kRemoved = InlineHashtable::kRemovedKey;

// Tables of up to this many slots give back their counts pair by pair.
constexpr uint32_t kPairwiseReleaseSlots = 32;

// Gives back the counts of a table's slots and, with Clear, empties them. A small table's few
// pairs are walked once, skipping empty and removed ones, whose slots hold no count; a large
// table's slots go through the range release, which passes over stretches without counts whole.
template <bool Clear> [[gnu::noinline]] void releaseLargeTableSlots(Atom* slots, uint32_t count)
{
    if constexpr (Clear)
        atomRangeClear(slots, count);
    else
        atomRangeRelease(slots, count);
}

// The range release is a call of its own: inline, its vector code would have every release, the
// small table's few pairs among them, keep and restore as many registers as it needs.
template <bool Clear> void releaseTableSlots(Atom* slots, uint32_t count)
{
    if (count > kPairwiseReleaseSlots) {
        releaseLargeTableSlots<Clear>(slots, count);
        return;
    }
    for (uint32_t i = 0; i < count; i += 2) {
        Atom key = slots[i];
        if (key == kEmpty || key == kRemoved)
            continue;
        if (isCountedAtom(key))
            GC::decrementRef(key);
        if (isCountedAtom(slots[i + 1]))
            GC::decrementRef(slots[i + 1]);
        if constexpr (Clear) {
            slots[i] = 0;
            slots[i + 1] = 0;
        }
    }
}

// Stores a pair whose key the table does not hold into the first free slot of the key's probe
// path from start, as find probes it (passing removed pairs), taking the counts of key and
// value. Nothing here allocates: the caller's one barrier on the slots' holder covers the stores.
[[gnu::always_inline]] inline void storeNewPair(Atom* slots, uint32_t start, uint32_t cap, uintptr_t mask, Atom key, Atom value)
{
    uint32_t slot = start;
    for (uint32_t step = 16; slots[slot] & mask; step += 2)
        slot = (slot + step) & (cap - 1) & ~uint32_t(1);
    if (isCountedAtom(key))
        GC::incrementRef(key);
    if (isCountedAtom(value))
        GC::incrementRef(value);
    slots[slot] = key;
    slots[slot + 1] = value;
}

// Returns a container to the collector without running its destructor: the marker may
// still hold it queued, and tracing it must find its own class, with its slots cleared.
void freeContainer(HashtableAtoms* container)
{
    GC::freeObject(container);
}

} // namespace

bool HashtableAtoms::traceRange(size_t cursor, uint32_t& begin, uint32_t& end) const
{
    size_t words = (allocatedSizeOf(this) - kSlotsOffset) / sizeof(Atom);
    return traceStep(cursor, std::bit_floor(words), kSlotsPerTraceStep, begin, end);
}

HashtableAtoms* InlineHashtable::allocContainer(GC* gc, uint32_t slots) const
{
    uint64_t words = uint64_t(slots) + ((m_atomsAndFlags & kHasIterationCache) ? 2 : 0);
    if (words > (uint64_t(1) << 29))
        grumel::GCHeap::abortObjectTooLarge();
    void* memory = gc->alloc(HashtableAtoms::kSlotsOffset + size_t(words) * sizeof(Atom),
        grumel::AllocZeroed | grumel::AllocPointers | grumel::AllocExactTrace);
    if (hasDontEnumSupport())
        return new (memory) HashtableAtomsOf<true>();
    return new (memory) HashtableAtomsOf<false>();
}

void InlineHashtable::initialize(GC* gc, int32_t capacity)
{
    // More than 2^28 pairs would ask for more than 2^29 words.
    if (capacity > (int32_t(1) << 28))
        grumel::GCHeap::abortObjectTooLarge();
    uint32_t pairs = std::bit_ceil(uint32_t(std::max(capacity, 2)));
    uint32_t slots = 2 * pairs;
    setAtoms(allocContainer(gc, slots));
    m_logCapacity = uint8_t(std::countr_zero(slots) + 1);
}

const void* InlineHashtable::slotsHolder() const
{
    HashtableAtoms* atomsContainer = container();
    return m_embedded ? *reinterpret_cast<const void* const*>(atomsContainer) : atomsContainer;
}

void InlineHashtable::markSlots(GC* gc) const
{
    if (!m_embedded) {
        gc->markPointer(container());
        return;
    }
    if (hasDontEnumSupport())
        markSlotRange<true>(gc, atoms(), 0, capacity());
    else
        markSlotRange<false>(gc, atoms(), 0, capacity());
}

// The slots a table leaves: a container goes back to the collector, slots in the owner's
// block are cleared. Their atoms have moved or been released.
void InlineHashtable::releaseSlots(HashtableAtoms* atomsContainer, uint32_t slots, bool embedded)
{
    if (embedded)
        std::memset(atomsContainer->atoms(), 0, (slots + 2) * sizeof(Atom));
    else
        freeContainer(atomsContainer);
}

void InlineHashtable::destroy()
{
    HashtableAtoms* atomsContainer = container();
    if (atomsContainer) {
        collector()->reportDeallocation(this, 0);
        // Slots in the owner's block only give back their counts: tables go with their owners,
        // whose blocks are cleared when freed. A container's slots are cleared for the marker,
        // which may still hold it queued.
        if (m_embedded) {
            releaseTableSlots<false>(atomsContainer->atoms(), capacity());
        } else {
            releaseTableSlots<true>(atomsContainer->atoms(), capacity());
            freeContainer(atomsContainer);
        }
    }
    m_atomsAndFlags = 0;
    m_size = 0;
    m_logCapacity = 0;
    m_embedded = false;
}

void InlineHashtable::setAtoms(HashtableAtoms* atomsContainer)
{
    uintptr_t word = reinterpret_cast<uintptr_t>(atomsContainer) | (m_atomsAndFlags & kFlagMask);
    // A table embedded in a collected object is a pointer field of that object.
    GC::barrierTrapAnyAddress(grumel::collectorOf(atomsContainer), &m_atomsAndFlags);
    m_atomsAndFlags = word;
}

size_t InlineHashtable::containerBytes() const
{
    HashtableAtoms* atomsContainer = container();
    if (!atomsContainer)
        return 0;
    return sizeof(Atom) * (capacity() + ((m_atomsAndFlags & kHasIterationCache) ? 2 : 0));
}

bool InlineHashtable::put(Atom key, Atom value)
{
    // The empty and removed markers are never keys: storing one would leave a value in a
    // slot that no lookup or enumeration reaches.
    if (!isLiveKey(key & keyMask())) [[unlikely]]
        return false;
    // Only a table filled by put alone can run out of empty slots; grow it before the
    // probe could circle without end.
    if (uint32_t(m_size) >= capacity() / 2 - 1)
        grow(nullptr);
    const void* holder = slotsHolder();
    Atom* slots = atoms();
    uint32_t i = find(key, slots, capacity());
    GC* gc = grumel::collectorOf(holder);
    bool isNew = (slots[i] & keyMask()) != (key & keyMask());
    if (!isNew) {
        atomWriteBarrier(gc, holder, &slots[i + 1], value);
        return false;
    }
    // The probe stops at a pair that was never used (removed pairs keep their marker), so
    // neither slot holds a count to give back.
    atomWriteBarrierNoDecrement(gc, holder, &slots[i], key);
    atomWriteBarrierNoDecrement(gc, holder, &slots[i + 1], value);
    m_size++;
    return true;
}

void InlineHashtable::add(Atom key, Atom value, Toplevel* toplevel)
{
    if (put(key, value) && isFull())
        grow(toplevel);
}

uint32_t InlineHashtable::pairsAfterAdds(uint32_t initialPairs, uint32_t count)
{
    // As initialize sizes a table and add grows it: a pair at the load limit doubles the slots.
    uint64_t slots = 2 * uint64_t(std::bit_ceil(std::max<uint32_t>(initialPairs, 2)));
    for (uint64_t size = 1; size <= count; ++size) {
        if (5 * size + 5 >= 2 * slots)
            slots *= 2;
    }
    return uint32_t(std::min<uint64_t>(slots / 2, kMaxCapacity / 2));
}

void InlineHashtable::addDistinct(Atom key, Atom value)
{
    if (!hasSlots() || uint32_t(m_size) + 1 >= capacity() / 2 - 1 || !isLiveKey(key & keyMask())) [[unlikely]] {
        add(key, value);
        return;
    }
    // One barrier on the slots' holder covers both stores, as for a run of pairs.
    const void* holder = slotsHolder();
    GC* gc = grumel::collectorOf(holder);
    if (gc->isMarking())
        GC::barrierTrapAnyAddress(gc, holder);
    uint32_t cap = capacity();
    bool dontEnum = hasDontEnumSupport();
    storeNewPair(atoms(), startSlotOf(key, cap, dontEnum), cap, dontEnum ? ~uintptr_t(1) : ~uintptr_t(0), key, value);
    m_size++;
}

bool InlineHashtable::copySlotsOf(const InlineHashtable& source)
{
    if (m_size != 0 || !hasSlots() || capacity() != source.capacity() || hasDontEnumSupport() != source.hasDontEnumSupport())
        return false;
    const void* holder = slotsHolder();
    GC* gc = grumel::collectorOf(holder);
    const Atom* from = source.atoms();
    Atom* to = atoms();
    for (uint32_t i = 0; i < capacity(); i += 2) {
        if (!isLiveKey(from[i] & keyMask())) {
            // Removed pairs keep their marker, so that probes pass them as they pass the source's.
            to[i] = from[i];
            to[i + 1] = from[i + 1];
            continue;
        }
        atomWriteBarrierNoDecrement(gc, holder, &to[i], from[i]);
        atomWriteBarrierNoDecrement(gc, holder, &to[i + 1], from[i + 1]);
    }
    m_size = source.m_size;
    m_atomsAndFlags |= source.m_atomsAndFlags & kHasDeletedItems;
    return true;
}

void InlineHashtable::addListedPairs(const InlineHashtable& source, const Atom* values, Toplevel* toplevel)
{
    // Integer keys first, then the others, each in slot order: the enumeration's order.
    const Atom* from = source.atoms();
    uint32_t sourceSlots = source.capacity();
    constexpr uint32_t kBatch = 16;
    Atom keys[kBatch];
    Atom batch[kBatch];
    uint32_t count = 0;
    auto list = [&](Atom key, Atom value) {
        keys[count] = key;
        batch[count++] = value;
        if (count == kBatch) {
            addDistinctPairs(keys, batch, count, toplevel);
            count = 0;
        }
    };
    for (uint32_t i = 0; i < sourceSlots; i += 2) {
        if (isIntegerKey(from[i]) && values[i / 2])
            list(from[i], values[i / 2]);
    }
    for (uint32_t i = 0; i < sourceSlots; i += 2) {
        if (values[i / 2] && source.isSecondPassKey(from[i]))
            list(from[i], values[i / 2]);
    }
    addDistinctPairs(keys, batch, count, toplevel);
}

void InlineHashtable::addDistinctPairs(const Atom* keys, const Atom* values, uint32_t count, Toplevel* toplevel)
{
    // A table that reaches the load limit on the way grows where add grows it.
    uint32_t cap = capacity();
    if (!hasSlots() || 5 * (uint32_t(m_size) + count) + 5 >= 2 * cap) {
        for (uint32_t n = 0; n < count; ++n)
            add(keys[n], values[n], toplevel);
        return;
    }
    // No store below allocates, so no marking step runs between them: one barrier on the slots'
    // holder, queued again if the marking has passed it, covers them all. The fields are read
    // into locals first, as the stores could otherwise be taken to change them.
    const void* holder = slotsHolder();
    GC* gc = grumel::collectorOf(holder);
    if (gc->isMarking())
        GC::barrierTrapAnyAddress(gc, holder);
    Atom* slots = atoms();
    bool dontEnum = hasDontEnumSupport();
    uintptr_t mask = dontEnum ? ~uintptr_t(1) : ~uintptr_t(0);
    m_size += int32_t(count);
    for (uint32_t n = 0; n < count; ++n)
        storeNewPair(slots, startSlotOf(keys[n], cap, dontEnum), cap, mask, keys[n], values[n]);
}

Atom InlineHashtable::remove(Atom key)
{
    Atom* slots = atoms();
    uint32_t i = find(key, slots, capacity());
    if ((slots[i] & keyMask()) != (key & keyMask()))
        return undefinedAtom;
    Atom value = slots[i + 1];
    removeSlot(i);
    return value;
}

void InlineHashtable::removeSlot(uint32_t slot)
{
    Atom* slots = atoms();
    atomSlotClear(&slots[slot]);
    atomSlotClear(&slots[slot + 1]);
    slots[slot] = kRemoved;
    slots[slot + 1] = kRemoved;
    m_atomsAndFlags |= kHasDeletedItems;
}

bool InlineHashtable::contains(Atom key) const
{
    const Atom* slots = atoms();
    uint32_t i = find(key, slots, capacity());
    return (slots[i] & keyMask()) == (key & keyMask());
}

Atom InlineHashtable::findValue(Atom key) const
{
    const Atom* slots = atoms();
    uint32_t i = find(key, slots, capacity());
    return (slots[i] & keyMask()) == (key & keyMask()) ? slots[i + 1] : 0;
}

uint32_t InlineHashtable::slotOf(Atom key) const
{
    const Atom* slots = atoms();
    if (!slots)
        return kNoSlot;
    uint32_t i = find(key, slots, capacity());
    return (slots[i] & keyMask()) == (key & keyMask()) ? i : kNoSlot;
}

void InlineHashtable::replaceValueWithBarrier(Atom* valueSlot, Atom value)
{
    const void* holder = slotsHolder();
    atomWriteBarrier(grumel::collectorOf(holder), holder, valueSlot, value);
}

bool InlineHashtable::isEnumerable(Atom key) const
{
    const Atom* slots = atoms();
    uint32_t i = find(key, slots, capacity());
    if ((slots[i] & keyMask()) != (key & keyMask()))
        return false;
    return !hasDontEnumSupport() || !(slots[i] & 1);
}

void InlineHashtable::setEnumerable(Atom key, bool enumerable)
{
    if (!hasDontEnumSupport())
        return;
    Atom* slots = atoms();
    uint32_t i = find(key, slots, capacity());
    if ((slots[i] & keyMask()) != (key & keyMask()))
        return;
    slots[i] = (slots[i] & ~Atom(1)) | (enumerable ? 0 : 1);
}

void InlineHashtable::grow(Toplevel* toplevel)
{
    uint32_t oldCapacity = capacity();
    uint32_t newCapacity = oldCapacity;
    if (!hasDeletedItems() || oldCapacity == 0)
        newCapacity = oldCapacity ? 2 * oldCapacity : 4;
    if (newCapacity > kMaxCapacity) {
        if (toplevel)
            toplevel->throwError(kOutOfMemoryError);
        grumel::GCHeap::abortObjectTooLarge();
    }
    HashtableAtoms* oldContainer = container();
    bool wasEmbedded = m_embedded;
    HashtableAtoms* newContainer = allocContainer(collector(), newCapacity);
    Atom* oldAtoms = oldContainer->atoms();
    Atom* newAtoms = newContainer->atoms();
    if (m_atomsAndFlags & kHasIterationCache) {
        newAtoms[newCapacity] = oldAtoms[oldCapacity];
        newAtoms[newCapacity + 1] = oldAtoms[oldCapacity + 1];
    }
    rehash(oldAtoms, oldCapacity, newAtoms, newCapacity);
    // The atoms moved: the old slots go without releasing them.
    m_atomsAndFlags &= kFlagMask;
    m_embedded = false;
    releaseSlots(oldContainer, oldCapacity, wasEmbedded);
    setAtoms(newContainer);
    m_logCapacity = uint8_t(std::countr_zero(newCapacity) + 1);
    m_atomsAndFlags &= ~uintptr_t(kHasDeletedItems);
    // FIXME: tell the allocation sampler of the resize once its interface takes the notice.
}

void InlineHashtable::rehash(const Atom* oldAtoms, uint32_t oldCapacity, Atom* newAtoms, uint32_t newCapacity)
{
    int32_t copied = 0;
    for (uint32_t i = 0; i < oldCapacity; i += 2) {
        Atom key = oldAtoms[i];
        if (!isLiveKey(key))
            continue;
        uint32_t slot = find(key, newAtoms, newCapacity);
        newAtoms[slot] = key;
        newAtoms[slot + 1] = oldAtoms[i + 1];
        copied++;
    }
    m_size = copied;
}

// Enumeration.

uint32_t InlineHashtable::slotOfIndex(int32_t index) const
{
    const Atom* slots = atoms();
    uint32_t cap = capacity();
    int32_t count = 0;
    for (uint32_t i = 0; i < cap; i += 2) {
        if (isIntegerKey(slots[i]) && ++count == index)
            return i | kIntegerPass;
    }
    for (uint32_t i = 0; i < cap; i += 2) {
        if (isSecondPassKey(slots[i]) && ++count == index)
            return i;
    }
    return cap + 1;
}

uint32_t InlineHashtable::cachedSlotOfIndex(int32_t index) const
{
    if (m_atomsAndFlags & kHasIterationCache) {
        const Atom* slots = atoms();
        const Atom* cache = slots + capacity();
        if (cache[0] != 0 && int32_t(cache[0]) == index)
            return uint32_t(cache[1]);
    }
    return slotOfIndex(index);
}

Atom* InlineHashtable::ensureIterationCache()
{
    if (m_atomsAndFlags & kHasIterationCache)
        return atoms();
    // Slots in the owner's block have their cache words after them.
    if (m_embedded) {
        m_atomsAndFlags |= kHasIterationCache;
        return atoms();
    }
    HashtableAtoms* oldContainer = container();
    m_atomsAndFlags |= kHasIterationCache;
    HashtableAtoms* newContainer = allocContainer(grumel::collectorOf(oldContainer), capacity());
    std::memcpy(newContainer->atoms(), oldContainer->atoms(), capacity() * sizeof(Atom));
    m_atomsAndFlags &= kFlagMask;
    freeContainer(oldContainer);
    setAtoms(newContainer);
    return newContainer->atoms();
}

void InlineHashtable::setCache(Atom* slots, int32_t index, uint32_t slot)
{
    Atom* cache = slots + capacity();
    cache[0] = Atom(uint32_t(index));
    cache[1] = slot;
}

int32_t InlineHashtable::next(int32_t index)
{
    if (!hasSlots())
        return 0;
    Atom* slots = ensureIterationCache();
    uint32_t cap = capacity();
    if (index == 0) {
        uint32_t first = slotOfIndex(1);
        if ((first & ~kIntegerPass) < cap) {
            setCache(slots, 1, first);
            return 1;
        }
        setCache(slots, 0, 0);
        return 0;
    }
    if (index < 0 || index > int32_t(cap)) {
        setCache(slots, 0, 0);
        return 0;
    }
    uint32_t slot = cachedSlotOfIndex(index);
    if ((slot & ~kIntegerPass) >= cap) {
        setCache(slots, 0, 0);
        return 0;
    }
    uint32_t from = 0;
    if (slot & kIntegerPass) {
        for (uint32_t i = (slot & ~kIntegerPass) + 2; i < cap; i += 2) {
            if (isIntegerKey(slots[i])) {
                setCache(slots, index + 1, i | kIntegerPass);
                return index + 1;
            }
        }
    } else {
        from = slot + 2;
    }
    for (uint32_t i = from; i < cap; i += 2) {
        if (isSecondPassKey(slots[i])) {
            setCache(slots, index + 1, i);
            return index + 1;
        }
    }
    setCache(slots, 0, 0);
    return 0;
}

uint32_t InlineHashtable::keySlotOfIndex(int32_t index) const
{
    if (!hasSlots())
        return 0xFFFFFFFF;
    uint32_t slot = cachedSlotOfIndex(index) & ~kIntegerPass;
    return slot < capacity() ? slot : 0xFFFFFFFF;
}

Atom InlineHashtable::keyAt(int32_t index)
{
    uint32_t slot = keySlotOfIndex(index);
    if (slot == 0xFFFFFFFF)
        return nullStringAtom;
    Atom key = atoms()[slot];
    return hasDontEnumSupport() ? key & ~Atom(1) : key;
}

Atom InlineHashtable::valueAt(int32_t index)
{
    uint32_t slot = keySlotOfIndex(index);
    return slot == 0xFFFFFFFF ? undefinedAtom : atoms()[slot + 1];
}

void InlineHashtable::removeByIndex(int32_t index)
{
    uint32_t slot = keySlotOfIndex(index);
    if (slot != 0xFFFFFFFF)
        removeSlot(slot);
}

} // namespace pondrak
