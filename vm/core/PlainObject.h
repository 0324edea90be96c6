#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ScriptObject.h"

namespace pondrak {

// A plain script object: an instance of Object, or of a class without native instances.
// Its primitive value and string come from the valueOf and toString its prototype chain
// gives it.
class PlainObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    // A plain object made as one: its memory after these fields is laid out as its traits say,
    // so the zero-count reap may give back its table. Native classes deriving from this one
    // construct it themselves and are not marked.
    static PlainObject* createPlain(grumel::GC* gc, Traits* traits, ScriptObject* prototype);
    Atom defaultValue() override;
    String* toString() override;
};

// ToPrimitive of an object without hint: valueOf, then toString, each when the object or its
// prototype chain has it as a function and it answers a primitive; TypeError 1050 otherwise.
Atom objectDefaultValue(ScriptObject* object);
// ToString of an object: what the toString its prototype chain gives it answers, else its
// "[object Name]" text.
String* objectToString(ScriptObject* object);

} // namespace pondrak
