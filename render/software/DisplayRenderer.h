#pragma once

#include "bitmap/Canvas.h"
#include "render/software/Projection3D.h"
#include "render/software/RenderNode.h"
#include "render/software/RenderSurface.h"
#include "render/software/RenderTelemetry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::bitmap {
class BandWorkers;
}

namespace glimt::render {

// Where the frames of a display renderer go: the canvas it paints and the frame brackets.
class DisplayContext {
public:
    virtual ~DisplayContext() = default;
    virtual bitmap::Canvas* canvas() = 0;
    // False refuses the frame: nothing is painted and everything is repainted next time.
    virtual bool beginFrame(int32_t factor) = 0;
    virtual void endFrame() = 0;
};

// A bitmap (32-bit) stretched over a rectangle of device pixels: one layer beneath or above the
// stage's nodes.
struct RenderLayerFrame {
    bitmap::SBitmapCore* bitmap;
    foundation::SRECT deviceRect;
};

// What lies beneath every node of the stage, over its background: bitmaps stretched over
// rectangles of device pixels (a video frame drawn in software, a 3D context's presented back
// buffer). The renderer asks once per render; the bitmaps must stay valid until it asks again.
class RenderUnderlay {
public:
    using Frame = RenderLayerFrame;
    virtual ~RenderUnderlay() = default;
    // Appends this render's frames, bottom first.
    virtual void underlayFrames(std::vector<Frame>& frames) = 0;
};

// What lies above every node of the stage: bitmaps (premultiplied, 32-bit) over rectangles of
// device pixels, such as the text inputs the player draws over the stage. The renderer asks
// once per render; the bitmaps must stay valid until it asks again.
class RenderOverlay {
public:
    using Frame = RenderLayerFrame;
    virtual ~RenderOverlay() = default;
    // Appends this render's frames, bottom first.
    virtual void overlayFrames(std::vector<Frame>& frames) = 0;
};

// Paints a pass's edges and fills in place of the raster's scanlines (a GPU painter). The
// painter keeps its own picture of the stage: a pass it refuses is painted by the raster into
// the canvas as usual and then handed to it with softwarePainted, so that its picture stays whole.
class RasterPainter {
public:
    virtual ~RasterPainter() = default;
    // Paints every edge and fill the raster holds over the device rectangle (pixels), starting
    // from transparent pixels; false when it cannot draw some fill, and nothing is drawn.
    virtual bool paintPass(CRaster& raster, const foundation::SRECT& rect) = 0;
    // The raster painted the rectangle of the canvas itself.
    virtual void softwarePainted(bitmap::Canvas& canvas, const foundation::SRECT& rect) = 0;
    // Paints a cached surface's pass (the area, device pixels of the cache, already cleared to
    // transparent) into the cache's pixels, which the caller holds locked for writing. Final
    // says that nothing changes those pixels before the cache is next drawn (no filter runs
    // over them), so that a painter may draw the cache from its own copy; stampBefore is the
    // cache's content stamp before the pass locked it (a copy made at that stamp holds every
    // pixel outside the area). False leaves the pass to the raster.
    virtual bool paintSurfacePass(CRaster& raster, bitmap::SBitmapCore& cache, const foundation::SRECT& area,
        bool final, uint64_t stampBefore)
    {
        (void)raster;
        (void)cache;
        (void)area;
        (void)final;
        (void)stampBefore;
        return false;
    }
    // The cache's pixels moved by (dx, dy) in memory (a scrolled window, scrollPixels);
    // stampBefore is its content stamp before the move. A painter keeping a copy of them moves
    // the copy the same way.
    virtual void surfaceScrolled(bitmap::SBitmapCore& cache, int32_t dx, int32_t dy, uint64_t stampBefore)
    {
        (void)cache;
        (void)dx;
        (void)dy;
        (void)stampBefore;
    }
    // Runs a cache's filters over what its last paintSurfacePass drew, as the renderer's chain
    // runs them (each over its stage, the stage before as its input, what lies outside the
    // stage cleared; a null filter passes its input on), leaving the result in the cache's
    // pixels, which the caller holds locked. False when it cannot run every filter: nothing is
    // changed and the caller runs them.
    virtual bool filterSurface(bitmap::SBitmapCore& cache, const std::vector<SurfaceFilter*>& filters,
        const foundation::SRECT& input, const std::vector<foundation::SRECT>& stages, FilterScale scale)
    {
        (void)cache;
        (void)filters;
        (void)input;
        (void)stages;
        (void)scale;
        return false;
    }
};

// What decides the stage transform besides the frame and the view.
struct StageOptions {
    // Float matrices (content version 8 and later); else 16.16 fixed point.
    bool version8Rules { true };
    float contentScale { 1.0f };
    float contentScaleProduct { 1.0f };
    bool noAntialias { false };
    bool smoothing { true };
    bool linearLight { false };
};

// Stage flags: the low 4 bits are the scale mode, then the alignments.
enum StageScaleMode : uint32_t { kShowAll = 0, kNoBorder = 1, kExactFit = 2, kNoScale = 3 };
constexpr uint32_t kStageAlignLeft = 0x10;
constexpr uint32_t kStageAlignRight = 0x20;
constexpr uint32_t kStageAlignTop = 0x40;
constexpr uint32_t kStageAlignBottom = 0x80;
constexpr uint32_t kStageViewOrigin = 0x100;

// How a stage's frame (twips) lies in a view rectangle (whole device pixels) by the scale mode
// and alignment of the stage flags: the matrix from twips to sub-pixels, 1 << antialiasShift to a
// device pixel, its translation on whole device pixels. An empty view shows the frame at its size.
foundation::MATRIX stageTransformMatrix(const foundation::SRECT& frame, const foundation::SRECT& view,
    int32_t antialiasShift, uint32_t stageFlags, const StageOptions& options);

// The matrix, colour transform and blend mode passed down the update walk.
struct RenderContext {
    foundation::MATRIX matrix;
    ColorTransform colourTransform;
    uint8_t blendMode { kBlendNormal };
    // The node's shader when the mode is the shader blend (kBlendShader), else null.
    BlendShader* blendShader { nullptr };

