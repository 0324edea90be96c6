// The compiled methods of the core library's script ObjectOutput.gs.

#include "abc/corelib.h"

#include "vm/natives/NotImplemented.h"

namespace pondrak::corelib {

Atom glimt_utils_ObjectOutput_iinit(ObjectOutputObject* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_ObjectOutput_iinit");
}

Atom glimt_utils_ObjectOutput_cinit(ObjectOutputClass* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_ObjectOutput_cinit");
}

Atom ObjectOutput_script_init(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("ObjectOutput_script_init");
}

} // namespace pondrak::corelib
