#pragma once

// Conversions between atoms and the native argument area that native and compiled methods
// receive: 8 bytes per value, the receiver first; int, uint and Boolean in the low 32 bits,
// Number as the bits of the double, String, Namespace and object types as untagged
// pointers, every other type as the atom. The invokers convert each supplied argument
// with these; a value a parameter type does not accept makes the invoker throw TypeError
// 1034 through the toplevel.

#include "vm/core/Atom.h"

#include <cstddef>
#include <cstdint>

namespace pondrak {

class AvmCore;
class Traits;

constexpr size_t nativeArgumentSlotSize = 8;

// The receiver in the native form of its type; it is not type-checked.
uint64_t unboxReceiver(Atom receiver, Traits* type);

// The argument in the native form of the parameter type (null: any type). False when the
// type does not accept the value.
bool coerceAndUnboxArgument(AvmCore* core, Atom value, Traits* type, uint64_t& slot);

// A native result boxed by the method's return type (null: none, the result is the atom).
// A Number result arrives as the double.
Atom boxNativeResult(AvmCore* core, Traits* returnType, uint64_t result);
Atom boxNativeNumberResult(AvmCore* core, double result);

// The interpreter's coercion of a declared argument in place: values already of the
// parameter's form stay, others are converted. False when the type does not accept it.
bool coerceArgumentAtom(AvmCore* core, Atom& value, Traits* type);

} // namespace pondrak
