/*
 * Checks how names, frame targets and script calls find their objects through a chain of scopes.
 * The fixture builds a level with a child clip "a" and one ActionContext; enterWith fills that
 * context and makes it current, and path reads, path writes and buildScopeChain then search
 * through it. The later tests give callMethod function code as raw bytes and inspect the context
 * left in the action queue, since the body of a script function is queued and not run. Arguments
 * for those calls go on the player's operand stack beforehand, last argument first.
 */
#include "LegacyTestPlayer.h"

#include "legacy/core/ActionContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

// A player whose listed objects stand for text fields bound to variables.
class FieldPlayer : public TestPlayer {
public:
    // Just one object at a time counts as a bound field; while boundField is null, no real object
    // does.
    bool isBoundTextFieldObject(ScriptObject* object) const override { return object == boundField; }
    // Records the request so that a test can compare the object and the line index it received.
    void scrollBoundTextField(ScriptObject* object, int32_t line) override { scrolled.emplace_back(object, line); }
    ScriptObject* boundField { nullptr };
    std::vector<std::pair<ScriptObject*, int32_t>> scrolled;
};

// The members depend on their order: root, clip, clipObject and context are each built from one
// declared before them, and player is destroyed last.
struct ScopeFixture : ::testing::Test {
    FieldPlayer player;
    TestClip* root = player.addLevel(0);
    TestClip* clip = root->addChild("a");
    ScriptObject* clipObject = player.timelineObject(clip);
    ActionContext context { &player, 0 };

    // A running context whose scopes are, innermost first, the with-objects, the clip and _global.
    void enterWith(const std::vector<ScriptObject*>& withObjects)
    {
        // Scopes are pushed outermost first, because the last one pushed is searched first. The
        // list is walked backwards for the same reason: with { a, b }, b is pushed before a, and a
        // ends up innermost.
        context.pushScope(player.global());
        context.pushScope(clipObject);
        for (auto it = withObjects.rbegin(); it != withObjects.rend(); ++it)
            context.pushScope(*it);
        // The context becomes current only once its scopes are complete.
        player.pushActionContext(&context);
    }
    ~ScopeFixture() override
    {
        // A test may never have entered the context or may have popped it already, so only this
        // context is popped. It has to happen here, because context is destroyed before player,
        // which would otherwise still hold its address.
        if (player.currentActionContext() == &context)
            player.popActionContext();
    }
    std::string read(const char* name)
    {
        ScriptAtom value;
        if (!player.getVariableByPath(clipObject, player.string(name), &value))
            return "<none>";
        return player.text(value);
    }
};

// Code of a function with registers: parameter count, register count, flags, parameters (a register
// number each, 0 followed by a name), body size and body.
std::vector<uint8_t> registerFunctionCode(uint8_t registers, uint16_t flags, std::vector<uint8_t> parameters)
{
    // Two-byte fields are written low byte first: flags 0x0102 become 02 01. The parameter count
    // takes two bytes as well, with a high byte of 0, so the list must stay below 256 entries.
    std::vector<uint8_t> code { static_cast<uint8_t>(parameters.size()), 0, registers, static_cast<uint8_t>(flags),
        static_cast<uint8_t>(flags >> 8) };
    // Only non-zero register numbers fit here, since a 0 has to be followed by a name and its
    // terminator, which this loop does not write.
    for (uint8_t reg : parameters)
        code.push_back(reg);
    // A body size of 2, low byte first, and then the two body bytes.
    code.insert(code.end(), { 2, 0, 0x96, 0x00 });
    return code;
}

} // namespace

using LegacyScopeChain = ScopeFixture;

