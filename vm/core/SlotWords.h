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

// The byte offset of the slot in its object.
inline uint32_t slotWordOffset(uint32_t word)
{
    return (word & ~15u) >> 2;
}

inline void* slotWordAddress(const ScriptObject* object, uint32_t word)
{
    return reinterpret_cast<char*>(const_cast<ScriptObject*>(object)) + slotWordOffset(word);
}

// The accesses of one storage kind at the slot's address, for a cache that keeps the kind and
// the offset apart: the value of an untyped or an int slot; the store of a value that needs no
// conversion into an untyped slot (any value but undefined, which may become null there by the
// declared type), an int or uint slot (an integer atom's low 32 bits, ToInt32 and ToUint32 of
// an integer) or a Number slot (an integer or double atom), false when it needs one.
[[gnu::always_inline]] inline Atom readAtomSlot(const void* address)
{
    return *static_cast<const Atom*>(address);
}

[[gnu::always_inline]] inline Atom readIntSlot(const void* address)
{
    return (Atom(int64_t(*static_cast<const int32_t*>(address))) << 3) | kIntptrType;
}

[[gnu::always_inline]] inline bool writeAtomSlot(ScriptObject* object, void* address, Atom value)
{
    if (value == undefinedAtom)
        return false;
    atomWriteBarrier(grumel::collectorOf(object), object, static_cast<Atom*>(address), value);
    return true;
}

[[gnu::always_inline]] inline bool writeIntSlot(void* address, Atom value)
{
    if ((value & kAtomTagMask) != kIntptrType)
        return false;
    *static_cast<int32_t*>(address) = int32_t(uint32_t(uint64_t(atomGetIntptr(value))));
    return true;
}

[[gnu::always_inline]] inline bool writeDoubleSlot(void* address, Atom value)
{
    Atom tag = value & kAtomTagMask;
    if (tag != kIntptrType && tag != kDoubleType)
        return false;
    *static_cast<double*>(address)
        = tag == kIntptrType ? double(atomGetIntptr(value)) : *static_cast<const double*>(atomPointer(value));
    return true;
}

// The value of an untyped or int slot; false for the other kinds.
[[gnu::always_inline]] inline bool readSlotByWord(const ScriptObject* object, uint32_t word, Atom& value)
{
    void* address = slotWordAddress(object, word);
    switch (slotWordKind(word)) {
    case Traits::SlotAtom:
        value = readAtomSlot(address);
        return true;
    case Traits::SlotInt:
        value = readIntSlot(address);
        return true;
    default:
        return false;
    }
}

// Stores a value that needs no conversion, as coerceAndSetSlotAtom would (see writeAtomSlot);
// false for the other cases.
[[gnu::always_inline]] inline bool writeSlotByWord(ScriptObject* object, uint32_t word, Atom value)
{
    void* address = slotWordAddress(object, word);
    switch (slotWordKind(word)) {
    case Traits::SlotAtom:
        return writeAtomSlot(object, address, value);
    case Traits::SlotInt:
    case Traits::SlotUint:
        return writeIntSlot(address, value);
    case Traits::SlotDouble:
        return writeDoubleSlot(address, value);
    default:
        return false;
    }
}

} // namespace pondrak
