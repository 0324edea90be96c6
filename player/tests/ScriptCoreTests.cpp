/*
 * Runs compiled test scripts inside a real player and script core, and checks what comes out
 * through three channels: the Report of each entry, the lines the platform traces, and the state
 * of the core. The fixture builds the player first, then its core, then loads the script block and
 * runs its entry script, since the tests call functions of that block by name. C++ code that works
 * on script values goes through runNative, so that a thrown script error ends in a Report like one
 * from a script function. Later tests drive the AMF and byte array classes the same way and copy
 * their results into plain C++ values before checking them. The worker test builds its two players
 * by hand.
 */
#include "api/display/DisplayNodes.h"
#include "api/display/EventSystem.h"
#include "movie/display/DisplayPlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SandboxCheckerInterface.h"
#include "player/tests/PlayerTestSupport.h"
#include "vm/core/String.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Serialization/Amf3Reader.h"
#include "vm/library/Serialization/Amf3Writer.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/ObjectInputNatives.h"
#include "vm/library/Serialization/ObjectOutputNatives.h"
#include "vm/library/Serialization/ObjectSerializer.h"
#include "vm/library/Serialization/WorkerValues.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace player::testing {
namespace {

using pondrak::embed::Report;
using pondrak::embed::Status;

std::vector<uint8_t> scriptsBlock()
{
    return readFile(GLIMT_PLAYER_SCRIPTS_FILE);
}

class PlayerScriptCore : public ::testing::Test {
protected:
    // A fatal failure in here keeps the test body from running, so the tests use player, core and
    // block without checking them again.
    void SetUp() override
    {
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        Report failure;
        // With debugger support error messages carry their texts.
        core = PlayerAvmCore::create(*player, true, failure);
        // Gathered before the assertion, because a core that fails to start may have traced more
        // than its failure message tells.
        std::string lines;
        for (const std::string& line : platform.traceLines)
            lines += line + "\n";
        ASSERT_NE(core, nullptr) << failure.message << "\n" << lines;
        std::vector<uint8_t> bytes = scriptsBlock();
        ASSERT_FALSE(bytes.empty());
        Report loaded = core->loadBlock(bytes.data(), bytes.size(), block);
        ASSERT_TRUE(loaded.completed()) << loaded.message;
        Report ran = core->runEntryScript(block);
        ASSERT_TRUE(ran.completed()) << ran.message;
    }
    void TearDown() override { destroyCTPlayer(player); }

    // A script error does not leave this call as a C++ exception: the caller reads it from the
    // report's status, error number and message.
    Report call(const char* name) { return core->callFunction(block, "glimt.tests", name); }

    // The player is made from owner.globals and platform. TearDown destroys it before the members
    // are destroyed, so both outlive it.
    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player { nullptr };
    PlayerAvmCore* core { nullptr };
    // Filled by loadBlock. It tells callFunction which of the loaded blocks to search, as a test
    // may load more of them.
    size_t block { 0 };
};

TEST_F(PlayerScriptCore, PlayerStringTableInternsEachTextOnce)
{
    EXPECT_EQ(core->playerString(0)->length(), 0);
    EXPECT_TRUE(core->playerString(22)->equalsLatin1("enterFrame"));
    EXPECT_TRUE(core->playerString(570)->equalsLatin1("locationAccuracyThreeKilometers"));
    // These compare String pointers, not texts: indexes 84, 122, 498 and 559 must all give the
    // very same object.
    for (uint32_t index : { 122u, 498u, 559u })
        EXPECT_EQ(core->playerString(index), core->playerString(84)) << index;
    EXPECT_EQ(core->playerString(245), core->playerString(286));
    EXPECT_EQ(core->playerString(245), core->playerString(415));
    // The player's table and the core's own interning share their strings, so a player string can
    // be compared by pointer with one interned elsewhere.
    EXPECT_EQ(core->playerString(22), core->internStringLatin1("enterFrame"));
    EXPECT_TRUE(core->hasWatchdog());
}

TEST_F(PlayerScriptCore, TraceOutputReachesThePlatformLineByLine)
{
    Report report = call("traceThree");
    ASSERT_TRUE(report.completed()) << report.message;
    // Comparing the whole vector also shows that creating the core and running the entry script
    // traced nothing.
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "one", "two 2", "three" }));
}

