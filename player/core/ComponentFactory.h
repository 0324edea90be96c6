#pragma once

#include <memory>

namespace movie {
class ApiVersionProbe;
}

namespace player {

class CameraUIEvents;
class CTGlobals;
class PlatformCameraUI;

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
};

} // namespace player
