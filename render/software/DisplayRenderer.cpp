#include "render/software/DisplayRenderer.h"

#include "bitmap/VideoFrames.h"
#include "render/software/SurfaceFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace glimt::render {

namespace {

foundation::MATRIX identityMatrix()
{
    foundation::MATRIX m {};
    m.setIdentity();
    return m;
}

int32_t floorDivide(int32_t v, int32_t d)
{
    int32_t q = v / d;
    return (v % d != 0 && v < 0) ? q - 1 : q;
}

int32_t ceilDivide(int32_t v, int32_t d)
{
    return -floorDivide(-v, d);
}

bool sameLinearPart(const foundation::MATRIX& a, const foundation::MATRIX& b)
{
    return a.format == b.format && a.getA() == b.getA() && a.getB() == b.getB() && a.getC() == b.getC()
        && a.getD() == b.getD();
}

bool drawsNothing(const ColorTransform& transform)
{
    return transform.alphaMultiplier == 0 && transform.alphaOffset == 0;
}

// True when some node below (masks aside) has a 3D matrix of its own.
bool subtreeHoldsMatrix3D(const RenderNode& node)
{
    for (RenderNode* child = node.firstChild(); child; child = child->nextSibling()) {
        if (child->isUsedAsMask())
            continue;
        if (child->matrix3D() || subtreeHoldsMatrix3D(*child))
            return true;
    }
    return false;
}

} // namespace

ColorTransform concatColourTransform(const ColorTransform& outer, const ColorTransform& inner)
{
    if (inner.isIdentity())
        return outer;
    if (outer.isIdentity())
        return inner;
    auto multiply = [](int32_t a, int32_t b) { return static_cast<int16_t>(std::clamp((a * b) >> 8, -32768, 32767)); };
    auto offset = [](int32_t outerMultiplier, int32_t innerOffset, int32_t outerOffset) {
        return static_cast<int16_t>(std::clamp(((outerMultiplier * innerOffset) >> 8) + outerOffset, -32768, 32767));
    };
    ColorTransform out;
    out.alphaMultiplier = multiply(outer.alphaMultiplier, inner.alphaMultiplier);
    out.redMultiplier = multiply(outer.redMultiplier, inner.redMultiplier);
    out.greenMultiplier = multiply(outer.greenMultiplier, inner.greenMultiplier);
    out.blueMultiplier = multiply(outer.blueMultiplier, inner.blueMultiplier);
    out.alphaOffset = offset(outer.alphaMultiplier, inner.alphaOffset, outer.alphaOffset);
    out.redOffset = offset(outer.redMultiplier, inner.redOffset, outer.redOffset);
    out.greenOffset = offset(outer.greenMultiplier, inner.greenOffset, outer.greenOffset);
    out.blueOffset = offset(outer.blueMultiplier, inner.blueOffset, outer.blueOffset);
    out.calcFlags();
    return out;
}

RenderContext RenderContext::concat(const RenderNode& node) const
{
    RenderContext out = *this;
    out.matrix = contentMatrixOf(node, matrix);
    if (const ColorTransform* own = node.colourTransform())
        out.colourTransform = concatColourTransform(colourTransform, *own);
    if (node.blendMode() > kBlendLayer) {
        out.blendMode = node.blendMode();
        out.blendShader = node.blendMode() == kBlendShader ? node.blendShader() : nullptr;
    }
    return out;
}

void RenderContext::blendFill(RColor& fill) const
{
    if (blendMode <= kBlendLayer)
        return;
    fill.blend = blendMode;
    fill.blendShader = blendShader;
}

DisplayRenderer::DisplayRenderer(int32_t factor)
    : m_surface(factor)
{
    setStageScale(1.0, 0, 0);
}

DisplayRenderer::~DisplayRenderer() = default;

void DisplayRenderer::setRoot(RenderNode* root)
{
    m_root = root;
    if (root)
        markRenderChanged(root);
    invalidateAll();
}

void DisplayRenderer::setTargetWindow(DisplayContext* context)
{
    m_context = context;
    m_surface.setCanvas(context ? context->canvas() : nullptr);
}

void DisplayRenderer::setStageMatrix(const foundation::MATRIX& matrix)
{
    m_stageMatrix = matrix;
    if (m_root)
        markRenderChanged(m_root);
    invalidateAll();
}

void DisplayRenderer::setStageScale(double scale, int32_t offsetX, int32_t offsetY)
{
    // Twips to sub-pixels: a pixel is 20 twips and factor sub-pixels. Float components:
    // the fixed form of 1/5 drifts by a pixel over a few thousand.
    float k = static_cast<float>(scale * antialiasFactor() / 20.0);
    foundation::MATRIX m {};
    m.floats = { k, 0.0f, 0.0f, k };
    m.tx = offsetX * antialiasFactor();
    m.ty = offsetY * antialiasFactor();
    m.format = foundation::MATRIX::floatFormat;
    setStageMatrix(m);
}

// The scale filters run at: the stage matrix's pixels per stage pixel on each axis (blur sizes
// and distances are multiplied by it), to a millionth, so that float noise leaves 1 at 1.
static FilterScale filterDeviceScale(const foundation::MATRIX& stage, int32_t factor)
{
    auto axis = [factor](double component) {
        double scale = std::round(std::fabs(component) * 20.0 / factor * 1e6) / 1e6;
        return std::isfinite(scale) && scale > 0 ? scale : 1.0;
    };
    return { axis(stage.getA()), axis(stage.getD()) };
}

foundation::MATRIX stageTransformMatrix(const foundation::SRECT& frame, const foundation::SRECT& view,
    int32_t antialiasShift, uint32_t stageFlags, const StageOptions& options)
{
    int32_t shift = std::clamp(antialiasShift, 0, 4);
    int32_t factor = 1 << shift;
    foundation::SRECT v = view;
    if (v.isEmpty() || v.xmax <= v.xmin || v.ymax <= v.ymin)
        v = { frame.xmin / 20, frame.xmax / 20, frame.ymin / 20, frame.ymax / 20 };
    int64_t left = int64_t(v.xmin) * factor, top = int64_t(v.ymin) * factor;
    int64_t right = int64_t(v.xmax) * factor, bottom = int64_t(v.ymax) * factor;
    int64_t width = right - left, height = bottom - top;
    int64_t frameWidth = int64_t(frame.xmax) - frame.xmin, frameHeight = int64_t(frame.ymax) - frame.ymin;
    bool sameAspect = false;
    if (frameWidth > 0 && frameHeight > 0 && width > 0 && height > 0) {
        double d = height < width ? double(int64_t(double(width) / frameWidth * frameHeight)) - height
                                  : double(int64_t(double(height) / frameHeight * frameWidth)) - width;
        sameAspect = std::fabs(d) < 2;
    }
    width = std::max<int64_t>(width, 16);
    height = std::max<int64_t>(height, 16);
    frameWidth = std::max<int64_t>(frameWidth, 16);
    frameHeight = std::max<int64_t>(frameHeight, 16);
    uint32_t mode = stageFlags & 0xF;
    bool floats = options.version8Rules;
    double sx, sy;
    if (floats) {
        sx = float(double(width) / frameWidth);
        sy = float(double(height) / frameHeight);
    } else {
        auto fixed
            = [](int64_t n, int64_t d) { return double(std::min<int64_t>((n * 65536 * 2 / d + 1) / 2, 0x7FFFFFFF)); };
        sx = fixed(width, frameWidth);
        sy = fixed(height, frameHeight);
    }
    switch (mode) {
    case kNoScale:
        if (floats) {
            sx = sy = options.contentScale * factor * options.contentScaleProduct / 20.0;
        } else {
            double scale = std::lround(double(options.contentScale) * 65536) * double(factor);
            sx = sy = double(std::lround(scale * options.contentScaleProduct) / 20);
        }
        break;
    case kNoBorder:
        sx = sy = std::max(sx, sy);
        break;
    case kShowAll:
        if (!sameAspect)
            sx = sy = std::min(sx, sy);
        break;
    default:
        break;
    }
    int64_t viewX, viewY, frameX, frameY;
    if (stageFlags & kStageViewOrigin) {
        viewX = -left;
        viewY = -top;
        frameX = frame.xmin;
        frameY = frame.ymin;
    } else {
        auto anchor = [](uint32_t flags, uint32_t low, uint32_t high, int64_t a, int64_t b, int64_t fa, int64_t fb,
                          int64_t& viewAnchor, int64_t& frameAnchor) {
            if (flags & low) {
                viewAnchor = a;
                frameAnchor = fa;
            } else if (flags & high) {
                viewAnchor = b;
                frameAnchor = fb;
            } else {
                viewAnchor = (a + b) >> 1;
                frameAnchor = (fa + fb) >> 1;
            }
        };
        anchor(stageFlags, kStageAlignLeft, kStageAlignRight, left, right, frame.xmin, frame.xmax, viewX, frameX);
        anchor(stageFlags, kStageAlignTop, kStageAlignBottom, top, bottom, frame.ymin, frame.ymax, viewY, frameY);
    }
    foundation::MATRIX m {};
    int64_t tx, ty;
    if (floats) {
        m.floats = { float(sx), 0.0f, 0.0f, float(sy) };
        m.format = foundation::MATRIX::floatFormat;
        tx = viewX - int64_t(frameX * sx);
        ty = viewY - int64_t(frameY * sy);
    } else {
        m.fixed = { int32_t(sx), 0, 0, int32_t(sy) };
        m.format = foundation::MATRIX::fixedFormat;
        tx = viewX - ((int64_t(sx) * frameX + 0x8000) >> 16);
        ty = viewY - ((int64_t(sy) * frameY + 0x8000) >> 16);
    }
    // Whole device pixels.
    m.tx = static_cast<int32_t>(std::clamp<int64_t>(tx, INT32_MIN / 2, INT32_MAX / 2) & ~int64_t(factor - 1));
    m.ty = static_cast<int32_t>(std::clamp<int64_t>(ty, INT32_MIN / 2, INT32_MAX / 2) & ~int64_t(factor - 1));
    return m;
}

bool DisplayRenderer::setStageTransform(const foundation::SRECT& frame, const foundation::SRECT& view,
    int32_t antialiasShift, uint32_t stageFlags, const StageOptions& options)
{
    int32_t shift = std::clamp(antialiasShift, 0, 4);
    int32_t factor = 1 << shift;
    foundation::MATRIX m = stageTransformMatrix(frame, view, shift, stageFlags, options);
    uint32_t quality = ((shift != 0 && !options.noAntialias) ? 1u : 0u) | (options.smoothing ? 4u : 0u);
    CRaster& raster = m_surface.raster();
    bool same = factor == antialiasFactor() && quality == raster.qualityFlags() && options.linearLight == m_linearLight
        && m.format == m_stageMatrix.format && m.tx == m_stageMatrix.tx && m.ty == m_stageMatrix.ty
        && m.getA() == m_stageMatrix.getA() && m.getB() == m_stageMatrix.getB() && m.getC() == m_stageMatrix.getC()
        && m.getD() == m_stageMatrix.getD();
    if (same)
        return false;
    if (factor != antialiasFactor())
        m_surface.setFactor(factor);
    raster.setQualityFlags(quality);
    raster.setLinearLight(options.linearLight);
    m_linearLight = options.linearLight;
    setStageMatrix(m);
    return true;
}

