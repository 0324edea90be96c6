/*
 * Drives PlayerDebugger end to end: a fake debugger sends numbered messages over a socket, and the
 * tests compare the bytes that come back. In SessionTest, ask() and deliver() send a message and
 * keep polling the player until a known answer arrives, because messages are handled during a
 * poll. A stop blocks the thread that runs the script, so its commands come from a second thread
 * or are sent beforehand. ScriptVMSessionTest adds a bridge that logs what reaches the VM, and
 * ConnectPolicyTest starts without a session to check when a player connects, prompts or shares a
 * connection.
 */
#include "debug/debugger/PlayerDebugger.h"
#include "debug/debugger/tests/DebugInfoFixture.h"
#include "debug/debugger/tests/DebuggerTestSupport.h"
#include "debug/debugger/tests/FakePlayerHost.h"
#include "debug/debugger/tests/RecordingVMBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

namespace debugger {
namespace {

using namespace debugger::testing;

constexpr uint64_t kMovie = 0xA1;
constexpr uint64_t kObject = 0x100;
constexpr uint64_t kClip = 0x200;

// Keeps just the message numbers, so a test can check the order of a run of messages without
// spelling out their bodies.
std::vector<uint32_t> typesOf(const std::vector<PeerFrame>& frames)
{
    std::vector<uint32_t> types;
    for (const PeerFrame& frame : frames)
        types.push_back(frame.type);
    return types;
}

// A player's debugger with a fake player, and a loopback socket standing for the debugger.
class SessionTest : public ::testing::Test {
protected:
    SessionTest()
    {
        // The listener has a port of its own, which must be in place before startSession() sets
        // the password, since that call makes the connection.
        debugger.setConnectPort(listener.port());
        // Later tests rely on this order and these flags: members[0] is x, and hidden must stay
        // out of member lists and change reports. 0x300 is never announced by itself, so it is
        // reached through its parent.
        host.objects[kObject].members = { { "x", DebugValue::ofNumber(1, "1"), 0 },
            { "hidden", DebugValue::ofString("h"), variableflag::DontEnumerate },
            { "child", DebugValue::ofObject(0x300, 1, false, "Object"), 0 } };
        host.objects[0x300].members = { { "deep", DebugValue::ofBoolean(true), 0 } };
        host.objects[kClip].clip = true;
        host.objects[kClip].members = { { "score", DebugValue::ofNumber(7, "7"), 0 } };
        // Three properties with a gap in their numbers: the focus test reads exactly three
        // messages and expects number 13 in the last.
        host.objects[kClip].properties = { { 0, DebugValue::ofNumber(10, "10") }, { 1, DebugValue::ofNumber(20, "20") },
            { 13, DebugValue::ofString("a") } };
        host.status.ready = true;
        // Frames count from 0, so three frames make 2 the last one, which the timeline cases
        // depend on. In the flags below, 0x1 is looping and 0x2 is playing.
        host.status.frameCount = 3;
        host.status.timelineFlags = 0x3;
    }

    // Auto connect to a host named in the settings; the opening messages are read through 15.
    void startSession()
    {
        // The object and the debug information are given before the password, so they are already
        // known when the connection opens and go out with the opening messages. The password comes
        // last because setting it triggers the attempt.
        host.settings.host = "127.0.0.1";
        debugger.setAutoConnect(true);
        debugger.objectCreated(kObject, true);
        debugger.loadDebugInfo(info.data(), info.size(), kMovie);
        debugger.setPassword("secret");
        ASSERT_TRUE(debugger.isActive());
        // The connection completes in the listener's backlog, so the player is active before the
        // peer accepts, and one thread can play both sides.
        ASSERT_GE(listener.accept(), 0);
        std::optional<std::vector<PeerFrame>> opening = peer.readThrough(15);
        ASSERT_TRUE(opening);
        opening_ = *opening;
    }
    // Sends the message and lets the player take it, as a frame's poll does.
    std::optional<PeerFrame> ask(uint32_t type, const std::vector<uint8_t>& body, uint32_t answer)
    {
        peer.send(type, body);
        if (!waitFor([&] {
                debugger.processEvents();
                return peer.has(answer);
            }))
            return std::nullopt;
        // The answer is recognised by its number alone and is the last frame read; whatever came
        // before it is consumed with it. Messages a test still wants must therefore be read before
        // the next ask().
        return peer.readThrough(answer)->back();
    }
    // Sends the message and waits until the player handled it: the answer to a list of the
    // players that follows it comes back.
    void deliver(uint32_t type, const std::vector<uint8_t>& body = {})
    {
        peer.send(type, body);
        peer.send(53);
        waitFor([&] {
            debugger.processEvents();
            return peer.has(60);
        });
        // Just the marker answer is taken out. Anything the message itself caused stays queued for
        // the test, as the read of 29 after deliver(24) needs.
        peer.take(60);
    }

