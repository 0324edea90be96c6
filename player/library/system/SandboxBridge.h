#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {
class ArrayObject;
class MethodEnv;
class ScriptObject;
class Toplevel;
}

// Values that cross a sandbox bridge (LoaderInfo.parentSandboxBridge and childSandboxBridge)
// between the worlds of two security domains, each a toplevel with classes of its own. No
// object of one world reaches the other: objects go across as AMF3 copies made with the
// destination's classes (shared and cyclic references stay shared within one crossing),
// errors and regular expressions become new ones of the destination carrying the copied
// properties, and functions become functions of the destination that call the original with
// copied arguments and hand back a copy of its result. Primitive values pass as they are.
// Each function takes the environment of the player library's native that asks.
namespace player::bridge {

// Argument lists of this many elements or more are not copied.
constexpr uint32_t kArgumentLimit = uint32_t(1) << 29;

// The world whose classes made the object: for a function, its code's toplevel; for any other
// object, the toplevel whose Object prototype ends its prototype chain; the fallback when it is
// of no toplevel the player knows.
pondrak::Toplevel* worldOf(pondrak::MethodEnv* env, pondrak::ScriptObject* object, pondrak::Toplevel* fallback);

// Copies count values of the world from into the world to, out[i] for values[i]. May raise
// (a graph nested too deep, a getter of the source that throws).
void copyValues(pondrak::MethodEnv* env, uint32_t count, const pondrak::Atom* values, pondrak::Toplevel* from,
    pondrak::Toplevel* to, pondrak::Atom* out);
pondrak::Atom copyValue(pondrak::MethodEnv* env, pondrak::Atom value, pondrak::Toplevel* from, pondrak::Toplevel* to);
// A new Array of the world to holding copies of the values.
pondrak::ArrayObject* copyArguments(pondrak::MethodEnv* env, const pondrak::Atom* values, uint32_t count,
    pondrak::Toplevel* from, pondrak::Toplevel* to);

// The same for the elements of an Array of the world from.
pondrak::ArrayObject* copyElements(
    pondrak::MethodEnv* env, pondrak::ArrayObject* source, pondrak::Toplevel* from, pondrak::Toplevel* to);

// A function of the world to that calls function (of another world) on receiver: its
// arguments copied into the function's world, the result copied back.
pondrak::Atom bridgedFunction(pondrak::MethodEnv* env, pondrak::Atom function, pondrak::Atom receiver, pondrak::Toplevel* to);

// Raises in the world to a copy of the exception the other world's code threw (the core's
// pending exception): what reaches the catching code is its own world's.
[[noreturn]] void rethrowCopied(pondrak::MethodEnv* env, pondrak::Toplevel* from, pondrak::Toplevel* to);

} // namespace player::bridge
