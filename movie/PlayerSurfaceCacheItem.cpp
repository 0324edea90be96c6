#include "movie/PlayerSurfaceCacheItem.h"

#include "gc/SystemAlloc.h"

namespace movie {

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

} // namespace movie
