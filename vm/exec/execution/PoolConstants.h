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
// declare their defaults (kind 0: undefined). The loader has checked the kind and the index.
Atom poolConstantAtom(AvmCore* core, PoolObject* pool, uint8_t kind, uint32_t index);

} // namespace pondrak
