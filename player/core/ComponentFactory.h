#pragma once

#include <memory>

namespace movie {
class ApiVersionProbe;
}

namespace player {

class CameraUIEvents;
class CTGlobals;
class PlatformCameraUI;
class PlatformImagePicker;

// The system's own picture of the application outside its windows: the dock's icon or the
// system tray's. A platform that shows one derives from it.
class PlatformIcon {
public:
    virtual ~PlatformIcon() = default;
};

// A script object's hold on the component the factory made for it: the component's handle,
// null while there is none.
class ComponentOwner {
public:
    virtual const void* componentHandle() const = 0;

protected:
    ~ComponentOwner() = default;
};

// What the platform makes for a player, one operation per component. The player holds one
// (CorePlayer::setComponentFactory); a platform with components of its own derives from it.
// FIXME: the natives that ask for platform components (native windows, cameras, microphones,
// cursors, datagram sockets, workers) still reach them by their own paths, not through here.
class ComponentFactory {
public:
    virtual ~ComponentFactory() = default;

    // The probe of whether the host's loaded content uses the newer API versions.
    virtual std::unique_ptr<movie::ApiVersionProbe> createApiVersionProbe();
    // The camera screen of a script CameraUI, which tells the events to it; the base one is
    // the desktop's, which has no camera to show.
    virtual std::unique_ptr<PlatformCameraUI> createCameraUI(CTGlobals& globals, CameraUIEvents& events);
    // Whether the camera screens it makes can show a camera (CameraUI.isSupported).
    virtual bool hasCameraUI() const { return false; }
    // The picker of CameraRoll.browseForImage, which the factory keeps; the base factory has
    // none, and a browse then ends in error 2037.
    virtual PlatformImagePicker* imagePicker() { return nullptr; }
    // The application's icons in the dock and in the system tray. This device has neither, so
    // the base factory makes nothing and NativeApplication's supportsDockIcon and
    // supportsSystemTrayIcon answer false.
    virtual std::unique_ptr<PlatformIcon> createDockIcon();
    virtual std::unique_ptr<PlatformIcon> createSystemTrayIcon();
    // Whether the component made for the object exists: its handle is set.
    bool hasComponentHandle(const ComponentOwner& object) const { return object.componentHandle() != nullptr; }
};

} // namespace player
