#pragma once

#include "host_ios/app/CTAppDescriptor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The launch image: the picture shown from start-up until the main movie's first frame, chosen
// from the bundle's image files by device kind, screen height, scale and orientation. The
// choice is a file name and a rotation (an image orientation, 0 to 7), so that it can be tested
// without pictures; the launch-image controller loads the file, turns it and holds it as its
// image view until the stage has loaded.
namespace hostios {

// What the choice reads of the device and its screen.
struct LaunchScreen {
    // The larger side of the main screen's bounds, in points, truncated.
    int screenHeight { 0 };
    // The screen's native scale; 0 when the screen does not tell.
    double nativeScale { 0 };
    // The status bar stands landscape (orientation 3 or 4).
    bool statusBarLandscape { false };
    // The device orientation: 0 none, 1 portrait, 2 upside down, 3 and 4 landscape, 5 and 6 flat.
    int deviceOrientation { 0 };
    int systemMajorVersion { 9 };
};

// The bundle's image files as the named-image loader sees them.
class LaunchImageFiles {
public:
    virtual ~LaunchImageFiles() = default;
    // Whether the bundle has exactly the file "<name>.<type>".
    virtual bool hasResource(const std::string& name, const std::string& type) const = 0;
    // The file the loader takes for a name such as "Default.png" (a scale or device variant
    // where the bundle has one), or empty when there is none.
    virtual std::string find(const std::string& fileName) const = 0;
};

// Files of a bundle folder: "<name>@<scale>x~<device>.png", "<name>@<scale>x.png",
// "<name>~<device>.png" and "<name>.png" are tried in that order. Names that climb out of the
// folder find nothing.
class BundleLaunchImageFiles final : public LaunchImageFiles {
public:
    // scale: the screen's (1, 2 or 3); deviceSuffix: "ipad", "iphone" or empty.
    BundleLaunchImageFiles(std::string bundlePath, int scale, std::string deviceSuffix);
    bool hasResource(const std::string& name, const std::string& type) const override;
    std::string find(const std::string& fileName) const override;

private:
    bool isFile(const std::string& name) const;
    std::string m_bundlePath;
    int m_scale;
    std::string m_deviceSuffix;
};

// A chosen picture: the bundle file (absolute, as found) and how to turn it.
struct LaunchImage {
    std::string file;
    int rotation { 0 };
    bool operator==(const LaunchImage&) const = default;
};

// The launch image rules over the descriptor (whose landscapeImageAbsent the choice may set).
class LaunchImageChooser {
public:
    LaunchImageChooser(CTAppDescriptor&, const LaunchScreen&, const LaunchImageFiles&);

    // "ipad", "iphone" or "ipod" for the models "iPad", "iPhone" and "iPod Touch"; any other
    // model lower-cased.
    std::string deviceModelSuffix() const;
    std::string launchImageFileBase();
    std::optional<std::string> defaultImage();
    // didFallback: 0 none, 1 the fallback suffix was used, 2 the default image was used.
    std::optional<std::string> defaultImageForOrientationSuffix(const std::string& suffix,
        const std::optional<std::string>& fallback, bool doFallback, int32_t& didFallback);
    std::optional<std::string> launchImageForIpadPro12inch();
    std::optional<LaunchImage> launchImageForDescriptorOrientation();
    std::optional<LaunchImage> defaultImageForDeviceOrientation(int deviceOrientation);
    // What the launch view shows.
    std::optional<LaunchImage> currentLaunchImage();
    // The status bar follows the device's first rotation during the launch.
    void setStatusBarOrientation(int orientation) { m_screen.statusBarLandscape = orientation == 3 || orientation == 4; }

private:
    std::optional<std::string> load(const std::string& fileName) const;
    // The base's file; when a landscape base has none, the portrait base's from then on.
    std::optional<std::string> loadFromBase(const std::string& tail);
    bool isPad() const { return deviceModelSuffix().starts_with("ipad"); }
    bool isPhone() const { return deviceModelSuffix().starts_with("iphone"); }
    const PlistValue* key(const char* name) const { return m_descriptor.bundle().info.find(name); }

