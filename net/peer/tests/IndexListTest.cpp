/*
 * Exercises an index-linked list whose items are reached through integer handles, along with the
 * reference counting and the two lists that build on the same idea: one that holds references and
 * one that keeps a running total. Handle 0 is the head of the item ring and 1 the head of the free
 * ring, so the first item gets handle 2. The tests pin down which handles are given out, how stale
 * ones are refused, and what order each operation leaves, mostly by reading the list back through
 * valuesOf.
 */
#include "net/peer/support/IndexList.h"

#include "PeerTestSupport.h"

#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace peer {
namespace {

using testing::Probe;

std::vector<int> valuesOf(const IndexList& list)
{
    std::vector<int> values;
    // The links form a ring, so stepping past the last item gives the head, 0, and a bad handle
    // gives -1; the test for a positive handle stops on either.
    for (int32_t handle = list.next(IndexList::kHead); handle > 0; handle = list.next(handle))
        values.push_back(static_cast<Probe*>(list.itemAt(handle))->value());
    return values;
}

TEST(RefCounted, CountsReferencesAndDestroysAtZero)
{
    int destroyed = 0;
    Probe* probe = new Probe(&destroyed);
    EXPECT_EQ(probe->references(), 1);
    RefCounted::retain(probe);
    // releaseChecked hands the pointer back while references remain and gives null once the object
    // is destroyed, so a caller can tell whether it may still use it. Here the count goes 1, 2, 1,
    // 0.
    EXPECT_EQ(RefCounted::releaseChecked(probe), probe);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(RefCounted::releaseChecked(probe), nullptr);
    EXPECT_EQ(destroyed, 1);

    // The calls are static and take the object as an argument, which lets them accept null and do
    // nothing.
    RefCounted::retain(nullptr);
    RefCounted::release(nullptr);
    EXPECT_EQ(RefCounted::releaseChecked(nullptr), nullptr);

    Probe* once = new Probe(&destroyed);
    RefCounted::release(once);
    EXPECT_EQ(destroyed, 2);
}

TEST(IndexList, ThirdItemLeavesTheBuiltInRoomWithHandlesKept)
{
    Probe a(nullptr, 1), b(nullptr, 2), c(nullptr, 3);
    IndexList list;
    EXPECT_EQ(list.append(&a), 2);
    EXPECT_EQ(list.append(&b), 3);
    // Handles 2 and 3 fill the built-in room. Growing for the third item must not renumber them,
    // because callers keep handles across appends.
    int32_t third = list.append(&c);
    EXPECT_GT(third, 3);
    EXPECT_EQ(list.itemAt(2), &a);
    EXPECT_EQ(list.itemAt(3), &b);
    EXPECT_EQ(list.itemAt(third), &c);
    EXPECT_EQ(valuesOf(list), (std::vector<int> { 1, 2, 3 }));
}

TEST(IndexList, FreedHandleIsReusedOnlyAfterOtherFreeNodes)
{
    // The list stores bare pointers, and a deque does not move its elements when it grows at the
    // end.
    std::deque<Probe> probes;
    for (int i = 0; i < 40; ++i)
        probes.emplace_back(nullptr, i);
    IndexList list;
    for (int i = 0; i < 4; ++i)
        list.append(&probes[i]);
    ASSERT_TRUE(list.removeAt(5));
    // Nodes of the current batch stay free ahead of node 5.
    std::vector<int32_t> handles;
    // Four items leave ten free nodes in the batch, and the freed node queues behind them. Sixteen
    // appends are enough to use up those ten and reach node 5 on the eleventh, which is index 10
    // in handles.
    for (int i = 4; i < 20; ++i)
        handles.push_back(list.append(&probes[i]));
    auto reused = std::find(handles.begin(), handles.end(), 5);
    ASSERT_NE(reused, handles.end());
    EXPECT_EQ(reused - handles.begin(), 10) << "node 5 is taken after the 10 other free nodes of the batch";
}

TEST(IndexList, RefusesHeadAndRemovedHandles)
{
    Probe a(nullptr, 1);
    IndexList list;
    int32_t handle = list.append(&a);
    EXPECT_FALSE(list.removeAt(IndexList::kHead));
    EXPECT_FALSE(list.removeAt(1)) << "the free ring's head";
    EXPECT_FALSE(list.removeAt(1000));
    EXPECT_FALSE(list.removeAt(-1));
    EXPECT_TRUE(list.removeAt(handle));
    // A handle goes stale as soon as its item is removed: lookups and inserts through it report -1
    // or null instead of touching a free node.
    EXPECT_FALSE(list.removeAt(handle));
    EXPECT_EQ(list.next(handle), -1);
    EXPECT_EQ(list.itemAt(handle), nullptr);
    EXPECT_EQ(list.insertAfter(&a, handle), -1);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.first(), nullptr);
}

