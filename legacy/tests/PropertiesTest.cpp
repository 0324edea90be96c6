/*
 * Exercises the property records behind script variables: watch callbacks, getter and setter
 * pairs, and how stores, deletions and length changes run through them. A test registers native
 * callbacks and then stores by name, which makes the object call the watch or the setter; the
 * logging callbacks write what they saw into the global g_log. Tests that read g_log reset it
 * first, because it outlives a test. Some rules depend on the content version, so several players
 * are given one explicitly.
 */
#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

using namespace legacytest;

namespace {

// What the natives below see; one test at a time uses them.
struct CallLog {
    int watchCalls = 0;
    int setterCalls = 0;
    // The peak of nesting, which tells real recursion from calls made one after another.
    int maxNesting = 0;
    int nesting = 0;
    ScriptAtom lastOldValue;
    ScriptAtom lastName;
    ScriptAtom replacement;
    bool replace = false;
};
CallLog g_log;

// A watch callback: arguments name, old value, new value, user data.
void watchCallback(NativeCallInfo& call)
{
    ++g_log.watchCalls;
    g_log.lastName = call.args[0];
    g_log.lastOldValue = call.args[1];
    // The callback's result is what gets stored. A separate flag picks the replacement, so that
    // undefined can be a replacement too.
    call.result = g_log.replace ? g_log.replacement : call.args[2];
}

// A watch that removes the clip whose object it watches.
void detachingWatch(NativeCallInfo& call)
{
    // The cast holds because the test that uses this callback watches a clip's timeline object; on
    // a plain script object it would be invalid.
    if (ScriptObject* self = call.player->toScriptObject(call.thisValue))
        static_cast<ScriptClipObject*>(self)->detach(true);
    // The new value is handed on as usual, so a store that fails does so because of the detach and
    // not because of this result.
    call.result = call.args[2];
}

// A setter that stores into its own variable again, as a careless script does.
void reenteringSetter(NativeCallInfo& call)
{
    ++g_log.setterCalls;
    // Counted up before the inner store and down after it, so nesting equals the number of setter
    // calls on the stack.
    ++g_log.nesting;
    g_log.maxNesting = std::max(g_log.maxNesting, g_log.nesting);
    ScriptObject* self = call.thisValue.getObject();
    self->setVariableByName("prop", call.args[0], 0);
    --g_log.nesting;
}

// Serves where a property needs a function but its result doesn't matter.
void nothing(NativeCallInfo&) { }

ScriptAtom function(TestPlayer& player, void (*callback)(NativeCallInfo&))
{
    return player.object(player.newNativeFunction(callback, 0));
}

} // namespace

TEST(LegacyProperties, WatchReplacesTheStoredValue)
{
    g_log = CallLog();
    TestPlayer player;
    ScriptObject* object = player.newScriptObject(0);
    // Stored before the watch exists, so this store isn't counted and 1 becomes the old value that
    // the callback reports.
    object->setVariableByName("x", intAtom(player, 1), 0);
    ASSERT_TRUE(object->watch(player.rep("x"), function(player, watchCallback), ScriptAtom(), CaseRule::Sensitive));
    g_log.replace = true;
    g_log.replacement = intAtom(player, 42);
    object->setVariableByName("x", intAtom(player, 2), 0);
    EXPECT_EQ(g_log.watchCalls, 1);
    EXPECT_EQ(g_log.lastOldValue.getNumber(), 1);
    EXPECT_EQ(g_log.lastName.getStringRep(), player.rep("x"));
    EXPECT_EQ(object->findVariableByName("x")->value.getNumber(), 42);
    // A callback that returns nothing stores undefined.
    g_log.replacement = ScriptAtom();
    object->setVariableByName("x", intAtom(player, 3), 0);
    EXPECT_EQ(object->findVariableByName("x")->value.getType(), kTypeUndefined);
    // Calling the watch must leave nothing behind on the operand stack.
    EXPECT_EQ(player.operandStack().depth(), 0u);
}

