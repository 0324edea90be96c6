// The compiled methods of Camera: its objects are made by Camera.getCamera only.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "player/library/media/CameraObject.h"
#include "vm/core/ErrorCodes.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Vector/VectorNatives.h"


namespace pondrak::playerlib {

using api::display::ApiClass;

void makeCameraClasses(ClassMaker& maker)
{
    auto* cameras = static_cast<player::CameraClass*>(
        maker.make(classIndex_glimt_media_Camera, maker.made(classIndex_glimt_events_EventDispatcher), ApiClass::Camera));
    cameras->setPermissionErrorClass(maker.made(classIndex_glimt_errors_PermissionError));
}

Atom glimt_media_scanHardware(ScriptObject*, MethodEnv* env)
{
    static_cast<player::CameraClass*>(eventsOf(env).apiClass(ApiClass::Camera))->_scanHardware();
    return undefinedAtom;
}

Atom glimt_media_Camera_iinit(player::CameraObject* receiver, MethodEnv* env)
{
    if (!player::CameraClass::isMakingCamera())
        env->toplevel()->throwArgumentError(kNotInstantiableError, "Camera");
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

namespace {

// The permission, then the rectangle and the destination present.
void checkCopy(ScriptObject* rect, ScriptObject* destination, MethodEnv* env)
{
    static_cast<player::CameraClass*>(eventsOf(env).apiClass(ApiClass::Camera))->checkPermission();
    checkNotNull(rect, "rect", env);
    checkNotNull(destination, "destination", env);
}

} // namespace

// The front frame's pixels in the rectangle at the array's position, each in the array's byte
// order; the position moves past them. Nothing before the first frame, for an area outside the
// frame, or when the bytes would pass the array's largest length. Every check that may raise a
// script error comes before the copy, which keeps nothing with a destructor alive across it.
Atom glimt_media_Camera_copyToByteArray(player::CameraObject* receiver, ScriptObject* rect, Atom destination, MethodEnv* env)
{
    ScriptObject* object = api::display::objectOfAtom(destination);
    checkCopy(rect, object, env);
    auto* bytes = dynamic_cast<ByteArrayObject*>(object);
    if (!bytes)
        env->toplevel()->throwTypeError(kCheckTypeFailedError);
    foundation::SRECT edges = edgesOf(rect, env);
    uint32_t count = receiver->areaPixels(edges);
    auto& store = bytes->store();
    uint64_t end = uint64_t(store.position()) + 4 * uint64_t(count);
    if (!count || end > 0xFFFFFFFFull)
        return undefinedAtom;
    if (store.length() < end && store.setLength(uint32_t(end)) != bytes::ByteFault::None)
        env->toplevel()->throwMemoryError(kOutOfMemoryError);
    uint8_t* out = store.data() + store.position();
    bool bigEndian = store.endian() == bytes::Endian::Big;
    receiver->copyArea(edges, [&](uint32_t index, uint32_t pixel) {
        if (index >= count)
            return;
        for (int i = 0; i < 4; ++i)
            out[4 * index + uint32_t(i)] = uint8_t(pixel >> (bigEndian ? 24 - 8 * i : 8 * i));
    });
    store.setPosition(uint32_t(end));
    return undefinedAtom;
}

// The pixels from element 0 on; a shorter vector grows (a fixed one refuses as its length does),
// a longer one keeps its later elements.
Atom glimt_media_Camera_copyToVector(player::CameraObject* receiver, ScriptObject* rect, Atom destination, MethodEnv* env)
{
    ScriptObject* object = api::display::objectOfAtom(destination);
    checkCopy(rect, object, env);
    if (!object->traits()->isSubtypeOf(builtinClassOf(env, BuiltinClassId::VectorUint)->instanceTraits()))
        env->toplevel()->throwTypeError(kCheckTypeFailedError);
    auto* vector = static_cast<UIntVectorObject*>(object);
    foundation::SRECT edges = edgesOf(rect, env);
    uint32_t count = receiver->areaPixels(edges);
    if (!count)
        return undefinedAtom;
    if (vector->get_length() < count)
        vector->set_length(count);
    receiver->copyArea(edges, [&](uint32_t index, uint32_t pixel) {
        if (index < count)
            vector->setUintProperty(index, AvmCore::uintToAtom(pixel));
    });
    return undefinedAtom;
}

} // namespace pondrak::playerlib
