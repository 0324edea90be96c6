#include "movie/display/BitmapDrawing.h"

#include "movie/display/BitmapContent.h"
#include "movie/display/BitmapPixelData.h"
#include "movie/display/DisplayPlayer.h"
#include "bitmap/Canvas.h"
#include "bitmap/SBitmapCore.h"
#include "render/software/Blend.h"
#include "render/software/CanvasBlitter.h"
#include "render/software/DisplayRenderer.h"
#include "render/software/HeadlessDisplay.h"
#include "render/software/SpanPixel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace movie {

namespace {

using glimt::render::RenderNode;

// A stand-in for one node of the drawn subtree: it reads everything from its node but keeps
// render state of its own, so that the pass over it leaves the node's state alone. The top
// stand-in has no parent, the identity matrix and the draw's colour transform.
class DrawStandIn final : public RenderNode {
public:
    DrawStandIn(RenderNode* node, DrawStandIn* parent)
        : m_node(node)
        , m_parent(parent)
    {
    }

    void setFirstChild(DrawStandIn* child) { m_firstChild = child; }
    void setNextSibling(DrawStandIn* sibling) { m_nextSibling = sibling; }
    void setMask(DrawStandIn* mask) { m_mask = mask; }
    // The top stand-in takes the draw's matrix and colour transform in place of its node's.
    void makeTop(const foundation::MATRIX& matrix, const glimt::render::ColorTransform& colorTransform)
    {
        m_top = true;
        m_matrix = matrix;
        m_colorTransform = colorTransform;
    }

    RenderNode* parent() const override { return m_parent; }
    RenderNode* firstChild() const override { return m_firstChild; }
    RenderNode* nextSibling() const override { return m_nextSibling; }
    int32_t depth() const override { return m_node->depth(); }
    const foundation::MATRIX& matrix() const override { return m_top ? m_matrix : m_node->matrix(); }
    const glimt::render::ColorTransform* colourTransform() const override
    {
        if (!m_top)
            return m_node->colourTransform();
        return m_colorTransform.isIdentity() ? nullptr : &m_colorTransform;
    }
    // The draw's blend mode is applied where the drawing meets the target.
    uint8_t blendMode() const override { return m_top ? glimt::render::kBlendNormal : m_node->blendMode(); }
    bool isVisible() const override { return m_node->isVisible(); }
    RenderNode* mask() const override { return m_mask; }
    // The drawn node is drawn as content even when it masks another node on the stage.
    bool isUsedAsMask() const override { return !m_top && m_node->isUsedAsMask(); }
    int32_t clipDepth() const override { return m_node->clipDepth(); }
    bool cacheAsBitmap() const override { return m_node->cacheAsBitmap(); }
    foundation::SRECT scale9Grid() const override { return m_node->scale9Grid(); }
    const std::vector<glimt::render::SurfaceFilter*>* filters() const override { return m_node->filters(); }
    const foundation::MATRIX3D* matrix3D() const override { return m_top ? nullptr : m_node->matrix3D(); }
    const glimt::render::Projection3D* projection() const override { return m_node->projection(); }
    foundation::SRECT localBounds() const override { return m_node->localBounds(); }
    bool draw(const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out) override
    {
        return m_node->draw(request, out);
    }
    glimt::render::RenderNodeState& renderState() override { return m_state; }

private:
    RenderNode* m_node;
    DrawStandIn* m_parent;
    DrawStandIn* m_firstChild { nullptr };
    DrawStandIn* m_nextSibling { nullptr };
    DrawStandIn* m_mask { nullptr };
    bool m_top { false };
    glimt::render::ColorTransform m_colorTransform { glimt::render::ColorTransform::identity() };
    foundation::MATRIX m_matrix {};
    glimt::render::RenderNodeState m_state;
};

// The stand-ins of a subtree, in pre-order; masks that lie inside the subtree are masks of
// the stand-ins too, masks outside it are left out.
class StandInTree {
public:
    explicit StandInTree(RenderNode& top) { build(&top, nullptr); }

    DrawStandIn& top() { return *m_standIns.front(); }

