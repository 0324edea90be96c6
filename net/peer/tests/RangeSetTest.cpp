/*
 * Checks sets of 64-bit numbers stored as ordered ranges with both ends included, and a counted
 * variant that records how many additions cover each range. rangesOf and countedOf flatten the two
 * kinds into plain vectors, so that whole states can be compared at once. Fixed cases cover
 * merging, splitting and the ends of the number line, and a random run is compared with a
 * std::set.
 */
#include "net/peer/support/RangeSet.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace peer {
namespace {

using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;
// Ranges include their last number, so this value can be a member; one past it would wrap to 0.
constexpr uint64_t kMax = UINT64_MAX;

// The callback has no captures and gets the vector through the context pointer. Returning true
// keeps the walk going.
Ranges rangesOf(const RangeSet& set)
{
    Ranges ranges;
    set.forEachRange(
        [](uint64_t first, uint64_t last, void* out) {
            static_cast<Ranges*>(out)->emplace_back(first, last);
            return true;
        },
        &ranges);
    return ranges;
}

struct Counted {
    uint64_t first;
    uint64_t last;
    int32_t count;
    bool operator==(const Counted&) const = default;
};

// Starts at the list's head and follows handles until one is not positive, which marks the end.
std::vector<Counted> countedOf(const IndexList& list)
{
    std::vector<Counted> ranges;
    for (int32_t handle = list.next(IndexList::kHead); handle > 0; handle = list.next(handle)) {
        auto* range = static_cast<CountedRange*>(static_cast<RefCounted*>(list.itemAt(handle)));
        ranges.push_back({ range->first, range->last, range->count });
    }
    return ranges;
}

TEST(RangeSet, AddsMergesAndRemoves)
{
    struct Step {
        char operation;
        uint64_t first;
        uint64_t last;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Ranges ranges;
    };
    // Ranges that merely touch are joined: adding 3 to 6 swallows 4 to 5 and also links 1 to 2
    // with 7 to 8, giving 1 to 8. A range whose first number exceeds its last, such as 5 to 4,
    // adds nothing. The edge cases work next to 0 and kMax, where a neighbour computed by
    // subtracting or adding one would wrap.
    const Case cases[] = {
        { "gap filled", { { '+', 5, 7 }, { '+', 9, 9 }, { '+', 8, 8 } }, { { 5, 9 } } },
        { "whole line", { { '+', 0, kMax } }, { { 0, kMax } } },
        { "split", { { '+', 5, 9 }, { '-', 6, 6 } }, { { 5, 5 }, { 7, 9 } } },
        { "out of order", { { '+', 20, 30 }, { '+', 1, 2 }, { '+', 10, 12 } }, { { 1, 2 }, { 10, 12 }, { 20, 30 } } },
        { "bridging many", { { '+', 1, 2 }, { '+', 4, 5 }, { '+', 7, 8 }, { '+', 3, 6 } }, { { 1, 8 } } },
        { "empty add", { { '+', 5, 4 } }, {} },
        { "trim both ends", { { '+', 0, 10 }, { '+', 20, 30 }, { '-', 5, 25 } }, { { 0, 4 }, { 26, 30 } } },
        { "remove all", { { '+', 0, 10 }, { '+', 20, 30 }, { '-', 0, kMax } }, {} },
        { "top edge", { { '+', kMax, kMax }, { '+', kMax - 1, kMax - 1 }, { '-', kMax, kMax } }, { { kMax - 1, kMax - 1 } } },
        { "bottom edge", { { '+', 0, 0 }, { '+', 1, 1 }, { '-', 0, 0 } }, { { 1, 1 } } },
    };
    for (const Case& c : cases) {
        RangeSet set;
        for (const Step& step : c.steps) {
            if (step.operation == '+')
                set.add(step.first, step.last);
            else
                set.remove(step.first, step.last);
        }
        EXPECT_EQ(rangesOf(set), c.ranges) << c.name;
    }
}

TEST(RangeSet, CountsAndSetOperations)
{
    RangeSet whole;
    whole.add(0, kMax);
    // The whole line holds 2^64 numbers, one more than uint64_t can express, so the count stops at
    // kMax.
    EXPECT_EQ(whole.valueCount(), kMax);
    EXPECT_EQ(whole.lowest(), 0u);
    EXPECT_EQ(whole.highest(), kMax);

    RangeSet five;
    five.add(5, 9);
    RangeSet complement;
    complement.addComplementOf(&five);
    EXPECT_EQ(rangesOf(complement), (Ranges { { 0, 4 }, { 10, kMax } }));

    RangeSet mixed;
    mixed.add(0, 6);
    mixed.add(8, 20);
    mixed.intersectWith(&five);
    EXPECT_EQ(rangesOf(mixed), (Ranges { { 5, 6 }, { 8, 9 } }));
    EXPECT_EQ(mixed.valueCount(), 4u);
    EXPECT_TRUE(mixed.contains(8));
    EXPECT_FALSE(mixed.contains(7));

    // Passing the set to itself must work while its own ranges are being walked: the union changes
    // nothing and the difference leaves it empty.
    mixed.addAll(&mixed);
    EXPECT_EQ(mixed.rangeCount(), 2);
    mixed.subtract(&mixed);
    EXPECT_TRUE(mixed.isEmpty());
    // An empty set reports 0 as its highest number, just as a set holding only 0 would, so isEmpty
    // is what tells them apart.
    EXPECT_EQ(mixed.highest(), 0u);
    EXPECT_EQ(mixed.firstRange(), nullptr);

    std::vector<uint64_t> values;
    // The callback stores the number before it asks to stop, so 7 is recorded and 8 and 9 are not
    // visited.
    five.forEachValue(
        [](uint64_t value, void* out) {
            static_cast<std::vector<uint64_t>*>(out)->push_back(value);
            return value < 7;
        },
        &values);
    EXPECT_EQ(values, (std::vector<uint64_t> { 5, 6, 7 }));
}

// Random additions and removals over a small number line, against a set of numbers.
TEST(RangeSet, MatchesASetOfNumbers)
{
    // The fixed seed repeats the same steps on every run, so a failure can be reproduced.
    std::mt19937 random(64);
    RangeSet set;
    std::set<uint64_t> reference;
    for (int step = 0; step < 2000; ++step) {
        uint64_t first = random() % 300;
        uint64_t last = first + random() % 12;
        // Two steps in three add, on average, so the set grows dense enough for merges and splits
        // to be frequent.
        bool adding = random() % 3;
        if (adding)
            set.add(first, last);
        else
            set.remove(first, last);
        for (uint64_t v = first; v <= last; ++v) {
            if (adding)
                reference.insert(v);
            else
                reference.erase(v);
        }
    }
    // Folds the sorted numbers into the fewest ranges: 4, 5, 7 becomes 4 to 5 and 7 to 7.
    // Comparing with this also proves that the set leaves no touching ranges unmerged.
    Ranges expected;
    for (uint64_t v : reference) {
        if (!expected.empty() && expected.back().second + 1 == v)
            expected.back().second = v;
        else
            expected.emplace_back(v, v);
    }
    EXPECT_EQ(rangesOf(set), expected);
    EXPECT_EQ(set.valueCount(), reference.size());
    // Values near either end and in the gaps between, looked up from the nearer end.
    for (uint64_t v = 0; v < 320; ++v)
        EXPECT_EQ(set.contains(v), reference.count(v) == 1) << v;
}

TEST(RangeSet, ContainsAtTheEndsOfTheNumbers)
{
    RangeSet set;
    EXPECT_FALSE(set.contains(0));
    set.add(0, 1);
    set.add(10, 10);
    set.add(kMax - 1, kMax);
    struct Case { uint64_t value; bool held; };
    static const Case cases[] = {
        { 0, true }, { 1, true }, { 2, false }, { 9, false }, { 10, true }, { 11, false },
        { kMax / 2, false }, { kMax - 2, false }, { kMax - 1, true }, { kMax, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(set.contains(c.value), c.held) << c.value;
}

TEST(CountedRangeSet, CountsOverlapsAndSplitsOverASet)
{
    CountedRangeSet counted;
    counted.addCounted(1, 10);
    counted.addCounted(5, 15);
    EXPECT_EQ(countedOf(counted.ranges()), (std::vector<Counted> { { 1, 4, 1 }, { 5, 10, 2 }, { 11, 15, 1 } }));

    RangeSet wanted;
    wanted.add(0, 20);
    KeepAliveList pieces;
    // Numbers that are wanted but were never counted come back with count 0, here 0 and 16 to 20,
    // so the pieces cover the wanted set without holes.
    counted.countsOver(&wanted, &pieces);
    EXPECT_EQ(countedOf(pieces), (std::vector<Counted> { { 0, 0, 0 }, { 1, 4, 1 }, { 5, 10, 2 }, { 11, 15, 1 }, { 16, 20, 0 } }));

    // Adding 3 alone splits 1 to 4 into 1 to 2, 3 and 4. Unlike RangeSet, touching ranges with
    // equal counts stay apart: 0 is not joined to 1 to 2, nor 16 to 11 to 15.
    counted.addCounted(3, 3);
    counted.addCounted(0, 0);
    counted.addCounted(16, 16);
    EXPECT_EQ(countedOf(counted.ranges()),
        (std::vector<Counted> { { 0, 0, 1 }, { 1, 2, 1 }, { 3, 3, 2 }, { 4, 4, 1 }, { 5, 10, 2 }, { 11, 15, 1 }, { 16, 16, 1 } }));

    CountedRangeSet top;
    top.addCounted(kMax - 1, kMax);
    top.addCounted(0, kMax);
    EXPECT_EQ(countedOf(top.ranges()), (std::vector<Counted> { { 0, kMax - 2, 1 }, { kMax - 1, kMax, 2 } }));
    // The numbers 2 to 4 are counted but not wanted, so they are left out and the first range is
    // cut at 1.
    RangeSet all;
    all.add(5, kMax);
    all.add(0, 1);
    KeepAliveList ends;
    top.countsOver(&all, &ends);
    EXPECT_EQ(countedOf(ends), (std::vector<Counted> { { 0, 1, 1 }, { 5, kMax - 2, 1 }, { kMax - 1, kMax, 2 } }));

    RangeSet two;
    two.add(2, 3);
    two.add(7, 8);
    CountedRangeSet fromSet;
    fromSet.addCountedSet(&two);
    fromSet.addCountedSet(&two);
    EXPECT_EQ(countedOf(fromSet.ranges()), (std::vector<Counted> { { 2, 3, 2 }, { 7, 8, 2 } }));
}

} // namespace
} // namespace peer
