#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {
class ArrayObject;
class Toplevel;
}

namespace player {
class PlayerAvmCore;
}

// Values that cross a sandbox bridge (LoaderInfo.parentSandboxBridge and childSandboxBridge)
// between the toplevels of two security domains: each side works with objects of its own
// classes. Arrays and plain objects are copied into the target toplevel, deeply, with shared
// and cyclic references kept shared; primitive values and objects of other classes (functions
// included) pass as they are.
namespace player::bridge {

// The most elements an argument list may hold.
constexpr uint32_t kMaxArguments = (uint32_t(1) << 29) - 1;

pondrak::Atom copyValue(PlayerAvmCore& core, pondrak::Atom value, pondrak::Toplevel* target);
// A new Array of the target toplevel holding copies of the values.
pondrak::ArrayObject* copyArguments(
    PlayerAvmCore& core, const pondrak::Atom* values, uint32_t count, pondrak::Toplevel* target);

} // namespace player::bridge
