/*
 * Tests the ordered, reference-counted containers: the sorted set, its unique variant and the maps
 * keyed by number or by object. A set takes two functions, one that orders items and one that
 * decides equality, and the tests pair them differently to cover ties, replacement and lookup by a
 * stand-alone key. Items travel as void pointers made from RefCounted pointers. Reference counts
 * are checked along the way, since a container holds one reference to each stored item and must
 * drop it on removal, replacement or clear.
 */
#include "net/peer/support/IndexList.h"
#include "net/peer/support/SortedSet.h"

#include "PeerTestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

namespace peer {
namespace {

using testing::Probe;

// The set hands over the address it was given, that of the RefCounted part. The cast therefore
// goes back through RefCounted before Probe; casting straight from void to Probe would be wrong if
// the two addresses differed.
bool valueLess(const void* a, const void* b)
{
    return static_cast<const Probe*>(static_cast<const RefCounted*>(a))->value()
        < static_cast<const Probe*>(static_cast<const RefCounted*>(b))->value();
}

bool valueEqual(const void* a, const void* b)
{
    return static_cast<const Probe*>(static_cast<const RefCounted*>(a))->value()
        == static_cast<const Probe*>(static_cast<const RefCounted*>(b))->value();
}

Probe* probeOf(void* item)
{
    return static_cast<Probe*>(static_cast<RefCounted*>(item));
}

std::vector<int> valuesOf(SortedSet& set)
{
    std::vector<int> values;
    // The lambda captures nothing and gets the vector through the context pointer. Returning true
    // carries the walk on to the next item.
    set.forEachDirect(
        [](void* item, void* out) {
            static_cast<std::vector<int>*>(out)->push_back(probeOf(item)->value());
            return true;
        },
        &values);
    return values;
}

// Items of equal value but told apart by their own identity: the value orders, the pointer
// decides equality.
struct Ties {
    static bool equal(const void* a, const void* b) { return a == b; }
};

TEST(SortedSet, OrdersItemsAndKeepsTiesInInsertionOrder)
{
    SortedSet set(valueLess, Ties::equal);
    RefPtr<Probe> one = makeRef<Probe>(nullptr, 1), three = makeRef<Probe>(nullptr, 3), two = makeRef<Probe>(nullptr, 2);
    RefPtr<Probe> twoAgain = makeRef<Probe>(nullptr, 2);
    EXPECT_TRUE(set.insert(static_cast<RefCounted*>(one.get())));
    EXPECT_TRUE(set.insert(static_cast<RefCounted*>(three.get())));
    EXPECT_TRUE(set.insert(static_cast<RefCounted*>(two.get())));
    EXPECT_TRUE(set.insert(static_cast<RefCounted*>(twoAgain.get())));
    EXPECT_EQ(valuesOf(set), (std::vector<int> { 1, 2, 2, 3 }));
    EXPECT_EQ(set.size(), 4);
    // One reference is held by the local RefPtr and one by the set.
    EXPECT_EQ(two->references(), 2);

    // The values alone cannot tell the two 2s apart, so their order is checked by pointer.
    std::vector<Probe*> order;
    set.forEachDirect(
        [](void* item, void* out) {
            static_cast<std::vector<Probe*>*>(out)->push_back(probeOf(item));
            return true;
        },
        &order);
    EXPECT_EQ(order[1], two.get());
    EXPECT_EQ(order[2], twoAgain.get());

    // Orders the same as the two stored 2s but is neither of them, so nothing may be removed. The
    // removal after it has to look past the first 2 to reach the second.
    Probe equalButOther(nullptr, 2);
    EXPECT_FALSE(set.removeItem(static_cast<RefCounted*>(&equalButOther)));
    EXPECT_TRUE(set.removeItem(static_cast<RefCounted*>(twoAgain.get())));
    EXPECT_EQ(twoAgain->references(), 1);
    EXPECT_EQ(valuesOf(set), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(probeOf(set.first())->value(), 1);
    EXPECT_TRUE(set.removeFirst());
    EXPECT_EQ(probeOf(set.first())->value(), 2);
    set.clear();
    EXPECT_EQ(set.size(), 0);
    EXPECT_FALSE(set.removeFirst());
    EXPECT_EQ(one->references(), 1);
}

TEST(SortedSet, UniqueSetReplacesAnEqualItem)
{
    int destroyed = 0;
    UniqueSortedSet set(valueLess, valueEqual);
    Probe* old = new Probe(&destroyed, 5);
    set.insert(static_cast<RefCounted*>(old));
    // Gives up the test's own reference, leaving the set's as the last one. Replacing the item
    // then has to destroy it, which raises the counter to 1. Releasing before the insert would
    // have destroyed it too early.
    RefCounted::release(old);
    RefPtr<Probe> replacement = makeRef<Probe>(nullptr, 5);
    EXPECT_TRUE(set.insert(static_cast<RefCounted*>(replacement.get())));
    EXPECT_EQ(set.size(), 1);
    EXPECT_EQ(destroyed, 1) << "the old item was released";
    // A key on the stack serves for lookup only and is not inserted. Find has to return the stored
    // item, not the key.
    Probe key(nullptr, 5);
    EXPECT_EQ(set.find(static_cast<RefCounted*>(&key)), static_cast<RefCounted*>(replacement.get()));
    EXPECT_TRUE(set.remove(static_cast<RefCounted*>(&key)));
    EXPECT_FALSE(set.contains(static_cast<RefCounted*>(&key)));
}

TEST(SortedSet, SnapshotWalkVisitsItemsRemovedOnTheWay)
{
    SortedSet set(valueLess, valueEqual);
    std::vector<RefPtr<Probe>> probes;
    for (int value : { 1, 2, 3 }) {
        probes.push_back(makeRef<Probe>(nullptr, value));
        set.insert(static_cast<RefCounted*>(probes.back().get()));
    }
    struct Walk {
        SortedSet* set;
        std::vector<int> seen;
    } walk { &set, {} };
    // The callback removes 2 while standing on 1. The walk still reaches 2, because the snapshot
    // was taken beforehand and keeps the item alive; the set itself then holds 1 and 3.
    set.forEach(
        [](void* item, void* self) {
            Walk* w = static_cast<Walk*>(self);
            w->seen.push_back(probeOf(item)->value());
            if (probeOf(item)->value() == 1) {
                Probe two(nullptr, 2);
                w->set->remove(static_cast<RefCounted*>(&two));
            }
            return true;
        },
        &walk);
    EXPECT_EQ(walk.seen, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(valuesOf(set), (std::vector<int> { 1, 3 }));
    EXPECT_EQ(probes[1]->references(), 1) << "the snapshot let it go";

    SortedSet copy(valueLess, valueEqual);
    EXPECT_TRUE(copy.addAll(&set));
    // Adding a set to itself has to succeed, end, and leave the two items as they were.
    EXPECT_TRUE(copy.addAll(&copy));
    EXPECT_FALSE(copy.addAll(nullptr));
    EXPECT_EQ(valuesOf(copy), (std::vector<int> { 1, 3 }));
    IndexList list;
    EXPECT_TRUE(copy.copyTo(&list));
    EXPECT_EQ(list.count(), 2);
}

// A long random run against std::multimap, with removals by key and by identity.
TEST(SortedSet, MatchesAReferenceOverRandomOperations)
{
    SortedSet set(valueLess, Ties::equal);
    std::multimap<int, Probe*> reference;
    // Keeps each probe alive after its removal, so the raw pointers in the reference stay valid
    // and no address is used twice.
    std::vector<RefPtr<Probe>> owned;
    // A fixed seed makes a failure repeatable, as the standard defines this generator's sequence.
    std::mt19937 random(7);
    for (int step = 0; step < 3000; ++step) {
        int value = int(random() % 200);
        // Inserts about two times in three, so the set grows while items are being removed. An
        // empty reference forces an insert, since there would be nothing to erase.
        if (random() % 3 || reference.empty()) {
            owned.push_back(makeRef<Probe>(nullptr, value));
            ASSERT_TRUE(set.insert(static_cast<RefCounted*>(owned.back().get())));
            reference.emplace(value, owned.back().get());
        } else {
            // Picks the oldest item with the smallest value not below the drawn one, or the
            // smallest of all if there is none: with 4 and 9 stored, 5 picks 9 and 12 picks 4.
            auto it = reference.lower_bound(value);
            if (it == reference.end())
                it = reference.begin();
            ASSERT_TRUE(set.removeItem(static_cast<RefCounted*>(it->second)));
            reference.erase(it);
        }
    }
    std::vector<int> expected;
    for (auto& [value, probe] : reference)
        expected.push_back(value);
    EXPECT_EQ(valuesOf(set), expected);
    EXPECT_EQ(set.size(), int32_t(reference.size()));
}

TEST(SortedSet, LevelRandomIsTheMinimalStandardGenerator)
{
    LevelRandom random;
    random.setSeed(1);
    uint32_t value = 0;
    for (int i = 0; i < 10000; ++i)
        value = random.draw();
    EXPECT_EQ(value, 1043618065u) << "the published check value of the minimal standard generator";
    // A purely multiplicative generator with state 0 would draw 0 for ever, so a zero seed has to
    // be turned into another state.
    random.setSeed(0);
    EXPECT_NE(random.draw(), 0u);
}

TEST(U64Map, PutReplacesAndGetFinds)
{
    U64Map map;
    RefPtr<Probe> first = makeRef<Probe>(nullptr, 1), second = makeRef<Probe>(nullptr, 2);
    // The value comes first and its number second. The second put under 7 replaces the first value
    // and drops its reference.
    EXPECT_TRUE(map.put(first.get(), 7));
    EXPECT_TRUE(map.put(second.get(), 7));
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.get(7), second.get());
    EXPECT_EQ(map.get(8), nullptr);
    EXPECT_EQ(first->references(), 1);
    // Put in after 7 but expected before it: the walk goes by number, not by insertion.
    map.put(first.get(), 3);
    std::vector<uint64_t> keys;
    map.forEachNumber(
        [](uint64_t number, RefCounted*, void* out) {
            static_cast<std::vector<uint64_t>*>(out)->push_back(number);
            return true;
        },
        &keys);
    EXPECT_EQ(keys, (std::vector<uint64_t> { 3, 7 }));
    EXPECT_TRUE(map.remove(3));
    EXPECT_FALSE(map.remove(3));
    EXPECT_EQ(first->references(), 1);
}

TEST(SortedMap, KeysAreCountedObjects)
{
    SortedMap map(pointerLess, pointerEqual);
    RefPtr<Probe> key = makeRef<Probe>(nullptr, 1), value = makeRef<Probe>(nullptr, 2);
    // The map takes a reference to the key as well as to the value. The comparison is by address,
    // so the lookup passes the same RefCounted pointer.
    EXPECT_TRUE(map.put(value.get(), static_cast<RefCounted*>(key.get())));
    EXPECT_EQ(key->references(), 2);
    EXPECT_EQ(map.get(static_cast<RefCounted*>(key.get())), value.get());
    EXPECT_EQ(map.firstEntry()->value(), value.get());
    map.clear();
    EXPECT_EQ(key->references(), 1);
    EXPECT_EQ(value->references(), 1);
}

} // namespace
} // namespace peer
