// The compiled methods of the core library's script IDataOutput.gs.

#include "abc/corelib.h"

#include "vm/natives/NotImplemented.h"

namespace pondrak::corelib {

Atom glimt_utils_IDataOutput_cinit(ClassClosure* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_IDataOutput_cinit");
}

Atom IDataOutput_script_init(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("IDataOutput_script_init");
}

} // namespace pondrak::corelib
