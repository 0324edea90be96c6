/*
 * Drives the display player's placing, moving, removing, depth swapping and script insertion
 * directly, then checks the node tree, flags and recorded host events. A case loads a fixture
 * movie, takes nodes from its root by depth and calls the player with records from one shared
 * helper, changing only the fields it is about. Where a rule depends on the movie's version, the
 * same steps run over a small table of fixtures. Node pointers are raw and belong to the loaded
 * movie's player, so they are used only while that fixture is in scope.
 */
#include "movie/display/tests/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace movie {
namespace {

using testing::DisplayMovie;

// The character flag is set even when the character is null, so a test that wants a pure move
// assigns the flags afresh instead of adding to them. The matrix is filled in without its flag,
// which a move of the matrix has to add.
PlaceRecord recordFor(SCharacter* character, int32_t depth)
{
    PlaceRecord record {};
    record.flags = PlaceRecord::characterFlag;
    record.character = character;
    record.depth = depth;
    record.matrix.setIdentity();
    record.colorTransform = ColorTransform::identity();
    record.visible = 1;
    record.blendMode = 1;
    return record;
}

// Version 5 accepts both nodes at depth 30 and version 6 returns null for the second, leaving the
// first in place.
TEST(DisplayPlacing, ASecondNodeAtADepthIsRefusedFromVersion6)
{
    struct Case {
        const char* movie;
        bool placed;
    };
    const Case cases[] = { { "display_display_v5", true }, { "display_display_v6", false } };
    for (const Case& c : cases) {
        DisplayMovie loaded(c.movie);
        SObject* root = loaded.root();
        SObject* first = loaded.player.placeObject(root, recordFor(loaded.character(2), 30), {}, nullptr);
        SObject* second = loaded.player.placeObject(root, recordFor(loaded.character(1), 30), {}, nullptr);
        // A failed assertion here leaves the whole test, so the remaining fixtures are not tried.
        // The sibling check below needs this pointer.
        ASSERT_NE(first, nullptr) << c.movie;
        EXPECT_EQ(second != nullptr, c.placed) << c.movie;
        if (second) {
            // The later one goes first.
            EXPECT_EQ(second->nextSibling(), first);
        }
    }
}

// The first checks read what loading the movie left behind: three children, none at depth 9, and a
// host that was not asked to terminate. The direct calls then cover a null character, a move and a
// removal at empty depths, and a null parent, which all return null.
TEST(DisplayPlacing, BadIdsAndDepthsFromTheMovieAreIgnored)
{
    DisplayMovie loaded("display_display_v10");
    SObject* root = loaded.root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->childAtDepth(9), nullptr);
    EXPECT_EQ(root->childCount(), 3);
    EXPECT_FALSE(loaded.host.terminating);
    // The same through the player's own operations.
    EXPECT_EQ(loaded.player.placeObject(root, recordFor(nullptr, 40), {}, nullptr), nullptr);
    EXPECT_EQ(loaded.player.moveObject(root, recordFor(loaded.character(1), 41)), nullptr);
    EXPECT_EQ(loaded.player.removeObjectAtDepth(root, 42, nullptr), nullptr);
    EXPECT_EQ(loaded.player.removeObjectAtDepth(nullptr, 1, nullptr), nullptr);
    // A sprite character without data still gets a node. That node takes its parent's thread,
    // because there is no timeline of its own to run, and it has no children.
    SCharacter broken;
    broken.type = CharacterType::Sprite;
    broken.owner = loaded.movie.get();
    SObject* sprite = loaded.player.placeObject(root, recordFor(&broken, 43), {}, nullptr);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->thread(), root->thread());
    EXPECT_EQ(sprite->firstChild(), nullptr);
}

// Covers direct recursion, where a sprite holds itself, and a cycle through a second sprite. The
// refusal drops only the offending child: at depth 1 the sprite keeps its ordinary child, while
// depth 2 stays empty.
TEST(DisplayPlacing, ASpriteIsNeverPlacedInsideItself)
{
    DisplayMovie loaded("display_recursive");
    SObject* self = loaded.root()->childAtDepth(1);
    ASSERT_NE(self, nullptr);
    EXPECT_NE(self->childAtDepth(1), nullptr);
    EXPECT_EQ(self->childAtDepth(2), nullptr);
    // Sprite 4 holds 5, which would hold 4 again.
    SObject* mutual = loaded.root()->childAtDepth(2);
    ASSERT_NE(mutual, nullptr);
    SObject* inner = mutual->childAtDepth(1);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->firstChild(), nullptr);
    // Running a frame checks that the refused child is not placed later, when the timelines
    // advance.
    loaded.player.doFrame();
    EXPECT_EQ(inner->firstChild(), nullptr);
}