void DisplayRenderer::setBackgroundColor(int32_t colour, int32_t priority)
{
    if (priority != -1 && priority <= m_backgroundPriority)
        return;
    if (colour != m_background) {
        invalidateAll();
        m_background = colour;
    }
    if (priority != -1)
        m_backgroundPriority = priority;
}

void DisplayRenderer::setBandWorkers(bitmap::BandWorkers* workers, int32_t processorCount)
{
    m_workers = workers;
    m_processorCount = std::max(processorCount, 1);
}

void DisplayRenderer::invalidateAll()
{
    m_surface.dirty().clear();
    m_surface.invalidateAll();
}

void DisplayRenderer::invalidateDeviceRect(const foundation::SRECT& rect)
{
    if (rect.isEmpty() || rect.xmax <= rect.xmin || rect.ymax <= rect.ymin)
        return;
    int64_t factor = antialiasFactor();
    auto scale = [&](int32_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v * factor, -CRaster::kMaxCoordinate, CRaster::kMaxCoordinate));
    };
    m_surface.invalidateRect({ scale(rect.xmin), scale(rect.xmax), scale(rect.ymin), scale(rect.ymax) }, false);
}

void DisplayRenderer::setUnderlay(RenderUnderlay* underlay)
{
    if (underlay == m_underlay)
        return;
    m_underlay = underlay;
    replaceLayerFrames(m_underlayFrames);
}

void DisplayRenderer::setOverlay(RenderOverlay* overlay)
{
    if (overlay == m_overlay)
        return;
    m_overlay = overlay;
    replaceLayerFrames(m_overlayFrames);
}

// Where the old frames were is painted again; of the new ones (in m_layerScratch) those without
// pixels or area show nothing, and the others are painted again each render, since a new
// bitmap may stand in the same rectangle.
void DisplayRenderer::replaceLayerFrames(std::vector<RenderLayerFrame>& frames)
{
    for (const RenderLayerFrame& frame : frames)
        invalidateDeviceRect(frame.deviceRect);
    frames.clear();
    auto shows = [](const RenderLayerFrame& frame) {
        const foundation::SRECT& r = frame.deviceRect;
        return frame.bitmap && frame.bitmap->getWidth() > 0 && frame.bitmap->getHeight() > 0 && !r.isEmpty()
            && r.xmin < r.xmax && r.ymin < r.ymax;
    };
    std::erase_if(m_layerScratch, [&](const RenderLayerFrame& frame) { return !shows(frame); });
    frames.swap(m_layerScratch);
    m_layerScratch.clear();
    for (const RenderLayerFrame& frame : frames)
        invalidateDeviceRect(frame.deviceRect);
}

void DisplayRenderer::takeOverlay()
{
    m_layerScratch.clear();
    if (m_overlay)
        m_overlay->overlayFrames(m_layerScratch);
    replaceLayerFrames(m_overlayFrames);
}

void DisplayRenderer::takeUnderlay()
{
    m_layerScratch.clear();
    if (m_underlay)
        m_underlay->underlayFrames(m_layerScratch);
    replaceLayerFrames(m_underlayFrames);
}

// ---- Calc walk ----

foundation::SRECT DisplayRenderer::placedSubtreeBounds(RenderNode* node)
{
    RenderNodeState& state = node->renderState();
    foundation::SRECT bounds
        = (state.flags & RenderNodeState::kPlaced) ? state.deviceBounds : foundation::SRECT::empty();
    // A cache stands for its subtree, unless the children are projected on their own.
    if (state.cacheSurface && !state.cacheSurface->ownContentOnly)
        return bounds;
    for (RenderNode* child = node->firstChild(); child; child = child->nextSibling())
        bounds = foundation::rectUnion(bounds, placedSubtreeBounds(child));
    return bounds;
}

void DisplayRenderer::invalidateRemoved(RenderNode* node)
{
    if (!node)
        return;
    foundation::SRECT bounds = placedSubtreeBounds(node);
    if (!bounds.isEmpty())
        m_surface.invalidateRect(bounds, true);
    m_calcPending = true;
}

bool DisplayRenderer::needsOwnSurface(const RenderNode& node)
{
    if (node.clipDepth() || node.isUsedAsMask())
        return false;
    if (node.cacheAsBitmap() || (node.filters() && !node.filters()->empty()) || node.matrix3D())
        return true;
    // A group with a blend mode is composited as one layer: its children are drawn
    // together first, then blended as a whole.
    return node.blendMode() >= kBlendLayer && node.firstChild();
}

void DisplayRenderer::calc()
{
    RenderSpan span(m_telemetry, ".rend.calc");
    if (m_root)
        calcUpdate(m_root, m_stageMatrix, 0, &m_surface);
    m_calcPending = false;
}

void DisplayRenderer::calcUpdate(RenderNode* node, const foundation::MATRIX& parentMatrix, uint32_t inherited,
    RenderSurface* target, const Plane3D* parentPlane)
{
    RenderNodeState& state = node->renderState();
    // Unchanged subtrees cost nothing: no matrix work before this test.
    constexpr uint32_t kAnyChange = RenderNodeState::kChanged | RenderNodeState::kMoved
        | RenderNodeState::kDescendantChanged | RenderNodeState::kScrolled;
    if (inherited == 0 && !(state.flags & kAnyChange))
        return;
    foundation::MATRIX nodeMatrix = contentMatrixOf(*node, parentMatrix);
    uint32_t word = inherited & (kInheritChanged | kInheritMoved | kHidden | kInMask);
    if (node->clipDepth() || node->isUsedAsMask())
        word |= kInMask;
    if (!node->isVisible() && !(word & kInMask))
        word |= kHidden;
    bool changed = (word & (kInheritChanged | kInheritMoved))
        || (state.flags & (RenderNodeState::kChanged | RenderNodeState::kMoved | RenderNodeState::kScrolled));
    if (parentPlane) {
        calc3D(node, planeOf(*node, parentMatrix, parentPlane), word, target);
        return;
    }
    if (needsOwnSurface(*node)) {
        if (node->matrix3D()) {
            calc3D(node, planeOf(*node, parentMatrix, nullptr), word, target);
            return;
        }
        if (calcCached(node, nodeMatrix, word, changed, target))
            return;
        // Too large to cache: drawn directly, everything below measured on this surface.
        changed = true;
    }
    bool droppedCache = false;
    if (state.cacheSurface) {
        // No longer cached: its placement goes, and everything below is measured anew.
        if (state.flags & RenderNodeState::kPlaced)
            target->invalidateRect(state.cacheSurface->placedBounds);
        state.cacheSurface.reset();
        changed = true;
        droppedCache = true;
    }
    if (changed) {
        state.freeCache();
        if (state.flags & RenderNodeState::kPlaced)
            target->invalidateRect(state.deviceBounds);
        state.flags &= ~RenderNodeState::kPlaced;
        state.deviceBounds = ownDeviceBounds(node, nodeMatrix);
        if (!(word & kHidden) && !state.deviceBounds.isEmpty()) {
            target->invalidateRect(state.deviceBounds);
            state.flags |= RenderNodeState::kPlaced;
        }
        // A content change reaches the caches below; a move only their placement.
        bool moveOnly = !droppedCache && !(word & kInheritChanged)
            && !(state.flags & (RenderNodeState::kChanged | RenderNodeState::kScrolled));
        word |= moveOnly ? kInheritMoved : kInheritChanged;
    } else if (state.flags & RenderNodeState::kDescendantChanged) {
        remeasureBackground(node, nodeMatrix, word, target);
    }
    state.flags &= ~kAnyChange;
    for (RenderNode* child = node->firstChild(); child; child = child->nextSibling())
        calcUpdate(child, nodeMatrix, word, target);
}

void DisplayRenderer::remeasureBackground(
    RenderNode* node, const foundation::MATRIX& nodeMatrix, uint32_t word, RenderSurface* target)
{
    // An opaque background spans the children's bounds: when they change, so may it.
    uint32_t background = 0;
    if (!scrollWindowOf(*node).isEmpty() || !node->opaqueBackground(background))
        return;
    RenderNodeState& state = node->renderState();
    foundation::SRECT now = ownDeviceBounds(node, nodeMatrix);
    const foundation::SRECT& was = state.deviceBounds;
    if (now.xmin == was.xmin && now.xmax == was.xmax && now.ymin == was.ymin && now.ymax == was.ymax)
        return;
    if (state.flags & RenderNodeState::kPlaced)
        target->invalidateRect(was);
    state.flags &= ~RenderNodeState::kPlaced;
    state.deviceBounds = now;
    if (!(word & kHidden) && !now.isEmpty()) {
        target->invalidateRect(now);
        state.flags |= RenderNodeState::kPlaced;
    }
}

foundation::SRECT DisplayRenderer::subtreeBounds(RenderNode* node, const foundation::MATRIX& nodeMatrix)
{
    // Nothing of a scrolled node shows outside its window.
    foundation::SRECT window = scrollWindowOf(*node);
    if (!window.isEmpty())
        return nodeMatrix.transformRect(window);
    foundation::SRECT local = node->localBounds();
    foundation::SRECT bounds = local.isEmpty() ? foundation::SRECT::empty() : nodeMatrix.transformRect(local);
    for (RenderNode* child = node->firstChild(); child; child = child->nextSibling()) {
        if (child->isUsedAsMask() || !child->isVisible())
            continue;
        bounds = foundation::rectUnion(bounds, subtreeBounds(child, contentMatrixOf(*child, nodeMatrix)));
    }
    return bounds;
}

foundation::SRECT DisplayRenderer::ownDeviceBounds(RenderNode* node, const foundation::MATRIX& nodeMatrix)
{
    // A scroll window or an opaque background covers more than the node's own content: the
    // node's bounds hold what it paints, so that its changes repaint all of it.
    uint32_t background = 0;
    if (!scrollWindowOf(*node).isEmpty() || node->opaqueBackground(background))
        return subtreeBounds(node, nodeMatrix);
    foundation::SRECT local = node->localBounds();
    return local.isEmpty() ? foundation::SRECT::empty() : nodeMatrix.transformRect(local);
}