TEST_F(LegacyScopeChain, WithObjectsAreSearchedFirstAndWritesLandOnTheTimeline)
{
    // "v" exists on both the with-object and the clip, so the value read back tells which scope
    // was searched first.
    ScriptObject* with = player.newScriptObject(0);
    with->setVariableByName("v", player.string("with"), 0);
    clipObject->setVariableByName("v", player.string("clip"), 0);
    player.global()->setVariableByName("g", player.string("global"), 0);
    enterWith({ with });
    EXPECT_EQ(read("v"), "with");
    EXPECT_EQ(read("g"), "global");
    // A name the with-object holds is written there; any other on the action's timeline.
    EXPECT_TRUE(player.setVariableByPath(clipObject, player.string("v"), player.string("new")));
    // "w" exists in no scope, so the write must create it on the clip, not on the innermost scope.
    EXPECT_TRUE(player.setVariableByPath(clipObject, player.string("w"), player.number(1)));
    EXPECT_EQ(player.text(player.member(with, "v")), "new");
    EXPECT_EQ(with->findVariableByName("w"), nullptr);
    EXPECT_NE(clipObject->findVariableByName("w"), nullptr);
    // A setter inherited by the with-object takes the write.
    ScriptObject* base = player.newScriptObject(0);
    // One empty function serves as getter and setter. It stores nothing, so the sign that it took
    // the write is that no "s" appears on the clip.
    ScriptObject* setter = player.newNativeFunction([](NativeCallInfo&) {}, 0);
    base->addProperty(player.rep("s"), player.object(setter), player.object(setter), 0);
    // The with-object has no "s" of its own; it is reached only through __proto__, so the search
    // for a place to write must follow prototypes.
    with->setVariableByName("__proto__", player.object(base), kVarDontEnum);
    EXPECT_TRUE(player.setVariableByPath(clipObject, player.string("s"), player.number(2)));
    EXPECT_EQ(clipObject->findVariableByName("s"), nullptr);
}

TEST_F(LegacyScopeChain, ADeadScopeIsSkippedAndTheChainStopsAtSixteen)
{
    ScriptObject* dead = player.newScriptObject(0);
    dead->setVariableByName("v", player.string("dead"), 0);
    clipObject->setVariableByName("v", player.string("clip"), 0);
    enterWith({ dead });
    // Cleared after it was pushed, so the scope is still in the chain but its object is dead.
    dead->clear();
    EXPECT_EQ(read("v"), "clip");
    // One slot more than the longest chain, for the null that ends it: a full chain of 16 puts
    // that null at index 16.
    ScriptObject* chain[CorePlayer::kMaxScopeChain + 1];
    // The dead scope keeps its slot and is replaced by the placeholder, so the count is still 3:
    // placeholder, clip, _global. Later scopes do not move up.
    EXPECT_EQ(player.buildScopeChain(clipObject, chain), 3);
    EXPECT_EQ(chain[0], player.scopePlaceholder());
    EXPECT_EQ(chain[3], nullptr);

    // With the 3 scopes already there this makes 23 pushes, of which the context keeps 16.
    for (int i = 0; i < 20; ++i)
        context.pushScope(player.newScriptObject(0));
    EXPECT_EQ(context.scopes().size(), 16u);
    EXPECT_EQ(player.buildScopeChain(clipObject, chain), 16);
    EXPECT_EQ(chain[16], nullptr);
}

TEST_F(LegacyScopeChain, AStartOtherThanTheActionTimelineTakesItsPlace)
{
    TestClip* other = root->addChild("other");
    ScriptObject* otherObject = player.timelineObject(other);
    otherObject->setVariableByName("v", player.string("other"), 0);
    clipObject->setVariableByName("v", player.string("clip"), 0);
    // The running context belongs to the clip, which has a "v" of its own. The lookup starts at
    // the other clip and must not return the clip's value.
    enterWith({ player.newScriptObject(0) });
    ScriptAtom value;
    ASSERT_TRUE(player.getVariableByPath(otherObject, player.string("v"), &value));
    EXPECT_EQ(player.text(value), "other");
    // Without a running context the chain is the start and _global.
    player.popActionContext();
    ScriptObject* chain[CorePlayer::kMaxScopeChain + 1];
    // The context was popped by the test itself, which is why the fixture's destructor checks
    // before popping.
    ASSERT_EQ(player.buildScopeChain(otherObject, chain), 2);
    EXPECT_EQ(chain[0], otherObject);
    EXPECT_EQ(chain[1], player.global());
}

