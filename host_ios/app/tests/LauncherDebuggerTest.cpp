#include "debug/debugger/tests/DebugInfoFixture.h"
#include "debug/debugger/tests/StandInDebugger.h"
#include "host_ios/app/tests/LaunchProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using debugger::testing::StandInDebugger;

// A folder of the test's own under the temporary folder, removed with the object.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    const std::filesystem::path path;
};

// The bundle played for 120 frames against the stand-in debugger in the mode (the
// application's folders kept under root): what the debugger printed, and the launch's end.
std::vector<std::string> playUnderDebugger(const std::string& bundle, const char* mode, const std::filesystem::path& root,
    LaunchResult& run, const std::string& flags = std::string())
{
    StandInDebugger debugger(GLIMT_TEST_PYTHON, std::string(GLIMT_SOURCE_ROOT) + "/debug/debugger/tests/fake_debugger.py", mode);
    if (debugger.port() <= 0)
        return { "no stand-in debugger" };
    run = launch(bundle + " --frames 120 --real-time --debugger 127.0.0.1:" + std::to_string(debugger.port()) + " --root "
            + root.string() + flags,
        120);
    return debugger.lines();
}

TEST(LauncherDebugger, TheDemoPlaysUnderAStandInDebugger)
{
    ScratchFolder folder("glimt-launcher-debugger");
    LaunchResult run {};
    // The stand-in debugger of the debugger's own tests, in its whole-player mode.
    std::vector<std::string> lines = playUnderDebugger(GLIMT_DEMO_BUNDLE, "player", folder.path, run);
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> expected = {
        "open 26 12 12 13 15",
        "parameter movie",
        "parameter password",
        "option break_on_fault true",
        "option can_terminate false",
        "status",
        "suspended",
        "players 1",
        "closed",
    };
    EXPECT_EQ(lines, expected) << run.output;
}

// The demo's bundle with debug information beside its movie: the movie waits for it before it
// starts, so its script units and breakpoints reach the debugger with the session's opening; the
// debugger can fetch the file itself.
TEST(LauncherDebugger, DebugInformationBesideTheMovieReachesTheDebugger)
{
    ScratchFolder folder("glimt-launcher-zkd");
    std::filesystem::path bundle = folder.path / "DemoApp.app";
    std::filesystem::copy(GLIMT_DEMO_BUNDLE, bundle, std::filesystem::copy_options::recursive);
    std::vector<uint8_t> info = debugger::testing::smallMovieDebugInfo();
    {
        std::ofstream file(bundle / "demo.zkd", std::ios::binary);
        file.write(reinterpret_cast<const char*>(info.data()), std::streamsize(info.size()));
    }
    LaunchResult run {};
    std::vector<std::string> lines = playUnderDebugger(bundle.string(), "debuginfo", folder.path / "root", run);
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> expected = {
        "open 26 12 12 13 15",
        "described in the opening",
        "scripts 2 movie 0",
        "script 1 frame 1",
        "script 2 function f",
        "breakpoints 1:1",
        "debug information " + std::to_string(info.size()) + " bytes",
        "closed",
    };
    EXPECT_EQ(lines, expected) << run.output;
}

// The demo movie with an enable-debugger tag in its first frame: its password digest is the
// session's password, which a debugger on this machine receives.
TEST(LauncherDebugger, TheEnableDebuggerTagGivesThePassword)
{
    ScratchFolder scratch("glimt-launcher-tag");
    const std::filesystem::path& folder = scratch.path;
    const std::string digest = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    std::string tagBody = "0000";
    for (char c : digest) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
        tagBody += hex;
    }
    tagBody += "00";
    {
        std::ifstream demo(std::string(GLIMT_SOURCE_ROOT) + "/movie/display/demo/demo.mvs");
        std::ofstream tagged(folder / "tagged.mvs");
        std::string line;
        while (std::getline(demo, line)) {
            tagged << line << "\n";
            if (line.rfind("background", 0) == 0)
                tagged << "tag 64 hex=" << tagBody << "\n";
        }
    }
    std::string python = GLIMT_TEST_PYTHON;
    std::string writeMovie = "PYTHONPATH=" + std::string(GLIMT_SOURCE_ROOT) + "/tools PYTHONDONTWRITEBYTECODE=1 " + python
        + " -m moviewriter make " + (folder / "tagged.mvs").string() + " -o " + (folder / "demo.zkt").string()
        + " --compression zlib --version 30";
    ASSERT_EQ(std::system(writeMovie.c_str()), 0) << writeMovie;
    std::filesystem::path bundle = folder / "Tagged.app";
    std::string writeBundle = python + " " + GLIMT_BUNDLE_SCRIPT + " " + (folder / "demo.zkt").string() + " " + bundle.string();
    ASSERT_EQ(std::system(writeBundle.c_str()), 0) << writeBundle;

    LaunchResult run {};
    std::vector<std::string> lines = playUnderDebugger(bundle.string(), "tagged", folder / "root", run);
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_GE(lines.size(), 3u) << run.output;
    EXPECT_EQ(lines[0], "open 26 12 12 13 15");
    EXPECT_EQ(lines[2], "parameter password " + digest);
    EXPECT_EQ(lines.back(), "closed");
}

TEST(LauncherDebugger, BadDebuggerFlagsAreRefused)
{
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        { "--debugger :7935", "--debugger takes HOST or HOST:PORT" },
        { "--debugger host:0", "--debugger takes HOST or HOST:PORT" },
        { "--debugger host:65536", "--debugger takes HOST or HOST:PORT" },
        { "--debugger-listen -1", "--debugger-listen takes a port" },
        { "--debugger-listen port", "--debugger-listen takes a port" },
    };
    for (const Case& c : cases) {
        LaunchResult run = launch(std::string(GLIMT_DEMO_BUNDLE) + " " + c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << ": " << run.output;
    }
}

// The stage input movie, whose listeners trace the input they see, with a press and a release
// replayed two seconds in, once the session is open: the debugger gets each trace line (lines
// traced before the session opened are dropped).
TEST(LauncherDebugger, TraceLinesReachTheDebugger)
{
    ScratchFolder scratch("glimt-launcher-trace");
    const std::filesystem::path& folder = scratch.path;
    std::string bundle = (folder / "Stage.app").string();
    std::string writeBundle = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_BUNDLE_SCRIPT + " " + GLIMT_STAGE_INPUT_MOVIE + " " + bundle;
    ASSERT_EQ(std::system(writeBundle.c_str()), 0) << writeBundle;
    std::ofstream(folder / "input.txt") << "60 down 40 20\n60 up 40 20\n";
    LaunchResult run {};
    std::vector<std::string> lines = playUnderDebugger(bundle, "trace", folder / "root", run,
        std::string(" --headless --block ") + GLIMT_STAGE_INPUT_BLOCK + " --input " + (folder / "input.txt").string());
    EXPECT_EQ(run.status, 0) << run.output;
    // The movie's first frame, which traces its listening, runs each time its ten frames loop;
    // the first time may come before the session opened.
    lines.erase(std::remove(lines.begin(), lines.end(), "trace stage listening"), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string> { "open", "trace mouseDown 40 20 true", "trace mouseUp 40 20 false", "closed" }))
        << run.output;
}

} // namespace
