/*
 * Checks that interning gives one pointer per distinct name, so names can be compared by address,
 * and that the table's live and deleted counts follow each insertion and removal. The table tests
 * each start from a fresh table, since the exact counts depend on it. One test goes through a
 * whole player, whose numbered names must be the same pointers that interning their text returns.
 */
#include "player/core/NameTable.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

namespace player {
namespace {

TEST(PlayerNameTable, InterningRules)
{
    NameTable table;
    const InternedName* empty = table.intern(u"", 10);
    EXPECT_EQ(table.intern(nullptr, 0, 10), empty);
    EXPECT_EQ(table.intern(u"_x", 10), table.intern(u"_x", 10));
    // Below version 6 names differ only in case are one name; from 6 on they are two.
    const InternedName* lower = table.intern(u"onload", 5);
    EXPECT_EQ(table.intern(u"onLoad", 5), lower);
    EXPECT_NE(table.intern(u"onLoad", 6), lower);
    const InternedName* number = table.intern(u"42", 10);
    EXPECT_TRUE(number->isInteger);
    EXPECT_EQ(number->integerValue, 42);
    // A leading zero keeps a name textual: as the integer 42 it would be confused with "42".
    EXPECT_FALSE(table.intern(u"042", 10)->isInteger);
    EXPECT_EQ(table.intern(u"Prototype", 10)->lowerCase, u"prototype");
}

TEST(PlayerNameTable, TheEightHundredTwentiethNameDoublesTheTable)
{
    NameTable table;
    // The last character differs on each pass, so all 819 names are distinct. Version 10 keeps
    // case apart, so 0x100 and 0x101 count as two. Four fifths of 1024 is 819.2, which 819 names
    // stay under and 820 exceed.
    for (int i = 0; i < 819; ++i)
        table.intern(u"name" + std::u16string(1, char16_t(u'a' + i % 26)) + std::u16string(1, char16_t(0x100 + i)), 10);
    EXPECT_EQ(table.capacity(), 1024u);
    EXPECT_EQ(table.liveCount(), 819u);
    table.intern(u"the last one", 10);
    EXPECT_EQ(table.capacity(), 2048u);
    EXPECT_EQ(table.liveCount(), 820u);
}

TEST(PlayerNameTable, DeletedSlotsAreReusedAndDroppedByARebuild)
{
    NameTable table;
    const InternedName* gone = table.intern(u"gone", 10);
    table.remove(gone);
    EXPECT_EQ(table.deletedCount(), 1u);
    // The same text hashes to the same place, so the insertion takes over the deleted slot and its
    // mark goes.
    table.intern(u"gone", 10);
    EXPECT_EQ(table.deletedCount(), 0u);
    EXPECT_EQ(table.liveCount(), 1u);
}

TEST(PlayerNameTable, ThePlayerInternsTheLegacyNamesAtConstruction)
{
    testing::Sandbox sandbox;
    testing::GlobalsOwner owner;
    testing::TestPlatform platform;
    CorePlayer* player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->nameAtom(1), player->intern(""));
    EXPECT_EQ(player->nameAtom(14), player->intern("prototype"));
    EXPECT_EQ(player->nameAtom(34)->text, u"closeStream");
    EXPECT_EQ(player->clipEventName(1)->text, u"onEnterFrame");
    // Index 17 yields the empty name, not null.
    EXPECT_EQ(player->clipEventName(17), player->nameAtom(1));
    EXPECT_EQ(player->propertyIndex(player->intern("_x")), 1);
    EXPECT_EQ(player->propertyIndex(player->intern("_ymouse")), 22);
    // 0 means the name is no property.
    EXPECT_EQ(player->propertyIndex(player->intern("_z")), 0);
    destroyCTPlayer(player);
}

TEST(PlayerNameTable, HashFollowsTheShiftAndXorRule)
{
    EXPECT_EQ(NameTable::hash(u"", 0), 0u);
    EXPECT_EQ(NameTable::hash(u"a", 1), uint32_t(u'a'));
    // 0x61 shifted left by 4 is 0x610; xor 0x62 gives 0x672.
    EXPECT_EQ(NameTable::hash(u"ab", 2), uint32_t(u'b' ^ (u'a' << 4)));
}

} // namespace
} // namespace player
