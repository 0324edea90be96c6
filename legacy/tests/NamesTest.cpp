/*
 * Checks the names of a player and the hash table keyed by them. Text becomes a string rep through
 * interning, and the tests compare rep pointers, because equal text in one player must give the
 * same rep. Further tests cover the integer a name may carry, the cache of integer names,
 * conversion of values by content version, and the growth of the tables. Reps are compared only
 * within one player.
 */
#include "LegacyTestPlayer.h"

#include "legacy/core/NameTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

TEST(LegacyNames, InterningGivesOneRepPerTextAndLowerCaseLinks)
{
    TestPlayer player;
    ScriptAtom foo = player.name("Foo");
    ScriptAtom lower = player.name("foo");
    EXPECT_EQ(foo.tag(), kTagName);
    EXPECT_NE(foo.getStringRep(), lower.getStringRep());
    // A name links to the rep of its lower-case form, and a name already in lower case links to
    // itself, so following the link needs no special case.
    EXPECT_EQ(foo.getStringRep()->getLowerCase(), lower.getStringRep());
    EXPECT_EQ(lower.getStringRep()->getLowerCase(), lower.getStringRep());
    EXPECT_EQ(player.name("Foo").getStringRep(), foo.getStringRep());
    EXPECT_TRUE(namesMatch(foo.getStringRep(), lower.getStringRep(), CaseRule::Insensitive));
    EXPECT_FALSE(namesMatch(foo.getStringRep(), lower.getStringRep(), CaseRule::Sensitive));
    // The empty text can be interned too, but it does not count as a non-empty name.
    EXPECT_FALSE(player.name("").isNonEmptyName());
    EXPECT_TRUE(foo.isNonEmptyName());
}

TEST(LegacyNames, DecimalNamesCarryTheirInteger)
{
    TestPlayer player;
    struct Case {
        const char* text;
        bool hasValue;
        int32_t value;
    };
    // Leading zeros, a leading space and a minus sign are accepted; one foreign character, a lone
    // sign or no text leaves the name without a value. "42" and "042" carry the same integer
    // though their texts differ, so the integer does not identify a name.
    const Case cases[] = {
        { "42", true, 42 },
        { "042", true, 42 },
        { " 42", true, 42 },
        { "-7", true, -7 },
        { "4x2", false, 0 },
        { "", false, 0 },
        { "+", false, 0 },
    };
    for (const Case& c : cases) {
        const int32_t* value = player.rep(c.text)->numericValue();
        EXPECT_EQ(value != nullptr, c.hasValue) << c.text;
        // A failed EXPECT does not stop the test, so the pointer is checked again before it is
        // read.
        if (value && c.hasValue) {
            EXPECT_EQ(*value, c.value) << c.text;
        }
    }
}

// The calls depend on their order. One step adds a quarter, 100 + 25 = 125, which has room for
// index 124 but not for 125, so the first call changes nothing. From 125 the next step adds 31,
// the quarter rounded down, and 156 has room for 125. An index of 5000 is beyond a single step and
// leaves the size alone.
TEST(LegacyNames, IntToNameCacheGrowsInQuarterSteps)
{
    TestPlayer player;
    EXPECT_EQ(player.intNameCacheSize(), 100u);
    player.intToName(125);
    EXPECT_EQ(player.intNameCacheSize(), 100u);
    player.intToName(124);
    EXPECT_EQ(player.intNameCacheSize(), 125u);
    player.intToName(125);
    EXPECT_EQ(player.intNameCacheSize(), 156u);
    player.intToName(5000);
    EXPECT_EQ(player.intNameCacheSize(), 156u);
    // Integers outside the cache, large or negative, still get the interned name of their decimal
    // text.
    EXPECT_EQ(player.intToName(5000).getStringRep(), player.rep("5000"));
    EXPECT_EQ(player.intToName(-3).getStringRep(), player.rep("-3"));
    EXPECT_EQ(player.intToName(7).getStringRep(), player.intToName(7).getStringRep());
}

TEST(LegacyNames, ToNameFollowsTheRootVersion)
{
    TestPlayer modern(7);
    EXPECT_EQ(modern.toName(ScriptAtom()).getStringRep(), modern.rep("undefined"));
    TestPlayer older(6);
    // Up to version 6 undefined turns into the empty name; from version 7 on it is the word
    // itself.
    EXPECT_EQ(older.toName(ScriptAtom()).getStringRep()->length(), 0);
    EXPECT_EQ(modern.toName(ScriptAtom { kNullWord }).getStringRep(), modern.rep("null"));
    EXPECT_EQ(modern.toName(ScriptAtom { kTrueWord }).getStringRep(), modern.rep("true"));
    EXPECT_EQ(modern.toName(modern.number(0.5)).getStringRep(), modern.rep("0.5"));
    EXPECT_EQ(modern.toName(modern.string("abc")).getStringRep(), modern.rep("abc"));
}

