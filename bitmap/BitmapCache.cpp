/*
 * Keeps bitmap items in a doubly linked list ordered by last use, with byte totals per category.
 * Items enter at the head stamped with the current frame and return there when touched, so purges
 * start at the tail. An item may call back into remove while it is being purged; the shared cursor
 * keeps the walk valid when that happens. Changes of the totals also go to the shared memory
 * counts and, unless an item is only moving, to the sampler.
 */
#include "bitmap/BitmapCache.h"

#include "bitmap/Canvas.h"
#include "bitmap/SBitmapCore.h"

#include <thread>

namespace glimt::bitmap {

namespace {

int s_processorCount = 0;

} // namespace

const char* bitmapCacheCategoryName(int32_t category)
{
    static const char* const names[kBitmapCacheCategories] = { "", ".mem.bitmap.image", ".mem.bitmap.image",
        ".mem.bitmap.data", ".mem.bitmap.image", ".mem.bitmap.filter", ".mem.bitmap.filter", "", "", "",
        ".mem.bitmap.filter", ".mem.bitmap.display", ".mem.bitmap.cache", "", "", ".mem.script", "",
        ".mem.bitmap.source", "" };
    return category >= 0 && category < kBitmapCacheCategories ? names[category] : "";
}

int BitmapCache::processorCount()
{
    // Zero means not read yet. The library may answer 0 when it cannot tell, which counts as one
    // processor.
    if (!s_processorCount) {
        unsigned count = std::thread::hardware_concurrency();
        s_processorCount = count ? static_cast<int>(count) : 1;
    }
    return s_processorCount;
}

void BitmapCache::setProcessorCountForTesting(int count) { s_processorCount = count; }

void BitmapMemoryCounts::add(int32_t category, int64_t bytes)
{
    if (category <= 0 || !bytes)
        return;
    // Unsigned wrapping: a release takes out exactly what its allocation added.
    uint32_t change = static_cast<uint32_t>(bytes);
    // Category 18 lies past this array and reaches only the total. Releasing 100 bytes adds
    // 4294967196, which wraps 100 back to 0.
    if (category < kCategories)
        m_bytes[category].fetch_add(change, std::memory_order_relaxed);
    m_bytes[0].fetch_add(change, std::memory_order_relaxed);
}

std::array<uint32_t, BitmapMemoryCounts::kCategories> BitmapMemoryCounts::bytes() const
{
    std::array<uint32_t, kCategories> copy {};
    for (int i = 0; i < kCategories; ++i)
        copy[i] = m_bytes[i].load(std::memory_order_relaxed);
    return copy;
}

BitmapCache::BitmapCache() { processorCount(); }

BitmapCache::~BitmapCache() = default;

void BitmapCache::setMemoryCounts(std::shared_ptr<BitmapMemoryCounts> counts)
{
    if (counts == m_memoryCounts)
        return;
    // Entry 0 is left out because the counts build their own total from the categories.
    for (int32_t category = 1; category < kBitmapCacheCategories; ++category) {
        if (!m_byteTotals[category])
            continue;
        if (m_memoryCounts)
            m_memoryCounts->add(category, -int64_t(m_byteTotals[category]));
        if (counts)
            counts->add(category, m_byteTotals[category]);
    }
    m_memoryCounts = std::move(counts);
}

void BitmapCache::unlink(BitmapCacheItem* item)
{
    if (item->previous)
        item->previous->next = item->next;
    else
        m_head = item->next;
    if (item->next)
        item->next->previous = item->previous;
    else
        m_tail = item->previous;
    item->previous = nullptr;
    item->next = nullptr;
}

void BitmapCache::linkAtHead(BitmapCacheItem* item)
{
    item->previous = nullptr;
    item->next = m_head;
    if (m_head)
        m_head->previous = item;
    m_head = item;
    if (!m_tail)
        m_tail = item;
}

void BitmapCache::add(BitmapCacheItem* item)
{
    // A sole item has no neighbours, so only the head test shows that it is linked. Adding a
    // linked item is a move, and the flag hides both halves from the sampler.
    if (item->previous || item->next || m_head == item) {
        m_moving = true;
        item->removeFromCache();
    }
    linkAtHead(item);
    item->timeStamp = m_time;
    uint32_t size = static_cast<uint32_t>(item->byteSize());
    int32_t category = item->category();
    m_byteTotals[0] += size;
    m_byteTotals[category] += size;
    m_itemCounts[category] += 1;
    if (m_memoryCounts)
        m_memoryCounts->add(category, size);
    if (!m_moving && m_sampler)
        m_sampler->recordAllocation(item, bitmapCacheCategoryName(category), size);
    m_moving = false;
}

void BitmapCache::remove(BitmapCacheItem* item)
{
    if (!item)
        return;
    // Comes before unlink, which clears the links: a purge walk about to visit this item continues
    // with the one before it.
    if (m_cursor == item)
        m_cursor = item->previous;
    // Not in the list, so a repeated remove, as from an item's destructor, changes nothing.
    if (!item->previous && !item->next && m_head != item)
        return;
    unlink(item);
    uint32_t size = static_cast<uint32_t>(item->byteSize());
    if (size) {
        int32_t category = item->category();
        m_byteTotals[0] -= size;
        m_byteTotals[category] -= size;
        m_itemCounts[category] -= 1;
        if (m_memoryCounts)
            m_memoryCounts->add(category, -int64_t(size));
    }
    if (!m_moving && m_sampler)
        m_sampler->recordRelease(item, bitmapCacheCategoryName(item->category()), size);
}

void BitmapCache::touch(BitmapCacheItem* item)
{
    if (!item)
        return;
    if (item->previous) {
        unlink(item);
        linkAtHead(item);
    }
    item->timeStamp = m_time;
}

uint32_t BitmapCache::purgeOlderThan(uint32_t timeLimit)
{
    std::lock_guard<std::mutex> lock(m_lock);
    uint32_t sum = 0;
    BitmapCacheItem* item = m_tail;
    // Stamps fall towards the tail, so the first item young enough ends the walk. add and remove
    // do not take the mutex, so purge may call them.
    while (item && item->timeStamp < timeLimit) {
        m_cursor = item->previous;
        if (item->canPurge()) {
            sum += static_cast<uint32_t>(item->byteSize());
            item->purge();
        }
        item = m_cursor;
    }
    m_cursor = nullptr;
    return sum;
}

// Ignores age: asked for 100 with two purgeable items of 60 at the tail, it purges both and
// returns 120.
uint32_t BitmapCache::purgeBytes(uint32_t bytes)
{
    // The loop tests the sum only after purging, so a request for 0 would still drop an item.
    if (!bytes)
        return 0;
    uint32_t sum = 0;
    BitmapCacheItem* item = m_tail;
    while (item) {
        m_cursor = item->previous;
        if (item->canPurge()) {
            sum += static_cast<uint32_t>(item->byteSize());
            item->purge();
        }
        if (sum >= bytes)
            break;
        item = m_cursor;
    }
    m_cursor = nullptr;
    return sum;
}

void BitmapCache::tick()
{
    // After a wrap old stamps are larger than new ones, so purgeable items stamped before the
    // counter's last value go now.
    if (++m_time == 0) {
        purgeOlderThan(0xFFFFFFFF);
        return;
    }
    // At time 1000 a tail stamped 699 has age 301 and falls under the limit of 700; an item
    // stamped 700 stays.
    if (m_tail && m_time - m_tail->timeStamp > m_maximumAge)
        purgeOlderThan(m_time - m_maximumAge);
}

CanvasAccountingItem::CanvasAccountingItem(BitmapCacheBase* cache, int32_t category, int32_t byteSize)
    : BitmapCacheItem(cache, category)
    , m_byteSize(byteSize)
{
}

void CanvasAccountingItem::attach(Canvas& canvas, BitmapCache& cache, int32_t category)
{
    // The size is fixed here, so the canvas must already have its row bytes. The cache must
    // outlive the item, whose destructor calls it.
    auto item = std::make_unique<CanvasAccountingItem>(&cache, category, static_cast<int32_t>(canvas.getByteSize()));
    item->addToCache();
    canvas.setAccountingItem(std::move(item));
}

bool canPurgeBitmap(const SBitmapCore& bitmap)
{
    // A locked bitmap's pixels are in use by whoever locked it (a renderer, a filter, a script
    // reading its pixels), whatever the number of processors: purging them would free memory
    // that the holder still reads or writes.
    if (bitmap.lockCount() != 0)
        return false;
    if (BitmapCache::processorCount() > 1)
        return true;
    return bitmap.canvasView() || bitmap.hasPixelMemory();
}

} // namespace glimt::bitmap
