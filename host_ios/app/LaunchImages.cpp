/*
 * Picks a launch picture from the bundle, decodes and turns it, and holds it until the stage has
 * loaded. The file lookup maps a plain name to a scale or device variant; the chooser builds such
 * names from screen, descriptor and property list and adds a rotation; the pixel functions apply
 * that choice. The chooser and the controller share the descriptor, whose landscape-absent flag
 * changes which base name later calls build. The view must be loaded before rotation listening
 * starts, because loading it turns listening off.
 */
#include "host_ios/app/LaunchImages.h"

#include "codecs/image/decoders/PixelBufferTarget.h"
#include "codecs/image/decoders/PngDecoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace hostios {

// The clamp bounds the variant search: a scale of 0 counts as 1 and a scale of 4 as 3.
BundleLaunchImageFiles::BundleLaunchImageFiles(std::string bundlePath, int scale, std::string deviceSuffix)
    : m_bundlePath(std::move(bundlePath))
    , m_scale(std::clamp(scale, 1, 3))
    , m_deviceSuffix(std::move(deviceSuffix))
{
}

bool BundleLaunchImageFiles::isFile(const std::string& name) const
{
    // The names come from the bundle's property list: a name never leaves the bundle folder.
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos)
        return false;
    // Whole path parts are compared, so "a/../b" is refused while "a..b" is an ordinary name.
    for (const std::filesystem::path& part : std::filesystem::path(name)) {
        if (part == "..")
            return false;
    }
    struct stat info;
    // The regular-file test keeps a folder that has a picture's name from counting as a picture.
    return stat((m_bundlePath + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool BundleLaunchImageFiles::hasResource(const std::string& name, const std::string& type) const
{
    return isFile(name + "." + type);
}

std::string BundleLaunchImageFiles::find(const std::string& fileName) const
{
    // The last dot splits the name, so "a.b.png" keeps "a.b" as its stem; a name without a dot
    // gets an empty extension.
    size_t dot = fileName.rfind('.');
    std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : fileName.substr(dot);
    std::vector<std::string> candidates;
    std::string device = m_deviceSuffix.empty() ? "" : "~" + m_deviceSuffix;
    // A name that names its scale is taken at that scale.
    if (stem.find('@') == std::string::npos) {
        for (int scale = m_scale; scale > 1; --scale) {
            std::string scaled = stem + "@" + std::to_string(scale) + "x";
            if (!device.empty())
                candidates.push_back(scaled + device + extension);
            candidates.push_back(scaled + extension);
        }
    }
    if (!device.empty())
        candidates.push_back(stem + device + extension);
    candidates.push_back(stem + extension);
    for (const std::string& candidate : candidates) {
        if (isFile(candidate))
            return m_bundlePath + "/" + candidate;
    }
    return std::string();
}

// The screen is copied, so later status bar changes stay inside the chooser. The descriptor and
// files are held by reference and must outlive it.
LaunchImageChooser::LaunchImageChooser(CTAppDescriptor& descriptor, const LaunchScreen& screen, const LaunchImageFiles& files)
    : m_descriptor(descriptor)
    , m_screen(screen)
    , m_files(files)
{
}

std::optional<std::string> LaunchImageChooser::load(const std::string& fileName) const
{
    std::string found = m_files.find(fileName);
    if (found.empty())
        return std::nullopt;
    return found;
}

std::string LaunchImageChooser::deviceModelSuffix() const
{
    const std::string& model = m_descriptor.bundle().deviceModel;
    if (model == "iPad")
        return "ipad";
    if (model == "iPhone")
        return "iphone";
    if (model == "iPod Touch")
        return "ipod";
    std::string lower = model;
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

namespace {

const std::string* stringValue(const PlistValue* value)
{
    return value && value->kind == platform::plist::PlistKind::String ? &value->string : nullptr;
}

} // namespace

// Builds the name without scale or extension. A device-specific property list entry is returned as
// it stands; the general entry or "Default" can still gain an ending for the screen height. The
// result depends on the status bar and the landscape-absent flag, so two calls can differ.
std::string LaunchImageChooser::launchImageFileBase()
{
    std::string suffix = deviceModelSuffix();
    if (const std::string* device = stringValue(key(("UILaunchImageFile~" + suffix).c_str())))
        return *device;
    const std::string* named = stringValue(key("UILaunchImageFile"));
    std::string base = named ? *named : "Default";
    int h = m_screen.screenHeight;
    if ((suffix.starts_with("iphone") || suffix.starts_with("ipod")) && h == 568)
        return base + "-568h";
    if (isPhone()) {
        // Landscape replaces even a base named in the property list. At height 667 this gives
        // "Default-Landscape-375w-667h" instead of "Default-375w-667h".
        std::string landscape
            = m_screen.statusBarLandscape && !m_descriptor.landscapeImageAbsent() ? "Default-Landscape" : base;
        switch (h) {
        case 667:
            return landscape + "-375w-667h";
        case 736:
            return landscape + "-414w-736h";
        case 812:
            return landscape + "-812h";
        case 896:
            return landscape + "-414w-896h";
        default:
            break;
        }
    }
    return base;
}

// Finds the picture that needs no orientation suffix. It may set the descriptor's landscape-absent
// flag, which then affects every later base name and some rotations.
std::optional<std::string> LaunchImageChooser::defaultImage()
{
    int h = m_screen.screenHeight;
    if (m_screen.nativeScale > 2.1) {
        if (h != 736 && h != 812 && h != 896)
            return loadFromBase(".png");
        // On these tall screens a general portrait picture comes before the height-specific names,
        // even when the status bar is landscape.
        if (m_files.hasResource("Default-Portrait", "png"))
            return load("Default-Portrait.png");
        if (m_files.hasResource("Default-Portrait@2x", "png"))
            return load("Default-Portrait@2x.png");
        if (std::optional<std::string> image = load(launchImageFileBase() + "@3x.png"))
            return image;
        // No landscape picture: the portrait base serves from now on.
        m_descriptor.setLandscapeImageAbsent(true);
        // The base is built again because the flag has changed it, for example from
        // "Default-Landscape-414w-736h" to "Default-414w-736h".
        return load(launchImageFileBase() + "@3x.png");
    }
    if (h == 896) {
        bool landscape = m_screen.statusBarLandscape && !m_descriptor.landscapeImageAbsent();
        // The name carries its own scale, so the file lookup adds no other scale to it.
        return load(std::string(landscape ? "Default-Landscape" : "Default") + "-896h@2x.png");
    }
    return loadFromBase(".png");
}

std::optional<std::string> LaunchImageChooser::loadFromBase(const std::string& tail)
{
    std::string base = launchImageFileBase();
    if (std::optional<std::string> image = load(base + tail))
        return image;
    // A phone held landscape whose bundle has no landscape picture shows the portrait one
    // (turned by the device-orientation rules) rather than nothing.
    if (m_descriptor.landscapeImageAbsent())
        return std::nullopt;
    m_descriptor.setLandscapeImageAbsent(true);
    std::string portrait = launchImageFileBase();
    // An unchanged base means that no landscape name was involved. The flag is put back, so that a
    // later rotation can still look for a landscape picture.
    if (portrait == base) {
        m_descriptor.setLandscapeImageAbsent(false);
        return std::nullopt;
    }
    return load(portrait + tail);
}

std::optional<std::string> LaunchImageChooser::defaultImageForOrientationSuffix(const std::string& suffix,
    const std::optional<std::string>& fallback, bool doFallback, int32_t& didFallback)
{
    didFallback = 0;
    std::optional<std::string> image = load(launchImageFileBase() + "-" + suffix + ".png");
    bool landscape = suffix == "LandscapeLeft" || suffix == "LandscapeRight" || suffix == "Landscape";
    // These heights have fixed names that override the suffix picture found above, and they report
    // no fallback even when the file is missing.
    switch (m_screen.screenHeight) {
    case 1112:
        return load(landscape ? "Default-Landscape-1112h@2x.png" : "Default-Portrait-1112h@2x.png");
    case 1194:
        return load(landscape ? "Default-Landscape-1194h@2x.png" : "Default-Portrait-1194h@2x.png");
    case 1366:
        return load(landscape ? "IpadPro12inchLandscape.png" : "IpadPro12inchPortrait.png");
    default:
        break;
    }
    if (image || !doFallback)
        return image;
    // Without a fallback suffix the default image is used. The code 2 tells the caller that this
    // picture may need turning, since it was not made for the requested orientation.
    if (!fallback) {
        didFallback = 2;
        return defaultImage();
    }
    didFallback = 1;
    return load(launchImageFileBase() + "-" + *fallback + ".png");
}

std::optional<std::string> LaunchImageChooser::launchImageForIpadPro12inch()
{
    switch (m_screen.deviceOrientation) {
    case 0:
    case 1:
        return load("IpadPro12inchPortrait.png");
    case 3:
    case 4:
        return load("IpadPro12inchLandscape.png");
    // Upside down and flat positions give no picture here, which lets the caller go on to its
    // other rules.
    default:
        return std::nullopt;
    }
}

std::optional<LaunchImage> LaunchImageChooser::launchImageForDescriptorOrientation()
{
    const std::string* orientation = stringValue(key("UIInterfaceOrientation"));
    if (!orientation)
        return std::nullopt;
    std::string suffix = *orientation;
    static const std::string prefix = "UIInterfaceOrientation";
    // The prefix is removed wherever it occurs, so "UIInterfaceOrientationLandscapeLeft" becomes
    // "LandscapeLeft". Each pass shortens the text, so the loop ends.
    for (size_t at = suffix.find(prefix); at != std::string::npos; at = suffix.find(prefix))
        suffix.erase(at, prefix.size());
    int32_t didFallback = 0;
    std::optional<std::string> image = defaultImageForOrientationSuffix(suffix, std::nullopt, false, didFallback);
    if (!image)
        return std::nullopt;
    return LaunchImage { *image, m_descriptor.wantsLandscape() ? 3 : 0 };
}

// Pads choose a picture by orientation suffix, other devices take the default image, and the
// system version then decides whether a rotation is passed on.
std::optional<LaunchImage> LaunchImageChooser::defaultImageForDeviceOrientation(int o)
{
    bool modern = m_screen.systemMajorVersion >= 8;
    bool landscape = o == 3 || o == 4;
    if (isPad()) {
        int32_t didFallback = 0;
        std::optional<std::string> image = landscape
            ? defaultImageForOrientationSuffix("Landscape", std::string("Landscape"), true, didFallback)
            : defaultImageForOrientationSuffix("Portrait", std::nullopt, true, didFallback);
        if (!image)
            return std::nullopt;
        int rotation = landscape ? 2 : 0;
        // A default image shown upside down (2) gets rotation 1, half a turn. Flat or unknown
        // positions get 0.
        if (o != 1 && didFallback == 2)
            rotation = o >= 2 && o <= 4 ? o - 1 : 0;
        // From system version 8 on, a pad's picture is never turned here.
        return LaunchImage { *image, modern ? 0 : rotation };
    }
    std::optional<std::string> image = defaultImage();
    if (!image)
        return std::nullopt;
    if (!modern)
        return LaunchImage { *image, 0 };
    int h = m_screen.screenHeight;
    if (h == 667 || h == 736 || h == 812) {
        if (o == 2)
            return LaunchImage { *image, 1 };
        // The flag shows that a portrait picture stands in for the landscape one, so it needs a
        // quarter turn; a real landscape picture is shown as it is.
        if (landscape && m_descriptor.landscapeImageAbsent())
            return LaunchImage { *image, 2 };
        return LaunchImage { *image, 0 };
    }
    // At the other heights the descriptor's wish decides the turn, not the orientation passed in.
    return LaunchImage { *image, m_descriptor.wantsLandscape() ? 2 : 0 };
}

// On a pad the rules run from most to least specific, and each one that finds nothing passes on to
// the next. Other devices take the default image unturned.
std::optional<LaunchImage> LaunchImageChooser::currentLaunchImage()
{
    if (!isPad()) {
        std::optional<std::string> image = defaultImage();
        return image ? std::optional<LaunchImage>(LaunchImage { *image, 0 }) : std::nullopt;
    }
    // This height looks at the device orientation first and skips the descriptor's orientation
    // entry, which the other heights use.
    if (m_screen.screenHeight == 1366) {
        if (std::optional<std::string> image = launchImageForIpadPro12inch())
            return LaunchImage { *image, 0 };
    } else if (std::optional<LaunchImage> image = launchImageForDescriptorOrientation()) {
        return image;
    }
    if (m_descriptor.autoOrients()) {
        if (std::optional<LaunchImage> image = defaultImageForDeviceOrientation(m_screen.deviceOrientation))
            return image;
    }
    bool landscape = m_descriptor.wantsLandscape();
    int32_t didFallback = 0;
    std::optional<std::string> image
        = defaultImageForOrientationSuffix(landscape ? "Landscape" : "Portrait", std::nullopt, true, didFallback);
    if (!image)
        return std::nullopt;
    // A quarter turn is needed only when the descriptor wants landscape while the device is held
    // upright.
    return LaunchImage { *image, landscape && m_screen.deviceOrientation == 1 ? 3 : 0 };
}

// Writes each source pixel to its turned place in a new picture. Orientation 0 returns a copy
// before any size check.
std::optional<LaunchPixels> imageRotatedToOrientation(const LaunchPixels& image, int orientation)
{
    if (orientation == 0)
        return image;
    int w = image.width, h = image.height;
    // The pixel count must match the sides exactly, because the loops index both buffers without
    // further checks.
    if (orientation < 0 || orientation > 7 || w < 0 || h < 0 || image.pixels.size() != size_t(w) * size_t(h))
        return std::nullopt;
    bool swapped = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
    LaunchPixels turned;
    turned.width = swapped ? h : w;
    turned.height = swapped ? w : h;
    turned.pixels.assign(image.pixels.size(), 0);
    for (int v = 0; v < h; ++v) {
        for (int u = 0; u < w; ++u) {
            // (u, v) is the source place and (x, y) the target. For orientation 2 and a 3 by 2
            // picture, the top right pixel (2, 0) moves to (0, 0), and the result is 2 by 3.
            int x = u, y = v;
            switch (orientation) {
            case 1: x = w - 1 - u; y = h - 1 - v; break;
            case 2: x = v; y = w - 1 - u; break;
            case 3: x = h - 1 - v; y = u; break;
            case 4: x = w - 1 - u; break;
            case 5: y = h - 1 - v; break;
            case 6: x = h - 1 - v; y = w - 1 - u; break;
            case 7: x = v; y = u; break;
            }
            turned.pixels[size_t(y) * turned.width + x] = image.pixels[size_t(v) * w + u];
        }
    }
    return turned;
}

std::optional<LaunchPixels> loadLaunchPixels(const LaunchImage& choice)
{
    std::ifstream in(choice.file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes { std::istreambuf_iterator<char>(in), {} };
    // The decoder takes a 32-bit length, so a larger file is refused before the cast could cut its
    // size short.
    if (bytes.empty() || bytes.size() > UINT32_MAX)
        return std::nullopt;
    glimt::codecs::PixelBufferTarget target;
    glimt::codecs::DecodeHost host;
    glimt::codecs::PngDecoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()), &target, host);
    // The order matters: the header is read before decoding, and the target's format is checked
    // before its pixels are read as 32-bit values.
    if (!decoder.readHeader() || !decoder.decode() || target.format() != glimt::codecs::kTargetFormat32)
        return std::nullopt;
    LaunchPixels image;
    image.width = target.width();
    image.height = target.height();
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Premultiplied colour is the colour over black: the window's black shows through.
            uint32_t argb = target.pixel32(x, y);
            uint8_t rgba[4] = { uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), 0xFF };
            // Copying the bytes keeps R, G, B, A in memory order on any processor, which shifting
            // them into an integer would not.
            std::memcpy(&image.pixels[size_t(y) * image.width + x], rgba, 4);
        }
    }
    return imageRotatedToOrientation(image, choice.rotation);
}

