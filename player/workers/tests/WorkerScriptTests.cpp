#include "api/display/EventSystem.h"
#include "movie/ScriptPlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SandboxCheckerInterface.h"
#include "player/security/SecurityContext.h"
#include "player/tests/PlayerTestSupport.h"
#include "player/tests/RecordingPlayerTelemetry.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/workers/PlayerWorkers.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Concurrent/TransferRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace player::testing {
namespace {

using pondrak::embed::Report;
using pondrak::embed::Status;

// The worker programs in a player's script core; trace lines are what the scripts saw.
class PlayerWorkerScripts : public ScriptPlayerTest {
protected:
    void SetUp() override
    {
        ScriptPlayerTest::SetUp();
        std::vector<uint8_t> bytes = readFile(GLIMT_PLAYER_WORKERS_FILE);
        ASSERT_FALSE(bytes.empty());
        Report loaded = core->loadBlock(bytes.data(), bytes.size(), block);
        ASSERT_TRUE(loaded.completed()) << loaded.message;
        Report ran = core->runEntryScript(block);
        ASSERT_TRUE(ran.completed()) << ran.message;
    }

    Report call(const char* name) { return core->callFunction(block, "glimt.workertests", name); }
    // Runs a program that must complete and answers the trace lines it wrote.
    std::vector<std::string> traced(const char* name)
    {
        platform.traceLines.clear();
        Report report = call(name);
        EXPECT_TRUE(report.completed()) << name << ": " << report.message;
        return platform.traceLines;
    }

    // The application's root movie in the player: the code that makes a worker is then
    // application content, as in an application, and so is the worker's (whose program reaches
    // the native application object, which only application content may).
    void playApplicationMovie()
    {
        movieContext.player = player;
        movieContext.bytecode = core;
        rootMovie = std::make_unique<movie::ScriptPlayer>(&movieContext);
        rootMovie->setRoot(true);
        rootMovie->setRequestUrl("app:/workers.zkt");
        core->setMovieSecurityContext(*rootMovie, &core->security().contextForURL("app:/workers.zkt"));
        player->addTimeline(rootMovie.get());
    }
    void TearDown() override
    {
        if (rootMovie)
            player->removeTimeline(rootMovie.get());
        ScriptPlayerTest::TearDown();
        rootMovie.reset();
    }

    size_t block { 0 };
    movie::PlayerContext movieContext {};
    std::unique_ptr<movie::ScriptPlayer> rootMovie;
};

TEST_F(PlayerWorkerScripts, ThePrimordialWorkerAndAChannelToItself)
{
    EXPECT_EQ(traced("current"), (std::vector<std::string> { "true true running true" }));
    EXPECT_EQ(traced("toSelf"), (std::vector<std::string> { "false open", "true hello 42 undefined", "closed" }));
}

TEST_F(PlayerWorkerScripts, ClosingDrainsThenAReceiveThrows)
{
    platform.traceLines.clear();
    Report report = call("closeDrains");
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "closing 1 closing 2 closed", "IOError: Error #3738: MessageChannel is closed." }));
    EXPECT_EQ(report.status, Status::Uncaught);
    EXPECT_EQ(report.errorNumber, 3738);
}

// The profiler times the decoding of a block and each message sent and received.
TEST_F(PlayerWorkerScripts, BlocksAndMessagesAreTimedForTheProfiler)
{
    RecordingPlayerTelemetry telemetry;
    player->setTelemetry(&telemetry);
    std::vector<uint8_t> bytes = readFile(GLIMT_PLAYER_WORKERS_FILE);
    size_t again = 0;
    EXPECT_TRUE(core->loadBlock(bytes.data(), bytes.size(), again).completed());
    traced("toSelf");
    call("closeDrains");
    player->setTelemetry(nullptr);
    auto spans = [&](const std::string& name) {
        return std::count_if(telemetry.lines.begin(), telemetry.lines.end(),
            [&](const std::string& line) { return line.rfind("span " + name + " ", 0) == 0; });
    };
    EXPECT_EQ(spans(".player.abcdecode"), 1);
    // "toSelf" sends two messages and receives three times; "closeDrains" sends two and
    // receives them while the channel closes; its last receive finds the channel closed and
    // throws before it waits for anything.
    EXPECT_EQ(spans(".player.message.send"), 4);
    EXPECT_EQ(spans(".player.message.receive"), 5);
    EXPECT_EQ(telemetry.openSpans, 0);
}

