/*
 * Answers questions about the node tree without painting it: what area a subtree covers, which
 * matrix a node ends up with in pixels, and which node lies under a point. Bounds and hit tests
 * both walk down the tree carrying a concatenated matrix, but hit tests try later siblings first
 * and stop at the first hit. Where a node's cache surface is 3D, both leave the flat matrices for
 * that surface's planeToStage, so their answers rest on the state stored there. A HitNearQuery
 * handed along gathers the nearest outline end point on the side.
 */
#include "render/software/DisplayRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace glimt::render {

namespace {

// The subtree's bounds under its concatenated matrix.
foundation::SRECT subtreeStageBounds(RenderNode* node, const foundation::MATRIX& matrix)
{
    foundation::SRECT window = scrollWindowOf(*node);
    // A scroll window stands for the whole subtree: content outside it is not shown, so the
    // children need no visit.
    if (!window.isEmpty())
        return matrix.transformRect(window);
    foundation::SRECT local = node->localBounds();
    foundation::SRECT bounds = local.isEmpty() ? foundation::SRECT::empty() : matrix.transformRect(local);
    for (RenderNode* child = node->firstChild(); child; child = child->nextSibling()) {
        // A mask's shape is not displayed, so it must not widen the bounds. Visibility is not
        // asked here: hidden children still count.
        if (child->isUsedAsMask())
            continue;
        bounds = foundation::rectUnion(bounds, subtreeStageBounds(child, contentMatrixOf(*child, matrix)));
    }
    return bounds;
}

// All four borders count as inside: a rectangle from 0 to 20 holds both 0 and 20.
bool contains(const foundation::SRECT& r, foundation::SPOINT p)
{
    return !r.isEmpty() && p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

} // namespace

void HitNearQuery::init(foundation::SPOINT at, uint32_t rx, uint32_t ry, const foundation::SRECT& acceptRect)
{
    point = at;
    radiusX = rx;
    radiusY = ry;
    accept = acceptRect;
    // The search starts from the larger radius and a candidate must be strictly nearer to win. Two
    // zero radii therefore turn the search off.
    bestDistance = std::max(rx, ry);
    bestNode = nullptr;
}

// A distance of zero switches the query off: offer() returns at once and hitTestNode() no longer
// grows its bounds. The point, radii and accept rectangle keep their old values until init().
void HitNearQuery::clear()
{
    bestDistance = 0;
    bestNode = nullptr;
}

void HitNearQuery::offer(RenderNode* node, foundation::SPOINT candidate)
{
    // Also reached once a candidate lay on the point itself, since nothing can be nearer.
    if (bestDistance <= 0)
        return;
    // Widened to 64 bits first, as the difference of two 32-bit coordinates may not fit in 32.
    int64_t dx = std::llabs(int64_t(candidate.x) - point.x), dy = std::llabs(int64_t(candidate.y) - point.y);
    if (dx >= bestDistance || dy >= bestDistance)
        return;
    int64_t distance = std::llround(std::sqrt(double(dx * dx + dy * dy)));
    // Equal distances do not replace the best, so the first one offered stays. Offsets of 3 and 4
    // give 5; a later candidate at 5 is turned down.
    if (distance >= bestDistance || !contains(accept, candidate))
        return;
    bestDistance = distance;
    bestNode = node;
    bestPoint = candidate;
}

RenderContext DisplayRenderer::parentContextOf(RenderNode* node) const
{
    // The chain from the node's parent up to the root, then the stage matrix.
    RenderContext context { m_stageMatrix, ColorTransform::identity(), kBlendNormal };
    std::vector<RenderNode*> chain;
    // The root has no chain, so its parent context is the stage matrix alone.
    if (node != m_root) {
        for (RenderNode* up = node->parent(); up; up = up->parent()) {
            chain.push_back(up);
            if (up == m_root)
                break;
        }
    }
    // The chain was gathered from the inside out, while concat() adds a child to its parent's
    // context, so it is applied backwards, root first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        context = context.concat(**it);
    return context;
}

foundation::SRECT DisplayRenderer::concatenatedBounds(RenderNode* node) const
{
    // In perspective the bounds are those of the projection, through the plane of the node or
    // of its nearest 3D ancestor, as the last calc walk placed it.
    // A mask or clip layer in a nested 3D chain was placed at its projection by the calc walk.
    if (RenderNode* parent = node->parent(); parent && (node->isUsedAsMask() || node->clipDepth())) {
        const std::shared_ptr<RenderSurface>& chain = parent->renderState().cacheSurface;
        if (chain && chain->is3D && chain->ownContentOnly) {
            const RenderNodeState& state = node->renderState();
            // deviceBounds counts only while kPlaced is set; a layer that was not placed is
            // reported as empty.
            return (state.flags & RenderNodeState::kPlaced) ? state.deviceBounds : foundation::SRECT::empty();
        }
    }
    std::vector<RenderNode*> inPlane;
    // The search begins at the node itself. inPlane gathers the nodes passed below the plane,
    // innermost first, and stays empty if the node has the 3D surface itself.
    for (RenderNode* up = node; up; up = up->parent()) {
        const std::shared_ptr<RenderSurface>& cache = up->renderState().cacheSurface;
        if (cache && cache->is3D)
            return projectedSubtreeBounds(up, inPlane);
        if (up == m_root)
            break;
        inPlane.push_back(up);
    }
    return subtreeStageBounds(node, concatenatedContext(node).matrix);
}

foundation::SRECT DisplayRenderer::projectedSubtreeBounds(RenderNode* planeNode, const std::vector<RenderNode*>& below) const
{
    const RenderSurface& surface = *planeNode->renderState().cacheSurface;
    foundation::MATRIX matrix {};
    matrix.setIdentity();
    foundation::SRECT local;
    if (!below.empty()) {
        // The nodes between lie flat in the plane: their matrices, outermost first.
        for (auto it = below.rbegin(); it != below.rend(); ++it)
            matrix = contentMatrixOf(**it, matrix);
        // The front of the list is the node that was asked about; its own matrix is already the
        // last one multiplied in.
        local = subtreeStageBounds(below.front(), matrix);
    } else {
        foundation::SRECT own = planeNode->localBounds();
        local = surface.ownContentOnly ? own : subtreeStageBounds(planeNode, matrix);
    }
    // Without content the node has no plane of its own; its children may still show.
    foundation::SRECT bounds = surface.hasPlaneToStage
        ? projectedRectBounds(surface.planeToStage, local, surface.planeNearDepth, CRaster::kMaxCoordinate)
        : foundation::SRECT::empty();
    // The surface already covers everything asked for unless it holds only the node's own content
    // and the node itself was asked about. Just in that case the children are still to be added.
    if (!below.empty() || !surface.ownContentOnly)
        return bounds;
    // Children in planes of their own add their projections.
    for (RenderNode* child = planeNode->firstChild(); child; child = child->nextSibling()) {
        if (!child->isUsedAsMask() && child->renderState().cacheSurface)
            bounds = foundation::rectUnion(bounds, projectedSubtreeBounds(child, {}));
    }
    return bounds;
}

foundation::SRECT DisplayRenderer::pixelBounds(RenderNode* node) const
{
    foundation::SRECT b = concatenatedBounds(node);
    if (b.isEmpty())
        return { 0, 0, 0, 0 };
    int32_t f = antialiasFactor();
    int32_t x = b.xmin / f, y = b.ymin / f;
    // The size is rounded up and depends on the extent alone, so it does not flicker as the node
    // moves. With a factor of 4, an extent from 8 to 17 starts at 2 and is (9 + 3) / 4 = 3 wide.
    int32_t width = static_cast<int32_t>((int64_t(b.xmax) - b.xmin + f - 1) / f);
    int32_t height = static_cast<int32_t>((int64_t(b.ymax) - b.ymin + f - 1) / f);
    return { x, x + width, y, y + height };
}

foundation::MATRIX DisplayRenderer::concatenatedPixelMatrix(RenderNode* node) const
{
    foundation::MATRIX m = concatenatedContext(node).matrix;
    // Takes the antialias factor out again and scales by 20: with a factor of 4 every component,
    // translation included, is multiplied by 5.
    double k = 20.0 / antialiasFactor();
    foundation::MATRIX out {};
    out.setComponents(double(m.tx) * k, double(m.ty) * k, m.getA() * k, m.getB() * k, m.getC() * k, m.getD() * k);
    return out;
}

// Returns true only for a real hit on the drawn shape; a near miss returns false and leaves its
// result in the query. The cheap test of the bounds comes first, because the exact one has to draw
// the node's outline.
bool DisplayRenderer::hitTestNode(RenderNode* node, const RenderContext& context, foundation::SPOINT point, HitNearQuery* near)
{
    foundation::SRECT local = node->localBounds();
    if (local.isEmpty())
        return false;
    foundation::SRECT bounds = context.matrix.transformRect(local);
    bool inside = contains(bounds, point);
    bool nearEnough = false;
    if (!inside && near && near->bestDistance > 0) {
        foundation::SRECT grown { bounds.xmin - int32_t(near->radiusX), bounds.xmax + int32_t(near->radiusX),
            bounds.ymin - int32_t(near->radiusY), bounds.ymax + int32_t(near->radiusY) };
        nearEnough = contains(grown, point);
    }
    if (!inside && !nearEnough)
        return false;
    NodeDrawing drawing;
    // The near query offers the end points of the outline's pieces as they are drawn.
    drawing.setKeepingPieces(near != nullptr);
    DrawRequest request { context.matrix, ColorTransform::identity(), antialiasFactor(), nullptr };
    if (!node->draw(request, drawing) || drawing.isEmpty())
        return false;
    EEdgeList list = drawing.list();
    if (inside && CRaster::hitTestEdges(list, point))
        return true;
    if (near) {
        // The nearest end point of the outline's edges.
        for (REdge* edge = list.edges; edge; edge = edge->next) {
            // Neighbouring edges share end points, so many are offered twice. That changes
            // nothing, as a tie never replaces the best.
            near->offer(node, { edge->x1, edge->y1 });
            near->offer(node, { edge->x2, edge->y2 });
        }
    }
    return false;
}

// Asks whether any shape of a mask or clip layer holds the point. It passes no near query, so such
// shapes never become a near result.
bool DisplayRenderer::subtreeContains(RenderNode* node, const RenderContext& parent, foundation::SPOINT point)
{
    RenderContext context = parent.concat(*node);
    if (hitTestNode(node, context, point, nullptr))
        return true;
    for (RenderNode* child = node->firstChild(); child; child = child->nextSibling()) {
        if (subtreeContains(child, context, point))
            return true;
    }
    return false;
}

RenderNode* DisplayRenderer::hitTestSubtree(
    RenderNode* node, const RenderContext& parent, foundation::SPOINT point, HitNearQuery* near)
{
    if (!node->isVisible() || node->isUsedAsMask())
        return nullptr;
    // The mask is placed by its own ancestors, which may differ from this node's, so its context
    // is built from the root.
    if (RenderNode* mask = node->mask(); mask && mask != node && !subtreeContains(mask, parentContextOf(mask), point))
        return nullptr;
    // While m_hitInPlane is raised the point is already in plane coordinates, and mapping it again
    // would misplace it. Projected nodes take no part in the near search.
    if (const auto& cache = node->renderState().cacheSurface; cache && cache->is3D && !m_hitInPlane)
        return hitTestProjected(node, parent, point);
    RenderContext context = parent.concat(*node);
    // Nothing of a scrolled node is hit outside its window.
    foundation::SRECT window = scrollWindowOf(*node);
    if (!window.isEmpty() && !mappedRectContains(context.matrix, window, point))
        return nullptr;
    // Children lie above their parent's own content, so they are asked first.
    if (RenderNode* hit = hitTestChildren(node->firstChild(), nullptr, context, point, near))
        return hit;
    return hitTestNode(node, context, point, near) ? node : nullptr;
}

RenderNode* DisplayRenderer::hitTestProjected(RenderNode* node, const RenderContext& parent, foundation::SPOINT point)
{
    const RenderSurface& surface = *node->renderState().cacheSurface;
    // Children in planes of their own lie in front of the node's content and map the point
    // themselves.
    if (surface.ownContentOnly) {
        if (RenderNode* hit = hitTestChildren(node->firstChild(), nullptr, parent.concat(*node), point, nullptr))
            return hit;
    }
    double inverse[9];
    if (!surface.hasPlaneToStage || !invertHomography(surface.planeToStage, inverse))
        return nullptr;
    double x = point.x, y = point.y;
    // A w of zero makes u and v infinite or NaN. The negated comparisons below reject both, and
    // their limit keeps the rounded values within int32_t.
    double w = inverse[6] * x + inverse[7] * y + inverse[8];
    double u = (inverse[0] * x + inverse[1] * y + inverse[2]) / w;
    double v = (inverse[3] * x + inverse[4] * y + inverse[5]) / w;
    // The point of the plane must itself lie in front of the eye: behind it, the line of
    // sight meets the plane's mirror image.
    const double* h = surface.planeToStage;
    double depth = h[6] * u + h[7] * v + h[8];
    constexpr double kTwipsLimit = 1 << 30;
    if (!(depth > 0) || !(std::fabs(u) < kTwipsLimit) || !(std::fabs(v) < kTwipsLimit))
        return nullptr;
    // In the plane everything is flat: twips, one to one.
    RenderContext plane { {}, parent.colourTransform, kBlendNormal };
    plane.matrix.setIdentity();
    foundation::SPOINT local { int32_t(std::lround(u)), int32_t(std::lround(v)) };
    RenderNode* hit = nullptr;
    // Raised only around the tests in plane coordinates, and lowered again before returning, or
    // later 3D nodes would be tested as flat.
    ++m_hitInPlane;
    if (!surface.ownContentOnly)
        hit = hitTestChildren(node->firstChild(), nullptr, plane, local, nullptr);
    if (!hit && hitTestNode(node, plane, local, nullptr))
        hit = node;
    --m_hitInPlane;
    return hit;
}

RenderNode* DisplayRenderer::hitTestChildren(
    RenderNode* first, RenderNode* end, const RenderContext& context, foundation::SPOINT point, HitNearQuery* near)
{
    // Front to back: the later sibling lies above. Clip layers hide what they clip where
    // they do not hold the point.
    std::vector<std::pair<RenderNode*, RenderNode*>> order;
    for (RenderNode* node = first; node != end;) {
        if (node->clipDepth()) {
            // Relies on siblings being ordered by depth. A layer with clip depth 5 takes the
            // following siblings up to depth 5, and the first one deeper becomes the end of its
            // range.
            RenderNode* beyond = node->nextSibling();
            while (beyond && beyond->depth() <= node->clipDepth())
                beyond = beyond->nextSibling();
            order.emplace_back(node, beyond);
            node = beyond;
            continue;
        }
        order.emplace_back(node, nullptr);
        node = node->nextSibling();
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        RenderNode* node = it->first;
        if (!node->clipDepth()) {
            if (RenderNode* hit = hitTestSubtree(node, context, point, near))
                return hit;
            continue;
        }
        // The clip layer is only a stencil and is never returned itself. If it misses the point,
        // its whole range is passed over.
        if (!subtreeContains(node, context, point))
            continue;
        if (RenderNode* hit = hitTestChildren(node->nextSibling(), it->second, context, point, near))
            return hit;
    }
    return nullptr;
}

// The query may be filled in even when a node is returned, since nodes tried before the hit may
// have offered their end points.
RenderNode* DisplayRenderer::hitTest(foundation::SPOINT point, HitNearQuery* near)
{
    if (!m_root)
        return nullptr;
    RenderContext stage { m_stageMatrix, ColorTransform::identity(), kBlendNormal };
    return hitTestSubtree(m_root, stage, point, near);
}

} // namespace glimt::render
