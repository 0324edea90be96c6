/*
 * Puts the device's camera screen behind a script object. construct has the player's component
 * factory make the screen with this object as its listener; launches and permission requests go
 * down through m_platform, and what the screen reports comes back through the private cameraUI
 * overrides as script events. Errors, cancels and taken media pass through inPlayer, because a
 * report may arrive when the player has not been entered. A picture is wrapped in a
 * MediaBufferSource and read through a new stream, while a file is handed on as texts.
 */
#include "player/library/media/CameraUIObjects.h"

#include "api/display/EventSystem.h"
#include "gc/EnterFrame.h"
#include "player/core/ComponentFactory.h"
#include "player/library/media/CameraRollObjects.h"
#include "player/library/media/MediaOperation.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/LoadEvents.h"
#include "vm/core/String.h"

#include <functional>
#include <new>

namespace player {

namespace {

// The collector's memory is taken first and the object is constructed in place in it. The cast of
// cls holds because createClassClosure passes this function to a CameraUIClass and nothing else
// uses it.
pondrak::ScriptObject* createCameraUI(pondrak::ClassClosure* cls)
{
    pondrak::Traits* traits = cls->instanceTraits();
    void* memory = pondrak::ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(CameraUIObject));
    return new (memory) CameraUIObject(traits, cls->prototypePtr(), static_cast<CameraUIClass*>(cls));
}

} // namespace

pondrak::ClassClosure* CameraUIClass::createClassClosure(pondrak::VTable* cvtable)
{
    ClassClosure* made = new (ClassClosure::allocClassObject(cvtable, sizeof(CameraUIClass)))
        CameraUIClass(cvtable, createCameraUI);
    made->createVanillaPrototype();
    return made;
}

bool CameraUIClass::get_isSupported()
{
    auto* core = static_cast<PlayerAvmCore*>(this->core());
    // The worker test comes first, so a worker core is not asked for its player or factory.
    return !core->isWorkerCore() && core->corePlayer().componentFactory().hasCameraUI();
}

pondrak::String* CameraUIClass::get_permissionStatus()
{
    auto* core = static_cast<PlayerAvmCore*>(this->core());
    if (core->isWorkerCore())
        return core->internStringLatin1("denied");
    std::string status = PlatformCameraUI::permissionStatus();
    return core->internStringLatin1(status.c_str());
}

CameraUIObject::CameraUIObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype, CameraUIClass* cls)
    : PlainObject(traits, prototype)
    , m_class(cls)
{
}

CameraUIObject::~CameraUIObject() = default;

PlayerAvmCore* CameraUIObject::playerCore() const
{
    return static_cast<PlayerAvmCore*>(core());
}

void CameraUIObject::construct()
{
    PlayerAvmCore& core = *playerCore();
    if (core.isWorkerCore())
        core.throwFormattedError(pondrak::BuiltinClassId::IllegalOperationError, kNotAvailableInContextError, {});
    CorePlayer& player = core.corePlayer();
    // The screen is made before the sandbox check, so an object refused there already owns
    // m_platform and gives it up with its own destruction.
    m_platform = player.componentFactory().createCameraUI(player.globals(), *this);
    checkApplicationSandbox(core);
}

void CameraUIObject::requestPermission()
{
    PlayerAvmCore& core = *playerCore();
    if (core.isWorkerCore())
        core.throwFormattedError(pondrak::BuiltinClassId::IllegalOperationError, kNotAvailableInContextError, {});
    if (!hasPlatform())
        return;
    // An answer that arrives inside the platform call finds the flag set and is dispatched before
    // this method returns. One that arrives after the flag is cleared is posted instead.
    m_requesting = true;
    m_platform->requestPermission();
    m_requesting = false;
}

bool CameraUIObject::hasPlatform()
{
    // Asks the factory about this owner's handle instead of testing m_platform, so a set pointer
    // alone does not let a call through.
    return playerCore()->corePlayer().componentFactory().hasComponentHandle(*this);
}

