// The controller's operations of one area: wiping up after an explosion and clearing the bench.
// Each raises error 1001 naming itself until the area is built.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

Atom iPan_doExp(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.doExp"); }
Atom iPan_private_cleandown(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.cleandown"); }
Atom iPan_private_cleanmove(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.cleanmove"); }
Atom iPan_private_cleanup(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.cleanup"); }
Atom iPan_Clean(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.Clean"); }

} // namespace pondrak::labblock
