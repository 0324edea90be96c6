// The compiled methods of the host commands (HostCommand.gs): a command goes to the host as
// "VQCommand:" and its name, with its arguments. Only application content, or content that may
// script the page the player sits in, sends commands, and "exec" (a program of the host) never
// runs whoever asks.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/core/CorePlayerServices.h"
#include "player/library/LibrarySupport.h"
#include "player/library/external/ExternalInterfaceState.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"

#include <string>

namespace pondrak::playerlib {

namespace {

// Whether the caller may send the command; raises 2149 when it may not, and answers false for
// "exec", which is dropped.
bool mayCommandHost(String* command, MethodEnv* env)
{
    if (!command)
        env->toplevel()->throwNullArgumentError("command");
    if (command->equalsLatin1("exec"))
        return false;
    player::PlayerAvmCore* core = playerCore(env);
    player::SecurityContext* caller = core->callerSecurityContext();
    if (isApplicationOrRuntimeCaller(env) || player::mayScriptHostPage(caller))
        return true;
    String* url = caller ? core->newStringUTF8(reinterpret_cast<const uint8_t*>(caller->url().data()), int32_t(caller->url().size()))
                         : core->internConstantStringLatin1("<unknown>");
    core->throwFormattedError(BuiltinClassId::SecurityError, player::kHostCommandRefusedError,
        { url, core->internConstantStringLatin1("<unknown>"), core->internConstantStringLatin1("") });
}

void sendHostCommand(String* command, String* args, MethodEnv* env)
{
    if (!mayCommandHost(command, env))
        return;
    player::CorePlayerServices* services = playerCore(env)->corePlayer().services();
    if (!services)
        return;
    std::string name = "VQCommand:" + player::PlayerAvmCore::utf8(command);
    services->sendHostCommand(name.c_str(), args ? player::PlayerAvmCore::utf8(args).c_str() : nullptr);
}

} // namespace

void makeHostCommandClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_system_VQCommand, builtinClassOf(maker.env(), BuiltinClassId::Object));
}

Atom glimt_system_VQCommand_static_vqcommand(ClassClosure*, String* command, String* args, MethodEnv* env)
{
    sendHostCommand(command, args, env);
    return undefinedAtom;
}

Atom glimt_system_vqcommand(ScriptObject*, String* command, String* args, MethodEnv* env)
{
    sendHostCommand(command, args, env);
    return undefinedAtom;
}

} // namespace pondrak::playerlib
