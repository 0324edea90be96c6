// The compiled methods of the core library's script ObjectInput.gs.

#include "abc/corelib.h"

#include "vm/natives/NotImplemented.h"

namespace pondrak::corelib {

Atom glimt_utils_ObjectInput_iinit(ObjectInputObject* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_ObjectInput_iinit");
}

Atom glimt_utils_ObjectInput_cinit(ObjectInputClass* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_ObjectInput_cinit");
}

Atom ObjectInput_script_init(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("ObjectInput_script_init");
}

} // namespace pondrak::corelib