TEST_F(PlayerScriptCore, MethodsNotBuiltRaiseError1001NamingThem)
{
    Report report = call("notBuilt");
    EXPECT_EQ(report.status, Status::Uncaught);
    EXPECT_EQ(report.errorNumber, 1001);
    EXPECT_NE(report.message.find("bugzilla"), std::string::npos)
        << report.message;
    // The uncaught error went to the trace output too.
    ASSERT_EQ(platform.traceLines.size(), 1u);
    EXPECT_EQ(platform.traceLines[0], report.message);
}

TEST_F(PlayerScriptCore, TimeoutIsError1502ThenTheUncatchable1503)
{
    // The second argument is the time limit in milliseconds, as the next check reads it back. It
    // is short so that scripts running into it end soon.
    player->setScriptLimits(256, 100);
    ASSERT_EQ(core->scriptTimeLimitMillis(), 100u);
    Report first = call("spin");
    EXPECT_EQ(first.status, Status::Uncaught);
    EXPECT_EQ(first.errorNumber, 1502);
    EXPECT_NE(first.message.find("Error #1502"), std::string::npos) << first.message;
    // An entry that ends in an error must disarm the timeout as well, or the deadline would go on
    // running with no script active.
    EXPECT_FALSE(core->isScriptTimeoutArmed());
    // The core has had its second chance: any later timeout ends the script whatever it catches.
    Report second = call("catchesTimeout");
    EXPECT_EQ(second.status, Status::Terminated);
    EXPECT_EQ(second.errorNumber, 1503);
    // The termination is silent: only the first error reached the trace output.
    EXPECT_EQ(platform.traceLines.size(), 1u);
}

TEST_F(PlayerScriptCore, CaughtTimeoutGetsOneMoreLimitThenEnds)
{
    player->setScriptLimits(256, 100);
    // Unlike in the test before, the core is fresh here. The script catches the first timeout, so
    // this single call goes on to the termination.
    Report report = call("catchesTimeout");
    EXPECT_EQ(report.status, Status::Terminated);
    EXPECT_EQ(report.errorNumber, 1503);
    // Neither the error the script caught nor the termination is traced.
    EXPECT_TRUE(platform.traceLines.empty());
}

TEST_F(PlayerScriptCore, PauseAndResumeMoveTheDeadline)
{
    player->setScriptLimits(256, 10000);
    // Arms the timeout for this test body, so the deadline can be read and moved with no script
    // running.
    ScriptTimeoutScope scope(*core);
    auto clock = [] { return std::chrono::steady_clock::now(); };
    auto started = clock();
    int64_t before = core->millisToDeadline();
    // Of the 10000 ms just set, up to a second may already be gone on a slow machine.
    EXPECT_GT(before, 9000);
    core->pauseScriptTimeout();
    auto paused = clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    auto resuming = clock();
    core->resumeScriptTimeout();
    int64_t resumed = core->millisToDeadline();
    // Taken after the second reading, as started was taken before the first, so all unpaused time
    // between the two readings falls into outside.
    auto read = clock();
    // The paused time does not count: the deadline is as far as it was, less the time spent
    // outside the pause (measured around it, as a loaded machine may stretch it) and a
    // millisecond of each reading's rounding.
    int64_t outside = std::chrono::duration_cast<std::chrono::milliseconds>((paused - started) + (read - resuming)).count();
    // With 9999 before and nothing spent outside, at least 9997 must be left. Had the 60 ms pause
    // counted, about 9939 would be, and the check would fail.
    EXPECT_GE(resumed, before - outside - 2);
    // The counterpart: this sleep is not paused, so its 60 ms must come off the deadline. Asking
    // for only 50 leaves room for rounding.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_LE(core->millisToDeadline(), before - 50);
}

