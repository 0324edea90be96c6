/*
 * Checks how a launch picture is chosen, found on disk, decoded, turned and shown. The tests
 * follow the data: a descriptor built from property-list entries and a screen feed the chooser,
 * which asks a file source for names and returns a file with a rotation; the pixel loader applies
 * that rotation, and the controller shows the result. The descriptor is shared state, since the
 * chooser records in it that the landscape picture is absent and later choices read that back, so
 * the order of calls matters inside a test. Tests that need real files write them to a folder
 * named with the process id and remove it at the end.
 */
#include "host_ios/app/LaunchImages.h"
#include "platform/window/FramePresenter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

using namespace hostios;
using platform::plist::PlistKind;

namespace {

// A bundle that has exactly the named files (no scale or device variants).
class NamedFiles final : public LaunchImageFiles {
public:
    // Takes the set by value, so the object keeps its own copy and a temporary or a shared
    // constant can be passed.
    explicit NamedFiles(std::set<std::string> names)
        : m_names(std::move(names))
    {
    }
    bool hasResource(const std::string& name, const std::string& type) const override
    {
        return m_names.count(name + "." + type) != 0;
    }
    // Returns the name itself as the path, which lets the tests compare the chosen file with a
    // bare name. An empty string means the file is absent.
    std::string find(const std::string& fileName) const override { return m_names.count(fileName) ? fileName : ""; }

private:
    std::set<std::string> m_names;
};

// Builds the bundle that a descriptor reads its keys from. The text "YES" or "NO" becomes a
// Boolean entry and other text a string entry, so a test cannot give either word as a string
// through this helper.
BundleInfo bundleFor(const std::string& model, std::vector<std::pair<std::string, std::string>> keys)
{
    BundleInfo bundle;
    bundle.bundlePath = "/apps/Demo.app";
    bundle.executableName = "Demo";
    bundle.deviceModel = model;
    bundle.info.kind = PlistKind::Dictionary;
    // Entries are appended in the order given and duplicates are not merged.
    for (auto& [key, text] : keys) {
        platform::plist::PlistEntry entry;
        entry.key = key;
        if (text == "YES" || text == "NO") {
            entry.value.kind = PlistKind::Boolean;
            entry.value.boolean = text == "YES";
        } else {
            entry.value.string = text;
        }
        bundle.info.dictionary.push_back(std::move(entry));
    }
    return bundle;
}

// The names a chooser may find in the phone cases. A case's expected file depends on what else is
// in this shared set, so adding a name here can change which rule answers first in other cases.
const std::set<std::string> kPhoneFiles = { "Default.png", "Default-568h.png", "Default-375w-667h.png",
    "Default-Landscape-414w-736h.png", "Default-Portrait.png", "Default-896h@2x.png", "Default-Landscape-896h@2x.png",
    "Splash.png", "Custom~iphone.png", "Default-414w-896h@3x.png" };
const std::set<std::string> kPadFiles = { "Default.png", "Default-Portrait.png", "Default-Landscape.png",
    "Default-LandscapeLeft.png", "Default-Portrait-1112h@2x.png", "Default-Landscape-1194h@2x.png",
    "IpadPro12inchPortrait.png", "IpadPro12inchLandscape.png" };

} // namespace

