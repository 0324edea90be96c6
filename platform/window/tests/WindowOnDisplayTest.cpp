// A window on a private X display: its place, size, title, visibility and icon as the window
// system itself reports them, read back with xwininfo and xprop (x11-utils); keys typed on the
// display's keyboard by xdotool.

#include "platform/gl/PlatformGLContext.h"
#include "platform/window/FramePresenter.h"
#include "platform/window/InputEvents.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/WindowManager.h"
#include "tests/support/WindowProperties.h"

#include "platform/window/tests/ShownCursor.h"

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace platform::window;
using glimt::testing::windowIcon;
using glimt::testing::windowInfo;
using platform::window::testing::ShownCursor;
using platform::window::testing::shownCursor;

// The display's session bus connection (opened by SDL's X11 driver for its input methods and
// screen saver) lives until the process ends: no leak of these tests.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace {

class WindowOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLIMT_REQUIRE_DISPLAY();
        // The other tests of this process open their windows on the offscreen driver, whose
        // name stays in the hint: these open on the X display.
        if (SDL_WasInit(SDL_INIT_VIDEO))
            GTEST_SKIP() << "the video subsystem already runs on another driver";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    void TearDown() override { SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr); }
};

// The scenarios under a window manager, each run in a process of its own.
void fullScreenUnderTheWindowManager();
void lifeUnderTheWindowManager();

TEST_F(WindowOnDisplay, PlaceSizeTitleAndVisibilityAreTheWindowSystems)
{
    WindowOptions options;
    options.x = 40;
    options.y = 30;
    std::string error;
    std::unique_ptr<WindowPresenter> window = createWindowPresenter("glimt window one", 200, 120, options, error);
    ASSERT_TRUE(window) << error;
    EXPECT_EQ(window->title(), "glimt window one");

    std::map<std::string, std::string> info = windowInfo("glimt window one");
    EXPECT_EQ(info["Absolute upper-left X"], "40");
    EXPECT_EQ(info["Absolute upper-left Y"], "30");
    EXPECT_EQ(info["Width"], "200");
    EXPECT_EQ(info["Height"], "120");
    EXPECT_EQ(info["Map State"], "IsViewable");

    window->setBounds({ 15, 25, 160, 90 });
    window->setTitle("glimt window moved");
    SDL_PumpEvents();
    info = windowInfo("glimt window moved");
    EXPECT_EQ(info["Absolute upper-left X"], "15");
    EXPECT_EQ(info["Absolute upper-left Y"], "25");
    EXPECT_EQ(info["Width"], "160");
    EXPECT_EQ(info["Height"], "90");
    DisplayRect bounds = window->bounds();
    EXPECT_EQ(bounds.x, 15);
    EXPECT_EQ(bounds.y, 25);
    EXPECT_EQ(bounds.width, 160);
    EXPECT_EQ(bounds.height, 90);

    // A side below one point keeps its size.
    window->setBounds({ 15, 25, 0, 70 });
    SDL_PumpEvents();
    info = windowInfo("glimt window moved");
    EXPECT_EQ(info["Width"], "160");
    EXPECT_EQ(info["Height"], "70");

    window->setVisible(false);
    SDL_PumpEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(windowInfo("glimt window moved")["Map State"], "IsUnMapped");
    window->setVisible(true);
    SDL_PumpEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(windowInfo("glimt window moved")["Map State"], "IsViewable");
}

TEST_F(WindowOnDisplay, AWindowOpenedHiddenIsNotMapped)
{
    WindowOptions options;
    options.visible = false;
    std::string error;
    std::unique_ptr<WindowPresenter> window = createWindowPresenter("glimt hidden", 64, 48, options, error);
    ASSERT_TRUE(window) << error;
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(windowInfo("glimt hidden")["Map State"], "IsUnMapped");
}

