/*
 * Checks the table that maps a class number to a native handler, and the script functions built
 * from it. The fixture tests go the way a script does: ASnative or ASconstructor on the global
 * object takes a class number and a method id and gives a function, which callFunction then runs.
 * The table tests skip that step and invoke a row's handler directly with a method id. Both ways
 * end in the same player, whose raised errors, operand stack and flags are read afterwards, so the
 * order of calls within a test matters.
 */
#include "legacy/natives/NativeTable.h"

#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

#include <set>

using namespace legacytest;

namespace {

// Each test gets its own fixture, so errors and cached classes never carry over. The player must
// stay declared before global, whose initialiser calls it. Version 8 lies between the prefixes 6
// and 10 used below, so both a visible and a hidden member can be tested.
struct LegacyNativeFunctions : ::testing::Test {
    TestPlayer player { 8 };
    ScriptObject* global = player.global();

    // Passes the arguments through unchanged, so a test can also give too few or too many. A
    // refused pair comes back as undefined; tests that take getObject() of the result at once rely
    // on a pair that exists.
    ScriptAtom asNative(std::vector<ScriptAtom> args)
    {
        return player.callFunction(player.member(global, "ASnative").getObject(), global, args);
    }
    ScriptAtom asConstructor(double classNumber, double id)
    {
        return player.callFunction(player.member(global, "ASconstructor").getObject(), global,
            { player.number(classNumber), player.number(id) });
    }
    // Keeps the low 16 bits only. A missing variable gives 0xFFFFFFFF, which no masked value can
    // equal, so an equality check tells it from a variable with flags 0.
    uint32_t flagsOf(ScriptObject* object, const char* name)
    {
        ScriptVariable* entry = object->findVariableByName(name);
        return entry ? entry->getFlags() & 0xFFFF : 0xFFFFFFFF;
    }
    // The native data pointer of these functions holds the method id itself, so it is converted
    // back to an integer and never dereferenced. The atom must hold an object.
    int64_t methodIdOf(const ScriptAtom& function)
    {
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(function.getObject()->nativeData()));
    }
};

} // namespace

TEST(LegacyNativeTable, SixtyEightUniqueClassNumbers)
{
    // The set drops repeats: 68 rows with one number used twice would leave 67 entries.
    std::set<uint64_t> numbers;
    for (const NativeClassRow& row : kNativeClassTable) {
        EXPECT_NE(row.handler, nullptr) << row.classNumber;
        numbers.insert(row.classNumber);
    }
    EXPECT_EQ(numbers.size(), 68u);
    // The result is an index into the table, where 0 is a valid row, so absence is -1 and presence
    // is tested with >= 0.
    EXPECT_EQ(findNativeClassRow(0), -1);
    EXPECT_GE(findNativeClassRow(2401), 0);
}

TEST_F(LegacyNativeFunctions, ASnativeNeedsTwoArgumentsAndAKnownClass)
{
    EXPECT_EQ(asNative({ player.number(101) }).getType(), kTypeUndefined);
    EXPECT_EQ(asNative({ player.number(101), player.number(3), player.number(0) }).getType(), kTypeUndefined);
    EXPECT_EQ(asNative({ player.number(-5), player.number(2) }).getType(), kTypeUndefined); // class 0
    // 8589934592 does not fit in 32 bits and its low 32 bits are zero, so cutting it down would
    // give class 0, which has no row.
    EXPECT_EQ(asNative({ player.number(4294967296.0 * 2), player.number(2) }).getType(), kTypeUndefined);
    // Taken before the two lookups, so the later comparison shows that they added no cache entry.
    size_t cached = player.nativeClassCacheSize();
    ScriptAtom first = asNative({ player.number(101), player.number(9) });
    ScriptAtom second = asNative({ player.number(101), player.number(9) });
    ASSERT_TRUE(first.getObject() && second.getObject());
    // The same pair gives a new function object each time, so natives are compared by method id
    // and not by object identity.
    EXPECT_NE(first.getObject(), second.getObject());
    EXPECT_TRUE(first.getObject()->isFunction());
    EXPECT_EQ(methodIdOf(first), 9);
    // A plain native function has no prototype object; class 101 was cached when _global was built.
    EXPECT_EQ(player.member(first.getObject(), "prototype").getType(), kTypeUndefined);
    EXPECT_EQ(player.nativeClassCacheSize(), cached);
    // Its __proto__ is Function.prototype, visible from content version 6 on.
    ScriptAtom functionPrototype = player.member(player.member(global, "Function").getObject(), "prototype");
    EXPECT_EQ(first.getObject()->getPrototype(), functionPrototype.getObject());
    // Equality, not a bit test: the version flag must be the only one among the low 16 bits.
    EXPECT_EQ(flagsOf(first.getObject(), "__proto__"), kVarVersion6);
}