// Runs the whole choice once for each row and compares both the file and the rotation that goes
// with it.
TEST(LaunchImages, ChoiceByDeviceScreenAndOrientation)
{
    struct Case {
        const char* what;
        const char* model;
        std::vector<std::pair<std::string, std::string>> keys;
        // In order: height in points, scale, whether the status bar is landscape, the orientation
        // number and the system's major version. So { 1024, 2, true, 4, 7 } is a pad at scale 2
        // with a landscape bar, orientation 4, on system 7.
        LaunchScreen screen;
        // Null stands for a bundle without pictures; the loop then uses the empty set.
        const std::set<std::string>* files;
        const char* file; // empty: no image
        // Numbered as imageRotatedToOrientation takes it: 0 leaves the picture, 1 is a half turn,
        // 2 a quarter turn counter-clockwise and 3 a quarter turn clockwise.
        int rotation;
    };
    // Neighbouring rows often differ in one input to isolate a rule. The two auto-orienting pad
    // rows differ in the system version alone: both choose "Default-Landscape.png", but version 12
    // gives rotation 0 and version 7 gives rotation 2. The row with the "~iphone" key has height
    // 568, which without keys gives "Default-568h.png", to show that the key comes before the
    // height.
    const Case cases[] = {
        { "small phone", "iPhone", {}, { 480, 2, false, 1, 12 }, &kPhoneFiles, "Default.png", 0 },
        { "4-inch phone", "iPhone", {}, { 568, 2, false, 1, 12 }, &kPhoneFiles, "Default-568h.png", 0 },
        { "4-inch pod", "iPod Touch", {}, { 568, 2, false, 1, 12 }, &kPhoneFiles, "Default-568h.png", 0 },
        { "4.7-inch portrait", "iPhone", {}, { 667, 2, false, 1, 12 }, &kPhoneFiles, "Default-375w-667h.png", 0 },
        { "named base", "iPhone", { { "UILaunchImageFile", "Splash" } }, { 1024, 2, false, 1, 12 }, &kPhoneFiles,
            "Splash.png", 0 },
        { "device key wins whatever the height", "iPhone",
            { { "UILaunchImageFile", "Splash" }, { "UILaunchImageFile~iphone", "Custom~iphone" } },
            { 568, 2, false, 1, 12 }, &kPhoneFiles, "Custom~iphone.png", 0 },
        { "scale 3, 5.5-inch: a portrait file", "iPhone", {}, { 736, 3, true, 3, 12 }, &kPhoneFiles,
            "Default-Portrait.png", 0 },
        { "scale 2, 6.1-inch, landscape bar", "iPhone", {}, { 896, 2, true, 3, 12 }, &kPhoneFiles,
            "Default-Landscape-896h@2x.png", 0 },
        { "scale 2, 6.1-inch, portrait bar", "iPhone", {}, { 896, 2, false, 1, 12 }, &kPhoneFiles,
            "Default-896h@2x.png", 0 },
        { "no files", "iPhone", {}, { 667, 2, false, 1, 12 }, nullptr, "", 0 },
        { "pad portrait", "iPad", { { "UIInterfaceOrientation", "UIInterfaceOrientationPortrait" } },
            { 1024, 2, false, 1, 12 }, &kPadFiles, "Default-Portrait.png", 0 },
        { "pad landscape descriptor", "iPad",
            { { "UIInterfaceOrientation", "UIInterfaceOrientationLandscapeLeft" }, { "CTAspectRatio", "landscape" } },
            { 1024, 2, true, 3, 12 }, &kPadFiles, "Default-LandscapeLeft.png", 3 },
        { "10.5-inch pad, portrait", "iPad", { { "UIInterfaceOrientation", "UIInterfaceOrientationPortrait" } },
            { 1112, 2, false, 1, 12 }, &kPadFiles, "Default-Portrait-1112h@2x.png", 0 },
        { "12.9-inch pad, landscape", "iPad", {}, { 1366, 2, true, 4, 12 }, &kPadFiles, "IpadPro12inchLandscape.png",
            0 },
        // Upside down gives nothing from the 12.9-inch rule; the suffix rules give the
        // 12.9-inch portrait file by height.
        { "12.9-inch pad upside down", "iPad", {}, { 1366, 2, false, 2, 12 }, &kPadFiles,
            "IpadPro12inchPortrait.png", 0 },
        { "pad auto-orienting, landscape, no descriptor orientation", "iPad", { { "CTAutoOrients", "YES" } },
            { 1024, 2, true, 4, 12 }, &kPadFiles, "Default-Landscape.png", 0 },
        { "pad auto-orienting before system 8 turns", "iPad", { { "CTAutoOrients", "YES" } }, { 1024, 2, true, 4, 7 },
            &kPadFiles, "Default-Landscape.png", 2 },
        { "pad wanting landscape held portrait", "iPad", { { "CTAspectRatio", "landscape" } },
            { 1024, 2, false, 1, 12 }, &kPadFiles, "Default-Landscape.png", 3 },
    };
    const std::set<std::string> none;
    for (const Case& c : cases) {
        // A new descriptor for each row, because a choice can mark the landscape picture absent in
        // it and that mark would change the rows after it.
        CTAppDescriptor descriptor(bundleFor(c.model, c.keys));
        NamedFiles files(c.files ? *c.files : none);
        LaunchImageChooser chooser(descriptor, c.screen, files);
        std::optional<LaunchImage> image = chooser.currentLaunchImage();
        // The first character is the terminator when the expected name is empty, so this row wants
        // no image and must not reach the dereferences below.
        if (!*c.file) {
            EXPECT_FALSE(image) << c.what;
            continue;
        }
        // An ASSERT leaves the whole test, so the rows after a missing image are not run; going on
        // would dereference an empty optional.
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->file, c.file) << c.what;
        EXPECT_EQ(image->rotation, c.rotation) << c.what;
    }
}