    void linkMasks()
    {
        for (auto& [node, standIn] : m_byNode) {
            if (RenderNode* mask = node->mask()) {
                auto found = m_byNode.find(mask);
                standIn->setMask(found == m_byNode.end() ? nullptr : found->second);
            }
        }
    }

private:
    DrawStandIn* build(RenderNode* node, DrawStandIn* parent)
    {
        m_standIns.push_back(std::make_unique<DrawStandIn>(node, parent));
        DrawStandIn* made = m_standIns.back().get();
        m_byNode[node] = made;
        DrawStandIn* first = nullptr;
        DrawStandIn* previous = nullptr;
        for (RenderNode* child = node->firstChild(); child; child = child->nextSibling()) {
            DrawStandIn* standIn = build(child, made);
            if (previous)
                previous->setNextSibling(standIn);
            else
                first = standIn;
            previous = standIn;
        }
        made->setFirstChild(first);
        return made;
    }

    std::vector<std::unique_ptr<DrawStandIn>> m_standIns;
    std::unordered_map<RenderNode*, DrawStandIn*> m_byNode;
};

// A bitmap drawn as a bitmap-filled rectangle under the draw's matrix.
class BitmapStandIn final : public RenderNode {
public:
    BitmapStandIn(glimt::bitmap::SBitmapCore& core, bool smoothing, const foundation::MATRIX& matrix,
        const glimt::render::ColorTransform& colorTransform)
        : m_core(core)
        , m_smoothing(smoothing)
        , m_matrix(matrix)
        , m_colorTransform(colorTransform)
    {
    }

    RenderNode* parent() const override { return nullptr; }
    RenderNode* firstChild() const override { return nullptr; }
    RenderNode* nextSibling() const override { return nullptr; }
    int32_t depth() const override { return 1; }
    const foundation::MATRIX& matrix() const override { return m_matrix; }
    const glimt::render::ColorTransform* colourTransform() const override
    {
        return m_colorTransform.isIdentity() ? nullptr : &m_colorTransform;
    }
    foundation::SRECT localBounds() const override
    {
        return { 0, m_core.getWidth() * 20, 0, m_core.getHeight() * 20 };
    }
    bool draw(const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out) override
    {
        return glimt::render::drawBitmapRectangle(
            request, &m_core, m_core.getWidth(), m_core.getHeight(), m_smoothing, PixelSnapping::Never, out);
    }
    glimt::render::RenderNodeState& renderState() override { return m_state; }

private:
    glimt::bitmap::SBitmapCore& m_core;
    bool m_smoothing;
    foundation::MATRIX m_matrix;
    glimt::render::ColorTransform m_colorTransform;
    glimt::render::RenderNodeState m_state;
};

// The renderer's frames go to one canvas: an offscreen one, or a view of the target's own pixels.
class DrawTargetDisplay final : public glimt::render::DisplayContext {
public:
    explicit DrawTargetDisplay(glimt::bitmap::Canvas& canvas)
        : m_canvas(canvas)
    {
    }
    glimt::bitmap::Canvas* canvas() override { return &m_canvas; }
    bool beginFrame(int32_t) override { return true; }
    void endFrame() override { }

private:
    glimt::bitmap::Canvas& m_canvas;
};

// The offscreen pixels of draws, kept between draws on the same thread and grown to the
// largest draw seen: a script that draws each frame (a magnifier's lens) would otherwise take
// fresh pages from the system, and clear them, every time.
struct KeptOffscreenPixels {
    static constexpr int64_t kMostBytes = int64_t(4) << 20;
    std::unique_ptr<glimt::bitmap::MemoryCanvas> canvas;
    bool inUse { false };
};

KeptOffscreenPixels& keptOffscreenPixels()
{
    thread_local KeptOffscreenPixels kept;
    return kept;
}

// A transparent offscreen canvas for one draw: a part of the kept pixels, cleared, or pixels
// of its own when the draw is larger than the kept limit or another draw holds them.
class OffscreenLease {
public:
    OffscreenLease(int32_t width, int32_t height)
    {
        KeptOffscreenPixels& kept = keptOffscreenPixels();
        if (kept.inUse || int64_t(width) * height * 4 > KeptOffscreenPixels::kMostBytes) {
            m_own = std::make_unique<glimt::bitmap::MemoryCanvas>(nullptr, width, height, glimt::bitmap::kCanvasFormatPremultiplied32);
            return;
        }
        if (!kept.canvas || kept.canvas->width() < width || kept.canvas->height() < height) {
            int32_t keptWidth = kept.canvas ? std::max(kept.canvas->width(), width) : width;
            int32_t keptHeight = kept.canvas ? std::max(kept.canvas->height(), height) : height;
            if (int64_t(keptWidth) * keptHeight * 4 > KeptOffscreenPixels::kMostBytes) {
                keptWidth = width;
                keptHeight = height;
            }
            kept.canvas.reset();
            kept.canvas = std::make_unique<glimt::bitmap::MemoryCanvas>(
                nullptr, keptWidth, keptHeight, glimt::bitmap::kCanvasFormatPremultiplied32);
        } else {
            // The kept pixels hold the last draw: the part used starts transparent, as new
            // pixels do.
            if (kept.canvas->lock(nullptr)) {
                uint8_t* bits = kept.canvas->getBits();
                size_t rowBytes = size_t(kept.canvas->getRowBytes());
                for (int32_t y = 0; y < height; ++y)
                    std::memset(bits + size_t(y) * rowBytes, 0, size_t(width) * 4);
                kept.canvas->unlock(0);
            }
        }
        glimt::bitmap::SRECT part { 0, width, 0, height };
        m_view = std::make_unique<glimt::bitmap::SubCanvas>(*kept.canvas, &part);
        kept.inUse = true;
    }