    // Members are destroyed in reverse order, so the debugger goes before the agent, host and
    // prompt it was built with, and the peer before its listener. Keep that order when adding one.
    HeapScope heap;
    PlayerServices services;
    LoopbackListener listener;
    FakeDebuggerPeer peer { listener };
    FakePlayerHost host;
    FakePrompt prompt;
    std::shared_ptr<PlayerDebuggerAgent> agent { std::make_shared<PlayerDebuggerAgent>(services.player()) };
    PlayerDebugger debugger { agent, host, true, &prompt };
    std::vector<uint8_t> info { smallMovieDebugInfo() };
    // The messages startSession() read, up to and including 15.
    std::vector<PeerFrame> opening_;
};

TEST_F(SessionTest, OpensWithTheInitialState)
{
    startSession();
    // 26, the movie and password parameters, the object announced before, _global, the script
    // list with its two units, the breakpoint the file set, the end of the initial state.
    // The connection selects the main player before its first message.
    ASSERT_EQ(typesOf(opening_), (std::vector<uint32_t> { 62, 26, 12, 12, 3, 13, 20, 14, 14, 19, 15 }));
    // The body of 62 is the player's number as a little-endian u32: 1 for the main player, and 2
    // for the first worker in a later test.
    EXPECT_EQ(hexOf(opening_[0].body), "01 00 00 00");
    // With the selection removed, index 0 is message 26 and the checks below count from there: 1
    // and 2 are the parameters, 4 is _global, 5 the script list, 8 the breakpoint.
    opening_.erase(opening_.begin());
    EXPECT_EQ(hexOf(opening_[0].body), "0A 00 00 00 08");
    EXPECT_EQ(hexOf(opening_[1].body), hexOf(Body().text("movie").text("file:///lab/small.zkt").bytes()));
    EXPECT_EQ(hexOf(opening_[2].body), hexOf(Body().text("password").text("secret").bytes()));
    // An id of -2 in eight little-endian bytes, then the name with its closing zero.
    EXPECT_EQ(hexOf(opening_[4].body), "FE FF FF FF FF FF FF FF 5F 67 6C 6F 62 61 6C 00");
    EXPECT_EQ(hexOf(opening_[5].body), "02 00 00 00 00 00 00 00");
    EXPECT_EQ(hexOf(opening_[6].body),
        hexOf(Body().u32(1).u32(0).text("frame 1").text("a = 1;\nf();\ntrace(a);").u32(0).bytes()));
    EXPECT_EQ(hexOf(opening_[8].body), "01 00 00 00 01 00 01 00");
    // The player stops at its first statement for the debugger.
    EXPECT_TRUE(host.stopRequested);
    EXPECT_EQ(debugger.breakReason(), BreakReason::DebugInfoLoaded);
}

TEST_F(SessionTest, SuspendsAfterSendingUntilTheDebuggerResumes)
{
    startSession();
    // False means the frame may run, true that the player is suspended and has to skip it. This
    // first poll also sends the status.
    EXPECT_FALSE(debugger.pollFrame());
    std::optional<PeerFrame> status = peer.read();
    ASSERT_TRUE(status);
    // The two words below add up as 0x107F - 2 + 0x180 + 0x400 = 0x15FD and 8 + 0x40 + 0x80 +
    // 0x100 = 0x1C8, each sent as a little-endian u32.
    EXPECT_EQ(status->type, 0u);
    // Menu 0x107F without "whole movie" (2), with frames (0x180) and the frame menu (0x400);
    // flags: whole movie 8, high quality 0x40, playing 0x80, looping 0x100.
    EXPECT_EQ(hexOf(status->body), "FD 15 00 00 C8 01 00 00");
    // The frame sent its status, so its end suspends the player and says so with 25.
    debugger.endFrame();
    std::optional<PeerFrame> suspended = peer.read();
    ASSERT_TRUE(suspended);
    EXPECT_EQ(suspended->type, 25u);
    // Suspended: the frames do no work, the status is not repeated, no second 25.
    EXPECT_TRUE(debugger.pollFrame());
    debugger.endFrame();
    EXPECT_TRUE(debugger.pollFrame());
    peer.send(23);
    // The resume message has to cross the socket first, so the poll is repeated until it lets a
    // frame run.
    EXPECT_TRUE(waitFor([&] { return !debugger.pollFrame(); }));
    // A frame that sent nothing does not suspend; one that sent something does.
    debugger.endFrame();
    EXPECT_FALSE(debugger.isSuspended());
    debugger.sendTrace("hello");
    debugger.endFrame();
    std::optional<std::vector<PeerFrame>> frames = peer.readThrough(25);
    ASSERT_TRUE(frames);
    EXPECT_EQ(typesOf(*frames), (std::vector<uint32_t> { 5, 25 }));
}

TEST_F(SessionTest, OptionsAnswerWithTheValueInForce)
{
    startSession();
    struct Case {
        const char* name;
        const char* value;
        const char* answer;
    };
    // The rows share one session and their order matters. Names and values match in any letter
    // case, yet "yes" does not count as true, and the answer repeats the name as it was sent. The
    // third row leaves break_on_fault on and the fourth leaves script_timeout at 30, which the
    // checks after the loop read back.
    const Case cases[] = {
        { "break_on_fault", "ON", "true" },
        { "break_on_fault", "yes", "false" },
        { "Break_On_Fault", "True", "true" },
        { "script_timeout", "30", "30" },
        { "astrace", "3", "undefined" },
        { "verbose", "on", "undefined" },
        { "no_such_option", "1", "undefined" },
        { "wide_line_debugger", "1", "true" },
        { "wide_line_debugger", "0", "false" },
        { "can_terminate", "", "false" },
        { "concurrent_player", "", "true" },
        { "getter_timeout", "5", "0" },
    };
    for (const Case& c : cases) {
        std::optional<PeerFrame> answer = ask(28, Body().text(c.name).text(c.value), 32);
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(hexOf(answer->body), hexOf(Body().text(c.name).text(c.answer).bytes())) << c.name << "=" << c.value;
    }
    std::optional<PeerFrame> got = ask(27, Body().text("script_timeout"), 32);
    ASSERT_TRUE(got);
    EXPECT_EQ(hexOf(got->body), hexOf(Body().text("script_timeout").text("30").bytes()));
    EXPECT_TRUE(debugger.options().breakOnFault);
}

TEST_F(SessionTest, DrivesThePlayerControls)
{
    startSession();
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> body;
        uint32_t flagsBefore;
        uint32_t frameBefore;
        std::vector<std::string> log;
        uint32_t flagsAfter;
    };
    // The last frame decides what play does: at frame 2 of 0 to 2 a timeline that does not loop
    // goes back to 0 first, while a looping one just plays on. Starting sets 0x2 and leaves 0x1
    // alone, so 0x1 becomes 0x3.
    const Case cases[] = {
        { "zoom in", 0, {}, 0, 0, { "zoom 32768" }, 0 },
        { "zoom out", 1, {}, 0, 0, { "zoom 131072" }, 0 },
        { "100%", 2, {}, 0, 0, { "100%" }, 0 },
        { "show all", 3, {}, 0, 0, { "show all" }, 0 },
        { "quality", 4, Body().text("LOW"), 0, 0, { "quality LOW" }, 0 },
        { "play a stopped timeline", 5, {}, 0x0, 1, { "play" }, 0x2 },
        { "stop a playing one", 5, {}, 0x2, 1, { "stop" }, 0x0 },
        { "play from the last frame", 5, {}, 0x0, 2, { "goto 0", "play" }, 0x2 },
        { "a looping one plays on", 5, {}, 0x1, 2, { "play" }, 0x3 },
        { "loop", 6, {}, 0x0, 0, {}, 0x1 },
        { "rewind", 7, {}, 0, 2, { "goto 0" }, 0 },
        { "forward", 8, {}, 0, 1, { "goto 2" }, 0 },
        { "back", 9, {}, 0, 1, { "goto 0" }, 0 },
    };
    for (const Case& c : cases) {
        // The rows share one host, so the log, flags and frame are set afresh for each; otherwise
        // a row would see the effects of the one before.
        host.log.clear();
        host.status.timelineFlags = c.flagsBefore;
        host.status.currentFrame = c.frameBefore;
        deliver(c.type, c.body);
        EXPECT_EQ(host.log, c.log) << c.name;
        EXPECT_EQ(host.status.timelineFlags, c.flagsAfter) << c.name;
    }
    // Looping twice leaves it as it was.
    host.status.timelineFlags = 0x2;
    // The first toggle takes 0x2 to 0x3 and the second brings it back, with the playing bit
    // untouched throughout.
    deliver(6);
    deliver(6);
    EXPECT_EQ(host.status.timelineFlags, 0x2u);
}

TEST_F(SessionTest, InspectsLegacyValues)
{
    startSession();
    // Squelched until the debugger asks otherwise: a variable change is not reported.
    debugger.reportVariable(kObject, "x", DebugValue::ofNumber(2, "2"), 0);
    // A zero lifts the squelch, and 29 confirms the value now in force. The reports that follow
    // are sent only because of this.
    std::optional<PeerFrame> squelch = ask(24, Body().u32(0), 29);
    ASSERT_TRUE(squelch);
    EXPECT_EQ(hexOf(squelch->body), "00 00 00 00");
    debugger.reportVariable(kObject, "x", DebugValue::ofNumber(2, "2"), 0);
    // Of these three reports two are sent: the number as 28 and the string as 10. The one marked
    // DontEnumerate is dropped.
    debugger.reportVariable(kObject, "hidden", DebugValue::ofString("h"), variableflag::DontEnumerate);
    debugger.reportVariable(kObject, "s", DebugValue::ofString("t"), 0);
    std::optional<std::vector<PeerFrame>> changes = peer.readThrough(10);
    ASSERT_TRUE(changes);
    EXPECT_EQ(typesOf(*changes), (std::vector<uint32_t> { 28, 10 }));
    // A changed number travels as the bits of a double, and 2.0 is 0x4000000000000000. Answers to
    // a request carry numbers as text instead, as the table below shows.
    EXPECT_EQ(hexOf((*changes)[0].body), hexOf(Body().u64(kObject).text("x").u16(0).u32(0).u64(0x4000000000000000ull).bytes()));

    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> body;
        std::vector<uint8_t> answer;
    };
    // A record holds the owner's id, the name, a u16 kind (0 number, 1 boolean, 3 object, 5 null),
    // a u32 that is 0 here, and the value. An object's members follow it when the request's flags
    // are 2 or absent, but not when they are 0. An unknown object or member still gets a 30 with
    // an empty body, so the debugger is not left waiting.
    const Case cases[] = {
        { "an object with its members (flags absent)", 25, Body().u64(kObject).text(""),
            Body().u64(kObject).text("").u16(3).u32(0).u64(kObject).u32(1).u16(0).u16(0).text("Object")
                .u64(kObject).text("x").u16(0).u32(0).text("1")
                .u64(kObject).text("child").u16(3).u32(0).u64(0x300).u32(1).u16(0).u16(0).text("Object") },
        { "one member without its members", 25, Body().u64(kObject).text("x").u32(0),
            Body().u64(kObject).text("x").u16(0).u32(0).text("1") },
        { "a member object reached through its parent", 34, Body().u64(kObject).text("child").u32(2),
            Body().u64(kObject).text("child").u16(3).u32(0).u64(0x300).u32(1).u16(0).u16(0).text("Object")
                .u64(0x300).text("deep").u16(1).u32(0).u8(1) },
        { "an object never announced", 25, Body().u64(0x999).text("x").u32(2), {} },
        { "a missing member", 25, Body().u64(kObject).text("nope").u32(2), {} },
        { "a name of the frame", 25, Body().u64(0).text("n").u32(2), Body().u64(0).text("n").u16(5).u32(0) },
    };
    // Id 0 stands for no object: the name is then looked up among the names of the running frame,
    // so the value is placed here and not in an object.
    host.frameNames["n"] = DebugValue::null();
    for (const Case& c : cases) {
        std::optional<PeerFrame> answer = ask(c.type, c.body, 30);
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(hexOf(answer->body), hexOf(c.answer)) << c.name;
    }

