#pragma once

#include "vm/core/PlainObject.h"

namespace pondrak {

class AvmCore;
class Toplevel;
class Traits;

// A new plain object of the type (the core's Object type when null) over the given prototype:
// the objects that environments make for scopes (global objects, activations, catch scopes).
ScriptObject* newPlainObject(AvmCore* core, Traits* type, ScriptObject* prototype);

// The prototype of the toplevel's Object class; null before the class exists.
ScriptObject* objectPrototypeOf(Toplevel* toplevel);

} // namespace pondrak
