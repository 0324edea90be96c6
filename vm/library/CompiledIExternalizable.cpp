// The compiled methods of the core library's script IExternalizable.gs.

#include "abc/corelib.h"

#include "vm/natives/NotImplemented.h"

namespace pondrak::corelib {

Atom glimt_utils_IExternalizable_cinit(ClassClosure* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_IExternalizable_cinit");
}

Atom IExternalizable_script_init(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("IExternalizable_script_init");
}

} // namespace pondrak::corelib
