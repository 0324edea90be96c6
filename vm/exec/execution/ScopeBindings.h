#pragma once

// Name lookups of the environments: the binding of a run-time name in a type, the script
// that defines a name in the domain, and the prototype of a primitive value.

#include "vm/core/Atom.h"
#include "vm/core/Traits.h"

namespace pondrak {

class MethodEnv;
class Multiname;
class ScriptEnv;
class ScriptObject;
class Toplevel;

// The binding of the name in the type (the toplevel's getBinding); none for a null type.
Binding bindingOf(Toplevel* toplevel, Traits* type, const Multiname* name);

// Whether the object has the name as a property of its own (dynamic properties and what
// the object's class answers).
bool hasDynamicName(ScriptObject* object, const Multiname* name);

// The script environment whose script defines the name, seen from the environment's block;
// null when none does. Different scripts through different namespaces: ReferenceError 1008.
ScriptEnv* findScriptEnv(MethodEnv* env, const Multiname* name);

// The prototype object through which a primitive value's properties are read.
ScriptObject* prototypeOf(MethodEnv* env, Atom primitive);

} // namespace pondrak
