// The compiled methods of the core library's script ObjectEncoding.gs.

#include "abc/corelib.h"

#include "vm/natives/NotImplemented.h"

namespace pondrak::corelib {

Atom glimt_net_ObjectEncoding_iinit(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_net_ObjectEncoding_iinit");
}

Atom glimt_net_ObjectEncoding_cinit(ObjectEncodingClass* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_net_ObjectEncoding_cinit");
}

Atom ObjectEncoding_script_init(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("ObjectEncoding_script_init");
}

} // namespace pondrak::corelib
