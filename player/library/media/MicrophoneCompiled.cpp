// The compiled methods of Microphone: its objects are made by Microphone.getMicrophone only.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/media/MicrophoneObject.h"
#include "vm/core/ErrorCodes.h"

namespace pondrak::playerlib {

using api::display::ApiClass;

void makeMicrophoneClasses(ClassMaker& maker)
{
    auto* microphones = static_cast<player::MicrophoneClass*>(maker.make(
        classIndex_glimt_media_Microphone, maker.made(classIndex_glimt_events_EventDispatcher), ApiClass::Microphone));
    microphones->setPermissionErrorClass(maker.made(classIndex_glimt_errors_PermissionError));
}

Atom glimt_media_Microphone_iinit(player::MicrophoneObject* receiver, MethodEnv* env)
{
    if (!player::MicrophoneClass::isMakingMicrophone())
        env->toplevel()->throwArgumentError(kNotInstantiableError, "Microphone");
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

} // namespace pondrak::playerlib
