// The desktop's camera screen and picker without a display (no camera screen to show, no
// picker), and on a private X display the camera screen over the synthetic camera: Space typed
// by xdotool takes the pattern frame shown, upright and opaque, and ends the screen; for a
// video, Space starts and stops the recording, and the movie handed over is read back with
// ffprobe and ffmpeg.

#include "host_ios/app/DesktopComponents.h"
#include "media/capture/CameraDevices.h"
#include "media/capture/SyntheticCamera.h"
#include "platform/FileSystem.h"
#include "player/tests/PlayerTestSupport.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/WaitFor.h"
#include "tests/support/WindowProperties.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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
    void cameraUIFileTaken(const std::string& uri, const std::string& mediaType, const std::string& relativePath) override
    {
        heard.push_back(mediaType + " " + relativePath);
        fileURI = uri;
    }

    std::vector<std::string> heard;
    player::PictureFile picture;
    std::string fileURI;
};

// The screen reaches its launch through the base class, as CameraUI does.
void launchImage(player::PlatformCameraUI& screen)
{
    screen.launch("image");
}

// Whether xdotool can type on the private display, which runs the X11 driver of SDL; the
// reason when not.
std::string typingUnavailable()
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        return "xdotool is not installed (scripts/install-deps.sh installs it)";
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return "the video subsystem already runs on another driver";
    return std::string();
}

// Types Space on the camera screen until `heard` holds, and again while it does not: the screen
// takes no Space before the camera gave it a frame, which on a loaded machine comes late. The
// first press waits for the screen's window; a later one is typed only while the window is still
// there. False when `heard` never held within the bound.
bool typeSpaceUntil(const std::function<bool()>& heard)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (bool first = true; std::chrono::steady_clock::now() < deadline; first = false) {
        if (heard())
            return true;
        const char* focus = first ? "timeout -k 5 20 xdotool search --sync --name '^Camera$' windowfocus --sync"
                                  : "timeout -k 5 20 xdotool search --name '^Camera$' windowfocus --sync";
        if (std::system(focus) == 0)
            (void)!std::system("timeout -k 5 20 xdotool key space");
        if (glimt::testing::waitFor(heard, 3))
            return true;
    }
    return heard();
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
    screen->launch("video");
    EXPECT_EQ(recorder.heard, std::vector<std::string>({ "unavailable 2014", "unavailable 2014" }));
    EXPECT_FALSE(player::PlatformCameraUI::isBusy());
    if (!saved.empty())
        setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(DesktopCameraScreen, SpaceTakesTheFrameShown)
{
    GLIMT_REQUIRE_DISPLAY();
    if (std::string reason = typingUnavailable(); !reason.empty())
        GTEST_SKIP() << reason;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    hostios::DesktopComponentFactory factory;
    EXPECT_TRUE(factory.hasCameraUI());
    std::unique_ptr<player::PlatformCameraUI> screen = factory.createCameraUI(owner.globals, recorder);
    std::atomic<bool> ended { false };
    std::thread typist([&] { EXPECT_TRUE(typeSpaceUntil([&] { return ended.load(); })); });
    launchImage(*screen);
    ended = true;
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

// Space starts the recording and, a second later, stops it: the promise names an MP4 movie in
// the application's temporary folder by its file URL and its name. ffprobe finds one H.264
// track of the camera's size with as many frames as ffmpeg decodes, and each decoded frame is
// one of the synthetic pattern's frames: the pattern repeats every 32 frames (its red level
// and its square's place), so the frame is told by its best match among those 32.
TEST_F(DesktopCameraScreen, SpaceStartsAndStopsARecording)
{
    GLIMT_REQUIRE_DISPLAY();
    if (std::string reason = typingUnavailable(); !reason.empty())
        GTEST_SKIP() << reason;
    player::testing::Sandbox sandbox;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    hostios::DesktopComponentFactory factory;
    std::unique_ptr<player::PlatformCameraUI> screen = factory.createCameraUI(owner.globals, recorder);
    // The recording has started once its movie's file is made.
    auto recording = [] {
        std::error_code failed;
        for (const auto& entry : std::filesystem::directory_iterator(PlatformSandbox::temporaryDirectory(), failed)) {
            if (entry.path().filename().string().rfind("camera-", 0) == 0)
                return true;
        }
        return false;
    };
    ASSERT_FALSE(recording());
    std::thread typist([&] {
        EXPECT_TRUE(typeSpaceUntil(recording));
        // The recording's length; once it records, the screen takes the next Space.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_EQ(std::system("timeout -k 5 20 xdotool key space"), 0);
    });
    screen->launch("video");
    typist.join();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    EXPECT_FALSE(player::PlatformCameraUI::isBusy());
    ASSERT_EQ(recorder.heard.size(), 1u);
    const std::string folder = PlatformSandbox::temporaryDirectory();
    const std::string name = recorder.heard[0].substr(std::string("video ").size());
    EXPECT_EQ(recorder.heard[0].rfind("video camera-", 0), 0u) << recorder.heard[0];
    EXPECT_EQ(name.size(), std::string("camera-XXXXXX.mp4").size()) << name;
    EXPECT_EQ(recorder.fileURI, "file://" + folder + "/" + name);
    const std::string movie = folder + "/" + name;
    ASSERT_TRUE(std::filesystem::exists(movie));

    std::string probe = glimt::testing::commandOutput("timeout -k 5 60 ffprobe -v error -count_frames -select_streams v -show_entries "
                               "stream=codec_name,width,height,nb_read_frames -of csv=p=0 "
        + movie);
    int frameCount = 0;
    EXPECT_EQ(std::sscanf(probe.c_str(), "h264,640,480,%d", &frameCount), 1) << probe;
    EXPECT_GE(frameCount, 1) << probe;
    constexpr size_t kFrameBytes = 640 * 480 * 4;
    std::string raw = movie + ".bgra";
    ASSERT_EQ(std::system(("timeout -k 5 60 ffmpeg -v error -y -i " + movie + " -fps_mode passthrough -f rawvideo -pix_fmt bgra " + raw).c_str()), 0);
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> frames((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(frames.size(), size_t(frameCount) * kFrameBytes);
    std::vector<std::vector<uint8_t>> patterns(32, std::vector<uint8_t>(kFrameBytes));
    for (uint64_t frame = 0; frame < patterns.size(); ++frame)
        media::SyntheticCamera::drawPattern(frame, patterns[frame].data(), 640, 480);
    for (int n = 0; n < frameCount; ++n) {
        const uint8_t* decoded = frames.data() + size_t(n) * kFrameBytes;
        double best = 256;
        for (const std::vector<uint8_t>& pattern : patterns) {
            uint64_t difference = 0;
            uint64_t samples = 0;
            for (size_t i = 0; i < kFrameBytes; i += 4 * 13, ++samples)
                difference += std::abs(int(decoded[i]) - pattern[i]) + std::abs(int(decoded[i + 1]) - pattern[i + 1])
                    + std::abs(int(decoded[i + 2]) - pattern[i + 2]);
            best = std::min(best, double(difference) / double(3 * samples));
        }
        EXPECT_LT(best, 4) << "frame " << n;
    }
}

} // namespace
