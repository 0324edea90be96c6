// The compiled methods of Function and the bound-method class.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/exec/execution/AotCalls.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Function/FunctionObject.h"
#include "vm/library/Object/ObjectScript.h"
#include "vm/library/internal/PrototypeFunctions.h"

namespace pondrak::corelib {

Atom Function_iinit(FunctionObject* receiver, MethodEnv* env)
{
    // Only Object's constructor, which does nothing.
    return undefinedAtom;
}

FunctionObject* Function_static_private_createEmptyFunction(FunctionClass* receiver, MethodEnv* env)
{
    // Each call makes a new function whose body returns undefined.
    return coreClassesOf(env).newFunction(methodIndex_Function_closure_emptyFunction);
}

Atom Function_closure_emptyFunction(Atom receiver, MethodEnv* env)
{
    return undefinedAtom;
}

String* Function_closure_toString(Atom receiver, MethodEnv* env)
{
    return ObjectScript(env->toplevel()).functionToString();
}

Atom Function_closure_call(Atom receiver, Atom thisArg, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    // Applying the function to an array of the further arguments is calling it with them.
    return ObjectScript(env->toplevel()).coerceToFunction(receiver)->call(thisArg, rest, restCount);
}

Atom Function_closure_apply(Atom receiver, Atom thisArg, Atom argArray, MethodEnv* env)
{
    return ObjectScript(env->toplevel()).functionApply(receiver, thisArg, argArray);
}

Atom Function_cinit(FunctionClass* receiver, MethodEnv* env)
{
    // FIXME: Function's class object is the generic one until FunctionClass is a class object.
    auto* classObject = reinterpret_cast<ClassClosure*>(receiver);
    setClassConstant(env, classObject, "length", integer(1));
    // Function.prototype is the toplevel's empty function, which every function object made
    // by newfunction delegates to.
    ScriptObject* prototype = coreClassesOf(env).functionPrototype();
    classObject->setPrototypePtr(prototype);
    FunctionObject* toString = installPrototypeFunction(env, prototype, "toString", methodIndex_Function_closure_toString);
    setPrototypeProperty(env, prototype, "toLocaleString", toString->toAtom());
    installPrototypeFunction(env, prototype, "call", methodIndex_Function_closure_call);
    installPrototypeFunction(env, prototype, "apply", methodIndex_Function_closure_apply);
    dontEnumPrototype(prototype);
    return undefinedAtom;
}

Atom MethodClosure_iinit(MethodClosure* receiver, MethodEnv* env)
{
    // Only Object's constructor, which does nothing: method closures are made natively.
    return undefinedAtom;
}

Atom MethodClosure_get_prototype(MethodClosure* receiver, MethodEnv* env)
{
    return ObjectScript::methodClosurePrototype();
}

Atom MethodClosure_set_prototype(MethodClosure* receiver, Atom p, MethodEnv* env)
{
    ObjectScript(env->toplevel()).setMethodClosurePrototype(p);
}

Atom MethodClosure_cinit(MethodClosureClass* receiver, MethodEnv* env)
{
    return undefinedAtom;
}

} // namespace pondrak::corelib