TEST_F(PlayerScriptCore, StackOverflowIsCaughtAndRecovered)
{
    // Repeated on one core, so that anything an overflow leaves behind would show in a later
    // round.
    for (int round = 0; round < 6; ++round) {
        Report report = call("overflowAndRecover");
        ASSERT_TRUE(report.completed()) << round << ": " << report.message;
        EXPECT_EQ(report.result, "Error: Error #1023: Stack overflow occurred.") << round;
        EXPECT_EQ(core->overflowCount(), 0) << round;
    }
    // Uncaught at the outermost entry, which lies above the limit: the count starts again.
    Report uncaught = call("overflow");
    EXPECT_EQ(uncaught.status, Status::Uncaught);
    EXPECT_EQ(uncaught.errorNumber, 1023);
    EXPECT_EQ(core->overflowCount(), 0);
}

TEST_F(PlayerScriptCore, EnterFrameReachesListenersAndAThrowingListenerKeepsThePlayerTicking)
{
    Report report = call("listen");
    ASSERT_TRUE(report.completed()) << report.message;
    player->setFrameRateValue(30);
    player->setMovieReady(true);
    player->startRootMovie();
    for (int i = 1; i <= 5; ++i) {
        // At 30 frames a second a frame lasts about 33.3 ms, so each step of 34 ms makes one frame
        // due. Five steps are 170 ms, or 5.1 frames, which gives exactly five.
        platform.setTime(1000 + i * 34);
        player->doPlay(true);
    }
    EXPECT_EQ(player->statistics().framesPlayed, 5);
    std::vector<std::string> frames;
    // The failures are counted apart from the frame lines, so the test does not depend on which
    // listener runs first within a frame. Five of them show that the throwing listener stays
    // registered.
    int failures = 0;
    for (const std::string& line : platform.traceLines) {
        if (line == "listener failed")
            ++failures;
        else
            frames.push_back(line);
    }
    EXPECT_EQ(failures, 5);
    EXPECT_EQ(frames,
        (std::vector<std::string> { "frame 1 enterFrame", "frame 2 enterFrame", "frame 3 enterFrame",
            "frame 4 enterFrame", "frame 5 enterFrame" }));
}

TEST_F(PlayerScriptCore, QueuedScriptInitsRunInOrderPastAFailingOne)
{
    // Both blocks are loaded beside the fixture's own, and loadBlock sets these to their numbers.
    // Loading alone runs nothing; the initialisation waits in the queue.
    size_t failing = 0;
    size_t greeting = 0;
    std::vector<uint8_t> failingBytes = readFile(GLIMT_PLAYER_FAILING_FILE);
    std::vector<uint8_t> greetingBytes = readFile(GLIMT_PLAYER_GREETING_FILE);
    ASSERT_TRUE(core->loadBlock(failingBytes.data(), failingBytes.size(), failing).completed());
    ASSERT_TRUE(core->loadBlock(greetingBytes.data(), greetingBytes.size(), greeting).completed());
    core->queueScriptInit(failing);
    core->queueScriptInit(greeting);
    core->runQueuedScriptInits();
    EXPECT_EQ(platform.traceLines, (std::vector<std::string> { "init failed", "greeting initialised" }));
    // An initialised script is not initialised again.
    core->queueScriptInit(greeting);
    core->runQueuedScriptInits();
    Report hello = core->callFunction(greeting, "glimt.greeting", "hello");
    EXPECT_EQ(hello.result, "hello");
    // Still the two lines from before: neither the second queueing nor the call of hello
    // initialised the script again.
    EXPECT_EQ(platform.traceLines.size(), 2u);
}

