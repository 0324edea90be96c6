#pragma once

#include <cstdint>

namespace pondrak {

// A tagged script value: the low three bits say what the rest is.
using Atom = uintptr_t;

enum AtomTag : uintptr_t {
    kObjectType = 1,
    kStringType = 2,
    kNamespaceType = 3,
    kSpecialType = 4,
    kBooleanType = 5,
    kIntptrType = 6,
    kDoubleType = 7,
};

constexpr Atom kAtomTagMask = 7;
// Every atom below 4 is null; the VM writes null as the object tag alone.
constexpr Atom nullObjectAtom = kObjectType;
constexpr Atom nullStringAtom = kStringType;
constexpr Atom undefinedAtom = kSpecialType;
constexpr Atom falseAtom = kBooleanType;
constexpr Atom trueAtom = kBooleanType | 8;

inline uintptr_t atomKind(Atom atom)
{
    return atom & kAtomTagMask;
}

inline void* atomPointer(Atom atom)
{
    return reinterpret_cast<void*>(atom & ~kAtomTagMask);
}

inline bool isNullOrUndefined(Atom atom)
{
    return atom <= undefinedAtom;
}

inline int64_t atomGetIntptr(Atom atom)
{
    return static_cast<int64_t>(atom) >> 3;
}

} // namespace pondrak
