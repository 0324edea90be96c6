/*
 * Exercises the services a player offers around script execution, among them tracing, class names,
 * asynchronous messages, clip classes, rendering, stopping, permissions and policy files. Player
 * subclasses override the hooks and keep what arrives in vectors, counters or a log string, which
 * the tests compare, often in order. Fields such as keptOperation, traceSwitch and connected are
 * changed in the middle of a test to steer the next call. Each test builds the players it needs,
 * so no state passes between tests. Clips, display lists and queued messages are locals that the
 * player merely points to.
 */
#include "legacy/runtime/PlayerServices.h"

#include "legacy/natives/NativeTable.h"

#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace legacytest;

namespace {

// A player that records what the services hand to the rest of the player.
class ServicePlayer : public TestPlayer {
public:
    void debuggerTrace(const char* text) override { debugger.push_back(text); }
    void telemetryString(const char* metric, const char* text) override
    {
        telemetry.push_back(std::string(metric) + " " + text);
    }
    bool traceOutputEnabled() const override { return traceSwitch; }
    void invalidateAllDisplayLists() override { ++repaints; }
    // Holds back the message whose id equals keptOperation. The default of -1 matches none of the
    // ids used in the drain test.
    bool asyncOperationKeptForOtherPlayer(int32_t operationId) const override { return operationId == keptOperation; }
    void queueClipEventActions(ScriptThread*) override { ++queuedClipEvents; }
    void runConstructEventActions(ScriptThread*) override { ++constructEvents; }

    std::vector<std::string> debugger;
    std::vector<std::string> telemetry;
    bool traceSwitch { false };
    int repaints { 0 };
    int32_t keptOperation { -1 };
    int queuedClipEvents { 0 };
    int constructEvents { 0 };
};

// Writes its id when it runs, so the log shows both which messages ran and in what order. The
// vector must outlive the message.
class RecordingMessage : public ASyncMessage {
public:
    RecordingMessage(std::vector<int>* log, int32_t id)
        : m_log(log)
        , m_id(id)
    {
    }
    void run() override { m_log->push_back(m_id); }
    int32_t operationId() const override { return m_id; }

private:
    std::vector<int>* m_log;
    int32_t m_id;
};

// A clip whose character type and export name a test sets.
class TypedClip : public TestClip {
public:
    // exported may be null, as for the video clip, which then has no name to look up in the class
    // registry.
    TypedClip(int type, const char* exported)
        : TestClip("clip", nullptr, -1)
        , m_type(type)
        , m_exported(exported)
    {
    }
    int characterType() const override { return m_type; }
    const char* exportName() const override { return m_exported; }
    // Counts the calls, so a test can tell whether binding initialized the clip.
    void initialize() override { ++initialized; }
    int initialized { 0 };

private:
    int m_type;
    const char* m_exported;
};

// Leaves a flag on the object under construction, which separates a constructor that ran from a
// prototype that was merely assigned.
void markConstructed(NativeCallInfo& call)
{
    // A clip's object arrives as a clip reference.
    if (ScriptObject* self = call.player->toScriptObject(call.thisValue)) {
        ScriptAtom flag;
        flag.initBoolean(true);
        self->setVariableByName("constructed", flag, 0);
    }
}

} // namespace

TEST(LegacyPlayerServices, TraceReachesDebuggerAndTelemetryWithTheSwitchesOff)
{
    ServicePlayer player;
    player.trace("x");
    EXPECT_EQ(player.debugger, std::vector<std::string> { "x" });
    EXPECT_EQ(player.telemetry, std::vector<std::string> { ".trace x" });
    EXPECT_EQ(player.traceOutput(), "");
    // The switch affects later messages alone: "x" is not replayed, so the output holds just "y"
    // and its line break.
    player.traceSwitch = true;
    player.trace("y");
    EXPECT_EQ(player.traceOutput(), "y\n");
    // The global function trace (class 100, id 4) goes to the debugger only.
    ScriptAtom none;
    // The number is converted to text before it reaches the debugger, and the this value stays
    // undefined.
    player.invoke(globalFunctionNatives, 4, none, { player.number(1.5) });
    EXPECT_EQ(player.debugger.back(), "1.5");
}