// In version 5 the queue stays empty and the clip lacks the constructed flag. In version 6 the
// head of the queue names the clip as its data and the clip's own thread as its timeline, and the
// flag is already set while the entry still waits.
TEST(DisplayPlacing, LegacySpritesQueueTheirConstructionFromVersion6)
{
    struct Case {
        const char* movie;
        bool queued;
    };
    const Case cases[] = { { "display_display_v5", false }, { "display_display_v6", true } };
    for (const Case& c : cases) {
        DisplayMovie loaded(c.movie);
        SObject* clip = loaded.root()->childAtDepth(5);
        ASSERT_NE(clip, nullptr);
        ActionEntry* entry = loaded.player.constructActionList().head();
        EXPECT_EQ(entry != nullptr, c.queued) << c.movie;
        if (entry) {
            EXPECT_EQ(entry->timeline, clip->thread());
            EXPECT_EQ(entry->data, clip);
        }
        EXPECT_EQ(clip->hasFlag(SObject::constructedFlag), c.queued) << c.movie;
    }
}

// The return value tells whether a move was applied: the node when it was, null when the node
// belongs to script. The refused move to 200 leaves the translation at 100.
TEST(DisplayPlacing, MovesLeaveScriptControlledNodesAlone)
{
    DisplayMovie loaded("display_display_v10");
    SObject* root = loaded.root();
    SObject* node = loaded.player.placeObject(root, recordFor(loaded.character(2), 30), {}, nullptr);
    PlaceRecord move = recordFor(nullptr, 30);
    move.flags = PlaceRecord::moveFlag | PlaceRecord::matrixFlag;
    move.matrix.setTranslation(100, 0);
    EXPECT_EQ(loaded.player.moveObject(root, move), node);
    EXPECT_EQ(node->matrix().tx, 100);
    // Set by hand here; swapDepths and insertChild leave the same flag on a node, as tests further
    // down check.
    node->setFlags(SObject::scriptControlledFlag);
    move.matrix.setTranslation(200, 0);
    EXPECT_EQ(loaded.player.moveObject(root, move), nullptr);
    EXPECT_EQ(node->matrix().tx, 100);
}

TEST(DisplayPlacing, FiltersSetTheSurfaceCachingByVersion)
{
    const uint8_t blur[] = { 1, 1, 0, 0, 4, 0, 0, 0, 4, 0, 1 };
    struct Case {
        const char* movie;
        uint32_t placed;
        uint32_t moved;
    };
    // Placing adds the filter bit from version 11; moving sets it alone until version 12.
    const Case cases[] = {
        { "display_display_v10", 0x10, 0x10 },
        { "display_display_v11", 0x12, 0x10 },
    };
    for (const Case& c : cases) {
        DisplayMovie loaded(c.movie);
        SObject* root = loaded.root();
        PlaceRecord record = recordFor(loaded.character(2), 30);
        record.flags |= PlaceRecord::cacheAsBitmapFlag | PlaceRecord::filtersFlag;
        record.cacheAsBitmap = 1;
        // The record holds a bare pointer and a length, so the bytes have to stay alive while the
        // player reads them.
        record.filters = blur;
        record.filtersLength = sizeof(blur);
        SObject* node = loaded.player.placeObject(root, record, {}, nullptr);
        ASSERT_NE(node->cacheSurface(), nullptr);
        EXPECT_EQ(node->cacheSurface()->cachingFlags, c.placed) << c.movie;
        ASSERT_EQ(node->cacheSurface()->filters.count(), 1);
        EXPECT_EQ(node->cacheSurface()->filters.head()->movieType(), glimt::render::FilterKind::Blur);
        // Makes sure the bit is present before the move. In the version 11 case the flags go from
        // 0x12 to 0x10, which shows that the move replaces them and does not merge.
        node->cacheSurface()->cachingFlags |= CacheSurface::cacheAsBitmapBit;
        record.flags = PlaceRecord::moveFlag | PlaceRecord::filtersFlag;
        loaded.player.moveObject(root, record);
        EXPECT_EQ(node->cacheSurface()->cachingFlags, c.moved) << c.movie;
        EXPECT_TRUE(loaded.player.cachingPresent());
    }
}