    // The node's matrix and colour transform after this context's.
    RenderContext concat(const RenderNode& node) const;
    // Gives the fill this context's blend mode and shader when the mode is not a plain one.
    void blendFill(RColor& fill) const;
};

// A touch-friendly hit query: when no shape holds the point, the node whose nearest outline
// point lies within the radius and closest to the point wins.
struct HitNearQuery {
    foundation::SPOINT point { 0, 0 };
    uint32_t radiusX { 0 };
    uint32_t radiusY { 0 };
    foundation::SRECT accept { foundation::SRECT::empty() };
    // 0 or less disables near hits.
    int64_t bestDistance { 0 };
    RenderNode* bestNode { nullptr };
    foundation::SPOINT bestPoint { 0, 0 };

    void init(foundation::SPOINT at, uint32_t rx, uint32_t ry, const foundation::SRECT& acceptRect);
    void clear();
    // Offers a node's nearest point; the nearest inside the accept rectangle wins.
    void offer(RenderNode* node, foundation::SPOINT candidate);
};

// Concatenates two colour transforms: the inner one applied first, then the outer one.
ColorTransform concatColourTransform(const ColorTransform& outer, const ColorTransform& inner);

// The render pass of one display tree: the calc walk turns changes into dirty rectangles
// of the frame buffer's surface, the update walk hands every visible node inside them to
// the raster (with masks, clip layers, blend modes, scale-9 grids and cached surfaces),
// and the paint pass fills the rows, cut into bands for idle workers when large.
class DisplayRenderer {
public:
    explicit DisplayRenderer(int32_t factor = 4);
    ~DisplayRenderer();

    void setRoot(RenderNode* root);
    RenderNode* root() const { return m_root; }
    void setTargetWindow(DisplayContext* context);
    // Twips to sub-pixels; setStageScale makes it from a pixel scale and offset.
    void setStageMatrix(const foundation::MATRIX& matrix);
    void setStageScale(double scale, int32_t offsetX, int32_t offsetY);
    const foundation::MATRIX& stageMatrix() const { return m_stageMatrix; }
    // The stage matrix, antialias factor (1 << shift) and raster options from the movie's
    // frame (twips), the view (device pixels; an empty one is the frame's size), the
    // quality and the stage's scale mode and alignment. False when nothing changed;
    // otherwise the whole stage is measured and painted again.
    bool setStageTransform(const foundation::SRECT& frame, const foundation::SRECT& view, int32_t antialiasShift,
        uint32_t stageFlags, const StageOptions& options = {});
    int32_t antialiasFactor() const { return m_surface.factor(); }
    // The masks of the last painted rectangle that clipped as one rectangle.
    int32_t rectangularMasksPainted() const { return m_rectangularMasks; }

