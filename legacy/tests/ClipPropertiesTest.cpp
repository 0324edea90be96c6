#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace legacytest;

namespace {

class NodeClip : public TestClip {
public:
    NodeClip(int type)
        : TestClip("clip", nullptr, 0)
        , m_type(type)
    {
    }
    ClipDisplayNode* displayNode() const override { return const_cast<TestNode*>(&node); }
    int characterType() const override { return m_type; }
    void setInstanceName(const char* name) override { renamed = name; }
    TestNode node;
    std::string renamed;

private:
    int m_type;
};

double read(TestPlayer& player, ScriptThread* clip, int32_t index)
{
    ScriptAtom value;
    player.getPropertyByIndex(clip, index, &value);
    return value.getNumber();
}

} // namespace

TEST(LegacyClipProperties, WritesConvertUnitsAndReadBack)
{
    TestPlayer player(8);
    NodeClip clip(6);
    struct Case {
        int32_t index;
        double written;
        double readBack;
    };
    const Case cases[] = {
        { 0, 10.07, 10.05 }, // 201 twips
        { 0, std::numeric_limits<double>::quiet_NaN(), 0 },
        { 6, 50, 50 },
        { 6, 100, 100 },
        { 10, 270, -90 },
        { 10, -190, 170 },
        { 2, 150, 150 },
        { 8, 30, 30 },
        { 8, -5, 30 }, // negative sizes are ignored
    };
    for (const Case& c : cases) {
        player.setPropertyByIndex(&clip, c.index, player.number(c.written));
        EXPECT_DOUBLE_EQ(read(player, &clip, c.index), c.readBack) << c.index << " " << c.written;
    }
    player.setPropertyByIndex(&clip, 0, player.number(10.07));
    EXPECT_EQ(clip.node.position[0], 201);
    player.setPropertyByIndex(&clip, 6, player.number(50));
    EXPECT_EQ(clip.node.alpha, 128);
    player.setPropertyByIndex(&clip, 7, player.number(0));
    EXPECT_FALSE(clip.node.shown);
    EXPECT_EQ(read(player, &clip, 4), 3);
    EXPECT_EQ(read(player, &clip, 12), 4);
    EXPECT_EQ(read(player, &clip, 20), 1.5);
    player.setPropertyByIndex(&clip, 11, player.string("/x")); // read-only
    player.setPropertyByIndex(&clip, 13, player.string("renamed"));
    EXPECT_EQ(clip.renamed, "renamed");
    player.setPropertyByIndex(&clip, 17, ScriptAtom());
    EXPECT_EQ(clip.node.focus, -1);
    player.setPropertyByIndex(&clip, 17, player.number(1));
    EXPECT_EQ(clip.node.focus, 1);
}

TEST(LegacyClipProperties, QualityNamesAndButtons)
{
    TestPlayer player(8);
    NodeClip clip(6);
    player.setPropertyByIndex(&clip, 19, player.string("autohigh"));
    EXPECT_EQ(player.qualityLevel(), 2);
    EXPECT_TRUE(player.qualityAuto());
    player.setPropertyByIndex(&clip, 19, player.string("foo"));
    EXPECT_EQ(player.qualityLevel(), 2);
    player.setPropertyByIndex(&clip, 19, player.string("Best"));
    ScriptAtom value;
    player.getPropertyByIndex(&clip, 19, &value);
    EXPECT_EQ(player.text(value), "BEST");
    EXPECT_EQ(read(player, &clip, 16), 2);
    player.setPropertyByIndex(&clip, 16, player.number(1));
    EXPECT_EQ(player.qualityLevel(), 1);
    EXPECT_EQ(read(player, &clip, 16), 0);

    NodeClip button(2);
    EXPECT_TRUE(player.getPropertyByIndex(&button, 4, &value));
    EXPECT_EQ(value.getType(), kTypeUndefined);
    EXPECT_FALSE(player.getPropertyByIndex(&button, 22, &value));

    EXPECT_EQ(player.propertyIndex(player.rep("_alpha")), 6);
    EXPECT_EQ(player.propertyIndex(player.rep("_ALPHA")), -1); // version 8 names keep their case
    EXPECT_EQ(player.propertyIndex(player.rep("alpha")), -1);
    EXPECT_STREQ(CorePlayer::propertyName(21), "_ymouse");
    EXPECT_EQ(CorePlayer::propertyName(22), nullptr);
}