bool DisplayRenderer::calcCached(
    RenderNode* node, const foundation::MATRIX& nodeMatrix, uint32_t word, bool changed, RenderSurface* target)
{
    RenderNodeState& state = node->renderState();
    int32_t factor = m_surface.factor();
    if (!state.cacheSurface || state.cacheSurface->factor() != factor) {
        state.cacheSurface = std::make_shared<RenderSurface>(factor);
        state.cacheSurface->setBitmapCache(m_bitmapCache);
    }
    RenderSurface& surface = *state.cacheSurface;
    // The content is drawn again when it changed; a move alone only places it again, and a
    // scroll alone may shift the pixels.
    bool contentChanged = (word & kInheritChanged) || (state.flags & RenderNodeState::kChanged)
        || (state.flags & RenderNodeState::kDescendantChanged) || !surface.hasContentMatrix;
    // Only something below changed: the node's own drawing and place stay.
    bool belowOnly = contentChanged && !(word & kInheritChanged) && !(state.flags & RenderNodeState::kChanged)
        && surface.hasContentMatrix;
    bool scrolled = state.flags & RenderNodeState::kScrolled;
    state.flags &= ~(RenderNodeState::kChanged | RenderNodeState::kMoved | RenderNodeState::kDescendantChanged
        | RenderNodeState::kScrolled);
    if (!changed && !contentChanged && !(word & kHidden))
        return true;
    foundation::SRECT bounds = subtreeBounds(node, nodeMatrix);
    foundation::SRECT placed = foundation::SRECT::empty();
    foundation::MATRIX contentMatrix = nodeMatrix;
    if (!bounds.isEmpty()) {
        // Whole device pixels, so that a cache moved by whole pixels is only placed again; the
        // filters' output reaches past the content as far as their chain does on each side.
        int64_t x0 = floorDivide(bounds.xmin, factor);
        int64_t y0 = floorDivide(bounds.ymin, factor);
        int64_t x1 = ceilDivide(bounds.xmax, factor);
        int64_t y1 = ceilDivide(bounds.ymax, factor);
        const std::vector<SurfaceFilter*>* filters = node->filters();
        if (filters && !filters->empty() && x1 - x0 <= RenderSurface::kMaxCacheSide
            && y1 - y0 <= RenderSurface::kMaxCacheSide) {
            FilterChainReach reach = filterChainReach(
                *filters, int32_t(x1 - x0), int32_t(y1 - y0), filterDeviceScale(m_stageMatrix, factor));
            x0 -= reach.left;
            x1 += reach.right;
            y0 -= reach.top;
            y1 += reach.bottom;
        }
        if (x1 - x0 <= RenderSurface::kMaxCacheSide && y1 - y0 <= RenderSurface::kMaxCacheSide) {
            placed = { static_cast<int32_t>(x0 * factor), static_cast<int32_t>(x1 * factor),
                static_cast<int32_t>(y0 * factor), static_cast<int32_t>(y1 * factor) };
            contentMatrix.tx = static_cast<int32_t>(contentMatrix.tx - x0 * factor);
            contentMatrix.ty = static_cast<int32_t>(contentMatrix.ty - y0 * factor);
            surface.origin = { static_cast<int32_t>(x0), static_cast<int32_t>(y0) };
        }
    }
    if (scrolled && !contentChanged && shiftScrolledCache(node, surface, placed, contentMatrix, word)) {
        placeSurface(node, surface, placed, contentMatrix, word, false, target);
        return true;
    }
    if (!scrolled && belowOnly && redrawsCacheInParts(node, surface, placed, contentMatrix)) {
        // The children are measured again in the cache, where what changed marks its old and
        // new places dirty; only those parts are drawn and filtered again.
        uint32_t childWord = word & (kHidden | kInMask);
        for (RenderNode* child = node->firstChild(); child; child = child->nextSibling())
            calcUpdate(child, contentMatrix, childWord, &surface);
        if (surface.dirty().count() > 0) {
            surface.repaintPending = true;
            placeSurface(node, surface, placed, contentMatrix, word, false, target);
        }
        return true;
    }
    if (!scrolled && !contentChanged && keepsFilteredCache(node, surface, placed, contentMatrix)) {
        // Placed at the whole device pixel the move leads to, at the size it was drawn; the
        // content keeps the sub-pixel phase it was drawn at.
        foundation::SRECT kept { placed.xmin, placed.xmin + surface.cacheWidth() * factor, placed.ymin,
            placed.ymin + surface.cacheHeight() * factor };
        surface.origin = { placed.xmin / factor, placed.ymin / factor };
        placeSurface(node, surface, kept, surface.contentMatrix, word, false, target);
        return true;
    }
    surface.scrollWindow = scrollWindowOf(*node);
    bool contentMoved = !surface.hasContentMatrix || !sameLinearPart(surface.contentMatrix, contentMatrix)
        || surface.contentMatrix.tx != contentMatrix.tx || surface.contentMatrix.ty != contentMatrix.ty;
    bool redraw = contentChanged || contentMoved || scrolled;
    int32_t width = placed.isEmpty() ? 0 : (placed.xmax - placed.xmin) / factor;
    int32_t height = placed.isEmpty() ? 0 : (placed.ymax - placed.ymin) / factor;
    bool sizeKept = surface.cacheBitmap() && surface.cacheBitmap()->getWidth() == width
        && surface.cacheBitmap()->getHeight() == height;
    // A cache beyond the size limits, or that memory refuses, is not made.
    if (!bounds.isEmpty() && (placed.isEmpty() || !surface.allocateCache(width, height)))
        return false;
    if (!sizeKept)
        redraw = true;
    placeSurface(node, surface, placed, contentMatrix, word, redraw, target);
    return true;
}

bool DisplayRenderer::redrawsCacheInParts(RenderNode* node, RenderSurface& surface, const foundation::SRECT& placed,
    const foundation::MATRIX& contentMatrix) const
{
    // A cache that keeps its place, size and matrix and is there whole; scroll windows and 3D
    // nodes below draw on their own terms and take the whole redraw.
    if (placed.isEmpty() || !(placed == surface.placedBounds) || !surface.cacheBitmap() || surface.needsRender
        || surface.repaintPending || !surface.hasContentMatrix || !sameLinearPart(surface.contentMatrix, contentMatrix)
        || surface.contentMatrix.tx != contentMatrix.tx || surface.contentMatrix.ty != contentMatrix.ty
        || !scrollWindowOf(*node).isEmpty() || subtreeHoldsMatrix3D(*node))
        return false;
    const std::vector<SurfaceFilter*>* filters = node->filters();
    if (!filters || filters->empty())
        return true;
    // Filters whose output pixels depend on their neighbourhood only (a missing one passes its
    // input on). A shadow's plane has size limits of its own, which a part must not escape
    // where the whole met them.
    FilterScale scale = filterDeviceScale(m_stageMatrix, surface.factor());
    for (SurfaceFilter* filter : *filters) {
        SurfaceFilter::LocalReach reach;
        if (filter && !filter->localReach(scale, reach))
            return false;
    }
    return surface.cacheWidth() <= kLargestPartlyFilteredSide && surface.cacheHeight() <= kLargestPartlyFilteredSide;
}

bool DisplayRenderer::keepsFilteredCache(RenderNode* node, RenderSurface& surface, const foundation::SRECT& placed,
    const foundation::MATRIX& contentMatrix) const
{
    // A move by a fraction of a pixel would otherwise draw the content and run every filter
    // again, frame after frame while a filtered object glides. The cache drawn must still be
    // there whole, under the same linear part; 3D nodes below are projected on their own, and
    // a scroll window moves its content apart from the node.
    const std::vector<SurfaceFilter*>* filters = node->filters();
    if (!filters || filters->empty() || placed.isEmpty() || !surface.hasContentMatrix || !surface.cacheBitmap()
        || surface.needsRender || surface.repaintPending || !scrollWindowOf(*node).isEmpty()
        || !sameLinearPart(surface.contentMatrix, contentMatrix) || subtreeHoldsMatrix3D(*node))
        return false;
    // A move by whole pixels keeps the content matrix: the usual placement serves it.
    return surface.contentMatrix.tx != contentMatrix.tx || surface.contentMatrix.ty != contentMatrix.ty;
}

bool DisplayRenderer::shiftScrolledCache(RenderNode* node, RenderSurface& surface, const foundation::SRECT& placed,
    const foundation::MATRIX& contentMatrix, uint32_t word)
{
    // The window must keep its size and place on the parent, on an axis-aligned matrix, over
    // pixels drawn whole and still there; the node itself must draw nothing of its own (its
    // content and its window would not move together), and neither filters (they spread
    // across the strip's edge) nor 3D nodes below (projected on their own) may take part.
    foundation::SRECT window = scrollWindowOf(*node);
    foundation::SRECT was = surface.scrollWindow;
    const std::vector<SurfaceFilter*>* filters = node->filters();
    if (window.isEmpty() || was.isEmpty() || window.xmax - window.xmin != was.xmax - was.xmin
        || window.ymax - window.ymin != was.ymax - was.ymin || !surface.cacheBitmap() || surface.needsRender
        || surface.repaintPending || !surface.hasContentMatrix || placed.isEmpty() || !(placed == surface.placedBounds)
        || !sameLinearPart(surface.contentMatrix, contentMatrix) || contentMatrix.isOffAxis()
        || !node->localBounds().isEmpty() || (filters && !filters->empty()) || subtreeHoldsMatrix3D(*node))
        return false;
    int32_t factor = surface.factor();
    int64_t shiftX = int64_t(contentMatrix.tx) - surface.contentMatrix.tx;
    int64_t shiftY = int64_t(contentMatrix.ty) - surface.contentMatrix.ty;
    // Whole device pixels only; at factors above 4 gradients dither on an 8-pixel grid.
    int64_t grid = factor > 4 ? 8 * int64_t(factor) : factor;
    int32_t width = surface.cacheWidth(), height = surface.cacheHeight();
    if (shiftX % grid || shiftY % grid || std::llabs(shiftX / factor) >= width || std::llabs(shiftY / factor) >= height)
        return false;
    int32_t dx = static_cast<int32_t>(shiftX / factor), dy = static_cast<int32_t>(shiftY / factor);
    DirtyRegion& dirty = surface.dirty();
    dirty.clear();
    const uint64_t stampBefore = surface.cacheBitmap()->contentStamp();
    surface.shiftCache(dx, dy);
    if (m_rasterPainter)
        m_rasterPainter->surfaceScrolled(*surface.cacheBitmap(), dx, dy, stampBefore);
    // What came into view; and when the window's edges cut through pixels, the line of
    // pixels beside it (the old edge's, clipped, now further in) and the line at the far
    // edge (whole before, to be clipped now).
    int32_t w = width * factor, h = height * factor;
    bool edgesOnPixels = contentMatrix.transformRect(window) == foundation::SRECT { 0, w, 0, h };
    int32_t edge = edgesOnPixels ? 0 : factor;
    auto mark = [&dirty](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        if (x0 < x1 && y0 < y1)
            dirty.invalidateRect({ x0, x1, y0, y1 }, false);
    };
    if (dx > 0) {
        mark(0, dx * factor + edge, 0, h);
        mark(w - edge, w, 0, h);
    } else if (dx < 0) {
        mark(w + dx * factor - edge, w, 0, h);
        mark(0, edge, 0, h);
    }
    if (dy > 0) {
        mark(0, w, 0, dy * factor + edge);
        mark(0, w, h - edge, h);
    } else if (dy < 0) {
        mark(0, w, h + dy * factor - edge, h);
        mark(0, w, 0, edge);
    }
    surface.repaintPending = true;
    surface.scrollWindow = window;
    // The children are measured at their new places without invalidating anything: their
    // pixels moved with the cache.
    dirty.setActive(false);
    uint32_t childWord = (word & (kHidden | kInMask)) | kInheritMoved;
    for (RenderNode* child = node->firstChild(); child; child = child->nextSibling())
        calcUpdate(child, contentMatrix, childWord, &surface);
    dirty.setActive(true);
    return true;
}

