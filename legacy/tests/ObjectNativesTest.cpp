/*
 * Checks the native methods of script objects by calling them through the objectNatives table with
 * a numeric id, a this value and an argument list. The Object constructor test goes through the
 * global member instead. recordCall serves as the callee: it leaves its evidence as variables on
 * the object it was called on, and a test reads them back with player.member. The fixture holds
 * the player, and its helpers wrap the player's invoke and build listener objects. Tests of apply
 * also check that the operand stack ends at depth 0.
 */
#include "legacy/natives/NativeTable.h"

#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

using namespace legacytest;

namespace {

// Records each call it receives on its this object, so that listeners can be told apart.
void recordCall(NativeCallInfo& call)
{
    // A this value that holds no object has no place for a count, so the call ends early and
    // leaves call.result untouched.
    ScriptObject* self = call.thisValue.getObject();
    if (!self)
        return;
    CorePlayer* player = call.player;
    // The first call finds no "calls" variable, starts from 0 and stores 1. An object that was not
    // called therefore has "calls" undefined rather than 0, which the broadcast test relies on.
    ScriptAtom count = player->newNumberAtom(player->toNumber(self->findVariableByName("calls")
            ? self->findVariableByName("calls")->value
            : player->newNumberAtom(0)) + 1);
    self->setVariableByName("calls", count, 0);
    // Without arguments "last" keeps its earlier value, so a stale "last" beside a higher "calls"
    // means that a call arrived empty.
    if (call.argc >= 1)
        self->setVariableByName("last", call.args[0], 0);
    // A listener flagged to leave removes the first element of the list it was called from.
    if (ScriptVariable* leave = self->findVariableByName("leaveFrom")) {
        ScriptObject* list = leave->value.getObject();
        // Shifting by -1 moves the elements down one place: with first, second and third in the
        // list, second lands at index 0.
        list->shiftElements(-1);
    }
    // Handing back the this value lets a test identify the receiver from the result alone.
    call.result = call.thisValue;
}

// The test framework builds a new fixture for each test, so objects and classes made in one test
// do not reach the next.
struct ObjectFixture : ::testing::Test {
    TestPlayer player { 8 };
    ObjectFixture() { player.installPrimitiveClasses(); }
    // Runs the method that id selects in objectNatives, with self as its this value. The argument
    // list is taken by value and moved on, so callers can pass a braced list.
    ScriptAtom objectMethod(int64_t id, const ScriptAtom& self, std::vector<ScriptAtom> args = {}, bool construct = false)
    {
        return player.invoke(objectNatives, id, self, std::move(args), construct);
    }
    // Makes a fresh object whose onEvent is recordCall, so a broadcast of "onEvent" is counted on
    // the listener itself.
    ScriptObject* listener()
    {
        ScriptObject* object = player.newScriptObject(0);
        ScriptAtom method;
        method.initObject(player.newNativeFunction(recordCall, 0));
        object->setVariableByName("onEvent", method, 0);
        return object;
    }
};

} // namespace

using LegacyObjectNatives = ObjectFixture;