TEST_F(WindowOnDisplay, TheIconReachesTheWindowSystemPixelForPixel)
{
    std::string error;
    std::unique_ptr<WindowPresenter> window = createWindowPresenter("glimt icon", 64, 48, WindowOptions(), error);
    ASSERT_TRUE(window) << error;
    // Two by two: red, green / blue, half-transparent white; RGBA bytes.
    const uint8_t rgba[] = { 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128 };
    ASSERT_TRUE(window->setIcon(rgba, 2, 2));
    SDL_PumpEvents();
    std::vector<unsigned long> icon = windowIcon("glimt icon");
    // The window system keeps ARGB words.
    const std::vector<unsigned long> expected = { 2, 2, 0xffff0000, 0xff00ff00, 0xff0000ff, 0x80ffffff };
    EXPECT_EQ(icon, expected);

    EXPECT_FALSE(window->setIcon(rgba, 0, 2));
    EXPECT_FALSE(window->setIcon(nullptr, 2, 2));
}

// Under a window manager, a full screen the user asks of the manager is reported once, then
// followed without SDL (which does not know of it); leaving it from the program is asked of the
// manager, which gives the window its size back. The program's own full screen is no change
// of the desktop's.
TEST_F(WindowOnDisplay, TheWindowManagersFullScreenIsFollowedAndLeft)
{
    if (std::string missing = glimt::testing::WindowManager::missingTool(); !missing.empty())
        GTEST_SKIP() << missing << " is not installed (scripts/install-deps.sh installs it)";
    glimt::testing::runBoundedScenario([] { fullScreenUnderTheWindowManager(); });
}

void fullScreenUnderTheWindowManager()
{
    glimt::testing::WindowManager manager;
    ASSERT_TRUE(manager.running()) << "openbox did not take the display";
    const std::string title = "glimt managed";
    std::string error;
    std::unique_ptr<WindowPresenter> window = createWindowPresenter(title, 160, 90, WindowOptions(), error);
    ASSERT_TRUE(window) << error;
    using glimt::testing::waitFor;
    using glimt::testing::windowStates;
    auto isFullScreen = [&] { return windowStates(title).find("_NET_WM_STATE_FULLSCREEN") != std::string::npos; };
    // The change, pumped the way the launcher's frames pump SDL's events; a second without one
    // is none.
    auto change = [&](int seconds = 1) {
        std::optional<bool> changed;
        waitFor([&] {
            SDL_PumpEvents();
            changed = window->takeDesktopFullScreenChange();
            return changed.has_value();
        },
            seconds);
        return changed;
    };
    ASSERT_TRUE(waitFor([&] { return !windowInfo(title).empty(); }));
    EXPECT_EQ(window->takeDesktopFullScreenChange(), std::nullopt);

    ASSERT_EQ(glimt::testing::runTool("wmctrl -r '" + title + "' -b add,fullscreen"), 0);
    EXPECT_EQ(change(10), std::optional<bool>(true));
    EXPECT_EQ(window->takeDesktopFullScreenChange(), std::nullopt);
    EXPECT_TRUE(window->setFullScreen(true));
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_TRUE(window->setFullScreen(false));
    EXPECT_TRUE(waitFor([&] { return !isFullScreen(); }));
    EXPECT_TRUE(waitFor([&] {
        std::map<std::string, std::string> info = windowInfo(title);
        return info["Width"] == "160" && info["Height"] == "90";
    }));
    // The manager left the full screen the program asked to leave: no change of the desktop's.
    EXPECT_EQ(change(), std::nullopt);

    // The program's own full screen, through SDL, and back.
    EXPECT_TRUE(window->setFullScreen(true));
    EXPECT_TRUE(waitFor([&] { return isFullScreen(); }));
    EXPECT_EQ(change(), std::nullopt);
    EXPECT_TRUE(window->setFullScreen(false));
    EXPECT_TRUE(waitFor([&] { return !isFullScreen(); }));
    EXPECT_EQ(change(), std::nullopt);
}

// The window's life as the window system makes it, under a window manager: minimised (iconified)
// and activated again, unmapped and mapped again by xdotool as a desktop's task bar would. The
// pump reads each as the window's state events the application's life follows (SDL's X11 driver
// reports an unmapped window as minimised too).
TEST_F(WindowOnDisplay, MinimisingAndUnmappingComeAsTheWindowsLife)
{
    if (std::string missing = glimt::testing::WindowManager::missingTool(); !missing.empty())
        GTEST_SKIP() << missing << " is not installed (scripts/install-deps.sh installs it)";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    glimt::testing::runBoundedScenario([] { lifeUnderTheWindowManager(); });
}

