// The compiled methods of the core library's script IDynamicPropertyOutput.gs.

#include "abc/corelib.h"

#include "vm/natives/NotImplemented.h"

namespace pondrak::corelib {

Atom glimt_net_IDynamicPropertyOutput_cinit(ClassClosure* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_net_IDynamicPropertyOutput_cinit");
}

Atom IDynamicPropertyOutput_script_init(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("IDynamicPropertyOutput_script_init");
}

} // namespace pondrak::corelib
