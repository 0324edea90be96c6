#include "foundation/containers/Array.h"
#include "foundation/containers/ArrayList.h"
#include "foundation/containers/SortedIntMap.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation {

namespace {

void* asPointer(uintptr_t v)
{
    return reinterpret_cast<void*>(v);
}

} // namespace

TEST(ArrayList, CapacityGrowsBySevenQuartersInEights)
{
    ArrayList list;
    EXPECT_EQ(list.capacity(), 24);
    std::vector<int32_t> capacities;
    for (uintptr_t i = 0; i < 100; ++i) {
        EXPECT_EQ(list.add(asPointer(i + 1)), static_cast<int32_t>(i));
        if (capacities.empty() || capacities.back() != list.capacity())
            capacities.push_back(list.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t> { 24, 48, 88, 160 }));
    EXPECT_EQ(list.get(99), asPointer(100));
    EXPECT_EQ(list.indexOf(asPointer(50)), 49);
}

TEST(ArrayList, OutOfRangeChangesNothing)
{
    ArrayList list;
    list.add(asPointer(1));
    list.add(asPointer(3));
    EXPECT_FALSE(list.insertAt(3, asPointer(9)));
    EXPECT_FALSE(list.insertAt(-1, asPointer(9)));
    EXPECT_EQ(list.count(), 2);
    EXPECT_TRUE(list.insertAt(1, asPointer(2)));
    EXPECT_EQ(list.get(1), asPointer(2));
    EXPECT_EQ(list.get(2), asPointer(3));
    EXPECT_EQ(list.get(3), nullptr);
    EXPECT_EQ(list.get(-1), nullptr);
    EXPECT_EQ(list.set(0, asPointer(7)), asPointer(1));
    EXPECT_EQ(list.set(5, asPointer(7)), nullptr);
    EXPECT_EQ(list.indexOf(asPointer(42)), -1);
}

TEST(Array, GrowsInMultiplesOfTwiceTheCapacity)
{
    Array<void*> array;
    array.resize(8);
    array.resize(0);
    EXPECT_EQ(array.capacity(), 8u);
    EXPECT_EQ(array.count(), 0u);
    array.resize(9);
    EXPECT_EQ(array.capacity(), 16u);
    array.resize(40);
    EXPECT_EQ(array.capacity(), 64u);
    EXPECT_EQ(array.count(), 40u);

    for (bool bulk : { false, true }) {
        Array<int> kept(bulk);
        kept.resize(3);
        kept[0] = 1;
        kept[1] = 2;
        kept[2] = 3;
        kept.resize(100);
        EXPECT_EQ(kept[2], 3) << bulk;
        EXPECT_EQ(kept[0], 1) << bulk;
    }
}

TEST(SortedIntMap, PutReplacesAndSearchesBothWays)
{
    SortedIntMap map;
    EXPECT_EQ(map.put(5, 50), 0);
    EXPECT_EQ(map.put(3, 30), 0);
    EXPECT_EQ(map.put(5, 55), 50);
    EXPECT_EQ(map.count(), 2);
    EXPECT_EQ(map.keyAt(0), 3);
    EXPECT_EQ(map.keyAt(1), 5);
    EXPECT_EQ(map.valueAt(1), 55);
    EXPECT_EQ(map.keyAt(2), -1);
    EXPECT_EQ(map.valueAt(-1), 0);
    EXPECT_EQ(map.floorIndex(4), 0);
    EXPECT_EQ(map.ceilingIndex(4), 1);
    EXPECT_EQ(map.floorIndex(2), -1);
    EXPECT_EQ(map.ceilingIndex(6), 2);
    EXPECT_EQ(map.floorIndex(5), 1);
    EXPECT_TRUE(map.contains(3));
    EXPECT_FALSE(map.contains(4));
    map.clear();
    EXPECT_EQ(map.count(), 0);
    EXPECT_EQ(map.capacity(), 1024);
}

TEST(SortedIntMap, GrowsFromNothing)
{
    SortedIntMap map(0);
    EXPECT_EQ(map.capacity(), 0);
    for (int32_t key = 100; key > 0; key -= 3)
        map.put(key, key * 2);
    map.put(1000, 7);
    EXPECT_EQ(map.capacity(), 64);
    for (int32_t i = 1; i < map.count(); ++i)
        EXPECT_LT(map.keyAt(i - 1), map.keyAt(i));
    EXPECT_EQ(map.valueAt(map.ceilingIndex(52)), 104);
}

TEST(SortedIntMap, IndexOfSortedList)
{
    const int32_t values[] = { 1, 3, 5 };
    EXPECT_EQ(sortedIntIndexOf(values, 3, 4), -3);
    EXPECT_EQ(sortedIntIndexOf(values, 3, 5), 2);
    EXPECT_EQ(sortedIntIndexOf(values, 3, 0), -1);
    EXPECT_EQ(sortedIntIndexOf(values, 3, 9), -4);
    EXPECT_EQ(sortedIntIndexOf(values, 0, 9), -1);
}

} // namespace foundation