// Moving a node with the filter list it already holds leaves it undrawn, also when the list
// holds not a number (a colour matrix whose first entry is one).
TEST(DisplayPlacing, TheSameFilterListAgainIsNoChange)
{
    uint8_t matrix[2 + 80] = { 1, 6 };
    const float identity[20] = { 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0 };
    std::memcpy(matrix + 2, identity, sizeof identity);
    // Not a number compares unequal to itself, so comparing the entries as floats would report a
    // change for identical bytes.
    const uint32_t quietNaN = 0x7FC00000u;
    std::memcpy(matrix + 2, &quietNaN, 4);
    DisplayMovie loaded("display_display_v11");
    SObject* root = loaded.root();
    PlaceRecord record = recordFor(loaded.character(2), 30);
    record.flags |= PlaceRecord::filtersFlag;
    record.filters = matrix;
    record.filtersLength = sizeof(matrix);
    SObject* node = loaded.player.placeObject(root, record, {}, nullptr);
    ASSERT_NE(node->cacheSurface(), nullptr);
    ASSERT_EQ(node->cacheSurface()->filters.count(), 1);
    EXPECT_TRUE(node->cacheSurface()->filtersChanged);
    // Cleared by hand, so that a set flag after a later move can only come from that move.
    node->cacheSurface()->filtersChanged = false;
    record.flags = PlaceRecord::moveFlag | PlaceRecord::filtersFlag;
    loaded.player.moveObject(root, record);
    EXPECT_FALSE(node->cacheSurface()->filtersChanged);
    // Another value (a second entry of 0.5) is a change.
    matrix[9] = 0x3F;
    // The second entry starts at byte 2 + 4 = 6 and its top byte is byte 9 in little-endian order,
    // so the entry goes from 0 to 0x3F000000, which is 0.5. The record still points at the array
    // and needs no update.
    loaded.player.moveObject(root, record);
    EXPECT_TRUE(node->cacheSurface()->filtersChanged);
}

// Removal happens in two steps here: the clip stays a child of the root at a negative depth while
// its unload event is pending, and processPendingUnloads destroys it.
TEST(DisplayPlacing, AClipWithUnloadHandlersIsParkedUntilTheyHaveRun)
{
    DisplayMovie loaded("display_display_v6");
    loaded.host.unloadHandlers = true;
    loaded.host.unloadHandlerName = "clip";
    SObject* root = loaded.root();
    SObject* clip = root->childAtDepth(5);
    ASSERT_NE(clip, nullptr);
    ScriptThread* timeline = clip->thread();
    EXPECT_EQ(loaded.player.removeObjectAtDepth(root, 5, nullptr), nullptr);
    // Depth 5 becomes -1 - 5 = -6, which puts the clip ahead of its siblings.
    EXPECT_EQ(clip->depth(), -6);
    EXPECT_EQ(clip->parent(), root);
    EXPECT_EQ(root->firstChild(), clip);
    EXPECT_TRUE(loaded.player.pendingUnload());
    ASSERT_FALSE(loaded.host.clipEvents.empty());
    EXPECT_EQ(loaded.host.clipEvents.back().timeline, timeline);
    EXPECT_EQ(loaded.host.clipEvents.back().event, static_cast<uint32_t>(ScriptThread::UnloadEvent));
    // A second removal while it unloads does nothing.
    EXPECT_EQ(loaded.player.removeObjectAtDepth(root, -6, nullptr), nullptr);
    loaded.player.processPendingUnloads();
    EXPECT_TRUE(clip->isDestroyed());
    EXPECT_EQ(root->childAtDepth(-6), nullptr);
}

TEST(DisplayPlacing, TimelineRemovalUnloadsAndDestroysTheSubtree)
{
    DisplayMovie loaded("display_display_v6");
    SObject* root = loaded.root();
    SObject* clip = root->childAtDepth(5);
    ASSERT_NE(clip, nullptr);
    SObject* inner = clip->firstChild();
    ASSERT_NE(inner, nullptr);
    int32_t live = loaded.player.registry().liveCount();
    // Frame 5 removes the clip at depth 5.
    loaded.host.log.clear();
    loaded.movie->gotoFrame(5, false);
    // The unload event first, then the removal is announced while the subtree is whole; then
    // the subtree goes.
    auto unload = std::find(loaded.host.log.begin(), loaded.host.log.end(), "clip event 4");
    auto removal = std::find(loaded.host.log.begin(), loaded.host.log.end(), "removed clip with children");
    ASSERT_NE(unload, loaded.host.log.end());
    ASSERT_NE(removal, loaded.host.log.end());
    // Both iterators point into the same log, which was cleared before the jump, so their order is
    // the order of the events. The assertions above keep the end iterator out of this comparison.
    EXPECT_LT(unload, removal);
    EXPECT_TRUE(clip->isDestroyed());
    EXPECT_TRUE(inner->isDestroyed());
    EXPECT_EQ(loaded.player.registry().liveCount(), live);
    // Its unload event was sent before it went; the debugger heard of the removal.
    bool unloaded = false;
    for (const auto& event : loaded.host.clipEvents)
        unloaded = unloaded || event.event == ScriptThread::UnloadEvent;
    EXPECT_TRUE(unloaded);
    EXPECT_EQ(loaded.host.removals.back(), "clip");
    // Destroyed nodes are freed once nothing refers to them.
    size_t before = loaded.player.nodeCount();
    // At least the clip and its inner child are freed, so neither pointer may be used after this
    // call.
    EXPECT_GE(loaded.player.collectNodes(), 2u);
    EXPECT_LT(loaded.player.nodeCount(), before);
}

