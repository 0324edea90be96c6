<<<<<<<< HEAD:movie/PlayerSurfaceCacheItem.cpp
#include "movie/PlayerSurfaceCacheItem.h"
========
#include "bitmap/BitmapCacheItem.h"
>>>>>>>> fontlayout:bitmap/BitmapCacheItem.cpp

#include "gc/SystemAlloc.h"
#include "movie/CorePlayerSupport.h"

<<<<<<<< HEAD:movie/PlayerSurfaceCacheItem.cpp
namespace movie {
========
namespace glimt::bitmap {
>>>>>>>> fontlayout:bitmap/BitmapCacheItem.cpp

bool PlayerSurfaceCacheItem::canPurge() const
{
    return !m_player->isScratchSurfaceInUse();
}

void PlayerSurfaceCacheItem::purge()
{
    m_player->releaseScratchSurface();
}

void* PlayerSurfaceCacheItem::operator new(size_t size)
{
    return grumel::systemAlloc(size);
}

void PlayerSurfaceCacheItem::operator delete(void* object)
{
    grumel::systemFree(object);
}

<<<<<<<< HEAD:movie/PlayerSurfaceCacheItem.cpp
} // namespace movie
========
} // namespace glimt::bitmap
>>>>>>>> fontlayout:bitmap/BitmapCacheItem.cpp