TEST_F(LegacyNativeFunctions, ASconstructorLinksItsPrototype)
{
    // The same pair as in the ASnative test, where the function had no prototype. Here prototype
    // and constructor must point at each other, and the prototype itself must inherit from
    // Object.prototype.
    ScriptAtom constructor = asConstructor(101, 9);
    ScriptObject* prototype = player.member(constructor.getObject(), "prototype").getObject();
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(player.member(prototype, "constructor").getObject(), constructor.getObject());
    ScriptAtom objectPrototype = player.member(player.member(global, "Object").getObject(), "prototype");
    EXPECT_EQ(prototype->getPrototype(), objectPrototype.getObject());
}

TEST_F(LegacyNativeFunctions, BinderTakesVersionPrefixesAndConsecutiveIds)
{
    // Method 0 of class 4 takes the target, a class number, a comma-separated name list and the
    // first method id. A name's place in the list is added to that id, so the third name gets 20 +
    // 2 = 22.
    ScriptObject* binder = asNative({ player.number(4), player.number(0) }).getObject();
    ScriptObject* target = player.newScriptObject(0);
    player.callFunction(binder, global,
        { player.object(target), player.number(101), player.string("6a,10b,1c,2d"), player.number(20) });
    struct Case {
        const char* name;
        uint32_t flags;
        int64_t id;
    };
    // The prefixes 6 and 10 are cut from the name and become flags. A 2 is no version prefix, so
    // "2d" keeps its digit and has no flags. Names without a prefix still use up an id.
    const Case methods[] = { { "a", kVarVersion6, 20 }, { "b", kVarVersion10, 21 }, { "c", 0, 22 }, { "2d", 0, 23 } };
    for (const Case& c : methods) {
        EXPECT_EQ(flagsOf(target, c.name), c.flags) << c.name;
        // The stored variable: version 8 content does not see the one flagged for version 10.
        ScriptAtom stored;
        stored.word = target->findVariableByName(c.name)->value.word;
        EXPECT_EQ(methodIdOf(stored), c.id) << c.name;
    }

    // Method 1 binds accessors, so each name takes two ids, getter first: from 3, "a" gets 3 and
    // 4, and "b" gets 5 and 6.
    ScriptObject* accessors = asNative({ player.number(4), player.number(1) }).getObject();
    ScriptObject* withProperties = player.newScriptObject(0);
    player.callFunction(accessors, global,
        { player.object(withProperties), player.number(101), player.string("6a,b"), player.number(3) });
    ScriptPropertyRecord* a = withProperties->findPropertyRecord(player.rep("a"));
    ScriptPropertyRecord* b = withProperties->findPropertyRecord(player.rep("b"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(methodIdOf(a->getter), 3);
    EXPECT_EQ(methodIdOf(a->setter), 4);
    EXPECT_EQ(methodIdOf(b->getter), 5);
    EXPECT_EQ(methodIdOf(b->setter), 6);
    EXPECT_TRUE(flagsOf(withProperties, "a") & kVarVersion6);
    // An ordinary member read does apply the version check, so "b" is undefined here although its
    // variable was found above.
    EXPECT_EQ(player.member(target, "b").getType(), kTypeUndefined);
}

TEST_F(LegacyNativeFunctions, AttributeFlagsByNameListOrAll)
{
    // Arguments are the target, a name list or null for all variables, the bits to set and,
    // optionally, the bits to clear.
    ScriptObject* setFlags = asNative({ player.number(1), player.number(0) }).getObject();
    ScriptObject* target = player.newScriptObject(0);
    for (const char* name : { "x", "y", "z" })
        target->setVariableByName(name, player.number(1), kVarDontEnum);
    ScriptAtom nullValue;
    nullValue.setNull();
    // Bit 4 is read-only: x goes from 1 to 5, while y is not listed and stays at 1. Without a
    // fourth argument nothing is cleared.
    player.callFunction(setFlags, global, { player.object(target), player.string("x,z,missing"), player.number(4) });
    EXPECT_EQ(flagsOf(target, "x"), kVarDontEnum | kVarReadOnly);
    EXPECT_EQ(flagsOf(target, "y"), kVarDontEnum);
    // Sets 2 and clears 1 on every variable: x goes from 5 to 6 and y from 1 to 2. The check below
    // masks out read-only, in which they still differ.
    player.callFunction(setFlags, global, { player.object(target), nullValue, player.number(2), player.number(1) });
    for (const char* name : { "x", "y", "z" })
        EXPECT_EQ(flagsOf(target, name) & (kVarDontEnum | kVarDontDelete), kVarDontDelete) << name;
    // Nothing to set or clear: the target's length becomes 0.
    player.callFunction(setFlags, global, { player.object(target), nullValue, player.number(0), player.number(0) });
    EXPECT_EQ(player.member(target, "length").getNumber(), 0);
}

TEST_F(LegacyNativeFunctions, SmallClasses)
{
    ScriptObject* constructorTest = asNative({ player.number(2), player.number(0) }).getObject();
    EXPECT_EQ(player.callFunction(constructorTest, global, {}).word, kFalseWord);

    ScriptObject* hide = asNative({ player.number(5), player.number(1) }).getObject();
    ScriptObject* show = asNative({ player.number(5), player.number(0) }).getObject();
    // Each call returns the state before it, so the order counts: shown at first gives 1, then
    // already hidden gives 0, and show also finds it hidden and gives 0.
    EXPECT_EQ(player.callFunction(hide, global, {}).getNumber(), 1);
    EXPECT_EQ(player.callFunction(hide, global, {}).getNumber(), 0);
    EXPECT_EQ(player.callFunction(show, global, {}).getNumber(), 0);

    ScriptObject* update = asNative({ player.number(9), player.number(0) }).getObject();
    player.callFunction(update, global, {});
    // Taking the request also clears it, so the second call finds none.
    EXPECT_TRUE(player.takeUpdateAfterEvent());
    EXPECT_FALSE(player.takeUpdateAfterEvent());

    // A class without its natives yet still makes a function, whose calls raise error 1001 naming it.
    ScriptObject* connection = asNative({ player.number(2100), player.number(3) }).getObject();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(player.callFunction(connection, global, { player.number(1) }).getType(), kTypeUndefined);
    // The errors cover the whole test, so a count of one also shows that the earlier natives
    // raised none.
    ASSERT_EQ(player.raisedErrors().size(), 1u);
    EXPECT_EQ(player.raisedErrors()[0].number, 1001);
    EXPECT_EQ(player.raisedErrors()[0].name, "NetConnection");
    EXPECT_EQ(player.operandStack().depth(), 0u);
}

// No row is an empty handler: class 2107 alone does nothing; the classes whose subsystems belong to
// other work, and NetConnection and SharedObject without the player's host, raise error 1001
// naming their class, whatever the method id.
TEST(LegacyNativeTable, NoRowIsAnEmptyHandler)
{
    const uint32_t ownedElsewhere[] = { 2100, 2101, 2102, 2104, 2106, 2204, 2205 };
    for (const NativeClassRow& row : kNativeClassTable) {
        // Comparing the two conditions checks both directions: 2107 must have the inert handler,
        // and no other row may.
        EXPECT_EQ(row.handler == inertNative, row.classNumber == 2107) << row.classNumber;
        EXPECT_NE(row.className, nullptr) << row.classNumber;
    }
    for (uint32_t classNumber : ownedElsewhere) {
        // The lookup result is used directly as an index, so each number in the list must have a
        // row.
        const NativeClassRow& row = kNativeClassTable[findNativeClassRow(classNumber)];
        for (int64_t methodId : { 0, 1, 7, 100 }) {
            // A new player for each method id keeps the expected error count at exactly one.
            TestPlayer player;
            EXPECT_EQ(player.invoke(row.handler, methodId, player.object(player.newScriptObject(0))).getType(),
                kTypeUndefined);
            ASSERT_EQ(player.raisedErrors().size(), 1u) << classNumber << " " << methodId;
            EXPECT_EQ(player.raisedErrors()[0].number, 1001);
            EXPECT_EQ(player.raisedErrors()[0].name, row.className);
        }
    }
    TestPlayer player;
    player.invoke(kNativeClassTable[findNativeClassRow(2107)].handler, 3, ScriptAtom());
    EXPECT_TRUE(player.raisedErrors().empty());
}

// Class 2108 makes a group only for a calling script NetGroup, and its other methods act on such a
// group: called from legacy content, construction (203) leaves the object as it was, and close,
// post, the counts and the rest find no group: each does nothing, its result undefined.
TEST(LegacyNativeTable, PeerGroupCallsWithoutAScriptGroupDoNothing)
{
    TestPlayer player;
    NativeFunction groups = kNativeClassTable[findNativeClassRow(2108)].handler;
    ScriptObject* group = player.newScriptObject(0);
    ScriptObject* connection = player.newScriptObject(0);
    // The object is passed both as the this value and as the first argument, so a group attached
    // through either would show in the kind and native data checked next.
    ScriptAtom made = player.invoke(groups, 203, player.object(group),
        { player.object(group), player.object(connection), player.string("G:0101010c05") });
    EXPECT_EQ(made.getType(), kTypeUndefined);
    EXPECT_EQ(group->kind, kKindObject);
    EXPECT_EQ(group->nativeData(), nullptr);
    for (int64_t methodId : { 0, 344, 345, 346, 347, 348, 349, 350, 353, 354, 355, 356, 357, 358, 359, 360, 361, 362 }) {
        ScriptAtom result = player.invoke(groups, methodId, player.object(group), { player.string("message"), player.number(1) });
        EXPECT_EQ(result.getType(), kTypeUndefined) << methodId;
    }
    // Unlike the classes in the test above, these calls must stay silent: undefined comes back
    // without error 1001.
    EXPECT_TRUE(player.raisedErrors().empty());
    EXPECT_EQ(player.operandStack().depth(), 0u);
}
