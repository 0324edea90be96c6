#pragma once

// What the loader does with a dispatch table: resolve it, and make the tables of a Vector
// of another element type.

#include <string>

namespace pondrak {

class AbcEnv;
class VTable;

// Resolves the type and makes the method environments in the block environment; entries
// inherited unchanged share the base table's environment. Faults of the type leave
// through raiseAbcFault.
void resolveVTable(VTable* table, AbcEnv* abcEnv);

// The class table of a Vector of another element type, made from the class table of
// Vector.<*> (`model`) under `name` ("Vector.<T>"): its class and instance types are copies
// of Vector.<*>'s under the new name (same base, traits and methods), its tables run in
// the scopes of Vector.<*>'s and share their initializers, and both are resolved. Null
// when the model has no resolved instance table.
VTable* instantiateVectorType(VTable* model, const std::string& name);

} // namespace pondrak
