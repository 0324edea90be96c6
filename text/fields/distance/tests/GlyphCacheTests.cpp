/*
 * Checks the glyph cache's bookkeeping: byte and entry limits, eviction order, ageing by stamps,
 * and the reference counts shared by cache and drawer. A new bitmap has a count of zero, a
 * successful insert adds the cache's reference, and a lookup adds none, so whoever keeps a result
 * calls addReference. Lookups with false as second argument neither reorder entries nor count as
 * hits or misses, which lets the tests probe for an entry without disturbing the order they
 * examine.
 */
#include "text/fields/distance/DistanceFieldContext.h"
#include "text/fields/distance/GlyphCache.h"
#include "text/fields/distance/GlyphRasterizer.h"
#include "text/fields/distance/tests/DistanceTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace textfields::distance {
namespace {

using testing::kHashCases;

// Caches come from create and go back through destroy, so plain delete is not used. unique_ptr
// skips the deleter for null, which covers the refused creations.
struct CacheDeleter {
    void operator()(GlyphCache* cache) const { GlyphCache::destroy(cache); }
};
using CachePointer = std::unique_ptr<GlyphCache, CacheDeleter>;

// Kind 1 with two key words, hence the uint32_t[2] keys in these tests. The default entry limit is
// high enough that only the byte budget forces evictions.
CachePointer bitmapCache(uint32_t budget, uint32_t maxEntries = 1000)
{
    return CachePointer(GlyphCache::create(budget, maxEntries, 1, 4, 2));
}

// A bitmap of a given pixel count: its cache size is 32 + pixels bytes.
GlyphBitmap* bitmapOfPixels(uint16_t pixels)
{
    return GlyphBitmap::create(false, pixels, 1, 0);
}

TEST(GlyphCache, CreationRefusesUnusableParameters)
{
    struct Case {
        uint32_t budget, maxEntries;
        int32_t kind;
        uint32_t keyWords;
        bool made;
    };
    const Case cases[] = {
        { 100, 10, 0, 3, true },
        { 100, 10, 1, 11, true },
        { 100, 10, 2, 3, false },
        { 100, 10, -1, 3, false },
        { 0, 10, 0, 3, false },
        { 100, 0, 0, 3, false },
        { 100, 10, 0, 0, false },
        { 100, 10, 0, GlyphCache::kMaxKeyWords + 1, false },
    };
    for (const Case& c : cases) {
        CachePointer cache(GlyphCache::create(c.budget, c.maxEntries, c.kind, 13, c.keyWords));
        EXPECT_EQ(cache != nullptr, c.made) << c.budget << " " << c.maxEntries << " " << c.kind << " " << c.keyWords;
    }
}

TEST(GlyphCache, LookupTouchesAndCounts)
{
    CachePointer cache = bitmapCache(100000);
    GlyphBitmap* bitmap = bitmapOfPixels(10);
    uint32_t key[2] = { 1, 2 };
    uint32_t other[2] = { 1, 3 };
    EXPECT_EQ(cache->lookup(key, true, 0), nullptr);
    ASSERT_TRUE(cache->insert(key, bitmap, 0));
    EXPECT_EQ(bitmap->refCount(), 1); // the cache's reference
    EXPECT_EQ(cache->lookup(key, true, 5), bitmap);
    EXPECT_EQ(cache->lookup(other, true, 5), nullptr);
    EXPECT_EQ(cache->lookup(key, false, 5), bitmap);
    // The lookup with false is left out: the hit is key at 5, the misses are key before the insert
    // and other.
    EXPECT_EQ(cache->hits(), 1);
    EXPECT_EQ(cache->misses(), 2);
    EXPECT_EQ(cache->entryCount(), 1);
    EXPECT_EQ(cache->usedBytes(), cache->nodeSize() + 42u);
}

TEST(GlyphCache, InsertRefusals)
{
    CachePointer cache = bitmapCache(200);
    uint32_t key[2] = { 7, 7 };
    EXPECT_FALSE(cache->insert(key, nullptr, 0));
    GlyphBitmap* huge = bitmapOfPixels(200); // 232 bytes: more than the whole budget
    EXPECT_FALSE(cache->insert(key, huge, 0));
    // A refused insert takes no reference, so the bitmap still belongs to the test, which disposes
    // of it by adding a reference and releasing it.
    EXPECT_EQ(huge->refCount(), 0);
    huge->addReference();
    GlyphBitmap::release(huge);
    GlyphBitmap* fits = bitmapOfPixels(10);
    ASSERT_TRUE(cache->insert(key, fits, 0));
    GlyphBitmap* duplicate = bitmapOfPixels(10);
    EXPECT_FALSE(cache->insert(key, duplicate, 0));
    duplicate->addReference();
    GlyphBitmap::release(duplicate);
    EXPECT_EQ(cache->entryCount(), 1);
}

TEST(GlyphCache, BudgetEvictsLeastRecentUnheldBitmaps)
{
    // Each entry counts the node (48 + 8) and 32 + 100 bytes: 188.
    CachePointer cache = bitmapCache(188 * 3);
    std::vector<GlyphBitmap*> bitmaps;
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t key[2] = { i, 0 };
        bitmaps.push_back(bitmapOfPixels(100));
        ASSERT_TRUE(cache->insert(key, bitmaps.back(), static_cast<int32_t>(i)));
    }
    uint32_t first[2] = { 0, 0 };
    uint32_t second[2] = { 1, 0 };
    uint32_t third[2] = { 2, 0 };
    cache->lookup(first, true, 10); // the first becomes the most recent
    uint32_t fourth[2] = { 3, 0 };
    // Four entries need 752 bytes against a budget of 564. After the touch above the order from
    // the oldest is second, third, first, so second goes and the total is 564 again.
    ASSERT_TRUE(cache->insert(fourth, bitmapOfPixels(100), 11));
    EXPECT_EQ(cache->lookup(second, false, 0), nullptr); // least recent went
    EXPECT_NE(cache->lookup(first, false, 0), nullptr);
    EXPECT_EQ(cache->usedBytes(), 188u * 3);