// Covers the one-way step from the landscape base to the portrait one, and the descriptor flag
// that carries it between calls.
TEST(LaunchImages, AnAbsentLandscapePictureFallsBackToThePortraitBase)
{
    // Scale 3, height 736, landscape status bar: "Default-Landscape-414w-736h@3x.png" is absent,
    // so the portrait base serves from then on.
    CTAppDescriptor descriptor(bundleFor("iPhone", {}));
    NamedFiles files({ "Default-414w-736h@3x.png" });
    LaunchImageChooser chooser(descriptor, { 736, 3, true, 3, 12 }, files);
    // Must be asked before defaultImage: the base is still the landscape one because nothing has
    // looked for the file yet.
    EXPECT_EQ(chooser.launchImageFileBase(), "Default-Landscape-414w-736h");
    // This lookup misses the landscape file, sets the descriptor's flag and answers with the
    // portrait file, which is why the same base query gives another result two lines on.
    EXPECT_EQ(chooser.defaultImage(), "Default-414w-736h@3x.png");
    EXPECT_TRUE(descriptor.landscapeImageAbsent());
    EXPECT_EQ(chooser.launchImageFileBase(), "Default-414w-736h");
    // Held landscape with the landscape picture missing, the portrait picture is turned.
    EXPECT_EQ(chooser.defaultImageForDeviceOrientation(3), (LaunchImage { "Default-414w-736h@3x.png", 2 }));
    // Orientation 2 is upside down, so the portrait picture gets rotation 1, a half turn; upright,
    // orientation 1, needs none.
    EXPECT_EQ(chooser.defaultImageForDeviceOrientation(2), (LaunchImage { "Default-414w-736h@3x.png", 1 }));
    EXPECT_EQ(chooser.defaultImageForDeviceOrientation(1), (LaunchImage { "Default-414w-736h@3x.png", 0 }));

    // The 4.7-inch phone: the landscape base, then the portrait one once it is known absent.
    CTAppDescriptor phone(bundleFor("iPhone", {}));
    NamedFiles portrait({ "Default-375w-667h.png" });
    LaunchImageChooser small(phone, { 667, 2, true, 3, 12 }, portrait);
    EXPECT_EQ(small.launchImageFileBase(), "Default-Landscape-375w-667h");
    EXPECT_EQ(small.defaultImage(), "Default-375w-667h.png");
    EXPECT_TRUE(phone.landscapeImageAbsent());
    EXPECT_EQ(small.launchImageFileBase(), "Default-375w-667h");
    // A phone with no picture at all: nothing, and the portrait base is not forced.
    CTAppDescriptor bare(bundleFor("iPhone", {}));
    NamedFiles nothing({});
    // The flag is set when a portrait picture can stand in for the landscape one. Here neither
    // exists, so the result is empty and the flag stays false.
    EXPECT_FALSE(LaunchImageChooser(bare, { 480, 2, true, 3, 12 }, nothing).defaultImage());
    EXPECT_FALSE(bare.landscapeImageAbsent());

    // The suffix is the model in lower case, with spaces kept: "Desk Top" gives "desk top". The
    // screen plays no part, so a default one is enough.
    EXPECT_EQ(LaunchImageChooser(phone, {}, portrait).deviceModelSuffix(), "iphone");
    CTAppDescriptor other(bundleFor("Desk Top", {}));
    EXPECT_EQ(LaunchImageChooser(other, {}, portrait).deviceModelSuffix(), "desk top");
}

