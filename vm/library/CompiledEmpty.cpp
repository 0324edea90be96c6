// The compiled methods of the core library's script Empty.gs.

#include "abc/corelib.h"

#include "vm/natives/NotImplemented.h"

namespace pondrak::corelib {

Atom Empty_script_init(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Empty_script_init");
}

} // namespace pondrak::corelib
