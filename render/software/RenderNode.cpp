/*
 * Turns display nodes into what the rasteriser paints: matrices and a scroll window place a node's
 * content, and a drawing gathers fills plus edges grouped by fill rule. A fill is taken first, its
 * edges then go to the builder of their rule, and at the end the drawing chains them into one edge
 * list and one fill list. Clearing a drawing rebuilds its used fills in place for the next one.
 * Separately, change marks set bits on a node and climb through its ancestors, and the nine-cell
 * mapping stretches a shape while its borders keep their size.
 */
#include "render/software/RenderNode.h"

#include "render/software/RenderSurface.h"

#include <algorithm>
#include <cmath>

namespace glimt::render {

// An inverted rectangle comes back as the empty one, so callers need a single isEmpty test.
foundation::SRECT scrollWindowOf(const RenderNode& node)
{
    foundation::SRECT scroll = node.scrollRect();
    if (scroll.isEmpty() || scroll.xmax < scroll.xmin || scroll.ymax < scroll.ymin)
        return foundation::SRECT::empty();
    return scroll;
}

foundation::MATRIX contentMatrixOf(const RenderNode& node, const foundation::MATRIX& parentMatrix)
{
    foundation::MATRIX own = node.matrix();
    foundation::MATRIX parent = parentMatrix;
    foundation::MATRIX matrix = own.concat(parent);
    foundation::SRECT scroll = scrollWindowOf(node);
    if (scroll.isEmpty())
        return matrix;
    // The scroll offset is in the node's own coordinates, so it applies before the node's matrix:
    // with xmin 200, content at x 200 lands on the node's origin.
    foundation::MATRIX offset {};
    offset.setIdentity();
    offset.tx = -scroll.xmin;
    offset.ty = -scroll.ymin;
    return offset.concat(matrix);
}

bool mappedRectContains(const foundation::MATRIX& matrix, const foundation::SRECT& r, foundation::SPOINT p)
{
    // The corners go round the rectangle in order, so consecutive ones form its sides even after
    // rotation or skew.
    foundation::SPOINT corners[4] = { matrix.transformPoint({ r.xmin, r.ymin }), matrix.transformPoint({ r.xmax, r.ymin }),
        matrix.transformPoint({ r.xmax, r.ymax }), matrix.transformPoint({ r.xmin, r.ymax }) };
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const foundation::SPOINT& a = corners[i];
        const foundation::SPOINT& b = corners[(i + 1) % 4];
        int64_t cross = (int64_t(b.x) - a.x) * (int64_t(p.y) - a.y) - (int64_t(b.y) - a.y) * (int64_t(p.x) - a.x);
        int side = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        // Inside means lying on the same side of all four edges. Which side is not fixed, because
        // a mirroring matrix reverses it; a point exactly on an edge line gives 0 and does not
        // decide.
        if (side != 0 && sign != 0 && side != sign)
            return false;
        if (side != 0)
            sign = side;
    }
    return true;
}

NodeDrawing::NodeDrawing() = default;

// The fill stays at its address while the list grows, since the vector holds only pointers;
// clear() resets it.
RColor* NodeDrawing::addFill()
{
    if (m_fillCount == m_fills.size())
        m_fills.push_back(std::make_unique<RColor>());
    RColor* fill = m_fills[m_fillCount].get();
    // The low bits of the order key keep a node's fills in paint order.
    fill->orderKey = static_cast<uint32_t>(std::min<size_t>(m_fillCount, 0xFFFF));
    ++m_fillCount;
    return fill;
}

EdgeBuilder& NodeDrawing::edges(uint8_t fillRule)
{
    // A rule above kNonZero is treated as kNonZero, which keeps the index in range.
    uint8_t rule = fillRule <= kNonZero ? fillRule : kNonZero;
    std::unique_ptr<EdgeBuilder>& builder = m_builders[rule];
    if (!builder) {
        builder = std::make_unique<EdgeBuilder>(nullptr, rule);
        // The setters reach only builders that already exist, so one created later takes the
        // remembered settings here.
        builder->setCollectingOutlines(m_collecting);
        builder->setKeepingPieces(m_keepingPieces);
    }
    return *builder;
}

void NodeDrawing::setCollectingOutlines(bool on)
{
    m_collecting = on;
    for (auto& builder : m_builders) {
        if (builder)
            builder->setCollectingOutlines(on);
    }
}

void NodeDrawing::setKeepingPieces(bool on)
{
    m_keepingPieces = on;
    for (auto& builder : m_builders) {
        if (builder)
            builder->setKeepingPieces(on);
    }
}

// Relinks the fills on each call, then joins the builders' edge lists in rule order. With fills
// but no edges, the edge head is null.
EEdgeList NodeDrawing::list()
{
    for (size_t i = 0; i < m_fillCount; ++i)
        m_fills[i]->next = i + 1 < m_fillCount ? m_fills[i + 1].get() : nullptr;
    RColor* fills = m_fillCount ? m_fills.front().get() : nullptr;
    REdge* head = nullptr;
    REdge* tail = nullptr;
    for (auto& builder : m_builders) {
        if (!builder || builder->edgeCount() == 0)
            continue;
        EEdgeList part = builder->list(fills);
        if (!part.edges)
            continue;
        if (tail)
            tail->next = part.edges;
        else
            head = part.edges;
        tail = part.edges;
        while (tail->next)
            tail = tail->next;
    }
    return { head, fills };
}

