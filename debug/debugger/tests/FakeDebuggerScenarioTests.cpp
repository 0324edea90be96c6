#include "debug/debugger/PlayerDebugger.h"
#include "debug/debugger/tests/DebugInfoFixture.h"
#include "debug/debugger/tests/DebuggerTestSupport.h"
#include "debug/debugger/tests/FakePlayerHost.h"
#include "debug/debugger/tests/StandInDebugger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace debugger {
namespace {

using namespace debugger::testing;

// The small movie played frame by frame against the Python debugger: its frame script runs
// lines 1 to 3 and calls f from line 2; the debugger stops, inspects, steps and ends the session.
TEST(FakeDebuggerScenario, PlaysTheSmallMovieUnderTheDebugger)
{
    HeapScope heap;
    PlayerServices services;
    StandInDebugger python(access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3", "fake_debugger.py");
    ASSERT_GT(python.port(), 0);
    FakePlayerHost host;
    host.status.ready = true;
    host.status.frameCount = 2;
    host.frames = { { { "frame", DebugValue::ofObject(0x7000, 1, false, "Object"), 0 }, { "a", DebugValue::ofNumber(1, "1"), 0 } } };
    host.frameNames["x"] = DebugValue::ofNumber(4, "4");
    host.settings.host = "127.0.0.1";
    PlayerDebugger debugger(std::make_shared<PlayerDebuggerAgent>(services.player()), host, true);
    debugger.setConnectPort(python.port());
    std::vector<uint8_t> info = smallMovieDebugInfo();
    debugger.loadDebugInfo(info.data(), info.size(), 0xA1);
    debugger.setAutoConnect(true);
    debugger.setPassword("secret");
    ASSERT_TRUE(debugger.isActive());

    struct Statement {
        uint32_t offset;
        int32_t depth;
    };
    const Statement frameScript[] = { { 10, 1 }, { 20, 1 }, { 100, 2 }, { 110, 2 }, { 30, 1 } };
    for (int frame = 0; frame < 20000 && debugger.isActive(); ++frame) {
        if (debugger.pollFrame()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        for (const Statement& statement : frameScript)
            debugger.breakCheck(0xA1, statement.offset, statement.depth, {});
        debugger.endFrame();
    }
    EXPECT_FALSE(debugger.isActive());
    // The stopped root timeline was played by message 5.
    EXPECT_EQ(host.log, std::vector<std::string> { "play" });

    const std::vector<std::string> expected = {
        "open 26 12 12 13 20 14 14 19 15",
        "version 10 pointer 8",
        "parameter movie file:///lab/small.zkt",
        "parameter password secret",
        "clip -2 _global",
        "script 1 frame 1",
        "script 2 function f",
        "breakpoints 1:1",
        "stop 1:1 this -1 frames 1",
        "squelch 0",
        "option break_on_fault true",
        "reason 1 movie 0 offset 10 below 4294967295 above 20",
        "frame 0 frame a=1",
        "stop 1:2 this -1 frames 1",
        "stop 2:1 this -1 frames 1",
        "variable x type 0 value 4",
        "stop 1:3 this -1 frames 1",
        "breakpoint set 1 1:2",
        "stop 1:1 this -1 frames 1",
        "players 1",
        "closed",
    };
    EXPECT_EQ(python.lines(), expected);
}

} // namespace
} // namespace debugger
