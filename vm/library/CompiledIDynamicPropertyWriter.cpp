// The compiled methods of the core library's script IDynamicPropertyWriter.gs.

#include "abc/corelib.h"

#include "vm/natives/NotImplemented.h"

namespace pondrak::corelib {

Atom glimt_net_IDynamicPropertyWriter_cinit(ClassClosure* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_net_IDynamicPropertyWriter_cinit");
}

Atom IDynamicPropertyWriter_script_init(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("IDynamicPropertyWriter_script_init");
}

} // namespace pondrak::corelib
