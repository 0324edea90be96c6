#pragma once

#include "vm/core/AtomWriteBarrier.h"
#include "vm/core/ListImpl.h"

namespace pondrak {

// Element policy of atom lists: counted atoms hold a reference, removed entries read as
// the null object.
struct AtomListHelper {
    static constexpr bool kTraced = true;
    static constexpr bool kAtoms = true;
    static void store(const void* holder, uintptr_t* slot, Atom atom)
    {
        atomWriteBarrier(grumel::collectorOf(holder), holder, slot, atom);
    }
    static void storeFresh(const void* holder, uintptr_t* slot, Atom atom)
    {
        // An atom without a pointer is stored here: the append stays free of the barrier's
        // code, which the compiler may not inline.
        if (!atomStoreNeedsBarrier(atom)) [[likely]] {
            *slot = atom;
            return;
        }
        atomWriteBarrierNoDecrement(grumel::collectorOf(holder), holder, slot, atom);
    }
    static Atom load(uintptr_t word) { return word; }
    static void release(uintptr_t* slots, uint32_t count) { atomRangeClearToNull(slots, count); }
    static void releaseCounts(const uintptr_t* slots, uint32_t count) { atomRangeRelease(slots, count); }
    static bool matches(uintptr_t word, Atom atom) { return word == atom; }
};

using AtomValueList = ListImpl<Atom, AtomListHelper>;

} // namespace pondrak
