// The compiled methods of Camera: its objects are made by Camera.getCamera only.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/media/CameraObject.h"
#include "vm/core/ErrorCodes.h"

namespace pondrak::playerlib {

using api::display::ApiClass;

void makeCameraClasses(ClassMaker& maker)
{
    auto* cameras = static_cast<player::CameraClass*>(
        maker.make(classIndex_glimt_media_Camera, maker.made(classIndex_glimt_events_EventDispatcher), ApiClass::Camera));
    cameras->setPermissionErrorClass(maker.made(classIndex_glimt_errors_PermissionError));
}

Atom glimt_media_Camera_iinit(player::CameraObject* receiver, MethodEnv* env)
{
    if (!player::CameraClass::isMakingCamera())
        env->toplevel()->throwArgumentError(kNotInstantiableError, "Camera");
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

} // namespace pondrak::playerlib