// className starts at the class of an instance and follows owner upwards, joining the global names
// with dots: K is owned by b and b by a, which gives "a.b.K".
TEST(LegacyPlayerServices, ClassNames)
{
    TestPlayer player(8);
    ScriptObject* global = player.global();
    ScriptObject* a = player.newScriptObject(0);
    ScriptObject* b = player.newScriptObject(0);
    ScriptObject* k = player.newScriptFunction();
    a->globalName.set(player.name("a"));
    b->globalName.set(player.name("b"));
    k->globalName.set(player.name("K"));
    b->owner = a;
    k->owner = b;
    a->owner = a; // a cycle ends the walk
    ScriptObject* instance = player.newScriptObject(0);
    // __constructor__ links the instance to its class. The plain object below has no such variable
    // and is named "Object".
    instance->setVariableByName("__constructor__", player.object(k), kVarDontEnum);
    EXPECT_EQ(player.text(player.className(instance)), "a.b.K");
    EXPECT_EQ(player.text(player.className(player.newScriptObject(0))), "Object");
    EXPECT_EQ(player.text(player.className(player.newScriptFunction())), "Function");
    ScriptObject* date = player.callMember(global, "Date", { player.number(0) }, true).getObject();
    EXPECT_EQ(player.text(player.className(date)), "Date");
    ScriptObject* connection = player.callMember(global, "NetConnection", {}, true).getObject();
    // A connection has a fixed name of its own, which differs from the "NetConnection" it is
    // stored under.
    EXPECT_EQ(player.text(player.className(connection)), "Connection");
    // An instance of a builtin class takes the name it was stored under in _global.
    ScriptObject* shared = player.callMember(global, "SharedObject", {}, true).getObject();
    EXPECT_EQ(player.text(player.className(shared)), "SharedObject");
}

TEST(LegacyPlayerServices, SmallQueries)
{
    // The pairs fit the version minus 9, held between 0 and 35: 10 gives 1, 43 gives 34 and 44
    // gives 35, while 1000 stays at 35 and -5 at 0.
    const std::pair<int32_t, int> levels[] = { { -5, 0 }, { 9, 0 }, { 10, 1 }, { 43, 34 }, { 44, 35 }, { 1000, 35 } };
    for (const auto& level : levels)
        EXPECT_EQ(compatibilityLevelForVersion(level.first), level.second) << level.first;
    ServicePlayer player;
    EXPECT_EQ(player.defaultScriptTimeLimit(), 15000);
    // Switching on, or repeating the current state, repaints nothing. Going from on to off
    // repaints once, and a second off adds nothing.
    player.setShowRedrawRegions(1);
    player.setShowRedrawRegions(1);
    EXPECT_EQ(player.repaints, 0);
    player.setShowRedrawRegions(0);
    EXPECT_EQ(player.repaints, 1);
    player.setShowRedrawRegions(0);
    EXPECT_EQ(player.repaints, 1);
    // On a multi-byte code page 0x81 may well be a lead byte, so the check is made on single-byte
    // systems alone.
    if (!systemCodePageIsMultiByte())
        EXPECT_FALSE(isLeadByte(0x81));

    GlimtScriptStack& stack = player.operandStack();
    // reserveSlots returns the depth from before the reservation, which is the value truncate
    // needs to give the slots back.
    uint32_t before = stack.reserveSlots(3);
    EXPECT_EQ(stack.depth(), before + 3);
    stack.truncate(before);
    EXPECT_EQ(stack.depth(), before);
}

TEST(LegacyPlayerServices, AsyncMessagesDrainInOrder)
{
    ServicePlayer player;
    std::vector<int> log;
    // The messages are locals, so draining must not delete them.
    RecordingMessage first(&log, 1);
    RecordingMessage second(&log, 2);
    RecordingMessage kept(&log, 3);
    player.keptOperation = 3;
    player.enqueueASyncMessage(&first);
    player.enqueueASyncMessage(&second);
    player.enqueueASyncMessage(&kept);
    EXPECT_EQ(player.asyncServiceRequests(), 1); // only the message that found the list empty asks
    // The first drain runs 1 and 2 and leaves 3 in the list. Once keptOperation no longer matches,
    // the next drain runs 3 without its being queued again.
    player.drainASyncMessages();
    EXPECT_EQ(log, (std::vector<int> { 1, 2 }));
    player.keptOperation = -1;
    player.drainASyncMessages();
    EXPECT_EQ(log, (std::vector<int> { 1, 2, 3 }));
}