    // Setting from text, then reading back.
    deliver(11, Body().u64(kObject).text("x").text("number").text("1e3"));
    EXPECT_EQ(host.objects[kObject].members[0].value.number, 1000);
    // Setting a member of an unknown object must do nothing, and above all must not create the
    // object.
    deliver(11, Body().u64(0x999).text("x").text("number").text("5"));
    // The lookup uses count() because indexing the map would insert the very entry whose absence
    // is being checked.
    EXPECT_FALSE(host.objects.count(0x999));

    // Frames: depth 0 and one that does not exist.
    host.frames = { { { "frame", DebugValue::ofObject(0x7000, 1, false, "Object"), 0 }, { "a", DebugValue::ofBoolean(false), 0 } } };
    // The object listed first, under "frame", lends its id 0x7000 to the frame, and both records
    // name it as their owner.
    std::optional<PeerFrame> frame = ask(26, Body().u32(0), 31);
    ASSERT_TRUE(frame);
    EXPECT_EQ(hexOf(frame->body), hexOf(Body().u32(0).u32(0).u64(0x7000).text("frame").u16(3).u32(0).u64(0x7000).u32(1).u16(0).u16(0).text("Object")
                                            .u64(0x7000).text("a").u16(1).u32(0).u8(0)));
    // There is just one frame, so depth 5 is answered with a depth of -1 and nothing after it.
    std::optional<PeerFrame> none = ask(26, Body().u32(5), 31);
    ASSERT_TRUE(none);
    EXPECT_EQ(hexOf(none->body), "FF FF FF FF");
}

TEST_F(SessionTest, WatchesAndTheFocusClip)
{
    startSession();
    // The answer holds a success word, the two settings before, the two settings now, then the id
    // and name. A new watch goes from 0, 0 to 3, 1, and the second request replaces that with 2, 0
    // and does not add another watch.
    std::optional<PeerFrame> watch = ask(49, Body().u64(kObject).text("x").u16(3).u16(1), 55);
    ASSERT_TRUE(watch);
    EXPECT_EQ(hexOf(watch->body), hexOf(Body().u16(1).u16(0).u16(0).u16(3).u16(1).u64(kObject).text("x")));
    std::optional<PeerFrame> again = ask(49, Body().u64(kObject).text("x").u16(2).u16(0), 55);
    ASSERT_TRUE(again);
    EXPECT_EQ(hexOf(again->body), hexOf(Body().u16(1).u16(3).u16(1).u16(2).u16(0).u64(kObject).text("x")));
    // Removal reads as a change to 0, 0, with the settings that were in force, 2 and 0, given as
    // the old ones.
    std::optional<PeerFrame> removed = ask(50, Body().u64(kObject).text("x"), 55);
    ASSERT_TRUE(removed);
    EXPECT_EQ(hexOf(removed->body), hexOf(Body().u16(1).u16(2).u16(0).u16(0).u16(0).u64(kObject).text("x")));
    // This request carries a 16-bit id and is answered by 33, where the requests above carry 64
    // bits and get 55. A leading 0 says that there was nothing to remove.
    std::optional<PeerFrame> missing = ask(29, Body().u16(0x100).text("nope").u16(1).u16(0), 33);
    ASSERT_TRUE(missing);
    EXPECT_EQ(hexOf(missing->body), hexOf(Body().u16(0).u16(0).u16(0).u16(0).u16(0).u16(0x100).text("nope")));

    // The focus clip: every property once, then only what changed.
    debugger.announceClip(kClip, "_level0/a");
    std::optional<std::vector<PeerFrame>> announced = peer.readThrough(13);
    ASSERT_TRUE(announced);
    // Choosing the focus clip sends its properties at once, one message each; they are read below,
    // after the marker has been taken out.
    deliver(14, Body().u64(kClip));
    std::optional<std::vector<PeerFrame>> properties = peer.readThrough(1);
    ASSERT_TRUE(properties);
    std::vector<PeerFrame> sent = { properties->back() };
    sent.push_back(*peer.read());
    sent.push_back(*peer.read());
    EXPECT_EQ(hexOf(sent[2].body), hexOf(Body().u64(kClip).u16(13).text("a").bytes()));
    EXPECT_FALSE(debugger.pollFrame());
    // One value out of three changes, so the next round must send property 0 and nothing else: the
    // player compares with what it sent last.
    host.objects[kClip].properties[0] = DebugValue::ofNumber(11, "11");
    debugger.sendFocusProperties();
    std::optional<std::vector<PeerFrame>> moved = peer.readThrough(1);
    ASSERT_TRUE(moved);
    // Only the status of the poll came between: no property went out unchanged.
    EXPECT_EQ(typesOf(*moved), (std::vector<uint32_t> { 0, 1 }));
    EXPECT_EQ(hexOf(moved->back().body), hexOf(Body().u64(kClip).u16(0).text("11").bytes()));
    // Id 0 here means the focus clip. The message that comes back names the clip by its real id
    // and gives the value as text.
    deliver(12, Body().u64(0).u16(1).text("number").text("25"));
    std::optional<std::vector<PeerFrame>> set = peer.readThrough(1);
    ASSERT_TRUE(set);
    EXPECT_EQ(hexOf(set->back().body), hexOf(Body().u64(kClip).u16(1).text("25").bytes()));
}

