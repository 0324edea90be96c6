/*
 * Checks single display nodes, mostly built by hand in a player without a core or a movie. Rarely
 * used settings live in a record that nodes share until one of them changes a value. Dirty flags
 * travel from a node to its ancestors and its list, and across a mask link to a cached partner.
 * Loaded movies are used where a result depends on the content version or on a placed shape. The
 * last tests cover content scale factors and the walk over a player's display lists.
 */
#include "movie/display/tests/DisplayTestSupport.h"

#include <gtest/gtest.h>

namespace movie {
namespace {

using testing::DisplayMovie;

TEST(DisplayNode, AuxiliarySettersCopyOnlyOnChange)
{
    DisplayPlayer player(nullptr, nullptr);
    SObject* node = player.createSObject();
    // Writing the defaults leaves the node on the shared record.
    node->setClipDepth(0);
    node->setBlendMode(1);
    node->setTabIndex(-1);
    node->setColorTransform(ColorTransform::identity());
    node->setScale9Grid(foundation::SRECT::empty());
    node->setFocusRect(-1);
    EXPECT_FALSE(node->hasPrivateAuxiliaryData());
    // The first real change gives the node its own copy. The other settings must come along
    // unchanged, and the shared default must keep clip depth 0.
    node->setClipDepth(7);
    ASSERT_TRUE(node->hasPrivateAuxiliaryData());
    EXPECT_EQ(node->clipDepth(), 7);
    EXPECT_EQ(node->blendMode(), 1);
    EXPECT_EQ(node->aux().tabIndex, -1);
    EXPECT_EQ(node->colorTransform(), ColorTransform::identity());
    EXPECT_TRUE(node->aux().scale9Grid.isEmpty());
    EXPECT_EQ(node->focusRect(), -1);
    EXPECT_EQ(SObject::defaultAuxiliaryData().clipDepth, 0);
}

TEST(DisplayNode, DirtinessStopsAtAnAncestorThatAlreadyKnows)
{
    DisplayPlayer player(nullptr, nullptr);
    DisplayList& list = player.mainDisplayList();
    SObject* a = player.createSObject();
    SObject* b = player.createSObject();
    // Builds root, a, b as a chain. Passing the address of a first-child link puts the node at the
    // front of that parent's children.
    list.root()->linkAt(&list.root()->firstChildLink(), a);
    a->linkAt(&a->firstChildLink(), b);
    list.attachSubtree(a);
    // Building the tree may leave flags set; they are cleared so that the ones seen below come
    // from markDirty.
    list.clearChanged();
    b->markDirty(SObject::changedFlag);
    EXPECT_TRUE(b->hasFlag(SObject::changedFlag));
    EXPECT_FALSE(b->hasFlag(SObject::descendantChangedFlag));
    EXPECT_TRUE(a->hasFlag(SObject::descendantChangedFlag));
    EXPECT_TRUE(list.root()->hasFlag(SObject::descendantChangedFlag));
    EXPECT_TRUE(list.isChanged());
    // A node that already has the flag stops the walk at itself.
    list.root()->clearFlags(SObject::descendantChangedFlag);
    // Node a still has the flag, so the walk ends there and the root stays clear. Clearing an
    // ancestor's flag while a descendant keeps its own therefore cuts off later reports; clear the
    // whole tree together.
    a->propagateDirty();
    EXPECT_FALSE(list.root()->hasFlag(SObject::descendantChangedFlag));
}

TEST(DisplayNode, MasksLinkBothWaysAndReachCachedMaskedNodes)
{
    DisplayPlayer player(nullptr, nullptr);
    SObject* node = player.createSObject();
    SObject* mask = player.createSObject();
    SObject* other = player.createSObject();
    // A node cannot mask itself, and the refusal must come before a private record is made.
    EXPECT_FALSE(node->setMask(node));
    EXPECT_FALSE(node->hasPrivateAuxiliaryData());
    node->setClipDepth(4);
    mask->setClipDepth(3);
    ASSERT_TRUE(node->setMask(mask));
    EXPECT_EQ(node->maskPartner(), mask);
    EXPECT_EQ(mask->maskPartner(), node);
    EXPECT_TRUE(mask->hasFlag(SObject::isMaskFlag));
    EXPECT_FALSE(node->hasFlag(SObject::isMaskFlag));
    // Setting a mask resets the clip depth on both sides, 4 and 3 here.
    EXPECT_EQ(node->clipDepth(), 0);
    EXPECT_EQ(mask->clipDepth(), 0);
    // A change of the mask reaches the masked node when that draws from a cached surface.
    node->ensureCacheSurface();
    node->clearFlags(SObject::changedFlag);
    // If the mask kept this flag, the upward walk could end at it and the masked node would not be
    // reached.
    mask->clearFlags(SObject::descendantChangedFlag);
    mask->markDirty(SObject::changedFlag);
    EXPECT_TRUE(node->hasFlag(SObject::changedFlag));
    // Moving the mask to another node unlinks the first.
    ASSERT_TRUE(other->setMask(mask));
    EXPECT_EQ(node->maskPartner(), nullptr);
    EXPECT_EQ(mask->maskPartner(), other);
    // Teardown unlinks the partner.
    mask->destroy();
    EXPECT_EQ(other->maskPartner(), nullptr);
    // A second destroy has no partner left to unlink and must simply return.
    mask->destroy();
}

TEST(DisplayNode, SetMatrixDerivesRotationAndScaleFromVersion9)
{
    struct Case {
        const char* movie;
        bool derived;
    };
    const Case cases[] = { { "display_display_v8", false }, { "display_display_v9", true } };
    for (const Case& c : cases) {
        DisplayMovie loaded(c.movie);
        SObject* node = loaded.root()->childAtDepth(1);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->getContentVersion(), c.derived ? 9u : 8u);
        foundation::MATRIX m;
        // The x axis is (0, 2): length 2 gives a scale of 200 percent and its direction gives 90
        // degrees. The y axis is (-3, 0), length 3, so 300.
        m.setComponents(0, 0, 0, 2, -3, 0); // rotated 90 degrees, scaled 2 by 3
        node->setMatrix(m);
        EXPECT_EQ(node->matrix().getB(), 2) << c.movie;
        if (c.derived) {
            EXPECT_DOUBLE_EQ(node->scaleX(), 200);
            EXPECT_DOUBLE_EQ(node->scaleY(), 300);
            EXPECT_DOUBLE_EQ(node->rotation(), 90);
        } else {
            // Version 8 stores the matrix all the same but leaves scale and rotation at their
            // defaults.
            EXPECT_DOUBLE_EQ(node->scaleX(), 100);
            EXPECT_DOUBLE_EQ(node->rotation(), 0);
        }
    }
}

TEST(DisplayNode, ContentVersionComesFromTheTimeline)
{
    DisplayMovie loaded("display_display_v6");
    SObject* loose = loaded.player.createSObject();
    // A node without a timeline to ask answers 44, whatever movie the player has loaded.
    EXPECT_EQ(loose->getContentVersion(), 44u);
    EXPECT_EQ(loaded.root()->childAtDepth(1)->getContentVersion(), 6u);
    // The root of a list is visible, unscaled and on its own list.
    SObject* root = loaded.player.mainDisplayList().root();
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(root->scaleX(), 100);
    EXPECT_EQ(root->displayList(), &loaded.player.mainDisplayList());
}

TEST(DisplayNode, TeardownIsIdempotentAndLetsGoOfEverything)
{
    DisplayPlayer player(nullptr, nullptr);
    SObject* node = player.createSObject();
    auto object = std::make_shared<DisplayObject>();
    node->setDisplayObject(object);
    node->setName("n");
    node->setBlendMode(3);
    EXPECT_EQ(object->node, node);
    node->destroy();
    EXPECT_TRUE(node->isDestroyed());
    // The test still owns the object, so its pointer back to the node has to be cleared, or it
    // would dangle.
    EXPECT_EQ(object->node, nullptr);
    EXPECT_EQ(node->getDisplayObject(), nullptr);
    EXPECT_FALSE(node->hasName());
    EXPECT_FALSE(node->hasPrivateAuxiliaryData());
    EXPECT_TRUE(node->hasFlag(SObject::detachedFlag));
    node->destroy();
    // A weakly held object goes when its last owner does.
    SObject* weak = player.createSObject();
    weak->setDisplayObjectWeak(object);
    EXPECT_EQ(weak->getDisplayObject(), object.get());
    // The destroyed node gave up its share, so this drops the last owner. Had it kept one, the
    // weak node would still find the object.
    object.reset();
    EXPECT_EQ(weak->getDisplayObject(), nullptr);
}

TEST(DisplayNode, StaticTextSelection)
{
    DisplayMovie loaded("display_display_v10");
    SObject* shape = loaded.root()->childAtDepth(1);
    // The node shows a shape here, and only a text character can have a selection.
    EXPECT_FALSE(shape->ensureTextSelection(3));
    SCharacter text;
    text.type = CharacterType::Text;
    shape->setCharacter(&text);
    ASSERT_TRUE(shape->ensureTextSelection(3));
    EXPECT_EQ(shape->aux().textSelection->color, -256);
    shape->setTextSelectionColor(3, 0x112233);
    // Another glyph count replaces the record and keeps the colour.
    ASSERT_TRUE(shape->ensureTextSelection(5));
    EXPECT_EQ(shape->aux().textSelection->selected.size(), 5u);
    EXPECT_EQ(shape->aux().textSelection->color, 0x112233);
    shape->releaseTextSelection();
    EXPECT_EQ(shape->aux().textSelection, nullptr);
    // The character is a local and the node outlives it, so it is taken off before it goes out of
    // scope.
    shape->setCharacter(nullptr);
}

TEST(DisplayList, ContentScaleFactors)
{
    ContentScaleFactors factors;
    // Only factors 0 and 1 can be set. Zero and negative values are refused, and 1.0 returns false
    // because it is already the value.
    EXPECT_FALSE(factors.set(2, 2.0f));
    EXPECT_FALSE(factors.set(0, 0));
    EXPECT_FALSE(factors.set(0, -1));
    EXPECT_FALSE(factors.set(0, 1.0f));
    EXPECT_TRUE(factors.set(0, 2.0f));
    EXPECT_TRUE(factors.set(1, 1.5f));
    // Index 2 reads the product, 2.0 times 1.5, and index 3 is out of range and reads 0. So 10
    // scales to 30, and 10 unscaled is 3.33, cut to 3.
    EXPECT_EQ(factors.get(2), 3.0f);
    EXPECT_EQ(factors.get(3), 0.0f);
    EXPECT_EQ(factors.scale(10), 30);
    EXPECT_EQ(factors.unscale(10), 3);
    ContentScaleFactors other;
    EXPECT_TRUE(ContentScaleFactors::differs(factors, other));
    ContentScaleFactors::assign(other, factors);
    EXPECT_FALSE(ContentScaleFactors::differs(factors, other));
}

TEST(DisplayList, AnIteratorEndsWhenAListIsRemovedDuringTheWalk)
{
    DisplayPlayer player(nullptr, nullptr);
    DisplayListManager& manager = player.displayLists();
    DisplayList extra(player);
    manager.add(&extra);
    DisplayListManager::Iterator iterator(manager, true);
    EXPECT_EQ(iterator.next(), &extra);
    // The main list has not been visited yet, but the removal ends the walk instead of going on to
    // it. A caller that wants the rest has to restart.
    manager.remove(&extra);
    EXPECT_EQ(iterator.next(), nullptr);
    iterator.restart();
    EXPECT_EQ(iterator.next(), &player.mainDisplayList());
    EXPECT_EQ(iterator.next(), nullptr);
    // A canvas without a size of its own is 2000 pixels square.
    EXPECT_EQ(extra.canvasBounds().xmax, 2000 * 20);
}

} // namespace
} // namespace movie
