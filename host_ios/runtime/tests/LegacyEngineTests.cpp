// The legacy engine's natives where the running player serves them: a movie of the older script
// language (tests/movies/legacy_natives.mvs) loaded by the runtime host as glimt_play loads it,
// with the host's stage view attached as glimt-app attaches it, and the natives called as the
// root timeline's script calls them. The pointer and keys go in through the stage view; time
// passes on the platform's manual clock, one frame interval a tick.

#include "host_ios/runtime/MoviePlayback.h"
#include "host_ios/runtime/PlayerStageView.h"
#include "host_ios/runtime/ZKTPlayer.h"
#include "host_ios/runtime/tests/HostTestSupport.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/XMLSocket.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "movie/display/LegacyEngineHost.h"
#include "movie/display/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerPlatform.h"
#include "player/core/PreloadMovies.h"
#include "player/input/KeyRecord.h"
#include "player/tests/TestHTTPServer.h"
#include "player/tests/XMLSocketPeer.h"
#include "player/view/PlayerInput.h"
#include "player/view/View.h"
#include "tests/support/LoopbackPort.h"

#include <chrono>
#include <fstream>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace runtime::testing {
namespace {

using legacy::NativeCallInfo;
using legacy::NativeFunction;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using legacy::ScriptThread;

// Clip property indices.
enum : int32_t { kX = 0, kY = 1, kDropTarget = 14, kXMouse = 20, kYMouse = 21 };
// Class 900 (clips), 600 (Selection), 666 (Stage) and 250 (timers) method ids.
enum : int64_t { kDuplicate = 18, kRemove = 19, kStartDrag = 20, kStopDrag = 21 };
enum : int64_t { kGetFocus = 3, kSetFocus = 4 };
enum : int64_t { kScaleMode = 1, kSetScaleMode = 2, kAlign = 3, kSetAlign = 4, kStageWidth = 5, kStageHeight = 7 };
enum : int64_t { kSetInterval = 0, kClearInterval = 1, kSetTimeout = 2 };
enum : int64_t { kAllowDomain = 0, kAllowInsecureDomain = 1 };
enum : int64_t { kLoaderConstructor = 0, kLoadClip = 100 };

// What the recording natives heard, one line per call: the name the test gave, then the
// arguments' texts.
std::vector<std::string> g_heard;
std::vector<std::string> g_names;

void hear(NativeCallInfo& call)
{
    std::string line = g_names[size_t(call.methodId)];
    for (int32_t i = 0; i < call.argc; ++i)
        line += " " + legacy::textOfValue(call.player, call.args[i]);
    g_heard.push_back(line);
}

// The stage view's client: a window of the movie's own size.
class WindowClient final : public player::ViewClient {
public:
    foundation::SRECT displayRect() override { return { 0, 200, 0, 100 }; }
};

class HostLegacyEngine : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        g_heard.clear();
        g_names.clear();
        QORRuntime& runtime = launchRuntime();
        playback = std::make_unique<MoviePlayback>(runtime);
        ASSERT_EQ(playback->load("app:/legacy.zkt", readMovie("host_legacy_natives")), PlayStatus::Completed);
        holder = runtime.platformPlayer();
        ASSERT_NE(holder, nullptr);
        engine = holder->player()->legacyEngine();
        ASSERT_NE(engine, nullptr);
        root = engine->rootClip();
    }
    void TearDown() override
    {
        if (holder)
            holder->detachStageView();
        playback.reset();
        HostTest::TearDown();
    }

    // The host's stage view over the player's display, as the launcher attaches it.
    PlayerStageView& attachWindow()
    {
        QORRuntime& runtime = QORRuntime::instance();
        PlayerStageView* view = holder->attachStageView(*runtime.scriptCore(), std::make_unique<WindowClient>());
        EXPECT_NE(view, nullptr);
        view->view().invalidate();
        playback->runFrames(1);
        return *view;
    }

    ScriptAtom number(double value) { return engine->newNumberAtom(value); }
    ScriptAtom text(const std::string& value)
    {
        ScriptAtom atom;
        atom.initString(engine, value.c_str(), 8);
        return atom;
    }
    ScriptAtom boolean(bool value)
    {
        ScriptAtom atom;
        atom.initBoolean(value);
        return atom;
    }
    ScriptAtom null()
    {
        ScriptAtom atom;
        atom.setNull();
        return atom;
    }
    ScriptAtom object(ScriptObject* value)
    {
        ScriptAtom atom;
        atom.initObject(value);
        return atom;
    }
    ScriptAtom clip(ScriptThread* timeline)
    {
        engine->timelineObject(timeline);
        ScriptAtom atom;
        atom.initClip(timeline);
        return atom;
    }
    // A native of a class called on this value by the root timeline's script.
    ScriptAtom call(NativeFunction native, int64_t method, const ScriptAtom& self, std::vector<ScriptAtom> args = {})
    {
        NativeCallInfo info { engine, root, int32_t(args.size()), args.data(), false, ScriptAtom(), self, method, 0, nullptr };
        native(info);
        return info.result;
    }
    std::string textOf(const ScriptAtom& value) { return legacy::textOfValue(engine, value); }
    double property(ScriptThread* timeline, int32_t index)
    {
        ScriptAtom value;
        engine->getPropertyByIndex(timeline, index, &value);
        return engine->toNumber(value);
    }
    std::string propertyText(ScriptThread* timeline, int32_t index)
    {
        ScriptAtom value;
        engine->getPropertyByIndex(timeline, index, &value);
        return textOf(value);
    }
    ScriptThread* named(const char* path) { return engine->findTargetFromRoot(path); }
    // A method of the object that records its calls under the name.
    void listen(ScriptObject* target, const char* method, const std::string& name)
    {
        g_names.push_back(name);
        target->setVariableByName(method, object(engine->newNativeFunction(hear, int64_t(g_names.size() - 1))), 0);
    }
    // Frames until the condition holds, ten seconds of the wall clock at most (sockets answer
    // in real time).
    bool framesUntil(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            playback->runFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::unique_ptr<MoviePlayback> playback;
    ZKTPlayer* holder { nullptr };
    movie::LegacyMoviePlayer* engine { nullptr };
    ScriptThread* root { nullptr };
};