TEST_F(SessionTest, AnswersAboutMoviesAndPlayers)
{
    startSession();
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> body;
        uint32_t answerType;
        std::vector<uint8_t> answer;
    };
    // A movie's record starts with its index and id. For an index that has no movie, the record
    // stops after an id of 0, as the second row shows.
    std::vector<uint8_t> record = Body().u32(0).u64(kMovie).u8(0).u8(0).u16(0).u32(5).u32(uint32_t(info.size())).u32(2).u32(5).u32(1)
                                      .u32(0).text("small.zkt").text("file").text("/lab/").u32(2).u64(0).u32(1).u64(1).u32(2);
    // The answer is a 16-bit count followed by that many records, here 1.
    std::vector<uint8_t> all = Body().u16(1);
    all.insert(all.end(), record.begin(), record.end());
    // 0xFFFF asks for every movie. A request that finds nothing is still answered, with an empty
    // body or zeros, and the index requests echo their own number so that the debugger can pair
    // them up. While the script runs there is no position to give, so 0xFFFF and -1 fill those
    // places.
    const Case cases[] = {
        { "every movie", 38, Body().u16(0xFFFF).u16(0), 42, all },
        { "an index without a movie", 38, Body().u16(4).u16(0), 42, Body().u16(1).u32(4).u64(0) },
        { "the movie file", 32, Body().u16(0), 34, Body().u8('Z').u8('K').u8('T').u8(10).u8(0) },
        { "the debug information", 33, Body().u16(0), 35, info },
        { "no movie file", 32, Body().u16(3), 34, {} },
        { "index request", 36, Body().u16(7).u16(1).u32(2).u32(3), 41, Body().u16(7).u16(0).u32(0).u32(0) },
        { "index request with data", 37, Body().u16(8).u16(1).u32(2).u32(3).u8(1).u8(2).u8(3), 41, Body().u16(8).u16(0).u32(0).u32(0) },
        { "constant pool", 39, Body().u16(0), 43, Body().u16(0).u32(0) },
        { "function records of a legacy movie", 40, Body().u32(1).u32(0), 45, Body().u32(1).u32(0) },
        { "players", 53, {}, 60, Body().u32(1) },
        { "an unknown player stays with the selected one", 54, Body().u32(9), 61, Body().u32(9).u8(1) },
        { "break reason while running", 35, {}, 40, Body().u16(7).u16(0xFFFF).u32(uint32_t(-1)).u32(uint32_t(-1)).u32(uint32_t(-1)) },
    };
    for (const Case& c : cases) {
        std::optional<PeerFrame> answer = ask(c.type, c.body, c.answerType);
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(hexOf(answer->body), hexOf(c.answer)) << c.name;
    }
    // Ignored messages get no answer; the next answer is the next request's.
    for (uint32_t ignored : { 10u, 41u, 47u, 55u, 200u })
        peer.send(ignored, Body().u32(1));
    // The ignored messages were sent ahead of this request, so its answer shows that the player
    // went past them and the session still lives.
    std::optional<PeerFrame> after = ask(53, {}, 60);
    ASSERT_TRUE(after);
}

TEST_F(SessionTest, BreakpointsAndStepping)
{
    startSession();
    deliver(24, Body().u32(0));
    ASSERT_TRUE(peer.readThrough(29));
    // A line no movie knows is refused silently, and with notify_on_failure answered with none.
    peer.send(17, Body().u32((9u << 16) | 1));
    std::optional<PeerFrame> refused = ask(28, Body().text("notify_on_failure").text("on"), 32);
    ASSERT_TRUE(refused);
    // The request is the same as before, but with the option on a refusal is answered by a list
    // with a count of 0.
    std::optional<PeerFrame> none = ask(17, Body().u32((9u << 16) | 1), 19);
    ASSERT_TRUE(none);
    EXPECT_EQ(hexOf(none->body), "00 00 00 00");

    // Statements of the small movie: (offset, call depth); f is called from line 2.
    struct Statement {
        const char* name;
        uint32_t offset;
        int32_t depth;
    };
    const Statement script[] = { { "A", 10, 1 }, { "B", 20, 1 }, { "C", 100, 2 }, { "D", 110, 2 }, { "E", 30, 1 } };
    // What the debugger does at each stop.
    struct Stop {
        const char* at;
        BreakReason reason;
        uint32_t location;
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> commands;
    };
    // Command 21 steps into calls, 22 steps out, 20 steps over and 15 runs on. In round one A
    // steps to B, B steps into C, and stepping out skips D and lands on E. Running on reaches A
    // again through the breakpoint the file set. There 19 clears all breakpoints, and stepping
    // over goes to B and then to E without stopping in f; the last 15 finds nothing left to stop
    // at.
    const std::vector<Stop> expected = {
        { "A", BreakReason::Breakpoint, 0x10001, { { 21, {} } } },
        { "B", BreakReason::StepFinished, 0x20001, { { 21, {} } } },
        { "C", BreakReason::StepFinished, 0x10002, { { 22, {} } } },
        { "E", BreakReason::StepFinished, 0x30001, { { 15, {} } } },
        { "A", BreakReason::Breakpoint, 0x10001, { { 19, {} }, { 20, {} } } },
        { "B", BreakReason::StepFinished, 0x20001, { { 20, {} } } },
        { "E", BreakReason::StepFinished, 0x30001, { { 15, {} } } },
    };
    std::vector<std::string> stops;
    std::vector<BreakReason> reasons;
    std::vector<uint32_t> locations;
    std::atomic<bool> done { false };
    // breakCheck() does not return until the debugger sends a command, so the debugger's side has
    // to run on a thread of its own.
    std::thread debuggerSide([&] {
        size_t next = 0;
        while (!done) {
            // The read gives up after 200 ms so that the loop can notice that done was set.
            std::optional<PeerFrame> frame = peer.read(200);
            if (!frame || frame->type != 27)
                continue;
            // The body begins with the packed location, of which three bytes are put together: 01
            // 00 02 gives 0x20001. That is enough for lines below 256.
            locations.push_back(frame->body.size() >= 4 ? uint32_t(frame->body[0]) | uint32_t(frame->body[1]) << 8 | uint32_t(frame->body[2]) << 16 : 0);
            if (next < expected.size()) {
                for (const auto& command : expected[next].commands)
                    peer.send(command.first, command.second);
            } else {
                // A stop beyond the expected ones is still released, so the test fails on the
                // count of stops and does not hang.
                peer.send(15);
            }
            ++next;
        }
    });
    // The second pass over the same statements is what shows that the file's breakpoint survives a
    // continue and that clearing it takes effect.
    for (int round = 0; round < 2; ++round) {
        for (const Statement& statement : script) {
            if (debugger.breakCheck(kMovie, statement.offset, statement.depth, { { {}, uint64_t(-1), "" } })) {
                stops.push_back(statement.name);
                reasons.push_back(debugger.breakReason());
            }
        }
    }
    // done is set before the join, or the loop would never end. The thread appends to locations,
    // which is why it is read only after the join.
    done = true;
    debuggerSide.join();
    ASSERT_EQ(stops.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(stops[i], expected[i].at) << i;
        EXPECT_EQ(locations[i], expected[i].location) << i;
    }
    // The reason is the stop's until the command that follows resets it.
    EXPECT_EQ(reasons.front(), BreakReason::None);
}

