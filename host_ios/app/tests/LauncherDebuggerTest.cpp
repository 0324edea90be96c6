#include "debug/debugger/tests/StandInDebugger.h"
#include "host_ios/app/tests/LaunchProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using debugger::testing::StandInDebugger;

TEST(LauncherDebugger, TheDemoPlaysUnderAStandInDebugger)
{
    std::string folder = std::filesystem::temp_directory_path() / ("glimt-launcher-debugger-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The stand-in debugger of the debugger's own tests, in its whole-player mode.
    StandInDebugger debugger(GLIMT_TEST_PYTHON, std::string(GLIMT_SOURCE_ROOT) + "/debug/debugger/tests/fake_debugger.py", "player");
    ASSERT_GT(debugger.port(), 0);
    LaunchResult run = launch(std::string(GLIMT_DEMO_BUNDLE) + " --frames 120 --real-time --debugger 127.0.0.1:"
            + std::to_string(debugger.port()) + " --root " + folder,
        120);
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
    EXPECT_EQ(debugger.lines(), expected) << run.output;
    std::filesystem::remove_all(folder);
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

} // namespace
