// An input text field in the launcher's window on a real (private) X display, used as a person
// would: xdotool clicks into it and types on the display's keyboard, and xclip reads what the
// field copied to the desktop's clipboard while the launcher runs.

#include "host_ios/app/tests/LaunchProcess.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

using glimt::testing::waitFor;

namespace {

// What xclip reads of the desktop's clipboard now (empty when it holds no text).
std::string desktopClipboard()
{
    FILE* pipe = popen("timeout 5 xclip -selection clipboard -o 2>/dev/null", "r");
    if (!pipe)
        return std::string();
    std::string text;
    std::array<char, 256> buffer {};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), n);
    pclose(pipe);
    return text;
}

int xdotool(const std::string& arguments)
{
    return std::system(("timeout 20 xdotool " + arguments).c_str());
}

} // namespace

// Typed "Hello wörld" on a German keyboard, a BackSpace, then Control+A and Control+C: each
// change reaches the script with the field's text, and the desktop's clipboard holds the text
// the field ended with.
TEST(FieldInputOnDisplay, TypedTextReachesTheFieldAndItsCopyTheDesktopsClipboard)
{
    GLIMT_REQUIRE_DISPLAY();
    for (const char* tool : { "xdotool", "xclip", "setxkbmap" }) {
        if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    }
    std::string folder
        = (std::filesystem::temp_directory_path() / ("glimt-field-input-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    std::string bundle = folder + "/Field.app";
    const std::string title = "glimt field window";
    std::string command = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + GLIMT_FIELD_INPUT_MOVIE + " "
        + bundle + " --initial-window '<title>" + title + "</title><x>0</x><y>0</y><width>200</width><height>100</height>'";
    ASSERT_EQ(std::system(command.c_str()), 0);

    // SDL on an X display leaves, at exit, allocations of a library it has unloaded: the leak
    // checker can name no frame of them (see LauncherOnDisplayTest.cpp).
    std::string leakOptions = getenv("LSAN_OPTIONS") ? getenv("LSAN_OPTIONS") : "";
    setenv("LSAN_OPTIONS", (leakOptions + ":detect_leaks=0").c_str(), 1);
    LaunchResult run;
    // The script ends the run at Escape; the frames only bound a run that hangs.
    std::thread launcher([&] {
        run = launch(bundle + " --window --real-time --frames 3000 --block " + GLIMT_FIELD_INPUT_BLOCK + " --root " + folder, 150);
    });
    std::string search = "search --sync --name '" + title + "'";
    // A keyboard with an ö key, as a German user's: xdotool types it with that key rather than a
    // key it maps for the moment, which the window may read after the mapping is gone.
    bool german = std::system("setxkbmap de") == 0;
    bool shown = xdotool(search + " >/dev/null") == 0;
    // The first frame's script listens before the window takes input.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    bool typed = shown && xdotool(search + " windowfocus --sync") == 0
        && xdotool(search + " mousemove --window %1 --sync 40 30 click 1") == 0
        && xdotool("type --delay 60 'Hello w\xc3\xb6rld'") == 0 && xdotool("key --delay 60 BackSpace ctrl+a ctrl+c") == 0;
    std::string copied;
    bool inClipboard = typed && waitFor([&] { return (copied = desktopClipboard()) == "Hello w\xc3\xb6rl"; }, 15);
    xdotool(search + " windowfocus --sync key Escape");
    launcher.join();
    std::system("setxkbmap us");
    setenv("LSAN_OPTIONS", leakOptions.c_str(), 1);
    std::filesystem::remove_all(folder);

    EXPECT_TRUE(german);
    EXPECT_TRUE(shown) << run.output;
    EXPECT_TRUE(typed) << run.output;
    EXPECT_TRUE(inClipboard) << "the clipboard held \"" << copied << "\"\n" << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("field ready\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error #"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("change H\nchange He\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("change Hello w\xc3\xb6rld\nchange Hello w\xc3\xb6rl\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("done\n"), std::string::npos) << run.output;
}
