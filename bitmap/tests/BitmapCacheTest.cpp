/*
 * Tests the bitmap cache's list order, byte totals, shared memory counts and purges by age and by
 * size, then the purge rule for real bitmaps and the accounting of canvases. Most tests use stack
 * items of a chosen size that count their purges. Each cache is declared before its items, so the
 * items are destroyed first and take themselves off the list while the cache still exists.
 */
#include "bitmap/BitmapCache.h"
#include "bitmap/Canvas.h"
#include "bitmap/SBitmapCore.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace glimt::bitmap {
namespace {

// An item standing for a bitmap whose pixels the cache may drop.
class TestItem final : public BitmapCacheItem {
public:
    TestItem(glimt::bitmap::BitmapCacheBase* cache, int32_t size, int32_t category = 2)
        : BitmapCacheItem(cache, category)
        , m_size(size)
    {
    }
    // Done in this destructor and not left to the base, while byteSize() and m_size can still be
    // used.
    ~TestItem() override { removeFromCache(); }
    int32_t byteSize() const override { return m_size; }
    bool canPurge() const override { return !locked; }
    // Like a bitmap's purge: freeing the pixels takes the item out of the cache.
    void purge() override
    {
        ++purges;
        removeFromCache();
    }
    bool locked { false };
    int purges { 0 };

private:
    int32_t m_size;
};

// Writes each report as sign, name and size, so comparing one vector checks order, category name
// and bytes together.
class RecordingSampler final : public BitmapCacheSampler {
public:
    void recordAllocation(const BitmapCacheItem*, const char* name, uint32_t bytes) override
    {
        events.push_back(std::string("+") + name + " " + std::to_string(bytes));
    }
    void recordRelease(const BitmapCacheItem*, const char* name, uint32_t bytes) override
    {
        events.push_back(std::string("-") + name + " " + std::to_string(bytes));
    }
    std::vector<std::string> events;
};

TEST(BitmapCache, AddingTwiceListsOnceAndReportsOnce)
{
    BitmapCache cache;
    RecordingSampler sampler;
    cache.setSampler(&sampler);
    TestItem first(&cache, 100);
    TestItem second(&cache, 50, 3);
    cache.add(&first);
    cache.add(&second);
    // Adding a listed item moves it to the head, which leaves the second item at the tail.
    cache.add(&first);
    EXPECT_EQ(cache.head(), &first);
    EXPECT_EQ(cache.tail(), &second);
    EXPECT_EQ(cache.totalBytes(), 150u);
    EXPECT_EQ(cache.totalBytes(2), 100u);
    EXPECT_EQ(cache.itemCount(2), 1u);
    EXPECT_EQ(sampler.events, (std::vector<std::string> { "+.mem.bitmap.image 100", "+.mem.bitmap.data 50" }));
    cache.remove(&first);
    cache.remove(&first); // not listed: nothing
    EXPECT_EQ(cache.totalBytes(), 50u);
    // Two additions and one release; the repeated remove reported nothing.
    EXPECT_EQ(sampler.events.size(), 3u);
    TestItem empty(&cache, 0);
    cache.add(&empty);
    cache.remove(&empty);
    EXPECT_EQ(cache.totalBytes(), 50u);
}

// Two caches count into one player's memory: a cache joined later brings what it holds, one
// that changes players takes its bytes along, re-adding moves nothing, a purge gives back, and
// a category past the player's table counts in the total only. The counts outlive the player.
TEST(BitmapCache, CachesCountIntoTheirPlayersMemory)
{
    auto counts = std::make_shared<BitmapMemoryCounts>();
    BitmapCache own;
    BitmapCache display;
    own.setMemoryCounts(counts);
    TestItem image(&own, 100, 1);
    TestItem data(&own, 40, 3);
    TestItem unnamed(&own, 7, 18);
    TestItem surface(&display, 30, 12);
    own.add(&image);
    own.add(&data);
    own.add(&unnamed);
    display.add(&surface);
    using Bytes = std::array<uint32_t, BitmapMemoryCounts::kCategories>;
    // Entry 0 is the total over all categories, and entries not named are expected to be zero.
    auto expected = [](std::initializer_list<std::pair<int, uint32_t>> entries) {
        Bytes bytes {};
        for (const auto& [category, size] : entries)
            bytes[category] = size;
        return bytes;
    };
    // The total of 147 is 100 + 40 + 7, where the 7 of category 18 shows up nowhere else. The 30
    // bytes of the display cache are absent because it has not joined yet.
    EXPECT_EQ(counts->bytes(), expected({ { 0, 147 }, { 1, 100 }, { 3, 40 } }));
    display.setMemoryCounts(counts);
    display.add(&surface);
    own.add(&data);
    EXPECT_EQ(counts->bytes(), expected({ { 0, 177 }, { 1, 100 }, { 3, 40 }, { 12, 30 } }));
    // One byte is asked for, but items go whole. The image is the least recently used since data
    // was added again, so 100 bytes leave and the total drops from 177 to 77.
    EXPECT_EQ(own.purgeBytes(1), 100u);
    EXPECT_EQ(counts->bytes(), expected({ { 0, 77 }, { 3, 40 }, { 12, 30 } }));

    auto other = std::make_shared<BitmapMemoryCounts>();
    display.setMemoryCounts(other);
    // 77 less the 30 that moved away: data's 40 and the 7 of the unnamed category.
    EXPECT_EQ(counts->bytes(), expected({ { 0, 47 }, { 3, 40 } }));
    EXPECT_EQ(other->bytes(), expected({ { 0, 30 }, { 12, 30 } }));
    std::weak_ptr<BitmapMemoryCounts> watched = other;
    other.reset();
    display.remove(&surface);
    // The test has let go of its pointer and the cache is empty, so it is the cache that keeps the
    // counts alive.
    EXPECT_FALSE(watched.expired());
}

TEST(BitmapCache, TickPurgesItemsOlderThan300Frames)
{
    BitmapCache cache;
    TestItem oldest(&cache, 10);
    TestItem middle(&cache, 20);
    TestItem young(&cache, 30);
    // Stamped 0, 5 and 250, tail to head.
    cache.add(&oldest);
    for (int i = 0; i < 5; ++i)
        cache.tick();
    cache.add(&middle);
    while (cache.time() < 250)
        cache.tick();
    cache.add(&young);
    while (cache.time() < 300)
        cache.tick();
    // At time 300 the oldest item is exactly 300 frames old, which is not yet over the limit.
    EXPECT_EQ(oldest.purges, 0);
    cache.tick(); // 301: age 301 exceeds 300
    EXPECT_EQ(oldest.purges, 1);
    // The walk starts at the tail and ends at the first item that is young enough; this one is 296
    // frames old.
    EXPECT_EQ(middle.purges, 0); // its stamp stops the walk
    while (cache.time() < 305)
        cache.tick();
    EXPECT_EQ(middle.purges, 0);
    cache.tick(); // 306
    EXPECT_EQ(middle.purges, 1);
    EXPECT_EQ(young.purges, 0);
    EXPECT_EQ(cache.totalBytes(), 30u);
    // Touching keeps an item young.
    for (int i = 0; i < 400; ++i) {
        // Without the touch the item, already 56 frames old here, would pass the limit well within
        // these 400 ticks.
        cache.touch(&young);
        cache.tick();
    }
    EXPECT_EQ(young.purges, 0);
}

TEST(BitmapCache, LockedItemsAreSkippedByEveryPurge)
{
    BitmapCache cache;
    TestItem locked(&cache, 10);
    TestItem free(&cache, 20);
    locked.locked = true;
    cache.add(&locked);
    cache.add(&free);
    // The locked item sits at the tail, where the walk begins. Unlike a young item it is passed
    // over and does not end the walk, so the 20 bytes behind it are still freed.
    EXPECT_EQ(cache.purgeOlderThan(0xFFFFFFFF), 20u);
    EXPECT_EQ(locked.purges, 0);
    EXPECT_EQ(cache.tail(), &locked);
    // Only the locked item is left, so the request goes unmet and the purge ends with 0.
    EXPECT_EQ(cache.purgeBytes(1000), 0u);
}

TEST(BitmapCache, PurgeBytesStopsOnceEnoughIsFreed)
{
    BitmapCache cache;
    TestItem a(&cache, 10);
    TestItem b(&cache, 20);
    TestItem c(&cache, 30);
    cache.add(&a);
    cache.add(&b);
    cache.add(&c);
    EXPECT_EQ(cache.purgeBytes(0), 0u);
    EXPECT_EQ(cache.purgeBytes(1), 10u); // the least recently used one only
    EXPECT_EQ(a.purges, 1);
    EXPECT_EQ(b.purges, 0);
    // The next item gives 20, short of 25, so the one of 30 goes as well and the answer exceeds
    // the request.
    EXPECT_EQ(cache.purgeBytes(25), 50u);
}

TEST(BitmapCache, WrappedCounterPurgesEverythingOnce)
{
    BitmapCache cache;
    TestItem a(&cache, 10);
    TestItem b(&cache, 20);
    cache.setTimeForTesting(0xFFFFFFF0);
    cache.add(&a);
    cache.add(&b);
    cache.setTimeForTesting(0xFFFFFFFF);
    // The tick wraps the time to 0. By unsigned subtraction the items would be only 16 frames old,
    // far below 300, so it is the wrap itself that empties the cache.
    cache.tick();
    EXPECT_EQ(a.purges, 1);
    EXPECT_EQ(b.purges, 1);
}

TEST(BitmapCache, BitmapBackedItemsRefuseWhileLockedOnAnyNumberOfProcessors)
{
    SBitmapCore core;
    ASSERT_TRUE(core.allocBits(kBitmapFormat32, 2, 2, nullptr, false, false));
    SBitmapCore empty;
    for (int processors : { 4, 1 }) {
        BitmapCache::setProcessorCountForTesting(processors);
        EXPECT_TRUE(canPurgeBitmap(core)) << processors;
        core.lockBits(false);
        EXPECT_FALSE(canPurgeBitmap(core)) << processors;
        core.unlockBits();
    }
    // One processor: a core without pixels has nothing to give back.
    EXPECT_FALSE(canPurgeBitmap(empty));
    // The count is set through a static function, so it is not left at 1 for the tests that
    // follow.
    BitmapCache::setProcessorCountForTesting(0);
}

TEST(BitmapCache, CanvasAccountingLeavesWithTheCanvas)
{
    BitmapCache cache;
    {
        MemoryCanvas canvas(nullptr, 10, 10, kCanvasFormatPremultiplied32);
        CanvasAccountingItem::attach(canvas, cache, 3);
        // 10 x 10 pixels of 4 bytes each.
        EXPECT_EQ(cache.totalBytes(3), 400u);
        // The accounting item only reports the canvas's memory; even the widest purge gets nothing
        // from it.
        EXPECT_EQ(cache.purgeOlderThan(0xFFFFFFFF), 0u);
    }
    // The canvas went out of scope and took its accounting item off the list, though the test
    // never held that item.
    EXPECT_EQ(cache.totalBytes(), 0u);
    EXPECT_EQ(cache.head(), nullptr);
}

} // namespace
} // namespace glimt::bitmap
