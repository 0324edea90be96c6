// The controller's create menu: the pull-down from the icon bar and its dismissal, closing the
// menu, the equipment strip, apparatus creation, report entries and kind counters.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

Atom iPan_add_Device(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.add_Device"); }
Atom iPan_add_Sub(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.add_Sub"); }
Atom iPan_add_Tool(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.add_Tool"); }
Atom iPan_move_Device(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.move_Device"); }
Atom iPan_move_Sub(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.move_Sub"); }
Atom iPan_move_Tool(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.move_Tool"); }
Atom iPan_up_Device(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.up_Device"); }
Atom iPan_up_Sub(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.up_Sub"); }
Atom iPan_up_Tool(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.up_Tool"); }
Atom iPan_doblack1(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.doblack1"); }
Atom iPan_doblack2(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.doblack2"); }
Atom iPan_closeCreate(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.closeCreate"); }
Atom iPan_doCreate(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.doCreate"); }
Atom iPan_doCreatetool(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.doCreatetool"); }
Atom iPan_doAddChem(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.doAddChem"); }
Atom iPan_eCD(ScriptObject*, double, MethodEnv* env) { throwNotBuilt(env, "iPan.eCD"); }
Atom iPan_createhide(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.createhide"); }
Atom iPan_setmd(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.setmd"); }
Atom iPan_setmm(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.setmm"); }
Atom iPan_setmu(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.setmu"); }
Atom iPan_pCreate(ScriptObject*, Atom, Atom, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.pCreate"); }
Atom iPan_iSet(ScriptObject*, String*, MethodEnv* env) { throwNotBuilt(env, "iPan.iSet"); }
Atom iPan_iReset(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.iReset"); }
Atom iPan_ReportDevice(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.ReportDevice"); }
Atom iPan_ReportSub(ScriptObject*, Atom, Atom, Atom, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.ReportSub"); }
Atom iPan_iRollingAdd(ScriptObject*, String*, MethodEnv* env) { throwNotBuilt(env, "iPan.iRollingAdd"); }
Atom iPan_iRollingClear(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.iRollingClear"); }

} // namespace pondrak::labblock