TEST(LegacyClipProperties, MemberLookupReadsProperties)
{
    TestPlayer player(6);
    NodeClip clip(6);
    clip.node.position[1] = 400;
    ScriptObject* object = player.timelineObject(&clip);
    ScriptAtom value;
    ASSERT_TRUE(player.getMember(object, player.rep("_Y"), &value));
    EXPECT_EQ(value.getNumber(), 20);
    static_cast<ScriptClipObject*>(object)->detach(true);
}

TEST(LegacyClipProperties, SlashSyntaxReadsAndWritesTheMatrix)
{
    TestPlayer player(5);
    player.m_slashSyntax = true;
    NodeClip clip(6);
    clip.node.hasMatrix = true;
    clip.node.matrix.setIdentity();
    clip.node.scales[0] = 300; // the cached values are not what slash-syntax content sees
    clip.node.degrees = 45;
    EXPECT_DOUBLE_EQ(read(player, &clip, 2), 100);
    EXPECT_DOUBLE_EQ(read(player, &clip, 10), 0);

    player.setPropertyByIndex(&clip, 2, player.number(50));
    EXPECT_EQ(clip.node.matrix.fixed.a, 32768);
    EXPECT_EQ(clip.node.matrix.fixed.b, 0);
    EXPECT_DOUBLE_EQ(read(player, &clip, 2), 50);
    EXPECT_EQ(clip.node.scales[0], 300);
    // A change under 17 units of 16.16 length is not stored.
    int stores = clip.node.matrixStores;
    player.setPropertyByIndex(&clip, 2, player.number(50.02));
    EXPECT_EQ(clip.node.matrixStores, stores);

    player.setPropertyByIndex(&clip, 10, player.number(90));
    EXPECT_NEAR(clip.node.matrix.fixed.a, 0, 2);
    EXPECT_NEAR(clip.node.matrix.fixed.b, 32768, 2); // the x column keeps its length
    EXPECT_NEAR(clip.node.matrix.fixed.c, -65536, 2);
    EXPECT_NEAR(clip.node.matrix.fixed.d, 0, 2);
    EXPECT_NEAR(read(player, &clip, 10), 90, 0.01);
    EXPECT_NEAR(read(player, &clip, 2), 50, 0.01);
    player.setPropertyByIndex(&clip, 10, player.number(270));
    EXPECT_NEAR(read(player, &clip, 10), -90, 0.01);
    stores = clip.node.matrixStores;
    player.setPropertyByIndex(&clip, 10, player.number(-90));
    EXPECT_EQ(clip.node.matrixStores, stores); // the same matrix within the tolerance

    // A float matrix reads through its fixed form and keeps its format when written.
    clip.node.matrix.setScaleFloat(2.0f, 0.5f);
    EXPECT_DOUBLE_EQ(read(player, &clip, 2), 200);
    EXPECT_DOUBLE_EQ(read(player, &clip, 3), 50);
    player.setPropertyByIndex(&clip, 3, player.number(25));
    EXPECT_TRUE(clip.node.matrix.isFloat());
    EXPECT_FLOAT_EQ(clip.node.matrix.floats.d, 0.25f);
    // A node without a matrix falls back on the cached values.
    clip.node.hasMatrix = false;
    EXPECT_DOUBLE_EQ(read(player, &clip, 2), 300);
}

TEST(LegacyClipProperties, NumericPropertiesAndDragUpdates)
{
    struct DragPlayer : TestPlayer {
        DragPlayer()
            : TestPlayer(8)
        {
        }
        void updateDragIfDragged(ScriptThread*) override { ++dragUpdates; }
        int dragUpdates { 0 };
    } player;
    NodeClip clip(6);
    clip.node.position[0] = 300;
    EXPECT_EQ(player.getNumericProperty(&clip, 0), 15);
    EXPECT_EQ(player.getNumericProperty(&clip, 6), 100);
    EXPECT_TRUE(std::isnan(player.getNumericProperty(&clip, 13))); // the name is no number
    for (int32_t index = 22; index <= 25; ++index)
        EXPECT_EQ(player.getNumericProperty(&clip, index), 0) << index;
    EXPECT_TRUE(std::isnan(player.getNumericProperty(&clip, 26)));

    player.setClipPropertyIfNumber(&clip, 0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(clip.node.position[0], 300); // NaN ignored, where setClipProperty moves to 0
    player.setClipProperty(&clip, 0, 15); // unchanged: the drag still follows
    player.setClipPropertyIfNumber(&clip, 0, 20);
    EXPECT_EQ(clip.node.position[0], 400);
    EXPECT_EQ(player.dragUpdates, 2);
}
