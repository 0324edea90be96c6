/*
 * Checks the queue of pending actions and the two containers that track timelines, by comparing
 * which timelines remain and in what order after each change. The action list tests push entries
 * and read them back through timelinesOf, where an entry whose timeline has gone shows as null.
 * The registry and the linked list are changed while iterators are alive on them, since removal
 * during a walk is what they must withstand. The last test joins the parts in a loaded movie,
 * where a sprite's removal has to reach both the registry and the queue.
 */
#include "movie/display/tests/DisplayTestSupport.h"

#include <gtest/gtest.h>

namespace movie {
namespace {

using testing::DisplayMovie;

// The tests here compare timelines and do not look at these bytes; they stand in as actions for
// each push.
const uint8_t marker[] = { 0x42, 0 };

// Follows the links from the head without popping, so the list can be inspected between two
// changes.
std::vector<ScriptThread*> timelinesOf(const ActionList& list)
{
    std::vector<ScriptThread*> timelines;
    for (ActionEntry* entry = list.head(); entry; entry = entry->next.get())
        timelines.push_back(entry->timeline);
    return timelines;
}

TEST(DisplayActionList, ClipEventsOfOldMoviesAreNotQueued)
{
    DisplayMovie v5("display_display_v5");
    DisplayMovie v6("display_display_v6");
    ActionList list;
    // Same movie, same bytes: with event index 3 the version 5 movie's push is dropped, with -1 it
    // is kept. Version 6 keeps index 3, and a push without a timeline is dropped.
    list.push(v5.movie.get(), marker, 0, 3, 2);
    EXPECT_TRUE(list.isEmpty());
    list.push(v5.movie.get(), marker, 0, -1, 2);
    list.push(v6.movie.get(), marker, 0, 3, 2);
    list.push(nullptr, marker, 0, -1, 2);
    EXPECT_EQ(timelinesOf(list), (std::vector<ScriptThread*> { v5.movie.get(), v6.movie.get() }));
    // Disabling refuses new entries but leaves the two queued ones in place.
    list.setDisabled(true);
    list.push(v6.movie.get(), marker, 0, -1, 2);
    EXPECT_EQ(timelinesOf(list).size(), 2u);
}

TEST(DisplayActionList, EntriesMoveAndAreNeutralised)
{
    DisplayMovie loaded("display_display_v10");
    ScriptThread* a = loaded.movie.get();
    ScriptThread* b = loaded.root()->childAtDepth(5)->thread();
    ASSERT_NE(b, nullptr);
    ActionList list;
    list.push(a, marker, 0, -1, 2);
    list.push(b, marker, 0, -1, 2);
    // This entry differs from the first of a by its unload index, which decides below which of the
    // two survives the first removeTimeline.
    list.push(a, marker, 0, ActionList::unloadEventIndex, 2);
    list.push(b, marker, 0, -1, 2);
    ActionList moved;
    list.moveTimelineEntries(b, moved, false);
    EXPECT_EQ(timelinesOf(list), (std::vector<ScriptThread*> { a, a }));
    EXPECT_EQ(timelinesOf(moved), (std::vector<ScriptThread*> { b, b }));
    // The tail stays right: a push after the move lands last.
    list.push(b, marker, 0, -1, 2);
    EXPECT_EQ(timelinesOf(list), (std::vector<ScriptThread*> { a, a, b }));
    list.prependList(moved);
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_EQ(timelinesOf(list), (std::vector<ScriptThread*> { b, b, a, a, b }));
    // With true the unload entry of a is spared, with false it goes too. Either way the entry
    // stays linked with a null timeline, so the length remains five.
    list.removeTimeline(a, true);
    EXPECT_EQ(timelinesOf(list), (std::vector<ScriptThread*> { b, b, nullptr, a, b }));
    list.removeTimeline(a, false);
    EXPECT_EQ(timelinesOf(list), (std::vector<ScriptThread*> { b, b, nullptr, nullptr, b }));
    EXPECT_EQ(list.pop()->timeline, b);
}

TEST(DisplayTimelineRegistry, RemovalDuringAWalkLeavesAHoleThatIsCompactedAfter)
{
    PlayerContext context {};
    std::vector<std::unique_ptr<ScriptThread>> timelines;
    TimelineRegistry registry;
    for (int i = 0; i < 10; i++) {
        timelines.push_back(std::make_unique<ScriptThread>(&context));
        registry.registerThread(timelines.back().get());
    }
    // Position 0 is the root movie's.
    registry.remove(timelines[0].get());
    // The root's slot is not given up: the count is still ten after the removal.
    EXPECT_EQ(registry.liveCount(), 10);
    std::vector<ScriptThread*> visited;
    {
        TimelineRegistry::Iterator walk(registry);
        while (ScriptThread* timeline = walk.next()) {
            visited.push_back(timeline);
            if (timeline == timelines[8].get()) {
                registry.remove(timelines[5].get());
                registry.remove(timelines[4].get());
            }
        }
        EXPECT_EQ(registry.slotCount(), 10u);
    }
    // The walk runs from the last position down: 9, 8, 7, 6, then past the holes at 5 and 4 to 3,
    // 2, 1, 0, which makes eight.
    EXPECT_EQ(visited.size(), 8u);
    EXPECT_EQ(visited.front(), timelines[9].get());
    // Two holes in ten slots are below 30 percent: they stay; a third goes over.
    EXPECT_EQ(registry.slotCount(), 10u);
    {
        // This walk is not advanced. It only has to be alive during the removal; the slots are
        // counted after its scope has ended.
        TimelineRegistry::Iterator walk(registry);
        registry.remove(timelines[7].get());
    }
    EXPECT_EQ(registry.slotCount(), 7u);
    EXPECT_EQ(registry.liveCount(), 7);
    // Compaction keeps the order: 0, 1, 2, 3, 6, 8, 9 remain, so timeline 9 moves from position 9
    // to 6.
    EXPECT_EQ(registry.positionOf(timelines[9].get()), 6);
    EXPECT_EQ(registry.positionOf(timelines[7].get()), -1);
}

TEST(DisplayTimelineList, NestedIteratorsSurviveRemovalAndEndInAnyOrder)
{
    PlayerContext context {};
    ScriptThread a(&context), b(&context), c(&context);
    TimelineList list;
    // Pushed in reverse, so the list reads a, b, c.
    list.pushFront(&c);
    list.pushFront(&b);
    list.pushFront(&a);
    // Held by pointer so that they can end as second, first, third, which scopes could not do.
    auto first = std::make_unique<TimelineList::Iterator>(list);
    auto second = std::make_unique<TimelineList::Iterator>(list);
    auto third = std::make_unique<TimelineList::Iterator>(list);
    EXPECT_EQ(first->next(), &a);
    // The entry the first would visit next goes: it moves on to the one after.
    list.remove(&b);
    EXPECT_EQ(first->next(), &c);
    EXPECT_EQ(second->next(), &a);
    EXPECT_EQ(second->next(), &c);
    second.reset();
    first.reset();
    EXPECT_EQ(third->next(), &a);
    third.reset();
    EXPECT_TRUE(list.contains(&c));
    EXPECT_FALSE(list.contains(&b));
}

TEST(DisplayTimelineRegistry, SpriteTimelinesComeAndGoWithTheirNodes)
{
    DisplayMovie loaded("display_display_v10");
    DisplayPlayer& player = loaded.player;
    // The root movie and the sprite at depth 5.
    EXPECT_EQ(player.registry().liveCount(), 2);
    ScriptThread* sprite = loaded.root()->childAtDepth(5)->thread();
    player.doActionList().push(sprite, marker, 0, -1, 2);
    // Frame 5 removes it and places another.
    loaded.movie->gotoFrame(5, false);
    EXPECT_EQ(player.registry().liveCount(), 2);
    // The queued entry outlives its sprite, but its timeline is nulled, so popping it cannot reach
    // a destroyed thread.
    EXPECT_EQ(player.doActionList().head()->timeline, nullptr);
    // The frame loop advances every registered timeline: the last frame loops to the first.
    player.doFrame();
    EXPECT_EQ(loaded.movie->currentFrame(), 0);
    EXPECT_NE(loaded.root()->childAtDepth(5), nullptr);
}

} // namespace
} // namespace movie
