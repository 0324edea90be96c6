// The controller's settings store and the lab menu's pages.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

Atom iPan_saveDesk(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.saveDesk"); }
Atom iPan_saveLabel(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.saveLabel"); }
Atom iPan_d_saveConfif(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.d_saveConfif"); }
Atom iPan_d_loadConfig(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.d_loadConfig"); }
Atom iPan_d_saveAct(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.d_saveAct"); }
bool iPan_Acted(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.Acted"); }
Atom iPan_d_saveAtm(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.d_saveAtm"); }
Atom iPan_d_loadAtm(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.d_loadAtm"); }
Atom iPan_private_SetSound(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.SetSound"); }
Atom iPan_d_stset(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_stset"); }
Atom iPan_d_reset(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_reset"); }
Atom iPan_d_store(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_store"); }
Atom iPan_d_load(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_load"); }
Atom iPan_d_share(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_share"); }
Atom iPan_d_atmbtn(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_atmbtn"); }

} // namespace pondrak::labblock