TEST_F(LegacyScopeChain, PropertiesAndBoundTextFieldsTakeTheirOwnWrites)
{
    // The part before the colon names the clip, the part after it a property. The property takes
    // the write, so no variable called "_x" may appear on the clip.
    EXPECT_TRUE(player.setVariableByPath(player.timelineObject(root), player.string("a:_x"), player.number(5)));
    EXPECT_EQ(clipObject->findVariableByName("_x"), nullptr);
    // Scroll 5 of a bound field scrolls it to line index 4 and sets no variable.
    player.boundField = clipObject;
    EXPECT_TRUE(player.setVariableByPath(player.timelineObject(root), player.string("a.scroll"), player.number(5)));
    EXPECT_EQ(player.scrolled, (std::vector<std::pair<ScriptObject*, int32_t>> { { clipObject, 4 } }));
    EXPECT_TRUE(player.raisedErrors().empty());
    EXPECT_EQ(clipObject->findVariableByName("scroll"), nullptr);
}

TEST_F(LegacyScopeChain, FrameTargets)
{
    // Labels store a zero-based frame index, which is returned unchanged. A number in the target
    // text counts from one: "5" gives 4 and "a:3" gives 2, while "0" names no frame and fails.
    clip->labels = { { "intro", 7 } };
    root->labels = { { "start", 2 } };
    // A null timeline means that the target must not resolve; its frame value is then not
    // compared.
    struct Case {
        const char* label;
        ScriptThread* timeline;
        int32_t frame;
    };
    const Case cases[] = {
        { "5", root, 4 },
        { "start", root, 2 },
        { "a:intro", clip, 7 },
        { "a:3", clip, 2 },
        { "_root.a:intro", clip, 7 },
        { "a:missing", nullptr, 0 },
        { "nowhere:intro", nullptr, 0 },
        { "0", nullptr, 0 },
        { "a:0", nullptr, 0 },
    };
    for (const Case& c : cases) {
        // A value no case expects, so a lookup that succeeds without writing the frame is noticed.
        int32_t frame = -100;
        ScriptThread* timeline = player.resolveFrameTarget(c.label, root, &frame);
        EXPECT_EQ(timeline, c.timeline) << c.label;
        if (c.timeline)
            EXPECT_EQ(frame, c.frame) << c.label;
    }
}

TEST_F(LegacyScopeChain, AQueuedCallKeepsArgumentsParametersAndTheBody)
{
    ScriptFunctionDefinition definition;
    // Two named parameters, a and b, then a one-byte body.
    definition.code = { 2, 0, 'a', 0, 'b', 0, 1, 0, 0x07 };
    // Each push puts a node in front of the scope passed in, so the captured chain is the clip
    // first and then _global.
    definition.scope = ScriptScopeNode::push(&player, player.global(), nullptr);
    definition.scope = ScriptScopeNode::push(&player, clipObject, definition.scope);
    ScriptObject* function = player.newScriptFunction(definition);
    ScriptObject* receiver = player.newScriptObject(0);
    // The first argument has to be on top of the stack, so the values are pushed in reverse: 1
    // becomes "a", 2 becomes "b", and 3 has no parameter and shows up only in "arguments".
    for (double x : { 3.0, 2.0, 1.0 })
        player.operandStack().push(player.number(x));
    // The call takes its three arguments off the stack and queues the body. Its context is not
    // left current, as the checks below confirm.
    EXPECT_TRUE(player.callMethod(receiver, nullptr, ScriptAtom(), 3, false, function));
    EXPECT_EQ(player.operandStack().depth(), 0u);
    EXPECT_EQ(player.currentActionContext(), nullptr);
    ASSERT_EQ(player.actionQueue().size(), 1u);
    const ActionContext& queued = *player.actionQueue()[0].context;
    ASSERT_NE(queued.activation(), nullptr);
    EXPECT_EQ(player.text(player.member(queued.activation(), "a")), "1");
    EXPECT_EQ(player.text(player.member(queued.activation(), "b")), "2");
    ScriptObject* arguments = player.member(queued.activation(), "arguments").getObject();
    ASSERT_NE(arguments, nullptr);
    EXPECT_EQ(arguments->getLength(), 3);
    EXPECT_EQ(player.member(arguments, "callee").getObject(), function);
    EXPECT_EQ(player.member(queued.activation(), "this").getObject(), receiver);
    // No timeline was passed to the call, yet the target is the clip at the head of the captured
    // chain.
    EXPECT_EQ(queued.target, clip);
    // Scopes: the activation, then the captured chain.
    ASSERT_EQ(queued.scopes().size(), 3u);
    EXPECT_EQ(queued.scopes()[0]->referent(), queued.activation());
    EXPECT_EQ(queued.scopes()[1]->referent(), clipObject);
    ASSERT_EQ(queued.actions.blocks().size(), 1u);
    // The 8 header bytes (count, two names with terminators, body size) are stripped, which leaves
    // the single body byte.
    EXPECT_EQ(queued.actions.blocks()[0].code, (std::vector<uint8_t> { 0x07 }));
    // 1 marks a plain call; a construct call is queued with 2.
    EXPECT_EQ(queued.callKind, 1);
    player.endScriptCall();
}

