#pragma once

// The property members of the functions that compiled code calls. Names are the pool's
// precomputed multinames; a name with a runtime part is completed into a copy on the stack.
// The toplevel of an access is that of the caller's environment.

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class Multiname;
class ScriptObject;
struct MethodFrame;

// The late-bound read and write through the object's dispatch table; TypeError 1009 and
// 1010 for null and undefined objects.
Atom aotGetProperty(MethodFrame* frame, const Multiname* name, Atom object);
void aotSetProperty(MethodFrame* frame, const Multiname* name, Atom object, Atom value);

// With a name that comes at run time: a receiver keyed by objects (a dictionary) with an
// object name uses its own read, write or delete by that key; otherwise the name completes
// the multiname and the access goes on as above.
Atom aotGetPropertyRuntimeName(MethodFrame* frame, const Multiname* name, Atom object, Atom runtimeName);
void aotSetPropertyRuntimeName(MethodFrame* frame, const Multiname* name, Atom object, Atom runtimeName, Atom value);
// TypeError 1119 for an XMLList receiver; otherwise the environment's delete, answering the
// true or false atom (ReferenceError 1120 for a receiver that is not an object).
Atom aotDeletePropertyRuntimeName(MethodFrame* frame, const Multiname* name, Atom object, Atom runtimeName);

// The name's namespace replaced by the namespace value (TypeError 1080 for anything else),
// then the read as aotGetProperty.
Atom aotGetPropertyRuntimeNamespace(MethodFrame* frame, const Multiname* name, Atom namespaceValue, Atom object);

// The descendants of an XML value; TypeError 1016 for other values.
Atom aotGetDescendants(MethodFrame* frame, const Multiname* name, Atom object);

// Indexed access on a value: an object's element operations for an index that is an
// element index, otherwise the index's string as a public name; writes to primitives raise
// ReferenceError 1056.
Atom aotGetPropertyInt(MethodFrame* frame, Atom object, int32_t index);
Atom aotGetPropertyUint(MethodFrame* frame, Atom object, uint32_t index);
Atom aotGetPropertyDouble(MethodFrame* frame, Atom object, double index);
void aotSetPropertyInt(MethodFrame* frame, Atom object, int32_t index, Atom value);
void aotSetPropertyUint(MethodFrame* frame, Atom object, uint32_t index, Atom value);
void aotSetPropertyDouble(MethodFrame* frame, Atom object, double index, Atom value);

// Element reads and writes of an object compiled code knows (an Array for the int and
// double forms): the uint forms go to the object's element operations, the others as the
// indexed access above. TypeError 1009 for a null object.
Atom aotGetIndexedUint(MethodFrame* frame, ScriptObject* object, uint32_t index);
Atom aotGetIndexedInt(MethodFrame* frame, ScriptObject* object, int32_t index);
Atom aotGetIndexedDouble(MethodFrame* frame, ScriptObject* object, double index);
void aotSetIndexedUint(MethodFrame* frame, ScriptObject* object, uint32_t index, Atom value);
void aotSetIndexedInt(MethodFrame* frame, ScriptObject* object, int32_t index, Atom value);
void aotSetIndexedDouble(MethodFrame* frame, ScriptObject* object, double index, Atom value);

// The initializing write: a constant may be written only by the initializer of the type
// that declares it (ReferenceError 1074); everything else is a late-bound write.
void aotInitProperty(MethodFrame* frame, const Multiname* name, Atom object, Atom value);
void aotInitPropertyRuntimeName(MethodFrame* frame, const Multiname* name, Atom object, Atom runtimeName, Atom value);

// Accesses of the receiver's base class, by the binding in the base's dispatch table.
Atom aotGetSuper(MethodFrame* frame, const Multiname* name, Atom object);
void aotSetSuper(MethodFrame* frame, const Multiname* name, Atom object, Atom value);
// argv[0] is the receiver; argc counts it.
Atom aotCallSuper(MethodFrame* frame, const Multiname* name, int32_t argc, Atom* argv);

} // namespace pondrak
