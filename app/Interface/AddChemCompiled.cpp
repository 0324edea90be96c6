// The controller adding a substance to a vessel.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

Atom iPan_AddChem(ScriptObject*, Atom, Atom, Atom, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.AddChem"); }

} // namespace pondrak::labblock
