#pragma once

#include "player/core/PictureFiles.h"

#include <cstdint>
#include <memory>
#include <string>

namespace player {

class CTGlobals;

// What a camera screen tells the script object it serves, on the main thread. The script
// object owns its camera screen, so the screen never outlives it.
class CameraUIEvents {
public:
    // An ErrorEvent "error" with the text and error number.
    virtual void cameraUIError(const char* text, int32_t errorID) = 0;
    // An Event "cancel": the user closed the screen without a picture.
    virtual void cameraUICancelled() = 0;
    // A PermissionEvent "permissionStatus" with "granted" or "denied".
    virtual void cameraUIPermissionStatus(const std::string& status) = 0;
    // A MediaEvent "complete" whose promise reads the picture's bytes (an upright picture).
    // False when no stream could be made for it.
    virtual bool cameraUIPictureTaken(PictureFile picture) = 0;
    // A MediaEvent "complete" whose promise names a file.
    virtual void cameraUIFileTaken(const std::string& uri, const std::string& mediaType, const std::string& relativePath) = 0;

protected:
    ~CameraUIEvents() = default;
};

// The device's own camera screen, which takes a picture or records a video for a script. The
// base class has no screen and no camera source behind one: a launch with the permission
// granted reports "unavailable" (2014) to its script object before it returns; a platform with
// a screen derives from it. While a screen is up on any player, every other launch reports
// "busy" (2041). What the screen brings back is handed over as it ends: a picture redrawn
// upright, a video as its file.
class PlatformCameraUI {
public:
    // The errors a screen reports, by code: their ErrorEvent text and number.
    enum class Failure : int32_t { Busy = 1, IOError = 2, Unavailable = 3 };

    PlatformCameraUI(CTGlobals& globals, CameraUIEvents& events);
    virtual ~PlatformCameraUI();
    PlatformCameraUI(const PlatformCameraUI&) = delete;
    PlatformCameraUI& operator=(const PlatformCameraUI&) = delete;

    // The host's answer for the camera screen: "granted", "denied" or "unknown".
    static std::string permissionStatus();
    static bool permissionGranted() { return permissionStatus() == "granted"; }
    // Whether some screen is up in the process.
    static bool isBusy();

    // Asks the host for the camera; the answer comes as a permission status, at once when the
    // host knows it already. An answer arriving after this screen is gone is dropped.
    void requestPermission();
    // Shows the screen for "image" or "video", or reports why it cannot.
    void launch(const std::string& mediaType);
    // Reports a failure to the script object.
    void raiseError(Failure failure);

    CTGlobals& globals() const { return m_globals; }

protected:
    // Whether a camera can be shown; none in the base class.
    virtual bool hasCameraSource() const { return false; }
    // Puts the screen up; a platform with a camera screen overrides it and ends with
    // finished() when the user is done.
    virtual void present(const std::string& mediaType);
    // The screen is down again.
    void finished();
    // The screen ended with a picture (stood upright here), a video file (its path), or the
    // user's cancel; each ends the screen and reports to the script object at once.
    void pictureTaken(PictureFile picture);
    void videoRecorded(const std::string& path);
    void cancelled();

private:
    CTGlobals& m_globals;
    CameraUIEvents& m_events;
    // Shared with the permission answers still on their way; cleared when this screen goes.
    std::shared_ptr<PlatformCameraUI*> m_self;
    bool m_presenting { false };
};

} // namespace player