// An XMLSocket of the movie exchanges zero-terminated lines with a loopback peer through the
// player's sockets: the peer's messages arrive as onData, what send writes comes back as the
// hex of its bytes.
TEST_F(HostLegacyEngine, AnXMLSocketExchangesLinesWithALoopbackPeer)
{
    player::testing::MessagePeer peer("doubled");
    ASSERT_GT(peer.port, 0);
    ScriptObject* socket = engine->newScriptObject(0);
    listen(socket, "onConnect", "onConnect");
    listen(socket, "onData", "onData");
    listen(socket, "onClose", "onClose");
    ASSERT_TRUE(call(legacy::xmlSocketNatives, 0, object(socket), { text("127.0.0.1"), number(peer.port) }).isTrue());
    ASSERT_TRUE(framesUntil([] { return g_heard.size() >= 3; }));
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onConnect true", "onData <m>1</m>", "onData <m>2</m>" }));
    g_heard.clear();
    call(legacy::xmlSocketNatives, 1, object(socket), { text("hello") });
    ASSERT_TRUE(framesUntil([] { return !g_heard.empty(); }));
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onData 68656c6c6f00" }));
    call(legacy::xmlSocketNatives, 2, object(socket));
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// A peer that floods one message past the 16 MB a message may hold closes the socket with
// onClose; a peer that accepts and never writes leaves the socket connected and silent; a port
// nobody listens on is heard as onConnect(false) once the object's time-out (250 ms of player
// time, the least it may be) has passed.
TEST_F(HostLegacyEngine, SocketPeersThatFloodOrNeverAnswerStayWithinTheLimits)
{
    {
        player::testing::MessagePeer peer("huge quiet");
        ASSERT_GT(peer.port, 0);
        ScriptObject* flooded = engine->newScriptObject(0);
        listen(flooded, "onConnect", "flooded connect");
        listen(flooded, "onData", "flooded data");
        listen(flooded, "onClose", "flooded close");
        ASSERT_TRUE(call(legacy::xmlSocketNatives, 0, object(flooded), { text("127.0.0.1"), number(peer.port) }).isTrue());
        ASSERT_TRUE(framesUntil([] { return g_heard.size() >= 2; }));
        EXPECT_EQ(g_heard, (std::vector<std::string> { "flooded connect true", "flooded close" }));

        g_heard.clear();
        ScriptObject* quiet = engine->newScriptObject(0);
        listen(quiet, "onConnect", "quiet connect");
        listen(quiet, "onData", "quiet data");
        ASSERT_TRUE(call(legacy::xmlSocketNatives, 0, object(quiet), { text("127.0.0.1"), number(peer.port) }).isTrue());
        ASSERT_TRUE(framesUntil([] { return !g_heard.empty(); }));
        playback->runFrames(12);
        EXPECT_EQ(g_heard, (std::vector<std::string> { "quiet connect true" }));
        call(legacy::xmlSocketNatives, 2, object(quiet));
    }

    g_heard.clear();
    glimt::testing::RefusingLoopbackPort refusing;
    ASSERT_GT(refusing.port(), 0);
    ScriptObject* refused = engine->newScriptObject(0);
    refused->setVariableByName("timeout", number(100), 0);
    listen(refused, "onConnect", "refused connect");
    int32_t started = holder->player()->getTimer();
    ASSERT_TRUE(call(legacy::xmlSocketNatives, 0, object(refused), { text("127.0.0.1"), number(refusing.port()) }).isTrue());
    ASSERT_TRUE(framesUntil([] { return !g_heard.empty(); }));
    EXPECT_EQ(g_heard, (std::vector<std::string> { "refused connect false" }));
    EXPECT_GE(holder->player()->getTimer() - started, 250);
    EXPECT_EQ(engine->xmlSockets().pendingConnects(), 0u);
}


// setInterval on the player's clock: a 100 ms interval fires at the first frame at or after
// each 100 ms since it was set (the frames come every 42 ms of the manual clock), a timeout
// fires once, clearInterval stops a timer, and ids count up from 1 across both kinds.
TEST_F(HostLegacyEngine, IntervalTimersFireAtTheFramesTheirTimeFalls)
{
    ScriptObject* target = engine->newScriptObject(0);
    listen(target, "tick", "tick");
    listen(target, "once", "once");
    ScriptObject* timers = engine->newScriptObject(0);
    int32_t set = holder->player()->getTimer();
    ScriptAtom interval = call(legacy::intervalNatives, kSetInterval, object(timers), { object(target), text("tick"), number(100), text("x") });
    ScriptAtom timeout = call(legacy::intervalNatives, kSetTimeout, object(timers), { object(target), text("once"), number(150) });
    EXPECT_EQ(engine->toNumber(interval), 1);
    EXPECT_EQ(engine->toNumber(timeout), 2);
    std::vector<int32_t> tickTimes;
    std::vector<int32_t> onceTimes;
    for (int frame = 0; frame < 12; ++frame) {
        size_t before = g_heard.size();
        playback->runFrames(1);
        for (size_t i = before; i < g_heard.size(); ++i)
            (g_heard[i] == "tick x" ? tickTimes : onceTimes).push_back(holder->player()->getTimer() - set);
    }
    // Each firing falls on the first tick at or after its due time: ticks come every 42 ms.
    std::vector<int32_t> expectedTicks;
    for (int32_t due = 100; due <= 12 * 42; due += 100)
        expectedTicks.push_back((due + 41) / 42 * 42);
    EXPECT_EQ(tickTimes, expectedTicks);
    EXPECT_EQ(onceTimes, std::vector<int32_t> { 168 });

    call(legacy::intervalNatives, kClearInterval, object(timers), { interval });
    g_heard.clear();
    playback->runFrames(6);
    EXPECT_TRUE(g_heard.empty());
    EXPECT_EQ(engine->intervalManager()->count(), 0u);
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// A timer whose target is a clip stops once the clip is removed: it is cancelled at its next
// check and leaves the manager.
TEST_F(HostLegacyEngine, ATimerOnARemovedClipStops)
{
    ScriptAtom copy = call(legacy::clipNatives, kDuplicate, clip(named("box")), { text("copy"), number(1) });
    ScriptThread* duplicate = named("copy");
    ASSERT_NE(duplicate, nullptr);
    ScriptObject* clipObject = engine->timelineObject(duplicate);
    listen(clipObject, "tick", "tick");
    ScriptObject* timers = engine->newScriptObject(0);
    call(legacy::intervalNatives, kSetInterval, object(timers), { copy, text("tick"), number(40) });
    playback->runFrames(3);
    EXPECT_GE(g_heard.size(), 2u);
    call(legacy::clipNatives, kRemove, copy);
    EXPECT_EQ(named("copy"), nullptr);
    g_heard.clear();
    playback->runFrames(4);
    EXPECT_TRUE(g_heard.empty());
    EXPECT_EQ(engine->intervalManager()->count(), 0u);
}

// Stage reads the stage the view shows and sets its scale mode and alignment there: the view's
// stage transform takes the flags. A version-8 movie's stage is the window's size.
TEST_F(HostLegacyEngine, StageNativesReadAndSetTheViewsStage)
{
    PlayerStageView& window = attachWindow();
    ScriptObject* stage = engine->newScriptObject(0);
    EXPECT_EQ(engine->toNumber(call(legacy::stageNatives, kStageWidth, object(stage))), 200);
    EXPECT_EQ(engine->toNumber(call(legacy::stageNatives, kStageHeight, object(stage))), 100);
    EXPECT_EQ(textOf(call(legacy::stageNatives, kScaleMode, object(stage))), "showAll");
    struct Case {
        const char* set;
        const char* reads;
        uint32_t mode;
    };
    const Case modes[] = { { "EXACTFIT", "exactFit", 2 }, { "noScale", "noScale", 3 }, { "fit", "showAll", 0 }, { "noBorder", "noBorder", 1 } };
    for (const Case& c : modes) {
        call(legacy::stageNatives, kSetScaleMode, object(stage), { text(c.set) });
        EXPECT_EQ(textOf(call(legacy::stageNatives, kScaleMode, object(stage))), c.reads) << c.set;
        EXPECT_EQ(window.view().input()->stageTransform().stageFlags() & 0xF, c.mode) << c.set;
    }
    call(legacy::stageNatives, kSetAlign, object(stage), { text("tl") });
    EXPECT_EQ(textOf(call(legacy::stageNatives, kAlign, object(stage))), "LT");
    EXPECT_EQ(window.view().input()->stageTransform().stageFlags() & 0xF0, 0x50u);
    call(legacy::stageNatives, kSetAlign, object(stage), { text("xyz") });
    EXPECT_EQ(textOf(call(legacy::stageNatives, kAlign, object(stage))), "");
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// A drag follows the pointer the window gives: with the centre locked the box's origin sits
// under the pointer, in bounds it stops at their edge, stopped it stays; _xmouse and _ymouse read
// the pointer in each clip's coordinates, and _droptarget names the field it was dropped on.
TEST_F(HostLegacyEngine, ADragFollowsThePointerAndTheMouseReadsIt)
{
    PlayerStageView& window = attachWindow();
    ScriptThread* box = named("box");
    ASSERT_NE(box, nullptr);
    call(legacy::clipNatives, kStartDrag, clip(box), { boolean(true) });
    struct Move {
        int32_t x, y;
        double boxX, boxY;
    };
    const Move moves[] = { { 30, 40, 30, 40 }, { 150, 20, 150, 20 }, { 199, 99, 199, 99 } };
    for (const Move& m : moves) {
        window.dispatchPointer(PlayerStageView::MouseKind::Move, m.x, m.y);
        playback->runFrames(1);
        EXPECT_EQ(property(box, kX), m.boxX) << m.x;
        EXPECT_EQ(property(box, kY), m.boxY) << m.y;
        EXPECT_EQ(property(root, kXMouse), m.x);
        EXPECT_EQ(property(root, kYMouse), m.y);
        EXPECT_EQ(property(box, kXMouse), 0);
    }
    // Constrained to 10..60 by 10..30 of the root's space.
    call(legacy::clipNatives, kStartDrag, clip(box), { boolean(false), number(10), number(10), number(60), number(30) });
    window.dispatchPointer(PlayerStageView::MouseKind::Move, 190, 90);
    playback->runFrames(1);
    EXPECT_EQ(property(box, kX), 60);
    EXPECT_EQ(property(box, kY), 30);
    // Dropped over the first field (0..80 by 0..20): the drag stops and _droptarget names it.
    call(legacy::clipNatives, kStartDrag, clip(box), { boolean(true) });
    window.dispatchPointer(PlayerStageView::MouseKind::Move, 5, 5);
    playback->runFrames(1);
    call(legacy::clipNatives, kStopDrag, clip(box));
    EXPECT_EQ(propertyText(box, kDropTarget), "/first");
    window.dispatchPointer(PlayerStageView::MouseKind::Move, 120, 60);
    playback->runFrames(1);
    EXPECT_EQ(property(box, kX), 5);
    EXPECT_EQ(property(box, kXMouse), 115);
    EXPECT_EQ(property(box, kYMouse), 55);
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// A drag of a clip that is removed stops: the pointer moves on without it.
TEST_F(HostLegacyEngine, ADragOfARemovedClipStops)
{
    PlayerStageView& window = attachWindow();
    ScriptAtom copy = call(legacy::clipNatives, kDuplicate, clip(named("box")), { text("copy"), number(1) });
    call(legacy::clipNatives, kStartDrag, copy, { boolean(true) });
    window.dispatchPointer(PlayerStageView::MouseKind::Move, 40, 40);
    playback->runFrames(1);
    EXPECT_NE(engine->host()->draggedNode(), nullptr);
    call(legacy::clipNatives, kRemove, copy);
    window.dispatchPointer(PlayerStageView::MouseKind::Move, 80, 80);
    playback->runFrames(1);
    EXPECT_EQ(engine->host()->draggedNode(), nullptr);
    EXPECT_EQ(named("copy"), nullptr);
}

// Keyboard focus moves between the two fields by script and by the Tab key: each move calls the
// old field's onKillFocus with the new one, the new field's onSetFocus with the old, then the
// Selection listeners' onSetFocus with both; typed text goes to the focused field's variable.
TEST_F(HostLegacyEngine, FocusMovesBetweenTheFieldsWithTheirHandlers)
{
    PlayerStageView& window = attachWindow();
    ScriptThread* first = named("first");
    ScriptThread* second = named("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (auto [field, name] : { std::pair { first, "first" }, std::pair { second, "second" } }) {
        ScriptObject* object = engine->timelineObject(field);
        listen(object, "onSetFocus", std::string(name) + ".onSetFocus");
        listen(object, "onKillFocus", std::string(name) + ".onKillFocus");
    }
    // _global.Selection with one listener, as content's start-up makes it a broadcaster.
    ScriptObject* selection = engine->newScriptObject(0);
    ScriptObject* listener = engine->newScriptObject(0);
    listen(listener, "onSetFocus", "Selection.onSetFocus");
    ScriptObject* listeners = engine->newScriptArray(1);
    listeners->setVariableByName("0", object(listener), 0);
    selection->setVariableByName("_listeners", object(listeners), 0);
    engine->getGlobalObject(true)->setVariableByName("Selection", object(selection), 0);

    EXPECT_TRUE(call(legacy::selectionNatives, kSetFocus, object(selection), { text("first") }).isTrue());
    EXPECT_EQ(textOf(call(legacy::selectionNatives, kGetFocus, object(selection))), "_level0.first");
    EXPECT_EQ(g_heard, (std::vector<std::string> { "first.onSetFocus null", "Selection.onSetFocus null _level0.first" }));
    window.dispatchText(u"ab");
    playback->runFrames(1);

    g_heard.clear();
    player::input::GlimtKey tab(player::input::kKeyTab, true, false, false, false, false, false, 0);
    window.dispatchKey(true, tab);
    window.dispatchKey(false, tab);
    playback->runFrames(1);
    EXPECT_EQ(textOf(call(legacy::selectionNatives, kGetFocus, object(selection))), "_level0.second");
    EXPECT_EQ(g_heard,
        (std::vector<std::string> { "first.onKillFocus _level0.second", "second.onSetFocus _level0.first",
            "Selection.onSetFocus _level0.first _level0.second" }));
    window.dispatchText(u"cd");
    playback->runFrames(1);
    ScriptAtom a;
    ScriptAtom b;
    engine->getMemberByName(engine->timelineObject(root), "a", &a);
    engine->getMemberByName(engine->timelineObject(root), "b", &b);
    EXPECT_EQ(textOf(a), "ab");
    EXPECT_EQ(textOf(b), "cd");

    // Removing the focus calls the field's onKillFocus with null.
    g_heard.clear();
    EXPECT_TRUE(call(legacy::selectionNatives, kSetFocus, object(selection), { null() }).isTrue());
    EXPECT_EQ(call(legacy::selectionNatives, kGetFocus, object(selection)).getType(), legacy::kTypeNull);
    EXPECT_EQ(g_heard, (std::vector<std::string> { "second.onKillFocus null", "Selection.onSetFocus _level0.second null" }));
    // A name that names no clip is a bound variable: its field takes the focus.
    EXPECT_TRUE(call(legacy::selectionNatives, kSetFocus, object(selection), { text("b") }).isTrue());
    EXPECT_EQ(textOf(call(legacy::selectionNatives, kGetFocus, object(selection))), "_level0.second");
    EXPECT_FALSE(call(legacy::selectionNatives, kSetFocus, object(selection), { text("nothing") }).isTrue());
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// Code of one security context reads an object of another only as the sandbox allows: a table
// of URL pairs, the reading code's and the object's, each as a movie of its content version
// would run; the object's context then grants the reader's domain with allowDomain (secure) or
// allowInsecureDomain, and the read is tried again after each.
TEST_F(HostLegacyEngine, ReadsAcrossSecurityContextsFollowTheSandboxAndItsGrants)
{
    struct Case {
        const char* reader;
        int readerVersion;
        const char* owner;
        int ownerVersion;
        const char* grant;
        bool before;
        bool afterAllowDomain;
        bool afterAllowInsecureDomain;
    };
    const Case cases[] = {
        // The same host: one domain.
        { "http://a.test/m.zkt", 8, "http://a.test/n.zkt", 8, "a.test", true, true, true },
        // Two hosts, until the owner names the reader's.
        { "http://b.test/m.zkt", 8, "http://a2.test/n.zkt", 8, "b.test", false, true, true },
        // A grant of another domain admits nobody else.
        { "http://c.test/m.zkt", 8, "http://c2.test/n.zkt", 8, "x.test", false, false, false },
        // Newer content compares exact hosts; old content shares the superdomain of its hosts.
        { "http://www.d.test/m.zkt", 8, "http://cdn.d.test/n.zkt", 8, "www.d.test", false, true, true },
        { "http://www.e.test/m.zkt", 6, "http://cdn.e.test/n.zkt", 6, "www.e.test", true, true, true },
        // https content admits plain http only by an insecure grant.
        { "http://f.test/m.zkt", 8, "https://f.test/n.zkt", 8, "f.test", false, false, true },
        // Everyone.
        { "http://g.test/m.zkt", 8, "http://g2.test/n.zkt", 8, "*", false, true, true },
    };
    movie::LegacyEngineHost& host = *engine->host();
    for (const Case& c : cases) {
        int reader = host.securityContextForURL(c.reader, c.readerVersion);
        int owner = host.securityContextForURL(c.owner, c.ownerVersion);
        ScriptObject* owned = nullptr;
        {
            legacy::SecurityContextScope scope(*engine, owner);
            owned = engine->newScriptObject(0);
            owned->setVariableByName("secret", text("s"), 0);
        }
        auto reads = [&] {
            legacy::SecurityContextScope scope(*engine, reader);
            ScriptAtom value;
            return engine->getMemberByName(owned, "secret", &value) && textOf(value) == "s";
        };
        auto grant = [&](int64_t method) {
            legacy::SecurityContextScope scope(*engine, owner);
            call(legacy::securityNatives, method, object(engine->newScriptObject(0)), { text(c.grant) });
        };
        EXPECT_EQ(reads(), c.before) << c.reader << " reading " << c.owner;
        grant(kAllowDomain);
        EXPECT_EQ(reads(), c.afterAllowDomain) << c.reader << " reading " << c.owner << " after allowDomain";
        grant(kAllowInsecureDomain);
        EXPECT_EQ(reads(), c.afterAllowInsecureDomain) << c.reader << " reading " << c.owner << " after allowInsecureDomain";
    }
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// Two movies of two domains in one player: the root from localhost loads a movie from
// 127.0.0.1 into its clip "box" with a MovieClipLoader. The loaded movie's clips are in its own
// context: its code reads nothing of the root's until the root allows its domain, and the
// root reads nothing of the loaded movie's until that one allows the root's.
class HostLegacyDomains : public HostLegacyEngine {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        g_heard.clear();
        g_names.clear();
        server = player::testing::startTestHTTPServer("/tmp/glimt_legacy_domains_XXXXXX", folder);
        if (!server)
            GTEST_SKIP() << "the loader's HTTP server (python3 with Pillow) is missing";
        std::vector<uint8_t> bytes = readMovie("host_legacy_natives");
        std::ofstream(*folder + "/child.zkt", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        QORRuntime& runtime = launchRuntime();
        playback = std::make_unique<MoviePlayback>(runtime);
        std::string port = std::to_string(server->port());
        ASSERT_EQ(playback->load("http://localhost:" + port + "/root.zkt", bytes), PlayStatus::Completed);
        childURL = "http://127.0.0.1:" + port + "/child.zkt";
        holder = runtime.platformPlayer();
        engine = holder->player()->legacyEngine();
        ASSERT_NE(engine, nullptr);
        root = engine->rootClip();
    }
    void TearDown() override
    {
        HostLegacyEngine::TearDown();
        player::testing::stopTestHTTPServer(server, folder);
    }

    PeerProcess* server { nullptr };
    std::string* folder { nullptr };
    std::string childURL;
};

TEST_F(HostLegacyDomains, AMovieOfAnotherDomainReadsTheRootOnlyOnceAllowed)
{
    ScriptObject* loader = engine->newScriptObject(0);
    listen(loader, "onLoadInit", "onLoadInit");
    listen(loader, "onLoadError", "onLoadError");
    NativeCallInfo construct { engine, root, 0, nullptr, true, ScriptAtom(), object(loader), kLoaderConstructor, 0, nullptr };
    legacy::movieClipLoaderNatives(construct);
    ASSERT_TRUE(call(legacy::movieClipLoaderNatives, kLoadClip, object(loader), { text(childURL), text("box") }).isTrue());
    ASSERT_TRUE(framesUntil([] { return !g_heard.empty(); }));
    ASSERT_EQ(g_heard, (std::vector<std::string> { "onLoadInit _level0.box" }));

    // The loaded movie's own field "first" stands under the clip its movie was loaded into; the
    // root's code cannot reach it by its path, the player's own walk can.
    EXPECT_EQ(named("box.first"), nullptr);
    ScriptThread* loadedField = nullptr;
    {
        legacy::NoSecurityContextScope playersOwn(*engine);
        loadedField = named("box.first");
    }
    ASSERT_NE(loadedField, nullptr);
    ScriptObject* loadedObject = engine->timelineObject(loadedField);
    ScriptObject* rootObject = engine->timelineObject(root);
    int child = loadedObject->securityDomain;
    EXPECT_NE(child, 0);
    EXPECT_EQ(engine->timelineObject(named("box"))->securityDomain, 0);
    rootObject->setVariableByName("secret", text("root's"), 0);
    // The root's code cannot write into the loaded movie's object either; its own code can.
    loadedObject->setVariableByName("secret", text("root's write"), 0);
    {
        legacy::SecurityContextScope loadedCode(*engine, child);
        loadedObject->setVariableByName("secret", text("child's"), 0);
    }
    auto read = [&](int reader, ScriptObject* owner) {
        legacy::SecurityContextScope scope(*engine, reader);
        ScriptAtom value;
        return engine->getMemberByName(owner, "secret", &value) ? textOf(value) : std::string("refused");
    };
    auto allow = [&](int granting, const char* domain) {
        legacy::SecurityContextScope scope(*engine, granting);
        call(legacy::securityNatives, kAllowDomain, object(engine->newScriptObject(0)), { text(domain) });
    };
    EXPECT_EQ(read(child, rootObject), "refused");
    EXPECT_EQ(read(0, loadedObject), "refused");
    allow(0, "127.0.0.1");
    EXPECT_EQ(read(child, rootObject), "root's");
    EXPECT_EQ(read(0, loadedObject), "refused");
    allow(child, "localhost");
    EXPECT_EQ(read(0, loadedObject), "child's");
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// System.capabilities of the running player: TLS sockets, the screen's density the host gives,
// the administrator's settings (none configured), and the host's part of the server string.
TEST_F(HostLegacyEngine, CapabilitiesReadThePlayer)
{
    ScriptObject* capabilities = engine->newScriptObject(0);
    call(legacy::capabilitiesNative, 0, object(capabilities));
    auto member = [&](const char* name) {
        ScriptAtom value;
        engine->getMemberByName(capabilities, name, &value);
        return value;
    };
    EXPECT_TRUE(member("hasTLS").isTrue());
    EXPECT_FALSE(member("avHardwareDisable").isTrue());
    EXPECT_FALSE(member("localFileReadDisable").isTrue());
    EXPECT_EQ(engine->toNumber(member("screenDPI")), std::lround(holder->player()->platform().deviceFacts().screenDPI));
    std::string server = textOf(member("serverString"));
    EXPECT_NE(server.find("&TLS=t&"), std::string::npos) << server;
    EXPECT_NE(server.find("345&M="), std::string::npos) << server;
}

// A wait on the platform stops the script-timeout clock of the player's script core for its
// outermost level; the end restarts the frame clock. The legacy script-timer flag does the same.
TEST_F(HostLegacyEngine, PlatformWaitsPauseTheScriptTimeout)
{
    engine->beginPlatformWait();
    engine->beginPlatformWait();
    engine->endPlatformWait();
    EXPECT_EQ(engine->platformWaitDepth(), 1);
    engine->endPlatformWait();
    EXPECT_EQ(engine->platformWaitDepth(), 0);
    engine->setScriptTimerPaused(true);
    EXPECT_TRUE(engine->scriptTimerPaused());
    engine->setScriptTimerPaused(false);
    EXPECT_EQ(playback->runFrames(2), PlayStatus::Completed);
}

// The configuration's preload movies (the trace configuration, "pp.cfg", which a debugging
// player reads): a local file is read and played in a display list of its own beside the root
// movie; a URL that is no local file and a file that is not there are refused with their lines.
class HostPreloads : public HostTest {
protected:
    QORRuntime& launchDebuggingRuntime()
    {
        QORRuntime& runtime = QORRuntime::instance();
        std::string directory = applicationDirectory();
        std::u16string units(directory.begin(), directory.end());
        runtime.launch(units.c_str(), units.c_str(), true, false, nullptr, nullptr);
        return runtime;
    }
};

TEST_F(HostPreloads, PreloadMoviesPlayBesideTheRoot)
{
    std::string movie = std::string(GLIMT_MOVIE_DIR) + "/host_legacy_natives.zkt";
    std::string bundle = applicationDirectory() + "/../Glimt.app";
    std::filesystem::create_directories(bundle);
    std::ofstream(bundle + "/pp.cfg") << "PreloadZkt=http://a.test/m.zkt\nPreloadZkt=/no/such/movie.zkt\nPreloadZkt=" << movie << "\n";
    QORRuntime& runtime = launchDebuggingRuntime();
    MoviePlayback playback(runtime);
    ASSERT_EQ(playback.load("app:/legacy.zkt", readMovie("host_legacy_natives")), PlayStatus::Completed);
    player::PreloadMovies* preloads = runtime.player()->preloadMovies();
    ASSERT_NE(preloads, nullptr);
    // The file names come newest first.
    EXPECT_EQ(preloads->refusals(),
        (std::vector<std::string> { "PreloadZkt paths did not exist: /no/such/movie.zkt", "PreloadZkt paths must be local trusted: http://a.test/m.zkt" }));
    ASSERT_EQ(preloads->count(), 1u);
    movie::ScriptPlayer* preloaded = preloads->movieAt(0);
    EXPECT_EQ(preloaded->requestUrl(), "file://" + movie);
    EXPECT_EQ(playback.runFrames(3), PlayStatus::Completed);
    EXPECT_TRUE(preloaded->rootObject());
    // The root movie's legacy engine is the root's, not the preloaded movie's.
    EXPECT_NE(runtime.player()->legacyEngine(), nullptr);
    EXPECT_EQ(runtime.player()->legacyEngine()->rootClip()->levelNumber(), 0);
}

} // namespace
} // namespace runtime::testing
