#pragma once

// The call and construction members of the functions that compiled code calls. argv[0] is
// the receiver and argc counts it; the members pass argc - 1 on.

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

struct MethodFrame;

// Calls function with argv[0] as the receiver; TypeError 1006 for a value that is not an
// object.
Atom aotCallValue(MethodFrame* frame, Atom function, int32_t argc, Atom* argv);
// Constructs with value; TypeError 1007 for a value that is not an object.
Atom aotConstruct(MethodFrame* frame, Atom value, int32_t argc, Atom* argv);

} // namespace pondrak
