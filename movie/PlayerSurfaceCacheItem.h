#pragma once

#include "bitmap/BitmapCacheItem.h"

#include <cstddef>
#include <cstdint>

namespace movie {

// What owns the player's scratch drawing surface: whether the surface is in use, and its
// release. The player core implements it.
class ScratchSurfaceOwner {
public:
    virtual bool isScratchSurfaceInUse() const = 0;
    virtual void releaseScratchSurface() = 0;

protected:
    ~ScratchSurfaceOwner() = default;
};

// The cache item of the player's scratch drawing surface: purgeable whenever the surface
// is not in use, and purged by releasing the surface. Leaves the cache when destroyed; the
// surface's canvas owns it, so a purge destroys it.
class PlayerSurfaceCacheItem final : public glimt::bitmap::BitmapCacheItem {
public:
    static constexpr int32_t kCategory = 14;

    PlayerSurfaceCacheItem(ScratchSurfaceOwner* player, glimt::bitmap::BitmapCacheBase* cache, int32_t byteSize)
        : glimt::bitmap::BitmapCacheItem(cache, kCategory)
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
    ScratchSurfaceOwner* m_player;
    int32_t m_byteSize;
};

} // namespace movie