    ~OffscreenLease()
    {
        if (m_view) {
            m_view.reset();
            keptOffscreenPixels().inUse = false;
        }
    }

    OffscreenLease(const OffscreenLease&) = delete;
    OffscreenLease& operator=(const OffscreenLease&) = delete;

    glimt::bitmap::Canvas& canvas() { return m_view ? static_cast<glimt::bitmap::Canvas&>(*m_view) : *m_own; }

private:
    std::unique_ptr<glimt::bitmap::MemoryCanvas> m_own;
    std::unique_ptr<glimt::bitmap::SubCanvas> m_view;
};

int32_t supportedFactor(int32_t factor)
{
    for (int32_t f : { 1, 2, 4, 8, 16 }) {
        if (factor == f)
            return f;
    }
    return 4;
}

// The draw's area: the clip within the target, empty when nothing of it is there.
foundation::SRECT drawArea(const BitmapPixelData& target, const DrawPlacement& placement)
{
    foundation::SRECT area = target.clipped(placement.clip);
    if (area.isEmpty() || area.xmax == area.xmin || area.ymax == area.ymin)
        return foundation::SRECT::empty();
    return area;
}

// One row of the drawing over the target, as the normal blend composites it, without widening
// the pixels: the drawing is mostly empty or opaque around its edges, and an empty pixel leaves
// the target as it is, an opaque one replaces it.
void compositeRowOver(const uint32_t* from, uint32_t* to, int32_t width, bool opaque)
{
    uint32_t keep = opaque ? 0xFF000000u : 0u;
    for (int32_t x = 0; x < width; ++x) {
        uint32_t pixel = from[x];
        if (pixel == 0) {
            to[x] |= keep;
            continue;
        }
        if (pixel >> 24 == 0xFF) {
            to[x] = pixel;
            continue;
        }
        glimt::render::SpanPixel over = glimt::render::sourceOver(
            glimt::bitmap::WidePixel::fromArgb(pixel), glimt::bitmap::WidePixel::fromArgb(to[x] | keep));
        to[x] = over.toArgb() | keep;
    }
}

// Whether every stored pixel of the area is 0, fully transparent: a drawing composited over
// such pixels with the normal blend lands exactly as it was drawn.
bool isAreaClear(const BitmapPixelData& target, const foundation::SRECT& area)
{
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        const uint32_t* row = target.pixelAt(area.xmin, y);
        uint32_t any = 0;
        for (int32_t x = 0; x < area.xmax - area.xmin; ++x)
            any |= row[x];
        if (any != 0)
            return false;
    }
    return true;
}

