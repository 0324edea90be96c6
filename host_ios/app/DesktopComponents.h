#pragma once

// The components the desktop gives a player: the camera screen of CameraUI (a preview window
// over the configured camera, with a shutter key) and the picker of CameraRoll.browseForImage
// (the GTK file chooser over the user's pictures folder). Both need a display; without one the
// camera screen reports "unavailable" and there is no picker.

#include "player/core/ComponentFactory.h"
#include "player/core/PlatformCameraUI.h"
#include "player/core/PlatformImagePicker.h"

#include <memory>
#include <string>

namespace hostios {

// The camera screen: the preview window shows the default camera (the synthetic one when the
// configuration asks for it) until the user takes a picture or cancels. Video recording is not
// built on this platform.
class DesktopCameraUI final : public player::PlatformCameraUI {
public:
    using player::PlatformCameraUI::PlatformCameraUI;

protected:
    bool hasCameraSource() const override;
    bool recordsVideo() const override { return false; }
    void present(const std::string& mediaType) override;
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