void lifeUnderTheWindowManager()
{
    glimt::testing::WindowManager manager;
    ASSERT_TRUE(manager.running()) << "openbox did not take the display";
    const std::string title = "glimt life";
    std::string error;
    std::unique_ptr<WindowPresenter> window = createWindowPresenter(title, 160, 90, WindowOptions(), error);
    ASSERT_TRUE(window) << error;
    InputPump pump(160, 90);
    ASSERT_TRUE(pump.isAvailable());
    using glimt::testing::waitFor;
    ASSERT_TRUE(waitFor([&] { return windowInfo(title)["Map State"] == "IsViewable"; }));
    ASSERT_TRUE(waitFor([&] { return glimt::testing::isManaged(title); }));
    using Kind = InputEvent::Kind;
    std::vector<Kind> seen;
    // The window's state events until the one awaited (at most ten seconds).
    auto until = [&](Kind awaited) {
        return waitFor([&] {
            for (const InputEvent& event : pump.poll()) {
                if (event.kind >= Kind::FocusGained && event.kind <= Kind::Shown)
                    seen.push_back(event.kind);
            }
            return std::find(seen.begin(), seen.end(), awaited) != seen.end();
        },
            10);
    };
    auto xdotool = [&](const char* command) {
        return glimt::testing::runTool("xdotool search --name '^" + title + "$' " + command);
    };
    pump.poll();

    ASSERT_EQ(xdotool("windowminimize --sync"), 0);
    EXPECT_TRUE(until(Kind::Minimized));
    EXPECT_TRUE(until(Kind::Hidden));
    seen.clear();
    ASSERT_EQ(xdotool("windowactivate --sync"), 0);
    EXPECT_TRUE(until(Kind::Restored));
    EXPECT_TRUE(until(Kind::Shown));

    seen.clear();
    ASSERT_EQ(xdotool("windowunmap --sync"), 0);
    EXPECT_TRUE(until(Kind::Hidden));
    seen.clear();
    ASSERT_EQ(xdotool("windowmap --sync"), 0);
    EXPECT_TRUE(until(Kind::Shown));
}

// A cursor image given to the window is the one the X server shows over it, pixel for pixel
// (premultiplied, as X keeps cursors); the system kinds and the hidden cursor replace it.
TEST_F(WindowOnDisplay, TheCursorImageIsTheOneTheServerShows)
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    std::string error;
    WindowOptions options;
    options.x = 0;
    options.y = 0;
    std::unique_ptr<WindowPresenter> window = createWindowPresenter("glimt cursor", 100, 80, options, error);
    ASSERT_TRUE(window) << error;
    ASSERT_EQ(glimt::testing::runTool("xdotool search --name 'glimt cursor' mousemove --window %1 --sync 50 40"), 0);
    SDL_PumpEvents();

    // Three by two: opaque red, opaque green, transparent / half-transparent white, opaque
    // blue, half-transparent black; straight ARGB as scripts' bitmaps keep it.
    CursorImage image;
    image.width = 3;
    image.height = 2;
    image.hotX = 2;
    image.hotY = 1;
    image.pixels = { 0xFFFF0000, 0xFF00FF00, 0x00000000, 0x80FFFFFF, 0xFF0000FF, 0x80000000 };
    ASSERT_TRUE(window->setCursor(CursorKind::Image, &image));
    SDL_PumpEvents();
    ShownCursor shown = shownCursor();
    EXPECT_EQ(shown.width, 3);
    EXPECT_EQ(shown.height, 2);
    EXPECT_EQ(shown.hotX, 2);
    EXPECT_EQ(shown.hotY, 1);
    const std::vector<uint32_t> premultiplied = { 0xFFFF0000, 0xFF00FF00, 0x00000000, 0x80808080, 0xFF0000FF, 0x80000000 };
    ASSERT_EQ(shown.pixels.size(), premultiplied.size());
    for (size_t i = 0; i < premultiplied.size(); ++i) {
        // A channel may round the other way in the server's premultiplication.
        for (int shift = 0; shift < 32; shift += 8) {
            int expected = int((premultiplied[i] >> shift) & 0xFF);
            int actual = int((shown.pixels[i] >> shift) & 0xFF);
            EXPECT_LE(std::abs(expected - actual), 1) << "pixel " << i << " bits " << shift;
        }
    }

    // A system kind shows a cursor of the server's own, not the image.
    ASSERT_TRUE(window->setCursor(CursorKind::IBeam));
    SDL_PumpEvents();
    ShownCursor ibeam = shownCursor();
    EXPECT_FALSE(ibeam.width == 3 && ibeam.height == 2);
    EXPECT_GT(ibeam.width, 0);
}

