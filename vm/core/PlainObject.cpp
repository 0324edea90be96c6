#include "vm/core/PlainObject.h"

#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"

namespace pondrak {

namespace {

// The value of a function property of the object or its prototype chain called on the
// object, when the property holds an object; nothing otherwise. A public method the object's
// class declares comes first, as a script's late-bound call finds it: a ByteArray or an event
// turns into a string by its own toString, not by the prototype's.
bool callMethodOf(ScriptObject* object, String* name, Atom& result)
{
    Atom method = undefinedAtom;
    AvmCore* core = static_cast<AvmCore*>(grumel::collectorOf(object)->core());
    if (Toplevel* toplevel = AvmCore::threadToplevel()) {
        Multiname multiname(core->findPublicNamespace(), name);
        VTable* vtable = toplevel->vtableOf(object->toAtom());
        if (toplevel->hasProperty(object->toAtom(), multiname, vtable))
            method = toplevel->getProperty(object->toAtom(), multiname, vtable);
    } else {
        method = object->getAtomProperty(name->toAtom());
    }
    if (!isObjectAtom(method))
        return false;
    Atom argv[1] = { object->toAtom() };
    result = atomToScriptObject(method)->call(0, argv);
    return true;
}

bool isPrimitive(Atom value)
{
    return !isObjectAtom(value);
}

} // namespace

Atom objectDefaultValue(ScriptObject* object)
{
    AvmCore* core = static_cast<AvmCore*>(grumel::collectorOf(object)->core());
    Atom result;
    if (callMethodOf(object, core->strings().valueOf, result) && isPrimitive(result))
        return result;
    if (callMethodOf(object, core->strings().toString, result) && isPrimitive(result))
        return result;
    if (Toplevel* toplevel = AvmCore::threadToplevel())
        toplevel->throwTypeError(kConvertToPrimitiveError, core->traitsToErrorString(object->traits()));
    core->throwAtom(AvmCore::intToAtom(kConvertToPrimitiveError));
}

PlainObject* PlainObject::createPlain(grumel::GC* gc, Traits* traits, ScriptObject* prototype)
{
    uint32_t roomWords;
    auto* object = new (allocInstanceWithTableRoom(gc, traits, sizeof(PlainObject), roomWords)) PlainObject(traits, prototype);
    object->markLaidOutWithTableRoom(roomWords);
    return object;
}

Atom PlainObject::defaultValue()
{
    return objectDefaultValue(this);
}

String* objectToString(ScriptObject* object)
{
    AvmCore* core = static_cast<AvmCore*>(grumel::collectorOf(object)->core());
    Atom result;
    if (callMethodOf(object, core->strings().toString, result))
        return core->atomToString(result);
    return object->formatObjectString();
}

String* PlainObject::toString()
{
    return objectToString(this);
}

} // namespace pondrak
