#pragma once

#include "render/commands/GraphicsCommandList.h"
#include "render/software/RenderNode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace glimt::render {

// One filled outline of a shape node, in twips: a polygon (with more contours of the
// same fill), or an ellipse drawn with eight quadratic curves.
struct NodeShape {
    std::vector<foundation::SPOINT> points;
    uint32_t argb;
    uint8_t fillRule { kNonZero };
    bool ellipse { false };
    // More contours of the same fill (holes, rings).
    std::vector<std::vector<foundation::SPOINT>> contours {};
    // Above zero: the points are the centre line of a stroke this wide (twips), with the
    // stroker's join and cap flags.
    int32_t strokeWidth { 0 };
    uint16_t strokeFlags { 0 };
};

// A retained display node as small as the walks need: children, a matrix, a colour
// transform, the cache options, a list of solid filled outlines and a drawing command list
// (drawn under the outlines). Hosts without a display list (the headless demo, tests,
// benchmarks) build their trees from it.
class ShapeNode final : public RenderNode, private glimt::render::DrawingOwner {
public:
    explicit ShapeNode(int32_t depth = 1)
        : m_depth(depth)
    {
        m_matrix.setIdentity();
    }

    ShapeNode* addChild(std::unique_ptr<ShapeNode> child)
    {
        child->m_parent = this;
        ShapeNode* raw = child.get();
        if (!m_children.empty())
            m_children.back()->m_next = raw;
        m_children.push_back(std::move(child));
        markRenderChanged(raw);
        return raw;
    }
    ShapeNode* addChild(int32_t depth = 1) { return addChild(std::make_unique<ShapeNode>(depth)); }
    // Unlinks a child and hands it back; null when it is not a child of this node.
    std::unique_ptr<ShapeNode> removeChild(ShapeNode* child);

    // A rectangle in pixels (converted to twips).
    ShapeNode& rect(double x1, double y1, double x2, double y2, uint32_t argb)
    {
        auto t = [](double v) { return static_cast<int32_t>(v * 20); };
        m_shapes.push_back({ { { t(x1), t(y1) }, { t(x2), t(y1) }, { t(x2), t(y2) }, { t(x1), t(y2) } }, argb });
        return *this;
    }
    ShapeNode& polygon(std::vector<foundation::SPOINT> twips, uint32_t argb, uint8_t rule = kNonZero)
    {
        m_shapes.push_back({ std::move(twips), argb, rule });
        return *this;
    }
    // A stroked polyline (twips) of the given width in pixels; it closes with a join when
    // it ends where it starts.
    ShapeNode& stroke(std::vector<foundation::SPOINT> twips, double widthPixels, uint32_t argb, uint16_t flags)
    {
        NodeShape shape { std::move(twips), argb };
        shape.strokeWidth = static_cast<int32_t>(widthPixels * 20);
        shape.strokeFlags = flags;
        m_shapes.push_back(std::move(shape));
        return *this;
    }
    // One fill over two contours.
    ShapeNode& ring(
        std::vector<foundation::SPOINT> outer, std::vector<foundation::SPOINT> inner, uint32_t argb, uint8_t rule)
    {
        m_shapes.push_back({ std::move(outer), argb, rule, false, { std::move(inner) } });
        return *this;
    }
    // An ellipse inside the pixel rectangle.
    ShapeNode& ellipse(double x1, double y1, double x2, double y2, uint32_t argb)
    {
        auto t = [](double v) { return static_cast<int32_t>(v * 20); };
        m_shapes.push_back({ { { t(x1), t(y1) }, { t(x2), t(y2) } }, argb, kNonZero, true });
        return *this;
    }
    // The node's drawing commands, made empty on first use; every command drawn into it
    // marks the node changed.
    glimt::render::GraphicsCommandList& graphics()
    {
        if (!m_graphics)
            m_graphics = std::make_unique<glimt::render::GraphicsCommandList>(static_cast<glimt::render::DrawingOwner*>(this));
        return *m_graphics;
    }
    // Pixels; a position beyond 32-bit twips is held at the end of the range.
    void moveTo(double x, double y)
    {
        auto twips = [](double pixels) {
            return std::isnan(pixels) ? 0 : static_cast<int32_t>(std::clamp(pixels * 20, -2147483648.0, 2147483647.0));
        };
        m_matrix.tx = twips(x);
        m_matrix.ty = twips(y);
        markRenderMoved(this);
    }
    void setMatrix(const foundation::MATRIX& m)
    {
        m_matrix = m;
        markRenderMoved(this);
    }
    // A 3D transform in the parent's twips in place of the 2D matrix; null removes it.
    void setMatrix3D(const foundation::MATRIX3D* matrix)
    {
        m_has3D = matrix != nullptr;
        if (matrix)
            m_matrix3D = *matrix;
        markRenderMoved(this);
    }
    // The scroll window in twips, or empty for none.
    void scrollTo(const foundation::SRECT& window)
    {
        scroll = window;
        markRenderScrolled(this);
    }
    void setVisible(bool visible)
    {
        m_visible = visible;
        markRenderChanged(this);
    }
    void setColourTransform(std::optional<ColorTransform> transform)
    {
        m_transform = transform;
        markRenderChanged(this);
    }

