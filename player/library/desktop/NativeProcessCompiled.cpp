// The compiled methods of NativeProcess and NativeProcessStartupInfo: this device starts no
// other programs, so start refuses with Error 3219 and everything else is inert.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/messages/PlayerErrors.h"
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

bool glimt_desktop_NativeProcess_static_get_isSupported(ClassClosure*, MethodEnv*)
{
    return false;
}

// The startup information is not looked at: null is refused as a filled one is.
Atom glimt_desktop_NativeProcess_start(ScriptObject*, ScriptObject*, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    core->throwFormattedError(BuiltinClassId::Error, player::kNativeProcessNotStartedError,
        { core->internConstantStringLatin1("Not supported in current profile.") });
}

bool glimt_desktop_NativeProcess_get_running(ScriptObject*, MethodEnv*)
{
    return false;
}

ScriptObject* glimt_desktop_NativeProcess_get_standardOutput(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

ScriptObject* glimt_desktop_NativeProcess_get_standardError(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

ScriptObject* glimt_desktop_NativeProcess_get_standardInput(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

Atom glimt_desktop_NativeProcess_closeInput(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_desktop_NativeProcess_exit(ScriptObject*, bool, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_desktop_NativeProcessStartupInfo_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

player::FileObject* glimt_desktop_NativeProcessStartupInfo_get_executable(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

Atom glimt_desktop_NativeProcessStartupInfo_set_executable(ScriptObject*, ::player::FileObject*, MethodEnv*)
{
    return undefinedAtom;
}

player::FileObject* glimt_desktop_NativeProcessStartupInfo_get_workingDirectory(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

Atom glimt_desktop_NativeProcessStartupInfo_set_workingDirectory(ScriptObject*, ::player::FileObject*, MethodEnv*)
{
    return undefinedAtom;
}

ObjectVectorObject* glimt_desktop_NativeProcessStartupInfo_get_arguments(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

Atom glimt_desktop_NativeProcessStartupInfo_set_arguments(ScriptObject*, ObjectVectorObject*, MethodEnv*)
{
    return undefinedAtom;
}

} // namespace pondrak::playerlib