void NodeDrawing::clear()
{
    for (auto& builder : m_builders) {
        if (builder)
            builder->clear();
    }
    // The fills the drawing used are made afresh in place for the next drawing (one drawn
    // again every frame allocates none); fills it left unused are let go.
    m_fills.resize(m_fillCount);
    for (std::unique_ptr<RColor>& fill : m_fills) {
        // RColor cannot be assigned, so it is destroyed and constructed again at the same address.
        // This must follow the resize, which relies on the old count.
        std::destroy_at(fill.get());
        std::construct_at(fill.get());
    }
    m_fillCount = 0;
    m_held.clear();
}

RenderNodeState::RenderNodeState() = default;
RenderNodeState::~RenderNodeState() = default;

void RenderNodeState::freeCache()
{
    drawing.clear();
    drawingBuilt = false;
}

namespace {

void markAncestors(RenderNode* node)
{
    for (RenderNode* up = node->parent(); up; up = up->parent()) {
        RenderNodeState& state = up->renderState();
        // Stopping early relies on an invariant: a marked ancestor has its own ancestors marked
        // too. Clearing the bit on a parent but not on its child would keep later changes from
        // reaching the root.
        if (state.flags & RenderNodeState::kDescendantChanged)
            break;
        state.flags |= RenderNodeState::kDescendantChanged;
    }
}

} // namespace

void markRenderChanged(RenderNode* node)
{
    if (!node)
        return;
    node->renderState().flags |= RenderNodeState::kChanged | RenderNodeState::kChangedSinceReport;
    markAncestors(node);
}

// Has its own bit, apart from kChanged, so a move can be told from a change of content; bits add
// up until something clears them.
void markRenderMoved(RenderNode* node)
{
    if (!node)
        return;
    node->renderState().flags |= RenderNodeState::kMoved | RenderNodeState::kChangedSinceReport;
    markAncestors(node);
}

void markRenderScrolled(RenderNode* node)
{
    if (!node)
        return;
    node->renderState().flags |= RenderNodeState::kScrolled | RenderNodeState::kChangedSinceReport;
    markAncestors(node);
}

foundation::SPOINT Scale9Mapping::mapPoint(foundation::SPOINT point) const
{
    foundation::SPOINT local = inner ? inner->transformPoint(point) : point;
    // Cells are half-open: x equal to grid.xmin falls in the middle column, x equal to grid.xmax
    // in the last. Points beyond the bounds use the nearest outer cell.
    int column = local.x < grid.xmin ? 0 : local.x < grid.xmax ? 1 : 2;
    int row = local.y < grid.ymin ? 0 : local.y < grid.ymax ? 1 : 2;
    return whole.transformPoint(cells[row * 3 + column].transformPoint(local));
}

namespace {

// The inner grid lines of one axis: borders keep their size unless they meet, then they
// shrink together in proportion.
void scale9Lines(int32_t from, int32_t to, int32_t low, int32_t high, int32_t lines[4])
{
    lines[0] = from;
    lines[3] = to;
    if (int64_t(from) + low < int64_t(to) - high) {
        lines[1] = from + low;
        lines[2] = to - high;
        return;
    }
    // Example: from 0 to 30 with borders 20 and 30 gives ratio 38551, so both inner lines land on
    // 12 and the middle has no width. The 1 added to the divisor keeps it above zero for borders
    // of zero or more.
    int64_t ratio = to == from ? 0 : ((int64_t(to) - from) * 65536 * 2 / (int64_t(low) + high + 1) + 1) / 2;
    lines[1] = static_cast<int32_t>(from + ((low * ratio + 0x8000) >> 16));
    lines[2] = static_cast<int32_t>(to - ((high * ratio + 0x8000) >> 16));
}

} // namespace

