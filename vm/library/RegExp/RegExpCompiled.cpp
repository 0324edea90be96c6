// The compiled methods of the core library's script RegExp.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/RegExp/RegExpNatives.h"

namespace pondrak::corelib {

Atom RegExp_cinit(RegExpClass* receiver, MethodEnv* env)
{
    setClassConstant(env, receiver, "length", AvmCore::intToAtom(1));
    ScriptObject* prototype = receiver->prototypePtr();
    installPrototypeFunction(env, prototype, "toString", methodIndex_RegExp_closure_toString);
    installPrototypeFunction(env, prototype, "exec", methodIndex_RegExp_closure_exec);
    installPrototypeFunction(env, prototype, "test", methodIndex_RegExp_closure_test);
    dontEnumPrototype(prototype);
    return undefinedAtom;
}

Atom RegExp_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_RegExp, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
