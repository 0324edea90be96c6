// The compiled methods of the core library's script Empty.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"

namespace pondrak::corelib {

Atom Empty_script_init(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

} // namespace pondrak::corelib
