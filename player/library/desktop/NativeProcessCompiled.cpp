// The compiled methods of NativeProcess and NativeProcessStartupInfo: this device starts no
// other programs, so start refuses with Error 3219 and everything else is inert.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {

void makeNativeProcessClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_desktop_NativeProcess, maker.made(classIndex_glimt_events_EventDispatcher));
    maker.make(classIndex_glimt_desktop_NativeProcessStartupInfo, builtinClassOf(maker.env(), BuiltinClassId::Object));
}

Atom glimt_desktop_NativeProcess_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    return undefinedAtom;
}

// The startup information is not looked at: null is refused as a filled one is.
Atom glimt_desktop_NativeProcess_start(ScriptObject*, ScriptObject*, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    core->throwFormattedError(BuiltinClassId::Error, player::kNativeProcessNotStartedError,
        { core->internConstantStringLatin1("Not supported in current profile.") });
}

} // namespace pondrak::playerlib
