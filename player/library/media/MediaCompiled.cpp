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

void makeMediaClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_media_AudioDeviceManager, maker.made(classIndex_glimt_events_EventDispatcher));
}

} // namespace pondrak::playerlib