// Waits on a mutex and a condition are timed for the profiler while it records, and only then.
TEST_F(PlayerWorkerScripts, MutexAndConditionWaitsAreTimedForTheProfiler)
{
    RecordingPlayerTelemetry telemetry;
    player->setTelemetry(&telemetry);
    EXPECT_EQ(traced("mutexAndCondition"), (std::vector<std::string> { "true true" }));
    player->setTelemetry(nullptr);
    EXPECT_EQ(traced("mutexAndCondition"), (std::vector<std::string> { "true true" }));
    std::vector<std::string> names;
    for (const std::string& line : telemetry.lines) {
        if (line.rfind("span .player.mutex", 0) == 0 || line.rfind("span .player.condition", 0) == 0)
            names.push_back(line.substr(5, line.find(' ', 5) - 5));
    }
    EXPECT_EQ(names,
        (std::vector<std::string> { ".player.mutex.lock", ".player.mutex.trylock", ".player.condition.wait" }));
    EXPECT_EQ(telemetry.openSpans, 0);
}

// The errors of each role, as the scripts get them.
TEST_F(PlayerWorkerScripts, RolesAndStatesRefuseWithTheirErrors)
{
    EXPECT_EQ(traced("newWorkerChannel"), (std::vector<std::string> { "new false" }));
    struct Case {
        const char* program;
        int32_t error;
        const char* errorClass;
    };
    for (Case c : { Case { "terminatePrimordial", 3732, "IllegalOperationError" },
             Case { "constructWorker", 2012, "ArgumentError" }, Case { "sendOnForeignChannel", 3736, "ArgumentError" },
             Case { "receiveOnForeignChannel", 3737, "ArgumentError" } }) {
        Report report = call(c.program);
        EXPECT_EQ(report.status, Status::Uncaught) << c.program;
        EXPECT_EQ(report.errorNumber, c.error) << c.program << ": " << report.message;
        EXPECT_NE(report.message.find(c.errorClass), std::string::npos) << report.message;
    }
}

TEST_F(PlayerWorkerScripts, SharedPropertiesCopyValuesAndKeepChannels)
{
    EXPECT_EQ(traced("sharedProperties"), (std::vector<std::string> { "hi true undefined" }));
}

TEST_F(PlayerWorkerScripts, WorkersAndChannelsInsideObjectsCrossAsReferences)
{
    EXPECT_EQ(traced("nestedReferences"), (std::vector<std::string> { "true true true" }));
}

// Messages that arrive while nobody listens are counted: a listener added later gets one
// "channelMessage" for each at once; later messages reach it through the player's queue.
TEST_F(PlayerWorkerScripts, MessageEventsReachListenersThroughThePlayersQueue)
{
    EXPECT_TRUE(traced("sendBeforeListening").empty());
    player->processASyncMessages(1000);
    EXPECT_EQ(traced("listen"), (std::vector<std::string> { "message a", "message b" }));
    EXPECT_TRUE(traced("sendOne").empty());
    platform.traceLines.clear();
    player->processASyncMessages(1000);
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "message c" }));
}

// Starts a background worker on the movie of a program compiled into the player.
void startBackgroundWorker(PlayerAvmCore* core, CorePlayer* player, size_t scripts, const std::string& blockFile,
    const char* movieName, std::vector<uint8_t>& block, std::vector<uint8_t>& stub, const char* program = "startWorker")
{
    block = readFile(blockFile);
    stub = readFile(blockFile.substr(0, blockFile.size() - 4) + ".stub");
    std::vector<uint8_t> movie = readFile(std::string(GLIMT_MOVIE_DIR) + "/" + movieName + ".zkt");
    ASSERT_FALSE(movie.empty());
    core->registerCompiledBlock(stub.data(), stub.size(), block.data(), block.size());
    // The movie's bytes reach the script as a shared property of this worker.
    player->enter([&] {
        pondrak::Toplevel* toplevel = core->toplevel();
        pondrak::ClassClosure* byteArrays = toplevel->builtinClass(pondrak::BuiltinClassId::ByteArray);
        pondrak::Atom argv[1] = { byteArrays->toAtom() };
        auto* bytes = static_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(byteArrays->construct(0, argv)));
        bytes->store().write(movie.data(), uint32_t(movie.size()));
        pondrak::setSharedProperty(toplevel, core->workers().ownIsolate(), core->internStringLatin1("movie"), bytes->toAtom());
    });
    Report started = core->callFunction(scripts, "glimt.workertests", program);
    EXPECT_TRUE(started.completed()) << started.message;
}

