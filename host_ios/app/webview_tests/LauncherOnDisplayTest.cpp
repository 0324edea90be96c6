// The launcher on a real (private) X display: its window opens there and shows what the
// headless run draws, and a script's stage web view shows a served page whose events reach
// the script.

#include "host_ios/app/tests/LaunchProcess.h"
#include "host_ios/app/webview_tests/PageServer.h"
#include "tests/support/PrivateDisplay.h"
#include "render/software/HeadlessDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace {

std::vector<uint8_t> readPng(const std::string& path, int32_t& width, int32_t& height)
{
    std::vector<uint8_t> rgba;
    std::string error;
    EXPECT_TRUE(glimt::render::readRgbaPng(path, rgba, width, height, &error)) << path << ": " << error;
    return rgba;
}

class LauncherOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLIMT_REQUIRE_DISPLAY();
        folder = (std::filesystem::temp_directory_path() / ("glimt-on-display-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
    // A run in a window, not leak-checked: SDL on an X display (and the web view's toolkit, with
    // threads of its own still running as the process ends) leaves allocations of libraries it
    // has unloaded, where the leak checker can name no frame; the launcher's other runs keep it
    // but for the headless one through GL (see below).
    LaunchResult launchInWindow(const std::string& arguments)
    {
        std::string leakOptions = getenv("LSAN_OPTIONS") ? getenv("LSAN_OPTIONS") : "";
        setenv("LSAN_OPTIONS", (leakOptions + ":detect_leaks=0").c_str(), 1);
        LaunchResult result = launch(arguments);
        setenv("LSAN_OPTIONS", leakOptions.c_str(), 1);
        return result;
    }
    void expectWindowShowsTheHeadlessFrame(const std::string& bundle, bool throughGL = false);

    std::string folder;
};

} // namespace

// The window on the display (not SDL's offscreen driver) shows, after the last frame, the frame
// the headless run drew: read back from the window, every channel within 2 of it.
void LauncherOnDisplay::expectWindowShowsTheHeadlessFrame(const std::string& bundle, bool throughGL)
{
    std::string shot = folder + "/window.png";
    std::string frames = folder + "/frames";
    LaunchResult windowed = launchInWindow(bundle + " --window --frames 3 --screenshot " + shot + " --root " + folder);
    ASSERT_EQ(windowed.status, 0) << windowed.output;
    EXPECT_EQ(windowed.output.find("no window"), std::string::npos) << windowed.output;
    EXPECT_EQ(windowed.output.find("the stage is presented through GL ES") != std::string::npos, throughGL)
        << windowed.output;
    // Through GL the headless run's software rasteriser has threads of its own still running as
    // the process ends, and the leak checker's tracer now and then dies scanning them
    // ("Tracer caught signal 11"), failing a run that did its work: that run is not leak-checked.
    std::string headlessArguments = bundle + " --headless --frames 3 --frames-to " + frames + " --root " + folder;
    LaunchResult headless = throughGL ? launchInWindow(headlessArguments) : launch(headlessArguments);
    ASSERT_EQ(headless.status, 0) << headless.output;

    int32_t width = 0, height = 0, frameWidth = 0, frameHeight = 0;
    std::vector<uint8_t> shown = readPng(shot, width, height);
    std::vector<uint8_t> drawn = readPng(frames + "/frame-00003.png", frameWidth, frameHeight);
    ASSERT_EQ(width, frameWidth);
    ASSERT_EQ(height, frameHeight);
    ASSERT_EQ(shown.size(), drawn.size());
    size_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        differing += std::abs(int(shown[i]) - int(drawn[i])) > 2;
    EXPECT_EQ(differing, 0u) << bundle;
}

TEST_F(LauncherOnDisplay, WindowShowsTheHeadlessFrame)
{
    expectWindowShowsTheHeadlessFrame(GLIMT_DEMO_BUNDLE);
}

// In the "gpu" render mode the window presents through a GL ES context of its own, the stage is
// drawn through the player's headless GL ES context on the same thread, and the window shows the
// frame the headless run drew through GL.
TEST_F(LauncherOnDisplay, GPUModeWindowShowsTheHeadlessFrame)
{
    std::string bundle = folder + "/GPU.app";
    std::string command = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + GLIMT_DEMO_BUNDLE
        + "/demo.zkt " + bundle + " --render-mode gpu";
    ASSERT_EQ(std::system(command.c_str()), 0);
    expectWindowShowsTheHeadlessFrame(bundle, true);
}

// A script's stage web view, in the launcher on the display, loads a served page: the location
// change and the completion reach its listeners, the title and location readable there, and the
// page's pixels come into a bitmap of the view port's size.
TEST_F(LauncherOnDisplay, ServedPageEventsReachTheScript)
{
    std::string pages = folder + "/pages";
    std::filesystem::create_directories(pages);
    std::ofstream(pages + "/a.html") << "<!DOCTYPE html><html><head><title>Page A</title></head>"
                                    "<body style=\"margin:0;background:#ff8000\"></body></html>";
    glimt::testing::PageServer server(pages);
    ASSERT_GT(server.port(), 0);
    std::string bundle = folder + "/Invoke.app";
    std::string command = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + GLIMT_INVOKE_MOVIE + " " + bundle;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string url = server.url("a.html");
    // The script ends the run at the completion; the frame count only bounds a run that hangs.
    LaunchResult run = launchInWindow(bundle + " --window --real-time --frames 1200 --block " + GLIMT_INVOKE_BLOCK
        + " --root " + folder + " -- page " + url);
    EXPECT_EQ(run.status, 0) << run.output;
    // The page's orange (0xFFFF8000) drawn into the script's bitmap.
    EXPECT_NE(run.output.find("invoke standard page," + url + "\nweb locationChange " + url + "\nweb complete " + url
                  + " Page A\nweb pixel 4294934528\n"),
        std::string::npos)
        << run.output;
}
