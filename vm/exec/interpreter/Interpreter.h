#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class AvmCore;
class MethodEnv;

// Runs one call of the environment's method, whose body is bytecode, in the environment's
// scope chain, raising errors through its toplevel. argv[0] is the receiver and argv[1..argc]
// the arguments, already counted and coerced by the caller. The body must have passed the
// verifier: the interpreter checks neither indexes nor stack bounds nor branch targets.
// Returns the result coerced to the declared return type.
Atom interpretMethod(AvmCore* core, MethodEnv* env, int32_t argc, Atom* argv);

// The same call on the core of the environment's toplevel, as the interpreter invokers enter it.
Atom interpretMethod(MethodEnv* env, int32_t argc, Atom* argv);

} // namespace pondrak
