#pragma once

#include "render/software/DisplayRenderer.h"
#include "render/software/HeadlessDisplay.h"
#include "render/software/RenderNode.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace glimt::render::testing {

// One filled outline of a test node, in twips: a polygon, or an ellipse drawn with eight
// quadratic curves.
struct TestShape {
    std::vector<SPOINT> points;
    uint32_t argb;
    uint8_t fillRule { kNonZero };
    bool ellipse { false };
    // More contours of the same fill (holes, rings).
    std::vector<std::vector<SPOINT>> contours {};
};

// A display node as small as the walks need: children, a matrix, a colour transform, the
// cache options and a list of filled outlines.
class TestNode final : public RenderNode {
public:
    explicit TestNode(int32_t depth = 1)
        : m_depth(depth)
    {
        m_matrix.setIdentity();
    }

    TestNode* addChild(std::unique_ptr<TestNode> child)
    {
        child->m_parent = this;
        TestNode* raw = child.get();
        if (!m_children.empty())
            m_children.back()->m_next = raw;
        m_children.push_back(std::move(child));
        markRenderChanged(raw);
        return raw;
    }
    TestNode* addChild(int32_t depth = 1) { return addChild(std::make_unique<TestNode>(depth)); }

    // A rectangle in pixels (converted to twips).
    TestNode& rect(double x1, double y1, double x2, double y2, uint32_t argb)
    {
        auto t = [](double v) { return static_cast<int32_t>(v * 20); };
        m_shapes.push_back({ { { t(x1), t(y1) }, { t(x2), t(y1) }, { t(x2), t(y2) }, { t(x1), t(y2) } }, argb });
        return *this;
    }
    TestNode& polygon(std::vector<SPOINT> twips, uint32_t argb, uint8_t rule = kNonZero)
    {
        m_shapes.push_back({ std::move(twips), argb, rule });
        return *this;
    }
    // One fill over two contours.
    TestNode& ring(std::vector<SPOINT> outer, std::vector<SPOINT> inner, uint32_t argb, uint8_t rule)
    {
        m_shapes.push_back({ std::move(outer), argb, rule, false, { std::move(inner) } });
        return *this;
    }
    // An ellipse inside the pixel rectangle.
    TestNode& ellipse(double x1, double y1, double x2, double y2, uint32_t argb)
    {
        auto t = [](double v) { return static_cast<int32_t>(v * 20); };
        m_shapes.push_back({ { { t(x1), t(y1) }, { t(x2), t(y2) } }, argb, kNonZero, true });
        return *this;
    }
    void moveTo(double x, double y)
    {
        m_matrix.tx = static_cast<int32_t>(x * 20);
        m_matrix.ty = static_cast<int32_t>(y * 20);
        markRenderMoved(this);
    }
    void setMatrix(const MATRIX& m)
    {
        m_matrix = m;
        markRenderMoved(this);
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
    const MATRIX& matrix() const override { return m_matrix; }
    const ColorTransform* colourTransform() const override { return m_transform ? &*m_transform : nullptr; }
    uint8_t blendMode() const override { return blend; }
    bool isVisible() const override { return m_visible; }
    RenderNode* mask() const override { return maskNode; }
    bool isUsedAsMask() const override { return usedAsMask; }
    int32_t clipDepth() const override { return clipDepthValue; }
    bool cacheAsBitmap() const override { return cached; }
    SRECT scale9Grid() const override { return grid; }
    const std::vector<SurfaceFilter*>* filters() const override { return filterList.empty() ? nullptr : &filterList; }

    SRECT localBounds() const override
    {
        SRECT bounds = SRECT::empty();
        for (const TestShape& shape : m_shapes) {
            for (SPOINT p : shape.points)
                bounds.include(p);
        }
        return bounds;
    }

    bool draw(const DrawRequest& request, NodeDrawing& out) override
    {
        ++drawCount;
        const ColorTransform* transform = request.hasColourTransform() ? &request.colourTransform : nullptr;
        for (const TestShape& shape : m_shapes) {
            RColor* fill = out.addFill();
            fill->setSolid(
                transform, (shape.argb >> 16) & 0xFF, (shape.argb >> 8) & 0xFF, shape.argb & 0xFF, shape.argb >> 24);
            EdgeBuilder& edges = out.edges(shape.fillRule);
            edges.setFill(fill);
            if (shape.ellipse) {
                addEllipse(edges, request, shape.points[0], shape.points[1]);
                continue;
            }
            auto addContour = [&](const std::vector<SPOINT>& points) {
                std::vector<SPOINT> mapped;
                for (SPOINT p : points)
                    mapped.push_back(request.map(p));
                edges.addPolygon(mapped.data(), mapped.size());
            };
            addContour(shape.points);
            for (const std::vector<SPOINT>& contour : shape.contours)
                addContour(contour);
        }
        return !m_shapes.empty();
    }

    RenderNodeState& renderState() override { return m_state; }

    uint8_t blend { kBlendNormal };
    RenderNode* maskNode { nullptr };
    bool usedAsMask { false };
    int32_t clipDepthValue { 0 };
    bool cached { false };
    SRECT grid { SRECT::empty() };
    std::vector<SurfaceFilter*> filterList;
    int drawCount { 0 };

private:
    static void addEllipse(EdgeBuilder& edges, const DrawRequest& request, SPOINT a, SPOINT b)
    {
        double cx = (a.x + b.x) / 2.0, cy = (a.y + b.y) / 2.0;
        double rx = (b.x - a.x) / 2.0, ry = (b.y - a.y) / 2.0;
        // Eight quadratic arcs; the control points sit at radius / cos(22.5 degrees).
        const double k = 1.0 / std::cos(3.14159265358979 / 8);
        auto at = [&](double angle, double scale) {
            return request.map({ static_cast<int32_t>(std::lround(cx + rx * scale * std::cos(angle))),
                static_cast<int32_t>(std::lround(cy + ry * scale * std::sin(angle))) });
        };
        for (int i = 0; i < 8; ++i) {
            double a0 = i * 3.14159265358979 / 4, a1 = (i + 1) * 3.14159265358979 / 4;
            edges.addCurve(at(a0, 1), at((a0 + a1) / 2, k), at(a1, 1));
        }
    }

    int32_t m_depth;
    TestNode* m_parent { nullptr };
    TestNode* m_next { nullptr };
    std::vector<std::unique_ptr<TestNode>> m_children;
    MATRIX m_matrix {};
    std::optional<ColorTransform> m_transform;
    bool m_visible { true };
    std::vector<TestShape> m_shapes;
    RenderNodeState m_state;
};

// A renderer over a headless display of the given size, at factor 4 by default.
struct RenderFixture {
    RenderFixture(int32_t width, int32_t height, int32_t factor = 4, uint32_t format = 1)
        : display(width, height, format)
        , renderer(factor)
    {
        renderer.setTargetWindow(&display);
        renderer.setStageScale(1.0, 0, 0);
        renderer.setRoot(&root);
    }

    uint32_t pixel(int32_t x, int32_t y)
    {
        bitmap::Canvas& canvas = *display.canvas();
        canvas.lock(nullptr);
        uint32_t value
            = reinterpret_cast<const uint32_t*>(canvas.getBits() + static_cast<ptrdiff_t>(canvas.getRowBytes()) * y)[x];
        canvas.unlock(0);
        return value;
    }
    std::vector<uint32_t> pixels()
    {
        std::vector<uint32_t> out;
        bitmap::Canvas& canvas = *display.canvas();
        canvas.lock(nullptr);
        for (int32_t y = 0; y < canvas.height(); ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(
                canvas.getBits() + static_cast<ptrdiff_t>(canvas.getRowBytes()) * y);
            out.insert(out.end(), row, row + canvas.width());
        }
        canvas.unlock(0);
        return out;
    }

    size_t paintedRectsCount() const { return renderer.paintedRects().size(); }

    HeadlessDisplay display;
    DisplayRenderer renderer;
    TestNode root;
};

} // namespace glimt::render::testing
