#pragma once

#include "bitmap/BitmapCacheItem.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace glimt::bitmap {

class Canvas;
class SBitmapCore;

// The number of item categories; entry 0 of the totals is the sum of all of them.
constexpr int kBitmapCacheCategories = 19;

// The telemetry name under which an item of the category is reported ("" for none).
const char* bitmapCacheCategoryName(int32_t category);

// Receives the allocation and release of every item entering or leaving a cache.
class BitmapCacheSampler {
public:
    virtual ~BitmapCacheSampler() = default;
    virtual void recordAllocation(const BitmapCacheItem* item, const char* categoryName, uint32_t bytes) = 0;
    virtual void recordRelease(const BitmapCacheItem* item, const char* categoryName, uint32_t bytes) = 0;
};

// The bitmap memory of one player in bytes: entry 0 the total, 1-17 one category each; a
// category past 17 counts in the total only. Every cache of the player (its own and its
// displays') adds and takes out its items' sizes here. Shared by the caches, so that a cache
// that outlives its player still counts somewhere; the telemetry of other players reads it from
// their threads.
class BitmapMemoryCounts {
public:
    static constexpr int kCategories = 18;

    void add(int32_t category, int64_t bytes);
    std::array<uint32_t, kCategories> bytes() const;

private:
    std::array<std::atomic<uint32_t>, kCategories> m_bytes {};
};

// The player's list of memory-holding bitmap objects, most recently used first, with byte
// totals and counts per category. It drops the pixels of items that can be rebuilt when
// they have not been used for 300 frames, and on demand.
class BitmapCache final : public BitmapCacheBase {
public:
    BitmapCache();
    ~BitmapCache();

    void add(BitmapCacheItem* item) override;
    void remove(BitmapCacheItem* item) override;
    void touch(BitmapCacheItem* item);
    uint32_t purgeOlderThan(uint32_t timeLimit);
    uint32_t purgeBytes(uint32_t bytes);
    // Once per frame.
    void tick();

    uint32_t time() const { return m_time; }
    uint32_t maximumAge() const { return m_maximumAge; }
    uint32_t totalBytes(int32_t category = 0) const { return m_byteTotals[category]; }
    uint32_t itemCount(int32_t category) const { return m_itemCounts[category]; }
    BitmapCacheItem* head() const { return m_head; }
    BitmapCacheItem* tail() const { return m_tail; }
    void setSampler(BitmapCacheSampler* sampler) { m_sampler = sampler; }
    // The player memory counts this cache reports to; what it holds moves from the counts it
    // reported to before (if any) to the new ones.
    void setMemoryCounts(std::shared_ptr<BitmapMemoryCounts> counts);

    // The processor count read when the first cache was built; a purge on a device with
    // more than one processor never takes a locked bitmap.
    static int processorCount();
    static void setProcessorCountForTesting(int count);
    // Test hook: the frame counter, so that a wrap can be reached.
    void setTimeForTesting(uint32_t time) { m_time = time; }

private:
    void unlink(BitmapCacheItem* item);
    void linkAtHead(BitmapCacheItem* item);

    uint32_t m_time { 0 };
    uint32_t m_maximumAge { 300 };
    uint32_t m_byteTotals[kBitmapCacheCategories] {};
    uint32_t m_itemCounts[kBitmapCacheCategories] {};
    BitmapCacheItem* m_head { nullptr };
    BitmapCacheItem* m_tail { nullptr };
    BitmapCacheItem* m_cursor { nullptr };
    std::mutex m_lock;
    bool m_moving { false };
    BitmapCacheSampler* m_sampler { nullptr };
    std::shared_ptr<BitmapMemoryCounts> m_memoryCounts;
};

// Accounts a fixed number of bytes that are never purged: a canvas's, or a view's display
// surface's. Owned by what it counts, it leaves the cache when that is destroyed.
class CanvasAccountingItem final : public BitmapCacheItem {
public:
    CanvasAccountingItem(BitmapCacheBase* cache, int32_t category, int32_t byteSize);
    ~CanvasAccountingItem() override { removeFromCache(); }
    int32_t byteSize() const override { return m_byteSize; }
    bool canPurge() const override { return false; }
    void purge() override { }

    // Creates the item for the canvas, adds it to the cache and gives it to the canvas.
    static void attach(Canvas& canvas, BitmapCache& cache, int32_t category);

private:
    int32_t m_byteSize;
};

// Whether the pixels behind a bitmap-backed item may be dropped now: on a device with
// more than one processor exactly when the bitmap is not locked; on one processor a
// canvas view always, another bitmap when it has pixel memory.
bool canPurgeBitmap(const SBitmapCore& bitmap);

} // namespace glimt::bitmap