TEST(IndexList, ReordersItems)
{
    Probe a(nullptr, 1), b(nullptr, 2), c(nullptr, 3), d(nullptr, 4);
    struct Case {
        const char* name;
        bool (*operation)(IndexList&, int32_t second, Probe* extra);
        std::vector<int> order;
    };
    // rotateToEnd turns the whole ring so that the given item comes last: 1, 2, 3 rotated at 2
    // becomes 3, 1, 2. moveToBack shifts only that item and gives 1, 3, 2. For both, the head is a
    // valid argument that succeeds and changes nothing.
    static const Case cases[] = {
        { "rotateToEnd(second)", [](IndexList& l, int32_t h, Probe*) { return l.rotateToEnd(h); }, { 3, 1, 2 } },
        { "rotateToEnd(head)", [](IndexList& l, int32_t, Probe*) { return l.rotateToEnd(0); }, { 1, 2, 3 } },
        { "moveToFront(second)", [](IndexList& l, int32_t h, Probe*) { return l.moveToFront(h); }, { 2, 1, 3 } },
        { "moveToBack(second)", [](IndexList& l, int32_t h, Probe*) { return l.moveToBack(h); }, { 1, 3, 2 } },
        { "moveToBack(head)", [](IndexList& l, int32_t, Probe*) { return l.moveToBack(0); }, { 1, 2, 3 } },
        { "removeFirst", [](IndexList& l, int32_t, Probe*) { return l.removeFirst(); }, { 2, 3 } },
        { "removeLast", [](IndexList& l, int32_t, Probe*) { return l.removeLast(); }, { 1, 2 } },
        { "insertBefore(second)", [](IndexList& l, int32_t h, Probe* x) { return l.insertBefore(x, h) > 0; }, { 1, 4, 2, 3 } },
        { "insertAfter(second)", [](IndexList& l, int32_t h, Probe* x) { return l.insertAfter(x, h) > 0; }, { 1, 2, 4, 3 } },
        { "prepend", [](IndexList& l, int32_t, Probe* x) { return l.prepend(x) > 0; }, { 4, 1, 2, 3 } },
    };
    for (const Case& c0 : cases) {
        // Each case starts from a new 1, 2, 3 list because the operations change it; the probes
        // themselves are shared.
        IndexList list;
        list.append(&a);
        int32_t second = list.append(&b);
        list.append(&c);
        EXPECT_TRUE(c0.operation(list, second, &d)) << c0.name;
        EXPECT_EQ(valuesOf(list), c0.order) << c0.name;
    }
    IndexList list;
    list.append(&a);
    int32_t handle = list.append(&d);
    list.removeAt(handle);
    EXPECT_FALSE(list.moveToFront(handle));
    EXPECT_FALSE(list.rotateToEnd(handle));
    EXPECT_EQ(list.find(&a), 2);
    EXPECT_EQ(list.find(&d), -1);
}

TEST(IndexList, GrowsThroughManyItemsAndWalksBothWays)
{
    std::deque<Probe> probes;
    for (int i = 0; i < 100; ++i)
        probes.emplace_back(nullptr, i);
    IndexList list;
    for (Probe& p : probes)
        ASSERT_GT(list.append(&p), 0);
    // Indices 0, 3, up to 99 are 34 removals, which leaves 66 items and gaps throughout the chain.
    for (int i = 0; i < 100; i += 3)
        ASSERT_TRUE(list.removeAt(list.find(&probes[i])));
    std::vector<int> forward = valuesOf(list);
    std::vector<int> backward;
    // Walking back uses the other set of links, so comparing it with the forward walk shows that
    // the removals repaired both.
    for (int32_t handle = list.previous(0); handle > 0; handle = list.previous(handle))
        backward.push_back(static_cast<Probe*>(list.itemAt(handle))->value());
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(int(forward.size()), list.count());
    EXPECT_EQ(list.count(), 66);
}

TEST(IndexList, AppendAllCopiesInOrderAndAppendsItselfOnce)
{
    Probe a(nullptr, 1), b(nullptr, 2);
    IndexList list;
    list.append(&a);
    list.append(&b);
    EXPECT_FALSE(list.appendAll(nullptr));
    IndexList empty;
    EXPECT_TRUE(list.appendAll(&empty));
    // Appending a list to itself must stop at the item that was last when the call began;
    // following the growing end would never finish.
    EXPECT_TRUE(list.appendAll(&list));
    EXPECT_EQ(valuesOf(list), (std::vector<int> { 1, 2, 1, 2 }));
}

TEST(IndexList, CallbacksSeeEveryItemOnceAndKeepAliveReleasesAtTheEnd)
{
    // Static, because lambdas without captures can use it; cleared first, because it outlives one
    // run of the test.
    static std::vector<std::string> events;
    events.clear();
    {
        IndexList list([](void* item) { events.push_back("in " + std::to_string(static_cast<Probe*>(item)->value())); },
            [](void* item, int32_t handle) { events.push_back("out " + std::to_string(static_cast<Probe*>(item)->value())); });
        Probe a(nullptr, 1), b(nullptr, 2);
        list.append(&a);
        list.append(&b);
        // The probes are declared after the list and so are destroyed before it. Clearing here
        // runs the removal callback while they still exist, and the later destruction of the list
        // must not report them again.
        list.clear();
    }
    EXPECT_EQ(events, (std::vector<std::string> { "in 1", "in 2", "out 1", "out 2" }));

    int destroyed = 0;
    Probe* kept = new Probe(&destroyed);
    {
        KeepAliveList keepAlive;
        // This extra reference is the one the list takes over: add does not retain by itself. The
        // count goes from 1 to 2, back to 1 at the release below, and to 0 when the list is
        // destroyed.
        RefCounted::retain(kept);
        keepAlive.add(kept);
        RefCounted::release(kept);
        EXPECT_EQ(destroyed, 0) << "the list still holds it";
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(SizedList, KeepsTheTotalOfItsItems)
{
    SizedList list([](const void* item) { return int32_t(std::string(static_cast<const char*>(item)).size()); });
    const char* three = "abc";
    const char* five = "abcde";
    int32_t first = list.append(const_cast<char*>(three));
    list.append(const_cast<char*>(five));
    EXPECT_EQ(list.total(), 8);
    EXPECT_TRUE(list.removeAt(first));
    EXPECT_EQ(list.total(), 5);
    // A refused removal must leave the total alone, or the 5 would be subtracted from twice.
    EXPECT_FALSE(list.removeAt(first));
    EXPECT_FALSE(list.removeAt(0));
    EXPECT_EQ(list.total(), 5);
}

} // namespace
} // namespace peer
