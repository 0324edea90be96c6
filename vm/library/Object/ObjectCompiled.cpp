// The compiled methods of Object.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Object/ObjectNatives.h"
#include "vm/library/Object/ObjectScript.h"
#include "vm/library/internal/PrototypeFunctions.h"

namespace pondrak::corelib {

namespace {

ObjectClass& objectNatives(MethodEnv* env)
{
    return coreClassesOf(env).objectNatives();
}

} // namespace

Atom Object_iinit(Atom receiver, MethodEnv* env)
{
    // The root of every constructor chain does nothing.
    return undefinedAtom;
}

bool Object_GS3_isPrototypeOf(Atom receiver, Atom value, MethodEnv* env)
{
    return objectNatives(env)._isPrototypeOf(receiver, value);
}

bool Object_GS3_hasOwnProperty(Atom receiver, Atom name, MethodEnv* env)
{
    return objectNatives(env)._hasOwnProperty(receiver, coerceToString(env, name));
}

bool Object_GS3_propertyIsEnumerable(Atom receiver, Atom name, MethodEnv* env)
{
    return objectNatives(env)._propertyIsEnumerable(receiver, coerceToString(env, name));
}

Atom Object_static_private_dontEnumPrototype(ObjectClass* receiver, Atom proto, MethodEnv* env)
{
    if (atomKind(proto) != kObjectType || isNullOrUndefined(proto))
        env->toplevel()->throwTypeError(proto == undefinedAtom ? kConvertUndefinedError : kConvertNullError);
    dontEnumPrototype(static_cast<ScriptObject*>(atomPointer(proto)));
    return undefinedAtom;
}

Atom Object_static_private_init(ObjectClass* receiver, MethodEnv* env)
{
    ScriptObject* prototype = coreClassesOf(env).objectPrototype();
    installPrototypeFunction(env, prototype, "hasOwnProperty", methodIndex_Object_closure_hasOwnProperty);
    installPrototypeFunction(env, prototype, "propertyIsEnumerable", methodIndex_Object_closure_propertyIsEnumerable);
    installPrototypeFunction(
        env, prototype, "setPropertyIsEnumerable", methodIndex_Object_closure_setPropertyIsEnumerable);
    installPrototypeFunction(env, prototype, "isPrototypeOf", methodIndex_Object_closure_isPrototypeOf);
    FunctionObject* toLocaleString
        = installPrototypeFunction(env, prototype, "toLocaleString", methodIndex_Object_closure_toLocaleString);
    setPrototypeProperty(env, prototype, "toString", toLocaleString->toAtom());
    installPrototypeFunction(env, prototype, "valueOf", methodIndex_Object_closure_valueOf);
    dontEnumPrototype(prototype);
    return undefinedAtom;
}

bool Object_closure_hasOwnProperty(Atom receiver, Atom name, MethodEnv* env)
{
    // FIXME: through the receiver's dispatch table, so that class overrides apply, once
    // values reach their method environments there.
    return Object_GS3_hasOwnProperty(receiver, name, env);
}

bool Object_closure_propertyIsEnumerable(Atom receiver, Atom name, MethodEnv* env)
{
    // FIXME: through the receiver's dispatch table, as hasOwnProperty.
    return Object_GS3_propertyIsEnumerable(receiver, name, env);
}

Atom Object_closure_setPropertyIsEnumerable(Atom receiver, String* name, bool enumerable, MethodEnv* env)
{
    objectNatives(env)._setPropertyIsEnumerable(receiver, name, enumerable);
    return undefinedAtom;
}

bool Object_closure_isPrototypeOf(Atom receiver, Atom value, MethodEnv* env)
{
    // FIXME: through the receiver's dispatch table, as hasOwnProperty.
    return Object_GS3_isPrototypeOf(receiver, value, env);
}

String* Object_closure_toLocaleString(Atom receiver, MethodEnv* env)
{
    return objectNatives(env)._toString(receiver);
}

Atom Object_closure_valueOf(Atom receiver, MethodEnv* env)
{
    return receiver;
}

Atom Object_cinit(ObjectClass* receiver, MethodEnv* env)
{
    // The prototype functions come later, from Object._init, which the top level calls.
    // FIXME: Object's class object is the generic one until ObjectClass is a class object.
    setClassConstant(env, reinterpret_cast<ClassClosure*>(receiver), "length", integer(1));
    return undefinedAtom;
}

} // namespace pondrak::corelib
