// The compiled methods of glimt.media's camera roll and media promise classes: constructors,
// the promise's opening and closing of its stream, and the making of the classes.

#include "player/library/media/CameraRollObjects.h"
#include "player/library/media/CameraUIObjects.h"

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {

using player::CameraRollBrowseOptionsClass;
using player::CameraRollBrowseOptionsObject;
using player::CameraRollClass;
using player::CameraRollObject;
using player::InputMediaStreamClass;
using player::InputMediaStreamObject;
using player::MediaPromiseClass;
using player::MediaPromiseObject;

// The order matters: EventDispatcher and PermissionError are fetched with made, so they must have
// been made earlier, while the promise and stream classes are made here before setMadeClasses can
// pass them on. CameraRoll is made before those two, which is why it receives them afterwards
// rather than at its creation. CameraUI is given the same promise and stream classes.
void makeCameraRollClasses(ClassMaker& maker)
{
    ClassClosure* dispatcher = maker.made(classIndex_glimt_events_EventDispatcher);
    auto* cameraRoll = static_cast<CameraRollClass*>(maker.make(classIndex_glimt_media_CameraRoll, dispatcher));
    maker.make(classIndex_glimt_media_CameraRollBrowseOptions, dispatcher);
    ClassClosure* promise = maker.make(classIndex_glimt_media_MediaPromise, dispatcher);
    ClassClosure* stream = maker.make(classIndex_glimt_media_InputMediaStream, dispatcher);
    cameraRoll->setMadeClasses(maker.made(classIndex_glimt_errors_PermissionError), promise, stream);
    maker.make(classIndex_glimt_media_MediaType, builtinClassOf(maker.env(), BuiltinClassId::Object));
    auto* cameraUI = static_cast<player::CameraUIClass*>(maker.make(classIndex_glimt_media_CameraUI, dispatcher));
    cameraUI->setMadeClasses(maker.made(classIndex_glimt_errors_PermissionError), promise, stream);
}

// The dispatcher part is set up first, then checkConstruction raises a script error in a worker or
// outside the application sandbox, so a refused script never receives the object.
Atom glimt_media_CameraRoll_iinit(CameraRollObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    receiver->checkConstruction();
    return undefinedAtom;
}

// Like CameraRoll's constructor, but the check behind it looks at the sandbox alone and does not
// ask whether a worker is running.
Atom glimt_media_CameraRollBrowseOptions_iinit(CameraRollBrowseOptionsObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    receiver->checkConstruction();
    return undefinedAtom;
}

Atom glimt_media_MediaPromise_iinit(MediaPromiseObject* receiver, MethodEnv* env)
{
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

// The stream, opened, for an image; null for a file's promise.
Atom glimt_media_MediaPromise_open(MediaPromiseObject* receiver, MethodEnv*)
{
    // The promise holds one stream, so a repeated call opens and returns that same object, not a
    // new one.
    InputMediaStreamObject* stream = receiver->getMediaStreamObject();
    if (!stream)
        return nullObjectAtom;
    stream->open();
    return stream->toAtom();
}

Atom glimt_media_MediaPromise_close(MediaPromiseObject* receiver, MethodEnv*)
{
    // A file's promise has no stream, and closing it does nothing.
    if (InputMediaStreamObject* stream = receiver->getMediaStreamObject())
        stream->close();
    return undefinedAtom;
}

// Asks the same question as open: true exactly when open would return a stream rather than null.
bool glimt_media_MediaPromise_get_isAsync(MediaPromiseObject* receiver, MethodEnv*)
{
    return receiver->getMediaStreamObject() != nullptr;
}

Atom glimt_media_InputMediaStream_iinit(InputMediaStreamObject* receiver, MethodEnv* env)
{
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

// --- CameraUI

Atom glimt_media_MediaType_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_media_CameraUI_iinit(player::CameraUIObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    receiver->construct();
    return undefinedAtom;
}

// Only the two media types; the comparison is by content.
Atom glimt_media_CameraUI_launch(player::CameraUIObject* receiver, String* requestedMediaType, MethodEnv* env)
{
    // The null test comes first because equalsLatin1 is called through the pointer. The throw
    // leaves the method, so internalLaunch only ever sees "image" or "video".
    if (!requestedMediaType || (!requestedMediaType->equalsLatin1("image") && !requestedMediaType->equalsLatin1("video")))
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    receiver->internalLaunch(requestedMediaType);
    return undefinedAtom;
}

} // namespace pondrak::playerlib
