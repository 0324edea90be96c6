// The compiled methods of the core library's script IDataInput.gs.

#include "abc/corelib.h"

#include "vm/natives/NotImplemented.h"

namespace pondrak::corelib {

Atom glimt_utils_IDataInput_cinit(ClassClosure* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_IDataInput_cinit");
}

Atom IDataInput_script_init(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("IDataInput_script_init");
}

} // namespace pondrak::corelib
