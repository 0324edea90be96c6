#pragma once

// The late-bound helpers that compiled code and the interpreter call beside the toplevel's
// own operations: the class checks of compiled code, the definition cache of a block
// environment and the byte-level access to domain memory.

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class MethodEnv;
class Multiname;
class ScriptObject;
class Traits;
struct MethodFrame;

// The check compiled code makes before storing into a location of a class type: null and
// undefined pass, an object passes when its type derives from the class; anything else
// raises TypeError 1034 with the value and the class.
Atom aotCoerceObject(MethodEnv* env, Atom value, Traits* classTraits);
// Null, undefined and namespaces pass; anything else raises TypeError 1034 naming the
// Namespace type.
Atom aotCoerceNamespace(MethodEnv* env, Atom value);

// The definition cache of a block environment: slot K belongs to multiname constant K,
// given as name. A filled slot is answered unchanged; an empty one is filled with the
// definition the running method's environment finds for the name. The lookup's errors
// (1065, 1008, those of the defining script's initializer) propagate and leave the slot
// empty.
ScriptObject* aotFindDefinitionCached(ScriptObject** slot, const Multiname* name, MethodFrame* frame);
// The read of a slot that compiled code expects to be filled.
inline ScriptObject* aotGetDefinition(ScriptObject** slot, const Multiname* name, MethodFrame* frame)
{
    return *slot ? *slot : aotFindDefinitionCached(slot, name, frame);
}

// Domain memory: little-endian loads and stores at an address the caller has checked.
uint32_t domainMemoryLoadU8(const uint8_t* address);
uint32_t domainMemoryLoadU16(const uint8_t* address);
int32_t domainMemoryLoadI32(const uint8_t* address);
double domainMemoryLoadF32(const uint8_t* address);
double domainMemoryLoadF64(const uint8_t* address);
void domainMemoryStoreI8(uint8_t* address, int32_t value);
void domainMemoryStoreI16(uint8_t* address, int32_t value);
void domainMemoryStoreI32(uint8_t* address, int32_t value);
void domainMemoryStoreF32(uint8_t* address, double value);
void domainMemoryStoreF64(uint8_t* address, double value);

} // namespace pondrak
