// The controller's substance shelf: listing by category and search, scrolling and taking a
// bottle.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

Atom iPan_pCD(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.pCD"); }
Atom iPan_rank1(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.rank1"); }
Atom iPan_rank2(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.rank2"); }
Atom iPan_rank3(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.rank3"); }
Atom iPan_rank4(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.rank4"); }
Atom iPan_rank7(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.rank7"); }
Atom iPan_rankSearch(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.rankSearch"); }
Atom iPan_private_initSearch(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.initSearch"); }
Atom iPan_private_hideSearch(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.hideSearch"); }
Atom iPan_pDrag(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.pDrag"); }
Atom iPan_private_pMove(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.pMove"); }
Atom iPan_pRel(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.pRel"); }
Atom iPan_traymove(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.traymove"); }
Atom iPan_private_iScroll(ScriptObject*, MethodEnv* env) { throwNotBuilt(env, "iPan.iScroll"); }
Atom iPan_cCreateTap(ScriptObject*, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.cCreateTap"); }

} // namespace pondrak::labblock