void DisplayRenderer::placeSurface(RenderNode* node, RenderSurface& surface, const foundation::SRECT& placed,
    const foundation::MATRIX& contentMatrix, uint32_t word, bool redraw, RenderSurface* target)
{
    RenderNodeState& state = node->renderState();
    if (state.flags & RenderNodeState::kPlaced)
        target->invalidateRect(surface.placedBounds);
    state.flags &= ~RenderNodeState::kPlaced;
    surface.placedBounds = placed;
    state.deviceBounds = placed;
    if (!(word & kHidden) && !placed.isEmpty()) {
        target->invalidateRect(placed);
        state.flags |= RenderNodeState::kPlaced;
    }
    surface.contentMatrix = contentMatrix;
    surface.hasContentMatrix = true;
    if (!redraw)
        return;
    surface.needsRender = true;
    state.freeCache();
    if (surface.ownContentOnly)
        return;
    // Everything below is measured again, in the cache's sub-pixels.
    uint32_t childWord = (word & (kHidden | kInMask)) | kInheritChanged;
    for (RenderNode* child = node->firstChild(); child; child = child->nextSibling())
        calcUpdate(child, contentMatrix, childWord, &surface);
}

Projection3D DisplayRenderer::projectionFor(RenderNode* node)
{
    int32_t factor = antialiasFactor();
    const foundation::SRECT& stage = m_surface.dirty().stage();
    int32_t width = (stage.xmax - stage.xmin) / factor * 20, height = (stage.ymax - stage.ymin) / factor * 20;
    // The nearest node, the node itself first, that has a perspective of its own: its field
    // of view and centre (stage pixels) over the stage's viewport.
    for (RenderNode* up = node; up; up = up->parent()) {
        const Projection3D* own = up->projection();
        if (!own)
            continue;
        Projection3D p = Projection3D::forViewport(width, height, factor, own->fieldOfView / 0.017453292519943295);
        p.centreX = own->centreX;
        p.centreY = own->centreY;
        p.centreXSub = own->centreX * factor;
        p.centreYSub = own->centreY * factor;
        return p;
    }
    if (!m_stageProjection.computed || m_stageProjection.factor != factor
        || m_stageProjection.halfWidth != int32_t(int64_t(factor) * width / 40)
        || m_stageProjection.halfHeight != int32_t(int64_t(factor) * height / 40))
        m_stageProjection = Projection3D::forViewport(width, height, factor, Projection3D::kDefaultFieldOfView);
    return m_stageProjection;
}

DisplayRenderer::Plane3D DisplayRenderer::planeOf(
    const RenderNode& node, const foundation::MATRIX& parentMatrix, const Plane3D* parentPlane)
{
    Plane3D plane {};
    plane.toBase.setIdentity();
    if (const foundation::MATRIX3D* own = node.matrix3D())
        plane.toBase = *own;
    else
        plane.toBase.setFrom2D(contentMatrixOf(node, identityMatrix()));
    if (!parentPlane) {
        plane.base = parentMatrix;
        return plane;
    }
    // The node's own matrix first, then its ancestors' up to the outermost 3D node: the
    // plane is projected once, with the whole chain.
    plane.toBase.multiply(plane.toBase, parentPlane->toBase);
    plane.base = parentPlane->base;
    return plane;
}

double DisplayRenderer::planeHomography(RenderNode* node, const Plane3D& plane, double out[9])
{
    Projection3D projection = projectionFor(node);
    nodeToStageHomography(
        plane.toBase, plane.base, projection.focalLength, projection.centreXSub, projection.centreYSub, out);
    return projection.focalLength;
}

bool DisplayRenderer::projectSurface(
    RenderNode* node, const Plane3D& plane, RenderSurface& surface, const foundation::SRECT& cacheRect)
{
    // Cache pixels (u, v) are local twips 20 (rect origin + (u, v)): the node's homography
    // with that scale and offset folded in.
    double local[9];
    double f = planeHomography(node, plane, local);
    std::copy(local, local + 9, surface.planeToStage);
    surface.planeNearDepth = kNearPlaneShare * f;
    surface.hasPlaneToStage = true;
    double x0 = 20.0 * cacheRect.xmin, y0 = 20.0 * cacheRect.ymin;
    double forward[9];
    for (int row = 0; row < 3; ++row) {
        const double* h = local + 3 * row;
        forward[3 * row] = 20.0 * h[0];
        forward[3 * row + 1] = 20.0 * h[1];
        forward[3 * row + 2] = h[0] * x0 + h[1] * y0 + h[2];
    }
    double width = cacheRect.xmax - cacheRect.xmin, height = cacheRect.ymax - cacheRect.ymin;
    // What lies behind the near plane is cut away; the rest keeps its perspective.
    double kept[2 * kMaxNearClippedCorners];
    int count = clipToNearPlane(forward, width, height, kNearPlaneShare * f, kept);
    surface.cornerCount = 0;
    for (int i = 0; i < count; ++i) {
        double u = kept[2 * i], v = kept[2 * i + 1];
        double w = forward[6] * u + forward[7] * v + forward[8];
        double x = (forward[0] * u + forward[1] * v + forward[2]) / w;
        double y = (forward[3] * u + forward[4] * v + forward[5]) / w;
        // Far outside the stage the outline is not drawn: coordinates stay well inside what
        // the raster steps.
        if (!(std::fabs(x) <= CRaster::kMaxCoordinate) || !(std::fabs(y) <= CRaster::kMaxCoordinate))
            return false;
        surface.corners[2 * i] = x;
        surface.corners[2 * i + 1] = y;
    }
    if (!count)
        return false;
    surface.cornerCount = count;
    // Sampling goes from device pixels: sub-pixels are the factor times them.
    double factor = antialiasFactor();
    for (int k = 0; k < 6; ++k)
        forward[k] /= factor;
    return invertHomography(forward, surface.deviceToCache);
}

void DisplayRenderer::calc3D(RenderNode* node, const Plane3D& plane, uint32_t word, RenderSurface* target)
{
    RenderNodeState& state = node->renderState();
    int32_t factor = m_surface.factor();
    if (!state.cacheSurface || state.cacheSurface->factor() != factor || !state.cacheSurface->is3D) {
        state.cacheSurface = std::make_shared<RenderSurface>(factor);
        state.cacheSurface->setBitmapCache(m_bitmapCache);
        state.cacheSurface->is3D = true;
    }
    RenderSurface& surface = *state.cacheSurface;
    bool contentChanged = (word & kInheritChanged)
        || (state.flags
            & (RenderNodeState::kChanged | RenderNodeState::kDescendantChanged | RenderNodeState::kScrolled))
        || !surface.hasContentMatrix;
    state.flags &= ~(RenderNodeState::kChanged | RenderNodeState::kMoved | RenderNodeState::kDescendantChanged
        | RenderNodeState::kScrolled);
    // Filters and blend layers work on the flat picture of the whole subtree: 3D nodes
    // below them are drawn into it.
    const std::vector<SurfaceFilter*>* filters = node->filters();
    bool nested = subtreeHoldsMatrix3D(*node) && !(filters && !filters->empty()) && node->blendMode() < kBlendLayer;
    if (nested != surface.ownContentOnly) {
        // The children move between the stage and this cache: where they were is repainted.
        for (RenderNode* child = node->firstChild(); child && surface.ownContentOnly; child = child->nextSibling()) {
            foundation::SRECT was = placedSubtreeBounds(child);
            if (!was.isEmpty())
                target->invalidateRect(was);
        }
        surface.ownContentOnly = nested;
        contentChanged = true;
    }
    surface.hasPlaneToStage = false;
    // The flat content in local pixels: twips scaled to the cache's sub-pixels.
    foundation::MATRIX identity = identityMatrix();
    foundation::SRECT local = nested ? node->localBounds() : subtreeBounds(node, identity);
    foundation::SRECT placed = foundation::SRECT::empty();
    foundation::SRECT cacheRect = foundation::SRECT::empty();
    if (!local.isEmpty()) {
        cacheRect = { floorDivide(local.xmin, 20), ceilDivide(local.xmax, 20), floorDivide(local.ymin, 20),
            ceilDivide(local.ymax, 20) };
        bool sized = surface.allocateCache(cacheRect.xmax - cacheRect.xmin, cacheRect.ymax - cacheRect.ymin);
        if (sized && projectSurface(node, plane, surface, cacheRect)) {
            double x0 = surface.corners[0], x1 = x0, y0 = surface.corners[1], y1 = y0;
            for (int i = 1; i < surface.cornerCount; ++i) {
                x0 = std::min(x0, surface.corners[2 * i]);
                x1 = std::max(x1, surface.corners[2 * i]);
                y0 = std::min(y0, surface.corners[2 * i + 1]);
                y1 = std::max(y1, surface.corners[2 * i + 1]);
            }
            auto down = [&](double v) { return static_cast<int32_t>(std::floor(v / factor) * factor); };
            auto up = [&](double v) { return static_cast<int32_t>(std::ceil(v / factor) * factor); };
            placed = { down(x0), up(x1), down(y0), up(y1) };
        }
    }
    foundation::MATRIX contentMatrix {};
    float k = static_cast<float>(factor / 20.0);
    contentMatrix.floats = { k, 0.0f, 0.0f, k };
    contentMatrix.tx = cacheRect.isEmpty() ? 0 : -cacheRect.xmin * factor;
    contentMatrix.ty = cacheRect.isEmpty() ? 0 : -cacheRect.ymin * factor;
    contentMatrix.format = foundation::MATRIX::floatFormat;
    bool redraw = contentChanged || surface.contentMatrix.tx != contentMatrix.tx
        || surface.contentMatrix.ty != contentMatrix.ty;
    surface.projectedBuilt = false;
    surface.origin = { cacheRect.isEmpty() ? 0 : cacheRect.xmin, cacheRect.isEmpty() ? 0 : cacheRect.ymin };
    placeSurface(node, surface, placed, contentMatrix, word, redraw, target);
    if (!nested)
        return;
    // Every child lies in a plane of its own on the node's, projected onto the same target;
    // masks and clip layers only clip, with the bounds of their projection.
    uint32_t childWord = (word & (kHidden | kInMask | kInheritChanged)) | kInheritMoved;
    for (RenderNode* child = node->firstChild(); child; child = child->nextSibling()) {
        if (child->clipDepth() || child->isUsedAsMask())
            placeProjectedClip(child, planeOf(*child, plane.base, &plane), target);
        else
            calcUpdate(child, plane.base, childWord, target, &plane);
    }
}