TEST_F(SessionTest, StopReportsCarryTheCallStack)
{
    startSession();
    peer.send(16);
    std::thread debuggerSide([&] {
        std::optional<std::vector<PeerFrame>> stop = peer.readThrough(27);
        if (stop) {
            EXPECT_EQ(typesOf(*stop), (std::vector<uint32_t> { 16, 27 }));
            // Message 16 holds the location, the id and the call stack as text, one line per
            // frame. The outermost frame has an empty name and adds no line, so three frames give
            // two lines.
            EXPECT_EQ(hexOf((*stop)[0].body), hexOf(Body().u32(0x10002).u64(0x42).text("f(1)\n_root::onFrame()\n")));
            EXPECT_EQ(hexOf((*stop)[1].body), hexOf(Body().u32(0x10002).u32(3).u32(0x10002).u64(0x42).text("f(1)")
                                                       .u32(0x20001).u64(0x43).text("_root::onFrame()").u32(0x10001).u64(uint64_t(-1)).text("")));
        }
        std::optional<PeerFrame> reason = std::nullopt;
        // A stopped player still answers requests: 35 returns the movie's index and the offset of
        // the stop, 100, among its values. The 15 sent last is what lets breakCheck() return.
        peer.send(35);
        std::optional<std::vector<PeerFrame>> answer = peer.readThrough(40);
        if (answer)
            EXPECT_EQ(hexOf(answer->back().body), hexOf(Body().u16(4).u16(0).u32(100).u32(30).u32(110)));
        peer.send(15);
    });
    // A frame poll takes the stop request; the next statement at a line start stops.
    debugger.processEvents();
    // The request may still be on its way. Without this loop the statement at offset 100 could
    // pass before the player knew that it should stop.
    while (!debugger.isBreakRequested())
        debugger.waitStep();
    // The innermost frame is passed without a location and is reported with that of the statement
    // itself, 0x10002; the outer frames keep theirs.
    std::vector<StackFrame> chain = { { {}, 0x42, "f(1)" }, { { 1, 2 }, 0x43, "_root::onFrame()" }, { { 1, 1 }, uint64_t(-1), "" } };
    // Offset 101 does not begin a line, so the pending request stays pending until offset 100.
    EXPECT_FALSE(debugger.breakCheck(kMovie, 101, 2, chain));
    EXPECT_TRUE(debugger.breakCheck(kMovie, 100, 2, chain));
    debuggerSide.join();
    EXPECT_FALSE(debugger.isStopped());
}

TEST_F(SessionTest, WideLocationsSplitModuleAndLine)
{
    startSession();
    std::optional<PeerFrame> on = ask(28, Body().text("wide_line_debugger").text("true"), 32);
    ASSERT_TRUE(on);
    // In the wide form the module and the line are separate u32 values, both in the request and
    // after the count in the answer. Packed, the same place would be the single word 0x20002.
    std::optional<PeerFrame> accepted = ask(17, Body().u32(2).u32(2), 19);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(hexOf(accepted->body), hexOf(Body().u32(1).u32(2).u32(2)));
    std::thread debuggerSide([&] {
        std::optional<std::vector<PeerFrame>> stop = peer.readThrough(27);
        // No call chain was passed, yet the report has one record: the stop's own location, an id
        // of -1 and an empty name.
        if (stop)
            EXPECT_EQ(hexOf(stop->back().body), hexOf(Body().u32(2).u32(2).u32(1).u32(2).u32(2).u64(uint64_t(-1)).text("")));
        // The breakpoint is cleared while the player is stopped on it, and only then does the
        // player run on. The second breakCheck() at the same offset relies on this order.
        peer.send(18, Body().u32(2).u32(2));
        peer.send(15);
    });
    EXPECT_TRUE(debugger.breakCheck(kMovie, 110, 2, {}));
    debuggerSide.join();
    EXPECT_EQ(debugger.breakReason(), BreakReason::None);
    EXPECT_FALSE(debugger.breakCheck(kMovie, 110, 2, {}));
    EXPECT_TRUE(debugger.movie(kMovie)->activeBreakpoints.empty() || debugger.movie(kMovie)->activeBreakpoints.front() == CodeLocation::fromKey(0x10001));
}

// A session of a player running script-VM code, whose debugger requests reach a recording
// VM bridge.
class ScriptVMSessionTest : public SessionTest {
protected:
    static constexpr uint64_t kVMMovie = 0xB1;

    ScriptVMSessionTest()
    {
        // Both are set before a session starts, because the opening already calls the bridge:
        // "enable" must be the first thing in its log.
        host.scriptVM = true;
        debugger.setVMBridge(&bridge);
    }

    RecordingVMBridge bridge;
};

