#include "debug/debugger/PlayerDebugger.h"
#include "debug/debugger/PlayerDebuggerAgent.h"
#include "debug/debugger/tests/FakePlayerHost.h"
#include "debug/debugger/tests/StandInDebugger.h"
#include "player/core/CorePlayer.h"
#include "player/core/CreatePlayer.h"
#include "player/core/PlayerDebuggerSession.h"
#include "player/script/PlayerDebuggerGlue.h"
#include "player/script/PlayerVMDebuggerBridge.h"
#include "player/tests/DebuggerScriptsTest.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

using pondrak::Atom;

class VMDebuggerBridgeTest : public DebuggerScriptsTest {
protected:
    static constexpr uint64_t kMovie = 0xB1;

    void SetUp() override
    {
        DebuggerScriptsTest::SetUp();
        if (HasFatalFailure())
            return;
        host.settings.host = "127.0.0.1";
        host.scriptVM = true;
        debugger = std::make_unique<debugger::PlayerDebugger>(
            std::make_shared<debugger::PlayerDebuggerAgent>(player->asyncHandle()), host, true);
        bridge = std::make_unique<PlayerVMDebuggerBridge>(*core, *debugger, kMovie);
        debugger->setVMBridge(bridge.get());
    }
    void TearDown() override
    {
        if (debugger) {
            debugger->playerEnding(true);
            debugger->setVMBridge(nullptr);
        }
        bridge.reset();
        debugger.reset();
        ScriptPlayerTest::TearDown();
    }

    // A Box's fail(), which throws an Error a frame of the player catches.
    void runFailingMethod()
    {
        core->runNative([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            Atom shape = toplevel->getPublicProperty(global(), core->internStringLatin1("Shape"));
            Atom box = pondrak::atomToScriptObject(shape)->construct(0, &shape);
            Atom argv[] = { box };
            Atom fail = toplevel->getPublicProperty(box, core->internStringLatin1("fail"));
            toplevel->callFunction(fail, 0, argv);
        });
    }

    debugger::testing::FakePlayerHost host;
    std::unique_ptr<debugger::PlayerDebugger> debugger;
    std::unique_ptr<PlayerVMDebuggerBridge> bridge;
};

// Until a debugger asks for them, the VM runs without its debugger's hooks.
TEST_F(VMDebuggerBridgeTest, TheVMDebuggerIsAttachedOnlyWhenDebuggingIsEnabled)
{
    EXPECT_EQ(core->playerDebugger(), nullptr);
    EXPECT_FALSE(bridge->enableDebugging(true));
    ASSERT_NE(core->playerDebugger(), nullptr);
    EXPECT_TRUE(bridge->enableDebugging(true));
}

// The source files of the VM's code become script units of the movie, each with a module; a
// breakpoint is taken by module and a line with code only, and clearing it reaches the VM.
TEST_F(VMDebuggerBridgeTest, SourceFilesBecomeModulesAndTakeBreakpointsByLine)
{
    bridge->enableDebugging(true);
    core->runNative([&] { callGlobal("makeObject"); });
    const debugger::DebuggedMovie* movie = debugger->movie(kMovie);
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->scriptVM);
    uint32_t module = 0;
    for (const auto& script : movie->scripts) {
        if (script.second.name.find("Inspect.gs") != std::string::npos)
            module = script.first;
    }
    ASSERT_NE(module, 0u);
    pondrak::DebugSourceRecord* source = bridge->sourceOf(module);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(bridge->moduleOf(source), module);

    struct Case {
        uint32_t module;
        uint32_t line;
        bool accepted;
    };
    const Case cases[] = {
        { module, 3, true },
        { module, 4, true },
        // Line 1 holds only the declaration: no code.
        { module, 1, false },
        { module, 400, false },
        { module + 100, 3, false },
        { 0, 3, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(bridge->setBreakpoint(c.module, c.line), c.accepted) << c.module << ":" << c.line;
    EXPECT_TRUE(source->hasBreakpoint(3));
    EXPECT_TRUE(bridge->clearBreakpoint(module, 3));
    EXPECT_FALSE(source->hasBreakpoint(3));
    EXPECT_TRUE(source->hasBreakpoint(4));
}

// Requests that name objects the VM side never sent reach nothing, and answer as nothing.
TEST_F(VMDebuggerBridgeTest, UnknownIdentifiersReachNothing)
{
    bridge->enableDebugging(true);
    bool watched = true;
    Atom width = pondrak::undefinedAtom;
    // One entry: the box is held by the stack the collector scans.
    core->runNative([&] {
        Atom shape = core->toplevel()->getPublicProperty(global(), core->internStringLatin1("Shape"));
        Atom box = pondrak::atomToScriptObject(shape)->construct(0, &shape);
        // The object exists, but no answer named it.
        watched = bridge->setWatch(uint64_t(box), "width", { 1, 0 }, false).has_value();
        bridge->setVariable(uint64_t(box), "width", { "number", "9" });
        width = core->toplevel()->getPublicProperty(box, core->internStringLatin1("width"));
    });
    EXPECT_FALSE(watched);
    EXPECT_EQ(width, pondrak::AvmCore::intToAtom(3));
    debugger::DataRecorder out;
    bridge->getFrame(out, 0);
    ASSERT_EQ(out.length(), 4);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(out.data()), uint32_t(-1));
}