    // 0xAARRGGBB; -1 paints opaque white. A priority of -1 always writes; another writes
    // only when above the stored one, and is stored.
    void setBackgroundColor(int32_t colour, int32_t priority);
    int32_t backgroundColor() const { return m_background; }
    // The painted area starts transparent and no background is painted.
    void setTransparent(bool transparent) { m_transparent = transparent; }
    void setShowRedrawRegions(bool show) { m_showRedrawRegions = show; }
    // The focus frame: a rectangle in the node's twips, drawn 3 antialias units wide in
    // opaque yellow around it; a null node or an empty rectangle removes it.
    void setFocusRect(RenderNode* node, const foundation::SRECT& rect);
    void setShowFocusRect(bool show);
    // Workers that take paint bands; processorCount sets how many rows a band needs.
    void setBandWorkers(bitmap::BandWorkers* workers, int32_t processorCount);
    // The player's bitmap cache, where the pixels of cached surfaces are accounted.
    void setBitmapCache(glimt::bitmap::BitmapCacheBase* cache) { m_bitmapCache = cache; }
    // Where the regions each pass redraws are reported, or null.
    void setTelemetry(RenderTelemetry* telemetry) { m_telemetry = telemetry; }
    RenderTelemetry* telemetry() const { return m_telemetry; }

    void setNeedsCalc() { m_calcPending = true; }
    // Before a subtree leaves the tree: where it was drawn is repainted on the next pass.
    void invalidateRemoved(RenderNode* node);
    void invalidateAll();
    void invalidateRect(const foundation::SRECT& rect) { m_surface.invalidateRect(rect, true); }
    // A rectangle of device pixels, as it stands.
    void invalidateDeviceRect(const foundation::SRECT& rect);

    // The underlay drawn beneath the stage's nodes, or null. Each render repaints the rectangles
    // of the bitmaps it shows, and the old rectangles when they move, go or are replaced.
    void setUnderlay(RenderUnderlay* underlay);
    RenderUnderlay* underlay() const { return m_underlay; }

    // The painter that paints the passes in place of the raster, or null. On a change the whole
    // stage is painted again on the next render: a new painter has no picture yet, and the
    // canvas missed what the last one drew.
    void setRasterPainter(RasterPainter* painter);
    RasterPainter* rasterPainter() const { return m_rasterPainter; }

    // The overlay drawn above the stage's nodes, or null. Each render repaints where its frames
    // are and where they were.
    void setOverlay(RenderOverlay* overlay);
    RenderOverlay* overlay() const { return m_overlay; }

    // One frame: calc, then update and paint once per dirty rectangle.
    void render();
    // The calc walk alone.
    void calc();
    // Runs calc and gives the device rectangles the next render will paint (at most 4).
    int collectPresentRegion(foundation::SRECT out[4]);
    void clearPresentRegion() { m_presentCount = 0; }
    // The device rectangles the renders since the region was last cleared painted (at most 4,
    // without overlaps), and clears it: what a copy of the canvas made then must take again.
    int takePresentRegion(foundation::SRECT out[4]);

    // --- Node transforms, bounds and hit tests (sub-pixels of the stage) ---
    // The context of the node's parent: the stage matrix and every ancestor's matrix and
    // colour transform.
    RenderContext parentContextOf(RenderNode* node) const;
    RenderContext concatenatedContext(RenderNode* node) const { return parentContextOf(node).concat(*node); }
    // The node's subtree bounds on the stage, in sub-pixels; under a 3D node, the bounds of
    // its projection.
    foundation::SRECT concatenatedBounds(RenderNode* node) const;
    // The subtree bounds in device pixels: the minimum truncated, the size rounded up.
    foundation::SRECT pixelBounds(RenderNode* node) const;
    // The concatenated matrix in the units scripts see: scale in pixels per pixel,
    // translation in twips.
    foundation::MATRIX concatenatedPixelMatrix(RenderNode* node) const;
    // The topmost node under a stage point (sub-pixels) by its outlines, with masks and
    // clip layers; null when none. A near query, when given, collects the nearest miss.
    RenderNode* hitTest(foundation::SPOINT point, HitNearQuery* near = nullptr);

