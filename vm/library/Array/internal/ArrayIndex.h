#pragma once

#include "vm/core/Atom.h"
#include "vm/core/String.h"

#include <cstdint>

namespace pondrak {

// Whether a property name names an array element: an integer atom from 0 to 2^32 - 1, or the
// canonical decimal string of 0 to 4294967294 (no sign, no leading zero but for 0 itself).
inline bool arrayIndexOfName(Atom name, uint32_t& index)
{
    if (atomKind(name) == kIntptrType) {
        int64_t value = int64_t(name) >> 3;
        if (value < 0 || value > int64_t(0xFFFFFFFF))
            return false;
        index = uint32_t(value);
        return true;
    }
    if (atomKind(name) != kStringType || name == nullStringAtom)
        return false;
    return static_cast<String*>(atomPointer(name))->toArrayIndex(index);
}

} // namespace pondrak
