// The compiled methods of the small value classes (SmallValues.gs): their fields are private
// variables that start from their declared values and are read by generated getters; the few
// setters with rules ignore values outside their choices.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace pondrak::playerlib {

namespace {

constexpr const char* kMicrophoneModes[] = { "fullDuplex", "halfDuplex", "headset", "speakerMute", "off" };
constexpr int32_t kShortEchoPath = 128;
constexpr int32_t kLongEchoPath = 256;
constexpr int32_t kUnsetSetting = -1;

Atom stringAtom(String* value)
{
    return value ? value->toAtom() : nullStringAtom;
}

} // namespace

void makeSmallValueClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    for (uint32_t index : { classIndex_glimt_media_MicrophoneEnhancedOptions, classIndex_glimt_media_VideoStreamSettings,
             classIndex_glimt_desktop_Updater, classIndex_glimt_html_HTMLHistoryItem,
             classIndex_glimt_html_HTMLWindowCreateOptions, classIndex_glimt_html_HTMLHost })
        maker.make(index, object);
    maker.make(classIndex_glimt_media_H264VideoStreamSettings, maker.made(classIndex_glimt_media_VideoStreamSettings));
}

// --- MicrophoneEnhancedOptions

// Only the five modes, compared exactly.
Atom glimt_media_MicrophoneEnhancedOptions_set_mode(ScriptObject* receiver, String* value, MethodEnv*)
{
    for (const char* mode : kMicrophoneModes) {
        if (value && value->equalsLatin1(mode))
            pondrak::setPrivateField(receiver, "m_mode", value->toAtom());
    }
    return undefinedAtom;
}

Atom glimt_media_MicrophoneEnhancedOptions_set_echoPath(ScriptObject* receiver, int32_t value, MethodEnv*)
{
    if (value == kShortEchoPath || value == kLongEchoPath)
        pondrak::setPrivateField(receiver, "m_echoPath", AvmCore::intToAtom(value));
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

// Width and height between 1 and 1920, the frame rate between 0 and 60 (not a number is 0);
// -1 leaves each unset.
Atom glimt_media_VideoStreamSettings_setMode(ScriptObject* receiver, int32_t width, int32_t height, double fps,
    MethodEnv* env)
{
    auto side = [](int32_t value) { return value == kUnsetSetting ? value : std::clamp(value, 1, 1920); };
    if (std::isnan(fps))
        fps = 0;
    if (fps < 0 && fps != kUnsetSetting)
        fps = 0;
    fps = std::min(fps, 60.0);
    pondrak::setPrivateField(receiver, "m_height", AvmCore::intToAtom(side(height)));
    pondrak::setPrivateField(receiver, "m_width", AvmCore::intToAtom(side(width)));
    pondrak::setPrivateField(receiver, "m_fps", env->toplevel()->core()->doubleToAtom(fps));
    return undefinedAtom;
}

// A negative bandwidth or quality other than -1 is 0; quality is at most 100.
Atom glimt_media_VideoStreamSettings_setQuality(ScriptObject* receiver, int32_t bandwidth, int32_t quality, MethodEnv*)
{
    auto atLeastZero = [](int32_t value) { return value < 0 && value != kUnsetSetting ? 0 : value; };
    pondrak::setPrivateField(receiver, "m_bandwidth", AvmCore::intToAtom(atLeastZero(bandwidth)));
    pondrak::setPrivateField(receiver, "m_quality", AvmCore::intToAtom(std::min(atLeastZero(quality), 100)));
    return undefinedAtom;
}

Atom glimt_media_VideoStreamSettings_setKeyFrameInterval(ScriptObject* receiver, int32_t keyFrameInterval, MethodEnv*)
{
    int32_t stored = keyFrameInterval == kUnsetSetting ? keyFrameInterval : std::clamp(keyFrameInterval, 1, 300);
    pondrak::setPrivateField(receiver, "m_keyFrameInterval", AvmCore::intToAtom(stored));
    return undefinedAtom;
}

// --- H264VideoStreamSettings

// The profile, in any case, is "baseline" or "main"; the level is one of the sixteen levels
// exactly ("1b" in any case). Either kept as given; ArgumentError 2008 names the first bad one
// and nothing is stored.
Atom glimt_media_H264VideoStreamSettings_setProfileLevel(ScriptObject* receiver, String* profile, String* level,
    MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    if (!profile || !level)
        toplevel->throwTypeError(kConvertNullError);
    static constexpr const char* kLevels[] = { "1", "1b", "1.1", "1.2", "1.3", "2", "2.1", "2.2", "3", "3.1", "3.2",
        "4", "4.1", "4.2", "5", "5.1" };
    String* lowerProfile = profile->toLowerCase();
    if (!lowerProfile->equalsLatin1("baseline") && !lowerProfile->equalsLatin1("main"))
        toplevel->throwArgumentError(kInvalidEnumValueError, "profile");
    bool known = level->toLowerCase()->equalsLatin1("1b");
    for (const char* name : kLevels)
        known = known || level->equalsLatin1(name);
    if (!known)
        toplevel->throwArgumentError(kInvalidEnumValueError, "level");
    pondrak::setPrivateField(receiver, "m_profile", profile->toAtom());
    pondrak::setPrivateField(receiver, "m_level", level->toAtom());
    return undefinedAtom;
}

// --- Updater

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
Atom glimt_html_HTMLHost_iinit(ScriptObject*, bool, MethodEnv*)
{
    return undefinedAtom;
}

} // namespace pondrak::playerlib
