// The stage's native window in the launcher on a real (private) X display: the window opens
// where application.xml's initialWindow asks, and a script's title, bounds and icon reach the
// X server, read back with xwininfo and xprop while the launcher runs. Under a window manager
// (openbox), what the manager does to the window (moving, sizing, maximising, restoring,
// showing it full screen, minimising, closing it, asked through wmctrl and xdotool as a user's
// clicks would) reaches the script as the window's events and its stage's full screen.

#include "host_ios/app/tests/LaunchProcess.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/WindowManager.h"
#include "tests/support/WindowProperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using glimt::testing::isManaged;
using glimt::testing::waitFor;
using glimt::testing::WindowManager;
using glimt::testing::windowIcon;
using glimt::testing::windowInfo;
using glimt::testing::windowStates;

namespace {

// The window movie's bundle in a folder of its own, with the descriptor's initialWindow.
std::string makeWindowBundle(const std::string& folder, const std::string& initialWindow)
{
    std::filesystem::create_directories(folder);
    std::string bundle = folder + "/Window.app";
    std::string command = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + GLIMT_WINDOW_MOVIE + " "
        + bundle + " --initial-window '" + initialWindow + "'";
    return std::system(command.c_str()) == 0 ? bundle : std::string();
}

} // namespace

TEST(NativeWindowOnDisplay, TheDescriptorsPlaceAndTheScriptsBoundsAndIconReachTheXServer)
{
    GLIMT_REQUIRE_DISPLAY();
    std::string folder
        = (std::filesystem::temp_directory_path() / ("glimt-native-window-" + std::to_string(getpid()))).string();
    std::string bundle = makeWindowBundle(
        folder, "<title>glimt descriptor window</title><x>11</x><y>12</y><width>150</width><height>90</height>");
    ASSERT_FALSE(bundle.empty());

    // SDL on an X display leaves, at exit, allocations of a library it has unloaded: the leak
    // checker can name no frame of them (see LauncherOnDisplayTest.cpp).
    std::string leakOptions = getenv("LSAN_OPTIONS") ? getenv("LSAN_OPTIONS") : "";
    setenv("LSAN_OPTIONS", (leakOptions + ":detect_leaks=0").c_str(), 1);
    LaunchResult run;
    std::atomic<bool> launched { false };
    std::thread launcher([&] {
        run = launch(bundle + " --window --real-time --frames 240 --block " + GLIMT_WINDOW_BLOCK + " --root " + folder, 120);
        launched = true;
    });
    // The script renames the window on its first frame, then sets its bounds and its icon: each
    // reaches the X server in its own time, so the window is read until it shows all three (or
    // the launcher ends, or the time is up), keeping the last reading of the renamed window.
    const std::vector<unsigned long> expected = { 2, 2, 0xff336699, 0xff336699, 0xff336699, 0xff336699 };
    std::map<std::string, std::string> info;
    std::vector<unsigned long> icon;
    auto settled = [&] {
        return info["Absolute upper-left X"] == "30" && info["Absolute upper-left Y"] == "40" && info["Width"] == "220"
            && info["Height"] == "130" && icon == expected;
    };
    waitFor(
        [&] {
            std::map<std::string, std::string> reading = windowInfo("glimt scripted window");
            if (!reading.empty()) {
                info = std::move(reading);
                icon = windowIcon("glimt scripted window");
            }
            return launched || settled();
        },
        60);
    launcher.join();
    setenv("LSAN_OPTIONS", leakOptions.c_str(), 1);
    std::filesystem::remove_all(folder);

    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("opened glimt descriptor window 11 12 150 90 true\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("changed glimt scripted window 30 40 220 130 true\nicon 2 2\n"), std::string::npos)
        << run.output;
    ASSERT_FALSE(info.empty()) << run.output;
    EXPECT_EQ(info["Absolute upper-left X"], "30");
    EXPECT_EQ(info["Absolute upper-left Y"], "40");
    EXPECT_EQ(info["Width"], "220");
    EXPECT_EQ(info["Height"], "130");
    EXPECT_EQ(info["Map State"], "IsViewable");
    EXPECT_EQ(icon, expected);
}

TEST(NativeWindowOnDisplay, TheWindowManagersChangesReachTheScript)
{
    GLIMT_REQUIRE_DISPLAY();
    if (std::string missing = WindowManager::missingTool(); !missing.empty())
        GTEST_SKIP() << missing << " is not installed (scripts/install-deps.sh installs it)";
    WindowManager manager;
    ASSERT_TRUE(manager.running()) << "openbox did not take the display";
    std::string folder
        = (std::filesystem::temp_directory_path() / ("glimt-managed-window-" + std::to_string(getpid()))).string();
    std::string bundle
        = makeWindowBundle(folder, "<title>glimt managed window</title><width>150</width><height>90</height>");
    ASSERT_FALSE(bundle.empty());

    std::string leakOptions = getenv("LSAN_OPTIONS") ? getenv("LSAN_OPTIONS") : "";
    setenv("LSAN_OPTIONS", (leakOptions + ":detect_leaks=0").c_str(), 1);
    LaunchResult run;
    LaunchOutput live;
    // The run ends when the window manager closes the window; its frames only bound it.
    std::thread launcher([&] {
        run = launch(bundle + " --window --real-time --frames 6000 --block " + GLIMT_WINDOW_BLOCK + " --root " + folder,
            180, &live);
    });
    const std::string title = "glimt scripted window";
    // Each change of the manager's goes once the script has heard the one before (or, first, once
    // the manager has taken the window and the script listens to it, which its first frame does
    // right after tracing the icon), so that each reaches the script as its own.
    size_t heardAt = 0;
    auto heard = [&](std::initializer_list<std::string> traces) {
        size_t last = heardAt;
        bool all = waitFor([&] {
            for (const std::string& trace : traces) {
                size_t found = live.find(trace, heardAt);
                if (found == std::string::npos)
                    return false;
                last = std::max(last, found);
            }
            return true;
        });
        heardAt = last;
        return all;
    };
    // The script's own size must have reached the X server first: a size request of the script's
    // still on its way would undo the manager's.
    bool opened = waitFor([&] { return isManaged(title); }, 60) && heard({ "icon 2 2\n" }) && waitFor([&] {
        std::map<std::string, std::string> info = windowInfo(title);
        return info["Width"] == "220" && info["Height"] == "130";
    });
    glimt::testing::runTool("wmctrl -r '" + title + "' -e 0,100,80,300,200");
    bool sized = waitFor([&] {
        std::map<std::string, std::string> info = windowInfo(title);
        return info["Width"] == "300" && info["Height"] == "200";
    });
    std::map<std::string, std::string> placed = windowInfo(title);
    std::string placedBounds = placed["Absolute upper-left X"] + " " + placed["Absolute upper-left Y"] + " 300 200\n";
    heard({ "event move " + placedBounds, "event resize " + placedBounds });
    glimt::testing::runTool("wmctrl -r '" + title + "' -b add,maximized_vert,maximized_horz");
    bool maximized = waitFor([&] { return windowStates(title).find("MAXIMIZED_HORZ") != std::string::npos; });
    heard({ "event displayStateChange normal maximized\n" });
    glimt::testing::runTool("wmctrl -r '" + title + "' -b remove,maximized_vert,maximized_horz");
    bool restored = waitFor([&] { return windowStates(title).find("MAXIMIZED_HORZ") == std::string::npos; });
    heard({ "event displayStateChange maximized normal\n" });
    glimt::testing::runTool("wmctrl -r '" + title + "' -b add,fullscreen");
    bool fullScreen = waitFor([&] { return windowStates(title).find("FULLSCREEN") != std::string::npos; });
    heard({ "event fullScreen true true fullScreenInteractive\n" });
    glimt::testing::runTool("wmctrl -r '" + title + "' -b remove,fullscreen");
    bool windowed = waitFor([&] { return windowStates(title).find("FULLSCREEN") == std::string::npos; });
    std::map<std::string, std::string> afterFullScreen = windowInfo(title);
    heard({ "event fullScreen false false normal\n" });
    glimt::testing::runTool("xdotool search --name '" + title + "' windowminimize");
    bool minimized = waitFor([&] { return windowStates(title).find("HIDDEN") != std::string::npos; });
    heard({ "event displayStateChange normal minimized\n" });
    glimt::testing::runTool("wmctrl -c '" + title + "'");
    launcher.join();
    setenv("LSAN_OPTIONS", leakOptions.c_str(), 1);
    std::filesystem::remove_all(folder);

    ASSERT_TRUE(opened) << run.output;
    EXPECT_TRUE(sized && maximized && restored && fullScreen && windowed && minimized)
        << sized << maximized << restored << fullScreen << windowed << minimized;
    ASSERT_EQ(run.status, 0) << run.output;
    // The window manager's move and size, with the place the X server reports.
    std::string bounds = placed["Absolute upper-left X"] + " " + placed["Absolute upper-left Y"] + " 300 200\n";
    EXPECT_NE(run.output.find("event move " + bounds), std::string::npos) << bounds << run.output;
    EXPECT_NE(run.output.find("event resize " + bounds), std::string::npos) << bounds << run.output;
    // The states, each announced and then reported, in the order the manager made them.
    const char* const states[] = {
        "event displayStateChanging normal maximized\nevent displayStateChange normal maximized\n",
        "event displayStateChanging maximized normal\nevent displayStateChange maximized normal\n",
        "event fullScreen true true fullScreenInteractive\n",
        "event fullScreen false false normal\n",
        "event displayStateChanging normal minimized\nevent displayStateChange normal minimized\n",
        "event closing\nevent close\n",
    };
    size_t at = 0;
    for (const char* expected : states) {
        size_t found = run.output.find(expected, at);
        EXPECT_NE(found, std::string::npos) << expected << run.output;
        if (found != std::string::npos)
            at = found;
    }
    // The window manager gives the window its size back after its full screen.
    EXPECT_EQ(afterFullScreen["Width"], "300");
    EXPECT_EQ(afterFullScreen["Height"], "200");
    // Openbox gives the new window the focus and takes it when the window is minimised.
    size_t activated = run.output.find("event activate\n");
    EXPECT_NE(activated, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("event deactivate\n", activated), std::string::npos) << run.output;
}
