#pragma once

#include "gc/GC.h"
#include "vm/core/Atom.h"

#include <cstdint>

// Stores of atoms into collected memory: the reference counts of the objects, strings
// and namespaces an atom points at, and the marking barrier of the container.

namespace pondrak {

// Objects, strings and namespaces carry reference counts; doubles and the rest do not.
inline bool isCountedAtom(Atom atom)
{
    uintptr_t tag = atom & kAtomTagMask;
    return tag >= kObjectType && tag <= kNamespaceType && atom >= 8;
}

// Whether storing the atom into a collected container takes a count or a marking barrier:
// integers, booleans and the other atoms without a pointer take neither.
inline bool atomStoreNeedsBarrier(Atom atom)
{
    return isCountedAtom(atom) || (atom & kAtomTagMask) == kDoubleType;
}

// Stores an atom into a slot that holds no counted value yet.
inline void atomWriteBarrierNoDecrement(grumel::GC* gc, const void* container, Atom* slot, Atom atom)
{
    bool counted = isCountedAtom(atom);
    if (counted)
        grumel::GC::incrementRef(atom);
    if (counted || (atom & kAtomTagMask) == kDoubleType)
        grumel::GC::writeBarrier(gc, container, slot, reinterpret_cast<const void*>(atom));
    else
        *slot = atom;
}

// Stores atoms into slots of a collected container that hold no counted value yet, with nothing
// allocated between the stores: no marking step can run among them, so one barrier, after
// them, covers the run.
inline void atomStoreFreshRun(const void* container, Atom* slots, const Atom* atoms, size_t count)
{
    bool needsBarrier = false;
    for (size_t i = 0; i < count; i++) {
        Atom atom = atoms[i];
        if (isCountedAtom(atom))
            grumel::GC::incrementRef(atom);
        needsBarrier |= atomStoreNeedsBarrier(atom);
        slots[i] = atom;
    }
    if (needsBarrier) {
        grumel::GC* gc = grumel::collectorOf(container);
        if (gc->isMarking())
            grumel::GC::barrierTrapAnyAddress(gc, container);
    }
}

// Replaces the atom in a slot of a collected container.
inline void atomWriteBarrier(grumel::GC* gc, const void* container, Atom* slot, Atom atom)
{
    Atom old = *slot;
    if (isCountedAtom(old))
        grumel::GC::decrementRef(old);
    atomWriteBarrierNoDecrement(gc, container, slot, atom);
}

// Replaces the atom in a slot outside the collected heap that a root covers: the root has
// the marking reach the value (roots are scanned again when marking ends, so no marking
// barrier is needed) and the count keeps it from the zero-count reap.
inline void atomStoreRooted(Atom* slot, Atom atom)
{
    if (isCountedAtom(atom))
        grumel::GC::incrementRef(atom);
    Atom old = *slot;
    *slot = atom;
    if (isCountedAtom(old))
        grumel::GC::decrementRef(old);
}

// Releases the slot's atom and stores 0.
inline void atomSlotClear(Atom* slot)
{
    if (isCountedAtom(*slot))
        grumel::GC::decrementRef(*slot);
    *slot = 0;
}

// 1 when the atom holds a count, else 0, in shifts and masks only (no comparison): tags
// 1 to 3 are the tags 0 to 2 once 7 is added (mod 8), which the sign of that less 3 tells,
// and a pointer part other than 0 makes the sign of its negation.
[[gnu::always_inline]] inline uint64_t countedAtomBit(Atom atom)
{
    uint64_t tagBit = ((((uint64_t(atom) + 7) & 7) - 3) >> 63);
    uint64_t pointerBit = (0 - (uint64_t(atom) >> 3)) >> 63;
    return tagBit & pointerBit;
}
static_assert(kObjectType == 1 && kNamespaceType == 3, "counted atoms carry tags 1 to 3");

// Runs are released in stretches of this many atoms, each passed over whole when it holds no
// count.
constexpr size_t kAtomReleaseStretch = 32;
// Runs of up to this many atoms are released atom by atom.
constexpr size_t kAtomReleaseFew = 4;

// Whether any atom of a run holds a count, in one pass without branches that the optimiser
// turns into vector code (a whole stretch is a loop of a count it knows): runs of numbers,
// booleans and empty slots (the common contents of a list or a table being dropped) then
// cost no test per atom.
inline bool anyCountedAtom(const Atom* slots, size_t count)
{
    uint64_t any = 0;
    if (count == kAtomReleaseStretch) {
        // Numbers, booleans and undefined all carry tag bit 2, which no counted atom does: a
        // stretch of them alone is told by one AND per atom, in four lanes that the optimiser
        // makes vector code of.
        uint64_t all[4] = { ~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0) };
        for (size_t i = 0; i < kAtomReleaseStretch; i += 4) {
            all[0] &= slots[i];
            all[1] &= slots[i + 1];
            all[2] &= slots[i + 2];
            all[3] &= slots[i + 3];
        }
        if (all[0] & all[1] & all[2] & all[3] & 4)
            return false;
        for (size_t i = 0; i < kAtomReleaseStretch; i++)
            any |= countedAtomBit(slots[i]);
    } else {
        for (size_t i = 0; i < count; i++)
            any |= countedAtomBit(slots[i]);
    }
    return any != 0;
}

// Releases each counted atom of a run and, with Clear, stores cleared in each slot right
// after releasing what it held.
template <bool Clear> inline void releaseAtomRange(Atom* slots, size_t count, Atom cleared)
{
    // A few atoms are taken one by one: the stretch's test would cost more than it saves.
    if (count <= kAtomReleaseFew) {
        for (size_t i = 0; i < count; i++) {
            if (isCountedAtom(slots[i]))
                grumel::GC::decrementRef(slots[i]);
            if constexpr (Clear)
                slots[i] = cleared;
        }
        return;
    }
    for (size_t start = 0; start < count; start += kAtomReleaseStretch) {
        size_t end = start + kAtomReleaseStretch < count ? start + kAtomReleaseStretch : count;
        if (anyCountedAtom(slots + start, end - start)) {
            for (size_t i = start; i < end; i++) {
                if (isCountedAtom(slots[i]))
                    grumel::GC::decrementRef(slots[i]);
                if constexpr (Clear)
                    slots[i] = cleared;
            }
        } else if constexpr (Clear) {
            for (size_t i = start; i < end; i++)
                slots[i] = cleared;
        }
    }
}

// Release each atom of a run and store 0 in each.
inline void atomRangeClear(Atom* slots, size_t count)
{
    releaseAtomRange<true>(slots, count, 0);
}

// Releases each atom of a run and leaves the slots as they are, for memory no one reads again.
inline void atomRangeRelease(const Atom* slots, size_t count)
{
    releaseAtomRange<false>(const_cast<Atom*>(slots), count, 0);
}

// Release each atom of a run and store the null object in each.
inline void atomRangeClearToNull(Atom* slots, size_t count)
{
    releaseAtomRange<true>(slots, count, nullObjectAtom);
}

} // namespace pondrak