void DisplayRenderer::placeProjectedClip(RenderNode* node, const Plane3D& plane, RenderSurface* target)
{
    RenderNodeState& state = node->renderState();
    foundation::SRECT now = projectedBoundsIn(node, plane);
    if (!(state.flags & RenderNodeState::kPlaced) || !(now == state.deviceBounds)) {
        if (state.flags & RenderNodeState::kPlaced)
            target->invalidateRect(state.deviceBounds);
        state.flags &= ~RenderNodeState::kPlaced;
        state.deviceBounds = now;
        if (!now.isEmpty()) {
            target->invalidateRect(now);
            state.flags |= RenderNodeState::kPlaced;
        }
    }
    state.cacheSurface.reset();
    forgetChanges(node);
}

void DisplayRenderer::forgetChanges(RenderNode* node)
{
    node->renderState().flags &= ~(RenderNodeState::kChanged | RenderNodeState::kMoved
        | RenderNodeState::kDescendantChanged | RenderNodeState::kScrolled);
    node->renderState().freeCache();
    for (RenderNode* child = node->firstChild(); child; child = child->nextSibling())
        forgetChanges(child);
}

bool DisplayRenderer::chainPlaneOf(RenderNode* node, Plane3D& out)
{
    RenderNode* parent = node->parent();
    if (!parent)
        return false;
    const std::shared_ptr<RenderSurface>& parentSurface = parent->renderState().cacheSurface;
    if (!parentSurface || !parentSurface->is3D || !parentSurface->ownContentOnly)
        return false;
    Plane3D parentPlane;
    if (!chainPlaneOf(parent, parentPlane))
        parentPlane = planeOf(*parent, parentContextOf(parent).matrix, nullptr);
    out = planeOf(*node, parentPlane.base, &parentPlane);
    return true;
}

void DisplayRenderer::addProjectedSurface(
    RenderSurface& surface, CRaster& raster, const RenderContext& context, RColor* clipChain)
{
    NodeDrawing& quad = surface.projected;
    if (!surface.projectedBuilt) {
        quad.clear();
        const ColorTransform* transform = context.colourTransform.isIdentity() ? nullptr : &context.colourTransform;
        RColor* fill = quad.addFill();
        fill->setTriangleBitmap(transform, surface.cacheBitmap(), surface.deviceToCache, kBitmapClipped, true);
        context.blendFill(*fill);
        EdgeBuilder& edges = quad.edges(kNonZero);
        edges.setFill(fill);
        foundation::SPOINT corners[kMaxNearClippedCorners];
        for (int i = 0; i < surface.cornerCount; ++i)
            corners[i]
                = { int32_t(std::lround(surface.corners[2 * i])), int32_t(std::lround(surface.corners[2 * i + 1])) };
        edges.addPolygon(corners, surface.cornerCount);
        surface.projectedBuilt = true;
    }
    if (quad.isEmpty())
        return;
    raster.addEdges(quad.list(), clipChain);
}

// ---- Render pass ----

void DisplayRenderer::render()
{
    m_paintedRects.clear();
    takeUnderlay();
    takeOverlay();
    calc();
    if (m_context && !m_context->beginFrame(antialiasFactor())) {
        invalidateAll();
        return;
    }
    DirtyRegion& dirty = m_surface.dirty();
    if (dirty.count() > 0 && m_surface.canvas()) {
        dirty.finish();
        std::vector<foundation::SRECT> rects;
        for (int i = 0; i < dirty.count(); ++i) {
            foundation::SRECT r = shrinkByFactor(dirty.rect(i), antialiasFactor());
            if (!r.isEmpty() && r.xmin < r.xmax && r.ymin < r.ymax)
                rects.push_back(r);
        }
        for (const foundation::SRECT& r : rects) {
            updateAndPaint(r);
            addPresentRect(r);
        }
    }
    dirty.clear();
    if (m_telemetry)
        m_telemetry->endRegionReport();
    if (m_context)
        m_context->endFrame();
}

int DisplayRenderer::collectPresentRegion(foundation::SRECT out[4])
{
    calc();
    DirtyRegion& dirty = m_surface.dirty();
    for (int i = 0; i < dirty.count(); ++i)
        addPresentRect(shrinkByFactor(dirty.rect(i), antialiasFactor()));
    return finishPresentRegion(out);
}

int DisplayRenderer::takePresentRegion(foundation::SRECT out[4])
{
    int count = finishPresentRegion(out);
    m_presentCount = 0;
    return count;
}

int DisplayRenderer::finishPresentRegion(foundation::SRECT out[4])
{
    DirtyRegion::finishRegion(m_presentCount, m_present, m_presentAreas);
    std::copy(m_present, m_present + m_presentCount, out);
    return m_presentCount;
}

void DisplayRenderer::addPresentRect(const foundation::SRECT& rect)
{
    if (m_presentCount == 4)
        DirtyRegion::mergeRegionOnce(true, m_presentCount, m_present, m_presentAreas);
    foundation::SRECT r = rect;
    if (bitmap::Canvas* canvas = m_surface.canvas())
        r = foundation::SRECT::intersect(r, { 0, canvas->width(), 0, canvas->height() });
    if (r.isEmpty() || r.xmax <= r.xmin || r.ymax <= r.ymin)
        return;
    m_present[m_presentCount] = r;
    m_presentAreas[m_presentCount] = int64_t(r.xmax - r.xmin) * (r.ymax - r.ymin);
    ++m_presentCount;
}

void DisplayRenderer::updateAndPaint(const foundation::SRECT& rect)
{
    bitmap::Canvas* canvas = m_surface.canvas();
    CRaster& raster = m_surface.raster();
    if (!canvas || !raster.attach(canvas, &rect, antialiasFactor()))
        return;
    m_paintedRects.push_back(rect);
    uint64_t regionStart = recordsRegions() ? m_telemetry->regionSpanStart() : 0;
    raster.beginPaint();
    raster.setLeavesDeferredPixels(m_rasterPainter != nullptr);
    m_passFills.clear();
    m_passSurfaces.clear();
    m_passDrawings.clear();
    m_rectangularMasks = 0;
    raster.setClipRects(&rect, 1);
    raster.freeBitmapRects();
    if (m_transparent) {
        // The painted area starts fully transparent and is composited onto.
        if (canvas->lock(nullptr)) {
            int32_t bytes = canvas->format() == 0 ? 2 : 4;
            foundation::SRECT area = foundation::SRECT::intersect(rect, { 0, canvas->width(), 0, canvas->height() });
            for (int32_t y = area.ymin; !area.isEmpty() && y < area.ymax; ++y) {
                uint8_t* row = canvas->getBits() + static_cast<ptrdiff_t>(canvas->getRowBytes()) * y;
                std::memset(row + area.xmin * bytes, 0, static_cast<size_t>(area.xmax - area.xmin) * bytes);
            }
            canvas->unlock(0);
        }
        raster.setCompositeWithTarget(true);
    } else {
        raster.addBackground(static_cast<uint32_t>(m_background) & 0xFFFFFF, false);
    }
    addUnderlay(raster, rect);
    if (m_root) {
        RenderContext context { identityMatrix(), ColorTransform::identity(), kBlendNormal };
        context.matrix = m_stageMatrix;
        renderUpdateTree(m_root, raster, context, nullptr);
    }
    addFocusFrame(raster);
    if (m_showRedrawRegions)
        addRedrawOutline(raster);
    foundation::SRECT painted = raster.paintBounds();
    // The painter draws the pass unless an overlay must go over it in the canvas.
    bool byPainter = m_rasterPainter && m_overlayFrames.empty() && m_rasterPainter->paintPass(raster, rect);
    if (!byPainter) {
        RenderSpan span(m_telemetry, ".rend.paintbits");
        raster.paintBits(m_workers, m_processorCount);
        paintOverlay(rect);
        if (m_rasterPainter)
            m_rasterPainter->softwarePainted(*canvas, rect);
    }
    if (recordsRegions() && !painted.isEmpty())
        m_telemetry->writeUpdateRegion(
            regionStart, foundation::SRECT::intersect(shrinkByFactor(painted, antialiasFactor()), rect));
    // The underlay's fill locks a bitmap its owner may free before the next pass.
    raster.freeBitmapRects();
    // The fills over caches lock their pixels: released after the paint, so that the
    // bitmap cache may purge them between frames.
    for (RenderSurface* surface : m_passSurfaces)
        surface->releaseFillCaches();
    m_passSurfaces.clear();
}

void DisplayRenderer::setRasterPainter(RasterPainter* painter)
{
    if (painter == m_rasterPainter)
        return;
    // A new painter holds no picture yet, and the canvas missed what the last one drew.
    m_rasterPainter = painter;
    invalidateAll();
}

// Beneath every node, each underlay frame that meets the painted rectangle: the whole bitmap
// stretched over its rectangle, smoothed when a size differs.
void DisplayRenderer::addUnderlay(CRaster& raster, const foundation::SRECT& rect)
{
    BitmapRect placed[CRaster::kMaxBitmapRects];
    bitmap::SBitmapCore* bitmaps[CRaster::kMaxBitmapRects];
    int count = 0;
    bool scaled = false;
    for (const RenderLayerFrame& frame : m_underlayFrames) {
        const foundation::SRECT& r = frame.deviceRect;
        if (count == CRaster::kMaxBitmapRects || r.xmin >= rect.xmax || rect.xmin >= r.xmax || r.ymin >= rect.ymax
            || rect.ymin >= r.ymax)
            continue;
        int32_t width = frame.bitmap->getWidth();
        int32_t height = frame.bitmap->getHeight();
        placed[count] = { r.xmin, r.xmax, r.ymin, r.ymax, 0, width, 0, height };
        bitmaps[count++] = frame.bitmap;
        scaled = scaled || r.xmax - r.xmin != width || r.ymax - r.ymin != height;
    }
    if (count)
        raster.addBitmapRects(placed, bitmaps, count, scaled);
}

