#include "vm/core/QCache.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "tests/support/CoreTestHeap.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace pondrak {
namespace {

class Item : public QCachedItem { };

class QCacheTest : public ::testing::Test {
protected:
    Item* newItem()
    {
        return new (heap.gc(), grumel::AllocZeroed | grumel::AllocPointers | grumel::AllocFinalized) Item();
    }

    std::vector<QCachedItem*> listed(QCache* cache)
    {
        std::vector<QCachedItem*> items;
        for (QCachedItem* item = cache->head(); item; item = item->next())
            items.push_back(item);
        return items;
    }

    testing::CoreTestHeap heap;
};

TEST_F(QCacheTest, CapacityOneEvictsThePreviousItem)
{
    QCache* cache = QCache::create(1, heap.gc());
    Item* first = newItem();
    Item* second = newItem();
    EXPECT_EQ(cache->add(first), nullptr);
    EXPECT_EQ(cache->add(second), first);
    EXPECT_EQ(first->next(), nullptr) << "an evicted item is unlinked";
    EXPECT_EQ(listed(cache), std::vector<QCachedItem*> { second });
    EXPECT_EQ(cache->count(), 1);
}

TEST_F(QCacheTest, ZeroCapacityIsUnlimited)
{
    QCache* cache = QCache::create(0, heap.gc());
    EXPECT_EQ(cache->capacity(), -1);
    for (int i = 0; i < 500; i++)
        EXPECT_EQ(cache->add(newItem()), nullptr);
    EXPECT_EQ(cache->count(), 500);
}

TEST_F(QCacheTest, FullCacheEvictsOneListedItemAtRandom)
{
    QCache* cache = QCache::create(4, heap.gc());
    int notTheOldest = 0;
    for (int i = 0; i < 200; i++) {
        Item* item = newItem();
        std::vector<QCachedItem*> before = listed(cache);
        QCachedItem* victim = cache->add(item);
        std::vector<QCachedItem*> after = listed(cache);
        ASSERT_EQ(after.front(), item) << "new items go to the head";
        if (i < 4) {
            EXPECT_EQ(victim, nullptr);
            continue;
        }
        ASSERT_NE(victim, nullptr);
        EXPECT_NE(std::find(before.begin(), before.end(), victim), before.end());
        EXPECT_EQ(std::find(after.begin(), after.end(), victim), after.end());
        EXPECT_EQ(after.size(), 4u);
        notTheOldest += victim != before.back();
    }
    // Eviction is random, not first-in first-out: most victims are not the oldest item.
    EXPECT_GT(notTheOldest, 100);
}

TEST_F(QCacheTest, SetCapacityFlushesFirst)
{
    QCache* cache = QCache::create(8, heap.gc());
    std::vector<Item*> items;
    for (int i = 0; i < 6; i++) {
        items.push_back(newItem());
        cache->add(items.back());
    }
    cache->setCapacity(2);
    EXPECT_EQ(cache->count(), 0);
    EXPECT_EQ(cache->head(), nullptr);
    for (Item* item : items)
        EXPECT_EQ(item->next(), nullptr);
    EXPECT_EQ(cache->add(items[0]), nullptr);
    EXPECT_EQ(cache->add(items[1]), nullptr);
    EXPECT_NE(cache->add(items[2]), nullptr);
}

TEST_F(QCacheTest, CachedItemsSurviveCollectionAndFlushedOnesDie)
{
    grumel::GC* gc = heap.gc();
    QCache* cache = QCache::create(0, gc);
    grumel::GCRoot root(gc, &cache, sizeof(cache));
    grumel::GCWeakRef* kept[8];
    grumel::GCRoot keptRoot(gc, kept, sizeof(kept)); // weak references are managed objects too
    for (grumel::GCWeakRef*& ref : kept) {
        Item* item = newItem();
        cache->add(item);
        ref = gc->getWeakRef(item);
    }
    gc->collect(false);
    for (grumel::GCWeakRef* ref : kept)
        EXPECT_NE(ref->get(), nullptr);
    cache->flush();
    gc->collect(false);
    gc->collect(false);
    for (grumel::GCWeakRef* ref : kept)
        EXPECT_EQ(ref->get(), nullptr);
}

} // namespace
} // namespace pondrak
