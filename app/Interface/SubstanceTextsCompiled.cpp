// The controller's operations of one area: substance texts: formulas of names, the note tab and
// localised tags.
// Each raises error 1001 naming itself until the area is built.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

String* iPan_getFml(ScriptObject*, String*, MethodEnv* env) { throwNotBuilt(env, "iPan.getFml"); }
double iPan_getFmlNumber(ScriptObject*, String*, MethodEnv* env) { throwNotBuilt(env, "iPan.getFmlNumber"); }
String* iPan_private_getCompFml(ScriptObject*, String*, MethodEnv* env) { throwNotBuilt(env, "iPan.getCompFml"); }
Atom iPan_showDetail(ScriptObject*, String*, Atom, Atom, MethodEnv* env) { throwNotBuilt(env, "iPan.showDetail"); }
String* iPan_localTag(ScriptObject*, String*, MethodEnv* env) { throwNotBuilt(env, "iPan.localTag"); }

} // namespace pondrak::labblock
