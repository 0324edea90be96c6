// The compiled methods of Boolean.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinClasses.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Number/NumberScript.h"
#include "vm/library/internal/PrototypeFunctions.h"

namespace pondrak::corelib {

Atom Boolean_iinit(bool receiver, Atom value, MethodEnv* env)
{
    // The class object's construct converts the argument; the constructor only runs
    // Object's, which does nothing.
    return undefinedAtom;
}

String* Boolean_GS3_toString(bool receiver, MethodEnv* env)
{
    return receiver ? env->toplevel()->core()->strings().true_ : env->toplevel()->core()->strings().false_;
}

bool Boolean_GS3_valueOf(bool receiver, MethodEnv* env)
{
    return receiver;
}

// The prototype's functions check their receiver: the prototype itself reads as false, a
// value of another type raises TypeError 1004 naming the function.
String* Boolean_closure_toString(Atom receiver, MethodEnv* env)
{
    return NumberScript(numberClassOf(env))
        .prototypeToString(NumberScript::Kind::Boolean, receiver, prototypeAtomOf(env, BuiltinClassId::Boolean),
            undefinedAtom);
}

Atom Boolean_closure_valueOf(Atom receiver, MethodEnv* env)
{
    return NumberScript(numberClassOf(env))
        .prototypeValueOf(NumberScript::Kind::Boolean, receiver, prototypeAtomOf(env, BuiltinClassId::Boolean));
}

Atom Boolean_cinit(BooleanClass* receiver, MethodEnv* env)
{
    return initWrapperClass(env, receiver, integer(1),
        { { "toString", methodIndex_Boolean_closure_toString }, { "valueOf", methodIndex_Boolean_closure_valueOf } });
}

} // namespace pondrak::corelib