// A host's checker as the tests script it: it refuses the permissions it is given and names
// files under "/app" for application URLs.
class TableChecker final : public SandboxPermissionChecker {
public:
    // No value means the permission is granted; a string refuses it and becomes the message of the
    // SecurityError. The domain is noted before the decision, so refused requests are recorded
    // too.
    std::optional<std::string> checkPermission(const std::string& permission, pondrak::ScriptObject* domain) override
    {
        askedBy.push_back(domain);
        if (permission == "File")
            return std::string("the sandbox refuses File");
        return std::nullopt;
    }
    std::string applicationID() override { return "com.example.app"; }
    std::optional<std::string> pathForAppURL(const std::string& url) override
    {
        if (url.rfind("app:/", 0) != 0)
            return std::nullopt;
        return "/app/" + url.substr(5);
    }
    // Plain joining with the base in front, although it is the second parameter: "b.txt" on
    // "app:/" gives "app:/b.txt".
    std::optional<std::string> resolveAppURL(const std::string& relative, const std::string& base) override
    {
        return base + relative;
    }
    // One entry for each request, in order. The pointers are only compared, never followed.
    std::vector<const pondrak::ScriptObject*> askedBy;
};

TEST_F(PlayerScriptCore, SandboxChecksThrowTheCheckersRefusalAndForwardItsAnswers)
{
    // Run as a script entry, so that the error a refusal throws comes back as a report.
    auto check = [&](const char* permission) {
        return core->runNative([&] { core->checkSandboxPermission(core->internStringLatin1(permission)); });
    };
    // Without a checker nothing is refused and the application has no identity.
    EXPECT_TRUE(check("File").completed());
    std::string path;
    EXPECT_FALSE(core->pathForAppURL(core->internStringLatin1("app:/a.txt"), path));
    EXPECT_EQ(core->sandboxApplicationID()->length(), 0);

    TableChecker checker;
    core->setSandboxPermissionChecker(&checker);
    EXPECT_TRUE(check("NativeWindow").completed());
    Report refused = check("File");
    EXPECT_EQ(refused.status, Status::Uncaught);
    EXPECT_NE(refused.message.find("SecurityError: the sandbox refuses File"), std::string::npos) << refused.message;
    // No movie's code asks: the checker hears no security domain.
    ASSERT_EQ(checker.askedBy.size(), 2u);
    EXPECT_EQ(checker.askedBy.back(), nullptr);
    EXPECT_TRUE(core->sandboxApplicationID()->equalsLatin1("com.example.app"));
    ASSERT_TRUE(core->pathForAppURL(core->internStringLatin1("app:/a.txt"), path));
    EXPECT_EQ(path, "/app/a.txt");
    EXPECT_FALSE(core->pathForAppURL(core->internStringLatin1("http://a/"), path));
    std::string resolved;
    ASSERT_TRUE(core->resolveAppURL(core->internStringLatin1("b.txt"), core->internStringLatin1("app:/"), resolved));
    EXPECT_EQ(resolved, "app:/b.txt");
    // The table checker defines no answer of its own for these two.
    EXPECT_FALSE(core->sandboxPublisherIDDeprecated());
    EXPECT_EQ(core->sandboxStorageDir(), nullptr);
    // The checker is a local of this test while the core lives on until TearDown, so the core must
    // let go of it here.
    core->setSandboxPermissionChecker(nullptr);
}

// The first Stage constructed is the core's and stands for the main display list; a later one
// does not replace it.
TEST_F(PlayerScriptCore, TheFirstStageConstructedIsTheCoresStage)
{
    pondrak::ScriptObject* first = nullptr;
    pondrak::ScriptObject* second = nullptr;
    // The count of 0 leaves out the first slot of argv, which is the receiver's place and must
    // exist even when no arguments are passed.
    auto makeStage = [&] {
        pondrak::Atom argv[] = { pondrak::nullObjectAtom };
        return static_cast<pondrak::ScriptObject*>(
            pondrak::atomPointer(core->playerClass(PlayerClass::Stage)->construct(0, argv)));
    };
    ASSERT_TRUE(core->runNative([&] { first = makeStage(); }).completed());
    ASSERT_TRUE(core->runNative([&] { second = makeStage(); }).completed());
    EXPECT_NE(first, second);
    EXPECT_EQ(core->stage(), first);
    api::display::DisplayNodes& nodes = core->events().displayNodes();
    EXPECT_EQ(nodes.nodeOf(first), nodes.player().mainDisplayList().root());
    EXPECT_NE(nodes.nodeOf(second), nodes.player().mainDisplayList().root());
}