TEST_F(LegacyScopeChain, RegistersTakeThisAndThePreloadsInOrder)
{
    // The register count includes register 0, which preloads do not use: 3 registers leave room
    // for two preloads. A preload that finds no room is dropped, so with 2 registers only "this"
    // is kept of the three asked for.
    struct Case {
        uint8_t registers;
        uint16_t flags;
        std::vector<const char*> expected; // register 1 onwards: "this", "root", "global", "arg", "-"
    };
    const Case cases[] = {
        { 3, kPreloadThis | kPreloadRoot, { "this", "root" } },
        { 4, kPreloadRoot | kPreloadGlobal, { "root", "global", "-" } },
        { 2, kPreloadThis | kPreloadRoot | kPreloadGlobal, { "this" } },
        { 1, kPreloadThis, {} },
        { 3, kPreloadParent, { "parent", "-" } },
    };
    for (const Case& c : cases) {
        ScriptFunctionDefinition definition;
        definition.hasRegisters = true;
        definition.code = registerFunctionCode(c.registers, c.flags, {});
        ScriptObject* function = player.newScriptFunction(definition);
        ScriptObject* receiver = player.newScriptObject(0);
        // The clip is passed as the timeline, so its level is both its root and its parent.
        player.callMethod(receiver, clip, ScriptAtom(), 0, false, function);
        // Contexts pile up in the queue over the cases; the newest is at the back.
        const ActionContext& queued = *player.actionQueue().back().context;
        ASSERT_EQ(queued.registerCount(), c.registers);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // Clip objects are held as clip references.
            ScriptObject* value = player.toScriptObject(queued.registerValue(static_cast<uint32_t>(i + 1)));
            // Root and parent are the same object here, so the expected name decides which of the
            // two words is reported.
            std::string what = value == receiver ? "this"
                : value == player.timelineObject(root) && std::string(c.expected[i]) == "parent" ? "parent"
                : value == player.timelineObject(root) ? "root"
                : value == player.global() ? "global"
                : "-";
            EXPECT_EQ(what, c.expected[i]) << int(c.registers) << " " << c.flags << " register " << i + 1;
        }
        // Without the this-preload flag the activation holds this.
        ScriptAtom stored = player.member(queued.activation(), "this");
        // The flag alone decides: in the case with one register the activation lacks "this" too,
        // although no register above 0 exists.
        EXPECT_EQ(stored.getObject() == receiver, !(c.flags & kPreloadThis)) << c.flags;
    }
    player.endScriptCall();
}

TEST_F(LegacyScopeChain, ParametersGoToRegistersOrNamesAndTruncatedCodeReadsZeros)
{
    ScriptFunctionDefinition definition;
    definition.hasRegisters = true;
    // Parameter one in register 2, parameter two by name "p", parameter three in register 9 (out of range).
    definition.code = { 3, 0, 3, 0, 0, 2, 0, 'p', 0, 9, 0, 0 };
    ScriptObject* function = player.newScriptFunction(definition);
    // Pushed in reverse, so that 10 is the first argument, 20 the second and 30 the third.
    for (double x : { 30.0, 20.0, 10.0 })
        player.operandStack().push(player.number(x));
    player.callMethod(player.newScriptObject(0), nullptr, ScriptAtom(), 3, false, function);
    const ActionContext& queued = *player.actionQueue().back().context;
    EXPECT_EQ(player.text(queued.registerValue(2)), "10");
    EXPECT_EQ(player.text(player.member(queued.activation(), "p")), "20");
    // With 3 registers the highest is 2, so register 9 receives nothing, but the third argument
    // can still be read by its index.
    EXPECT_EQ(queued.argument(2).getNumber(), 30);
    EXPECT_TRUE(queued.actions.blocks()[0].code.empty());

    // A header cut short: no parameters, no registers, an empty body.
    ScriptFunctionDefinition truncated;
    truncated.hasRegisters = true;
    // Even the two-byte parameter count is incomplete here.
    truncated.code = { 1 };
    player.callMethod(player.newScriptObject(0), nullptr, ScriptAtom(), 0, false, player.newScriptFunction(truncated));
    EXPECT_EQ(player.actionQueue().back().context->registerCount(), 0u);
    player.endScriptCall();
}