    // A bitmap a drawer holds is not evicted, and trimming stops there: over budget.
    GlyphBitmap* held = static_cast<GlyphBitmap*>(cache->lookup(third, false, 0));
    held->addReference();
    uint32_t fifth[2] = { 4, 0 };
    ASSERT_TRUE(cache->insert(fifth, bitmapOfPixels(100), 12));
    // Third is now the oldest and has a count of 2, so all 752 bytes stay in use. evictOldest does
    // not pass over a held entry to try the next one.
    EXPECT_EQ(cache->entryCount(), 4);
    EXPECT_GT(cache->usedBytes(), cache->budget());
    EXPECT_FALSE(cache->evictOldest());
    GlyphBitmap::release(held);
    EXPECT_TRUE(cache->evictOldest());
    EXPECT_EQ(cache->lookup(third, false, 0), nullptr);
}

TEST(GlyphCache, TheEntryJustAddedIsNeverTheOneEvicted)
{
    // A value that fits the budget alone but not with its node: the insert keeps it.
    CachePointer cache = bitmapCache(150);
    uint32_t key[2] = { 1, 1 };
    GlyphBitmap* bitmap = bitmapOfPixels(110); // 142 bytes, 198 with its node
    bitmap->addReference(); // the drawer's
    // The 142 bytes are within the budget of 150, the 198 are not, so the cache ends over budget
    // with one entry.
    ASSERT_TRUE(cache->insert(key, bitmap, 0));
    EXPECT_EQ(cache->lookup(key, false, 0), bitmap);
    EXPECT_EQ(bitmap->refCount(), 2);
    GlyphBitmap::release(bitmap);
}

TEST(GlyphCache, EntryLimitEvictsOnce)
{
    CachePointer cache = bitmapCache(1000000, 2);
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t key[2] = { i, 9 };
        // All stamps are equal, so the order of insertion decides which entry the third insert
        // pushes out.
        ASSERT_TRUE(cache->insert(key, bitmapOfPixels(1), 0));
    }
    EXPECT_EQ(cache->entryCount(), 2);
    uint32_t first[2] = { 0, 9 };
    EXPECT_EQ(cache->lookup(first, false, 0), nullptr);
}

