// The controller's operations whose areas are not built yet: substance texts, the label button,
// wiping up, the lid and tube drag, the hand-held instruments, clearing the bench and the lab
// menu's closing. Each raises error 1001 naming itself.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

// Every body here is a single call that hands throwNotBuilt the caller's MethodEnv and the
// operation's script-style name, so control leaves by the exception and no result is produced. The
// object and argument parameters are unnamed because nothing reads them, which means the outcome
// is the same for null, undefined or ordinary values. No function has a return statement although
// all have non-void results, so throwNotBuilt must not return normally: flowing off the end would
// be undefined behaviour. The functions share no state and can be called in any order.
String* iPan_getFml(ScriptObject*, String*, MethodEnv* env) { throwNotBuilt(env, "iPan.getFml"); }
double iPan_getFmlNumber(ScriptObject*, String*, MethodEnv* env) { throwNotBuilt(env, "iPan.getFmlNumber"); }
// The reported name drops the private_ part of the C++ name, so iPan_private_getCompFml is passed
// on as iPan.getCompFml.
String* iPan_private_getCompFml(ScriptObject*, String*, MethodEnv* env) { throwNotBuilt(env, "iPan.getCompFml"); }
Atom iPan_showDetail(ScriptObject*, String*, Atom, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.showDetail"); }
String* iPan_localTag(ScriptObject*, String*, MethodEnv* env) { throwNotBuilt(env, "iPan.localTag"); }
Atom iPan_d_label(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_label"); }
Atom iPan_d_labelloop(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_labelloop"); }
Atom iPan_dShowLabel(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.dShowLabel"); }
Atom iPan_d_labelmu(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_labelmu"); }
Atom iPan_doExp(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.doExp"); }
// The three private_ functions from here follow the same naming rule: this one reports
// iPan.cleandown, without the prefix.
Atom iPan_private_cleandown(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.cleandown"); }
Atom iPan_private_cleanmove(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.cleanmove"); }
Atom iPan_private_cleanup(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.cleanup"); }
Atom iPan_DragTube(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.DragTube"); }
Atom iPan_DragLid(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.DragLid"); }
Atom iPan_d_frz(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_frz"); }
Atom iPan_d_ign(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_ign"); }
Atom iPan_d_gr(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_gr"); }
Atom iPan_d_dt(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_dt"); }
Atom iPan_d_dr(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_dr"); }
Atom iPan_d_ph(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_ph"); }
Atom iPan_stopDr2(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.stopDr2"); }
// The name differs from iPan.cleanup above, and its capital C must stay for the error to identify
// this operation.
Atom iPan_Clean(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.Clean"); }
Atom iPan_d_ac(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_ac"); }
Atom iPan_d_atmset(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_atmset"); }
Atom iPan_d_quit(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_quit"); }

} // namespace pondrak::labblock