// Each overlay frame over what the pass painted, where it meets the painted rectangle: its
// pixels (premultiplied) composited source-over, the nearest one for each device pixel.
void DisplayRenderer::paintOverlay(const foundation::SRECT& rect)
{
    bitmap::Canvas* canvas = m_surface.canvas();
    if (m_overlayFrames.empty() || !canvas || (canvas->format() != 1 && canvas->format() != 2)
        || !canvas->lock(nullptr))
        return;
    foundation::SRECT bounds = foundation::SRECT::intersect(rect, { 0, canvas->width(), 0, canvas->height() });
    for (const RenderOverlay::Frame& frame : m_overlayFrames) {
        const foundation::SRECT& r = frame.deviceRect;
        foundation::SRECT area = foundation::SRECT::intersect(bounds, r);
        if (area.isEmpty() || area.xmax <= area.xmin || area.ymax <= area.ymin)
            continue;
        bitmap::SBitmapCore* source = frame.bitmap;
        source->lockBits(false);
        const uint8_t* bits = source->getBits();
        int64_t width = source->getWidth();
        int64_t height = source->getHeight();
        int64_t spanX = int64_t(r.xmax) - r.xmin;
        int64_t spanY = int64_t(r.ymax) - r.ymin;
        for (int32_t y = area.ymin; bits && y < area.ymax; ++y) {
            const uint32_t* from = reinterpret_cast<const uint32_t*>(
                bits + size_t((int64_t(y) - r.ymin) * height / spanY) * size_t(source->rowBytes()));
            uint32_t* to = reinterpret_cast<uint32_t*>(canvas->getBits() + ptrdiff_t(canvas->getRowBytes()) * y);
            for (int32_t x = area.xmin; x < area.xmax; ++x) {
                uint32_t over = from[(int64_t(x) - r.xmin) * width / spanX];
                uint32_t alpha = over >> 24;
                if (alpha == 0)
                    continue;
                uint32_t under = to[x];
                uint32_t keep = 255 - alpha;
                auto channel = [&](int shift) {
                    uint32_t value = ((over >> shift) & 0xFF) + (((under >> shift) & 0xFF) * keep + 127) / 255;
                    return std::min<uint32_t>(value, 255) << shift;
                };
                to[x] = channel(24) | channel(16) | channel(8) | channel(0);
            }
        }
        source->unlockBits();
    }
    canvas->unlock(0);
}

