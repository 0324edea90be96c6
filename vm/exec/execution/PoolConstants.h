#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class AvmCore;
class PoolObject;
class String;

// String constant `index` of the pool, interned.
String* poolString(AvmCore* core, PoolObject* pool, uint32_t index);

// The value of a constant of the pool by its constant kind, as optional parameters and slots
// declare their defaults (kind 0: undefined). False for namespace constants, which need the
// core's namespaces of pool constants.
bool poolConstantAtom(AvmCore* core, PoolObject* pool, uint8_t kind, uint32_t index, Atom& value);

} // namespace pondrak