void CameraUIObject::internalLaunch(pondrak::String* mediaType)
{
    // Without a screen the call ends silently, before the permission is looked at: neither an
    // error nor an event comes of it.
    if (!hasPlatform())
        return;
    if (!PlatformCameraUI::permissionGranted())
        throwPermissionError(*playerCore(), m_class->permissionErrorClass(), "CameraUI");
    launchPlatform(mediaType);
}

// Apart from the throwing checks: the text lives in this frame only.
[[gnu::noinline]] void CameraUIObject::launchPlatform(pondrak::String* mediaType)
{
    // A null media type reaches the platform as empty text.
    m_platform->launch(mediaType ? PlayerAvmCore::utf8(mediaType) : std::string());
}

// The screen reports from inside a native (a launch's own answer) or from the platform's
// callbacks, which enter the player first.
void CameraUIObject::inPlayer(const std::function<void()>& dispatch)
{
    // Within an entered frame the dispatch runs directly; otherwise the player is entered around
    // it. Callers pass lambdas that capture their locals by reference, so dispatch has to finish
    // before this method returns.
    if (grumel::EnterFrame::current()) {
        dispatch();
        return;
    }
    playerCore()->corePlayer().enter(dispatch);
}

void CameraUIObject::cameraUIError(const char* text, int32_t errorID)
{
    inPlayer([&] {
        PlayerAvmCore& core = *playerCore();
        // The callback writes the arguments for the new event and returns how many it wrote, here
        // the text and then the ID.
        dispatchNewLoadEvent(core, this, api::display::ApiClass::ErrorEvent, "error", [&](pondrak::Atom* arguments) {
            arguments[0] = core.internStringLatin1(text)->toAtom();
            arguments[1] = pondrak::AvmCore::intToAtom(errorID);
            return 2;
        });
    });
}

void CameraUIObject::cameraUICancelled()
{
    inPlayer([&] { dispatchLoadEvent(*playerCore(), this, "cancel"); });
}

void CameraUIObject::cameraUIPermissionStatus(const std::string& status)
{
    if (m_requesting) {
        dispatchPermissionStatus(status);
        return;
    }
    // The operation keeps this object alive until the result runs and then ends itself. The status
    // is captured by value, since the caller's string may be gone by then.
    auto* operation = new MediaOperation<CameraUIObject>(*this);
    operation->postResult([status](CameraUIObject& target) { target.dispatchPermissionStatus(status); });
}

void CameraUIObject::dispatchPermissionStatus(const std::string& status)
{
    PlayerAvmCore& core = *playerCore();
    dispatchNewLoadEvent(core, this, api::display::ApiClass::PermissionEvent, "permissionStatus",
        [&](pondrak::Atom* arguments) {
            arguments[0] = core.internStringLatin1(status.c_str())->toAtom();
            return 1;
        });
}

// Returns whether a stream was made for the picture, not whether a listener used it. When none
// could be made, no "complete" is dispatched and the answer is false.
bool CameraUIObject::cameraUIPictureTaken(PictureFile picture)
{
    bool handed = false;
    inPlayer([&] {
        // The pixels are moved into the source and encoded once the stream is opened, so this
        // report does not wait for the encoding.
        auto source = std::make_unique<MediaBufferSource>(
            std::move(picture.pixels), picture.width, picture.height, picture.transparent);
        InputMediaStreamObject* stream = newInputMediaStream(m_class->inputMediaStreamClass(), std::move(source));
        if (!stream)
            return;
        handed = true;
        dispatchMediaStreamEvent(*playerCore(), m_class->mediaPromiseClass(), this, "complete", stream, "image");
    });
    return handed;
}

void CameraUIObject::cameraUIFileTaken(const std::string& uri, const std::string& mediaType, const std::string& relativePath)
{
    inPlayer([&] {
        dispatchMediaFileEvent(*playerCore(), m_class->mediaPromiseClass(), this, "complete", uri, mediaType, relativePath);
    });
}

} // namespace player
