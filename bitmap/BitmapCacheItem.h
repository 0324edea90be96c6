#pragma once

#include <cstddef>
#include <cstdint>

namespace glimt::bitmap {

class BitmapCacheItem;

// The player's recency list of memory-holding bitmap objects with byte totals per
// category. The bitmap subsystem implements it; the items reach it only through these.
class BitmapCacheBase {
public:
    // Links the item at the head, stamps it and adds its byte size to its category's totals.
    virtual void add(BitmapCacheItem* item) = 0;
    // Unlinks the item and takes its size and count out of its category's totals.
    virtual void remove(BitmapCacheItem* item) = 0;

protected:
    ~BitmapCacheBase() = default;
};

// The base of cached bitmap sources: the cache's list links, the time stamp of the last
// use and the category under which the cache counts the item's bytes. The cache purges
// items whose canPurge answers true once they are old enough.
class BitmapCacheItem {
public:
    BitmapCacheItem(BitmapCacheBase* cache, int32_t category)
        : cache(cache)
        , m_category(category)
    {
    }
    virtual ~BitmapCacheItem() = default;
    BitmapCacheItem(const BitmapCacheItem&) = delete;
    BitmapCacheItem& operator=(const BitmapCacheItem&) = delete;

    virtual int32_t category() const { return m_category; }
    virtual int32_t byteSize() const = 0;
    virtual bool canPurge() const = 0;
    virtual void purge() = 0;
    // Builds the bitmap again after a purge; items that cannot do so do nothing.
    virtual void rebuild() { }
    virtual void addToCache() { cache->add(this); }
    virtual void removeFromCache() { cache->remove(this); }

    // The cache's own fields.
    BitmapCacheItem* previous { nullptr };
    BitmapCacheItem* next { nullptr };
    uint32_t timeStamp { 0 };
    BitmapCacheBase* cache;

private:
    int32_t m_category;
};

} // namespace glimt::bitmap