    RenderNode* parent() const override { return m_parent; }
    RenderNode* firstChild() const override { return m_children.empty() ? nullptr : m_children.front().get(); }
    RenderNode* nextSibling() const override { return m_next; }
    int32_t depth() const override { return m_depth; }
    const foundation::MATRIX& matrix() const override { return m_matrix; }
    const ColorTransform* colourTransform() const override { return m_transform ? &*m_transform : nullptr; }
    uint8_t blendMode() const override { return blend; }
    BlendShader* blendShader() const override { return shader; }
    bool isVisible() const override { return m_visible; }
    RenderNode* mask() const override { return maskNode; }
    bool isUsedAsMask() const override { return usedAsMask; }
    int32_t clipDepth() const override { return clipDepthValue; }
    bool cacheAsBitmap() const override { return cached; }
    foundation::SRECT scale9Grid() const override { return grid; }
    foundation::SRECT scrollRect() const override { return scroll; }
    bool opaqueBackground(uint32_t& rgb) const override
    {
        rgb = background;
        return background <= 0xFFFFFF;
    }
    const foundation::MATRIX3D* matrix3D() const override { return m_has3D ? &m_matrix3D : nullptr; }
    const Projection3D* projection() const override { return ownProjection; }
    const std::vector<SurfaceFilter*>* filters() const override { return filterList.empty() ? nullptr : &filterList; }

    foundation::SRECT localBounds() const override;
    bool draw(const DrawRequest& request, NodeDrawing& out) override;

    RenderNodeState& renderState() override { return m_state; }

    uint8_t blend { kBlendNormal };
    // What blend mode 15 runs.
    BlendShader* shader { nullptr };
    RenderNode* maskNode { nullptr };
    bool usedAsMask { false };
    int32_t clipDepthValue { 0 };
    bool cached { false };
    foundation::SRECT grid { foundation::SRECT::empty() };
    // The scroll window in twips, and an opaque background's 0xRRGGBB (above 0xFFFFFF: none).
    foundation::SRECT scroll { foundation::SRECT::empty() };
    uint32_t background { 0xFFFFFFFFu };
    const Projection3D* ownProjection { nullptr };
    std::vector<SurfaceFilter*> filterList;
    // How often the node was asked for its outlines (the walks keep drawings between frames).
    int drawCount { 0 };

private:
    void drawingChanged() override { markRenderChanged(this); }
    static void addEllipse(EdgeBuilder& edges, const DrawRequest& request, foundation::SPOINT a, foundation::SPOINT b);

    int32_t m_depth;
    ShapeNode* m_parent { nullptr };
    ShapeNode* m_next { nullptr };
    std::vector<std::unique_ptr<ShapeNode>> m_children;
    foundation::MATRIX m_matrix {};
    foundation::MATRIX3D m_matrix3D {};
    bool m_has3D { false };
    std::optional<ColorTransform> m_transform;
    bool m_visible { true };
    std::vector<NodeShape> m_shapes;
    std::unique_ptr<glimt::render::GraphicsCommandList> m_graphics;
    RenderNodeState m_state;
};

} // namespace glimt::render
