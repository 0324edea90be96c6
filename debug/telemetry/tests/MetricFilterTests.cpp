/*
 * Drives the metric filter through sequences of pattern changes and checks which names end up
 * enabled, both computed directly and answered from the cache. The filter is a tree of
 * dot-separated segments in which a name takes the flag of the deepest segment that matches it.
 * The tests also pin the change counter, the shape of the tree and its reported size, because
 * cached answers are only right if they follow every change.
 */
#include "debug/telemetry/MetricFilter.h"

#include <gtest/gtest.h>

namespace telemetry {
namespace {

// `changed` is the expected return value of `setEnabled`.
struct Step {
    const char* pattern; // null: only the queries
    bool enabled;
    bool changed;
};
struct Query {
    const char* name;
    bool enabled;
};
// `generation` counts the steps that changed something, so it equals the number of steps with
// `changed` set. `rootChildren` is 1 for names with a leading dot, whatever their number, as they
// share the empty first segment.
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Query> queries;
    int32_t generation;
    size_t rootChildren;
};

TEST(MetricFilter, PatternsSwitchNamesOnAndOff)
{
    // A family pattern covers the family's own name and everything below it, but whole segments
    // must match: ".rend.*" leaves ".render" on. For ".a.b.c" under a disabled ".a", the segment
    // "b" in between takes over the disabled flag, so ".a.b.d" stays off. Adding a segment counts
    // as a change even if its flag equals the default, as the first ".a.b" step shows.
    const Case cases[] = {
        { "new filter", {}, { { ".rend.paintbits", true }, { ".tlm.txtime", true }, { "x", true } }, 0, 0 },
        { "disable a family",
          { { ".rend.*", false, true } },
          { { ".rend.paintbits", false }, { ".rend", false }, { ".as.event", true }, { ".render", true }, { ".rend.a.b", false } },
          1, 1 },
        { "re-enable one member",
          { { ".rend.*", false, true }, { ".rend.paintbits", true, true } },
          { { ".rend.paintbits", true }, { ".rend.calc", false }, { ".rend.paintbits.more", true } },
          2, 1 },
        { "re-enabling the family collapses the tree to the root",
          { { ".rend.*", false, true }, { ".rend.paintbits", true, true }, { ".rend.*", true, true } },
          { { ".rend.paintbits", true }, { ".rend.calc", true } },
          3, 0 },
        { "everything off and on",
          { { "*", false, true } },
          { { ".tlm.txtime", false }, { ".rend.paintbits", false }, { "*", false } },
          1, 0 },
        { "everything off, then on again",
          { { "*", false, true }, { "*", true, true } },
          { { ".tlm.txtime", true } },
          2, 0 },
        { "setting a flag that is already set changes nothing",
          { { ".a.b", true, true }, { ".a.b", true, false } },
          { { ".a.b", true } },
          1, 1 },
        { "a deeper pattern under a disabled family keeps the family's flag above it",
          { { ".a.*", false, true }, { ".a.b.c", true, true } },
          { { ".a.b.c", true }, { ".a.b", false }, { ".a.b.d", false }, { ".a.x", false } },
          2, 1 },
        { "segments compare by case",
          { { ".Rend.*", false, true } },
          { { ".Rend.x", false }, { ".rend.x", true } },
          1, 1 },
    };
    for (const Case& c : cases) {
        MetricFilter filter;
        for (const Step& step : c.steps)
            EXPECT_EQ(filter.setEnabled(step.pattern, step.enabled), step.changed) << c.name << ": " << step.pattern;
        for (const Query& query : c.queries) {
            EXPECT_EQ(filter.isEnabled(query.name), query.enabled) << c.name << ": " << query.name;
            EXPECT_EQ(filter.isEnabledCached(query.name), query.enabled) << c.name << ": cached " << query.name;
        }
        // Read after the queries, so this also shows that asking does not advance the counter.
        EXPECT_EQ(filter.generation(), c.generation) << c.name;
        EXPECT_EQ(filter.root().children.size(), c.rootChildren) << c.name;
    }
}

TEST(MetricFilter, CachedAnswersFollowEveryChange)
{
    MetricFilter filter;
    // This first question puts an enabled answer in the cache; without it the next check would not
    // notice a stale entry.
    EXPECT_TRUE(filter.isEnabledCached(".rend.paintbits"));
    filter.setEnabled(".rend.*", false);
    EXPECT_FALSE(filter.isEnabledCached(".rend.paintbits"));
    filter.setEnabled(".rend.paintbits", true);
    EXPECT_TRUE(filter.isEnabledCached(".rend.paintbits"));
    // Setting the family's own flag again removes the member below it: the cached answer for the
    // member must not outlive that.
    EXPECT_TRUE(filter.setEnabled(".rend", false));
    EXPECT_FALSE(filter.isEnabledCached(".rend.paintbits"));
}

TEST(MetricFilter, SizeCountsSegmentsAndCacheEntries)
{
    MetricFilter filter;
    EXPECT_EQ(filter.size(), 1u + 32 + 80);
    filter.setEnabled(".rend.*", false);
    // The question adds a cache entry but no segment for "calc". The total goes from 113 to 189:
    // 33 + 32 + 36 for the segments, 8 for the entry and the constant 80.
    filter.isEnabledCached(".rend.calc");
    // "*", "" and "rend", one cache entry.
    EXPECT_EQ(filter.size(), (1u + 32) + (0 + 32) + (4 + 32) + 8 + 80);
}

} // namespace
} // namespace telemetry
