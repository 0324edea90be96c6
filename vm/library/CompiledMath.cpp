// The compiled methods of the core library's script Math.gs.

#include "abc/corelib.h"

#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Math/MathNatives.h"

#include <cmath>

namespace pondrak::corelib {

Atom Math_iinit(ScriptObject* receiver, MethodEnv* env)
{
    // Only Object's constructor, which does nothing.
    return undefinedAtom;
}

Atom Math_cinit(MathClass* receiver, MethodEnv* env)
{
    setMathConstants(env, receiver);
    setClassConstant(env, receiver, "NegInfinity", -double(INFINITY));
    return undefinedAtom;
}

Atom Math_script_init(ScriptObject* receiver, MethodEnv* env)
{
    createScriptClass(env, receiver, classIndex_Math, builtinClassOf(env, BuiltinClassId::Object));
    return undefinedAtom;
}

} // namespace pondrak::corelib
