// The compiled methods of the core library's script Net.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"

namespace pondrak::corelib {

Atom Net_script_init(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

} // namespace pondrak::corelib