TEST(LegacyPlayerServices, ClipClassesFromTheRegistryOrMovieClip)
{
    ServicePlayer player;
    ScriptObject* global = player.global();
    ScriptObject* movieClipPrototype = nullptr;
    // This class is found by its name in _global, whereas the Ball class below is known through
    // the registry alone.
    global->setVariableByName("MovieClip", player.makeNativeClass(markConstructed, 0, nullptr, &movieClipPrototype), 0);
    ScriptObject* ballPrototype = nullptr;
    ScriptObject* ball = nullptr;
    player.makeNativeClass(markConstructed, 0, &ball, &ballPrototype);
    player.registerClass("Ball", ball);

    TypedClip exported(6, "Ball");
    player.bindClipClass(&exported);
    ScriptObject* clip = exported.legacyObject;
    ASSERT_NE(clip, nullptr);
    // Comparing the raw word accepts nothing but the boolean true, so a missing variable or a
    // number fails.
    EXPECT_EQ(player.member(clip, "constructed").word, kTrueWord);
    EXPECT_EQ(clip->getPrototype(), ballPrototype);
    // The clip with a registered class has its constructor run and is not initialized; the plain
    // clip below is the other way round.
    EXPECT_EQ(exported.initialized, 0);

    TypedClip plain(6, "Other");
    player.bindClipClass(&plain);
    EXPECT_EQ(plain.legacyObject->getPrototype(), movieClipPrototype);
    // The plain clip gets MovieClip's prototype, but the MovieClip constructor is not run on it.
    EXPECT_EQ(player.member(plain.legacyObject, "constructed").getType(), kTypeUndefined);
    // The counter covers both clips, so the two bindings together ran the construct events once.
    EXPECT_EQ(player.constructEvents, 1);
    EXPECT_EQ(plain.initialized, 1);
    // Locals are destroyed in reverse order, so the clips go before the player. Their objects are
    // detached while both sides still exist.
    for (TypedClip* c : { &exported, &plain })
        static_cast<ScriptClipObject*>(c->legacyObject)->detach(true);
}

// A video clip takes _global's Video class: its constructor makes the clip's object a Video
// object, with the Video properties on the class's prototype.
TEST(LegacyPlayerServices, AVideoClipBecomesAVideoObject)
{
    ServicePlayer player;
    ScriptObject* videoPrototype = nullptr;
    player.global()->setVariableByName("Video", player.makeNativeClass(videoNatives, 0, nullptr, &videoPrototype), 0);
    // With a null export name the class has to come from the character type.
    TypedClip video(10, nullptr);
    player.bindClipClass(&video);
    ScriptObject* clip = video.legacyObject;
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->kind, kKindVideo);
    EXPECT_EQ(clip->getPrototype(), videoPrototype);
    EXPECT_NE(videoPrototype->findVariableByName("deblocking"), nullptr);
    static_cast<ScriptClipObject*>(clip)->detach(true);
}

// Covers how the arguments object is filled, how atom arrays start out, and the strict
// conversions, which return an empty result and write a message to the console instead of
// coercing.
TEST(LegacyPlayerServices, ArgumentsObjectAndStrictConversions)
{
    TestPlayer player(8);
    ScriptObject* arguments = player.newScriptObject(0);
    ScriptObject* callee = player.newScriptFunction();
    ScriptAtom args[] = { player.number(1), player.string("two") };
    player.fillArgumentsObject(arguments, callee, nullptr, 2, args);
    EXPECT_EQ(player.member(arguments, "callee").getObject(), callee);
    // A null caller pointer is stored as null, not left undefined.
    EXPECT_EQ(player.member(arguments, "caller").getType(), kTypeNull);
    EXPECT_EQ(arguments->getLength(), 2);
    // Elements are variables named by their index, so the second argument is found under "1".
    EXPECT_EQ(player.text(player.member(arguments, "1")), "two");

    ScriptAtom* atoms = player.newAtomArray(4);
    // New atoms start as undefined, so the array can be used before each entry is set. It is
    // returned with systemFree, not delete.
    EXPECT_EQ(atoms[3].getType(), kTypeUndefined);
    grumel::systemFree(atoms);

    EXPECT_EQ(player.toObjectArg(player.number(1)), nullptr);
    EXPECT_NE(player.console().find("primitive types are no longer coerced"), std::string::npos);
    ScriptObject* array = player.newScriptArray(0);
    // The returned text belongs to the caller, even when it is empty, and must be freed.
    char* text = player.toStringArg(player.object(array));
    EXPECT_STREQ(text, "");
    grumel::systemFree(text);
    EXPECT_NE(player.console().find("no longer coerced into the required type - String."), std::string::npos);
}

