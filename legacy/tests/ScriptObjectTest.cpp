/*
 * Builds script objects and arrays on a test player and checks what their variable tables, element
 * vectors, prototype links and iterators show after stores, deletions and growth. Each test makes
 * its own players, so no table, prototype or abort state passes from one test to the next. Content
 * version is part of the input: several tests store under one version, switch the player with
 * setContentVersion and then store or look again.
 */
#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

#include <string>

using namespace legacytest;

namespace {

// The result is a temporary, so the c_str() taken from it in the loops lasts just to the end of
// that statement.
std::string nameOf(int i)
{
    return "v" + std::to_string(i);
}

} // namespace

TEST(LegacyScriptObject, HashIndexAppearsWithTheNinthVariable)
{
    TestPlayer player;
    ScriptObject* object = player.newScriptObject(0);
    for (int i = 0; i < 8; ++i)
        object->setVariableByName(nameOf(i).c_str(), intAtom(player, i), 0);
    EXPECT_FALSE(object->hasIndex());
    // Names start at v0, so v8 is the ninth. The new index also has to take in the eight variables
    // stored before it existed, which the loop below checks.
    object->setVariableByName("v8", intAtom(player, 8), 0);
    EXPECT_TRUE(object->hasIndex());
    // Every variable is found through the index, in either case rule.
    for (int i = 0; i < 9; ++i) {
        ScriptVariable* entry = object->findVariableCaseSensitive(player.rep(nameOf(i).c_str()));
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_EQ(entry->value.getNumber(), i);
    }
    // The stored name is v3, so V3 matches only when case is ignored.
    EXPECT_NE(object->findVariable(player.rep("V3"), CaseRule::Insensitive), nullptr);
    EXPECT_EQ(object->findVariable(player.rep("V3"), CaseRule::Sensitive), nullptr);
    EXPECT_TRUE(player.newScriptObject(8)->hasIndex());
}

TEST(LegacyScriptObject, FullTableCompactsUnlessThreeQuartersAreLive)
{
    TestPlayer player;
    ScriptObject* object = player.newScriptObject(0);
    for (int i = 0; i < 4; ++i)
        object->setVariableByName(nameOf(i).c_str(), intAtom(player, i), 0);
    EXPECT_EQ(object->capacity(), 4u);
    object->deleteVariable(player.rep("v0"));
    object->deleteVariable(player.rep("v1"));
    // Two of the four slots belong to deleted variables, so half the table is live, under the
    // three-quarter mark. The live entries are packed together and the capacity stays 4.
    object->setVariableByName("v4", intAtom(player, 4), 0);
    EXPECT_EQ(object->capacity(), 4u);
    EXPECT_EQ(object->used(), 3u);
    object->setVariableByName("v5", intAtom(player, 5), 0);
    // v5 took the fourth slot and all four are live, so v6 doubles the table to 8.
    object->setVariableByName("v6", intAtom(player, 6), 0);
    EXPECT_EQ(object->capacity(), 8u);
    // Table order survives both moves.
    std::vector<std::string> order;
    ScriptVariableIterator it(object, ScriptVariableIterator::Direction::Forward);
    while (ScriptVariable* entry = it.next()) {
        // newUTF8 hands over a buffer that the caller must release with systemFree; push_back
        // copies the text first.
        char* text = entry->getName()->newUTF8();
        order.push_back(text);
        grumel::systemFree(text);
    }
    EXPECT_EQ(order, (std::vector<std::string> { "v2", "v3", "v4", "v5", "v6" }));
}