// Follows the out value that tells how a picture was found: 0 for the asked suffix or for no
// picture, 1 for the alternative suffix, 2 for the plain base name.
TEST(LaunchImages, OrientationSuffixFallbacks)
{
    CTAppDescriptor descriptor(bundleFor("iPad", {}));
    NamedFiles files({ "Default.png", "Default-Landscape.png" });
    LaunchImageChooser chooser(descriptor, { 1024, 2, false, 1, 12 }, files);
    // Starts at a value that none of the calls is expected to give, so a call that failed to write
    // it would show.
    int32_t didFallback = -1;
    EXPECT_EQ(chooser.defaultImageForOrientationSuffix("Landscape", std::nullopt, true, didFallback), "Default-Landscape.png");
    EXPECT_EQ(didFallback, 0);
    // "Default-LandscapeRight.png" is not in the set, so the alternative suffix "Landscape"
    // supplies the file and the value becomes 1.
    EXPECT_EQ(chooser.defaultImageForOrientationSuffix("LandscapeRight", std::string("Landscape"), true, didFallback),
        "Default-Landscape.png");
    EXPECT_EQ(didFallback, 1);
    EXPECT_EQ(chooser.defaultImageForOrientationSuffix("Portrait", std::nullopt, true, didFallback), "Default.png");
    EXPECT_EQ(didFallback, 2);
    // The same request as before with the plain name disallowed. There is no result, and the 2
    // left by the previous call must be overwritten with 0.
    EXPECT_FALSE(chooser.defaultImageForOrientationSuffix("Portrait", std::nullopt, false, didFallback));
    EXPECT_EQ(didFallback, 0);
    // Upside down on a pad with only the default picture: turned by the orientation before system 8.
    LaunchImageChooser old(descriptor, { 1024, 2, false, 2, 7 }, files);
    EXPECT_EQ(old.defaultImageForDeviceOrientation(2), (LaunchImage { "Default.png", 1 }));
    // The same files and orientation on system 12 give no turn, so the half turn above comes from
    // the system version.
    EXPECT_EQ(chooser.defaultImageForDeviceOrientation(2), (LaunchImage { "Default.png", 0 }));
    EXPECT_FALSE(LaunchImageChooser(descriptor, { 1366, 2, false, 5, 12 }, files).launchImageForIpadPro12inch());
}

