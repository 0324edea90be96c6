#pragma once

#include <cstddef>
#include <cstdint>

namespace movie {
class CorePlayerSupport;
}

namespace glimt::bitmap {

class BitmapCacheItem;

// The player's recency list of memory-holding bitmap objects with byte totals per
// category. The bitmap subsystem implements it; the items reach it only through these.
class BitmapCache {
public:
    // Links the item at the head, stamps it and adds its byte size to its category's totals.
    virtual void add(BitmapCacheItem* item) = 0;
    // Unlinks the item and takes its size and count out of its category's totals.
    virtual void remove(BitmapCacheItem* item) = 0;

protected:
    ~BitmapCache() = default;
};

// The base of cached bitmap sources: the cache's list links, the time stamp of the last
// use and the category under which the cache counts the item's bytes. The cache purges
// items whose canPurge answers true once they are old enough.
class BitmapCacheItem {
public:
    BitmapCacheItem(BitmapCache* cache, int32_t category)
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
    BitmapCache* cache;

private:
    int32_t m_category;
};

// The cache item of the player's scratch drawing surface: purgeable whenever the surface
// is not in use, and purged by releasing the surface. Leaves the cache when destroyed.
class PlayerSurfaceCacheItem final : public BitmapCacheItem {
public:
    static constexpr int32_t kCategory = 14;

    PlayerSurfaceCacheItem(movie::CorePlayerSupport* player, BitmapCache* cache, int32_t byteSize)
        : BitmapCacheItem(cache, kCategory)
        , m_player(player)
        , m_byteSize(byteSize)
    {
    }
    ~PlayerSurfaceCacheItem() override { removeFromCache(); }

    int32_t byteSize() const override { return m_byteSize; }
    bool canPurge() const override;
    void purge() override;

    // Lives in memory of the runtime allocator.
    static void* operator new(size_t size);
    static void operator delete(void* object);

private:
    movie::CorePlayerSupport* m_player;
    int32_t m_byteSize;
};

} // namespace glimt::bitmap
