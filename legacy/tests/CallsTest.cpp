/*
 * Checks how the player calls functions: arguments are taken from the operand stack, native
 * functions run at once and leave their result there, and script functions are put on the action
 * queue. The return value tells the two apart, false for a call already finished and true for a
 * queued one. The natives used here report through globals, which outlive a single test.
 */
#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

using namespace legacytest;

namespace {

// Starts at -1 so that a native that never ran differs from one called with no arguments.
int g_argc = -1;
double g_firstArgument = 0;
int g_depth = 0;

// Returns its argument count, so the value left on the stack also proves which count the call
// used. The first argument is read only when there is one.
void recordArguments(NativeCallInfo& call)
{
    g_argc = call.argc;
    g_firstArgument = call.argc ? call.args[0].getNumber() : -1;
    call.result.initInt(call.argc, call.player);
}

// Calls itself through the player until the player refuses.
void recurse(NativeCallInfo& call)
{
    // Counted on entry, so a call the player refuses does not add to the depth.
    ++g_depth;
    call.player->callMethod(nullptr, nullptr, ScriptAtom(), 0, false, call.function);
}

} // namespace

TEST(LegacyCalls, NativeCallsPopTheirArgumentsAndPushTheResult)
{
    TestPlayer player;
    ScriptObject* function = player.newNativeFunction(recordArguments, 3);
    GlimtScriptStack& stack = player.operandStack();
    stack.push(player.number(2)); // second argument is pushed first
    stack.push(player.number(1));
    EXPECT_FALSE(player.callMethod(nullptr, nullptr, ScriptAtom(), 2, false, function));
    EXPECT_EQ(g_argc, 2);
    EXPECT_EQ(g_firstArgument, 1);
    // Two arguments went in and one value is left, so the call removed both before pushing its
    // result.
    ASSERT_EQ(stack.depth(), 1u);
    EXPECT_EQ(stack.pop().getNumber(), 2);

    // More arguments than the stack holds: only those present are used.
    stack.push(player.number(9));
    // Claims five arguments with one on the stack; the count is cut to 1 instead of reading below
    // the bottom.
    player.callMethod(nullptr, nullptr, ScriptAtom(), 5, false, function);
    EXPECT_EQ(g_argc, 1);
    EXPECT_EQ(stack.depth(), 1u);
    stack.clear();
}

TEST(LegacyCalls, MethodsAreFoundByNameThroughPrototypes)
{
    TestPlayer player;
    ScriptObject* prototype = player.newScriptObject(0);
    prototype->setVariableByName("m", player.object(player.newNativeFunction(recordArguments, 0)), 0);
    ScriptObject* object = player.newScriptObject(0);
    object->setVariableByName("__proto__", player.object(prototype), 0);
    EXPECT_FALSE(player.callMethodByName(object, "m", 0));
    EXPECT_EQ(player.operandStack().pop().getNumber(), 0);
    // A missing method pops the arguments and pushes undefined.
    player.operandStack().push(player.number(1));
    EXPECT_FALSE(player.callMethodByName(object, "absent", 1));
    // The depth is 1 both before and after, so the type check that follows is what shows the
    // argument was replaced.
    ASSERT_EQ(player.operandStack().depth(), 1u);
    EXPECT_EQ(player.operandStack().pop().getType(), kTypeUndefined);
}

TEST(LegacyCalls, LegacyFunctionsAreQueuedNotRun)
{
    TestPlayer player(7);
    ScriptObject* function = player.newScriptFunction();
    ScriptObject* prototype = player.newScriptObject(0);
    function->setVariableByName("prototype", player.object(prototype), 0);
    GlimtScriptStack& stack = player.operandStack();
    stack.push(player.number(1));
    EXPECT_TRUE(player.callMethod(nullptr, nullptr, ScriptAtom(), 1, false, function));
    EXPECT_EQ(stack.depth(), 0u); // a plain call pushes nothing
    ASSERT_EQ(player.actionQueue().size(), 1u);
    // The argument has left the stack and now belongs to the queued entry.
    EXPECT_EQ(player.actionQueue()[0].argc, 1);

    // A construct call pushes the new object, whose prototype is the function's.
    ScriptObject* holder = player.newScriptObject(0);
    holder->setVariableByName("Ctor", player.object(function), 0);
    // No function is passed, so it is looked up by name on the holder.
    EXPECT_TRUE(player.callMethod(holder, nullptr, player.name("Ctor"), 0, true, nullptr));
    ASSERT_EQ(stack.depth(), 1u);
    ScriptObject* made = stack.pop().getObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getPrototype(), prototype);
    EXPECT_NE(made->findVariableByName("__constructor__"), nullptr);
    EXPECT_EQ(made->findVariableByName("constructor"), nullptr); // version 7 and above
    // Both queued calls, the plain one and the construct one, are gone after this.
    player.endScriptCall();
    EXPECT_TRUE(player.actionQueue().empty());
}

TEST(LegacyCalls, RunawayRecursionStopsAtTheLimit)
{
    TestPlayer player;
    // The counter is global and has to be reset for the exact comparison below.
    g_depth = 0;
    ScriptObject* function = player.newNativeFunction(recurse, 0);
    player.callMethod(nullptr, nullptr, ScriptAtom(), 0, false, function);
    // The 256th nested call still runs; the next is refused, which sets the abort flag and unwinds
    // the chain.
    EXPECT_EQ(g_depth, 256);
    EXPECT_TRUE(player.scriptAborted());
    ASSERT_FALSE(player.debuggerEvents().empty());
    EXPECT_EQ(player.debuggerEvents().back(), kDebuggerEventRecursion);
    // Once aborted, calls return at once.
    int before = g_depth;
    player.callMethod(nullptr, nullptr, ScriptAtom(), 0, false, function);
    EXPECT_EQ(g_depth, before);
}