TEST(LaunchImages, BundleFilesPickScaleAndDeviceVariantsInsideTheBundle)
{
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folders.
    std::string bundle = fs::temp_directory_path() / ("glimt-launch-" + std::to_string(getpid()));
    fs::create_directories(bundle + "/Images");
    for (const char* name : { "Default.png", "Default@2x.png", "Default~ipad.png", "Other@3x~ipad.png", "Images/Splash.png" })
        std::ofstream(bundle + "/" + name) << "png";
    // This file really exists beside the bundle, so the empty answer for the "../" name below
    // comes from the refusal to leave the bundle and not from a missing file.
    std::ofstream(fs::path(bundle).parent_path() / ("glimt-launch-outside-" + std::to_string(getpid()) + ".png")) << "png";

    // The scale variant is preferred to the plain file, and "Default~ipad.png" is passed over for
    // an iphone.
    EXPECT_EQ(BundleLaunchImageFiles(bundle, 2, "iphone").find("Default.png"), bundle + "/Default@2x.png");
    EXPECT_EQ(BundleLaunchImageFiles(bundle, 1, "ipad").find("Default.png"), bundle + "/Default~ipad.png");
    // With both marks the scale comes before the device, as in "Other@3x~ipad.png". The bundle has
    // no plain "Other.png", so scale 1 without a device finds nothing.
    EXPECT_EQ(BundleLaunchImageFiles(bundle, 3, "ipad").find("Other.png"), bundle + "/Other@3x~ipad.png");
    EXPECT_EQ(BundleLaunchImageFiles(bundle, 1, "").find("Other.png"), "");
    EXPECT_EQ(BundleLaunchImageFiles(bundle, 1, "").find("Images/Splash.png"), bundle + "/Images/Splash.png");
    // Names from the property list never leave the bundle.
    std::string outside = "../glimt-launch-outside-" + std::to_string(getpid()) + ".png";
    EXPECT_EQ(BundleLaunchImageFiles(bundle, 1, "").find(outside), "");
    EXPECT_FALSE(BundleLaunchImageFiles(bundle, 1, "").hasResource("/etc/passwd", "png"));
    // A name that already carries its scale mark is found as it is written, even at scale 1.
    EXPECT_TRUE(BundleLaunchImageFiles(bundle, 1, "").hasResource("Default@2x", "png"));
    EXPECT_FALSE(BundleLaunchImageFiles(bundle, 1, "").hasResource("Images", "png"));
    // Lies outside the bundle folder, so remove_all on the bundle would leave it behind.
    fs::remove(fs::path(bundle).parent_path() / ("glimt-launch-outside-" + std::to_string(getpid()) + ".png"));
    fs::remove_all(bundle);
}

TEST(LaunchImages, RotationTurnsAndMirrorsThePicture)
{
    // 3 x 2:  a b c
    //         d e f
    LaunchPixels image { 3, 2, { 'a', 'b', 'c', 'd', 'e', 'f' } };
    struct Case {
        int orientation;
        int width;
        const char* pixels;
    };
    // Pixels are listed row by row. Orientation 2 reads as rows "cf", "be", "ad": the right column
    // has become the top row. Values 4 to 7 are mirrored forms, and 2, 3, 6 and 7 swap width and
    // height.
    const Case cases[] = {
        { 0, 3, "abcdef" },
        { 1, 3, "fedcba" },
        { 2, 2, "cfbead" }, // a quarter turn counter-clockwise
        { 3, 2, "daebfc" }, // clockwise
        { 4, 3, "cbafed" },
        { 5, 3, "defabc" },
        { 6, 2, "fcebda" },
        { 7, 2, "adbecf" },
    };
    for (const Case& c : cases) {
        std::optional<LaunchPixels> turned = imageRotatedToOrientation(image, c.orientation);
        ASSERT_TRUE(turned) << c.orientation;
        EXPECT_EQ(turned->width, c.width) << c.orientation;
        // Turning keeps all six pixels, so the height follows from the width: 3 gives 2, and 2
        // gives 3.
        EXPECT_EQ(turned->height, 6 / c.width) << c.orientation;
        EXPECT_EQ(std::string(turned->pixels.begin(), turned->pixels.end()), c.pixels) << c.orientation;
    }
    // Orientations run from 0 to 7; 8 gives no picture.
    EXPECT_FALSE(imageRotatedToOrientation(image, 8));
    // A 3 x 3 picture needs nine pixels and this one holds one, so it is refused instead of being
    // read past its end.
    EXPECT_FALSE(imageRotatedToOrientation(LaunchPixels { 3, 3, { 1 } }, 1));
    LaunchPixels wide { 100, 50, std::vector<uint32_t>(5000, 7) };
    std::optional<LaunchPixels> tall = imageRotatedToOrientation(wide, 2);
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->width, 50);
    EXPECT_EQ(tall->height, 100);
}

