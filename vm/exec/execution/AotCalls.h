#pragma once

// The call and construction members of the functions that compiled code calls. argv[0] is
// the receiver and argc counts it; the members pass argc - 1 on.

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class MethodEnv;
class MethodInfo;
class Multiname;
class ScriptObject;
struct MethodFrame;

// Calls the property of argv[0] by its binding in the receiver's type (a method, a slot
// holding a function, a getter's result, or the object's own dynamic property).
Atom aotCallProperty(MethodFrame* frame, const Multiname* name, int32_t argc, Atom* argv);
// The same lookup on argv[0], the object the name was found on, but the function is called
// with a null receiver; a method binding still runs on its object.
Atom aotCallPropLex(MethodFrame* frame, const Multiname* name, int32_t argc, Atom* argv);
// Constructs the property of argv[0]: TypeError 1064 for a method, 1007 or 1115 for a value
// that cannot construct, ReferenceError 1077 for a setter without getter.
Atom aotConstructProperty(MethodFrame* frame, const Multiname* name, int32_t argc, Atom* argv);
// The type application of argv[0] to argv[1..argc-1]; TypeError 1127 for values that are
// not parameterized types.
Atom aotApplyTypeArguments(MethodFrame* frame, int32_t argc, Atom* argv);

// The environment that implements an interface method for the receiver, from the interface
// method table of its type's dispatch table; TypeError 1009 for a null receiver.
MethodEnv* aotResolveInterfaceMethod(MethodFrame* frame, MethodInfo* interfaceMethod, ScriptObject* receiver);

// Method environment `index` of the instance dispatch table of String, Number or Namespace,
// or of the value's own type (TypeError 1009 and 1010 for null and undefined).
MethodEnv* aotStringMethodEnv(MethodFrame* frame, uint32_t index);
MethodEnv* aotNumberMethodEnv(MethodFrame* frame, uint32_t index);
MethodEnv* aotNamespaceMethodEnv(MethodFrame* frame, uint32_t index);
MethodEnv* aotValueMethodEnv(MethodFrame* frame, uint32_t index, Atom value);

// Calls function with argv[0] as the receiver; TypeError 1006 for a value that is not an
// object.
Atom aotCallValue(MethodFrame* frame, Atom function, int32_t argc, Atom* argv);
// Constructs with value; TypeError 1007 for a value that is not an object.
Atom aotConstruct(MethodFrame* frame, Atom value, int32_t argc, Atom* argv);

} // namespace pondrak
