#pragma once

// What the loader does with a dispatch table: resolve it, and make the tables of a Vector
// of another element type.

namespace pondrak {

class AbcEnv;
class Traits;
class VTable;

// Resolves the type and makes the method environments in the block environment; entries
// inherited unchanged share the base table's environment. Faults of the type leave
// through raiseAbcFault.
void resolveVTable(VTable* table, AbcEnv* abcEnv);

// The instance type of Vector.<elementType> for an element type that has no vector class of
// its own: a copy of Vector.<*>'s instance type (`model`) named "Vector.<T>" (same base,
// traits and methods), made once per element type and kept on it, so that the loader's type
// names and the classes Vector.<T> makes at run time are one type.
Traits* vectorInstanceTraits(Traits* model, Traits* elementType);

// The class table of Vector.<elementType>, made from the class table of Vector.<*> (`model`):
// its instance type is vectorInstanceTraits, its class type a copy of Vector.<*>'s under the
// name "Vector.<T>$", its tables run in the scopes of Vector.<*>'s and share their
// initializers, and both are resolved. Null when the model has no resolved instance table.
VTable* instantiateVectorType(VTable* model, Traits* elementType);

} // namespace pondrak