// A background worker runs its movie on a player of its own: its program answers on the channel
// its parent left it, its trace lines reach the parent's trace, its state changes reach a
// listener, and terminate ends it.
TEST_F(PlayerWorkerScripts, ABackgroundWorkerRunsItsMovieAndAnswers)
{
    // The host's sandbox checker of the creating core is the worker core's too.
    static struct PermitAll final : SandboxPermissionChecker {
        std::optional<std::string> checkPermission(const std::string&, pondrak::ScriptObject*) override
        {
            return std::nullopt;
        }
    } checker;
    core->setSandboxPermissionChecker(&checker);
    std::vector<uint8_t> program, stub;
    platform.traceLines.clear();
    playApplicationMovie();
    startBackgroundWorker(core, player, block, GLIMT_PLAYER_WORKERBODY_BLOCK, "player_workerbody", program, stub);
    std::vector<std::string> seen;
    bool received = false;
    auto saw = [&](const char* line) { return std::find(seen.begin(), seen.end(), line) != seen.end(); };
    // The album's lines are the worker program's last.
    auto albumAnswered = [&] { return saw("camera roll refused 3731") || saw("camera roll made"); };
    for (int i = 0; i < 1000 && !(received && albumAnswered() && saw("state running")); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        platform.traceLines.clear();
        player->processASyncMessages(1000);
        seen.insert(seen.end(), platform.traceLines.begin(), platform.traceLines.end());
        // The worker is not the primordial one.
        for (const std::string& line : traced("tryReceive"))
            received = received || line == "received false";
    }
    EXPECT_TRUE(received);
    EXPECT_TRUE(saw("worker traced"));
    // The worker's native application is the worker's own.
    EXPECT_TRUE(saw("application [Worker]"));
    // The album is the main player's: a worker finds it unsupported and denied, and cannot make
    // a CameraRoll (IllegalOperationError 3731).
    EXPECT_TRUE(saw("camera roll false denied"));
    EXPECT_TRUE(saw("camera roll refused 3731"));
    EXPECT_TRUE(saw("state running"));
    EXPECT_EQ(call("workerState").result, "running");
    std::vector<SandboxPermissionChecker*> workerCheckers;
    core->workers().aggregate()->forEachRunningIsolate([&](pondrak::Isolate* isolate) {
        // Isolates hold their core as the VM's core.
        auto* workerCore = static_cast<const PlayerAvmCore*>(static_cast<const pondrak::AvmCore*>(isolate->core()));
        if (workerCore && workerCore != core)
            workerCheckers.push_back(workerCore->sandboxPermissionChecker());
    });
    EXPECT_EQ(workerCheckers, std::vector<SandboxPermissionChecker*> { &checker });
    Report terminated = call("terminateWorker");
    EXPECT_EQ(terminated.result, "true") << terminated.message;
    std::string state;
    for (int i = 0; i < 1000 && !saw("state terminated"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        platform.traceLines.clear();
        player->processASyncMessages(1000);
        seen.insert(seen.end(), platform.traceLines.begin(), platform.traceLines.end());
    }
    EXPECT_TRUE(saw("state terminated"));
    EXPECT_EQ(call("workerState").result, "terminated");
    core->setSandboxPermissionChecker(nullptr);
}

// The movie's bytes are read when the worker starts: bytes written into the movie's byte array
// after the worker was created are the movie it runs.
TEST_F(PlayerWorkerScripts, AWorkersMovieIsReadWhenItStarts)
{
    std::vector<uint8_t> program, stub;
    platform.traceLines.clear();
    playApplicationMovie();
    startBackgroundWorker(core, player, block, GLIMT_PLAYER_WORKERBODY_BLOCK, "player_workerbody", program, stub,
        "startWorkerWrittenLate");
    bool received = false;
    for (int i = 0; i < 1000 && !received; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        player->processASyncMessages(1000);
        for (const std::string& line : traced("tryReceive"))
            received = received || line == "received false";
    }
    EXPECT_TRUE(received);
    EXPECT_EQ(call("terminateWorker").result, "true");
}

// A worker whose first frame throws ends by its exception: its state reads "terminated" and
// its error reaches the parent's trace.
TEST_F(PlayerWorkerScripts, AWorkerThatThrowsEnds)
{
    std::vector<uint8_t> program, stub;
    platform.traceLines.clear();
    startBackgroundWorker(core, player, block, GLIMT_PLAYER_WORKERTHROWS_BLOCK, "player_workerthrows", program, stub);
    std::vector<std::string> seen;
    std::string state;
    for (int i = 0; i < 1000 && state != "terminated"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        platform.traceLines.clear();
        player->processASyncMessages(1000);
        seen.insert(seen.end(), platform.traceLines.begin(), platform.traceLines.end());
        state = call("workerState").result;
    }
    EXPECT_EQ(state, "terminated");
    player->processASyncMessages(1000);
    seen.insert(seen.end(), platform.traceLines.begin(), platform.traceLines.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "worker failed"), seen.end());
}

} // namespace
} // namespace player::testing
