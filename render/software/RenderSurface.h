#pragma once

#include "bitmap/BitmapCacheItem.h"
#include "bitmap/Canvas.h"
#include "bitmap/SBitmapCore.h"
#include "render/software/CRaster.h"
#include "render/software/DirtyRegion.h"
#include "render/software/Projection3D.h"
#include "render/software/RenderNode.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::render {

class RenderSurface;

// Accounts a surface's cache pixels in the player's bitmap cache (category 12) so that
// they can be dropped when memory is short; purging frees the pixels and leaves the cache,
// and the next frame that needs them draws them anew.
class SurfaceCacheItem final : public glimt::bitmap::BitmapCacheItem {
public:
    static constexpr int32_t kCategory = 12;

    SurfaceCacheItem(glimt::bitmap::BitmapCacheBase* cache, RenderSurface* owner, int32_t byteSize)
        : glimt::bitmap::BitmapCacheItem(cache, kCategory)
        , m_owner(owner)
        , m_byteSize(byteSize)
    {
    }
    ~SurfaceCacheItem() override { removeFromCache(); }

    int32_t byteSize() const override { return m_byteSize; }
    bool canPurge() const override;
    void purge() override;

private:
    RenderSurface* m_owner;
    int32_t m_byteSize;
};

// The render state of one drawing target: the frame buffer of a display renderer, or the
// cached bitmap of one node (cacheAsBitmap, filters). Holds the rasteriser the tree is
// drawn into, the canvas it paints, and the dirty rectangles still to repaint (sub-pixels).
class RenderSurface {
public:
    explicit RenderSurface(int32_t factor);
    ~RenderSurface();
    RenderSurface(const RenderSurface&) = delete;
    RenderSurface& operator=(const RenderSurface&) = delete;

    // A borrowed target (not owned): the stage becomes the canvas, wholly invalidated.
    void setCanvas(bitmap::Canvas* canvas);
    bitmap::Canvas* canvas() const { return m_canvas; }
    // Recomputes the stage rectangle from the canvas (2000 x 2000 pixels without one).
    void updateStageRect();

    void invalidateRect(const foundation::SRECT& rect, bool grow = true) { m_dirty.invalidateRect(rect, grow); }
    void invalidateAll() { m_dirty.invalidateAll(); }
    DirtyRegion& dirty() { return m_dirty; }
    CRaster& raster() { return m_raster; }
    int32_t factor() const { return m_factor; }
    void setFactor(int32_t factor);

    // --- A node's own surface ---
    // Makes the owned cache pixels (premultiplied, transparent) of the given pixel size,
    // reusing them when the size is unchanged; false when the size is refused (empty,
    // beyond kMaxCacheSide on a side or kMaxCachePixels in all) or the memory cannot be had.
    static constexpr int32_t kMaxCacheSide = 8191;
    static constexpr int64_t kMaxCachePixels = 16777215;
    bool allocateCache(int32_t width, int32_t height);
    void releaseCanvases();
    // Where the cache's pixels are accounted; null keeps them out of any cache.
    void setBitmapCache(glimt::bitmap::BitmapCacheBase* cache) { m_bitmapCache = cache; }
    // Marks the pixels used this frame (most recently used in the bitmap cache).
    void touchCache();
    // While the content is drawn the pixels may not be purged.
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }
    // Releases what the fills over the cache derived from it (and their locks on it); they
    // are built again when next added to a raster.
    void releaseFillCaches();
    // Drops the pixels, keeping their size: the next frame draws them again.
    void purgeCache();
    int32_t cacheWidth() const { return m_cacheWidth; }
    int32_t cacheHeight() const { return m_cacheHeight; }
    // The cache as a bitmap the parent's fill samples; null before allocateCache.
    bitmap::SBitmapCore* cacheBitmap() { return m_cache.get(); }
    // Locks the cache and attaches the raster to all of it, or to the area (device pixels of
    // the cache) only, cleared to transparent; endCacheRender unlocks it after the paint.
    bool beginCacheRender(const foundation::SRECT* area = nullptr);
    void endCacheRender();
    // The cache's content stamp before beginCacheRender locked it (0 before a render).
    uint64_t stampBeforeRender() const { return m_stampBeforeRender; }
    // Moves the cache's pixels right by dx and down by dy device pixels; what came into
    // view is left for the dirty rectangles to repaint.
    void shiftCache(int32_t dx, int32_t dy);

    // Where the cache sits in its parent: the device pixel of its top-left corner, and the
    // matrix its content was drawn with (sub-pixels of the cache).
    foundation::SPOINT origin { 0, 0 };
    foundation::MATRIX contentMatrix {};
    bool hasContentMatrix { false };
    // The parent's sub-pixel rectangle the cache covers (and its last placement).
    foundation::SRECT placedBounds { foundation::SRECT::empty() };
    // The content must be drawn again before the next composite.
    bool needsRender { true };
    // Only the surface's dirty rectangles must be drawn again (after a scroll shift).
    bool repaintPending { false };
    // The areas (device pixels of the cache) its last render drew.
    std::vector<foundation::SRECT> paintedAreas;
    // The node's scroll rectangle (twips) the cache was last drawn with; empty for none.
    foundation::SRECT scrollWindow { foundation::SRECT::empty() };
    // The bitmap fill and its quad that composite the cache into the parent.
    RColor placementFill;
    REdge placementEdges[2] {};

    // --- A 3D node's surface: the cache is its flat content, projected in perspective ---
    bool is3D { false };
    // The projected outline on the stage, sub-pixels (x, y pairs): the cache rectangle's
    // corners (top left, top right, bottom right, bottom left), or the part of it in front of
    // the near plane (up to five corners).
    double corners[2 * kMaxNearClippedCorners] {};
    int cornerCount { 0 };
    // Device pixels (x, y, 1) to homogeneous cache pixels: the inverse of the projection.
    double deviceToCache[9] {};
    // The node's plane (its twips, x, y, 1) to the stage's sub-pixels (rows x w, y w and w),
    // as last projected; hit tests map stage points back through it.
    double planeToStage[9] {};
    bool hasPlaneToStage { false };
    // What lies nearer the eye than this depth (w) is cut away.
    double planeNearDepth { 0 };
    // The cache holds the node's own content alone: its children lie in 3D planes of their
    // own, each projected onto the stage with the node's 3D matrix composed with theirs.
    bool ownContentOnly { false };
    // The projected quad as a perspective bitmap fill over the cache; rebuilt when it moves.
    NodeDrawing projected;
    bool projectedBuilt { false };

private:
    // Frees the fills that sample the cache, before the cache itself goes.
    void releaseFills();

    int32_t m_factor;
    DirtyRegion m_dirty;
    CRaster m_raster;
    bitmap::Canvas* m_canvas { nullptr };
    std::unique_ptr<bitmap::SBitmapCore> m_cache;
    uint64_t m_stampBeforeRender { 0 };
    glimt::bitmap::BitmapCacheBase* m_bitmapCache { nullptr };
    std::unique_ptr<SurfaceCacheItem> m_cacheItem;
    int32_t m_cacheWidth { 0 };
    int32_t m_cacheHeight { 0 };
    bool m_busy { false };
};

} // namespace glimt::render
