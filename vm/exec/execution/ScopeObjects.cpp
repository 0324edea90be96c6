#include "vm/exec/execution/ScopeObjects.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Toplevel.h"

namespace pondrak {

ScriptObject* newPlainObject(AvmCore* core, Traits* type, ScriptObject* prototype)
{
    void* memory = ScriptObject::allocInstance(core->gc(), type, sizeof(PlainObject));
    return new (memory) PlainObject(type, prototype);
}

ScriptObject* objectPrototypeOf(Toplevel* toplevel)
{
    ClassClosure* objectClass = toplevel->objectClass();
    return objectClass ? objectClass->prototypePtr() : nullptr;
}

} // namespace pondrak
