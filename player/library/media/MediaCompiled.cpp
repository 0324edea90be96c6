// The compiled methods of glimt.media.AudioDeviceManager: the platform lets no script choose
// the audio output device, so the class answers that it is not supported and has no instance.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"

namespace pondrak::playerlib {

Atom glimt_media_AudioDeviceManager_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    return undefinedAtom;
}

ScriptObject* glimt_media_AudioDeviceManager_static_getInstance(ClassClosure*, MethodEnv*)
{
    return nullptr;
}

bool glimt_media_AudioDeviceManager_static_get_isSupported(ClassClosure*, MethodEnv*)
{
    return false;
}

ArrayObject* glimt_media_AudioDeviceManager_get_deviceNames(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

int32_t glimt_media_AudioDeviceManager_get_selectedDeviceIndex(ScriptObject*, MethodEnv*)
{
    return 0;
}

Atom glimt_media_AudioDeviceManager_set_selectedDeviceIndex(ScriptObject*, int32_t, MethodEnv*)
{
    return undefinedAtom;
}

void makeMediaClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_media_AudioDeviceManager, maker.made(classIndex_glimt_events_EventDispatcher));
}

} // namespace pondrak::playerlib
