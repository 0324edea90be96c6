#include "player/core/ScratchSurface.h"

#include "bitmap/BitmapCache.h"
#include "player/view/View.h"

#include <algorithm>
#include <limits>
#include <new>

namespace player {

ScratchSurface::ScratchSurface(glimt::bitmap::BitmapCache& cache)
    : m_cache(cache)
{
}

ScratchSurface::~ScratchSurface() { releaseScratchSurface(); }

glimt::bitmap::Canvas* ScratchSurface::acquire(View& view, const foundation::SRECT& rect, uint32_t format)
{
    if (m_inUse)
        return nullptr;
    int64_t width = int64_t(rect.xmax) - rect.xmin;
    int64_t height = int64_t(rect.ymax) - rect.ymin;
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int32_t>::max()
        || height > std::numeric_limits<int32_t>::max())
        return nullptr;
    bool reusable = m_surface && m_view == &view && m_surface->width() >= width && m_surface->height() >= height
        && m_surface->format() == format;
    if (reusable) {
        m_cache.touch(m_surface->accountingItem());
    } else {
        releaseScratchSurface();
        std::unique_ptr<glimt::bitmap::Canvas> surface;
        try {
            surface = view.createBitmapSurface(int32_t(width), int32_t(height), format);
        } catch (const std::bad_alloc&) {
            // The surface is an optimisation of its users: without memory there is none.
            return nullptr;
        }
        if (!surface)
            return nullptr;
        int64_t bytes = int64_t(surface->getByteSize());
        auto item = std::make_unique<movie::PlayerSurfaceCacheItem>(
            this, &m_cache, int32_t(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max())));
        m_cache.add(item.get());
        surface->setAccountingItem(std::move(item));
        m_surface = std::move(surface);
        m_view = &view;
    }
    glimt::bitmap::SRECT area { 0, int32_t(width), 0, int32_t(height) };
    m_clip = std::make_unique<glimt::bitmap::SubCanvas>(*m_surface, &area);
    m_inUse = true;
    return m_clip.get();
}

void ScratchSurface::endUse()
{
    m_clip.reset();
    m_inUse = false;
}

void ScratchSurface::releaseScratchSurface()
{
    // The clip holds the surface locked; it goes first. The surface takes its cache item with it.
    m_clip.reset();
    m_surface.reset();
    m_view = nullptr;
    m_inUse = false;
}

} // namespace player