// Renders the stand-in tree into the canvas (the area's size, transparent) with the renderer;
// the pixels the drawing reaches, in the canvas's pixels.
foundation::SRECT renderStandIns(glimt::bitmap::Canvas& canvas, RenderNode& top, const DrawPlacement& placement,
    const foundation::SRECT& area)
{
    int32_t factor = supportedFactor(placement.factor);
    DrawTargetDisplay display(canvas);
    glimt::render::DisplayRenderer renderer(factor);
    renderer.setTargetWindow(&display);
    renderer.setTransparent(true);
    glimt::render::CRaster& raster = renderer.surface().raster();
    uint32_t quality = factor == 1 ? 0u : (placement.best ? 5u : 1u);
    if (placement.smoothing)
        quality |= 4u;
    raster.setQualityFlags(quality);
    raster.setLinearLight(placement.linear);
    // The top node carries the draw's matrix; the stage turns twips into the area's
    // sub-pixels as the stage of the display does (factor / 20), moved by the area's corner.
    renderer.setRoot(&top);
    renderer.setStageScale(1.0, -area.xmin, -area.ymin);
    renderer.render();
    foundation::SRECT covered = renderer.pixelBounds(&top);
    renderer.setRoot(nullptr);
    return covered;
}

// Composites the drawn canvas (the area's size) onto the target's area with the blend mode.
bool compositeDrawing(BitmapPixelData& target, glimt::bitmap::Canvas& drawn, uint8_t mode, const foundation::SRECT& area)
{
    if (!drawn.lock(nullptr))
        return false;
    int32_t width = area.xmax - area.xmin, height = area.ymax - area.ymin;
    glimt::render::SpanPixel source[glimt::render::kSpanChunk];
    glimt::render::SpanPixel destination[glimt::render::kSpanChunk];
    bool opaque = !target.transparent();
    for (int32_t y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(drawn.getBits() + size_t(y) * size_t(drawn.getRowBytes()));
        uint32_t* to = target.pixelAt(area.xmin, area.ymin + y);
        if (mode == glimt::render::kBlendNormal) {
            compositeRowOver(from, to, width, opaque);
            continue;
        }
        for (int32_t x = 0; x < width; x += glimt::render::kSpanChunk) {
            int n = int(std::min<int32_t>(glimt::render::kSpanChunk, width - x));
            for (int i = 0; i < n; ++i) {
                source[i] = glimt::bitmap::WidePixel::fromArgb(from[x + i]);
                destination[i] = glimt::bitmap::WidePixel::fromArgb(opaque ? (to[x + i] | 0xFF000000u) : to[x + i]);
            }
            glimt::render::blendSpan(source, destination, n, mode, false, nullptr);
            for (int i = 0; i < n; ++i) {
                uint32_t pixel = destination[i].toArgb();
                to[x + i] = opaque ? (pixel | 0xFF000000u) : pixel;
            }
        }
    }
    drawn.unlock(0);
    return true;
}