// Unusable sizes or a pixel count that does not match give an empty picture of 0 by 0.
LaunchPixels scaledToFill(const LaunchPixels& image, int width, int height)
{
    LaunchPixels scaled;
    if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0
        || image.pixels.size() != size_t(image.width) * size_t(image.height))
        return scaled;
    scaled.width = width;
    scaled.height = height;
    scaled.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        // Samples at pixel centres: from 4 rows to 2, the rows taken are 1*4/4 = 1 and 3*4/4 = 3.
        // The index stays below the source height, and 64-bit arithmetic keeps the product from
        // overflowing.
        size_t from = size_t((int64_t(y) * 2 + 1) * image.height / (int64_t(height) * 2)) * image.width;
        for (int x = 0; x < width; ++x)
            scaled.pixels[size_t(y) * width + x] = image.pixels[from + size_t((int64_t(x) * 2 + 1) * image.width / (int64_t(width) * 2))];
    }
    return scaled;
}

// The files pointer must not be null. The chooser refers to the object it owns, so that member has
// to stay declared before the chooser.
CTDefaultImageViewController::CTDefaultImageViewController(CTAppDescriptor& descriptor, const LaunchScreen& screen,
    std::unique_ptr<LaunchImageFiles> files, OrientationStore storeOrientation)
    : m_descriptor(descriptor)
    , m_files(std::move(files))
    , m_chooser(descriptor, screen, *m_files)
    , m_storeOrientation(std::move(storeOrientation))
{
}

