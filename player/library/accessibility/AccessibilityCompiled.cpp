// The compiled methods of glimt.accessibility's Accessibility: no assistive technology listens
// to this player, so it reports itself inactive and refuses what would be sent to one.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {

namespace {

[[noreturn]] void throwNotAvailableNow(MethodEnv* env)
{
    playerCore(env)->throwFormattedError(BuiltinClassId::IllegalOperationError, player::kFeatureUnavailableNowError, {});
}

} // namespace

void makeAccessibilityClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_accessibility_Accessibility, builtinClassOf(maker.env(), BuiltinClassId::Object));
}

// A worker has no display of its own to describe: its updates are dropped without a word.
Atom glimt_accessibility_Accessibility_static_updateProperties(ClassClosure*, MethodEnv* env)
{
    if (!playerCore(env)->isWorkerCore())
        throwNotAvailableNow(env);
    return undefinedAtom;
}

Atom glimt_accessibility_Accessibility_static_sendEvent(
    ClassClosure*, ScriptObject*, uint32_t, uint32_t, bool, MethodEnv* env)
{
    throwNotAvailableNow(env);
}

} // namespace pondrak::playerlib
