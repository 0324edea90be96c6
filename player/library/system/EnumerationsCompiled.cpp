// The constant classes of the system, media, desktop and HTML packages (Enumerations.gs): their
// constructors and class initialisers do nothing beyond the Object constructor; the constants
// are the declarations' values.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {

// Registers the constant-holding classes with the class maker, each under its own class index and
// directly below Object. No call uses the result of another, so none of these classes relies on a
// sibling having been made before it.
void makeEnumerationClasses(ClassMaker& maker)
{
    // Looked up once in the maker's environment and shared as the base of all the classes below.
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    // The index ties the entry to its declaration, so a new constant class needs its own call
    // here. One that extended a player class would take its base from maker.made, as StageCapture
    // does, and would have to come after that base.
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

} // namespace pondrak::playerlib