// Keys typed on the display's own keyboard (through the XTEST extension), with the window
// focused: the lock keys' states as the window's keyboard state reports them, and where the
// typed keys sit.
class KeysOnDisplay : public WindowOnDisplay {
protected:
    void SetUp() override
    {
        WindowOnDisplay::SetUp();
        if (IsSkipped())
            return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    }

    static void type(const std::string& keys)
    {
        ASSERT_EQ(glimt::testing::runTool("xdotool key " + keys), 0) << keys;
    }

    // The key events the window reads until the named key's release arrives (at most two seconds).
    static std::vector<InputEvent> eventsUntilUp(InputPump& pump, NamedKey named, int keyCode = 0)
    {
        std::vector<InputEvent> keys;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) {
            for (const InputEvent& event : pump.poll()) {
                if (event.kind != InputEvent::Kind::KeyDown && event.kind != InputEvent::Kind::KeyUp)
                    continue;
                keys.push_back(event);
                if (event.kind == InputEvent::Kind::KeyUp && event.namedKey == named && (named != NamedKey::None || event.keyCode == keyCode))
                    return keys;
            }
            SDL_Delay(5);
        }
        return keys;
    }
};

TEST_F(KeysOnDisplay, LockKeysAndKeyLocationsComeFromTheKeyboard)
{
    std::string error;
    std::unique_ptr<WindowPresenter> window = createWindowPresenter("glimt keys", 120, 80, WindowOptions(), error);
    ASSERT_TRUE(window) << error;
    InputPump pump(120, 80);
    ASSERT_TRUE(pump.isAvailable());
    ASSERT_EQ(glimt::testing::runTool("xdotool search --name 'glimt keys' windowfocus --sync"), 0);
    pump.poll();
    // Whatever the keyboard held before, the test starts from both locks off.
    bool capsWasOn = isLockKeyOn(20);
    bool numWasOn = isLockKeyOn(144);

    type("Caps_Lock");
    ASSERT_FALSE(eventsUntilUp(pump, NamedKey::CapsLock).empty());
    EXPECT_EQ(isLockKeyOn(20), !capsWasOn);
    EXPECT_EQ(isLockKeyOn(144), numWasOn);
    type("Caps_Lock");
    eventsUntilUp(pump, NamedKey::CapsLock);
    EXPECT_EQ(isLockKeyOn(20), capsWasOn);

    type("Num_Lock");
    std::vector<InputEvent> numLock = eventsUntilUp(pump, NamedKey::NumLock);
    ASSERT_FALSE(numLock.empty());
    EXPECT_EQ(numLock.front().keyLocation, KeyLocation::NumPad);
    EXPECT_EQ(isLockKeyOn(144), !numWasOn);
    if (!isLockKeyOn(144)) {
        type("Num_Lock");
        eventsUntilUp(pump, NamedKey::NumLock);
    }
    ASSERT_TRUE(isLockKeyOn(144));

    const struct {
        const char* keysym;
        NamedKey named;
        int keyCode;
        KeyLocation location;
    } keys[] = {
        { "KP_5", NamedKey::None, '5', KeyLocation::NumPad },
        { "5", NamedKey::None, '5', KeyLocation::Standard },
        { "KP_Add", NamedKey::None, '+', KeyLocation::NumPad },
        { "KP_Enter", NamedKey::Enter, 0, KeyLocation::NumPad },
        { "Return", NamedKey::Enter, 0, KeyLocation::Standard },
        { "Shift_L", NamedKey::Shift, 0, KeyLocation::Left },
        { "Shift_R", NamedKey::Shift, 0, KeyLocation::Right },
        { "Control_R", NamedKey::Control, 0, KeyLocation::Right },
    };
    // xdotool holds the left modifier of a pair while it types the right one: the key sought is
    // the one pressed at its location.
    for (const auto& key : keys) {
        type(key.keysym);
        std::vector<InputEvent> typed = eventsUntilUp(pump, key.named, key.keyCode);
        ASSERT_GE(typed.size(), 2u) << key.keysym;
        EXPECT_EQ(typed.front().kind, InputEvent::Kind::KeyDown) << key.keysym;
        bool found = false;
        for (const InputEvent& event : typed) {
            found |= event.kind == InputEvent::Kind::KeyDown && event.namedKey == key.named
                && (key.named != NamedKey::None || event.keyCode == key.keyCode) && event.keyLocation == key.location;
        }
        EXPECT_TRUE(found) << key.keysym;
    }
    if (!numWasOn) {
        type("Num_Lock");
        eventsUntilUp(pump, NamedKey::NumLock);
    }
}

} // namespace