CTDefaultImageViewController::~CTDefaultImageViewController() { stopListeningForRotation(); }

std::optional<LaunchPixels> CTDefaultImageViewController::picture(const std::optional<LaunchImage>& choice)
{
    return choice ? loadLaunchPixels(*choice) : std::nullopt;
}

void CTDefaultImageViewController::loadView()
{
    m_hasLaunchCompleted = false;
    m_listening = false;
    m_imageView = std::make_unique<LaunchImageView>();
    // A missing or undecodable picture still leaves a view in place, only without an image.
    m_imageView->image = picture(m_chooser.currentLaunchImage());
    if (m_descriptor.hasDefaultOrientation() && m_storeOrientation)
        m_storeOrientation(m_descriptor.wantsLandscape() ? 3 : 1);
}

// Acts only while listening and only on 1 to 4, so a flat notice does not use up the one rotation
// that is followed.
void CTDefaultImageViewController::deviceDidRotate(int deviceOrientation)
{
    if (!m_listening || deviceOrientation < 1 || deviceOrientation > 4)
        return;
    m_statusBarOrientation = deviceOrientation;
    // The chooser must know the new status bar position before it picks, since the phone file
    // names depend on it.
    m_chooser.setStatusBarOrientation(deviceOrientation);
    setImageViewForDeviceOrientation(deviceOrientation);
    if (m_storeOrientation)
        m_storeOrientation(deviceOrientation);
    // Only the first rotation is followed.
    stopListeningForRotation();
}

void CTDefaultImageViewController::setImageViewForDeviceOrientation(int deviceOrientation)
{
    // Once the view has been handed over or removed there is nothing to update, so no file is
    // loaded.
    if (m_imageView)
        m_imageView->image = picture(m_chooser.defaultImageForDeviceOrientation(deviceOrientation));
}

void CTDefaultImageViewController::stageLoaded()
{
    m_hasLaunchCompleted = true;
    // Destroys the view if it is still held; a view detached earlier belongs to its new owner and
    // is not touched.
    m_imageView.reset();
}

} // namespace hostios
