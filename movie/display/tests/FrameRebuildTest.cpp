#include "movie/display/tests/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace movie {
namespace {

using testing::DisplayMovie;

// The tree as the timeline decides it: depth, character, ratio, matrix, colour transform,
// given name and clip depth of every node. Names the player made up are left out: they count
// instances, which a rebuild and a fresh run count differently.
void describe(SObject* node, std::ostringstream& out, int indent)
{
    for (SObject* child = node->firstChild(); child; child = child->nextSibling()) {
        foundation::MATRIX m = child->matrix();
        m.convertToFixed();
        const ColorTransform& cx = child->colorTransform();
        bool madeUpName = child->name().rfind("instance", 0) == 0;
        out << std::string(indent, ' ') << child->depth() << " id=" << (child->character() ? child->character()->id : -1)
            << " ratio=" << child->ratio() << " m=" << m.fixed.a << "," << m.fixed.b << "," << m.fixed.c << ","
            << m.fixed.d << "," << m.tx << "," << m.ty << " cx=" << cx.redMultiplier << "," << cx.alphaMultiplier
            << " name=" << (madeUpName ? "" : child->name()) << " clip=" << child->clipDepth()
            << " visible=" << child->isVisible() << "\n";
        describe(child, out, indent + 2);
    }
}

std::string tree(DisplayMovie& loaded)
{
    std::ostringstream out;
    describe(loaded.root(), out, 0);
    return out.str();
}

TEST(DisplayFrameRebuild, EveryBackwardSeekGivesTheTreeOfPlayingForward)
{
    for (const char* name : { "display_display_v5", "display_display_v6", "display_display_v10" }) {
        // The trees of playing forward from the first frame.
        DisplayMovie forward(name);
        int32_t frames = forward.movie->frameCount();
        ASSERT_GT(frames, 3) << name;
        std::vector<std::string> expected;
        for (int32_t frame = 0; frame < frames; frame++) {
            forward.movie->gotoFrame(frame, false);
            expected.push_back(tree(forward));
        }
        for (int32_t from = 1; from < frames; from++) {
            for (int32_t to = 0; to < from; to++) {
                DisplayMovie seeking(name);
                seeking.movie->gotoFrame(from, false);
                seeking.movie->seekFrame(to);
                EXPECT_EQ(tree(seeking), expected[to]) << name << " from " << from << " to " << to;
                EXPECT_EQ(seeking.player.mainDisplayList().rebuildTop(0), nullptr);
            }
        }
    }
}

TEST(DisplayFrameRebuild, KeepsUnchangedNodesAndReplacesChangedShapes)
{
    // Frame 1 holds the big shape at depth 1, unscaled; frame 2 replaces it scaled.
    DisplayMovie loaded("display_display_v10");
    loaded.movie->gotoFrame(1, false);
    SObject* shape = loaded.root()->childAtDepth(1);
    SObject* sprite = loaded.root()->childAtDepth(5);
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(sprite, nullptr);
    loaded.movie->seekFrame(0);
    // Same shape, same transform: the old node stays (no new node, no construction).
    EXPECT_EQ(loaded.root()->childAtDepth(1), shape);
    EXPECT_EQ(loaded.root()->childAtDepth(5), sprite);

    loaded.movie->gotoFrame(2, false);
    SObject* scaled = loaded.root()->childAtDepth(1);
    loaded.movie->seekFrame(1);
    // The transform differs: a shape is replaced; a sprite is always kept.
    EXPECT_NE(loaded.root()->childAtDepth(1), scaled);
    EXPECT_TRUE(scaled->isDestroyed());
    EXPECT_EQ(loaded.root()->childAtDepth(5), sprite);
    EXPECT_FALSE(sprite->isDestroyed());
}

TEST(DisplayFrameRebuild, ScriptAndDynamicNodesSurviveTheRebuild)
{
    DisplayMovie loaded("display_display_v10");
    loaded.movie->gotoFrame(3, false);
    DisplayPlayer& player = loaded.player;
    // A node added by script between the shapes, one at a dynamic depth, and a timeline
    // sprite taken over by script.
    SCharacter* small = loaded.character(2);
    PlaceRecord record {};
    record.character = small;
    record.depth = 20000;
    record.matrix.setIdentity();
    record.colorTransform = ColorTransform::identity();
    SObject* dynamic = player.placeObject(loaded.root(), record, PlaceExtras {}, loaded.movie.get());
    ASSERT_NE(dynamic, nullptr);
    record.depth = 0;
    PlaceExtras script;
    script.scriptCreated = true;
    script.scriptOwned = true;
    SObject* scripted = player.placeObject(nullptr, record, script, nullptr);
    ASSERT_TRUE(player.insertChild(scripted, loaded.root(), 1, false));
    SObject* sprite = loaded.root()->childAtDepth(5);
    ASSERT_NE(sprite, nullptr);
    foundation::MATRIX moved;
    moved.setTranslation(123, 456);
    sprite->setMatrix(moved);
    sprite->setFlags(SObject::scriptControlledFlag);

    loaded.movie->seekFrame(0);
    SObject* root = loaded.root();
    EXPECT_EQ(scripted->parent(), root);
    EXPECT_EQ(scripted->depth(), SObject::scriptDepth);
    EXPECT_FALSE(scripted->isDestroyed());
    EXPECT_EQ(root->childAtDepth(20000), dynamic);
    EXPECT_EQ(root->childAtDepth(5), sprite);
    EXPECT_EQ(sprite->matrix().tx, 123);
    // The script node goes in with the timeline nodes around it (after the one the merge stood
    // on); the dynamic node stays last.
    const std::vector<SObject*>& children = root->childIndex();
    EXPECT_EQ(children.back(), dynamic);
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[2], scripted);
    EXPECT_EQ(children[1]->depth(), 2);
    EXPECT_EQ(children[3]->depth(), 5);
    // A timeline node at a depth the target frame does not use is gone.
    EXPECT_EQ(root->childAtDepth(6), nullptr);
}

TEST(DisplayFrameRebuild, ButtonsAreKeptFromVersion6AndReplacedBefore)
{
    struct Case {
        const char* movie;
        bool kept;
    };
    const Case cases[] = { { "display_buttons_v5", false }, { "display_buttons_v6", true } };
    for (const Case& c : cases) {
        DisplayMovie loaded(c.movie);
        loaded.movie->gotoFrame(1, false);
        SObject* button = loaded.root()->childAtDepth(1);
        ASSERT_NE(button, nullptr) << c.movie;
        loaded.movie->seekFrame(0);
        SObject* after = loaded.root()->childAtDepth(1);
        EXPECT_EQ(after == button, c.kept) << c.movie;
        // Either way the frame shows the button where frame 0 put it.
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->matrix().tx, 0) << c.movie;
    }
}

} // namespace
} // namespace movie