namespace {

// Counts renders and invalidations. onRender lets a test run code in the middle of a render, for
// example to change the list of displays while the player walks it.
class FakeDisplayList : public ServiceDisplayList {
public:
    FakeDisplayList(bool view, bool closed)
        : view(view)
        , closed(closed)
    {
    }
    bool hasView() const override { return view; }
    bool windowClosed() const override { return closed; }
    void renderFrame() override
    {
        ++renders;
        // Calling an empty std::function throws, so lists without a callback skip it.
        if (onRender)
            onRender();
    }
    void invalidateAll() override { ++invalidations; }

    bool view;
    bool closed;
    int renders { 0 };
    int invalidations { 0 };
    std::function<void()> onRender;
};

// Logs the hooks in the order they are called, separated by commas, so one string comparison
// checks both the set of calls and their order.
class ListsPlayer : public TestPlayer {
public:
    size_t displayListCount() const override { return lists.size(); }
    ServiceDisplayList* displayListAt(size_t index) const override { return lists[index]; }
    void flushPendingDisplay() override { log += "flush,"; }
    void consumePauseCount() override { log += "pause,"; }
    bool notifiesHostOnStop() const override { return true; }
    void hostPlaybackStopped() override { log += "host,"; }
    void runDownPendingActions() override { log += "actions,"; }
    void stopSounds() override { log += "sounds,"; }
    bool debugMode() const override { return true; }
    bool debuggerConnected() const override { return connected; }
    void debuggerTraceMessage(int id, const std::vector<std::string>& args) override
    {
        // Writes the message id with the number of its arguments, so "3(2)" is message 3 with two
        // arguments.
        log += std::to_string(id) + "(" + std::to_string(args.size()) + "),";
    }
    void checkURLPermission(URLPermissionRequest& request) override
    {
        // A URL with neither word is left without an answer, which is how a test produces a
        // permission that stays pending.
        if (request.url.find("allowed") != std::string::npos)
            request.complete(true);
        else if (request.url.find("denied") != std::string::npos)
            request.complete(false);
    }

    std::vector<ServiceDisplayList*> lists;
    std::string log;
    bool connected { true };
};

class RecordingPolicyManager : public PolicyFileManager {
public:
    void policyFileReceived(const char* bytes, size_t size, const std::string& requestURL, const std::string& finalURL,
        bool succeeded) override
    {
        // This constructor reads up to the first zero byte, so the bytes have to be terminated.
        text = std::string(bytes);
        length = size;
        // Reads one byte past size, so the buffer must have room for a terminator that size does
        // not count.
        terminated = bytes[size] == '\0';
        urls = requestURL + " " + finalURL;
        ok = succeeded;
    }
    std::string text;
    size_t length { 0 };
    bool terminated { false };
    std::string urls;
    bool ok { false };
};

} // namespace

TEST(LegacyPlayerServices, RenderAllViewsSkipsClosedWindowsAndSurvivesRemoval)
{
    ListsPlayer player;
    FakeDisplayList withView(true, false), closed(true, true), noView(false, false), last(true, false);
    player.lists = { &withView, &closed, &noView, &last };
    // The first list's render removes it from the player: the walk still reaches every other list once.
    withView.onRender = [&] {
        // The list is erased first and its index reported after. closed slides from 1 to 0, and
        // the walk needs the report to keep its place.
        player.lists.erase(player.lists.begin());
        player.displayListRemoved(0);
    };
    player.renderAllViews();
    EXPECT_EQ(withView.renders, 1);
    EXPECT_EQ(closed.renders, 0);
    EXPECT_EQ(noView.renders, 0);
    EXPECT_EQ(last.renders, 1);

    player.setShowRedrawRegions(1);
    player.setShowRedrawRegions(0);
    // Invalidation reaches the lists the player still holds, including the closed one and the one
    // without a view. withView has left and gets none.
    EXPECT_EQ(closed.invalidations, 1);
    EXPECT_EQ(noView.invalidations, 1);
    EXPECT_EQ(withView.invalidations, 0);
}