// Renders the stand-in tree and composites it onto the target with the blend mode; the
// rectangle of the target it covered. Onto a transparent target whose area is clear, a normal
// draw renders straight into the target's pixels: compositing over clear pixels would copy
// the drawing as it is. Not when something else holds the target's pixels, as a Bitmap in the
// drawn subtree may: the render would read rows it has already written. Any other draw renders
// into offscreen pixels first.
foundation::SRECT renderAndComposite(
    BitmapPixelData& target, RenderNode& top, const DrawPlacement& placement, const foundation::SRECT& area)
{
    int32_t width = area.xmax - area.xmin, height = area.ymax - area.ymin;
    // A draw names no shader: the shader mode composites as normal.
    uint8_t mode = placement.blendMode <= glimt::render::kBlendLayer || placement.blendMode >= glimt::render::kBlendShader
        ? glimt::render::kBlendNormal
        : placement.blendMode;
    foundation::SRECT covered;
    if (mode == glimt::render::kBlendNormal && target.transparent() && !target.arePixelsShared()
        && isAreaClear(target, area)) {
        glimt::bitmap::SRECT part { area.xmin, area.xmax, area.ymin, area.ymax };
        glimt::bitmap::SubCanvas inPlace(*target.canvas(), &part);
        covered = renderStandIns(inPlace, top, placement, area);
    } else {
        OffscreenLease offscreen(width, height);
        covered = renderStandIns(offscreen.canvas(), top, placement, area);
        if (!compositeDrawing(target, offscreen.canvas(), mode, area))
            return foundation::SRECT::empty();
    }
    // The pixels the drawing reaches, in the area's pixels, moved back to the target's.
    if (covered.isEmpty())
        return area;
    foundation::SRECT placed { covered.xmin + area.xmin, covered.xmax + area.xmin, covered.ymin + area.ymin,
        covered.ymax + area.ymin };
    foundation::SRECT changed = foundation::SRECT::intersect(placed, area);
    return changed.isEmpty() ? foundation::SRECT::empty() : changed;
}

} // namespace

DrawPlacement drawPlacement(const foundation::MATRIX& matrix, const glimt::render::ColorTransform& colorTransform,
    int blendMode, const foundation::SRECT& clip, bool smoothing)
{
    DrawPlacement placement;
    placement.matrix = matrix;
    placement.colorTransform = colorTransform;
    placement.blendMode = static_cast<uint8_t>(blendMode);
    placement.clip = clip;
    placement.smoothing = smoothing;
    return placement;
}

foundation::SRECT drawNodeInto(BitmapPixelData& target, SObject& source, const DrawPlacement& placement)
{
    PlayerContext* context = source.player().context();
    OffscreenRenderScope offscreen(context ? context->player : nullptr);
    RenderNode& node = source.renderNode();
    foundation::SRECT area = drawArea(target, placement);
    if (area.isEmpty())
        return area;
    foundation::SRECT changed = foundation::SRECT::empty();
    // Memory refused draws nothing: no C++ exception may reach the script frames.
    try {
        StandInTree tree(node);
        tree.linkMasks();
        tree.top().makeTop(placement.matrix, placement.colorTransform);
        changed = renderAndComposite(target, tree.top(), placement, area);
    } catch (const std::bad_alloc&) {
        return foundation::SRECT::empty();
    }
    target.changed();
    return changed;
}

foundation::SRECT drawBitmapInto(BitmapPixelData& target, const BitmapPixelData& source, const DrawPlacement& placement)
{
    foundation::SRECT area = drawArea(target, placement);
    if (area.isEmpty() || !source.valid())
        return foundation::SRECT::empty();
    // Nothing moves, scales, tints or clips the pixels: they are copied as they are.
    foundation::SRECT bounds = source.bounds();
    if (placement.matrix.isIdentity() && placement.colorTransform.isIdentity()
        && placement.blendMode <= glimt::render::kBlendLayer && placement.clip == bounds) {
        glimt::render::CanvasBlitter blitter(source.canvas());
        foundation::SRECT changed = foundation::SRECT::empty();
        if (!blitter.copyPixels(target.canvas(), bounds, { 0, 0 }, nullptr, nullptr, false, &changed))
            return foundation::SRECT::empty();
        target.changed();
        return changed;
    }
    foundation::SRECT changed = foundation::SRECT::empty();
    try {
        auto core = std::make_unique<glimt::bitmap::SBitmapCore>();
        if (!copyCanvasIntoCore(*source.canvas(), !source.transparent(), *core))
            return foundation::SRECT::empty();
        BitmapStandIn standIn(*core, placement.smoothing, placement.matrix, placement.colorTransform);
        changed = renderAndComposite(target, standIn, placement, area);
    } catch (const std::bad_alloc&) {
        return foundation::SRECT::empty();
    }
    target.changed();
    return changed;
}

} // namespace movie
