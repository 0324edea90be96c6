#pragma once

#include "bitmap/Canvas.h"
#include "foundation/geometry/Geometry.h"
#include "movie/PlayerSurfaceCacheItem.h"

#include <cstdint>
#include <memory>

namespace glimt::bitmap {
class BitmapCache;
}

namespace player {

class View;

// The player's shared scratch drawing surface: one canvas in ordinary memory that drawing work
// borrows for a moment, kept between uses and accounted in the player's bitmap cache (category
// 14), which releases it once it has gone unused long enough. One user at a time: while the
// surface is in use a second acquisition answers null.
class ScratchSurface final : public movie::ScratchSurfaceOwner {
public:
    explicit ScratchSurface(glimt::bitmap::BitmapCache& cache);
    ~ScratchSurface();
    ScratchSurface(const ScratchSurface&) = delete;
    ScratchSurface& operator=(const ScratchSurface&) = delete;

    // A canvas of the rectangle's size over the surface's top-left pixels, locked until endUse.
    // The kept surface serves when it was made for the same view, covers the size and has the
    // format; otherwise it is released and a new one made through the view. Null while the
    // surface is in use, and for a size or format the view cannot make.
    glimt::bitmap::Canvas* acquire(View& view, const foundation::SRECT& rect, uint32_t format);
    // The user is done: the canvas handed out goes, the surface stays for the next use.
    void endUse();

    bool isScratchSurfaceInUse() const override { return m_inUse; }
    // Drops the surface (the cache's purge, and the player's shutdown).
    void releaseScratchSurface() override;

    // The surface kept between uses, or null.
    const glimt::bitmap::Canvas* surface() const { return m_surface.get(); }

private:
    glimt::bitmap::BitmapCache& m_cache;
    // Only compared: the surface does not depend on its view.
    const View* m_view { nullptr };
    std::unique_ptr<glimt::bitmap::Canvas> m_surface;
    std::unique_ptr<glimt::bitmap::SubCanvas> m_clip;
    bool m_inUse { false };
};

} // namespace player
