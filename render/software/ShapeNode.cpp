/*
 * Keeps a display node's child links, measures the node and turns its outlines into edges for the
 * rasteriser. Drawing runs the command list first and then the outlines in the order they were
 * added, each with a fill of its own, mapped from twips by the request.
 */
#include "render/software/ShapeNode.h"

#include "render/software/CommandListRenderer.h"
#include "render/software/Stroker.h"

namespace glimt::render {

std::unique_ptr<ShapeNode> ShapeNode::removeChild(ShapeNode* child)
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i].get() != child)
            continue;
        // The sibling chain mirrors the vector, so the previous child must skip the removed one
        // while its link is still readable. The first child needs no patch, because firstChild()
        // reads the vector.
        if (i > 0)
            m_children[i - 1]->m_next = child->m_next;
        std::unique_ptr<ShapeNode> out = std::move(m_children[i]);
        m_children.erase(m_children.begin() + static_cast<ptrdiff_t>(i));
        out->m_parent = nullptr;
        out->m_next = nullptr;
        // The parent is marked, since the child no longer hangs below it.
        markRenderChanged(this);
        return out;
    }
    return nullptr;
}

foundation::SRECT ShapeNode::localBounds() const
{
    // Must come before bounds() is read, so that the union starts from the up-to-date rectangle.
    if (m_graphics)
        m_graphics->updateExactBounds();
    foundation::SRECT bounds = m_graphics ? m_graphics->bounds() : foundation::SRECT::empty();
    for (const NodeShape& shape : m_shapes) {
        foundation::SRECT own = foundation::SRECT::empty();
        for (foundation::SPOINT p : shape.points)
            own.include(p);
        // A stroke reaches half its width out, a miter further: a generous margin.
        int32_t reach = shape.strokeWidth > 0 ? shape.strokeWidth * 2 : 0;
        // A 20-twip stroke reaches 10 twips out and gets a margin of 40. An outline without points
        // stays empty and adds nothing to the union.
        if (!own.isEmpty())
            own = { own.xmin - reach, own.xmax + reach, own.ymin - reach, own.ymax + reach };
        bounds = foundation::rectUnion(bounds, own);
    }
    return bounds;
}

bool ShapeNode::draw(const DrawRequest& request, NodeDrawing& out)
{
    ++drawCount;
    bool drew = m_graphics && drawCommandList(*m_graphics, request, out);
    const ColorTransform* transform = request.hasColourTransform() ? &request.colourTransform : nullptr;
    for (const NodeShape& shape : m_shapes) {
        RColor* fill = out.addFill();
        // 0x80FF0000 gives red 255, green 0, blue 0 and alpha 128.
        fill->setSolid(
            transform, (shape.argb >> 16) & 0xFF, (shape.argb >> 8) & 0xFF, shape.argb & 0xFF, shape.argb >> 24);
        EdgeBuilder& edges = out.edges(shape.fillRule);
        edges.setFill(fill);
        // Tested before the stroke width, so an ellipse is filled even if a width is set; its two
        // points are opposite corners.
        if (shape.ellipse) {
            addEllipse(edges, request, shape.points[0], shape.points[1]);
            continue;
        }
        if (shape.strokeWidth > 0) {
            int32_t width = request.scale9 ? request.scale9->mapThickness(shape.strokeWidth)
                                           : request.matrix.transformThickness(shape.strokeWidth);
            // The stroker divides the miter limit by 256, so this allows miters up to three stroke
            // widths long. The factor is its minimum width: thinner strokes widen to one device
            // pixel.
            Stroker stroker(edges, shape.strokeFlags, 3 * 256, request.factor);
            stroker.begin(width, fill);
            // Written as i + 1 < size because size - 1 would wrap round for an empty list; a
            // single point makes no segment.
            for (size_t i = 0; i + 1 < shape.points.size(); ++i) {
                foundation::CURVE segment;
                segment.setLine(request.map(shape.points[i]), request.map(shape.points[i + 1]));
                stroker.addSegment(segment);
            }
            // Needed even for an open path: segments the stroker held back are outlined here, and
            // the closing join or the caps are added.
            stroker.end();
            continue;
        }
        auto addContour = [&](const std::vector<foundation::SPOINT>& points) {
            std::vector<foundation::SPOINT> mapped;
            for (foundation::SPOINT p : points)
                mapped.push_back(request.map(p));
            edges.addPolygon(mapped.data(), mapped.size());
        };
        addContour(shape.points);
        // These go into the same builder under the same fill, so the fill rule decides whether an
        // inner contour cuts a hole.
        for (const std::vector<foundation::SPOINT>& contour : shape.contours)
            addContour(contour);
    }
    return drew || !m_shapes.empty();
}

void ShapeNode::addEllipse(EdgeBuilder& edges, const DrawRequest& request, foundation::SPOINT a, foundation::SPOINT b)
{
    double cx = (a.x + b.x) / 2.0, cy = (a.y + b.y) / 2.0;
    double rx = (b.x - a.x) / 2.0, ry = (b.y - a.y) / 2.0;
    // Eight quadratic arcs; the control points sit at radius / cos(22.5 degrees).
    const double k = 1.0 / std::cos(3.14159265358979 / 8);
    // Points round to whole twips before mapping. An arc's end and the next arc's start use the
    // same angle and so land on the same point. For corners (0, 0) and (200, 100), the first
    // control point is (200, 71).
    auto at = [&](double angle, double scale) {
        return request.map({ static_cast<int32_t>(std::lround(cx + rx * scale * std::cos(angle))),
            static_cast<int32_t>(std::lround(cy + ry * scale * std::sin(angle))) });
    };
    for (int i = 0; i < 8; ++i) {
        double a0 = i * 3.14159265358979 / 4, a1 = (i + 1) * 3.14159265358979 / 4;
        edges.addCurve(at(a0, 1), at((a0 + a1) / 2, k), at(a1, 1));
    }
}

} // namespace glimt::render