TEST(LegacyPlayerServices, StopPlayingAndDebuggerReports)
{
    ListsPlayer player;
    // Values other than zero make the reset visible, since the stop below must clear them even
    // though nothing is playing.
    player.frameTiming().nextFrameTime = 500;
    player.frameTiming().frameCount = 9;
    player.stopPlaying(); // not playing: only the timing is reset
    EXPECT_EQ(player.log, "");
    EXPECT_EQ(player.frameTiming().nextFrameTime, 0);
    EXPECT_EQ(player.frameTiming().frameCount, 0);
    player.setPlaying(true);
    player.stopPlaying();
    // The display is flushed first and sounds stop last, with the host told before the pending
    // actions are run down.
    EXPECT_EQ(player.log, "flush,pause,host,actions,sounds,");
    EXPECT_FALSE(player.playing());

    player.log.clear();
    player.reportSecurityViolation("http://a/", "http://b/", 0);
    player.reportSecurityViolation("http://a/", nullptr, 7);
    // Each report sends message 2 without arguments and then 3 with two, even when the second URL
    // is null. A code of 7 adds message 7, while 0 adds nothing.
    EXPECT_EQ(player.log, "2(0),3(2),2(0),3(2),7(0),");
    // Without a connected debugger the same report sends nothing at all.
    player.connected = false;
    player.log.clear();
    player.reportSecurityViolation("http://a/", "http://b/", 7);
    EXPECT_EQ(player.log, "");
}

TEST(LegacyPlayerServices, SynchronousPermissionCompatibilityAndPolicySink)
{
    ListsPlayer player;
    EXPECT_EQ(player.checkURLPermissionSync("http://allowed/", ""), URLPermission::Allowed);
    EXPECT_EQ(player.checkURLPermissionSync("http://denied/", ""), URLPermission::Denied);
    // The request was not completed during the call, so the synchronous form answers Pending
    // instead of waiting.
    EXPECT_EQ(player.checkURLPermissionSync("http://undecided/", ""), URLPermission::Pending);

    MovieCompatibility unknown;
    const CompatibilityRecord* first = unknown.compatibilityRecord(0);
    // The record was made for version 0, so its level stays 0 although version 20 is asked for
    // next.
    EXPECT_EQ(first->level, 0);
    EXPECT_EQ(unknown.compatibilityRecord(20), first); // made once, on the first request
    MovieCompatibility known;
    EXPECT_EQ(known.compatibilityRecord(15)->level, 6);

    RecordingPolicyManager manager;
    PolicyFileSink sink(&manager, "http://h/crossdomain.xml");
    const char part1[] = "<cross-domain-policy>";
    const char part2[] = "</cross-domain-policy>";
    // One is taken off sizeof to leave out the literal's terminator, so the sink receives bare
    // bytes and has to join the parts and terminate them itself.
    sink.dataArrived(reinterpret_cast<const uint8_t*>(part1), sizeof part1 - 1);
    sink.dataArrived(reinterpret_cast<const uint8_t*>(part2), sizeof part2 - 1);
    sink.completed("http://h/final.xml", true);
    sink.dataArrived(reinterpret_cast<const uint8_t*>(part1), sizeof part1 - 1); // after the end: dropped
    EXPECT_EQ(manager.text, "<cross-domain-policy></cross-domain-policy>");
    EXPECT_EQ(manager.length, manager.text.size());
    EXPECT_TRUE(manager.terminated);
    // The manager gets both the URL first requested and the one reported at completion, in that
    // order.
    EXPECT_EQ(manager.urls, "http://h/crossdomain.xml http://h/final.xml");
    EXPECT_TRUE(manager.ok);
}

// The nodes come from new, unlike the queued locals in the drain test, because destroyMessageList
// deletes them.
TEST(LegacyPlayerServices, DestroyMessageListDeletesEveryNode)
{
    class CountedMessage : public ASyncMessage {
    public:
        explicit CountedMessage(int& destroyed)
            : m_destroyed(destroyed)
        {
        }
        // The override shows that the base destructor is virtual, so deleting through an
        // ASyncMessage pointer reaches this count.
        ~CountedMessage() override { ++m_destroyed; }
        void run() override {}
        int32_t operationId() const override { return 0; }

    private:
        int& m_destroyed;
    };
    int destroyed = 0;
    ASyncMessage* list = new CountedMessage(destroyed);
    list->next = new CountedMessage(destroyed);
    list->next->next = new CountedMessage(destroyed);
    destroyMessageList(list);
    // Three nodes hang together through next, so a count of 3 means that the walk reached the end
    // of the chain.
    EXPECT_EQ(destroyed, 3);
}
