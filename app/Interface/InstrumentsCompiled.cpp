// The controller's operations of one area: the hand-held instruments: freezer, igniter, pH panel,
// thermometer, glass rod and dropper.
// Each raises error 1001 naming itself until the area is built.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

Atom iPan_d_frz(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_frz"); }
Atom iPan_d_ign(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_ign"); }
Atom iPan_d_gr(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_gr"); }
Atom iPan_d_dt(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_dt"); }
Atom iPan_d_dr(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_dr"); }
Atom iPan_d_ph(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_ph"); }
Atom iPan_stopDr2(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.stopDr2"); }

} // namespace pondrak::labblock