// Returns false, leaving out untouched, unless the node's matrix is a positive scale and the grid
// lies strictly inside the bounds.
bool buildScale9Mapping(
    Scale9Mapping& out, const foundation::SRECT& grid, const foundation::SRECT& bounds, const foundation::MATRIX& nodeMatrix, const foundation::MATRIX& parentMatrix)
{
    if (grid.isEmpty() || grid.xmax <= grid.xmin || grid.ymax <= grid.ymin || bounds.isEmpty())
        return false;
    if (!nodeMatrix.isPositiveScaleOnly())
        return false;
    int32_t left = grid.xmin - bounds.xmin, right = bounds.xmax - grid.xmax;
    int32_t top = grid.ymin - bounds.ymin, bottom = bounds.ymax - grid.ymax;
    if (left <= 0 || right <= 0 || top <= 0 || bottom <= 0)
        return false;
    // The cells carry only the scale; the translation goes into out.whole, and leaving it here
    // would apply it twice.
    foundation::MATRIX linear = nodeMatrix;
    linear.tx = 0;
    linear.ty = 0;
    foundation::SPOINT p0 = linear.transformPoint({ bounds.xmin, bounds.ymin });
    foundation::SPOINT p1 = linear.transformPoint({ bounds.xmax, bounds.ymax });
    int32_t columns[4], rows[4];
    scale9Lines(p0.x, p1.x, left, right, columns);
    scale9Lines(p0.y, p1.y, top, bottom, rows);
    int32_t sourceColumns[4] = { bounds.xmin, grid.xmin, grid.xmax, bounds.xmax };
    int32_t sourceRows[4] = { bounds.ymin, grid.ymin, grid.ymax, bounds.ymax };
    out.grid = grid;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            foundation::SRECT source { sourceColumns[column], sourceColumns[column + 1], sourceRows[row], sourceRows[row + 1] };
            foundation::SRECT destination { columns[column], columns[column + 1], rows[row], rows[row + 1] };
            out.sourceCells[row * 3 + column] = source;
            out.cells[row * 3 + column] = foundation::MATRIX::mapRectToRect(source, destination, nullptr);
        }
    }
    foundation::MATRIX translation {};
    translation.setIdentity();
    translation.tx = nodeMatrix.tx;
    translation.ty = nodeMatrix.ty;
    foundation::MATRIX parent = parentMatrix;
    out.whole = translation.concat(parent);
    foundation::MATRIX node = nodeMatrix;
    parent = parentMatrix;
    out.nodeMatrix = node.concat(parent);
    return true;
}

// The failing checks on size and matrix come before a fill is added, so they leave the drawing as
// it was.
bool drawBitmapRectangle(const DrawRequest& request, bitmap::SBitmapCore* bitmap, int32_t width, int32_t height,
    bool smoothing, PixelSnapping snapping, NodeDrawing& out)
{
    if (!bitmap || width <= 0 || height <= 0)
        return false;
    // Bitmap pixels to device pixels: 20 twips a pixel, the node's matrix (twips to
    // sub-pixels), then sub-pixels to pixels.
    const foundation::MATRIX& m = request.matrix;
    double factor = std::max(request.factor, 1);
    double a = m.getA() * 20.0 / factor, b = m.getB() * 20.0 / factor;
    double c = m.getC() * 20.0 / factor, d = m.getD() * 20.0 / factor;
    double tx = m.tx / factor, ty = m.ty / factor;
    // At its own size when the scales are within 10 / 65536 of one pixel per pixel, unrotated:
    // a matrix made of floats rarely gives exactly 1.
    constexpr double kNear = 0.000152587890625 * 20;
    // The tolerance works out at about 0.00305, so a scale of 1.003 counts as unscaled and 1.004
    // does not.
    bool unscaled = std::fabs(a - 1) <= kNear && b == 0 && c == 0 && std::fabs(d - 1) <= kNear;
    if (snapping == PixelSnapping::Always || (snapping == PixelSnapping::Auto && unscaled)) {
        // Only the origin is rounded, halves upwards. The inverse and the corners are both derived
        // from it afterwards, so texels and outline shift together.
        tx = std::floor(tx + 0.5);
        ty = std::floor(ty + 0.5);
    }
    double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det))
        return false;
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    double terms[6] = { ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty) };
    int32_t fixed[6];
    for (int i = 0; i < 6; i++) {
        double v = std::nearbyint(terms[i] * 65536.0);
        // 16.16 holds magnitudes below about 32768, so a bitmap shrunk 40000 times is refused
        // rather than wrapped. At double size the inverse scale is 0.5, stored as 32768.
        if (!std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0)
            return false;
        fixed[i] = int32_t(v);
    }
    foundation::MATRIX inverse {};
    inverse.fixed = { fixed[0], fixed[1], fixed[2], fixed[3] };
    inverse.tx = fixed[4];
    inverse.ty = fixed[5];
    inverse.format = foundation::MATRIX::fixedFormat;

    RColor* fill = out.addFill();
    fill->setBitmap(request.hasColourTransform() ? &request.colourTransform : nullptr, bitmap, {}, inverse,
        kBitmapClipped, smoothing);
    // The rectangle's corners in sub-pixels, placed as the pixels are.
    auto corner = [&](double x, double y) {
        return foundation::SPOINT { int32_t(std::lrint((a * x + c * y + tx) * factor)),
            int32_t(std::lrint((b * x + d * y + ty) * factor)) };
    };
    foundation::SPOINT corners[4]
        = { corner(0, 0), corner(width, 0), corner(width, height), corner(0, height) };
    EdgeBuilder& edges = out.edges(kEvenOdd);
    // The builder is shared by the drawing's even-odd fills, so the fill is set before the polygon
    // is added.
    edges.setFill(fill);
    return edges.addPolygon(corners, 4);
}


} // namespace glimt::render