// A player running script-VM code: every request about its values, code and steps reaches the
// VM's debugger with the fields as sent, and the VM's answers are framed as they came.
TEST_F(ScriptVMSessionTest, AScriptVMPlayerHandsItsRequestsToTheVM)
{
    startSession();
    EXPECT_EQ(bridge.log, std::vector<std::string> { "enable" });
    bridge.log.clear();
    // Two source files become script units 3 and 4, after the legacy movie's two.
    std::vector<uint32_t> modules = debugger.addVMScripts(kVMMovie, { "a.gs", "b.gs" });
    ASSERT_EQ(modules, (std::vector<uint32_t> { 3, 4 }));
    // A single 20 gives the count of new units and a 14 follows for each. Reading through 14 stops
    // at the first, so the second needs a read of its own.
    std::optional<std::vector<PeerFrame>> announced = peer.readThrough(14);
    ASSERT_TRUE(announced);
    ASSERT_TRUE(peer.readThrough(14));
    EXPECT_EQ(typesOf(*announced), (std::vector<uint32_t> { 20, 14 }));
    EXPECT_EQ(hexOf(announced->front().body), "02 00 00 00 01 00 00 00");

    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> body;
        uint32_t answer; // 0: none
        std::string answerHex;
        std::vector<std::string> asked;
    };
    // The log prints ids in decimal, so 0x40 appears as 64. The calls show who decides: a request
    // for module 4 goes to the VM, while module 1 belongs to the legacy movie and is answered
    // without it. The call claims 1000 arguments but holds two name and value pairs, so two are
    // passed on. The getter option is answered with 1500, the value in force, though 700 was asked
    // for.
    const Case cases[] = {
        { "get variable", 25, Body().u64(0).text("count").u32(2).bytes(), 30, "AB", { "variable 0 count 2" } },
        { "get variable with getters", 34, Body().u64(0x40).text("w").bytes(), 30, "AB", { "variable 64 w 3" } },
        { "frame", 26, Body().u32(2).bytes(), 31, "CD", { "frame 2" } },
        { "set variable", 11, Body().u64(0x40).text("w").text("Number").text("9").bytes(), 0, "", { "set 64 w Number:9" } },
        { "wide watch", 49, Body().u64(0x40).text("w").u16(2).u16(0).bytes(), 55,
            "01 00 05 00 06 00 02 00 00 00 40 00 00 00 00 00 00 00 77 00", { "watch 64 w 2" } },
        { "call, the count cut to the values present", 48,
            Body().u32(1).u32(0).text("object").text("64").text("f").u32(1000).text("number").text("1").text("string").text("a").bytes(),
            54, "EF", { "call 1 object:64 f number:1 string:a" } },
        { "operator", 52, Body().u32(9).u8(2).text("number").text("1").text("object").text("64").bytes(), 57, "09 00 00 00 12",
            { "operator 2 number:1 object:64" } },
        { "caught exceptions", 51, Body().u8(1).bytes(), 56, "01", {} },
        { "functions of a VM module", 40, Body().u32(4).u32(0).bytes(), 45, "04 00 00 00 00 00 00 00", { "functions 4 0" } },
        { "functions of a legacy module", 40, Body().u32(1).u32(0).bytes(), 45, "01 00 00 00 00 00 00 00", {} },
        { "a breakpoint in a VM module", 17, Body().u32((7u << 16) | 4).bytes(), 19, "01 00 00 00 04 00 07 00", { "breakpoint 4:7" } },
        { "stop", 16, {}, 0, "", { "break now" } },
        { "trace option", 28, Body().text("astrace").text("3").bytes(), 32, hexOf(Body().text("astrace").text("undefined").bytes()),
            { "trace 3" } },
        { "getter option", 28, Body().text("getter_timeout").text("700").bytes(), 32,
            hexOf(Body().text("getter_timeout").text("1500").bytes()), { "getter 700" } },
        { "trace level", 27, Body().text("trace").bytes(), 32, hexOf(Body().text("trace").text("3").bytes()), {} },
    };
    for (const Case& c : cases) {
        bridge.log.clear();
        // Where no answer is due, deliver() still waits for its marker, so the log is complete by
        // the time it is compared.
        if (c.answer) {
            std::optional<PeerFrame> answer = ask(c.type, c.body, c.answer);
            ASSERT_TRUE(answer) << c.name;
            EXPECT_EQ(hexOf(answer->body), c.answerHex) << c.name;
        } else {
            deliver(c.type, c.body);
        }
        EXPECT_EQ(bridge.log, c.asked) << c.name;
    }

    // Refused by the VM, a breakpoint is refused silently; clear-all then takes the one set out
    // of the VM, and the legacy movie's tables are emptied as before.
    bridge.log.clear();
    // This line relies on the table having set 4:7. The VM turned 4:99 down, so that one was never
    // kept, and clearing all takes out 4:7 alone.
    deliver(17, Body().u32((99u << 16) | 4).bytes());
    deliver(19);
    EXPECT_EQ(bridge.log, (std::vector<std::string> { "breakpoint 4:99", "clear 4:7" }));

    // A stop in the VM's code waits for the debugger's command, which the VM takes first.
    bridge.log.clear();
    // The step is sent first because vmStopped() blocks this same thread until a command arrives;
    // the message waits in the socket until the stop reads it.
    peer.send(20);
    debugger.vmStopped(kVMMovie, { { { 4, 7 }, 1, "" } }, BreakReason::Breakpoint);
    std::optional<std::vector<PeerFrame>> stop = peer.readThrough(27);
    ASSERT_TRUE(stop);
    // Other messages may come ahead of the stop report, so it is looked up by number and not by
    // position.
    auto stopped = std::find_if(stop->begin(), stop->end(), [](const PeerFrame& frame) { return frame.type == 16; });
    ASSERT_NE(stopped, stop->end());
    EXPECT_EQ(hexOf(stopped->body), hexOf(Body().u32((7u << 16) | 4).u64(1).text("").bytes()));
    EXPECT_EQ(bridge.log, std::vector<std::string> { "step 1" });
}

