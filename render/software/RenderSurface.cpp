/*
 * Manages the pixels behind one drawing target: either a borrowed canvas, or an owned 32-bit cache
 * that the parent samples through bitmap fills. A cache render runs allocateCache, then
 * beginCacheRender, the painting, and endCacheRender. Fills over the cache lock its pixels, so
 * they are released before the bitmap is freed or replaced. Losing or replacing the pixels sets
 * needsRender, which asks for the content to be drawn again.
 */
#include "render/software/RenderSurface.h"

#include "render/software/CanvasBlitter.h"

#include <cstring>

namespace glimt::render {

bool SurfaceCacheItem::canPurge() const
{
    // A lock left by a fill over the cache is enough to refuse the purge; releaseFillCaches drops
    // such locks while keeping the pixels.
    return !m_owner->isBusy() && (!m_owner->cacheBitmap() || m_owner->cacheBitmap()->lockCount() == 0);
}

void SurfaceCacheItem::purge()
{
    // Out of the cache while the size is still counted, then the pixels go.
    removeFromCache();
    m_owner->purgeCache();
}

RenderSurface::RenderSurface(int32_t factor)
{
    setFactor(factor);
}

RenderSurface::~RenderSurface()
{
    // Members die in reverse order of declaration, so without this call m_cache would go before
    // placementFill and projected, which still point into it.
    releaseFills();
    m_cacheItem.reset();
}

void RenderSurface::releaseFillCaches()
{
    // Unlike releaseFills, this keeps the projected quad and projectedBuilt, so only the derived
    // data has to be made again.
    placementFill.freeCache();
    for (const auto& fill : projected.fills())
        fill->freeCache();
}

void RenderSurface::touchCache()
{
    if (m_cacheItem && m_cache)
        m_bitmapCache->add(m_cacheItem.get());
}

void RenderSurface::purgeCache()
{
    releaseFills();
    m_cache.reset();
    needsRender = true;
}

void RenderSurface::releaseFills()
{
    // The fills over the cache hold locks on its pixels until their derived data goes.
    placementFill.freeCache();
    projected.clear();
    projectedBuilt = false;
}

void RenderSurface::setFactor(int32_t factor)
{
    m_raster.setAntialiasFactor(factor);
    // Read back from the raster rather than taken from the argument, so that the dirty region and
    // the raster share one factor.
    m_factor = m_raster.antialiasFactor();
    m_dirty.setFactor(m_factor);
    updateStageRect();
}

void RenderSurface::updateStageRect()
{
    if (m_canvas)
        m_dirty.setStage(m_canvas->width(), m_canvas->height(), true);
    else if (m_cache)
        m_dirty.setStage(m_cache->getWidth(), m_cache->getHeight(), true);
    else
        m_dirty.setStage(2000, 2000, false);
}

void RenderSurface::setCanvas(bitmap::Canvas* canvas)
{
    m_canvas = canvas;
    m_dirty.setActive(true);
    updateStageRect();
    m_dirty.clear();
    m_dirty.invalidateAll();
}

bool RenderSurface::allocateCache(int32_t width, int32_t height)
{
    // The area limit can refuse sides that pass on their own: 4096 x 4096 is 16777216, one pixel
    // too many. It also keeps the byte count below within 32 bits.
    if (width <= 0 || height <= 0 || width > kMaxCacheSide || height > kMaxCacheSide
        || int64_t(width) * height > kMaxCachePixels) {
        releaseCanvases();
        return false;
    }
    // Same size: the old pixels stay and needsRender is left as it was.
    if (m_cache && m_cache->getWidth() == width && m_cache->getHeight() == height)
        return true;
    releaseFills();
    auto cache = std::make_unique<bitmap::SBitmapCore>();
    if (!cache->allocBits(bitmap::kBitmapFormat32, width, height, nullptr, false, true)) {
        releaseCanvases();
        return false;
    }
    cache->hasAlpha = true;
    m_cache = std::move(cache);
    m_cacheWidth = width;
    m_cacheHeight = height;
    if (m_bitmapCache) {
        m_cacheItem = std::make_unique<SurfaceCacheItem>(m_bitmapCache, this, width * height * 4);
        m_cacheItem->addToCache();
    }
    updateStageRect();
    needsRender = true;
    return true;
}

void RenderSurface::releaseCanvases()
{
    releaseFills();
    m_cacheItem.reset();
    m_cache.reset();
    m_cacheWidth = 0;
    m_cacheHeight = 0;
    updateStageRect();
    needsRender = true;
}

bool RenderSurface::beginCacheRender(const foundation::SRECT* area)
{
    if (!m_cache)
        return false;
    // Must be read before the lock to be the stamp from before this render.
    m_stampBeforeRender = m_cache->contentStamp();
    m_cache->lockBits(true);
    uint8_t* bits = m_cache->getBits();
    if (!bits) {
        m_cache->unlockBits();
        return false;
    }
    int32_t width = m_cache->getWidth();
    int32_t height = m_cache->getHeight();
    int32_t rowBytes = m_cache->rowBytes();
    foundation::SRECT cleared { 0, width, 0, height };
    // Only the area's part inside the cache is cleared: xmin 10 and xmax 30 zero 80 bytes from
    // byte 40 of each row.
    if (area)
        cleared = foundation::SRECT::intersect(cleared, *area);
    for (int32_t y = cleared.ymin; !cleared.isEmpty() && y < cleared.ymax; ++y)
        std::memset(bits + static_cast<ptrdiff_t>(rowBytes) * y + 4 * cleared.xmin, 0,
            static_cast<size_t>(cleared.xmax - cleared.xmin) * 4);
    RasterTarget target;
    target.bits = bits;
    target.bitsEnd = bits + static_cast<ptrdiff_t>(rowBytes) * height;
    target.rowBytes = rowBytes;
    target.width = width;
    target.height = height;
    target.format = 2;
    m_raster.attachPixels(target, area, m_factor);
    if (area)
        m_raster.setClipRects(area, 1);
    m_raster.setCompositeWithTarget(true);
    m_raster.beginPaint();
    return true;
}

void RenderSurface::shiftCache(int32_t dx, int32_t dy)
{
    if (!m_cache)
        return;
    m_cache->lockBits(true);
    scrollPixels(m_cache->getBits(), m_cache->rowBytes(), m_cache->getWidth(), m_cache->getHeight(), 4, dx, dy);
    m_cache->unlockBits();
}

void RenderSurface::endCacheRender()
{
    // Pairs with a beginCacheRender that returned true; a failed one has already unlocked.
    if (m_cache)
        m_cache->unlockBits();
}

} // namespace glimt::render