    RenderSurface& surface() { return m_surface; }
    // The device rectangles the last render painted, in order.
    const std::vector<foundation::SRECT>& paintedRects() const { return m_paintedRects; }

private:
    // Inherited down the calc walk: an ancestor's content changed (everything below is
    // measured and drawn again), or it only moved (measured again; caches only placed).
    enum : uint32_t { kInheritChanged = 0x1, kInheritMoved = 0x40000, kHidden = 0x20000, kInMask = 0x4000000 };

    // Cached as a bitmap, filtered, or a blend layer over children.
    static bool needsOwnSurface(const RenderNode& node);
    // A node's plane inside nested 3D nodes: the 3D matrix that carries it (its twips, z in
    // twips) into the twips of the outermost 3D node's parent, and that parent's 2D matrix.
    struct Plane3D {
        foundation::MATRIX3D toBase;
        foundation::MATRIX base;
    };
    // The node's plane: its 3D matrix (or its 2D one as 3D) after the parent's plane, or,
    // without one, under the parent's 2D matrix.
    static Plane3D planeOf(const RenderNode& node, const foundation::MATRIX& parentMatrix, const Plane3D* parentPlane);
    // The plane's map to the stage through the node's projection (rows x w, y w and w).
    // Returns the projection's focal length.
    double planeHomography(RenderNode* node, const Plane3D& plane, double out[9]);
    // A parent plane marks a node lying in a 3D parent's space: it is projected on its own.
    void calcUpdate(RenderNode* node, const foundation::MATRIX& parentMatrix, uint32_t inherited, RenderSurface* target,
        const Plane3D* parentPlane = nullptr);
    // False when the node cannot be cached (too large): it is then drawn directly.
    bool calcCached(
        RenderNode* node, const foundation::MATRIX& nodeMatrix, uint32_t word, bool changed, RenderSurface* target);
    foundation::SRECT subtreeBounds(RenderNode* node, const foundation::MATRIX& nodeMatrix);
    // What the node paints itself: its content, or its scroll window or background.
    foundation::SRECT ownDeviceBounds(RenderNode* node, const foundation::MATRIX& nodeMatrix);
    void remeasureBackground(
        RenderNode* node, const foundation::MATRIX& nodeMatrix, uint32_t word, RenderSurface* target);
    // The scroll window's clip (the head of the chain returned) and the opaque background
    // under the node's content.
    RColor* addScrollClipAndBackground(
        RenderNode* node, CRaster& raster, const RenderContext& context, RColor* clipChain);
    // The union of the device bounds the last calc walk left on a subtree (a cached node's
    // placement stands for its subtree).
    static foundation::SRECT placedSubtreeBounds(RenderNode* node);
    // Invalidates a surface's old and new placement in its target and, when its content
    // must be drawn again, measures the subtree anew in the surface.
    void placeSurface(RenderNode* node, RenderSurface& surface, const foundation::SRECT& placed,
        const foundation::MATRIX& contentMatrix, uint32_t word, bool redraw, RenderSurface* target);
    // A 3D node: its flat content cached at twips-to-sub-pixel scale, projected in
    // perspective as one quad.
    // A node holding 3D nodes below it (and no filters or blend layer) caches its own
    // content alone, and each child is projected in its own plane.
    void calc3D(RenderNode* node, const Plane3D& plane, uint32_t word, RenderSurface* target);
    // The cache's corners on the stage and the device-to-cache map; false when some corner
    // lies at or behind the eye or far off the stage.
    bool projectSurface(
        RenderNode* node, const Plane3D& plane, RenderSurface& surface, const foundation::SRECT& cacheRect);
    // The projected cache of a 3D node, and the projections of its children when they lie in
    // planes of their own.
    void drawProjected(RenderNode* node, CRaster& raster, const RenderContext& context, RColor* clipChain);
    // A 3D node's subtree hit in its plane: the stage point mapped back onto it.
    RenderNode* hitTestProjected(RenderNode* node, const RenderContext& parent, foundation::SPOINT point);
    void addProjectedSurface(RenderSurface& surface, CRaster& raster, const RenderContext& context, RColor* clipChain);
    // The projection governing a node: the nearest own one (the node's, else an
    // ancestor's) over the stage's viewport, else the stage's default.
    Projection3D projectionFor(RenderNode* node);