    CTAppDescriptor& m_descriptor;
    LaunchScreen m_screen;
    const LaunchImageFiles& m_files;
};

// A picture as 32-bit pixels, rows from the top. A loaded picture's pixels hold the bytes R, G,
// B, A in memory order.
struct LaunchPixels {
    int width { 0 };
    int height { 0 };
    std::vector<uint32_t> pixels;
    bool operator==(const LaunchPixels&) const = default;
};

// The picture turned to an image orientation: 0 itself, 1 half a turn, 2 a quarter turn
// counter-clockwise, 3 a quarter turn clockwise, 4 mirrored left to right, 5 mirrored top to
// bottom, 6 and 7 the quarter turns mirrored; none above 7. Quarter turns swap width and height.
std::optional<LaunchPixels> imageRotatedToOrientation(const LaunchPixels&, int orientation);

// The picture of a chosen launch image: its PNG file decoded (transparent parts over black, as
// the window shows them) and turned by the choice's rotation; none when the file cannot be read
// or decoded.
std::optional<LaunchPixels> loadLaunchPixels(const LaunchImage&);

// The picture stretched to fill width x height (the image view fills its window whatever the
// picture's shape), each pixel taken from the nearest source pixel.
LaunchPixels scaledToFill(const LaunchPixels&, int width, int height);

// The view that shows the launch picture over the whole window; without a picture it shows
// nothing.
struct LaunchImageView {
    std::optional<LaunchPixels> image;
};

// The launch-image controller: from start-up until the stage has loaded it holds the image view
// that shows the launch picture, follows the device's first rotation with the picture for the
// new orientation, and hands the view over (to be placed under the stage) or lets it go when
// the stage has loaded.
class CTDefaultImageViewController {
public:
    // What the application controller is told of the launch's orientation.
    using OrientationStore = std::function<void(int64_t orientation)>;

    CTDefaultImageViewController(CTAppDescriptor&, const LaunchScreen&, std::unique_ptr<LaunchImageFiles>, OrientationStore);
    ~CTDefaultImageViewController();
    CTDefaultImageViewController(const CTDefaultImageViewController&) = delete;
    CTDefaultImageViewController& operator=(const CTDefaultImageViewController&) = delete;

    // Makes the image view with the current launch image; with a default orientation in the
    // descriptor, stores the launch orientation (landscape 3, else portrait 1).
    void loadView();
    void viewDidLoad() { startListeningForRotation(); }
    void startListeningForRotation() { m_listening = true; }
    void stopListeningForRotation() { m_listening = false; }
    bool isListeningForRotation() const { return m_listening; }
    // A device orientation notice: orientations 1 to 4 turn the status bar and the picture and
    // are stored as the launch orientation; only the first is followed.
    void deviceDidRotate(int deviceOrientation);
    void setImageViewForDeviceOrientation(int deviceOrientation);
    // The stage shows: the launch has completed and the image view goes.
    void stageLoaded();
    bool hasLaunchCompleted() const { return m_hasLaunchCompleted; }

    // The image view, null once it went (or before loadView).
    const LaunchImageView* imageView() const { return m_imageView.get(); }
    // Removes the image view and hands it to the caller; null without one.
    std::unique_ptr<LaunchImageView> detachImageView() { return std::move(m_imageView); }

    int64_t orientation() const { return m_orientation; }
    void setOrientation(int64_t orientation) { m_orientation = orientation; }
    // The status bar's orientation: the last device rotation followed, 0 before.
    int statusBarOrientation() const { return m_statusBarOrientation; }

private:
    static std::optional<LaunchPixels> picture(const std::optional<LaunchImage>&);

    CTAppDescriptor& m_descriptor;
    std::unique_ptr<LaunchImageFiles> m_files;
    LaunchImageChooser m_chooser;
    OrientationStore m_storeOrientation;
    std::unique_ptr<LaunchImageView> m_imageView;
    int64_t m_orientation { 0 };
    int m_statusBarOrientation { 0 };
    bool m_hasLaunchCompleted { false };
    bool m_listening { false };
};

} // namespace hostios
