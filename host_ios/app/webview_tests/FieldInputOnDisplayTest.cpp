// An input text field in the launcher's window on a real (private) X display, used as a person
// would: xdotool clicks into it and types on the display's keyboard, and xclip reads what the
// field copied to the desktop's clipboard while the launcher runs; an input method (ibus, with
// a composing engine of the test's own) composes in the field before it commits; a link clicked
// in a field opens its page.

#include "host_ios/app/tests/LaunchProcess.h"
#include "render/software/HeadlessDisplay.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using glimt::testing::waitFor;

namespace {

// What xclip reads of the desktop's clipboard now (empty when it holds no text).
std::string desktopClipboard()
{
    FILE* pipe = popen("timeout -k 5 5 xclip -selection clipboard -o 2>/dev/null", "r");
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
    return std::system(("timeout -k 5 20 xdotool " + arguments).c_str());
}

bool installed(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A picture of the window xdotool's search finds as the file (PNG); false when none could be
// taken.
bool pictureOfWindow(const std::string& search, const std::string& picture)
{
    return xdotool(search + " >/dev/null") == 0
        && std::system(("timeout -k 5 10 import -window \"$(timeout -k 5 10 xdotool " + search
               + " | head -n 1)\" png:" + picture + " 2>/dev/null")
                           .c_str())
        == 0;
}

// A picture of a window read from its file, in RGBA.
struct WindowPicture {
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;

    const uint8_t* pixel(int32_t x, int32_t y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// Reads a picture of a window that must be at least the given size; false when it cannot be
// read or is smaller.
bool readWindowPicture(const std::string& path, int32_t minimumWidth, int32_t minimumHeight, WindowPicture& picture)
{
    std::string error;
    return glimt::render::readRgbaPng(path, picture.rgba, picture.width, picture.height, &error) && picture.width >= minimumWidth
        && picture.height >= minimumHeight;
}

// Whether a picture of a window (200 by 100) shows the stage drawn: its white background at two
// corners, which stay clear of the movies' fields (the window is black all over until its first
// frame).
bool showsTheStage(const std::string& path)
{
    WindowPicture picture;
    if (!readWindowPicture(path, 200, 100, picture))
        return false;
    auto isWhite = [&](int32_t x, int32_t y) {
        const uint8_t* pixel = picture.pixel(x, y);
        return pixel[0] > 200 && pixel[1] > 200 && pixel[2] > 200;
    };
    return isWhite(5, 5) && isWhite(195, 95);
}

// An environment variable set for the launcher a test starts, and put back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value)
        : m_name(name)
    {
        if (const char* old = getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// The field movie in a bundle whose window (200 by 100, at the display's corner) shows the stage
// pixel for pixel; the launcher runs it on a thread of its own until the script ends the run at
// Escape.
class FieldInputOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLIMT_REQUIRE_DISPLAY();
        for (const char* tool : { "xdotool", "xclip", "setxkbmap" }) {
            if (!installed(tool))
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
        }
        folder = (std::filesystem::temp_directory_path() / ("glimt-field-input-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        bundle = folder + "/Field.app";
        std::string command = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + GLIMT_FIELD_INPUT_MOVIE
            + " " + bundle + " --initial-window '<title>" + kTitle
            + "</title><x>0</x><y>0</y><width>200</width><height>100</height>'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        search = std::string("search --sync --name '") + kTitle + "'";
    }
    void TearDown() override
    {
        if (launcher.joinable()) {
            xdotool(search + " windowfocus --sync key Escape");
            launcher.join();
        }
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
    // Starts the launcher; true once its window shows and the first frame's script listens.
    bool startLauncher()
    {
        // SDL on an X display leaves, at exit, allocations of a library it has unloaded: the leak
        // checker can name no frame of them (see LauncherOnDisplayTest.cpp).
        ScopedVariable leaks(
            "LSAN_OPTIONS", std::string(getenv("LSAN_OPTIONS") ? getenv("LSAN_OPTIONS") : "") + ":detect_leaks=0");
        // The frames only bound a run that hangs.
        std::string arguments
            = bundle + " --window --real-time --frames 3000 --block " + GLIMT_FIELD_INPUT_BLOCK + " --root " + folder;
        live.clear();
        launcher = std::thread([this, arguments] { run = launch(arguments, 150, &live); });
        // The child took its environment as it started: wait for its window before the
        // variables go back. The search is asked again when it fails: the window of the run
        // before, of the same name, may vanish while xdotool reads it (a BadWindow error ends
        // xdotool).
        bool shown = waitFor([&] { return xdotool(search + " >/dev/null") == 0; }, 60);
        // The field takes input once the first frame's script listens on it and the window shows
        // that frame.
        std::string picture = folder + "/first-frame.png";
        return shown && waitFor([&] { return live.contains("field ready\n"); }, 60)
            && waitFor([&] { return pictureOfTheWindow(picture) && showsTheStage(picture); }, 30);
    }
    bool clickIntoTheField()
    {
        // The move does not wait for the pointer to arrive: a run before may have left it there,
        // and then no motion comes. The display's events keep the click after the move.
        return waitFor([&] { return xdotool(search + " windowfocus --sync") == 0; }, 30)
            && xdotool(search + " mousemove --window %1 40 30 click 1") == 0;
    }
    bool pictureOfTheWindow(const std::string& picture) { return pictureOfWindow(search, picture); }
    // Escape ends the run; what the launcher printed is then in run.
    void endRun()
    {
        xdotool(search + " windowfocus --sync key Escape");
        launcher.join();
    }

    static constexpr const char* kTitle = "glimt field window";
    std::string folder;
    std::string bundle;
    std::string search;
    std::thread launcher;
    // What the launcher printed so far while it runs; run holds all of it once it ended.
    LaunchOutput live;
    LaunchResult run { -1, {} };
};

// The longest row of dark pixels inside the field (the stage's field at (10, 10), 150 by 50,
// less its border) in a picture of the window: an underline runs the width of its text, which
// no letter's stroke does.
int longestDarkRunInTheField(const std::string& path)
{
    WindowPicture picture;
    if (!readWindowPicture(path, 160, 60, picture))
        return -1;
    int longest = 0;
    for (int y = 13; y < 58; ++y) {
        int run = 0;
        for (int x = 13; x < 158; ++x) {
            const uint8_t* pixel = picture.pixel(x, y);
            run = pixel[0] < 110 && pixel[1] < 110 && pixel[2] < 110 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

} // namespace

// Typed "Hello wörld" on a German keyboard, a BackSpace, then Control+A and Control+C: each
// change reaches the script with the field's text, and the desktop's clipboard holds the text
// the field ended with.
TEST_F(FieldInputOnDisplay, TypedTextReachesTheFieldAndItsCopyTheDesktopsClipboard)
{
    // A keyboard with an ö key, as a German user's: xdotool types it with that key rather than a
    // key it maps for the moment, which the window may read after the mapping is gone.
    bool german = std::system("setxkbmap de") == 0;
    bool shown = false, typed = false, inClipboard = false;
    std::string copied;
    // On a loaded machine the first click can reach the window before its field takes input, and
    // nothing typed arrives: the run is made once more, and its output is the one checked.
    for (int attempt = 0; attempt < 2 && !inClipboard; ++attempt) {
        shown = startLauncher();
        typed = shown && clickIntoTheField() && xdotool("type --delay 60 'Hello w\xc3\xb6rld'") == 0
            && xdotool("key --delay 60 BackSpace ctrl+a ctrl+c") == 0;
        inClipboard = typed && waitFor([&] { return (copied = desktopClipboard()) == "Hello w\xc3\xb6rl"; }, 15);
        endRun();
        if (!inClipboard && attempt == 0)
            std::fprintf(stderr, "nothing typed reached the field; once more\n%s", run.output.c_str());
    }
    std::system("setxkbmap us");

    EXPECT_TRUE(german);
    EXPECT_TRUE(shown) << run.output;
    EXPECT_TRUE(typed) << run.output;
    EXPECT_TRUE(inClipboard) << "the clipboard held \"" << copied << "\"\n" << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("field ready\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error #"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("change H\nchange He\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("change Hello w\xc3\xb6rld\nchange Hello w\xc3\xb6rl\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("done\n"), std::string::npos) << run.output;
}

// The stage text below the field takes a click on its view and the typing after it: its
// changes reach the script, the field above hears none.
TEST_F(FieldInputOnDisplay, AClickIntoTheStageTextEditsIt)
{
    bool shown = startLauncher();
    bool typed = shown && xdotool(search + " windowfocus --sync") == 0
        && xdotool(search + " mousemove --window %1 40 82 click 1") == 0 && xdotool("type --delay 60 Hi") == 0;
    // The field takes the focus back, so that Escape reaches the stage's listener.
    bool back = typed && clickIntoTheField();
    endRun();

    EXPECT_TRUE(shown) << run.output;
    EXPECT_TRUE(typed) << run.output;
    EXPECT_TRUE(back) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("stagetext H\nstagetext Hi\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("change "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error #"), std::string::npos) << run.output;
}

// The pixels of two pictures of the stage (200 by 100 from the top left) that differ in any
// channel; -1 when either cannot be read or is smaller.
int differingPixels(const std::string& a, const std::string& b)
{
    std::vector<uint8_t> first, second;
    int32_t firstWidth = 0, firstHeight = 0, secondWidth = 0, secondHeight = 0;
    std::string error;
    if (!glimt::render::readRgbaPng(a, first, firstWidth, firstHeight, &error)
        || !glimt::render::readRgbaPng(b, second, secondWidth, secondHeight, &error))
        return -1;
    if (std::min(firstWidth, secondWidth) < 200 || std::min(firstHeight, secondHeight) < 100)
        return -1;
    int differing = 0;
    for (int32_t y = 0; y < 100; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            const uint8_t* p = &first[(size_t(y) * size_t(firstWidth) + size_t(x)) * 4];
            const uint8_t* q = &second[(size_t(y) * size_t(secondWidth) + size_t(x)) * 4];
            differing += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
        }
    }
    return differing;
}

// The window shows what the launcher draws without one: the field clicked into and typed into
// in the window, and the same input played into a headless run of the bundle, give the same
// picture of the stage (the window's is taken until it matches, as the caret blinks by the
// clock).
TEST_F(FieldInputOnDisplay, TheWindowShowsTheHeadlessFrame)
{
    std::string input = folder + "/typing.input";
    std::ofstream(input) << "2 move 40 30\n2 down 40 30\n3 up 40 30 1\n4 text Hello\n";
    std::string frames = folder + "/frames";
    LaunchResult headless = launch(bundle + " --headless --input " + input + " --block " + GLIMT_FIELD_INPUT_BLOCK
            + " --frames 8 --frames-to " + frames + " --root " + folder,
        150);
    ASSERT_EQ(headless.status, 0) << headless.output;
    ASSERT_NE(headless.output.find("change Hello\n"), std::string::npos) << headless.output;
    std::string drawn = frames + "/frame-00008.png";

    bool shown = startLauncher();
    bool typed = shown && clickIntoTheField() && xdotool("type --delay 60 Hello") == 0;
    std::string picture = folder + "/window.png";
    int differing = -1;
    bool same = typed
        && waitFor([&] { return pictureOfTheWindow(picture) && (differing = differingPixels(picture, drawn)) == 0; }, 20);
    endRun();

    EXPECT_TRUE(shown) << run.output;
    EXPECT_TRUE(typed) << run.output;
    EXPECT_TRUE(same) << differing << " pixels differ\n" << run.output;
    EXPECT_NE(run.output.find("change Hello\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
}

// An input method composes in the field: ibus on its own session bus, with a composing engine of
// the test's (ibus_session.py), reaches the launcher through SDL. The letters typed stand in the
// field underlined while they are composed, and are never typed as keys; Space converts them,
// Return commits "日本", which the script sees as the field's one change, and the underline goes.
TEST_F(FieldInputOnDisplay, AnInputMethodComposesUnderlinedInTheFieldThenCommits)
{
    if (!installed("ibus-daemon") || !installed("dbus-daemon")
        || std::system("/usr/bin/python3 -c \"import gi; gi.require_version('IBus', '1.0')\" 2>/dev/null") != 0)
        GTEST_SKIP() << "ibus is not installed (scripts/install-deps.sh installs it)";
    std::string configuration = folder + "/config";
    std::filesystem::create_directories(configuration);
    glimt::testing::ServerProcess session(std::string("/usr/bin/python3 ") + GLIMT_IBUS_SESSION_SCRIPT + " "
        + configuration + " 2>" + folder + "/ibus.log");
    std::string line;
    ASSERT_TRUE(session.readLine(line)) << "the input-method session did not start";
    char sessionBus[512] = {};
    int sessionPid = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "READY %d %511s", &sessionPid, sessionBus), 2) << line;
    session.setProcessId(sessionPid);

    bool shown = false;
    {
        // SDL reaches ibus when asked to, through the session bus, at the address the daemon
        // wrote under the configuration folder.
        ScopedVariable module("SDL_IM_MODULE", "ibus");
        ScopedVariable config("XDG_CONFIG_HOME", configuration);
        ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", sessionBus);
        shown = startLauncher();
    }
    std::string picture = folder + "/window.png";
    bool composing = shown && clickIntoTheField() && xdotool("type --delay 80 nihon") == 0;
    int composedRun = -1;
    bool underlined = composing
        && waitFor([&] { return pictureOfTheWindow(picture) && (composedRun = longestDarkRunInTheField(picture)) >= 24; }, 15);
    bool committed = composing && xdotool("key --delay 80 space Return") == 0;
    int committedRun = -1;
    bool underlineGone = committed
        && waitFor([&] { return pictureOfTheWindow(picture) && (committedRun = longestDarkRunInTheField(picture)) < 24; }, 15);
    endRun();

    std::stringstream engineLog;
    engineLog << std::ifstream(folder + "/ibus.log").rdbuf();
    EXPECT_TRUE(shown) << run.output;
    EXPECT_TRUE(composing) << run.output;
    EXPECT_TRUE(underlined) << "longest dark run " << composedRun << "\n" << run.output << engineLog.str();
    EXPECT_TRUE(committed) << run.output;
    EXPECT_TRUE(underlineGone) << "longest dark run " << committedRun << "\n" << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Error #"), std::string::npos) << run.output;
    // The composed letters changed nothing the script hears; the commit is one change.
    EXPECT_EQ(run.output.find("change n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("field ready\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nchange \xe6\x97\xa5\xe6\x9c\xac\ndone\n"), std::string::npos)
        << run.output << engineLog.str();
}

// A link in the field of a movie without script, clicked in the launcher's window, opens its page
// through the desktop's opener (its test log stands in for it) at the player's next URL step.
TEST(FieldLinksOnDisplay, AClickedLinkOpensItsPage)
{
    GLIMT_REQUIRE_DISPLAY();
    if (!installed("xdotool"))
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    std::string folder
        = (std::filesystem::temp_directory_path() / ("glimt-field-links-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    std::string bundle = folder + "/Links.app";
    const std::string title = "glimt links window";
    std::string command = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + GLIMT_FIELD_LINKS_MOVIE
        + " " + bundle + " --initial-window '<title>" + title
        + "</title><x>0</x><y>0</y><width>200</width><height>100</height>'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string log = folder + "/opened.log";
    std::string search = "search --sync --name '" + title + "'";
    LaunchResult run { -1, {} };
    std::thread launcher;
    bool shown = false;
    {
        ScopedVariable opener("GLIMT_BROWSER_LOG", log);
        ScopedVariable leaks(
            "LSAN_OPTIONS", std::string(getenv("LSAN_OPTIONS") ? getenv("LSAN_OPTIONS") : "") + ":detect_leaks=0");
        // Without script nothing ends the run early: the frames bound it.
        launcher
            = std::thread([&] { run = launch(bundle + " --window --real-time --frames 240 --root " + folder, 150); });
        // A search fails outright when a window it meets goes meanwhile (another test's, closing):
        // search again until the window shows, as the fixture does.
        shown = waitFor([&] { return xdotool(search + " >/dev/null") == 0; }, 60);
    }
    // The click goes once the window shows the link, which then takes it.
    std::string picture = folder + "/window.png";
    bool drawn = shown
        && waitFor(
            [&] {
                return pictureOfWindow(search, picture) && showsTheStage(picture)
                    && longestDarkRunInTheField(picture) > 0;
            },
            30);
    bool clicked = drawn && waitFor([&] { return xdotool(search + " windowfocus --sync") == 0; }, 30)
        && xdotool(search + " mousemove --window %1 40 25 click 1") == 0;
    std::string opened;
    bool open = clicked
        && waitFor(
            [&] {
                std::stringstream read;
                read << std::ifstream(log).rdbuf();
                opened = read.str();
                return !opened.empty();
            },
            15);
    launcher.join();
    std::filesystem::remove_all(folder);

    EXPECT_TRUE(shown) << run.output;
    EXPECT_TRUE(drawn) << run.output;
    EXPECT_TRUE(clicked) << run.output;
    EXPECT_TRUE(open) << run.output;
    EXPECT_EQ(opened, "https://example.org/guide\n") << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
}