    // Asks the overlay for this render's frames and repaints where they were and where they are.
    void takeOverlay();
    void paintOverlay(const foundation::SRECT& rect);
    // Asks the underlay for this render's bitmaps and repaints where they were and where they are.
    void takeUnderlay();
    void replaceLayerFrames(std::vector<RenderLayerFrame>& frames);
    void addUnderlay(CRaster& raster, const foundation::SRECT& rect);
    void updateAndPaint(const foundation::SRECT& rect);
    // The present region without overlaps, copied into out; its count.
    int finishPresentRegion(foundation::SRECT out[4]);
    void renderUpdateTree(RenderNode* node, CRaster& raster, const RenderContext& parent, RColor* clipChain);
    void renderUpdate(RenderNode* node, CRaster& raster, const RenderContext& context, RColor* clipChain,
        bool force = false, bool withChildren = true);
    // Siblings from first up to (not including) end, with their masks and clip layers.
    void renderSiblings(
        RenderNode* first, RenderNode* end, CRaster& raster, const RenderContext& context, RColor* clipChain);
    RenderNode* renderClipLayer(RenderNode* layer, CRaster& raster, const RenderContext& parent, RColor* clipChain);
    RColor* applyMask(RenderNode* mask, CRaster& raster, const RenderContext& maskParent, RColor* clipChain);
    void drawMaskTree(RenderNode* node, CRaster& raster, const RenderContext& parent, RColor* clipFill);
    // A mask whose shapes are axis-aligned rectangles on the device, each within another one of
    // them (the outermost is the mask): true with that rectangle in sub-pixels (empty when the
    // mask draws nothing). Such a mask clips as that one rectangle.
    bool rectangularMask(RenderNode* node, const RenderContext& parent, int32_t factor, foundation::SRECT& rectangle);
    // Adds a clip of the quad (sub-pixel corners) that raises clipFill's count; it lives until
    // the next pass.
    void addClipQuad(const foundation::SPOINT (&corners)[4], CRaster& raster, RColor* clipFill);
    // A 3D node's subtree bounds projected onto the stage (sub-pixels), the part behind the
    // near plane cut away; empty when nothing is in front.
    foundation::SRECT projectedBounds(RenderNode* node, const foundation::MATRIX& parentMatrix);
    foundation::SRECT projectedBoundsIn(RenderNode* node, const Plane3D& plane);
    // The plane of a node lying in a nested 3D chain (its parent, and every 3D ancestor up to
    // the outermost, caches its own content only); false for a node drawn flat.
    bool chainPlaneOf(RenderNode* node, Plane3D& out);
    // A mask or clip layer in a nested 3D chain: placed at the bounds of its projection on
    // the chain's target, its subtree not measured further (it is never drawn as content).
    void placeProjectedClip(RenderNode* node, const Plane3D& plane, RenderSurface* target);
    // Clears the change bits and drawings of a subtree the calc walk does not visit.
    static void forgetChanges(RenderNode* node);
    // A 3D node's (or, with the nodes below it down to the one asked about, that node's)
    // subtree bounds through the plane's last projection.
    foundation::SRECT projectedSubtreeBounds(RenderNode* planeNode, const std::vector<RenderNode*>& below) const;
    bool drawCached(RenderNode* node, CRaster& raster, const RenderContext& context, RColor* clipChain);
    // Draws the cache's content again; targetFactor is the antialias factor of the surface the
    // cache is placed in.
    void renderCache(RenderNode* node, RenderSurface& surface, int32_t targetFactor);
    // Draws the cache again, wholly or inside an area (device pixels of the cache).
    void renderCacheArea(RenderNode* node, RenderSurface& surface, const foundation::SRECT* area);
    // A cached node whose scroll rectangle alone moved by whole device pixels: its pixels are
    // shifted and only what came into view is marked for drawing. False when it must be
    // drawn again whole.
    bool shiftScrolledCache(RenderNode* node, RenderSurface& surface, const foundation::SRECT& placed,
        const foundation::MATRIX& contentMatrix, uint32_t word);
    // Whether a change below a cached node draws only the parts it reaches instead of the
    // whole cache: without filters, or with filters that each read only a neighbourhood of
    // each pixel (the chain run again over those parts).
    bool redrawsCacheInParts(RenderNode* node, RenderSurface& surface, const foundation::SRECT& placed,
        const foundation::MATRIX& contentMatrix) const;
    // Draws the content around a changed part of a filtered cache and runs its chain of
    // filters there, writing the output the change reaches (which it returns) into the cache.
    foundation::SRECT refilterCacheArea(RenderNode* node, RenderSurface& surface, const foundation::SRECT& changed);
    // Caches larger than this on a side are filtered whole.
    static constexpr int32_t kLargestPartlyFilteredSide = 4096;
    // Whether a filtered cache moved by a fraction of a pixel, its content unchanged, keeps its
    // pixels (placed again at the nearest whole pixel below, its content at the phase it was
    // drawn at, within a pixel of its true place) instead of being drawn and filtered again.
    bool keepsFilteredCache(RenderNode* node, RenderSurface& surface, const foundation::SRECT& placed,
        const foundation::MATRIX& contentMatrix) const;
    // Hit tests: one node's own outlines, and a subtree front to back.
    bool hitTestNode(RenderNode* node, const RenderContext& context, foundation::SPOINT point, HitNearQuery* near);
    RenderNode* hitTestChildren(
        RenderNode* first, RenderNode* end, const RenderContext& context, foundation::SPOINT point, HitNearQuery* near);
    RenderNode* hitTestSubtree(
        RenderNode* node, const RenderContext& parent, foundation::SPOINT point, HitNearQuery* near);
    bool subtreeContains(RenderNode* node, const RenderContext& parent, foundation::SPOINT point);
    bool buildDrawing(RenderNode* node, const RenderContext& context, int32_t factor);
    void addPresentRect(const foundation::SRECT& rect);
    void addRedrawOutline(CRaster& raster);
    // The focus frame's outer bounds in sub-pixels, empty when none is shown.
    foundation::SRECT focusFrameBounds() const;
    void addFocusFrame(CRaster& raster);
    // A frame of the given width inside the bounds, one fill, into the drawing.
    static void addFrame(NodeDrawing& drawing, const foundation::SRECT& bounds, int32_t width, uint32_t argb);