TEST(GlyphCache, AgeingWithAFakeClock)
{
    struct Case {
        const char* what;
        int32_t stamp;
        int32_t now;
        bool kept;
    };
    // The expected results follow a cutoff of max(now - 30000, 0), with stamps at or below it
    // dropped. At 31000 the cutoff is 1000: 1000 goes, 1001 stays. At 12000 it is 0: 0 goes, 1
    // stays.
    const Case cases[] = {
        { "untouched for 30000 ms", 1000, 31000, false },
        { "touched 29999 ms ago", 1001, 31000, true },
        { "stamped 0 before the first frame, clock below 30000", 0, 12000, false },
        { "stamped 1, clock below 30000", 1, 12000, true },
        { "clock far past", 5, 2000000000, false },
    };
    for (const Case& c : cases) {
        DistanceFieldContext context;
        GlyphCache* bitmaps = context.bitmapCache();
        GlyphCache* outlines = context.outlineCache();
        ASSERT_NE(bitmaps, nullptr);
        ASSERT_NE(outlines, nullptr);
        uint32_t bitmapKey[DistanceFieldContext::kBitmapKeyWords] = { 1 };
        ASSERT_TRUE(bitmaps->insert(bitmapKey, bitmapOfPixels(4), c.stamp));
        GlyphOutline square;
        square.segments = { { SegmentMove, 0, 0, 0, 0 }, { SegmentLine, 10, 0, 0, 0 }, { SegmentLine, 10, 10, 0, 0 } };
        square.computeBounds();
        uint32_t outlineKey[DistanceFieldContext::kOutlineKeyWords] = { 1, 2, 3 };
        ASSERT_TRUE(outlines->insert(outlineKey, NormalizedOutline::create(&square), c.stamp));
        context.ageCaches(c.now);
        EXPECT_EQ(context.now(), c.now) << c.what;
        EXPECT_EQ(bitmaps->lookup(bitmapKey, false, 0) != nullptr, c.kept) << c.what;
        EXPECT_EQ(outlines->lookup(outlineKey, false, 0) != nullptr, c.kept) << c.what;
    }
}

TEST(GlyphCache, AgeingStopsAtAHeldBitmapAndAtTheFirstNewerEntry)
{
    CachePointer cache = bitmapCache(1000000);
    uint32_t old1[2] = { 1, 0 }, old2[2] = { 2, 0 }, fresh[2] = { 3, 0 }, old3[2] = { 4, 0 };
    cache->insert(old1, bitmapOfPixels(1), 10);
    cache->insert(old2, bitmapOfPixels(1), 10);
    cache->insert(fresh, bitmapOfPixels(1), 500);
    cache->insert(old3, bitmapOfPixels(1), 10); // most recent, though old
    auto* held = static_cast<GlyphBitmap*>(cache->lookup(old2, false, 0));
    held->addReference();
    // From the oldest the order is old1, old2, fresh, old3. This pass drops old1 and stops at the
    // held old2; the second drops old2 and stops at fresh, since 500 is above 100.
    cache->ageOut(100);
    EXPECT_EQ(cache->lookup(old1, false, 0), nullptr);
    EXPECT_NE(cache->lookup(old2, false, 0), nullptr);
    EXPECT_NE(cache->lookup(old3, false, 0), nullptr);
    GlyphBitmap::release(held);
    cache->ageOut(100);
    EXPECT_EQ(cache->lookup(old2, false, 0), nullptr);
    EXPECT_NE(cache->lookup(fresh, false, 0), nullptr); // the walk stops at the newer entry
    EXPECT_NE(cache->lookup(old3, false, 0), nullptr);
}

TEST(GlyphCache, BitmapsOutliveTheCacheWhileHeld)
{
    GlyphCache* cache = GlyphCache::create(100000, 10, 1, 4, 2);
    uint32_t key[2] = { 5, 5 };
    GlyphBitmap* bitmap = GlyphBitmap::create(false, 3, 2, 12);
    ASSERT_NE(bitmap, nullptr);
    bitmap->addReference();
    cache->insert(key, bitmap, 0);
    // Destroying the cache drops its own reference only, taking the count from 2 to 1.
    GlyphCache::destroy(cache);
    EXPECT_EQ(bitmap->refCount(), 1);
    EXPECT_EQ(bitmap->byteSize(), 32u + 48u + 6u);
    GlyphBitmap::release(bitmap);
}

TEST(GlyphCache, FontHashMatchesTheReference)
{
    for (const auto& c : kHashCases) {
        EXPECT_EQ(glyphDataHash(reinterpret_cast<const uint8_t*>(c.bytes), static_cast<size_t>(c.length)), c.hash)
            << "length " << c.length;
    }
}

} // namespace
} // namespace textfields::distance