TEST(LegacyNames, InternTableGrowsAndKeepsEveryName)
{
    TestPlayer player;
    uint32_t capacity = player.internCapacity();
    std::vector<foundation::StringRep16*> reps;
    for (int i = 0; i < 3000; ++i)
        reps.push_back(player.rep(("name" + std::to_string(i)).c_str()));
    EXPECT_GT(player.internCapacity(), capacity);
    // The pointers taken before the growth must still be the ones found after it, since atoms
    // refer to reps by address.
    for (int i = 0; i < 3000; ++i)
        EXPECT_EQ(player.rep(("name" + std::to_string(i)).c_str()), reps[static_cast<size_t>(i)]);
}

TEST(LegacyNames, HashTableRebuildsAtFourFifths)
{
    TestPlayer player;
    ScriptAtomHashTable table(16);
    EXPECT_EQ(table.capacity(), 16u);
    std::vector<foundation::StringRep16*> keys;
    // The keys are complete before any insert, because the table is given pointers to the vector's
    // elements and a later push_back could move them.
    for (int i = 0; i < 13; ++i)
        keys.push_back(player.rep(("k" + std::to_string(i)).c_str()));
    for (int i = 0; i < 12; ++i)
        table.insert(keys[static_cast<size_t>(i)], &keys[static_cast<size_t>(i)], CaseRule::Sensitive);
    // Four fifths of 16 is 12.8, so twelve entries fit and the thirteenth makes the table double.
    EXPECT_EQ(table.capacity(), 16u);
    table.insert(keys[12], &keys[12], CaseRule::Sensitive);
    EXPECT_EQ(table.capacity(), 32u);
    for (size_t i = 0; i < keys.size(); ++i) {
        void* value = nullptr;
        ASSERT_TRUE(table.lookup(keys[i], &value, CaseRule::Sensitive));
        EXPECT_EQ(value, &keys[i]);
    }

    // Five deleted keys make the next rebuild keep the capacity.
    ScriptAtomHashTable small(16);
    for (int i = 0; i < 12; ++i)
        small.insert(keys[static_cast<size_t>(i)], nullptr, CaseRule::Sensitive);
    // This leaves 7 live and 5 deleted entries. The deleted ones still count as used, so the next
    // insert triggers a rebuild, but 8 live keys fit in 16 and the deleted marks are cleared.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(small.remove(keys[static_cast<size_t>(i)], CaseRule::Sensitive));
    EXPECT_FALSE(small.remove(keys[0], CaseRule::Sensitive));
    small.insert(keys[12], nullptr, CaseRule::Sensitive);
    EXPECT_EQ(small.capacity(), 16u);
    EXPECT_EQ(small.deleted(), 0u);
    void* value = nullptr;
    // The stored values are null here, so only the returned bool tells found from not found.
    EXPECT_FALSE(small.lookup(keys[0], &value, CaseRule::Sensitive));
    EXPECT_TRUE(small.lookup(keys[11], &value, CaseRule::Sensitive));
}

TEST(LegacyNames, HashTableCaseRules)
{
    TestPlayer player;
    ScriptAtomHashTable table(4);
    int marker = 0;
    // The rule belongs to each call and not to the entry: a key inserted as case-sensitive can
    // still be found without case.
    table.insert(player.rep("Key"), &marker, CaseRule::Sensitive);
    void* value = nullptr;
    EXPECT_FALSE(table.lookup(player.rep("KEY"), &value, CaseRule::Sensitive));
    EXPECT_TRUE(table.lookup(player.rep("KEY"), &value, CaseRule::Insensitive));
    EXPECT_EQ(value, &marker);
}

TEST(LegacyNames, ClipEventNamesMatchWithoutCase)
{
    TestPlayer player;
    EXPECT_EQ(player.clipEventNameIndex(player.rep("onLoad")), 0);
    EXPECT_EQ(player.clipEventNameIndex(player.rep("ONENTERFRAME")), 1);
    // The whole name is compared, so "onLoadInit" is not taken for "onLoad".
    EXPECT_EQ(player.clipEventNameIndex(player.rep("onLoadInit")), 25);
    EXPECT_EQ(player.clipEventNameIndex(player.rep("onNothing")), -1);
    EXPECT_EQ(player.clipEventNameIndex(player.rep("")), -1);
}

// Interning a name that is already in the table makes no body: bodies live as long as the
// player, so a lookup that made one would grow it with every name a script touches.
TEST(LegacyNames, InterningAKnownNameMakesNoBody)
{
    // The count starts after the base is built: calls made by the TestPlayer constructor do not
    // reach this override.
    struct CountingPlayer : TestPlayer {
        void* allocateBody(size_t size) override
        {
            ++bodies;
            return TestPlayer::allocateBody(size);
        }
        int bodies { 0 };
    };
    for (int version : { 5, 10 }) {
        CountingPlayer player;
        player.setRootContentVersion(version);
        ScriptAtom first = player.intern("length");
        // The first intern may make a body, so the count is taken after it; the hundred repeats
        // must add none.
        int made = player.bodies;
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(player.intern("length").getStringRep(), first.getStringRep());
        EXPECT_EQ(player.bodies, made) << "version " << version;
    }
}
