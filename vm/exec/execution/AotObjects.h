#pragma once

// The scope, definition and object members of the functions that compiled code calls, and
// the throwers it calls where a value it must dereference is null or undefined.

#include "vm/core/Atom.h"

namespace pondrak {

class MethodEnv;

// TypeError 1009: a property or method of a null reference.
[[noreturn]] void aotThrowNullReference(MethodEnv* env);
// Values above 4 (objects, strings, namespaces that compiled code found null by their
// pointer) give TypeError 1009; undefined gives 1010 and null 1009.
[[noreturn]] void aotThrowNullOrUndefined(MethodEnv* env, Atom value);

} // namespace pondrak
