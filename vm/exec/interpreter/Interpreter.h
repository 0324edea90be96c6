#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class AvmCore;
class MethodEnv;
class MethodInfo;
class Toplevel;

// What one interpreted call runs in: the method with its bytecode body, the toplevel whose
// errors it raises and the outer scope chain it closes over (entry 0 the global object).
// FIXME: method environments take this role once they exist; the interpreter then takes
// its method, toplevel and scope chain from the environment.
struct InterpreterScope {
    MethodInfo* method;
    Toplevel* toplevel;
    const Atom* outerScopes;
    int32_t outerScopeCount;
    // Named by the call's frame in the core's chain of running calls; may be null.
    MethodEnv* env { nullptr };
};

// Runs one call of a method whose body is bytecode. argv[0] is the receiver and argv[1..argc]
// the arguments, already counted and coerced by the caller. The body must have passed the
// verifier: the interpreter checks neither indexes nor stack bounds nor branch targets.
// Returns the result coerced to the declared return type.
Atom interpretMethod(AvmCore* core, const InterpreterScope& scope, int32_t argc, Atom* argv);

// The same call for a method environment, on the core of the running thread, as the
// interpreter invokers enter it.
// FIXME: the environment's outer scope chain once environments keep one; until then the
// call sees an empty outer chain.
Atom interpretMethod(MethodEnv* env, int32_t argc, Atom* argv);

// Error numbers the interpreter raises itself.
namespace interperror {
constexpr int32_t kNotImplemented = 1001;
constexpr int32_t kStackOverflow = 1023;
constexpr int32_t kConvertNull = 1009;
constexpr int32_t kConvertUndefined = 1010;
constexpr int32_t kCheckType = 1034;
constexpr int32_t kIllegalNamespace = 1080;
} // namespace interperror

} // namespace pondrak