    RenderNode* m_root { nullptr };
    DisplayContext* m_context { nullptr };
    RenderSurface m_surface;
    foundation::MATRIX m_stageMatrix {};
    int32_t m_background { -1 };
    int32_t m_backgroundPriority { 0 };
    bool m_transparent { false };
    bool m_linearLight { false };
    bool m_showRedrawRegions { false };
    bool m_calcPending { true };
    bitmap::BandWorkers* m_workers { nullptr };
    glimt::bitmap::BitmapCacheBase* m_bitmapCache { nullptr };
    RenderTelemetry* m_telemetry { nullptr };
    // Whether this pass reports its regions.
    bool recordsRegions() const { return m_telemetry && m_telemetry->recordsRegions(); }
    int32_t m_processorCount { 1 };

    RenderUnderlay* m_underlay { nullptr };
    RasterPainter* m_rasterPainter { nullptr };
    // This render's underlay frames, bottom first.
    std::vector<RenderLayerFrame> m_underlayFrames;
    // The frames a layer gives for this render, before they replace its last ones.
    std::vector<RenderLayerFrame> m_layerScratch;
    RenderOverlay* m_overlay { nullptr };
    // This render's overlay frames.
    std::vector<RenderOverlay::Frame> m_overlayFrames;

    foundation::SRECT m_present[4] {};
    int64_t m_presentAreas[4] {};
    int m_presentCount { 0 };
    std::vector<foundation::SRECT> m_paintedRects;

    NodeDrawing m_outline;
    Projection3D m_stageProjection;
    NodeDrawing m_focusFrame;
    RenderNode* m_focusNode { nullptr };
    foundation::SRECT m_focusRect { foundation::SRECT::empty() };
    bool m_showFocusRect { true };
    // Above 0 while a 3D node's subtree is hit-tested flat in its plane.
    int m_hitInPlane { 0 };
    // Mask clips of the current pass.
    std::vector<std::unique_ptr<RColor>> m_passFills;
    int32_t m_rectangularMasks { 0 };
    std::vector<std::unique_ptr<NodeDrawing>> m_passDrawings;
    // Cached surfaces composited in the current pass.
    std::vector<RenderSurface*> m_passSurfaces;
};

} // namespace glimt::render