void DisplayRenderer::addFrame(NodeDrawing& drawing, const foundation::SRECT& bounds, int32_t width, uint32_t argb)
{
    drawing.clear();
    RColor* fill = drawing.addFill();
    fill->setSolid(nullptr, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
    EdgeBuilder& edges = drawing.edges(kEvenOdd);
    edges.setFill(fill);
    foundation::SPOINT outer[4] = { { bounds.xmin, bounds.ymin }, { bounds.xmax, bounds.ymin },
        { bounds.xmax, bounds.ymax }, { bounds.xmin, bounds.ymax } };
    edges.addPolygon(outer, 4);
    if (bounds.xmax - bounds.xmin > 2 * width && bounds.ymax - bounds.ymin > 2 * width) {
        foundation::SPOINT inner[4]
            = { { bounds.xmin + width, bounds.ymin + width }, { bounds.xmax - width, bounds.ymin + width },
                  { bounds.xmax - width, bounds.ymax - width }, { bounds.xmin + width, bounds.ymax - width } };
        edges.addPolygon(inner, 4);
    }
}

void DisplayRenderer::addRedrawOutline(CRaster& raster)
{
    // A frame one antialias unit wide around the area painted, in opaque red.
    foundation::SRECT bounds = raster.paintBounds();
    if (bounds.isEmpty())
        return;
    addFrame(m_outline, bounds, antialiasFactor(), 0xFFFF0000);
    raster.addEdges(m_outline.list());
}

foundation::SRECT DisplayRenderer::focusFrameBounds() const
{
    if (!m_showFocusRect || !m_focusNode || m_focusRect.isEmpty())
        return foundation::SRECT::empty();
    // Only a node of this tree draws into this surface.
    RenderNode* up = m_focusNode;
    while (up && up != m_root)
        up = up->parent();
    if (!up)
        return foundation::SRECT::empty();
    RenderContext context = parentContextOf(m_focusNode).concat(*m_focusNode);
    foundation::SRECT bounds = context.matrix.transformRect(m_focusRect);
    int32_t width = 3 * antialiasFactor();
    return { bounds.xmin - width, bounds.xmax + width, bounds.ymin - width, bounds.ymax + width };
}

void DisplayRenderer::setFocusRect(RenderNode* node, const foundation::SRECT& rect)
{
    foundation::SRECT old = focusFrameBounds();
    if (!old.isEmpty())
        m_surface.invalidateRect(old, true);
    m_focusNode = node;
    m_focusRect = rect;
    foundation::SRECT now = focusFrameBounds();
    if (!now.isEmpty())
        m_surface.invalidateRect(now, true);
}

void DisplayRenderer::setShowFocusRect(bool show)
{
    if (show == m_showFocusRect)
        return;
    foundation::SRECT bounds = show ? foundation::SRECT::empty() : focusFrameBounds();
    m_showFocusRect = show;
    if (show)
        bounds = focusFrameBounds();
    if (!bounds.isEmpty())
        m_surface.invalidateRect(bounds, true);
}

void DisplayRenderer::addFocusFrame(CRaster& raster)
{
    foundation::SRECT bounds = focusFrameBounds();
    if (bounds.isEmpty() || !raster.intersectsDirty(bounds))
        return;
    addFrame(m_focusFrame, bounds, 3 * antialiasFactor(), 0xFFFFFF00);
    raster.addEdges(m_focusFrame.list());
}

// ---- Update walk ----

bool DisplayRenderer::buildDrawing(RenderNode* node, const RenderContext& context, int32_t factor)
{
    RenderNodeState& state = node->renderState();
    if (state.drawingBuilt)
        return !state.drawing.isEmpty();
    // Freed on the change that brought the node here: cleared again, it would let go of the
    // fills and edge blocks it keeps for the new drawing.
    if (!state.drawing.isEmpty())
        state.drawing.clear();
    DrawRequest request { context.matrix, context.colourTransform, factor, nullptr };
    request.keepsMeshes = m_rasterPainter != nullptr;
    Scale9Mapping mapping;
    foundation::SRECT grid = node->scale9Grid();
    if (!grid.isEmpty()) {
        foundation::MATRIX parentMatrix = context.matrix;
        RenderNode* parent = node->parent();
        if (parent || node == m_root) {
            // The parent's matrix: the node's own one undone is not available, so the
            // mapping is built from the parent's concatenated matrix.
            RenderContext up = parentContextOf(node);
            parentMatrix = up.matrix;
        }
        if (buildScale9Mapping(mapping, grid, node->scale9Bounds(), node->matrix(), parentMatrix))
            request.scale9 = &mapping;
    }
    bool drew = node->draw(request, state.drawing);
    state.drawingBuilt = true;
    if (!drew)
        state.drawing.clear();
    return !state.drawing.isEmpty();
}

void DisplayRenderer::renderUpdateTree(
    RenderNode* node, CRaster& raster, const RenderContext& parent, RColor* clipChain)
{
    RenderNodeState& state = node->renderState();
    state.flags &= ~RenderNodeState::kNotDrawn;
    if (!node->isVisible() || node->isUsedAsMask())
        return;
    bool cached = state.cacheSurface != nullptr;
    RColor* chain = clipChain;
    if (RenderNode* mask = node->mask(); mask && mask != node)
        chain = applyMask(mask, raster, parentContextOf(mask), chain);
    RenderContext context = parent.concat(*node);
    if (cached && drawCached(node, raster, context, chain))
        return;
    renderUpdate(node, raster, context, chain);
}

void DisplayRenderer::renderUpdate(
    RenderNode* node, CRaster& raster, const RenderContext& context, RColor* clipChain, bool force, bool withChildren)
{
    RenderNodeState& state = node->renderState();
    bool inClip = force || raster.intersectsDirty(state.deviceBounds);
    // Nothing of a scrolled node shows outside its window.
    if (!inClip && !scrollWindowOf(*node).isEmpty())
        return;
    if (inClip)
        clipChain = addScrollClipAndBackground(node, raster, context, clipChain);
    if (inClip) {
        bool textRegion = node->drawsText() && recordsRegions();
        uint64_t regionStart = textRegion ? m_telemetry->regionSpanStart() : 0;
        std::optional<RenderSpan> textSpan;
        if (node->drawsText())
            textSpan.emplace(m_telemetry, ".rend.text");
        bool added = false;
        if (!drawsNothing(context.colourTransform) && buildDrawing(node, context, raster.antialiasFactor())) {
            for (const auto& fill : state.drawing.fills())
                context.blendFill(*fill);
            added = raster.addEdges(state.drawing.list(), clipChain);
        }
        state.flags |= added ? RenderNodeState::kDrawn : RenderNodeState::kNotDrawn;
        if (textRegion) {
            m_telemetry->writeNodeRegion(kTextRegionSpan, regionStart, *node,
                added ? state.deviceBounds : foundation::SRECT::empty(), raster.antialiasFactor());
        }
    }
    if (withChildren)
        renderSiblings(node->firstChild(), nullptr, raster, context, clipChain);
}

RColor* DisplayRenderer::addScrollClipAndBackground(
    RenderNode* node, CRaster& raster, const RenderContext& context, RColor* clipChain)
{
    foundation::SRECT window = scrollWindowOf(*node);
    uint32_t background = 0;
    bool opaque = node->opaqueBackground(background);
    if (window.isEmpty() && !opaque)
        return clipChain;
    // The window's (or the content's) corners on the device: a quad, for rotations.
    foundation::SRECT local = window;
    if (local.isEmpty()) {
        foundation::MATRIX identity = identityMatrix();
        local = subtreeBounds(node, identity);
        if (local.isEmpty())
            return clipChain;
    }
    foundation::SPOINT corners[4] = { context.matrix.transformPoint({ local.xmin, local.ymin }),
        context.matrix.transformPoint({ local.xmax, local.ymin }),
        context.matrix.transformPoint({ local.xmax, local.ymax }),
        context.matrix.transformPoint({ local.xmin, local.ymax }) };
    RColor* chain = clipChain;
    if (!window.isEmpty()) {
        // A clip like a mask's, of the one quad; it lives until the next pass.
        m_passFills.push_back(std::make_unique<RColor>());
        RColor* clipFill = m_passFills.back().get();
        clipFill->setClip();
        clipFill->next = nullptr;
        raster.addEdges({ nullptr, clipFill }, clipChain ? clipChain : kClipChainEnd);
        addClipQuad(corners, raster, clipFill);
        chain = clipFill;
    }
    if (opaque && !drawsNothing(context.colourTransform)) {
        // The background takes the node's colour transform as its content does.
        m_passDrawings.push_back(std::make_unique<NodeDrawing>());
        NodeDrawing& quad = *m_passDrawings.back();
        RColor* fill = quad.addFill();
        const ColorTransform* transform = context.colourTransform.isIdentity() ? nullptr : &context.colourTransform;
        fill->setSolid(transform, (background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF, 255);
        context.blendFill(*fill);
        EdgeBuilder& edges = quad.edges(kNonZero);
        edges.setFill(fill);
        edges.addPolygon(corners, 4);
        raster.addEdges(quad.list(), chain);
    }
    return chain;
}

void DisplayRenderer::renderSiblings(
    RenderNode* first, RenderNode* end, CRaster& raster, const RenderContext& context, RColor* clipChain)
{
    // Masks are drawn by the nodes they mask; a clip layer takes the siblings it clips.
    for (RenderNode* node = first; node != end;) {
        if (node->isUsedAsMask()) {
            node = node->nextSibling();
            continue;
        }
        if (node->clipDepth()) {
            node = renderClipLayer(node, raster, context, clipChain);
            continue;
        }
        renderUpdateTree(node, raster, context, clipChain);
        node = node->nextSibling();
    }
}

RenderNode* DisplayRenderer::renderClipLayer(
    RenderNode* layer, CRaster& raster, const RenderContext& parent, RColor* clipChain)
{
    int32_t clipDepth = layer->clipDepth();
    RenderNode* beyond = layer->nextSibling();
    while (beyond && beyond->depth() <= clipDepth)
        beyond = beyond->nextSibling();
    // A layer whose clip misses the dirty area hides everything it clips there.
    foundation::SRECT bounds = placedSubtreeBounds(layer);
    if (bounds.isEmpty() || !raster.intersectsDirty(bounds))
        return beyond;
    uint64_t regionStart = recordsRegions() ? m_telemetry->regionSpanStart() : 0;
    RColor* clip = applyMask(layer, raster, parent, clipChain);
    renderSiblings(layer->nextSibling(), beyond, raster, parent, clip);
    if (recordsRegions())
        m_telemetry->writeNodeRegion(kClipRegionSpan, regionStart, *layer, bounds, raster.antialiasFactor());
    return beyond;
}

RColor* DisplayRenderer::applyMask(
    RenderNode* mask, CRaster& raster, const RenderContext& maskParent, RColor* clipChain)
{
    // The clip fill and the mask's clip drawing live until the next pass: a mask may
    // clip more than one node of a pass.
    m_passFills.push_back(std::make_unique<RColor>());
    RColor* clipFill = m_passFills.back().get();
    clipFill->setClip();
    clipFill->next = nullptr;
    // A clip fill has no edges of its own: the pass only gives it a count, raised by the
    // fills of the mask's shapes.
    raster.addEdges({ nullptr, clipFill }, clipChain ? clipChain : kClipChainEnd);
    // A rectangular mask clips with its one rectangle: the same edges, without a fill per shape.
    foundation::SRECT rectangle = foundation::SRECT::empty();
    if (rectangularMask(mask, maskParent, raster.antialiasFactor(), rectangle)) {
        ++m_rectangularMasks;
        if (!rectangle.isEmpty()) {
            foundation::SPOINT corners[4] = { { rectangle.xmin, rectangle.ymin }, { rectangle.xmax, rectangle.ymin },
                { rectangle.xmax, rectangle.ymax }, { rectangle.xmin, rectangle.ymax } };
            addClipQuad(corners, raster, clipFill);
        }
        return clipFill;
    }
    drawMaskTree(mask, raster, maskParent, clipFill);
    return clipFill;
}

bool DisplayRenderer::rectangularMask(
    RenderNode* node, const RenderContext& parent, int32_t factor, foundation::SRECT& rectangle)
{
    Plane3D plane;
    if (node->matrix3D() || chainPlaneOf(node, plane))
        return false;
    node->renderState().flags |= RenderNodeState::kDrawn;
    RenderContext context = parent.concat(*node);
    NodeDrawing drawing;
    DrawRequest request { context.matrix, ColorTransform::identity(), factor, nullptr };
    if (node->draw(request, drawing) && !drawing.isEmpty()) {
        // A rectangle's edges, once its horizontal sides are dropped: two straight vertical
        // lines over the same rows.
        REdge* first = drawing.list().edges;
        REdge* second = first ? first->next : nullptr;
        if (first && (!second || second->next))
            return false;
        if (first) {
            auto vertical = [](const REdge* edge) { return edge->isLine && edge->x1 == edge->x2; };
            if (!vertical(first) || !vertical(second) || first->x1 == second->x1)
                return false;
            int32_t top = std::min(first->y1, first->y2), bottom = std::max(first->y1, first->y2);
            if (std::min(second->y1, second->y2) != top || std::max(second->y1, second->y2) != bottom)
                return false;
            foundation::SRECT shape { std::min(first->x1, second->x1), std::max(first->x1, second->x1), top, bottom };
            auto within = [](const foundation::SRECT& inner, const foundation::SRECT& outer) {
                return inner.xmin >= outer.xmin && inner.xmax <= outer.xmax && inner.ymin >= outer.ymin
                    && inner.ymax <= outer.ymax;
            };
            if (rectangle.isEmpty() || within(rectangle, shape))
                rectangle = shape;
            else if (!within(shape, rectangle))
                return false;
        }
    }
    for (RenderNode* child = node->firstChild(); child; child = child->nextSibling()) {
        if (!rectangularMask(child, context, factor, rectangle))
            return false;
    }
    return true;
}

void DisplayRenderer::addClipQuad(const foundation::SPOINT (&corners)[4], CRaster& raster, RColor* clipFill)
{
    m_passDrawings.push_back(std::make_unique<NodeDrawing>());
    NodeDrawing& quad = *m_passDrawings.back();
    RColor* fill = quad.addFill();
    fill->setClip();
    fill->clipTarget = clipFill;
    EdgeBuilder& edges = quad.edges(kNonZero);
    edges.setFill(fill);
    edges.addPolygon(corners, 4);
    raster.addEdges(quad.list(), nullptr);
}

void DisplayRenderer::drawMaskTree(RenderNode* node, CRaster& raster, const RenderContext& parent, RColor* clipFill)
{
    node->renderState().flags |= RenderNodeState::kDrawn;
    m_passDrawings.push_back(std::make_unique<NodeDrawing>());
    NodeDrawing& drawing = *m_passDrawings.back();
    Plane3D plane;
    bool inChain = chainPlaneOf(node, plane);
    if (inChain || node->matrix3D()) {
        // A mask seen in perspective (its own, or in a plane of a 3D chain) clips with the
        // bounds of its projection.
        foundation::SRECT bounds = inChain ? projectedBoundsIn(node, plane) : projectedBounds(node, parent.matrix);
        if (bounds.isEmpty())
            return;
        RColor* fill = drawing.addFill();
        fill->setClip();
        fill->clipTarget = clipFill;
        EdgeBuilder& edges = drawing.edges(kNonZero);
        edges.setFill(fill);
        foundation::SPOINT corners[4] = { { bounds.xmin, bounds.ymin }, { bounds.xmax, bounds.ymin },
            { bounds.xmax, bounds.ymax }, { bounds.xmin, bounds.ymax } };
        edges.addPolygon(corners, 4);
        raster.addEdges(drawing.list(), nullptr);
        return;
    }
    // The mask's shapes, drawn for clipping: their fills become members of the clip.
    RenderContext context = parent.concat(*node);
    DrawRequest request { context.matrix, ColorTransform::identity(), raster.antialiasFactor(), nullptr };
    if (node->draw(request, drawing) && !drawing.isEmpty()) {
        for (const auto& fill : drawing.fills()) {
            fill->setClip();
            fill->clipTarget = clipFill;
        }
        raster.addEdges(drawing.list(), nullptr);
    }
    for (RenderNode* child = node->firstChild(); child; child = child->nextSibling())
        drawMaskTree(child, raster, context, clipFill);
}

foundation::SRECT DisplayRenderer::projectedBounds(RenderNode* node, const foundation::MATRIX& parentMatrix)
{
    return projectedBoundsIn(node, planeOf(*node, parentMatrix, nullptr));
}

foundation::SRECT DisplayRenderer::projectedBoundsIn(RenderNode* node, const Plane3D& plane)
{
    foundation::MATRIX identity = identityMatrix();
    foundation::SRECT local = subtreeBounds(node, identity);
    if (local.isEmpty())
        return local;
    double h[9];
    double focalLength = planeHomography(node, plane, h);
    return projectedRectBounds(h, local, kNearPlaneShare * focalLength, CRaster::kMaxCoordinate);
}

bool DisplayRenderer::drawCached(RenderNode* node, CRaster& raster, const RenderContext& context, RColor* clipChain)
{
    RenderNodeState& state = node->renderState();
    RenderSurface& surface = *state.cacheSurface;
    if (surface.is3D) {
        drawProjected(node, raster, context, clipChain);
        return true;
    }
    if (surface.placedBounds.isEmpty())
        return false;
    if (!raster.intersectsDirty(surface.placedBounds))
        return true;
    // Pixels purged from the bitmap cache are made and drawn again.
    if (!surface.cacheBitmap() && !surface.allocateCache(surface.cacheWidth(), surface.cacheHeight()))
        return true;
    bitmap::SBitmapCore* cache = surface.cacheBitmap();
    surface.touchCache();
    m_passSurfaces.push_back(&surface);
    if (surface.needsRender || surface.repaintPending)
        renderCache(node, surface, raster.antialiasFactor());
    if (drawsNothing(context.colourTransform))
        return true;
    // The cache's pixels sit one to one on device pixels from the origin.
    foundation::MATRIX inverse {};
    inverse.fixed = { 0x10000, 0, 0, 0x10000 };
    inverse.tx = -surface.origin.x * 65536;
    inverse.ty = -surface.origin.y * 65536;
    inverse.format = foundation::MATRIX::fixedFormat;
    RColor& fill = surface.placementFill;
    fill.freeCache();
    const ColorTransform* transform = context.colourTransform.isIdentity() ? nullptr : &context.colourTransform;
    fill.setBitmap(transform, cache, {}, inverse, kBitmapClipped, false);
    context.blendFill(fill);
    fill.next = nullptr;
    fill.orderKey = 0;
    CRaster::rectangleEdges(surface.placementEdges, surface.placedBounds, &fill);
    bool added = raster.addEdges({ surface.placementEdges, &fill }, clipChain);
    state.flags |= added ? RenderNodeState::kDrawn : RenderNodeState::kNotDrawn;
    return true;
}

void DisplayRenderer::drawProjected(RenderNode* node, CRaster& raster, const RenderContext& context, RColor* clipChain)
{
    // Nothing placed (empty, or wholly behind the eye) draws nothing: never the flat subtree.
    RenderNodeState& state = node->renderState();
    RenderSurface& surface = *state.cacheSurface;
    bool shown = !surface.placedBounds.isEmpty() && raster.intersectsDirty(surface.placedBounds);
    // Pixels purged from the bitmap cache are made and drawn again.
    if (shown && (surface.cacheBitmap() || surface.allocateCache(surface.cacheWidth(), surface.cacheHeight()))) {
        surface.touchCache();
        m_passSurfaces.push_back(&surface);
        if (surface.needsRender)
            renderCache(node, surface, raster.antialiasFactor());
        if (!drawsNothing(context.colourTransform)) {
            addProjectedSurface(surface, raster, context, clipChain);
            state.flags |= RenderNodeState::kDrawn;
        }
    }
    if (surface.ownContentOnly)
        renderSiblings(node->firstChild(), nullptr, raster, context, clipChain);
}

void DisplayRenderer::renderCache(RenderNode* node, RenderSurface& surface, int32_t targetFactor)
{
    RenderSpan span(m_telemetry, ".rend.update.cached.surface");
    // What the content draws lies in the cache, whose corner sits at its origin in the target.
    bool regions = recordsRegions();
    uint64_t regionStart = 0;
    if (regions) {
        regionStart = m_telemetry->regionSpanStart();
        m_telemetry->pushSurfaceOffset(surface.origin.x * surface.factor(), surface.origin.y * surface.factor());
    }
    // The whole cache, or after a scroll shift or a change below only the surface's dirty rectangles.
    std::vector<foundation::SRECT> areas;
    DirtyRegion& dirty = surface.dirty();
    if (!surface.needsRender) {
        dirty.finish();
        for (int i = 0; i < dirty.count(); ++i) {
            foundation::SRECT area = shrinkByFactor(dirty.rect(i), surface.factor());
            area = foundation::SRECT::intersect(area, { 0, surface.cacheWidth(), 0, surface.cacheHeight() });
            if (!area.isEmpty() && area.xmin < area.xmax && area.ymin < area.ymax)
                areas.push_back(area);
        }
    }
    dirty.clear();
    surface.repaintPending = false;
    const std::vector<SurfaceFilter*>* filters = node->filters();
    if (surface.needsRender) {
        areas.assign(1, { 0, surface.cacheWidth(), 0, surface.cacheHeight() });
        renderCacheArea(node, surface, nullptr);
    } else if (filters && !filters->empty()) {
        for (foundation::SRECT& area : areas)
            area = refilterCacheArea(node, surface, area);
    } else {
        for (const foundation::SRECT& area : areas)
            renderCacheArea(node, surface, &area);
    }
    surface.paintedAreas = std::move(areas);
    surface.needsRender = false;
    if (regions) {
        m_telemetry->popSurfaceOffset();
        m_telemetry->writeNodeRegion(kSurfaceRegionSpan, regionStart, *node, surface.placedBounds, targetFactor);
    }
}

foundation::SRECT DisplayRenderer::refilterCacheArea(
    RenderNode* node, RenderSurface& surface, const foundation::SRECT& changed)
{
    // The cache holds the chain's output, not the content: the content around the change is
    // drawn into the cache, taken out, and the cache put back as it was; each filter runs over
    // its stage of that copy, as over the whole cache, and only the output the change reaches
    // is written into the cache.
    const std::vector<SurfaceFilter*>& filters = *node->filters();
    FilterScale scale = filterDeviceScale(m_stageMatrix, surface.factor());
    int32_t width = surface.cacheWidth(), height = surface.cacheHeight();
    const foundation::SRECT whole { 0, width, 0, height };
    foundation::SRECT input = filterChainInput(filters, width, height, scale);
    std::vector<foundation::SRECT> stages
        = input.isEmpty() ? std::vector<foundation::SRECT>() : filterChainStages(filters, input, scale);
    if (stages.empty())
        return foundation::SRECT::empty();
    // A change reaches as far as every filter's reach together; each filter reads that far.
    // Filters that read only around each pixel never shrink their input, so the last stage
    // holds every other and the input.
    std::vector<SurfaceFilter::LocalReach> reaches(stages.size());
    int64_t reachX = 0, reachY = 0;
    for (size_t i = 0; i < stages.size(); ++i) {
        if (filters[i] && !filters[i]->localReach(scale, reaches[i]))
            return foundation::SRECT::empty();
        reachX += reaches[i].x;
        reachY += reaches[i].y;
    }
    const foundation::SRECT last = foundation::SRECT::intersect(stages.back(), whole);
    auto grown = [&last](const foundation::SRECT& r, int64_t x, int64_t y) {
        foundation::SRECT out { int32_t(std::max<int64_t>(r.xmin - x, last.xmin)),
            int32_t(std::min<int64_t>(r.xmax + x, last.xmax)), int32_t(std::max<int64_t>(r.ymin - y, last.ymin)),
            int32_t(std::min<int64_t>(r.ymax + y, last.ymax)) };
        return out.xmin < out.xmax && out.ymin < out.ymax ? out : foundation::SRECT::empty();
    };
    foundation::SRECT output = grown(changed, reachX, reachY);
    foundation::SRECT needed = output.isEmpty() ? output : grown(output, reachX, reachY);
    if (needed.isEmpty())
        return needed;
    // Blurs are held to half of a short run: where a filter's part of its stage is narrower
    // than that, every filter takes its whole stage on that axis.
    for (size_t i = 0; i < stages.size(); ++i) {
        foundation::SRECT stage = foundation::SRECT::intersect(stages[i], whole);
        foundation::SRECT run = foundation::SRECT::intersect(stage, needed);
        if (run.xmax - run.xmin < std::min<int64_t>(reaches[i].spanX, stage.xmax - stage.xmin)) {
            needed.xmin = last.xmin;
            needed.xmax = last.xmax;
        }
        if (run.ymax - run.ymin < std::min<int64_t>(reaches[i].spanY, stage.ymax - stage.ymin)) {
            needed.ymin = last.ymin;
            needed.ymax = last.ymax;
        }
    }
    bitmap::SBitmapCore* cache = surface.cacheBitmap();
    const int32_t partWidth = needed.xmax - needed.xmin, partHeight = needed.ymax - needed.ymin;
    std::vector<uint32_t> kept, part;
    try {
        kept.resize(size_t(partWidth) * size_t(partHeight));
        part.resize(kept.size());
    } catch (const std::bad_alloc&) {
        // Without memory for the copies the whole cache is drawn and filtered again.
        renderCacheArea(node, surface, nullptr);
        return whole;
    }
    auto copyRows = [&](uint32_t* block, bool intoCache) {
        cache->lockBits(intoCache);
        uint8_t* bits = cache->getBits();
        for (int32_t y = 0; bits && y < partHeight; ++y) {
            uint32_t* row
                = reinterpret_cast<uint32_t*>(bits + ptrdiff_t(cache->rowBytes()) * (needed.ymin + y)) + needed.xmin;
            uint32_t* line = block + size_t(y) * size_t(partWidth);
            if (intoCache)
                std::copy(line, line + partWidth, row);
            else
                std::copy(row, row + partWidth, line);
        }
        cache->unlockBits();
    };
    copyRows(kept.data(), false);
    renderCacheArea(node, surface, &needed);
    copyRows(part.data(), false);
    copyRows(kept.data(), true);
    // Content lies within the input only, and each filter's output within its stage, as in
    // the whole chain.
    auto clearOutside = [&](const foundation::SRECT& area) {
        foundation::SRECT inPart = foundation::SRECT::intersect(area, needed);
        for (int32_t y = 0; y < partHeight; ++y) {
            for (int32_t x = 0; x < partWidth; ++x) {
                int32_t cx = needed.xmin + x, cy = needed.ymin + y;
                if (inPart.isEmpty() || cx < inPart.xmin || cx >= inPart.xmax || cy < inPart.ymin || cy >= inPart.ymax)
                    part[size_t(y) * size_t(partWidth) + size_t(x)] = 0;
            }
        }
    };
    clearOutside(input);
    for (size_t i = 0; i < stages.size(); ++i) {
        foundation::SRECT run = foundation::SRECT::intersect(foundation::SRECT::intersect(stages[i], whole), needed);
        if (filters[i] && !run.isEmpty() && run.xmin < run.xmax && run.ymin < run.ymax) {
            RenderSpan span(m_telemetry, ".rend.surface.filter");
            uint8_t* first = reinterpret_cast<uint8_t*>(
                part.data() + size_t(run.ymin - needed.ymin) * size_t(partWidth) + size_t(run.xmin - needed.xmin));
            filters[i]->applyInCache(first, partWidth * 4, run.xmax - run.xmin, run.ymax - run.ymin,
                { input.xmin - run.xmin, input.xmax - run.xmin, input.ymin - run.ymin, input.ymax - run.ymin }, scale,
                m_workers);
        }
        if (filters[i])
            clearOutside(stages[i]);
        input = stages[i];
    }
    cache->lockBits(true);
    if (uint8_t* bits = cache->getBits()) {
        for (int32_t y = output.ymin; y < output.ymax; ++y) {
            const uint32_t* from
                = &part[size_t(y - needed.ymin) * size_t(partWidth) + size_t(output.xmin - needed.xmin)];
            std::copy(from, from + (output.xmax - output.xmin),
                reinterpret_cast<uint32_t*>(bits + ptrdiff_t(cache->rowBytes()) * y) + output.xmin);
        }
    }
    cache->unlockBits();
    return output;
}

void DisplayRenderer::renderCacheArea(RenderNode* node, RenderSurface& surface, const foundation::SRECT* area)
{
    if (!surface.beginCacheRender(area))
        return;
    surface.setBusy(true);
    CRaster& raster = surface.raster();
    raster.setLeavesDeferredPixels(m_rasterPainter != nullptr);
    // The colour transform, blend mode and mask of the node apply where the cache is
    // placed; the content is drawn plain.
    RenderContext context { surface.contentMatrix, ColorTransform::identity(), kBlendNormal };
    renderUpdate(node, raster, context, nullptr, true, !surface.ownContentOnly);
    bitmap::SBitmapCore* cache = surface.cacheBitmap();
    const std::vector<SurfaceFilter*>* filters = node->filters();
    const bool filtered = filters && !filters->empty() && !area;
    const foundation::SRECT whole { 0, cache->getWidth(), 0, cache->getHeight() };
    const bool byPainter
        = m_rasterPainter
        && m_rasterPainter->paintSurfacePass(raster, *cache, area ? *area : whole, !filtered, surface.stampBeforeRender());
    if (!byPainter)
        raster.paintBits();
    // Filters run over the whole picture: a cache with filters is never drawn in parts. Each
    // runs over its own stage of the cache, the stage before it as its input.
    if (filtered) {
        FilterScale scale = filterDeviceScale(m_stageMatrix, surface.factor());
        foundation::SRECT input = filterChainInput(*filters, cache->getWidth(), cache->getHeight(), scale);
        std::vector<foundation::SRECT> stages
            = input.isEmpty() ? std::vector<foundation::SRECT>() : filterChainStages(*filters, input, scale);
        if (byPainter && m_rasterPainter->filterSurface(*cache, *filters, input, stages, scale))
            stages.clear();
        for (size_t i = 0; i < stages.size(); ++i) {
            RenderSpan span(m_telemetry, ".rend.surface.filter");
            if ((*filters)[i])
                applyFilterStage(*(*filters)[i], cache->getBits(), cache->rowBytes(), cache->getWidth(),
                    cache->getHeight(), input, stages[i], scale, m_workers);
            input = stages[i];
        }
    }
    surface.endCacheRender();
    surface.setBusy(false);
}

} // namespace glimt::render
