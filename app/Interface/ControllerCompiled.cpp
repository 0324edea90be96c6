// The controller's start-up: construction, the panel's fade in and out, zoom requests passed to
// the magnifier, the dropper tool, the achievement pop-up and sharing.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

Atom iPan_iinit(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.iinit"); }
Atom iPan_iStart(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.iStart"); }
Atom iPan_starter(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.starter"); }
Atom iPan_pFade(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.pFade"); }
Atom iPan_fade(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.fade"); }
Atom iPan_fade_in(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.fade_in"); }
Atom iPan_fade_out(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.fade_out"); }
Atom iPan_iActivate(ScriptObject*, bool, MethodEnv* env) { throwNotBuilt(env, "iPan.iActivate"); }
Atom iPan_btnSetShow(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.btnSetShow"); }
Atom iPan_btnSetHide(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.btnSetHide"); }
Atom iPan_iViewer(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.iViewer"); }
Atom iPan_iZoomTo(ScriptObject*, Atom, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.iZoomTo"); }
Atom iPan_iZoomTo2(ScriptObject*, Atom, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.iZoomTo2"); }
Atom iPan_iDisZoom(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.iDisZoom"); }
Atom iPan_iStopByExp(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.iStopByExp"); }
Atom iPan_pCreateDropper(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.pCreateDropper"); }
Atom iPan_pAchPlay(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.pAchPlay"); }
Atom iPan_private_createshow(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.createshow"); }
Atom iPan_private_createmove(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.createmove"); }
Atom iPan_private_settraymove(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.settraymove"); }
double iPan_private_getAmount(ScriptObject*, String*, double, double, MethodEnv* env) { throwNotBuilt(env, "iPan.getAmount"); }
Atom iPan_private_doChemAdd(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.doChemAdd"); }
Atom iPan_private_d_fb(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_fb"); }
Atom iPan_private_d_tt(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_tt"); }
Atom iPan_private_d_email(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.d_email"); }
Atom iPan_private_UpSend(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.UpSend"); }
Atom iPan_private_upsendcomp(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.upsendcomp"); }
Atom iPan_private_onShortenComplete(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.onShortenComplete"); }
Atom iPan_private_openPage(ScriptObject*, String*, String*, ArrayObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.openPage"); }
Atom iPan_cinit(ClassClosure* receiver, MethodEnv*) { return undefinedAtom; }

} // namespace pondrak::labblock