TEST_F(LegacyObjectNatives, ToStringAndOwnProperties)
{
    ScriptObject* base = player.newScriptObject(0);
    base->setVariableByName("inherited", player.number(1), 0);
    ScriptObject* object = player.newScriptObject(0);
    // Setting __proto__ as a variable puts base above object, so "inherited" can be reached from
    // object without belonging to it.
    object->setVariableByName("__proto__", player.object(base), kVarDontEnum);
    object->setVariableByName("own", player.number(2), 0);
    object->setVariableByName("hidden", player.number(3), kVarDontEnum);
    ScriptAtom self = player.object(object);
    EXPECT_EQ(player.text(objectMethod(4, self)), "[object Object]");
    // The same id gives another text for a function, so the result depends on the kind of object.
    EXPECT_EQ(player.text(objectMethod(4, player.member(player.global(), "Object"))), "[type Function]");
    EXPECT_EQ(objectMethod(3, self).getObject(), object);
    struct Case {
        int64_t id;
        const char* name;
        bool expected;
    };
    // Id 5 accepts a variable of the object itself even when it is hidden; id 7 also requires that
    // it can be enumerated. "hidden" is the name that separates the two, and both refuse
    // "inherited".
    const Case cases[] = {
        { 5, "own", true }, { 5, "hidden", true }, { 5, "inherited", false }, { 5, "none", false },
        { 7, "own", true }, { 7, "hidden", false }, { 7, "inherited", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(objectMethod(c.id, self, { player.string(c.name) }).isTrue(), c.expected) << c.id << c.name;
    // Id 6 asks whether the this value lies on the prototype chain of the argument. An object is
    // not on its own chain, and a number gives false.
    EXPECT_TRUE(objectMethod(6, player.object(base), { self }).isTrue());
    EXPECT_FALSE(objectMethod(6, self, { self }).isTrue());
    EXPECT_FALSE(objectMethod(6, self, { player.number(1) }).isTrue());
}

TEST_F(LegacyObjectNatives, ObjectConstructor)
{
    ScriptObject* global = player.global();
    ScriptObject* fresh = player.callMember(global, "Object", {}).getObject();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->kind, kKindObject);
    // A primitive argument is wrapped in an object of its own kind. The number is passed in a
    // plain call and the string in a constructing one.
    ScriptObject* number = player.callMember(global, "Object", { player.number(5) }).getObject();
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->kind, kKindNumber);
    ScriptObject* string = player.callMember(global, "Object", { player.string("a") }, true).getObject();
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(string->kind, kKindString);
    ScriptObject* constructed = player.callMember(global, "Object", {}, true).getObject();
    ASSERT_NE(constructed, nullptr);
    EXPECT_EQ(constructed->getPrototype(), player.member(player.member(global, "Object").getObject(), "prototype").getObject());
}

TEST_F(LegacyObjectNatives, WatchAndAddProperty)
{
    ScriptObject* object = player.newScriptObject(0);
    ScriptAtom callback;
    callback.initObject(player.newNativeFunction(recordCall, 0));
    // A name without a callback is refused, so the watch on "x" begins with the next call.
    EXPECT_FALSE(objectMethod(0, player.object(object), { player.string("x") }).isTrue());
    EXPECT_TRUE(objectMethod(0, player.object(object), { player.string("x"), callback }).isTrue());
    // The first removal ends the watch; the second finds none and gives false.
    EXPECT_TRUE(objectMethod(1, player.object(object), { player.string("x") }).isTrue());
    EXPECT_FALSE(objectMethod(1, player.object(object), { player.string("x") }).isTrue());
    // One function after the name is not enough for id 2. The property record exists after the
    // call that passes two.
    EXPECT_FALSE(objectMethod(2, player.object(object), { player.string("p"), callback }).isTrue());
    EXPECT_TRUE(objectMethod(2, player.object(object), { player.string("p"), callback, callback }).isTrue());
    EXPECT_NE(object->findPropertyRecord(player.rep("p")), nullptr);
}

TEST_F(LegacyObjectNatives, CallAndApply)
{
    ScriptAtom function;
    function.initObject(player.newNativeFunction(recordCall, 0));
    ScriptObject* receiver = player.newScriptObject(0);
    // The first argument becomes the this value and the rest move up, so 7 arrives as args[0].
    EXPECT_EQ(objectMethod(10, function, { player.object(receiver), player.number(7) }).getObject(), receiver);
    EXPECT_EQ(player.member(receiver, "last").getNumber(), 7);
    // No receiver: _global.
    EXPECT_EQ(objectMethod(10, function).getObject(), player.global());
    ScriptObject* list = player.newScriptArray(0);
    list->pushElement(player.string("first"), 0);
    objectMethod(11, function, { player.object(receiver), player.object(list) });
    EXPECT_EQ(player.text(player.member(receiver, "last")), "first");
    // A second argument that is no object passes nothing.
    objectMethod(11, function, { player.object(receiver), player.number(3) });
    // One call and two applies make 3. The call without a receiver was counted on _global instead.
    EXPECT_EQ(player.member(receiver, "calls").getNumber(), 3);
    EXPECT_EQ(player.text(player.member(receiver, "last")), "first");
    // On a non-function nothing happens.
    EXPECT_EQ(objectMethod(10, player.object(receiver), { player.object(receiver) }).getType(), kTypeUndefined);
    EXPECT_EQ(player.operandStack().depth(), 0u);
}