namespace {

// Pixels of the given bytes (R, G, B, A each), as a loaded picture holds them.
LaunchPixels rgbaPixels(int width, int height, const std::vector<uint8_t>& bytes)
{
    // Widening before the multiplication keeps the pixel count from overflowing an int.
    LaunchPixels image { width, height, std::vector<uint32_t>(size_t(width) * height) };
    // Copies bytes as they lie in memory, so the uint32_t values depend on the machine's byte
    // order while comparisons between pictures still hold. The caller must pass no more than width
    // * height * 4 bytes, or the copy runs past the vector.
    std::memcpy(image.pixels.data(), bytes.data(), bytes.size());
    return image;
}

void writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    // The last value is the length of a row in bytes, four for each pixel. The stream is a
    // temporary, so the file is flushed and closed when the statement ends and can be read at
    // once.
    std::ofstream(path, std::ios::binary) << platform::window::encodePNG({ width, height, rgba.data(), size_t(width) * 4 });
}

} // namespace

// A picture file decoded: transparent parts are the black they show over; turned by the
// choice's rotation; a file that is no picture gives none.
TEST(LaunchImages, PicturesAreDecodedTurnedAndStretched)
{
    namespace fs = std::filesystem;
    std::string folder = fs::temp_directory_path() / ("glimt-launch-png-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // Three pixels: opaque red, opaque green, and white with alpha 0. The last must come back as
    // opaque black, 0 0 0 255.
    const std::vector<uint8_t> bytes = { 255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 255, 0 };
    writePng(folder + "/Default.png", 3, 1, bytes);
    // Present but not decodable, which is a different failure from the missing file tried below;
    // both give no pixels.
    std::ofstream(folder + "/Broken.png") << "not a picture";

    std::optional<LaunchPixels> plain = loadLaunchPixels({ folder + "/Default.png", 0 });
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, rgbaPixels(3, 1, { 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255 }));
    std::optional<LaunchPixels> turned = loadLaunchPixels({ folder + "/Default.png", 3 });
    ASSERT_TRUE(turned);
    EXPECT_EQ(*turned, *imageRotatedToOrientation(*plain, 3));
    EXPECT_FALSE(loadLaunchPixels({ folder + "/Broken.png", 0 }));
    EXPECT_FALSE(loadLaunchPixels({ folder + "/Missing.png", 0 }));
    fs::remove_all(folder);

    // Stretched over a window of another shape: each pixel takes the nearest source pixel.
    LaunchPixels picture { 3, 1, { 'a', 'b', 'c' } };
    // From 3 x 1 to 6 x 2 each source pixel covers two columns and both rows, giving "aabbcc"
    // twice.
    LaunchPixels filled = scaledToFill(picture, 6, 2);
    EXPECT_EQ(std::string(filled.pixels.begin(), filled.pixels.end()), "aabbccaabbcc");
    // Shrinking samples at pixel centres: the two targets fall at 0.75 and 2.25 in the source,
    // which are a and c. Sampling at left edges would give 0 and 1.5, that is a and b.
    EXPECT_EQ(scaledToFill(picture, 2, 1).pixels, (std::vector<uint32_t> { 'a', 'c' }));
    EXPECT_TRUE(scaledToFill(picture, 0, 4).pixels.empty());
}