TEST(LegacyProperties, WatchOfANewVariableSeesTheInheritedValue)
{
    g_log = CallLog();
    TestPlayer player;
    ScriptObject* prototype = player.newScriptObject(0);
    prototype->setVariableByName("y", intAtom(player, 9), 0);
    ScriptObject* object = player.newScriptObject(0);
    object->setVariableByName("__proto__", player.object(prototype), 0);
    // The object has no variable y of its own yet. The old value is therefore looked up through
    // __proto__ and comes out as 9, while the store makes an own y and the prototype is not
    // written.
    ASSERT_TRUE(object->watch(player.rep("y"), function(player, watchCallback), ScriptAtom(), CaseRule::Sensitive));
    object->setVariableByName("y", intAtom(player, 1), 0);
    EXPECT_EQ(g_log.watchCalls, 1);
    EXPECT_EQ(g_log.lastOldValue.getNumber(), 9);
    EXPECT_EQ(object->findVariableByName("y")->value.getNumber(), 1);
}

TEST(LegacyProperties, UnwatchKeepsARecordWithAGetter)
{
    TestPlayer player;
    ScriptObject* object = player.newScriptObject(0);
    ScriptAtom getter = function(player, nothing);
    // A null setter is accepted and makes a pair with just a getter.
    ASSERT_TRUE(object->addProperty(player.rep("p"), getter, ScriptAtom {kNullWord}, 0));
    ASSERT_TRUE(object->watch(player.rep("p"), function(player, watchCallback), ScriptAtom(), CaseRule::Sensitive));
    // The record also holds a getter, so unwatch refuses and the watch stays. For q, where the
    // watch is all the record holds, unwatch succeeds and the record goes away.
    EXPECT_FALSE(object->unwatch(player.rep("p")));
    EXPECT_NE(object->findPropertyRecord(player.rep("p"))->watch.getType(), kTypeUndefined);
    ASSERT_TRUE(object->watch(player.rep("q"), function(player, watchCallback), ScriptAtom(), CaseRule::Sensitive));
    EXPECT_TRUE(object->unwatch(player.rep("q")));
    EXPECT_EQ(object->findPropertyRecord(player.rep("q")), nullptr);
}

TEST(LegacyProperties, AddPropertyChecksItsFunctions)
{
    TestPlayer player;
    ScriptObject* object = player.newScriptObject(0);
    ScriptAtom getter = function(player, nothing);
    // A setter has to be a function or null, a getter has to be a function, and the name must not
    // be empty. The refused attempts must not stop the valid one for the same name afterwards.
    EXPECT_FALSE(object->addProperty(player.rep("p"), getter, intAtom(player, 1), 0));
    EXPECT_FALSE(object->addProperty(player.rep("p"), intAtom(player, 1), ScriptAtom {kNullWord}, 0));
    EXPECT_FALSE(object->addProperty(player.emptyName(), getter, ScriptAtom {kNullWord}, 0));
    EXPECT_TRUE(object->addProperty(player.rep("p"), getter, function(player, nothing), 0));
    EXPECT_TRUE(object->findVariableByName("p")->getFlags() & kVarHasProperty);
    // Adding a pair marks the object as well as the variable.
    EXPECT_TRUE(object->flags & 1);
}

TEST(LegacyProperties, SetterRecursionIsBoundedByVersion)
{
    struct Case {
        int version;
        int calls;
    };
    // Below version 7 a busy record is not entered again; from 7 on, depth 0 to 64 may call.
    const Case cases[] = { { 6, 1 }, { 7, 65 }, { 10, 65 } };
    for (const Case& c : cases) {
        g_log = CallLog();
        TestPlayer player(c.version);
        ScriptObject* object = player.newScriptObject(0);
        ASSERT_TRUE(object->addProperty(player.rep("prop"), function(player, nothing),
            function(player, reenteringSetter), 0));
        object->setVariableByName("prop", intAtom(player, 1), 0);
        // The setter stores once per call, so the calls form a single chain and their count equals
        // the deepest nesting. In version 6 the inner store finds the record busy, which leaves 1
        // call.
        EXPECT_EQ(g_log.setterCalls, c.calls) << c.version;
        EXPECT_EQ(g_log.maxNesting, c.calls) << c.version;
        // Reaching the bound ends the recursion quietly: the stack is balanced and the script is
        // not aborted.
        EXPECT_EQ(player.operandStack().depth(), 0u);
        EXPECT_FALSE(player.scriptAborted());
    }
}