TEST_F(LegacyScopeChain, SuperLinksOnceMoreForEachPrototypeStep)
{
    ScriptObject* base = player.newScriptObject(0);
    ScriptObject* middle = player.newScriptObject(0);
    // The chain is instance, middle, base, and only base holds "m", so the method is found two
    // prototype steps up.
    middle->setVariableByName("__proto__", player.object(base), kVarDontEnum);
    ScriptObject* instance = player.newScriptObject(0);
    instance->setVariableByName("__proto__", player.object(middle), kVarDontEnum);
    ScriptFunctionDefinition definition;
    definition.code = { 0, 0, 0, 0 };
    base->setVariableByName("m", player.object(player.newScriptFunction(definition)), 0);
    player.callMethod(instance, nullptr, player.name("m"), 0, false, nullptr);
    ScriptObject* superObject = player.actionQueue().back().context->superObject();
    int links = 0;
    ScriptObject* object = superObject;
    // Walks from super towards the instance. The null check ends the loop if the links never get
    // there, and the comparison below then fails.
    while (object && object != instance) {
        object = object->link.getObject();
        ++links;
    }
    EXPECT_EQ(object, instance);
    EXPECT_EQ(links, 3); // this, and two prototype steps up to where m was found
    EXPECT_EQ(player.member(player.actionQueue().back().context->activation(), "super").getObject(), superObject);
    player.endScriptCall();
}

// Each queued call gives its context up again, so many queued calls never reach the depth guard.
TEST_F(LegacyScopeChain, QueuedCallsDoNotDeepenTheContextStack)
{
    ScriptFunctionDefinition definition;
    definition.code = { 0, 0, 0, 0 };
    ScriptObject* function = player.newScriptFunction(definition);
    // The loop never drains the queue, so all 300 contexts exist at the same time while the depth
    // stays 0.
    for (int i = 0; i < 300; ++i)
        EXPECT_TRUE(player.callMethod(nullptr, nullptr, ScriptAtom(), 0, false, function)) << i;
    EXPECT_EQ(player.actionQueue().size(), 300u);
    EXPECT_EQ(player.actionContextDepth(), 0u);
    EXPECT_FALSE(player.scriptAborted());
    EXPECT_TRUE(player.debuggerEvents().empty());
    // A construct call pushes the new object; a plain call pushes nothing.
    player.callMethod(nullptr, nullptr, ScriptAtom(), 0, true, function);
    // The new object is on the stack although the body has only been queued.
    EXPECT_EQ(player.operandStack().depth(), 1u);
    player.operandStack().pop();
    EXPECT_EQ(player.actionQueue().back().context->callKind, 2);
    player.endScriptCall();
}

TEST_F(LegacyScopeChain, ANameWithoutThisIsFoundThroughTheTargetScope)
{
    // Returns its own "this", which shows the object the call was bound to. A native function runs
    // at once, so its result is on the stack when callMethod returns.
    ScriptObject* function = player.newNativeFunction([](NativeCallInfo& call) { call.result = call.thisValue; }, 0);
    clipObject->setVariableByName("f", player.object(function), 0);
    player.callMethod(nullptr, clip, player.name("f"), 0, false, nullptr);
    ASSERT_EQ(player.operandStack().depth(), 1u);
    // The clip that holds "f" became "this", though the call named no receiver. The result goes
    // through toScriptObject because clips are held as clip references.
    EXPECT_EQ(player.toScriptObject(player.operandStack().pop()), clipObject);
    // A name found nowhere pushes undefined.
    player.callMethod(nullptr, clip, player.name("missing"), 0, false, nullptr);
    // Found or not, the call leaves exactly one value, so a caller can pop a result in both cases.
    ASSERT_EQ(player.operandStack().depth(), 1u);
    EXPECT_EQ(player.operandStack().pop().getType(), kTypeUndefined);
}
