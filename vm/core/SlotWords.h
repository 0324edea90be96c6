#pragma once

#include "gc/GC.h"
#include "vm/core/AtomWriteBarrier.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Traits.h"

#include <cstdint>

// A declared slot reached through the word its object's traits keep for it
// (Traits::slotOffsetsAndKinds: the byte offset << 2 | the storage kind). A property cache that
// has checked an object's traits keeps the word and reaches the slot without asking the traits
// again; the common storage kinds are read and written here without a call, the others go
// through ScriptObject::getSlotAtom and coerceAndSetSlotAtom.

namespace pondrak {

inline uint8_t slotWordKind(uint32_t word)
{
    return uint8_t(word & 15);
}

inline void* slotWordAddress(const ScriptObject* object, uint32_t word)
{
    return reinterpret_cast<char*>(const_cast<ScriptObject*>(object)) + ((word & ~15u) >> 2);
}

// The value of an untyped or int slot; false for the other kinds.
[[gnu::always_inline]] inline bool readSlotByWord(const ScriptObject* object, uint32_t word, Atom& value)
{
    void* address = slotWordAddress(object, word);
    switch (slotWordKind(word)) {
    case Traits::SlotAtom:
        value = *static_cast<const Atom*>(address);
        return true;
    case Traits::SlotInt:
        value = (Atom(int64_t(*static_cast<const int32_t*>(address))) << 3) | kIntptrType;
        return true;
    default:
        return false;
    }
}

// Stores a value that needs no conversion, as coerceAndSetSlotAtom would: any value but
// undefined into an untyped slot (undefined may become null there, by the declared type), an
// integer atom into an int or uint slot (its low 32 bits, ToInt32 and ToUint32 of an integer),
// and an integer or double atom into a Number slot. False for the other cases.
[[gnu::always_inline]] inline bool writeSlotByWord(ScriptObject* object, uint32_t word, Atom value)
{
    void* address = slotWordAddress(object, word);
    uint8_t kind = slotWordKind(word);
    Atom tag = value & kAtomTagMask;
    if (kind == Traits::SlotAtom) {
        if (value == undefinedAtom)
            return false;
        atomWriteBarrier(grumel::collectorOf(object), object, static_cast<Atom*>(address), value);
        return true;
    }
    if ((kind == Traits::SlotInt || kind == Traits::SlotUint) && tag == kIntptrType) {
        *static_cast<int32_t*>(address) = int32_t(uint32_t(uint64_t(atomGetIntptr(value))));
        return true;
    }
    if (kind == Traits::SlotDouble && (tag == kIntptrType || tag == kDoubleType)) {
        *static_cast<double*>(address)
            = tag == kIntptrType ? double(atomGetIntptr(value)) : *static_cast<const double*>(atomPointer(value));
        return true;
    }
    return false;
}

} // namespace pondrak
