// The compiled methods of the small value classes (SmallValues.gs): their fields are private
// variables, set by the constructors and read by plain getters; the few setters with rules
// ignore values outside their choices.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"

#include <cmath>
#include <iterator>

namespace pondrak::playerlib {

namespace {

constexpr const char* kMicrophoneModes[] = { "fullDuplex", "halfDuplex", "headset", "speakerMute", "off" };
constexpr int32_t kShortEchoPath = 128;
constexpr int32_t kLongEchoPath = 256;
// Not yet known whether a voice is heard.
constexpr int32_t kVoiceUnknown = -1;
constexpr int32_t kUnsetSetting = -1;

Atom stringAtom(String* value)
{
    return value ? value->toAtom() : nullStringAtom;
}

int32_t intVariable(ScriptObject* object, const char* name, MethodEnv* env)
{
    return int32_t(env->toplevel()->core()->atomToNumber(pondrak::privateField(object, name)));
}

} // namespace

void makeSmallValueClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    for (uint32_t index : { classIndex_glimt_media_MicrophoneEnhancedOptions, classIndex_glimt_media_VideoStreamSettings,
             classIndex_glimt_desktop_Updater, classIndex_glimt_html_HTMLHistoryItem,
             classIndex_glimt_html_HTMLWindowCreateOptions, classIndex_glimt_html_HTMLHost })
        maker.make(index, object);
}

// --- MicrophoneEnhancedOptions

Atom glimt_media_MicrophoneEnhancedOptions_iinit(ScriptObject* receiver, MethodEnv* env)
{
    pondrak::setPrivateField(receiver, "m_mode", env->toplevel()->core()->internConstantStringLatin1(kMicrophoneModes[0])->toAtom());
    pondrak::setPrivateField(receiver, "m_echoPath", AvmCore::intToAtom(kShortEchoPath));
    pondrak::setPrivateField(receiver, "m_nlp", trueAtom);
    pondrak::setPrivateField(receiver, "m_isVoiceDetected", AvmCore::intToAtom(kVoiceUnknown));
    return undefinedAtom;
}

String* glimt_media_MicrophoneEnhancedOptions_get_mode(ScriptObject* receiver, MethodEnv*)
{
    return pondrak::stringField(receiver, "m_mode");
}

// Only the five modes, compared exactly.
Atom glimt_media_MicrophoneEnhancedOptions_set_mode(ScriptObject* receiver, String* value, MethodEnv*)
{
    for (const char* mode : kMicrophoneModes) {
        if (value && value->equalsLatin1(mode))
            pondrak::setPrivateField(receiver, "m_mode", value->toAtom());
    }
    return undefinedAtom;
}

int32_t glimt_media_MicrophoneEnhancedOptions_get_echoPath(ScriptObject* receiver, MethodEnv* env)
{
    return intVariable(receiver, "m_echoPath", env);
}

Atom glimt_media_MicrophoneEnhancedOptions_set_echoPath(ScriptObject* receiver, int32_t value, MethodEnv*)
{
    if (value == kShortEchoPath || value == kLongEchoPath)
        pondrak::setPrivateField(receiver, "m_echoPath", AvmCore::intToAtom(value));
    return undefinedAtom;
}

bool glimt_media_MicrophoneEnhancedOptions_get_nonLinearProcessing(ScriptObject* receiver, MethodEnv*)
{
    return pondrak::booleanField(receiver, "m_nlp");
}

Atom glimt_media_MicrophoneEnhancedOptions_set_nonLinearProcessing(ScriptObject* receiver, bool value, MethodEnv*)
{
    pondrak::setPrivateField(receiver, "m_nlp", booleanAtom(value));
    return undefinedAtom;
}

bool glimt_media_MicrophoneEnhancedOptions_get_autoGain(ScriptObject*, MethodEnv*)
{
    return false;
}

Atom glimt_media_MicrophoneEnhancedOptions_set_autoGain(ScriptObject*, bool, MethodEnv*)
{
    return undefinedAtom;
}

int32_t glimt_media_MicrophoneEnhancedOptions_get_isVoiceDetected(ScriptObject* receiver, MethodEnv* env)
{
    return intVariable(receiver, "m_isVoiceDetected", env);
}

Atom glimt_media_MicrophoneEnhancedOptions_set_isVoiceDetected(ScriptObject* receiver, int32_t value, MethodEnv*)
{
    pondrak::setPrivateField(receiver, "m_isVoiceDetected", AvmCore::intToAtom(value));
    return undefinedAtom;
}

// --- VideoStreamSettings

Atom glimt_media_VideoStreamSettings_iinit(ScriptObject* receiver, MethodEnv* env)
{
    for (const char* name : { "m_height", "m_width", "m_bandwidth", "m_quality", "m_keyFrameInterval" })
        pondrak::setPrivateField(receiver, name, AvmCore::intToAtom(kUnsetSetting));
    pondrak::setPrivateField(receiver, "m_fps", env->toplevel()->core()->doubleToAtom(kUnsetSetting));
    return undefinedAtom;
}

String* glimt_media_VideoStreamSettings_get_codec(ScriptObject*, MethodEnv* env)
{
    return env->toplevel()->core()->internConstantStringLatin1("Sorenson");
}

// --- Updater

bool glimt_desktop_Updater_static_get_isSupported(ClassClosure*, MethodEnv*)
{
    return false;
}

Atom glimt_desktop_Updater_update(ScriptObject*, Atom, String*, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    Atom argv[] = { nullObjectAtom, core->internStringLatin1("This method is not supported in this profile.")->toAtom(),
        AvmCore::intToAtom(0) };
    core->throwAtom(env->toplevel()->builtinClass(BuiltinClassId::IllegalOperationError)->construct(2, argv));
}

// --- HTMLHistoryItem, HTMLWindowCreateOptions, HTMLHost

Atom glimt_html_HTMLHistoryItem_iinit(
    ScriptObject* receiver, String* url, String* originalUrl, bool isPost, String* title, MethodEnv*)
{
    pondrak::setPrivateField(receiver, "_url", stringAtom(url));
    pondrak::setPrivateField(receiver, "_originalUrl", stringAtom(originalUrl));
    pondrak::setPrivateField(receiver, "_isPost", booleanAtom(isPost));
    pondrak::setPrivateField(receiver, "_title", stringAtom(title));
    return undefinedAtom;
}

// The window's place and size are left to the host (NaN); its scroll bars show.
Atom glimt_html_HTMLWindowCreateOptions_iinit(ScriptObject* receiver, MethodEnv* env)
{
    for (const char* name : { "x", "y", "width", "height" })
        pondrak::setPrivateField(receiver, name, env->toplevel()->core()->doubleToAtom(std::nan("")));
    pondrak::setPrivateField(receiver, "scrollBarsVisible", trueAtom);
    return undefinedAtom;
}

Atom glimt_html_HTMLHost_iinit(ScriptObject*, bool, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLHost_windowClose(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLHost_windowFocus(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLHost_windowBlur(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLHost_updateLocation(ScriptObject*, String*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLHost_updateStatus(ScriptObject*, String*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLHost_updateTitle(ScriptObject*, String*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLHost_get_windowRect(ScriptObject*, MethodEnv*)
{
    return nullObjectAtom;
}

Atom glimt_html_HTMLHost_set_windowRect(ScriptObject*, Atom, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLHost_createWindow(ScriptObject*, ScriptObject*, MethodEnv*)
{
    return nullObjectAtom;
}

Atom glimt_html_HTMLHost_get_htmlLoader(ScriptObject*, MethodEnv*)
{
    return nullObjectAtom;
}

} // namespace pondrak::playerlib