// The stand-in debugger sets a breakpoint in a script method, stops there, reads a local by name
// and the frame, steps over, reads another local, continues, is offered an exception, and
// clear-all takes the breakpoint out of the VM.
TEST_F(VMDebuggerBridgeTest, AStandInDebuggerStopsStepsAndReadsLocals)
{
    debugger::testing::StandInDebugger python(
        GLIMT_TEST_PYTHON, std::string(GLIMT_PLAYER_TEST_DIR) + "/../../debug/debugger/tests/fake_debugger.py", "vm");
    ASSERT_GT(python.port(), 0);
    // The block's source tables exist before the session opens: its scripts are announced then.
    bridge->enableDebugging(true);
    core->runNative([&] { callGlobal("makeObject"); });
    debugger->setConnectPort(python.port());
    debugger->setAutoConnect(true);
    debugger->setPassword("");
    ASSERT_TRUE(debugger->isActive());
    std::vector<Atom> results;
    for (int frame = 0; frame < 20000 && debugger->isActive(); ++frame) {
        if (debugger->pollFrame()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        Atom result = pondrak::undefinedAtom;
        runInspect(result);
        results.push_back(result);
        runFailingMethod();
        debugger->endFrame();
    }
    EXPECT_FALSE(debugger->isActive());
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back(), pondrak::AvmCore::intToAtom(6));
    const std::vector<std::string> expected = {
        "script src;glimt/debugged;Inspect.gs",
        "report caught 1",
        "functions global/glimt.debugged::inspect lines 2-4",
        "breakpoint on a line without code: 0",
        "breakpoint 1 line 3",
        "stop line 3 module ok True this 1",
        "reason 1",
        "variable count=5",
        "frame 0 frame=0 this=<global> box=<Box> total=undefined $arguments=1 count=5 $scopechain=0 0=<global>",
        "frame past the stack -1 bytes 4",
        "stepped to line 4",
        "variable total=6",
        "stopped again",
        "exception no call data 0",
        "closed",
    };
    EXPECT_EQ(python.lines(), expected);
}

// A method past line 65535: the stand-in debugger sets a breakpoint there by its full line in
// wide locations, stops on it, reads a local, steps to the next line and clears the breakpoint.
TEST_F(VMDebuggerBridgeTest, WideLocationsReachMethodsPastLine65535)
{
    debugger::testing::StandInDebugger python(
        GLIMT_TEST_PYTHON, std::string(GLIMT_PLAYER_TEST_DIR) + "/../../debug/debugger/tests/fake_debugger.py", "vmwide");
    ASSERT_GT(python.port(), 0);
    // The far source file is known, and announced, when the session opens.
    bridge->enableDebugging(true);
    core->runNative([&] { callGlobal("farAway"); });
    debugger->setConnectPort(python.port());
    debugger->setAutoConnect(true);
    debugger->setPassword("");
    ASSERT_TRUE(debugger->isActive());
    std::vector<Atom> results;
    for (int frame = 0; frame < 20000 && debugger->isActive(); ++frame) {
        if (debugger->pollFrame()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        Atom result = pondrak::undefinedAtom;
        core->runNative([&] { result = callGlobal("farAway"); });
        results.push_back(result);
        debugger->endFrame();
    }
    EXPECT_FALSE(debugger->isActive());
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back(), pondrak::AvmCore::intToAtom(2));
    const std::vector<std::string> expected = {
        "breakpoint 1 True:70001",
        "stop module ok True line 70001",
        "variable step=undefined",
        "stepped to line 70002",
        "closed",
    };
    EXPECT_EQ(python.lines(), expected);
}

// A worker's player joins its creator's session through the process's agent as a player of its
// own, and its script-VM root movie gets the VM's side of the session on the worker's core.
TEST_F(ScriptPlayerTest, AWorkerJoinsTheSessionWithABridgeOnItsOwnCore)
{
    auto agent = std::make_shared<debugger::PlayerDebuggerAgent>(player->asyncHandle());
    debugger::testing::FakePlayerHost host;
    debugger::PlayerDebugger mainDebugger(agent, host, true);
    // A main player looks for its debugger itself.
    player->attachWorkerDebugger(agent);
    EXPECT_EQ(player->debuggerSession(), nullptr);

    CorePlayer* worker = createCTPlayer(owner.globals, nullptr, player, platform);
    ASSERT_NE(worker, nullptr);
    pondrak::embed::Report failure;
    PlayerAvmCore* workerCore = PlayerAvmCore::create(*worker, true, failure);
    ASSERT_NE(workerCore, nullptr) << failure.message;
    worker->attachWorkerDebugger(agent);
    PlayerDebuggerSession* session = worker->debuggerSession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->agent(), agent);
    EXPECT_FALSE(session->debugger().isMainPlayer());
    EXPECT_NE(session->debugger().playerId(), mainDebugger.playerId());
    {
        movie::PlayerContext context {};
        context.player = worker;
        context.bytecode = workerCore;
        movie::ScriptPlayer movie(&context);
        // The header and the attributes tag: a script-VM movie, none of its frames read.
        std::vector<uint8_t> bytes = readMovie("player_loader_child");
        ASSERT_GT(bytes.size(), 40u);
        movie.dataArrived(bytes.data(), 40, true);
        ASSERT_TRUE(movie.isScriptVM());
        session->connect(&movie);
        ASSERT_NE(session->vmBridge(), nullptr);
        // Without the main player's connection the worker stays out of the session, but its
        // scripts' debugger was made on its own core, not on the main player's.
        EXPECT_FALSE(session->debugger().isActive());
        EXPECT_NE(workerCore->playerDebugger(), nullptr);
        EXPECT_EQ(core->playerDebugger(), nullptr);
    }
    destroyCTPlayer(worker);
}