TEST_F(PlayerScriptCore, ThrottleResumeGoesOutOnceAfterAPause)
{
    // A new core starts out throttled, so the first 504 already changes its state. The second
    // finds nothing to change, and 503 throttles the core again.
    EXPECT_TRUE(core->isThrottled());
    core->broadcastThrottle(504);
    EXPECT_FALSE(core->isThrottled());
    core->broadcastThrottle(504);
    EXPECT_FALSE(core->isThrottled());
    core->broadcastThrottle(503);
    EXPECT_TRUE(core->isThrottled());
}

TEST(PlayerScriptCoreWorker, AWorkerCoreHasNoWatchdog)
{
    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* main = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    // Passing the main player as the third argument makes this one a worker, and its core then
    // runs without the watchdog that the fixture's core has.
    CorePlayer* worker = createCTPlayer(owner.globals, nullptr, main, platform);
    ASSERT_TRUE(main && worker);
    Report failure;
    PlayerAvmCore* core = PlayerAvmCore::create(*worker, false, failure);
    ASSERT_NE(core, nullptr) << failure.message;
    EXPECT_FALSE(core->hasWatchdog());
    // The worker was made from the main player, so it goes first.
    destroyCTPlayer(worker);
    destroyCTPlayer(main);
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

// A byte array, stream or socket whose objectEncoding is 0 writes AMF0 in the player: an object
// with a list goes out with AMF0's markers and comes back with its values.
TEST_F(PlayerScriptCore, ToplevelsReadAndWriteAmf0Objects)
{
    // Both results are plain C++ values, so they can be checked after the script entry has ended.
    std::vector<uint8_t> bytes;
    std::string readBack;
    Report ran = core->runNative([&] {
        pondrak::LibraryToplevel* toplevel = core->toplevel();
        pondrak::ScriptObject* object = toplevel->builtinClass(pondrak::BuiltinClassId::Object)->constructObject();
        toplevel->setPublicProperty(object->toAtom(), core->internStringLatin1("name"), core->internStringLatin1("lab")->toAtom());
        // AMF0 has a single number type, a double, so the integer is not bound to return as the
        // same kind of atom. The test compares its text.
        toplevel->setPublicProperty(object->toAtom(), core->internStringLatin1("count"), pondrak::AvmCore::intToAtom(3));
        pondrak::serialization::VectorOutput output(bytes);
        // The 0 is the object encoding. Writing and reading must name the same one, as the bytes
        // themselves do not say which was used.
        pondrak::serialization::writeObject(toplevel, 0, output, object->toAtom());
        // Made only after writing: the vector may move its storage as it grows, and the input
        // takes a bare pointer into it.
        pondrak::serialization::MemoryInput input(bytes.data(), bytes.size());
        pondrak::Atom value = pondrak::serialization::readObject(toplevel, 0, input);
        pondrak::Atom name = toplevel->getPublicProperty(value, core->internStringLatin1("name"));
        pondrak::Atom count = toplevel->getPublicProperty(value, core->internStringLatin1("count"));
        readBack = PlayerAvmCore::utf8(core->atomToString(name)) + " " + PlayerAvmCore::utf8(core->atomToString(count));
    });
    ASSERT_TRUE(ran.completed()) << ran.message;
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.front(), 0x03); // an anonymous object
    // An AMF0 object ends with an empty property name, whose length is two zero bytes, followed by
    // the end marker 0x09.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 3, bytes.end()), (std::vector<uint8_t> { 0, 0, 0x09 }));
    EXPECT_EQ(readBack, "lab 3");
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

// A byte array, and the streams of an externalizable object, write and read text in the named
// character set through the player's code pages, where the VM alone reads nothing and writes
// nothing.
TEST_F(PlayerScriptCore, ByteArraysWriteAndReadNamedCharacterSets)
{
    struct Case {
        const char* charSet;
        const char* text; // UTF-8
        std::vector<uint8_t> bytes;
        const char* readBack;
    };
    // The encoded length often differs from that of the UTF-8 text: the first case goes from five
    // bytes to two, utf-8 keeps its bytes, and unicode takes two bytes for each character, low
    // byte first.
    const Case cases[] = {
        { "windows-1252", "\xC3\xA9\xE2\x82\xAC", { 0xE9, 0x80 }, "\xC3\xA9\xE2\x82\xAC" },
        { "utf-8", "\xC3\xA9", { 0xC3, 0xA9 }, "\xC3\xA9" },
        { "iso-8859-1", "x\xC3\xA9", { 'x', 0xE9 }, "x\xC3\xA9" },
        { "unicode", "A\xC3\xA9", { 'A', 0, 0xE9, 0 }, "A\xC3\xA9" },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> written;
        std::string read;
        Report ran = core->runNative([&] {
            pondrak::LibraryToplevel* toplevel = core->toplevel();
            auto* bytes = static_cast<pondrak::ByteArrayObject*>(
                toplevel->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
            pondrak::String* charSet = core->internStringLatin1(c.charSet);
            // The text is decoded from UTF-8 here; interned as Latin-1, each of its bytes would
            // become a character of its own.
            bytes->writeMultiByte(pondrak::String::createUTF8(core, reinterpret_cast<const uint8_t*>(c.text)), charSet);
            // Copied out, since the store belongs to an object that lives in the script heap.
            written.assign(bytes->store().data(), bytes->store().data() + bytes->store().length());
            // Writing left the position behind the last byte, where a read would find nothing.
            bytes->store().setPosition(0);
            // The length counts encoded bytes, not characters: the unicode case asks for 4 to get
            // 2 characters.
            read = PlayerAvmCore::utf8(bytes->readMultiByte(uint32_t(written.size()), charSet));
        });
        ASSERT_TRUE(ran.completed()) << c.charSet << ": " << ran.message;
        EXPECT_EQ(written, c.bytes) << c.charSet;
        EXPECT_EQ(read, c.readBack) << c.charSet;

        // The streams an externalizable object is given convert as a byte array does.
        std::vector<uint8_t> streamed;
        std::string streamedBack;
        uint32_t left = 0;
        ran = core->runNative([&] {
            pondrak::LibraryToplevel* toplevel = core->toplevel();
            pondrak::String* charSet = core->internStringLatin1(c.charSet);
            pondrak::serialization::VectorOutput target(streamed);
            pondrak::serialization::Amf3Writer writer(target, toplevel);
            auto* output = static_cast<pondrak::ObjectOutputObject*>(
                toplevel->builtinClass(pondrak::BuiltinClassId::ObjectOutput)->newInstance());
            // The output object works through a writer on this function's stack, so it must not be
            // used once the entry returns. The same holds for the input and its reader below.
            output->setWriter(&writer);
            output->writeMultiByte(pondrak::String::createUTF8(core, reinterpret_cast<const uint8_t*>(c.text)), charSet);
            // A marker behind the text, added before the input takes its pointer. In the first
            // case the stream holds 2 + 1 bytes and 2 are read, so exactly 1 must be left; a read
            // that went too far would swallow it.
            streamed.push_back('!');
            pondrak::serialization::MemoryInput source(streamed.data(), streamed.size());
            pondrak::serialization::Amf3Reader reader(source, toplevel);
            auto* input = static_cast<pondrak::ObjectInputObject*>(
                toplevel->builtinClass(pondrak::BuiltinClassId::ObjectInput)->newInstance());
            input->setReader(&reader);
            streamedBack = PlayerAvmCore::utf8(input->readMultiByte(uint32_t(streamed.size() - 1), charSet));
            left = reader.available();
        });
        ASSERT_TRUE(ran.completed()) << c.charSet << ": " << ran.message;
        // Compared without the marker, which the writer did not produce.
        EXPECT_EQ(std::vector<uint8_t>(streamed.begin(), streamed.end() - 1), c.bytes) << c.charSet;
        EXPECT_EQ(streamedBack, c.readBack) << c.charSet;
        EXPECT_EQ(left, 1u) << c.charSet << ": the text's bytes are consumed, no more";
    }
}

} // namespace
} // namespace player::testing