TEST(LegacyScriptObject, DeletedNamesLeaveTheIndexConsistent)
{
    TestPlayer player;
    ScriptObject* object = player.newScriptObject(0);
    // The first round adds 40 names; each later one overwrites the 20 odd ones and adds again the
    // 20 even ones deleted the round before.
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 40; ++i)
            object->setVariableByName(nameOf(i).c_str(), intAtom(player, i + round), 0);
        for (int i = 0; i < 40; i += 2)
            EXPECT_TRUE(object->deleteVariable(player.rep(nameOf(i).c_str())));
    }
    for (int i = 0; i < 40; ++i) {
        ScriptVariable* entry = object->findVariableCaseSensitive(player.rep(nameOf(i).c_str()));
        if (i % 2) {
            ASSERT_NE(entry, nullptr);
            // The last round is 19, so v5 holds 5 + 19 = 24.
            EXPECT_EQ(entry->value.getNumber(), i + 19);
        } else {
            EXPECT_EQ(entry, nullptr);
        }
    }
    // The rounds insert 40 + 19 * 20 = 420 entries, with at most 40 live at once. A capacity
    // within 128 shows that the slots of deleted entries are reclaimed.
    EXPECT_LE(object->capacity(), 128u);
}

TEST(LegacyScriptObject, IterationEndsAtTableGrowth)
{
    TestPlayer player;
    ScriptObject* object = player.newScriptObject(0);
    for (int i = 0; i < 4; ++i)
        object->setVariableByName(nameOf(i).c_str(), intAtom(player, i), 0);
    ScriptVariableIterator it(object, ScriptVariableIterator::Direction::Reverse);
    ASSERT_NE(it.next(), nullptr);
    object->setVariableByName("grow", intAtom(player, 0), 0);
    // Three entries were still to come. The walk ends instead of going on with a position that
    // belonged to the table before it grew.
    EXPECT_EQ(it.next(), nullptr);
}

// The element vector may grow where it lies: a walk still ends there, whether the vector moved or not.
// Arrays of every size that doubles from 8 meet the allocator's ways of growing a block (in place or
// moved).
TEST(LegacyScriptObject, IterationEndsAtElementVectorGrowth)
{
    TestPlayer player;
    // The index names made first, so that growing the vector is all the pushes allocate: the block then
    // often ends the heap and grows where it lies.
    ScriptObject* names = player.newScriptArray(0);
    // Runs to 65536 inclusive: the largest array below has that many elements and then receives
    // one more at index 65536.
    for (int32_t i = 0; i <= 65536; ++i)
        names->pushElement(intAtom(player, i), 0);
    for (int32_t size = 8; size <= 65536; size *= 2) {
        ScriptObject* array = player.newScriptArray(0);
        for (int32_t i = 0; i < size; ++i)
            array->pushElement(intAtom(player, i), 0);
        // The next push has to grow the vector, which is certain only if the array is exactly
        // full.
        ASSERT_EQ(array->elementSlots(), uint32_t(size));
        ScriptVariableIterator it(array, ScriptVariableIterator::Direction::Forward);
        ASSERT_NE(it.next(), nullptr);
        array->pushElement(intAtom(player, size), 0);
        EXPECT_EQ(it.next(), nullptr) << size;
        // The walk is cut but the elements are not: the one that caused the growth and one from
        // the middle of the old block are both in place.
        ScriptAtom last;
        ASSERT_TRUE(array->getElement(size, &last));
        EXPECT_EQ(last.getNumber(), size);
        ASSERT_TRUE(array->getElement(size / 2, &last));
        EXPECT_EQ(last.getNumber(), size / 2);
    }
}