// The stand-in debugger turns on concurrent mode, selects a worker that joined, sets a
// breakpoint in the worker's script method, reads a local while the worker is stopped there and
// hands the selection back to the main player.
TEST_F(ScriptPlayerTest, AStandInDebuggerStopsAWorkerAtABreakpoint)
{
    debugger::testing::StandInDebugger python(
        GLIMT_TEST_PYTHON, std::string(GLIMT_PLAYER_TEST_DIR) + "/../../debug/debugger/tests/fake_debugger.py", "worker");
    ASSERT_GT(python.port(), 0);
    auto agent = std::make_shared<debugger::PlayerDebuggerAgent>(player->asyncHandle());
    debugger::testing::FakePlayerHost host;
    host.settings.host = "127.0.0.1";
    debugger::PlayerDebugger mainDebugger(agent, host, true);
    mainDebugger.setConnectPort(python.port());
    mainDebugger.setAutoConnect(true);
    mainDebugger.setPassword("");
    ASSERT_TRUE(mainDebugger.isActive());
    for (int round = 0; round < 5000 && !agent->isConcurrent(); ++round) {
        mainDebugger.processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(agent->isConcurrent());

    CorePlayer* worker = createCTPlayer(owner.globals, nullptr, player, platform);
    ASSERT_NE(worker, nullptr);
    pondrak::embed::Report failure;
    PlayerAvmCore* workerCore = PlayerAvmCore::create(*worker, true, failure);
    ASSERT_NE(workerCore, nullptr) << failure.message;
    std::vector<uint8_t> program = readFile(GLIMT_PLAYER_DEBUGGER_FILE);
    size_t block = 0;
    ASSERT_TRUE(workerCore->loadBlock(program.data(), program.size(), block).completed());
    ASSERT_TRUE(workerCore->runEntryScript(block).completed());
    worker->attachWorkerDebugger(agent);
    PlayerDebuggerSession* session = worker->debuggerSession();
    ASSERT_NE(session, nullptr);
    std::vector<Atom> results;
    {
        movie::PlayerContext context {};
        context.player = worker;
        context.bytecode = workerCore;
        movie::ScriptPlayer movie(&context);
        std::vector<uint8_t> bytes = readMovie("player_loader_child");
        ASSERT_GT(bytes.size(), 40u);
        movie.dataArrived(bytes.data(), 40, true);
        ASSERT_TRUE(movie.isScriptVM());
        // The worker's root timeline, as a worker's run adds it.
        worker->addTimeline(&movie);
        session->connect(&movie);
        ASSERT_TRUE(session->debugger().isActive());
        debugger::PlayerDebugger& workerDebugger = session->debugger();
        for (int frame = 0; frame < 20000 && mainDebugger.isActive(); ++frame) {
            mainDebugger.processEvents();
            if (workerDebugger.pollFrame()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            Atom result = pondrak::undefinedAtom;
            workerCore->runNative([&] {
                Atom argv[] = { workerCore->blockGlobal(block)->toAtom(), pondrak::AvmCore::intToAtom(5) };
                pondrak::Toplevel* toplevel = workerCore->toplevel();
                pondrak::Namespace* package = workerCore->internNamespace(
                    workerCore->newNamespaceFromURI(workerCore->internStringLatin1("glimt.debugged"), pondrak::Namespace::Public));
                pondrak::Multiname name(package, workerCore->internStringLatin1("inspect"));
                result = toplevel->callFunction(toplevel->getProperty(argv[0], name, toplevel->vtableOf(argv[0])), 1, argv);
            });
            results.push_back(result);
            workerDebugger.endFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        worker->removeTimeline(&movie);
    }
    EXPECT_FALSE(mainDebugger.isActive());
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back(), pondrak::AvmCore::intToAtom(6));
    const std::vector<std::string> expected = {
        "option concurrent_debugger true",
        "selected worker True answer 1",
        "breakpoint 1 line 3",
        "worker stopped at line 3 module ok True",
        "variable count=5",
        "selected main 1 answer 1",
        "closed",
    };
    EXPECT_EQ(python.lines(), expected);
    mainDebugger.playerEnding(true);
    destroyCTPlayer(worker);
}

} // namespace
} // namespace player::testing
