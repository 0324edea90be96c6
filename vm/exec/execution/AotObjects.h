#pragma once

// The scope, definition and object members of the functions that compiled code calls, and
// the throwers it calls where a value it must dereference is null or undefined.

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class MethodEnv;
class Multiname;
class ScriptObject;
class Traits;
struct MethodFrame;

// TypeError 1009: a property or method of a null reference.
[[noreturn]] void aotThrowNullReference(MethodEnv* env);
// Values above 4 (objects, strings, namespaces that compiled code found null by their
// pointer) give TypeError 1009; undefined gives 1010 and null 1009.
[[noreturn]] void aotThrowNullOrUndefined(MethodEnv* env, Atom value);

// The object that holds the name: the method's local scopes (scopeValues[0..scopeDepth-1],
// those from withBase up searched as with-scopes; withBase -1 for none), its outer scope
// chain, then the global. Nothing found: the global object, or ReferenceError 1065 when
// strict.
Atom aotFindProperty(MethodFrame* frame, const Multiname* name, MethodEnv* env, int32_t withBase, int32_t scopeDepth,
    const Atom* scopeValues);
Atom aotFindPropertyStrict(MethodFrame* frame, const Multiname* name, MethodEnv* env, int32_t withBase,
    int32_t scopeDepth, const Atom* scopeValues);

// A new Object of count / 2 (name, value) pairs, the last value at values[count - 1]; the
// names must be strings (TypeError 1009).
Atom aotNewObject(MethodFrame* frame, int32_t count, const Atom* values);
// A new Array of the values.
Atom aotNewArray(MethodFrame* frame, int32_t count, const Atom* values);
Atom aotNewArrayFromEnv(MethodEnv* env, const Atom* values, int32_t count);
// The arguments object of a call: argv[0] the receiver, argv[1..argc] the arguments.
Atom aotCreateArguments(MethodEnv* env, const Atom* argv, int32_t argc);

// A new function object over the pool's method, capturing the count scope values after the
// environment's own scope; the first withCount of them are with-scopes.
Atom aotNewFunction(MethodEnv* env, uint32_t methodIndex, const Atom* capturedValues, int32_t withCount, int32_t count,
    const Atom* scopeValues);
// A new class object of the pool's class, over the base class (null or undefined for none),
// capturing the count scope values after the environment's own scope; its class initializer
// has run. The base must be a class (a TypeError otherwise), the one the class type names
// (VerifyError 1108), and present when the class has a base (TypeError 1009).
Atom aotNewClass(MethodEnv* env, uint32_t classIndex, const Atom* capturedValues, Atom baseClass, int32_t withCount,
    int32_t count, const Atom* scopeValues);

// The activation object of the environment's call, its initializer run with it as receiver;
// the initializer's environment becomes the block's environment of its method.
Atom aotNewActivation(MethodEnv* env);
// The scope object of a catch handler: a plain Object for the Object type, else an object of
// the handler's catch type.
Atom aotNewCatchObject(MethodFrame* frame, Traits* traits);

// The for-in steps: the name and the value at an index of the object's enumeration.
Atom aotNextName(MethodFrame* frame, Atom object, int32_t index);
Atom aotNextValue(MethodFrame* frame, Atom object, int32_t index);

} // namespace pondrak
