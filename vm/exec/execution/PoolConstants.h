#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class AvmCore;
class PoolObject;
class ScriptObject;
class String;
class Traits;

// String constant `index` of the pool, interned.
String* poolString(AvmCore* core, PoolObject* pool, uint32_t index);

// The value of a constant of the pool by its constant kind, as optional parameters and slots
// declare their defaults (kind 0: undefined). The loader has checked the kind and the index.
Atom poolConstantAtom(AvmCore* core, PoolObject* pool, uint8_t kind, uint32_t index);

// Writes into the object each slot and constant that the type itself declares: its default
// value, or for one declared without a value the default of its type (undefined for an untyped
// slot, NaN for a Number); an initializer's receiver before its body runs, whether that body is
// interpreted or compiled (a class object's constants as the class is made).
void setDeclaredSlotDefaults(AvmCore* core, Traits* type, ScriptObject* object);

} // namespace pondrak