TEST(LegacyScriptObject, ArrayLengthUpkeep)
{
    TestPlayer player(7);
    ScriptObject* array = player.newScriptArray(0);
    for (int i = 0; i < 3; ++i)
        array->pushElement(intAtom(player, i), 0);
    EXPECT_EQ(array->getLength(), 3);
    // A decimal name counts as an index, so 10 raises the length to 10 + 1 = 11 although 3 to 9 do
    // not exist.
    array->setVariableByName("10", intAtom(player, 10), 0);
    EXPECT_EQ(array->getLength(), 11);
    // Lowering the length deletes the elements at and past it: 1, 2 and 10 go, 0 stays.
    array->setVariableByName("length", intAtom(player, 1), 0);
    EXPECT_EQ(array->getLength(), 1);
    EXPECT_EQ(array->findVariableByName("1"), nullptr);
    EXPECT_EQ(array->findVariableByName("2"), nullptr);
    EXPECT_EQ(array->findVariableByName("10"), nullptr);
    EXPECT_NE(array->findVariableByName("0"), nullptr);
    // 5abc is not a decimal name: only content of version 6 and below reads its prefix.
    array->setVariableByName("5abc", intAtom(player, 0), 0);
    EXPECT_EQ(array->getLength(), 1);
    player.setContentVersion(6);
    // The variable exists from the store above, so overwriting has to update the length too: the
    // prefix 5 gives 5 + 1 = 6.
    array->setVariableByName("5abc", intAtom(player, 1), 0);
    EXPECT_EQ(array->getLength(), 6);
    ScriptAtom popped;
    // No variable is named 5, yet popping succeeds and takes the length down by one.
    ASSERT_TRUE(array->popElement(&popped));
    EXPECT_EQ(array->getLength(), 5);
}

TEST(LegacyScriptObject, ShiftAndMoveElements)
{
    TestPlayer player;
    ScriptObject* array = player.newScriptArray(0);
    for (int i = 0; i < 4; ++i)
        array->pushElement(intAtom(player, i * 10), 0);
    // Opens two slots at the front: 0, 10, 20, 30 move from indexes 0-3 to 2-5.
    array->shiftElements(2);
    EXPECT_EQ(array->getLength(), 6);
    ScriptAtom value;
    ASSERT_TRUE(array->getElement(2, &value));
    EXPECT_EQ(value.getNumber(), 0);
    // An opened slot lies within the length, so getElement succeeds and gives undefined; past the
    // end, as in the last check, it returns false.
    ASSERT_TRUE(array->getElement(0, &value));
    EXPECT_EQ(value.getType(), kTypeUndefined);
    // A negative count drops elements from the front: the two undefined ones and 0 go, leaving 10,
    // 20, 30.
    array->shiftElements(-3);
    EXPECT_EQ(array->getLength(), 3);
    ASSERT_TRUE(array->getElement(0, &value));
    EXPECT_EQ(value.getNumber(), 10);
    ASSERT_TRUE(array->getElement(2, &value));
    EXPECT_EQ(value.getNumber(), 30);
    EXPECT_FALSE(array->getElement(3, &value));
}

TEST(LegacyScriptObject, ReadOnlyAndUndeletableVariables)
{
    TestPlayer player;
    ScriptObject* object = player.newScriptObject(0);
    object->setVariableByName("fixed", intAtom(player, 1), kVarReadOnly | kVarDontDelete);
    EXPECT_EQ(object->setVariableByName("fixed", intAtom(player, 2), 0), nullptr);
    EXPECT_EQ(object->findVariableByName("fixed")->value.getNumber(), 1);
    EXPECT_NE(object->setVariableByName("fixed", intAtom(player, 3), kStoreForce), nullptr);
    EXPECT_EQ(object->findVariableByName("fixed")->value.getNumber(), 3);
    // The forced store passed no kVarDontDelete, but the variable keeps that protection.
    EXPECT_FALSE(object->deleteVariable(player.rep("fixed")));
    // kStoreForce is passed along with the variable flags but applies to that one store, so it
    // must not stay on the variable.
    EXPECT_EQ(object->findVariableByName("fixed")->getFlags() & kStoreForce, 0u);
}

