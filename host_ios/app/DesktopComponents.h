#pragma once

// The components the desktop gives a player: the camera screen of CameraUI (a preview window
// over the configured camera, with a shutter key that takes a picture or starts and stops a
// recording) and the picker of CameraRoll.browseForImage (the GTK file chooser over the user's
// pictures folder). Both need a display; without one the camera screen reports "unavailable"
// and there is no picker.

#include "player/core/ComponentFactory.h"
#include "player/core/PlatformCameraUI.h"
#include "player/core/PlatformImagePicker.h"

#include <memory>
#include <string>

namespace media {
class CoreCamera;
}

namespace hostios {

// The camera screen: the preview window shows the default camera (the synthetic one when the
// configuration asks for it) until the user takes a picture, or records a video, or cancels.
// A video is an MP4 movie (H.264) of the frames shown while recording, written into the
// application's temporary folder as "camera-XXXXXX.mp4" and handed over as that file.
class DesktopCameraUI final : public player::PlatformCameraUI {
public:
    using player::PlatformCameraUI::PlatformCameraUI;

protected:
    bool hasCameraSource() const override;
    void present(const std::string& mediaType) override;

private:
    void takePicture(media::CoreCamera& camera);
    void recordVideo(media::CoreCamera& camera);
};

// The file chooser opened on the pictures folder; it blocks while the user chooses.
class FileChooserImagePicker final : public player::PlatformImagePicker {
public:
    void browse(const player::ImagePickerPlacement& placement, Done done) override;
};

// Whether a display is named in the environment (X11 or Wayland).
bool hasDisplay();

class DesktopComponentFactory final : public player::ComponentFactory {
public:
    std::unique_ptr<player::PlatformCameraUI> createCameraUI(player::CTGlobals& globals, player::CameraUIEvents& events) override;
    bool hasCameraUI() const override { return hasDisplay(); }
    player::PlatformImagePicker* imagePicker() override;

private:
    std::unique_ptr<FileChooserImagePicker> m_picker;
};

} // namespace hostios
