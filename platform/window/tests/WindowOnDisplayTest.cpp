// A window on a private X display: its place, size, title, visibility and icon as the window
// system itself reports them, read back with xwininfo and xprop (x11-utils).

#include "platform/window/FramePresenter.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/WindowProperties.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace platform::window;
using glimt::testing::windowIcon;
using glimt::testing::windowInfo;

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

} // namespace