// The launch-image controller of a phone with a 667-point screen and only the portrait
// picture: it shows that picture and stores the descriptor's landscape orientation; the first
// device rotation to landscape turns the portrait picture a quarter (no landscape picture) and
// is stored; nothing else is followed; the stage's loading takes the picture away.
TEST(LaunchImages, TheControllerFollowsTheFirstRotationUntilTheStageLoads)
{
    namespace fs = std::filesystem;
    std::string folder = fs::temp_directory_path() / ("glimt-launch-view-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // Six different colours, so each turn gives a distinct result, and alpha 255 throughout, so
    // decoding leaves the bytes as they are.
    const std::vector<uint8_t> bytes = { 10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255,
        130, 140, 150, 255, 160, 170, 180, 255 };
    writePng(folder + "/Default-375w-667h@2x.png", 2, 3, bytes);
    LaunchPixels portrait = rgbaPixels(2, 3, bytes);

    BundleInfo bundle = bundleFor("iPhone", { { "CTAspectRatio", "landscape" }, { "UIInterfaceOrientation", "UIInterfaceOrientationLandscapeRight" } });
    // Replaces the made-up path from bundleFor, and is done before the descriptor is built from
    // the bundle.
    bundle.bundlePath = folder;
    CTAppDescriptor descriptor(bundle);
    // The callback captures this by reference and the controller works on the descriptor itself,
    // so both are declared before the controller and outlive it.
    std::vector<int64_t> stored;
    LaunchScreen screen;
    screen.screenHeight = 667;
    screen.nativeScale = 2;
    screen.deviceOrientation = 1;
    CTDefaultImageViewController controller(descriptor, screen, std::make_unique<BundleLaunchImageFiles>(folder, 2, "iphone"),
        [&](int64_t orientation) { stored.push_back(orientation); });
    // There is no view until loadView makes one.
    EXPECT_EQ(controller.imageView(), nullptr);
    controller.loadView();
    controller.viewDidLoad();
    ASSERT_NE(controller.imageView(), nullptr);
    ASSERT_TRUE(controller.imageView()->image);
    EXPECT_EQ(*controller.imageView()->image, portrait);
    // Loading stores one orientation, 3, which comes from the descriptor although the device is
    // held in portrait.
    EXPECT_EQ(stored, (std::vector<int64_t> { 3 }));

    controller.deviceDidRotate(5); // face up: not an interface orientation
    EXPECT_TRUE(controller.isListeningForRotation());
    EXPECT_EQ(stored.size(), 1u);
    controller.deviceDidRotate(3);
    // The first interface orientation ends the listening; the face-up report before it did not use
    // up that one chance.
    EXPECT_FALSE(controller.isListeningForRotation());
    EXPECT_EQ(controller.statusBarOrientation(), 3);
    EXPECT_TRUE(descriptor.landscapeImageAbsent());
    ASSERT_TRUE(controller.imageView()->image);
    // The same answer the chooser gives for orientation 3 when the landscape picture is absent:
    // the portrait file with rotation 2.
    EXPECT_EQ(*controller.imageView()->image, *imageRotatedToOrientation(portrait, 2));
    // The first 3 was stored on loading and the second by the rotation, so an equal value is
    // stored again and not skipped.
    EXPECT_EQ(stored, (std::vector<int64_t> { 3, 3 }));
    controller.deviceDidRotate(1); // a second rotation is not followed
    EXPECT_EQ(controller.statusBarOrientation(), 3);
    EXPECT_EQ(stored.size(), 2u);

    EXPECT_FALSE(controller.hasLaunchCompleted());
    controller.stageLoaded();
    EXPECT_TRUE(controller.hasLaunchCompleted());
    EXPECT_EQ(controller.imageView(), nullptr);

    // The window set-up may take the view away first; a bundle without pictures shows none.
    CTDefaultImageViewController empty(descriptor, screen, std::make_unique<NamedFiles>(std::set<std::string> {}), nullptr);
    empty.loadView();
    // Ownership of the view passes to the caller and the controller then reports none. The view
    // exists even without a picture; its image is simply empty.
    std::unique_ptr<LaunchImageView> detached = empty.detachImageView();
    ASSERT_NE(detached, nullptr);
    EXPECT_FALSE(detached->image);
    EXPECT_EQ(empty.imageView(), nullptr);
    fs::remove_all(folder);
}
