/*
 * Allocates collector memory sized for a PlainObject of the given type and constructs the object
 * in place.
 */
#include "vm/exec/execution/PlainObject.h"

#include "vm/core/AvmCore.h"

namespace pondrak {

ScriptObject* newPlainObject(AvmCore* core, Traits* type, ScriptObject* prototype)
{
    void* memory = ScriptObject::allocInstance(core->gc(), type, sizeof(PlainObject));
    return new (memory) PlainObject(type, prototype);
}

} // namespace pondrak
