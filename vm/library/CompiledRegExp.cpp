// The compiled methods of the core library's script RegExp.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/RegExp/RegExpNatives.h"

#include "vm/library/NotImplemented.h"

namespace pondrak::corelib {

// Creates the RegExp class under Object and fills in its length constant and three prototype
// functions. Constructing a RegExp, or calling test, exec or toString, throws.
Atom RegExp_iinit(RegExpObject* receiver, Atom pattern, Atom flags, MethodEnv* env)
{
    throwNotImplemented("RegExp_iinit");
}

bool RegExp_GS3_test(RegExpObject* receiver, String* s, MethodEnv* env)
{
    throwNotImplemented("RegExp_GS3_test");
}

String* RegExp_closure_toString(Atom receiver, MethodEnv* env)
{
    throwNotImplemented("RegExp_closure_toString");
}

// Takes the receiver and the argument as atoms, since a prototype function can be called on any
// value; RegExp_GS3_test instead gets a typed object and string.
Atom RegExp_closure_exec(Atom receiver, Atom s, MethodEnv* env)
{
    throwNotImplemented("RegExp_closure_exec");
}

bool RegExp_closure_test(Atom receiver, Atom s, MethodEnv* env)
{
    throwNotImplemented("RegExp_closure_test");
}

Atom RegExp_cinit(RegExpClass* receiver, MethodEnv* env)
{
    // Class constants are passed as atoms, so the integer 1 is tagged first.
    setClassConstant(env, receiver, "length", AvmCore::intToAtom(1));
    ScriptObject* prototype = receiver->prototypePtr();
    installPrototypeFunction(env, prototype, "toString", methodIndex_RegExp_closure_toString);
    installPrototypeFunction(env, prototype, "exec", methodIndex_RegExp_closure_exec);
    installPrototypeFunction(env, prototype, "test", methodIndex_RegExp_closure_test);
    // Stays last, so that it sees the three functions installed above; a new one belongs before
    // it.
    dontEnumPrototype(prototype);
    return undefinedAtom;
}

Atom RegExp_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    // The class initializer runs inside this call, before the class is stored in the global's
    // slot, so it must work from its receiver.
    createScriptClass(env, receiver, classIndex_RegExp, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
