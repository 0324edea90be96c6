#include "movie/display/BitmapDrawing.h"

#include "movie/display/BitmapContent.h"
#include "movie/display/BitmapPixelData.h"
#include "bitmap/Canvas.h"
#include "bitmap/SBitmapCore.h"
#include "render/software/Blend.h"
#include "render/software/CanvasBlitter.h"
#include "render/software/DisplayRenderer.h"
#include "render/software/HeadlessDisplay.h"
#include "render/software/SpanPixel.h"

#include <algorithm>
#include <cmath>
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

class OffscreenDisplay final : public glimt::render::DisplayContext {
public:
    OffscreenDisplay(int32_t width, int32_t height)
        : m_canvas(nullptr, width, height, glimt::bitmap::kCanvasFormatPremultiplied32)
    {
    }
    glimt::bitmap::Canvas* canvas() override { return &m_canvas; }
    bool beginFrame(int32_t) override { return true; }
    void endFrame() override { }

private:
    glimt::bitmap::MemoryCanvas m_canvas;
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

// Renders the stand-in tree into an offscreen canvas of the area's size and composites it
// onto the target with the blend mode; the rectangle of the target it covered.
foundation::SRECT renderAndComposite(
    BitmapPixelData& target, RenderNode& top, const DrawPlacement& placement, const foundation::SRECT& area)
{
    int32_t factor = supportedFactor(placement.factor);
    int32_t width = area.xmax - area.xmin, height = area.ymax - area.ymin;
    auto display = std::make_unique<OffscreenDisplay>(width, height);
    glimt::render::DisplayRenderer renderer(factor);
    renderer.setTargetWindow(display.get());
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

    glimt::bitmap::Canvas* drawn = display->canvas();
    if (!drawn->lock(nullptr))
        return foundation::SRECT::empty();
    glimt::render::SpanPixel source[glimt::render::kSpanChunk];
    glimt::render::SpanPixel destination[glimt::render::kSpanChunk];
    // A draw names no shader: the shader mode composites as normal.
    uint8_t mode = placement.blendMode <= glimt::render::kBlendLayer || placement.blendMode >= glimt::render::kBlendShader
        ? glimt::render::kBlendNormal
        : placement.blendMode;
    bool opaque = !target.transparent();
    for (int32_t y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(drawn->getBits() + size_t(y) * size_t(drawn->getRowBytes()));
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
    drawn->unlock(0);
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

foundation::SRECT drawNodeInto(BitmapPixelData& target, RenderNode& node, const DrawPlacement& placement)
{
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
