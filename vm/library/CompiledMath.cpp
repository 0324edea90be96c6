// The compiled methods of the core library's script Math.gs.

#include "abc/corelib.h"

#include "vm/natives/NotImplemented.h"

namespace pondrak::corelib {

Atom Math_iinit(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Math_iinit");
}

Atom Math_cinit(MathClass* receiver, MethodEnv* env)
{
    throwNotImplemented("Math_cinit");
}

Atom Math_script_init(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Math_script_init");
}

} // namespace pondrak::corelib
