#pragma once

// The package-level natives of the loader area (loader/Loader.gs) and the native classes
// its declarations name.

#include "player/library/loader/ApplicationDomainObject.h"
#include "vm/core/Atom.h"

namespace pondrak {
class ScriptObject;
class String;
}

namespace player {

// The definition of the name in the running code's domain (the system domain without running
// movie code): ArgumentError 1507 for a null name, ReferenceError 1065 for an unknown one.
pondrak::Atom libraryGetDefinitionByName(pondrak::ScriptObject* global, pondrak::String* name);
// The alias registered for the value's class, else for its instance type; null for null and
// undefined values and for classes without an alias.
pondrak::String* libraryGetAliasName(pondrak::ScriptObject* global, pondrak::Atom value);

} // namespace player
