// The desktop's camera screen and picker without a display (no camera screen to show, no
// picker), and on a private X display the camera screen over the synthetic camera: Space typed
// by xdotool takes the pattern frame shown, upright and opaque, and ends the screen.

#include "host_ios/app/DesktopComponents.h"
#include "media/capture/CameraDevices.h"
#include "media/capture/SyntheticCamera.h"
#include "player/tests/PlayerTestSupport.h"
#include "tests/support/PrivateDisplay.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// The display's session bus connection (opened by SDL's X11 driver for its input methods and
// screen saver) lives until the process ends: no leak of these tests.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace {

using player::testing::GlobalsOwner;

// What the screen reports to its script object.
struct Recorder final : player::CameraUIEvents {
    void cameraUIError(const char* text, int32_t errorID) override { heard.push_back(std::string(text) + " " + std::to_string(errorID)); }
    void cameraUICancelled() override { heard.push_back("cancel"); }
    void cameraUIPermissionStatus(const std::string& status) override { heard.push_back(status); }
    bool cameraUIPictureTaken(player::PictureFile taken) override
    {
        heard.push_back("picture");
        picture = std::move(taken);
        return true;
    }
    void cameraUIFileTaken(const std::string& uri, const std::string&, const std::string&) override { heard.push_back(uri); }

    std::vector<std::string> heard;
    player::PictureFile picture;
};

// The screen reaches its launch through the base class, as CameraUI does.
void launchImage(player::PlatformCameraUI& screen)
{
    screen.launch("image");
}

class DesktopCameraScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        media::CameraDevices::instance().clear();
        media::CameraDevices::instance().setEnumerator([] {
            std::vector<media::CameraDevice> found;
            found.push_back({ media::SyntheticCamera::kDefaultName,
                [](media::CoreCamera& core) { return std::make_unique<media::SyntheticCamera>(core); } });
            return found;
        });
    }
    void TearDown() override
    {
        media::CameraDevices::instance().setEnumerator({});
        media::CameraDevices::instance().clear();
    }
    GlobalsOwner owner;
    Recorder recorder;
};

TEST_F(DesktopCameraScreen, WithoutADisplayThereIsNoScreenAndNoPicker)
{
    const char* display = std::getenv("DISPLAY");
    std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    hostios::DesktopComponentFactory factory;
    EXPECT_FALSE(factory.hasCameraUI());
    std::unique_ptr<player::PlatformCameraUI> screen = factory.createCameraUI(owner.globals, recorder);
    ASSERT_TRUE(screen);
    launchImage(*screen);
    EXPECT_EQ(recorder.heard, std::vector<std::string>({ "unavailable 2014" }));
    EXPECT_FALSE(player::PlatformCameraUI::isBusy());
    // A screen without a camera is not the one refusing video: it reports unavailable first.
    EXPECT_TRUE(screen->isBuiltFor("video"));
    if (!saved.empty())
        setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(DesktopCameraScreen, SpaceTakesTheFrameShown)
{
    GLIMT_REQUIRE_DISPLAY();
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    if (SDL_WasInit(SDL_INIT_VIDEO))
        GTEST_SKIP() << "the video subsystem already runs on another driver";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    hostios::DesktopComponentFactory factory;
    EXPECT_TRUE(factory.hasCameraUI());
    std::unique_ptr<player::PlatformCameraUI> screen = factory.createCameraUI(owner.globals, recorder);
    // The screen records no video.
    EXPECT_FALSE(screen->isBuiltFor("video"));
    EXPECT_TRUE(screen->isBuiltFor("image"));
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(std::system("timeout -k 5 20 xdotool search --sync --name '^Camera$' windowfocus --sync"), 0);
        EXPECT_EQ(std::system("timeout -k 5 20 xdotool key space"), 0);
    });
    launchImage(*screen);
    typist.join();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    ASSERT_EQ(recorder.heard, std::vector<std::string>({ "picture" }));
    EXPECT_FALSE(player::PlatformCameraUI::isBusy());
    const player::PictureFile& picture = recorder.picture;
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    EXPECT_FALSE(picture.transparent);
    // The picture is one of the pattern's frames, as the camera drew it.
    std::vector<uint8_t> drawn(size_t(640) * 480 * 4);
    bool matched = false;
    for (uint64_t frame = 0; frame < 2000 && !matched; ++frame) {
        media::SyntheticCamera::drawPattern(frame, drawn.data(), 640, 480);
        matched = true;
        for (size_t i = 0; i < picture.pixels.size() && matched; i += 97) {
            uint32_t expected = 0xFF000000u | uint32_t(drawn[4 * i + 2]) << 16 | uint32_t(drawn[4 * i + 1]) << 8 | drawn[4 * i];
            matched = picture.pixels[i] == expected;
        }
    }
    EXPECT_TRUE(matched);
}

} // namespace
