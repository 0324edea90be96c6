// The stage's native window in the launcher on a real (private) X display: the window opens
// where application.xml's initialWindow asks, and a script's title, bounds and icon reach the
// X server, read back with xwininfo and xprop while the launcher runs.

#include "host_ios/app/tests/LaunchProcess.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/WindowProperties.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

using glimt::testing::windowIcon;
using glimt::testing::windowInfo;

TEST(NativeWindowOnDisplay, TheDescriptorsPlaceAndTheScriptsBoundsAndIconReachTheXServer)
{
    GLIMT_REQUIRE_DISPLAY();
    std::string folder = (std::filesystem::temp_directory_path() / ("glimt-native-window-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    std::string bundle = folder + "/Window.app";
    std::string command = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + GLIMT_WINDOW_MOVIE + " " + bundle
        + " --initial-window '<title>glimt descriptor window</title><x>11</x><y>12</y><width>150</width>"
          "<height>90</height>'";
    ASSERT_EQ(std::system(command.c_str()), 0);

    // SDL on an X display leaves, at exit, allocations of a library it has unloaded: the leak
    // checker can name no frame of them (see LauncherOnDisplayTest.cpp).
    std::string leakOptions = getenv("LSAN_OPTIONS") ? getenv("LSAN_OPTIONS") : "";
    setenv("LSAN_OPTIONS", (leakOptions + ":detect_leaks=0").c_str(), 1);
    LaunchResult run;
    std::thread launcher([&] {
        run = launch(bundle + " --window --real-time --frames 240 --block " + GLIMT_WINDOW_BLOCK + " --root " + folder, 120);
    });
    // The script renames the window on its first frame: wait for that name, for a bounded time.
    std::map<std::string, std::string> info;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (info.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        info = windowInfo("glimt scripted window");
    }
    std::vector<unsigned long> icon = windowIcon("glimt scripted window");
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
    const std::vector<unsigned long> expected = { 2, 2, 0xff336699, 0xff336699, 0xff336699, 0xff336699 };
    EXPECT_EQ(icon, expected);
}
