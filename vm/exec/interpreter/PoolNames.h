#pragma once

// The constants of a block as the core's own values: strings interned, namespaces
// canonicalised, multiname constants decoded into the core's multinames.

#include <cstdint>

namespace pondrak {

class AvmCore;
class Multiname;
class Namespace;
class PoolObject;
class String;

// Namespace constant `index`; 0 gives null (any namespace).
// FIXME: a private namespace is made anew by each call, so two of them compare by URI only;
// the block environment keeps one per constant once it holds the precomputed multinames.
Namespace* poolNamespace(AvmCore* core, PoolObject* pool, uint32_t index);

// Multiname constant `index` (above 0) with the flags of its kind: a name index 0 gives the
// any name, a namespace index 0 the any namespace; a type name gives its generic base with
// the type-name flag and the parameter's multiname index as its next index.
void poolMultiname(AvmCore* core, PoolObject* pool, uint32_t index, Multiname& out);

// Whether multiname constant `index` takes its name at run time but not its namespace: the
// form of element accesses, which have paths of their own for index and object keys.
bool hasRuntimeNameOnly(PoolObject* pool, uint32_t index);

} // namespace pondrak
