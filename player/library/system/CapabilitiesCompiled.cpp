// The compiled methods of the player library's Capabilities: the player's fixed facts and the
// host's (the platform's preferred languages, the system from uname).

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/Capabilities.h"
#include "platform/Languages.h"
#include "player/globals/CTGlobals.h"
#include "player/core/PlayerPlatform.h"
#include "player/library/LibrarySupport.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"

#include <string>
#include <vector>

namespace pondrak::playerlib {

namespace {

// Answers the script-visible getters on the player and its host, each computed on call with
// nothing cached here. Values come from three places: literals, the player's globals and content
// version, and the platform's device facts and language list. String results pass through one
// helper that turns them into strings of the calling environment's core, while booleans and
// numbers go back as they are.
String* text(MethodEnv* env, const std::string& value)
{
    // Each byte becomes one character and reading stops at the first zero byte, so a value passed
    // here should be plain Latin-1; a UTF-8 "é" would come out as two characters.
    return env->toplevel()->core()->internStringLatin1(value.c_str());
}

} // namespace

bool glimt_system_Capabilities_static_get_avHardwareDisable(ClassClosure*, MethodEnv* env)
{
    return playerCore(env)->corePlayer().globals().isAVHardwareDisabled(false);
}

String* glimt_system_Capabilities_static_get_cpuArchitecture(ClassClosure*, MethodEnv* env)
{
    return text(env, "ARM");
}

bool glimt_system_Capabilities_static_get_isDebugger(ClassClosure*, MethodEnv* env)
{
    return playerCore(env)->corePlayer().globals().isDebuggingPlayer();
}

String* glimt_system_Capabilities_static_get_language(ClassClosure*, MethodEnv* env)
{
    // Reduces the same preference list that the languages getter returns whole to a single answer.
    return text(env, api::display::languageOfPreferred(platformPreferredLanguages()));
}

bool glimt_system_Capabilities_static_get_localFileReadDisable(ClassClosure*, MethodEnv* env)
{
    return playerCore(env)->corePlayer().globals().isLocalFileReadDisabled(false);
}

String* glimt_system_Capabilities_static_get_manufacturer(ClassClosure*, MethodEnv* env)
{
    // The answer is chosen by the content's version, so it can differ between contents in the same
    // player.
    return text(env, api::display::manufacturerFor(playerCore(env)->corePlayer().contentVersion()));
}

String* glimt_system_Capabilities_static_get_maxLevelIDC(ClassClosure*, MethodEnv* env)
{
    return text(env, "5.1");
}

String* glimt_system_Capabilities_static_get_os(ClassClosure*, MethodEnv* env)
{
    return text(env, api::display::hostOsDescription());
}

String* glimt_system_Capabilities_static_get_playerType(ClassClosure*, MethodEnv* env)
{
    return text(env, "Desktop");
}

String* glimt_system_Capabilities_static_get_screenColor(ClassClosure*, MethodEnv* env)
{
    return text(env, "color");
}

double glimt_system_Capabilities_static_get_screenDPI(ClassClosure*, MethodEnv* env)
{
    return deviceFactsOf(env).screenDPI;
}

double glimt_system_Capabilities_static_get_screenResolutionX(ClassClosure*, MethodEnv* env)
{
    return deviceFactsOf(env).screenResolutionX;
}

double glimt_system_Capabilities_static_get_screenResolutionY(ClassClosure*, MethodEnv* env)
{
    return deviceFactsOf(env).screenResolutionY;
}

String* glimt_system_Capabilities_static_get_touchscreenType(ClassClosure*, MethodEnv* env)
{
    // The device fact is a code, which is mapped to its script-side name before it becomes a
    // string.
    return text(env, player::touchscreenTypeName(deviceFactsOf(env).touchscreen));
}

String* glimt_system_Capabilities_static_get_version(ClassClosure*, MethodEnv* env)
{
    return text(env, "IOS 33,1,1,345");
}

ArrayObject* glimt_system_Capabilities_static_get_languages(ClassClosure*, MethodEnv* env)
{
    ArrayObject* languages = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    // Inserting at the current length appends, so the platform's order of preference is kept: the
    // first language goes to index 0, the second to index 1. An empty list leaves an empty Array,
    // not null.
    for (const std::string& language : platformPreferredLanguages())
        languages->insertAt(int32_t(languages->get_length()), text(env, language)->toAtom());
    return languages;
}

String* glimt_system_Capabilities_static_get_serverString(ClassClosure*, MethodEnv* env)
{
    // Built from the device facts and content version alone; the literals returned by the getters
    // above are not handed over, so editing one of them does not change this string by itself.
    return text(env,
        player::describePlatformCapabilities(deviceFactsOf(env), playerCore(env)->corePlayer().contentVersion()));
}

// Returns a copy fetched from the platform on every call, so separate getters may see different
// values if the platform's answer changes in between.
player::DeviceFacts deviceFactsOf(MethodEnv* env)
{
    return playerCore(env)->corePlayer().platform().deviceFacts();
}

} // namespace pondrak::playerlib