TEST_F(LegacyObjectNatives, BroadcastCopiesTheListFromVersion7)
{
    for (int version : { 6, 7 }) {
        player.setContentVersion(version);
        ScriptObject* source = player.newScriptObject(0);
        ScriptObject* list = player.newScriptArray(0);
        source->setVariableByName("_listeners", player.object(list), 0);
        // New listeners for each version keep the counts of the version 6 pass out of the version
        // 7 pass.
        ScriptObject* first = listener();
        ScriptObject* second = listener();
        ScriptObject* third = listener();
        first->setVariableByName("leaveFrom", player.object(list), 0);
        for (ScriptObject* l : { first, second, third })
            list->pushElement(player.object(l), 0);
        // From version 7 the walk uses a copy, so the removal made by first does not disturb it
        // and all three listeners are called.
        EXPECT_TRUE(objectMethod(12, player.object(source), { player.string("onEvent"), player.number(1) }).isTrue());
        EXPECT_EQ(player.member(first, "calls").getNumber(), 1) << version;
        // Version 6 reads the list live: removing the first shifts the second into the slot already passed.
        EXPECT_EQ(player.member(second, "calls").getType(), version >= 7 ? kTypeInteger : kTypeUndefined) << version;
        EXPECT_EQ(player.member(third, "calls").getNumber(), 1) << version;
    }
    // Without a _listeners variable the result is undefined, not false.
    ScriptObject* empty = player.newScriptObject(0);
    EXPECT_EQ(objectMethod(12, player.object(empty), { player.string("onEvent") }).getType(), kTypeUndefined);
}

TEST_F(LegacyObjectNatives, RegisterClassNeedsAFunction)
{
    ScriptAtom function;
    function.initObject(player.newScriptFunction());
    ScriptAtom self = player.object(player.newScriptObject(0));
    EXPECT_TRUE(objectMethod(8, self, { player.string("Ball"), function }).isTrue());
    EXPECT_EQ(player.registeredClass("Ball"), function.getObject());
    // A missing function gives undefined, which tells a refused registration from a successful
    // one.
    EXPECT_EQ(objectMethod(8, self, { player.string("Ball") }).getType(), kTypeUndefined);
}

// A length set far beyond the elements does not make apply push, or broadcastMessage walk, that many.
TEST_F(LegacyObjectNatives, ApplyAndBroadcastVisitTheElementsPresent)
{
    ScriptAtom function;
    function.initObject(player.newNativeFunction(recordCall, 0));
    ScriptObject* receiver = player.newScriptObject(0);
    ScriptObject* arguments = player.newScriptArray(0);
    arguments->pushElement(player.string("only"), 0);
    // The list now claims two billion elements but holds one, so a loop that trusted the length
    // would show up at once in time and stack use.
    arguments->setVariableByName("length", player.number(2000000000), 0);
    objectMethod(11, function, { player.object(receiver), player.object(arguments) });
    EXPECT_EQ(player.text(player.member(receiver, "last")), "only");
    EXPECT_EQ(player.operandStack().depth(), 0u);
    // Both ways of walking the list are covered: live in version 6, copied in version 7.
    for (int version : { 6, 7 }) {
        player.setContentVersion(version);
        ScriptObject* source = player.newScriptObject(0);
        ScriptObject* list = player.newScriptArray(0);
        ScriptObject* only = listener();
        list->pushElement(player.object(only), 0);
        list->setVariableByName("length", player.number(2000000000), 0);
        source->setVariableByName("_listeners", player.object(list), 0);
        EXPECT_TRUE(objectMethod(12, player.object(source), { player.string("onEvent") }).isTrue()) << version;
        EXPECT_EQ(player.member(only, "calls").getNumber(), 1) << version;
    }
}