// In the "gpu" and "direct" render modes the window presents through a GL ES context that SDL
// makes for it: what the X server shows of the window (read with ImageMagick's import) is the
// frame pixel for pixel, and so is what the window reads back, while the player's headless GL
// context is made current on the same thread between the frames (it still draws).
TEST_F(WindowOnDisplay, AGLESWindowShowsTheFramePixelForPixel)
{
    WindowOptions options;
    options.glesContext = true;
    options.resizable = false;
    std::string error;
    const int width = 64, height = 48;
    std::unique_ptr<WindowPresenter> window = createWindowPresenter("glimt gles", width, height, options, error);
    ASSERT_TRUE(window) << error;
    EXPECT_TRUE(window->presentsThroughGLES()) << SDL_GetError();
    // SDL unloads the GL libraries when the window goes, and with them the driver, whose few
    // blocks of its own the leak check would then find without a module to name: every
    // library loaded by now stays.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && *info->dlpi_name)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
    std::vector<uint8_t> frame(size_t(width) * height * 4);
    std::string expected;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = &frame[(size_t(y) * width + x) * 4];
            pixel[0] = uint8_t(x * 4);
            pixel[1] = uint8_t(y * 5);
            pixel[2] = uint8_t((x * 7 + y * 3) & 0xFF);
            pixel[3] = 255;
            expected.append(reinterpret_cast<const char*>(pixel), 3);
        }
    }
    std::string id = glimt::testing::toolOutput("xdotool search --name '^glimt gles$' 2>/dev/null");
    id = id.substr(0, id.find('\n'));
    ASSERT_FALSE(id.empty());
    std::string reason;
    std::unique_ptr<glimt::platform::PlatformGLContext> player = glimt::platform::createHeadlessGLContext(reason);
    ASSERT_TRUE(player) << reason;
    ASSERT_TRUE(player->makeCurrent());
    GLuint colour = 0, framebuffer = 0;
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    // The server shows the picture once it has drawn what the swap sent.
    std::string shown;
    for (int attempt = 0; attempt < 20 && shown != expected; ++attempt) {
        ASSERT_TRUE(player->makeCurrent());
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        uint8_t cleared[4] = {};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, cleared);
        EXPECT_EQ(cleared[1], 255);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        ASSERT_TRUE(window->present({ width, height, frame.data(), size_t(width) * 4 }));
        SDL_PumpEvents();
        shown = glimt::testing::toolOutput("import -silent -window " + id + " -depth 8 rgb:- 2>/dev/null");
    }
    ASSERT_EQ(shown.size(), expected.size());
    size_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        differing += shown[i] != expected[i];
    EXPECT_EQ(differing, 0u);

    std::string rgba;
    int readWidth = 0, readHeight = 0;
    ASSERT_TRUE(player->makeCurrent());
    ASSERT_TRUE(window->readPixels(rgba, readWidth, readHeight, error)) << error;
    ASSERT_EQ(readWidth, width);
    ASSERT_EQ(readHeight, height);
    EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), frame.begin(), frame.end(),
        [](char a, uint8_t b) { return uint8_t(a) == b; }));
    ASSERT_TRUE(player->makeCurrent());
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
}