// Script-VM code may sit past line 65535: the wide form carries its lines in full both ways,
// while the narrow form, which holds 16 bits of a line, shows such a line as its last one.
TEST_F(ScriptVMSessionTest, WideLocationsCarryScriptVMLinesPastSixteenBits)
{
    startSession();
    ASSERT_EQ(debugger.addVMScripts(kVMMovie, { "far.gs" }), std::vector<uint32_t> { 3 });
    ASSERT_TRUE(peer.readThrough(14));
    ASSERT_TRUE(ask(28, Body().text("wide_line_debugger").text("true"), 32));
    bridge.log.clear();
    // A copy taken before the requests, to show afterwards that the refused line left the legacy
    // movie's breakpoints unchanged.
    const std::set<uint32_t> legacyOffsets = debugger.movie(kMovie)->breakpointOffsets;

    struct Case {
        const char* name;
        uint32_t module;
        uint32_t line;
        const char* answerHex; // empty: refused without an answer
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        { "a VM line past 16 bits", 3, 70001, "01 00 00 00 03 00 00 00 71 11 01 00", { "breakpoint 3:70001" } },
        { "the highest line", 3, 0xFFFFFFFF, "01 00 00 00 03 00 00 00 FF FF FF FF", { "breakpoint 3:4294967295" } },
        // A legacy movie's packed line table holds no such line, and 70001 is not 70001 - 65536.
        { "a legacy module", 1, 65536 + 1, "", {} },
    };
    for (const Case& c : cases) {
        bridge.log.clear();
        if (*c.answerHex) {
            std::optional<PeerFrame> answer = ask(17, Body().u32(c.module).u32(c.line), 19);
            ASSERT_TRUE(answer) << c.name;
            EXPECT_EQ(hexOf(answer->body), c.answerHex) << c.name;
        } else {
            deliver(17, Body().u32(c.module).u32(c.line).bytes());
        }
        EXPECT_EQ(bridge.log, c.asked) << c.name;
    }
    EXPECT_EQ(debugger.movie(kMovie)->breakpointOffsets, legacyOffsets);
    // Both lines must be held at full width; shortened to 16 bits they would be 4465 and 65535.
    const std::vector<CodeLocation> held = { { 3, 70001 }, { 3, 0xFFFFFFFF } };
    EXPECT_EQ(debugger.movie(kVMMovie)->activeBreakpoints, held);

    // The stop report names the line as it is, in the stop and in every stack record.
    peer.send(15);
    // The call returns once the 15 sent above is read, so the report can be checked on this
    // thread.
    debugger.vmStopped(kVMMovie, { { { 3, 70001 }, 1, "" }, { { 3, 70500 }, 1, "" } }, BreakReason::Breakpoint);
    std::optional<std::vector<PeerFrame>> stop = peer.readThrough(27);
    ASSERT_TRUE(stop);
    // After the location comes a count of 2, then for each frame its module, line, id and name.
    EXPECT_EQ(hexOf(stop->back().body),
        hexOf(Body().u32(3).u32(70001).u32(2).u32(3).u32(70001).u64(1).text("").u32(3).u32(70500).u64(1).text("")));

    // Clearing one reaches the VM by its full line; clear-all takes the other out.
    bridge.log.clear();
    deliver(18, Body().u32(3).u32(70001).bytes());
    deliver(19);
    EXPECT_EQ(bridge.log, (std::vector<std::string> { "clear 3:70001", "clear 3:4294967295" }));

    // Narrow again: a stop past line 65535 is shown on the last line the packed form holds.
    ASSERT_TRUE(ask(28, Body().text("wide_line_debugger").text("false"), 32));
    peer.send(15);
    debugger.vmStopped(kVMMovie, { { { 3, 70001 }, 1, "" } }, BreakReason::Breakpoint);
    stop = peer.readThrough(27);
    ASSERT_TRUE(stop);
    EXPECT_EQ(hexOf(stop->back().body), hexOf(Body().u32(0xFFFF0003).u32(1).u32(0xFFFF0003).u64(1).text("")));
}

TEST_F(SessionTest, AClosedConnectionEndsTheSession)
{
    startSession();
    listener.closePeer();
    // The player learns of the closed socket while polling, so frames are polled until the session
    // is seen to end.
    EXPECT_TRUE(waitFor([&] {
        debugger.pollFrame();
        return !debugger.isActive();
    }));
    // Losing the debugger has to let the player go on, since it was asked to stop when the session
    // opened.
    EXPECT_GE(host.resumes, 1);
    // Nothing reconnects on its own.
    EXPECT_FALSE(debugger.connect(false));
    EXPECT_EQ(prompt.hostPrompts, 0);
}

TEST_F(SessionTest, TerminateExitsOnlyWhenAsked)
{
    host.terminable = true;
    startSession();
    // With a 0 in the body the session ends but the player does not exit, even though the host
    // would allow it. deliver() does not check its wait, so it also serves for a message that
    // closes the session.
    deliver(13, Body().u8(0));
    EXPECT_FALSE(debugger.isActive());
    EXPECT_FALSE(host.terminated);
}

} // namespace
} // namespace debugger

namespace debugger {
namespace {

using namespace debugger::testing;

// Where a main player looks for its debugger, with the host's prompt faked.
class ConnectPolicyTest : public ::testing::Test {
protected:
    ConnectPolicyTest() { debugger.setConnectPort(listener.port()); }

