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

// Whether any atom of a run holds a count, in one pass without branches that the compiler
// turns into vector code: runs of numbers, booleans and empty slots (the common contents of
// a list or a table being dropped) then cost no test per atom.
inline bool anyCountedAtom(const Atom* slots, size_t count)
{
    uintptr_t any = 0;
    for (size_t i = 0; i < count; i++) {
        Atom atom = slots[i];
        uintptr_t tag = atom & kAtomTagMask;
        any |= uintptr_t(tag - kObjectType <= kNamespaceType - kObjectType) & uintptr_t(atom >= 8);
    }
    return any != 0;
}

// Runs are released in stretches of this many atoms, each passed over whole when it holds no
// count.
constexpr size_t kAtomReleaseStretch = 32;

// Releases each counted atom of a run and, with Clear, stores cleared in each slot right
// after releasing what it held.
template <bool Clear> inline void releaseAtomRange(Atom* slots, size_t count, Atom cleared)
{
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
