#pragma once

#include "player/core/ComponentFactory.h"
#include "player/core/PlatformCameraUI.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <functional>
#include <memory>
#include <string>

namespace pondrak {
class String;
}

namespace player {

class PlayerAvmCore;

// The class object of CameraUI; it knows the library classes its objects make (the error of a
// missing permission, the promises of what the screen took and their streams).
class CameraUIClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    void setMadeClasses(pondrak::ClassClosure* permissionError, pondrak::ClassClosure* mediaPromise,
        pondrak::ClassClosure* inputMediaStream)
    {
        m_permissionErrorClass = permissionError;
        m_mediaPromiseClass = mediaPromise;
        m_inputMediaStreamClass = inputMediaStream;
    }
    pondrak::ClassClosure* permissionErrorClass() const { return m_permissionErrorClass; }
    pondrak::ClassClosure* mediaPromiseClass() const { return m_mediaPromiseClass; }
    pondrak::ClassClosure* inputMediaStreamClass() const { return m_inputMediaStreamClass; }

    // Natives. A worker has no camera screen and is always denied.
    bool get_isSupported();
    pondrak::String* get_permissionStatus();

private:
    // Made with the library block, which keeps them as long as this class.
    pondrak::ClassClosure* m_permissionErrorClass { nullptr };
    pondrak::ClassClosure* m_mediaPromiseClass { nullptr };
    pondrak::ClassClosure* m_inputMediaStreamClass { nullptr };
};

// The native half of CameraUI: the device's camera screen, made through the player's
// component factory with the object and gone with it. What the screen reports arrives as
// events on this object: "complete" (a picture's stream or a video file), "error"
// (unavailable, busy, ioError), "cancel", "permissionStatus".
class CameraUIObject : public pondrak::PlainObject, private CameraUIEvents, public ComponentOwner {
public:
    CameraUIObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype, CameraUIClass* cls);
    ~CameraUIObject() override;

    PlayerAvmCore* playerCore() const;
    // The camera screen the factory made.
    const void* componentHandle() const override { return m_platform.get(); }

    // IllegalOperationError 3731 in a worker; the camera screen made; SecurityError 3205
    // outside application and runtime content.
    void construct();

    // Natives.
    void requestPermission();
    // PermissionError 3800 unless the camera screen is granted; then the screen is shown for
    // the media type, or its failure arrives as an "error" before the call returns.
    void internalLaunch(pondrak::String* mediaType);

private:
    void cameraUIError(const char* text, int32_t errorID) override;
    void cameraUICancelled() override;
    void cameraUIPermissionStatus(const std::string& status) override;
    bool cameraUIPictureTaken(PictureFile picture) override;
    void cameraUIFileTaken(const std::string& uri, const std::string& mediaType, const std::string& relativePath) override;
    void dispatchPermissionStatus(const std::string& status);
    void inPlayer(const std::function<void()>& dispatch);
    void launchPlatform(pondrak::String* mediaType);
    bool hasPlatform();

    CameraUIClass* m_class;
    std::unique_ptr<PlatformCameraUI> m_platform;
    // While requestPermission runs, a known answer is dispatched at once; a later one comes
    // through the player's messages.
    bool m_requesting { false };
};

} // namespace player
