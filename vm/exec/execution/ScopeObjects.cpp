/*
 * Leaves object creation to PlainObject's own factory on the core's collector, and reads the
 * Object prototype through the toplevel's class, so callers must accept null.
 */
#include "vm/exec/execution/ScopeObjects.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Toplevel.h"

namespace pondrak {

ScriptObject* newPlainObject(AvmCore* core, Traits* type, ScriptObject* prototype)
{
    return PlainObject::createPlain(core->gc(), type, prototype);
}

ScriptObject* objectPrototypeOf(Toplevel* toplevel)
{
    ClassClosure* objectClass = toplevel->objectClass();
    return objectClass ? objectClass->prototypePtr() : nullptr;
}

} // namespace pondrak
