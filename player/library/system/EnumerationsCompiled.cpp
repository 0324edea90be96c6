// The constant classes of the system, media, desktop and HTML packages (Enumerations.gs): their
// constructors and class initialisers do nothing beyond the Object constructor; the constants
// are the declarations' values.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {

void makeEnumerationClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    maker.make(classIndex_glimt_system_ImageDecodingPolicy, object);
    maker.make(classIndex_glimt_system_ApplicationInstallerMode, object);
    maker.make(classIndex_glimt_system_SecurityPrivilege, object);
    maker.make(classIndex_glimt_system_SecurityPanel, object);
    maker.make(classIndex_glimt_system_TouchscreenType, object);
    maker.make(classIndex_glimt_system_IMEConversionMode, object);
    maker.make(classIndex_glimt_media_AudioDecoder, object);
    maker.make(classIndex_glimt_media_AudioPlaybackMode, object);
    maker.make(classIndex_glimt_media_CameraPosition, object);
    maker.make(classIndex_glimt_media_H264Level, object);
    maker.make(classIndex_glimt_media_H264Profile, object);
    maker.make(classIndex_glimt_media_MicrophoneEnhancedMode, object);
    maker.make(classIndex_glimt_media_StageVideoAvailability, object);
    maker.make(classIndex_glimt_media_StageVideoAvailabilityReason, object);
    maker.make(classIndex_glimt_media_VideoStatus, object);
    maker.make(classIndex_glimt_media_VideoCodec, object);
    maker.make(classIndex_glimt_media_SoundCodec, object);
    maker.make(classIndex_glimt_desktop_SystemIdleMode, object);
    maker.make(classIndex_glimt_desktop_InvokeEventReason, object);
    maker.make(classIndex_glimt_desktop_NotificationType, object);
    maker.make(classIndex_glimt_html_HTMLZKTCapability, object);
    maker.make(classIndex_glimt_html_HTMLPDFCapability, object);
}

Atom glimt_system_ImageDecodingPolicy_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_system_ApplicationInstallerMode_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_system_SecurityPrivilege_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_system_SecurityPanel_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_system_TouchscreenType_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_system_IMEConversionMode_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_media_AudioDecoder_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_media_AudioPlaybackMode_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_media_CameraPosition_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_media_H264Level_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_media_H264Profile_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_media_MicrophoneEnhancedMode_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_media_StageVideoAvailability_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_media_StageVideoAvailabilityReason_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_media_VideoStatus_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_media_VideoCodec_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_media_SoundCodec_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_desktop_SystemIdleMode_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_desktop_InvokeEventReason_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_desktop_NotificationType_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLZKTCapability_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLPDFCapability_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

} // namespace pondrak::playerlib
