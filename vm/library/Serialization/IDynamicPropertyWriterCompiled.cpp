// The compiled methods of the core library's script IDynamicPropertyWriter.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"

#include "vm/library/CompiledSupport.h"

namespace pondrak::corelib {

Atom IDynamicPropertyWriter_script_init(ScriptObject* receiver, MethodEnv* env)
{
    // An interface has no base class and captures the global object alone.
    createScriptClass(env, receiver, classIndex_glimt_net_IDynamicPropertyWriter, nullptr);
    return undefinedAtom;
}

} // namespace pondrak::corelib