TEST(LegacyScriptObject, VersionFlagsAreClearedByOlderStores)
{
    struct Case {
        uint32_t flag;
        int writerVersion;
        bool kept;
    };
    // The rows sit around each flag's limit: a version 7 store clears kVarVersion8, a version 8
    // store keeps it. kVarVersion7 differs, as a version 6 store already keeps it.
    const Case cases[] = {
        { kVarVersion8, 7, false },
        { kVarVersion8, 8, true },
        { kVarVersion9, 8, false },
        { kVarVersion10, 9, false },
        { kVarVersion10, 10, true },
        { kVarVersion6, 5, false },
        { kVarVersion7, 5, false },
        { kVarVersion7, 6, true },
    };
    for (const Case& c : cases) {
        TestPlayer player(10);
        ScriptObject* object = player.newScriptObject(0);
        object->setVariableByName("x", intAtom(player, 1), c.flag);
        player.setContentVersion(c.writerVersion);
        object->setVariableByName("x", intAtom(player, 2), 0);
        EXPECT_EQ((object->findVariableByName("x")->getFlags() & c.flag) != 0, c.kept)
            << c.flag << " written by " << c.writerVersion;
    }
}

TEST(LegacyScriptObject, PrototypeVisibilityByVersion)
{
    struct Case {
        uint32_t flag;
        int readerVersion;
        bool visible;
    };
    // A flag hides __proto__ from content older than its version. That holds for kVarVersion7 read
    // by version 6 too, though a version 6 store leaves that flag in place in the test above.
    const Case cases[] = {
        { 0, 5, true },
        { kVarVersion6, 5, false },
        { kVarVersion6, 6, true },
        { kVarVersion7, 6, false },
        { kVarVersion8, 7, false },
        { kVarVersion8, 8, true },
        { kVarVersion10, 9, false },
        { kVarVersion10, 10, true },
    };
    for (const Case& c : cases) {
        TestPlayer player(10);
        ScriptObject* object = player.newScriptObject(0);
        ScriptObject* prototype = player.newScriptObject(0);
        object->setVariableByName("__proto__", player.object(prototype), c.flag);
        player.setContentVersion(c.readerVersion);
        EXPECT_EQ(object->getPrototype() != nullptr, c.visible) << c.flag << " read by " << c.readerVersion;
    }
}

TEST(LegacyScriptObject, ProtoStoresSetAndClearThePrototype)
{
    TestPlayer player;
    ScriptObject* object = player.newScriptObject(0);
    ScriptObject* handlers = player.newScriptObject(0);
    handlers->setVariableByName("onEnterFrame", intAtom(player, 1), 0);
    EXPECT_TRUE(player.clipEventsInUse());
    EXPECT_NE(handlers->eventMask, 0u);

    // A second player is needed because the first already reports clip events in use.
    TestPlayer fresh;
    ScriptObject* child = fresh.newScriptObject(0);
    ScriptObject* parent = fresh.newScriptObject(0);
    // Set by hand: no handler is stored on this player, so the prototype store is what has to
    // report the clip events.
    parent->eventMask = 2;
    child->setVariableByName("__proto__", fresh.object(parent), 0);
    EXPECT_EQ(child->prototypeField(), parent);
    EXPECT_TRUE(fresh.clipEventsInUse());
    child->setVariableByName("__proto__", intAtom(fresh, 3), 0);
    EXPECT_EQ(child->prototypeField(), nullptr);
    (void)object;
}

// getPrototype answers from the slot of its last lookup and remembers that an object has no __proto__:
// each later change of the table must still show, under both case rules.
TEST(LegacyScriptObject, PrototypeLookupsFollowEveryChangeOfTheTable)
{
    for (int version : { 6, 10 }) {
        TestPlayer player(version);
        ScriptObject* object = player.newScriptObject(0);
        ScriptObject* first = player.newScriptObject(0);
        ScriptObject* second = player.newScriptObject(0);
        // Asked before any store, so that the absence is remembered and the later store of
        // __proto__ has to undo it.
        EXPECT_EQ(object->getPrototype(), nullptr) << version;
        object->setVariableByName("a", intAtom(player, 1), 0);
        EXPECT_EQ(object->getPrototype(), nullptr) << version;
        object->setVariableByName("__proto__", player.object(first), 0);
        EXPECT_EQ(object->getPrototype(), first) << version;
        // Deleted, then the table compacted and grown by other names: the old slot holds another one.
        EXPECT_TRUE(object->deleteVariable(player.rep("__proto__"))) << version;
        EXPECT_EQ(object->getPrototype(), nullptr) << version;
        for (int i = 0; i < 40; ++i)
            object->setVariableByName(nameOf(i).c_str(), intAtom(player, i), 0);
        EXPECT_EQ(object->getPrototype(), nullptr) << version;
        object->setVariableByName("__proto__", player.object(second), 0);
        EXPECT_EQ(object->getPrototype(), second) << version;
    }
}

