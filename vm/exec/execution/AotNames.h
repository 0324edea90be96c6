#pragma once

// Members of the functions that compiled code calls that reach the block's pool and complete
// multinames whose name comes at run time.

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class AvmCore;
class Multiname;
class PoolObject;
class String;
struct CompiledAbcDescriptor;

// String constant index of the pool as an interned string; index 0 (and an index past the
// table, which compiled code never passes) gives the empty string.
String* aotPoolString(PoolObject* pool, uint32_t index);

// The pool made from descriptor for the core that made pool (the last such entry of the
// descriptor's loaded pools), or null.
PoolObject* aotPoolForDescriptor(PoolObject* pool, const CompiledAbcDescriptor* descriptor);

// Completes a multiname with a runtime name: a QName object gives its namespace and local
// name, keeping the template's attribute flag; any other value gives its interned string.
void aotMakeRuntimeMultiname(AvmCore* core, const Multiname* multinameTemplate, Atom name, Multiname* out);

} // namespace pondrak
