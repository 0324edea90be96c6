// The controller's operations of one area: dragging lids and connecting tubes from the equipment
// strip onto vessels.
// Each raises error 1001 naming itself until the area is built.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

Atom iPan_DragTube(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.DragTube"); }
Atom iPan_DragLid(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.DragLid"); }

} // namespace pondrak::labblock
