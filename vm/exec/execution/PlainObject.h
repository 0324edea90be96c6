#pragma once

#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"

namespace pondrak {

class AvmCore;
class Toplevel;

// The objects that environments make for scopes: global objects, activations, catch scopes
// and the objects of newobject. Their slots are those of their type; they print as plain
// objects do.
class PlainObject final : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    // FIXME: valueOf and toString through the prototype chain once late binding exists.
    Atom defaultValue() override { return toString()->toAtom(); }
    String* toString() override { return formatObjectString(); }
};

// A new object of the type (the core's Object type when null) over the given prototype.
ScriptObject* newPlainObject(AvmCore* core, Traits* type, ScriptObject* prototype);

} // namespace pondrak
