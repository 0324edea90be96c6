// The controller's operations of one area: the label button and the lab menu's closing and settings
// relays.
// Each raises error 1001 naming itself until the area is built.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

Atom iPan_d_label(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_label"); }
Atom iPan_d_labelloop(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_labelloop"); }
Atom iPan_dShowLabel(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.dShowLabel"); }
Atom iPan_d_labelmu(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_labelmu"); }
Atom iPan_d_atmset(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_atmset"); }
Atom iPan_d_quit(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_quit"); }

} // namespace pondrak::labblock