TEST(LegacyScriptObject, LongAndCyclicPrototypeChainsAreCut)
{
    for (bool cyclic : { false, true }) {
        TestPlayer player;
        std::vector<ScriptObject*> chain;
        for (int i = 0; i < 300; ++i)
            chain.push_back(player.newScriptObject(0));
        // Linked from the front, so each object has no prototype yet when its own link is stored.
        for (int i = 0; i + 1 < 300; ++i)
            chain[i]->setVariableByName("__proto__", player.object(chain[i + 1]), 0);
        if (cyclic)
            chain[299]->setVariableByName("__proto__", player.object(chain[0]), 0);
        chain[0]->setVariableByName("fresh", intAtom(player, 1), 0);
        // Storing a new name looks along the prototypes, and 300 objects are over the limit even
        // without a cycle. The count also covers the stores that built the chain.
        ASSERT_EQ(player.debuggerEvents().size(), 1u) << cyclic;
        EXPECT_EQ(player.debuggerEvents()[0], kDebuggerEventPrototypeChain);
        EXPECT_TRUE(player.scriptAborted());
        ScriptAtom out;
        // Cleared so that the abort seen below comes from getMember, which gives up on the chain
        // and reports the name as not found.
        player.setScriptAborted(false);
        EXPECT_FALSE(player.getMember(chain[0], player.rep("missing"), &out));
        EXPECT_TRUE(player.scriptAborted());
    }
}

TEST(LegacyScriptObject, HugeNamesAreOrdinaryNames)
{
    TestPlayer player;
    std::string longName(100000, 'n');
    ScriptObject* object = player.newScriptObject(0);
    ASSERT_NE(object->setVariableByName(longName.c_str(), intAtom(player, 7), 0), nullptr);
    // The names now differ in their last character alone, and only by case; two used slots show
    // that the comparison reaches the end of so long a name.
    longName.back() = 'N';
    object->setVariableByName(longName.c_str(), intAtom(player, 8), 0);
    EXPECT_EQ(object->used(), 2u);
    EXPECT_EQ(object->findVariableByName(longName.c_str())->value.getNumber(), 8);
}

TEST(LegacyScriptObject, ClearedObjectsRefuseStores)
{
    TestPlayer player;
    ScriptObject* object = player.newScriptObject(0);
    object->setVariableByName("x", intAtom(player, 1), 0);
    object->clear();
    // After clear the object takes no variables: the store returns null and x does not come back.
    EXPECT_EQ(object->setVariableByName("x", intAtom(player, 2), 0), nullptr);
    EXPECT_EQ(object->findVariableByName("x"), nullptr);
    EXPECT_EQ(object->getLength(), 0);
}

TEST(LegacyScriptObject, FindNameLooksThroughNamedValues)
{
    TestPlayer player;
    ScriptObject* object = player.newScriptObject(0);
    ScriptObject* target = player.newScriptObject(0);
    object->setVariableByName("a", intAtom(player, 1), 0);
    object->setVariableByName("b", player.object(target), 0);
    // A lookup in reverse: findName goes from a value to the name of the variable that holds it,
    // here past a to b. A value held by no variable gives undefined.
    EXPECT_EQ(object->findName(player.object(target)).getStringRep(), player.rep("b"));
    EXPECT_EQ(object->findName(intAtom(player, 9)).getType(), kTypeUndefined);
}