// A script object that holds the node keeps it alive after removal: the node is detached and has
// no parent, but is not destroyed until that object has gone and nodes are collected again.
TEST(DisplayPlacing, NodesStillReferencedByScriptAreLeftForIt)
{
    DisplayMovie loaded("display_display_v10");
    loaded.movie->setScriptVM(true);
    SObject* root = loaded.root();
    root->setThread(loaded.movie.get());
    auto object = std::make_shared<DisplayObject>();
    PlaceExtras extras;
    extras.displayObject = object;
    PlaceRecord record = recordFor(loaded.character(2), 30);
    SObject* node = loaded.player.placeObject(root, record, extras, nullptr);
    // Drops the extra reference to the display object, leaving the local pointer as the one the
    // test releases later.
    extras = {};
    ASSERT_TRUE(node->isScriptVM());
    EXPECT_EQ(loaded.player.removeObjectAtDepth(root, 30, nullptr), nullptr);
    EXPECT_FALSE(node->isDestroyed());
    EXPECT_EQ(node->parent(), nullptr);
    EXPECT_TRUE(node->hasFlag(SObject::detachedFlag));
    EXPECT_EQ(loaded.host.displayEvents.front(), DisplayEvent::Removed);
    loaded.player.collectNodes();
    EXPECT_FALSE(node->isDestroyed());
    // A weak pointer lets the test see the node freed without keeping it alive; the raw pointer is
    // not touched after the last collection.
    std::weak_ptr<SObject> weak = node->weak_from_this();
    object.reset();
    loaded.player.collectNodes();
    EXPECT_TRUE(weak.expired());
}

TEST(DisplayPlacing, ScriptInsertionAndRemoval)
{
    DisplayMovie loaded("display_display_v10");
    DisplayPlayer& player = loaded.player;
    SObject* root = loaded.root();
    auto object = std::make_shared<DisplayObject>();
    PlaceExtras extras;
    extras.scriptCreated = true;
    extras.displayObject = object;
    // Without a parent the node starts detached, and insertChild then puts it at child index 1.
    // Its depth becomes the shared script depth, so its position comes from the index.
    SObject* child = player.placeObject(nullptr, recordFor(loaded.character(3), 0), extras, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->hasFlag(SObject::detachedFlag));
    ASSERT_TRUE(player.insertChild(child, root, 1, true));
    EXPECT_EQ(child->depth(), SObject::scriptDepth);
    EXPECT_TRUE(child->hasFlag(SObject::scriptControlledFlag | SObject::movedByScriptFlag));
    EXPECT_EQ(root->childIndex()[1], child);
    EXPECT_EQ(child->displayList(), &player.mainDisplayList());
    // A node cannot go inside itself.
    SObject* grandchild = child->firstChild();
    ASSERT_NE(grandchild, nullptr);
    EXPECT_FALSE(player.insertChild(child, grandchild, 0, true));
    EXPECT_FALSE(player.insertChild(root, child, 0, true));
    // A removal handler that removes the node again is refused (the script sees Error 2094).
    bool inner = true;
    // The result starts as true, so finding it false afterwards proves both that the handler ran
    // and that the nested removal was refused.
    loaded.host.onRemoved = [&](SObject& node) { inner = player.removeObject(&node, true); };
    EXPECT_TRUE(player.removeObject(child, true));
    EXPECT_FALSE(inner);
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(child->displayList(), nullptr);
    EXPECT_FALSE(child->hasFlag(SObject::removingFlag));
}

// With both depths taken the two nodes trade places, and the sibling order follows. Depth 50 is
// empty, so the second call only moves the node there, which makes it last in the child index.
TEST(DisplayPlacing, SwapDepthsExchangesOrMoves)
{
    DisplayMovie loaded("display_display_v10");
    SObject* root = loaded.root();
    SObject* big = root->childAtDepth(1);
    SObject* small = root->childAtDepth(2);
    loaded.player.swapDepths(root, 1, root, 2);
    EXPECT_EQ(root->childAtDepth(1), small);
    EXPECT_EQ(root->childAtDepth(2), big);
    EXPECT_EQ(root->firstChild(), small);
    loaded.player.swapDepths(root, 2, root, 50);
    EXPECT_EQ(root->childAtDepth(50), big);
    EXPECT_EQ(root->childIndex().back(), big);
    EXPECT_TRUE(big->hasFlag(SObject::scriptControlledFlag));
    // The timeline no longer moves it.
    loaded.movie->gotoFrame(1, false);
    EXPECT_EQ(root->childAtDepth(50), big);
}

} // namespace
} // namespace movie
