#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class AvmCore;
class PoolObject;
class Traits;

// The types of the core library's builtin classes, which type tests and conversions
// throughout the VM compare against: the instance types by builtin type number and the
// class types the VM names. All null until the core library's block is loaded.
struct BuiltinTraits {
    Traits* arrayTraits { nullptr };
    Traits* booleanTraits { nullptr };
    Traits* classTraits { nullptr };
    Traits* dateTraits { nullptr };
    Traits* errorTraits { nullptr };
    Traits* functionTraits { nullptr };
    Traits* intTraits { nullptr };
    Traits* mathTraits { nullptr };
    Traits* methodClosureTraits { nullptr };
    Traits* namespaceTraits { nullptr };
    Traits* nullTraits { nullptr };
    Traits* numberTraits { nullptr };
    Traits* objectTraits { nullptr };
    Traits* qNameTraits { nullptr };
    Traits* regexpTraits { nullptr };
    Traits* stringTraits { nullptr };
    Traits* uintTraits { nullptr };
    Traits* vectorTraits { nullptr };
    Traits* vectorDoubleTraits { nullptr };
    Traits* vectorIntTraits { nullptr };
    Traits* vectorObjectTraits { nullptr };
    Traits* vectorUintTraits { nullptr };
    Traits* voidTraits { nullptr };
    Traits* xmlListTraits { nullptr };
    Traits* xmlTraits { nullptr };

    Traits* objectClassTraits { nullptr };
    Traits* classClassTraits { nullptr };
    Traits* mathClassTraits { nullptr };
    Traits* numberClassTraits { nullptr };
    Traits* intClassTraits { nullptr };
    Traits* uintClassTraits { nullptr };
    Traits* booleanClassTraits { nullptr };
    Traits* stringClassTraits { nullptr };
    Traits* vectorClassTraits { nullptr };

    // The instance type of a builtin type number (1 to 25); null for any (0) and the others.
    Traits* forBuiltinType(uint8_t type) const;
};

// Whether a value of the atom's kind passes unchanged into a type of that builtin number:
// null values into null, objects into Object, strings into Object and String, namespaces
// into Namespace and Object, undefined into void, booleans into Boolean and Object, numbers
// into Number and Object.
bool isDirectPass(uint8_t builtinType, Atom value);

} // namespace pondrak
