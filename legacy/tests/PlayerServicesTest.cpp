#include "legacy/runtime/PlayerServices.h"

#include "legacy/natives/NativeTable.h"

#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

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
    TypedClip(int type, const char* exported)
        : TestClip("clip", nullptr, -1)
        , m_type(type)
        , m_exported(exported)
    {
    }
    int characterType() const override { return m_type; }
    const char* exportName() const override { return m_exported; }
    void initialize() override { ++initialized; }
    int initialized { 0 };

private:
    int m_type;
    const char* m_exported;
};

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
    player.traceSwitch = true;
    player.trace("y");
    EXPECT_EQ(player.traceOutput(), "y\n");
    // The global function trace (class 100, id 4) goes to the debugger only.
    ScriptAtom none;
    player.invoke(globalFunctionNatives, 4, none, { player.number(1.5) });
    EXPECT_EQ(player.debugger.back(), "1.5");
}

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
    instance->setVariableByName("__constructor__", player.object(k), kVarDontEnum);
    EXPECT_EQ(player.text(player.className(instance)), "a.b.K");
    EXPECT_EQ(player.text(player.className(player.newScriptObject(0))), "Object");
    EXPECT_EQ(player.text(player.className(player.newScriptFunction())), "Function");
    ScriptObject* date = player.callMember(global, "Date", { player.number(0) }, true).getObject();
    EXPECT_EQ(player.text(player.className(date)), "Date");
    ScriptObject* connection = player.callMember(global, "NetConnection", {}, true).getObject();
    EXPECT_EQ(player.text(player.className(connection)), "Connection");
    // An instance of a builtin class takes the name it was stored under in _global.
    ScriptObject* shared = player.callMember(global, "SharedObject", {}, true).getObject();
    EXPECT_EQ(player.text(player.className(shared)), "SharedObject");
}

TEST(LegacyPlayerServices, SmallQueries)
{
    const std::pair<int32_t, int> levels[] = { { -5, 0 }, { 9, 0 }, { 10, 1 }, { 43, 34 }, { 44, 35 }, { 1000, 35 } };
    for (const auto& level : levels)
        EXPECT_EQ(compatibilityLevelForVersion(level.first), level.second) << level.first;
    ServicePlayer player;
    EXPECT_EQ(player.defaultScriptTimeLimit(), 15000);
    player.setShowRedrawRegions(1);
    player.setShowRedrawRegions(1);
    EXPECT_EQ(player.repaints, 0);
    player.setShowRedrawRegions(0);
    EXPECT_EQ(player.repaints, 1);
    player.setShowRedrawRegions(0);
    EXPECT_EQ(player.repaints, 1);
    if (!systemCodePageIsMultiByte())
        EXPECT_FALSE(isLeadByte(0x81));

    GlimtScriptStack& stack = player.operandStack();
    uint32_t before = stack.reserveSlots(3);
    EXPECT_EQ(stack.depth(), before + 3);
    stack.truncate(before);
    EXPECT_EQ(stack.depth(), before);
}

TEST(LegacyPlayerServices, AsyncMessagesDrainInOrder)
{
    ServicePlayer player;
    std::vector<int> log;
    RecordingMessage first(&log, 1);
    RecordingMessage second(&log, 2);
    RecordingMessage kept(&log, 3);
    player.keptOperation = 3;
    player.enqueueASyncMessage(&first);
    player.enqueueASyncMessage(&second);
    player.enqueueASyncMessage(&kept);
    EXPECT_EQ(player.asyncServiceRequests(), 1); // only the message that found the list empty asks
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
    global->setVariableByName("MovieClip", player.makeNativeClass(markConstructed, 0, nullptr, &movieClipPrototype), 0);
    ScriptObject* ballPrototype = nullptr;
    ScriptObject* ball = nullptr;
    player.makeNativeClass(markConstructed, 0, &ball, &ballPrototype);
    player.registerClass("Ball", ball);

    TypedClip exported(6, "Ball");
    player.bindClipClass(&exported);
    ScriptObject* clip = exported.legacyObject;
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(player.member(clip, "constructed").word, kTrueWord);
    EXPECT_EQ(clip->getPrototype(), ballPrototype);
    EXPECT_EQ(exported.initialized, 0);

    TypedClip plain(6, "Other");
    player.bindClipClass(&plain);
    EXPECT_EQ(plain.legacyObject->getPrototype(), movieClipPrototype);
    EXPECT_EQ(player.member(plain.legacyObject, "constructed").getType(), kTypeUndefined);
    EXPECT_EQ(player.constructEvents, 1);
    EXPECT_EQ(plain.initialized, 1);
    for (TypedClip* c : { &exported, &plain })
        static_cast<ScriptClipObject*>(c->legacyObject)->detach(true);
}

TEST(LegacyPlayerServices, ArgumentsObjectAndStrictConversions)
{
    TestPlayer player(8);
    ScriptObject* arguments = player.newScriptObject(0);
    ScriptObject* callee = player.newScriptFunction();
    ScriptAtom args[] = { player.number(1), player.string("two") };
    player.fillArgumentsObject(arguments, callee, nullptr, 2, args);
    EXPECT_EQ(player.member(arguments, "callee").getObject(), callee);
    EXPECT_EQ(player.member(arguments, "caller").getType(), kTypeNull);
    EXPECT_EQ(arguments->getLength(), 2);
    EXPECT_EQ(player.text(player.member(arguments, "1")), "two");

    ScriptAtom* atoms = player.newAtomArray(4);
    EXPECT_EQ(atoms[3].getType(), kTypeUndefined);
    grumel::systemFree(atoms);

    EXPECT_EQ(player.toObjectArg(player.number(1)), nullptr);
    EXPECT_NE(player.console().find("primitive types are no longer coerced"), std::string::npos);
    ScriptObject* array = player.newScriptArray(0);
    char* text = player.toStringArg(player.object(array));
    EXPECT_STREQ(text, "");
    grumel::systemFree(text);
    EXPECT_NE(player.console().find("no longer coerced into the required type - String."), std::string::npos);
}
