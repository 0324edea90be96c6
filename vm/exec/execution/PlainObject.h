#pragma once

#include "vm/core/PlainObject.h"

namespace pondrak {

class AvmCore;
class Toplevel;

// A new object of the type (the core's Object type when null) over the given prototype.
ScriptObject* newPlainObject(AvmCore* core, Traits* type, ScriptObject* prototype);

} // namespace pondrak
