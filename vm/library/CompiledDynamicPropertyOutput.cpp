// The compiled methods of the core library's script DynamicPropertyOutput.gs.

#include "abc/corelib.h"

#include "vm/natives/NotImplemented.h"

namespace pondrak::corelib {

Atom glimt_net_DynamicPropertyOutput_iinit(DynamicPropertyOutputObject* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_net_DynamicPropertyOutput_iinit");
}

Atom glimt_net_DynamicPropertyOutput_cinit(DynamicPropertyOutputClass* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_net_DynamicPropertyOutput_cinit");
}

Atom DynamicPropertyOutput_script_init(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("DynamicPropertyOutput_script_init");
}

} // namespace pondrak::corelib