    HeapScope heap;
    PlayerServices services;
    LoopbackListener listener;
    FakeDebuggerPeer peer { listener };
    FakePlayerHost host;
    FakePrompt prompt;
    std::shared_ptr<PlayerDebuggerAgent> agent { std::make_shared<PlayerDebuggerAgent>(services.player()) };
    PlayerDebugger debugger { agent, host, true, &prompt };
};

TEST_F(ConnectPolicyTest, NoPasswordNoDebugModeOrDontShowMeanNoAttempt)
{
    // Even a forced attempt does nothing while no password is set, and the user is not asked.
    EXPECT_FALSE(debugger.connect(true));
    EXPECT_EQ(prompt.hostPrompts, 0);

    struct Case {
        const char* name;
        bool debugMode;
        bool dontShow;
        int resumes;
    };
    // In the second row the player was to wait for a debugger that will not come, so it is resumed
    // once; in the first there was nothing to resume.
    const Case cases[] = {
        { "not launched for debugging", false, false, 0 },
        { "don't show without force", true, true, 1 },
    };
    for (const Case& c : cases) {
        FakePlayerHost player;
        FakePrompt answers;
        // A host is ready to be handed out, so an unwanted prompt would show in the count.
        answers.answers = { std::string("127.0.0.1") };
        player.debugMode = c.debugMode;
        player.settings.dontShow = c.dontShow;
        PlayerDebugger main(std::make_shared<PlayerDebuggerAgent>(services.player()), player, true, &answers);
        main.setPassword("pw");
        EXPECT_FALSE(main.isActive()) << c.name;
        EXPECT_EQ(answers.hostPrompts, 0) << c.name;
        EXPECT_EQ(player.resumes, c.resumes) << c.name;
        // Without force the policy does not run again.
        EXPECT_FALSE(main.connect(false)) << c.name;
        EXPECT_EQ(answers.hostPrompts, 0) << c.name;
    }
}

TEST_F(ConnectPolicyTest, AsksTheUserUntilAHostAnswersOrTheyCancel)
{
    // No host stands for the user's cancel: the player is left without a session and is not asked
    // to stop.
    prompt.answers = { std::nullopt };
    debugger.setPassword("pw");
    EXPECT_FALSE(debugger.isActive());
    EXPECT_EQ(prompt.hostPrompts, 1);
    EXPECT_FALSE(host.stopRequested);
    // The policy has had its run, so without force the user is not asked a second time; forcing it
    // below asks again.
    EXPECT_FALSE(debugger.connect(false));
    EXPECT_EQ(prompt.hostPrompts, 1);

    prompt.answers = { std::string("127.0.0.1") };
    EXPECT_TRUE(debugger.connect(true));
    EXPECT_EQ(prompt.hostPrompts, 2);
    ASSERT_GE(listener.accept(), 0);
    std::optional<std::vector<PeerFrame>> opening = peer.readThrough(15);
    ASSERT_TRUE(opening);
    // Compared with a full session, 3, 20, 14 and 19 are absent, since no object and no movie were
    // given. The two 12s are still sent.
    EXPECT_EQ(typesOf(*opening), (std::vector<uint32_t> { 62, 26, 12, 12, 13, 15 }));
    EXPECT_TRUE(host.stopRequested);
}

TEST_F(ConnectPolicyTest, OnePromptAtATimeInTheProcess)
{
    // The count lives in the agent that the players of a process share, so raising it by hand
    // imitates another player whose prompt is open.
    agent->promptsRunning() = 1;
    prompt.answers = { std::string("127.0.0.1") };
    debugger.setPassword("pw");
    EXPECT_FALSE(debugger.isActive());
    EXPECT_EQ(prompt.hostPrompts, 0);
}

TEST_F(ConnectPolicyTest, AutoConnectTriesTheNamedHostThenPrompts)
{
    struct Case {
        const char* name;
        bool localhost;
        const char* host;
        bool reachable;
        bool active;
        int prompts;
    };
    const Case cases[] = {
        { "this machine", true, "", true, true, 0 },
        { "a stored host", false, "127.0.0.1", true, true, 0 },
        { "a stored host that refuses", false, "127.0.0.1", false, false, 1 },
    };
    for (const Case& c : cases) {
        LoopbackListener target;
        int port = target.port();
        std::optional<LoopbackListener> gone;
        // The listener closes at the end of this block, which leaves a port that refuses the
        // connection. The stored host then fails and the user is asked once.
        if (!c.reachable) {
            LoopbackListener closed;
            port = closed.port();
        }
        FakePrompt answers;
        FakePlayerHost player;
        auto processAgent = std::make_shared<PlayerDebuggerAgent>(services.player());
        PlayerDebugger main(processAgent, player, true, &answers);
        main.setConnectPort(port);
        player.settings.localhost = c.localhost;
        player.settings.host = c.host;
        main.setAutoConnect(true);
        main.setPassword("pw");
        EXPECT_EQ(main.isActive(), c.active) << c.name;
        EXPECT_EQ(answers.hostPrompts, c.prompts) << c.name;
        if (c.active)
            EXPECT_GE(target.accept(), 0) << c.name;
        // The session is ended while the host, prompt and agent of this row still exist.
        main.playerEnding(true);
    }
}

TEST_F(ConnectPolicyTest, ListensAndSendsThePasswordOnlyToThisMachine)
{
    struct Case {
        const char* name;
        bool loopback;
        std::vector<uint32_t> opening;
    };
    // The second opening has one 12 fewer: the password is held back when the peer cannot be shown
    // to be on this machine.
    const Case cases[] = {
        { "a debugger on this machine", true, { 62, 26, 12, 12, 13, 15 } },
        { "a peer of unknown address", false, { 62, 26, 12, 13, 15 } },
    };
    for (const Case& c : cases) {
        LoopbackListener debuggerSide;
        FakeDebuggerPeer reader { debuggerSide };
        FakePrompt waiting;
        FakePlayerHost player;
        player.settings.listen = true;
        if (c.loopback) {
            waiting.descriptor = debuggerSide.connectClient();
        } else {
            // A Unix socket pair has no IP address, so it gives a working connection whose peer
            // cannot be recognised as local. One end goes to the player and the other to the
            // reader.
            int pair[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
            waiting.descriptor = pair[0];
            debuggerSide.adoptPeer(pair[1]);
        }
        auto processAgent = std::make_shared<PlayerDebuggerAgent>(services.player());
        PlayerDebugger main(processAgent, player, true, &waiting);
        main.setPassword("pw");
        EXPECT_TRUE(main.isActive()) << c.name;
        // No port was set, and the prompt receives the plain 0.
        EXPECT_EQ(waiting.waits, std::vector<std::string> { "127.0.0.1:0" }) << c.name;
        std::optional<std::vector<PeerFrame>> opening = reader.readThrough(15);
        ASSERT_TRUE(opening) << c.name;
        EXPECT_EQ(typesOf(*opening), c.opening) << c.name;
        main.playerEnding(true);
    }
}

TEST_F(ConnectPolicyTest, WorkersShareTheMainPlayersConnection)
{
    prompt.answers = { std::string("127.0.0.1") };
    debugger.setPassword("pw");
    ASSERT_TRUE(debugger.isActive());
    ASSERT_GE(listener.accept(), 0);
    ASSERT_TRUE(peer.readThrough(15));
    // The debugger turns on concurrent mode; a worker joining announces itself and takes the option.
    peer.send(28, Body().text("concurrent_debugger").text("on"));
    peer.send(28, Body().text("break_on_fault").text("1"));
    // Two options were sent, so an answer alone is not enough: the wait ends when both have taken
    // effect, since the worker copies them when it joins.
    waitFor([&] {
        debugger.processEvents();
        return peer.has(32) && agent->isConcurrent() && debugger.options().breakOnFault;
    });
    FakePlayerHost workerHost;
    // A worker is given the main player's agent, is not marked as main and has no prompt of its
    // own, so it joins the open connection.
    PlayerDebugger worker(agent, workerHost, false, nullptr);
    EXPECT_TRUE(worker.connect(true));
    EXPECT_TRUE(worker.options().breakOnFault);
    std::optional<std::vector<PeerFrame>> announced = peer.readThrough(58);
    ASSERT_TRUE(announced);
    // Selection of the worker (2), then its 26 and 58.
    std::vector<uint32_t> types = typesOf(*announced);
    ASSERT_GE(types.size(), 3u);
    // Just the last three are compared, because the answers to the two options come before them in
    // the same run.
    EXPECT_EQ(std::vector<uint32_t>(types.end() - 3, types.end()), (std::vector<uint32_t> { 62, 26, 58 }));
    EXPECT_EQ(hexOf(announced->back().body), "02 00 00 00");

    // The debugger selects the worker: the worker answers 61 with 1; then the worker ends and
    // hands the selection back.
    peer.send(54, Body().u32(2));
    // It is the worker that polls here, and it takes the message meant for it from the shared
    // connection.
    waitFor([&] {
        worker.processEvents();
        return peer.has(61);
    });
    std::optional<std::vector<PeerFrame>> selected = peer.readThrough(61);
    ASSERT_TRUE(selected);
    EXPECT_EQ(hexOf(selected->back().body), "02 00 00 00 01");
    // The ending worker sends 59, and the 61 after it names player 1 as selected. The agent must
    // then point to the main player and no longer list number 2, or later messages would go to a
    // player that is gone.
    worker.playerEnding(false);
    std::optional<std::vector<PeerFrame>> ending = peer.readThrough(61);
    ASSERT_TRUE(ending);
    EXPECT_EQ(typesOf(*ending), (std::vector<uint32_t> { 59, 61 }));
    EXPECT_EQ(hexOf(ending->back().body), "01 00 00 00 01");
    EXPECT_EQ(agent->selectedPlayer(), &debugger);
    EXPECT_EQ(agent->playerIds(), std::vector<uint32_t> { 1 });
}

} // namespace
} // namespace debugger
