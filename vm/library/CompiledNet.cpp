// The compiled methods of the core library's script Net.gs.

#include "abc/corelib.h"

#include "vm/natives/NotImplemented.h"

namespace pondrak::corelib {

Atom Net_script_init(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Net_script_init");
}

} // namespace pondrak::corelib