TEST(LegacyProperties, InheritedSetterRunsWithoutAnOwnVariable)
{
    g_log = CallLog();
    TestPlayer player;
    ScriptObject* prototype = player.newScriptObject(0);
    ASSERT_TRUE(prototype->addProperty(player.rep("prop"), function(player, nothing),
        function(player, reenteringSetter), 0));
    ScriptObject* object = player.newScriptObject(0);
    object->setVariableByName("__proto__", player.object(prototype), 0);
    object->setVariableByName("prop", intAtom(player, 5), 0);
    // The setter's own store reaches the inherited setter again, up to the depth bound; a store
    // through a prototype's record never makes an own variable.
    EXPECT_EQ(g_log.setterCalls, 65);
    EXPECT_EQ(object->findVariableByName("prop"), nullptr);
}

TEST(LegacyProperties, DeletingKeepsTheGetterSetterPair)
{
    TestPlayer player;
    ScriptObject* object = player.newScriptObject(0);
    ASSERT_TRUE(object->addProperty(player.rep("p"), function(player, nothing), function(player, nothing), 0));
    // Deletion takes the variable but leaves its record, so the store below makes a variable that
    // is tied to the pair again.
    ASSERT_TRUE(object->deleteVariable(player.rep("p")));
    ASSERT_NE(object->findPropertyRecord(player.rep("p")), nullptr);
    object->setVariableByName("p", intAtom(player, 1), 0);
    EXPECT_TRUE(object->findVariableByName("p")->getFlags() & kVarHasProperty);
}

TEST(LegacyProperties, NewerPairsDissolveWhenOlderContentWrites)
{
    TestPlayer player(10);
    ScriptObject* object = player.newScriptObject(0);
    ASSERT_TRUE(object->addProperty(player.rep("p"), function(player, nothing), function(player, nothing), kVarVersion8));
    // The pair was added with kVarVersion8 under version 10. A store made as version 7 dissolves
    // it: the record remains without its getter, the variable loses its property flag, and 3 is
    // kept as a plain value.
    player.setContentVersion(7);
    object->setVariableByName("p", intAtom(player, 3), 0);
    ScriptPropertyRecord* record = object->findPropertyRecord(player.rep("p"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getter.getType(), kTypeUndefined);
    EXPECT_FALSE(object->findVariableByName("p")->getFlags() & kVarHasProperty);
    EXPECT_EQ(object->findVariableByName("p")->value.getNumber(), 3);
}

TEST(LegacyProperties, WatchOfLengthSeesArrayResizes)
{
    g_log = CallLog();
    TestPlayer player;
    ScriptObject* array = player.newScriptArray(0);
    ASSERT_TRUE(array->watch(player.rep("length"), function(player, watchCallback), ScriptAtom(), CaseRule::Sensitive));
    // The push moves the length from 0 to 1, and that implicit store has to reach the watch
    // exactly once.
    array->pushElement(intAtom(player, 1), 0);
    EXPECT_EQ(g_log.watchCalls, 1);
    EXPECT_EQ(array->getLength(), 1);
}

// A watch on length that removes the clip fails the resize; the engine goes on.
TEST(LegacyProperties, WatchOfLengthThatRemovesTheClipFailsTheStore)
{
    TestPlayer player;
    TestClip* root = player.addLevel(0);
    TestClip* clip = root->addChild("list");
    ScriptObject* object = player.timelineObject(clip);
    // Here length is an ordinary variable of the clip's object, not an array's, and setLength
    // still runs its watch.
    object->setVariableByName("length", intAtom(player, 3), kVarDontEnum);
    ASSERT_TRUE(object->watch(player.rep("length"), function(player, detachingWatch), ScriptAtom(), CaseRule::Sensitive));
    object->setLength(7, false);
    EXPECT_EQ(object->getTimeline(), nullptr);
    // The callback returned 7, but the clip was gone by then, so the earlier 3 stays.
    EXPECT_EQ(object->getLength(), 3);
}
