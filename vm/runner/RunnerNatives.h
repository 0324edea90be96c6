#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {
class ScriptObject;
}

// The natives of the runner's own library block.
namespace glimtrun {

// Writes the strings of the values, separated by spaces, and a newline to the standard output.
void print(pondrak::ScriptObject* global, pondrak::Atom* values, uint32_t count);

} // namespace glimtrun
