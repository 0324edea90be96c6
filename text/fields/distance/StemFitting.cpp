// Stem fitting of ideographic glyphs: straight horizontal and vertical edges of an outline in
// bitmap pixels are paired into stems, each stem gets a pixel while neighbouring stems are kept
// apart, stem edges move so that the first edge of each stem lies on a pixel boundary, thin
// stems widen, and every other point is interpolated between the fitted ones.

#include "text/fields/distance/GlyphRasterizer.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace textfields::distance {

namespace {

// In pixels: how far an edge's ends may differ and still count as straight, and how far apart two
// edges may lie and still merge.
constexpr float kStraightTolerance = 0.125f;
// The widest stem in pixels per normalised unit (a float constant just under a tenth).
constexpr float kStemWidthPerUnit = 0.0999908447265625f;
// Turns with a cross product smaller than this count as collinear.
constexpr float kOrientationEpsilon = 1.0f / 1024.0f;
// Size of the neighbour array in Stem; findNeighbours stops when it is full.
constexpr int32_t kMaxNeighbours = 4;
// The flags are separate bits, so a point can be fitted on one axis and still wait for the other.
constexpr uint8_t kOffCurve = 1;
constexpr uint8_t kFittedX = 2;
constexpr uint8_t kFittedY = 4;
// Larger outlines are not fitted: no glyph has that many segments.
constexpr int32_t kMaxFittedSegments = 9418787;
// Points this far outside any bitmap (or not numbers) leave the outline unfitted.
constexpr float kCoordinateLimit = 1.0e6f;

// A NaN fails both comparisons and is refused too.
bool isDrawable(float v)
{
    return v > -kCoordinateLimit && v < kCoordinateLimit;
}

// A point of the ring that its contour forms. previous and next index the point list, and segment
// indexes the caller's array for writing back. The fitted position starts equal to the unfitted
// one, so a point that nothing moves keeps its place.
struct FitPoint {
    float x, y; // unfitted
    float fx, fy; // fitted
    uint8_t flags;
    int32_t contour;
    int32_t previous, next;
    int32_t segment;
};

// The points from first to first + count - 1 belong to it. parent is its own index for an
// outermost contour. Edges are filed only under the outermost contour, so an outer edge can pair
// with the edge of a hole.
struct Contour {
    float xMin, xMax, yMin, yMax;
    float area;
    int32_t first { -1 };
    int32_t count { 0 };
    int32_t parent { 0 };
    std::vector<int32_t> edges[2]; // horizontal, vertical
    std::vector<int32_t> merged[2];
};

// direction is 1 when the coordinate along the edge grows from a to b. The merged values describe
// a whole chain and are valid only at its head. The links are edge indices, with -1 for none.
struct Edge {
    int32_t direction;
    bool visited { false };
    float lo, hi; // extent along the edge
    float mergedLo, mergedHi;
    float positionLo, positionHi; // across the edge
    float mergedPositionLo, mergedPositionHi;
    int32_t a, b; // points
    int32_t nextMerged { -1 }; // the chain of edges merged into this one
    int32_t partner { -1 };
    int32_t backPartner { -1 };
};

// center is the position of the stem's starting edge, not its middle, and width reaches from there
// to the partner edge. target is the pixel given to it and alternative the lower choice, if there
// is one. movable means it may drop by itself, free that it may drop if the stems below it give
// way as well.
struct Stem {
    float width, center;
    float lo, hi;
    int32_t target, alternative;
    bool movable { false };
    bool free { false };
    int32_t neighbourCount { 0 };
    int32_t neighbours[kMaxNeighbours] {};
    int32_t edge;
};

// Good for a single run: the points, contours and edges gathered are not cleared.
class StemFitter {
public:
    StemFitter(OutlineSegment* segments, int32_t count, float pixelsPerUnit)
        : m_segments(segments)
        , m_count(count)
        , m_pixelsPerUnit(pixelsPerUnit)
    {
    }

    // Each step uses the results of the one before it. Both axes read only unfitted coordinates,
    // so fitting y first does not influence x. The caller's segments are written only at the end,
    // so a failure leaves them as they were.
    bool run()
    {
        if (!buildRings())
            return false;
        findOrientation();
        nestContours();
        for (int axis = 0; axis < 2; ++axis) {
            findEdges(axis);
            mergeEdges(axis);
            pairEdges(axis);
            std::vector<Stem> stems = makeStems(axis);
            findNeighbours(stems);
            resolveCollisions(stems);
            snap(stems, axis);
            interpolate(axis);
        }
        writeBack();
        return true;
    }

private:
    // Axis 0 deals with horizontal edges, whose position is a y value; axis 1 deals with vertical
    // edges, positioned by x. along gives the other coordinate.
    float coordinate(int32_t point, int axis) const { return axis == 0 ? m_points[point].y : m_points[point].x; }
    float along(int32_t point, int axis) const { return axis == 0 ? m_points[point].x : m_points[point].y; }

    // Appends to the last contour, which has to exist, and grows its box. Control points count
    // towards the box as well.
    bool addPoint(float x, float y, uint8_t flags, int32_t segment)
    {
        if (!isDrawable(x) || !isDrawable(y))
            return false;
        Contour& contour = m_contours.back();
        int32_t index = static_cast<int32_t>(m_points.size());
        // The point links to itself until closeContour builds the ring.
        m_points.push_back({ x, y, x, y, flags, static_cast<int32_t>(m_contours.size() - 1), index, index, segment });
        if (contour.count == 0) {
            contour.first = index;
            contour.xMin = contour.xMax = x;
            contour.yMin = contour.yMax = y;
        } else {
            contour.xMin = std::min(contour.xMin, x);
            contour.xMax = std::max(contour.xMax, x);
            contour.yMin = std::min(contour.yMin, y);
            contour.yMax = std::max(contour.yMax, y);
        }
        ++contour.count;
        return true;
    }

    // Closes the last contour into a ring; a closing point that repeats the first is dropped
    // and remembered, so that its segment receives the first point's fitted position.
    void closeContour()
    {
        if (m_contours.empty())
            return;
        Contour& contour = m_contours.back();
        const FitPoint& first = m_points[static_cast<size_t>(contour.first)];
        const FitPoint& last = m_points.back();
        // Only an exact repeat on the curve is dropped. A square drawn with a move and four lines
        // has five points here and keeps four.
        if (contour.count > 1 && !(last.flags & kOffCurve) && last.x == first.x && last.y == first.y) {
            m_closingSegments.push_back({ last.segment, contour.first });
            m_points.pop_back();
            --contour.count;
        }
        // The remainder wraps the ends: with four points the first one's previous is the fourth,
        // and the fourth one's next is the first.
        for (int32_t k = 0; k < contour.count; ++k) {
            int32_t index = contour.first + k;
            m_points[static_cast<size_t>(index)].previous = contour.first + (k + contour.count - 1) % contour.count;
            m_points[static_cast<size_t>(index)].next = contour.first + (k + 1) % contour.count;
        }
        // The area of the box, not of the shape; it serves only to order contours for nesting.
        contour.area = (contour.xMax - contour.xMin) * (contour.yMax - contour.yMin);
    }

    // Builds one ring for each move segment. Requiring a move at the start guarantees that
    // addPoint has a contour to append to.
    bool buildRings()
    {
        if (m_count <= 0 || m_count > kMaxFittedSegments || m_segments[0].kind != SegmentMove)
            return false;
        for (int32_t i = 0; i < m_count; ++i) {
            const OutlineSegment& s = m_segments[i];
            if (s.kind == SegmentMove) {
                closeContour();
                m_contours.emplace_back();
                if (!addPoint(s.x, s.y, 0, i))
                    return false;
                continue;
            }
            // The control point goes in before the end point, so that the ring follows the order
            // of the outline.
            if (s.kind == SegmentCurve && !addPoint(s.cx, s.cy, kOffCurve, i))
                return false;
            if (!addPoint(s.x, s.y, 0, i))
                return false;
        }
        closeContour();
        // A last contour of a single point, such as a trailing move, has no edges and is removed.
        if (m_contours.size() > 1 && m_contours.back().count == 1) {
            m_points.pop_back();
            m_contours.pop_back();
        }
        return !m_points.empty();
    }

    // Takes the point with the smallest y, where the outline must turn the outer way, and reads
    // the drawing direction from that turn. For a square with previous point (0, 1), lowest point
    // (0, 0) and next point (1, 0) the cross product is -1, giving 0: counter-clockwise with y
    // upwards. Clockwise gives 1.
    void findOrientation()
    {
        size_t top = 0;
        for (size_t i = 1; i < m_points.size(); ++i) {
            if (m_points[i].y < m_points[top].y)
                top = i;
        }
        const FitPoint& p = m_points[top];
        const FitPoint& q = m_points[static_cast<size_t>(p.previous)];
        const FitPoint& r = m_points[static_cast<size_t>(p.next)];
        float cross = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
        if (cross > kOrientationEpsilon)
            m_orientation = 1;
        else if (cross < -kOrientationEpsilon)
            m_orientation = 0;
        else
            m_orientation = q.x < r.x ? 0 : 1;
    }

    // Finds the outermost contour around each one by comparing boxes, not shapes.
    void nestContours()
    {
        size_t n = m_contours.size();
        m_order.resize(n);
        for (size_t i = 0; i < n; ++i)
            m_order[i] = static_cast<int32_t>(i);
        // A selection sort of the indices, smallest area first.
        for (size_t i = 0; i < n; ++i) {
            size_t smallest = i;
            for (size_t j = i + 1; j < n; ++j) {
                if (m_contours[static_cast<size_t>(m_order[j])].area < m_contours[static_cast<size_t>(m_order[smallest])].area)
                    smallest = j;
            }
            std::swap(m_order[i], m_order[smallest]);
        }
        // Searching upwards in area makes the first box that contains this one the tightest. A
        // contour that finds none stays its own parent.
        for (size_t i = 0; i < n; ++i) {
            Contour& inner = m_contours[static_cast<size_t>(m_order[i])];
            inner.parent = m_order[i];
            for (size_t j = i + 1; j < n; ++j) {
                const Contour& outer = m_contours[static_cast<size_t>(m_order[j])];
                if (inner.xMin >= outer.xMin && inner.xMax <= outer.xMax && inner.yMin >= outer.yMin && inner.yMax <= outer.yMax) {
                    inner.parent = m_order[j];
                    break;
                }
            }
        }
        // Parents are later in area order, so chains end; each is followed to its top.
        for (Contour& contour : m_contours) {
            // A dot inside a hole inside a ring first has the hole as parent; following the chain
            // gives all of them the ring.
            int32_t top = contour.parent;
            while (m_contours[static_cast<size_t>(top)].parent != top)
                top = m_contours[static_cast<size_t>(top)].parent;
            contour.parent = top;
        }
    }

    // Collects the straight edges of one axis. Edge indices continue from one axis to the next,
    // because both share one list.
    void findEdges(int axis)
    {
        for (size_t i = 0; i < m_points.size(); ++i) {
            const FitPoint& a = m_points[i];
            const FitPoint& b = m_points[static_cast<size_t>(a.next)];
            // An edge touching a control point is part of a curve, and a ring of one point has no
            // edge.
            if ((a.flags & kOffCurve) || (b.flags & kOffCurve) || a.next == static_cast<int32_t>(i))
                continue;
            float dy = std::fabs(a.y - b.y);
            float dx = std::fabs(a.x - b.x);
            // An edge shorter than the tolerance both ways counts as horizontal only, so no edge
            // is used on both axes.
            bool horizontal = dy < kStraightTolerance;
            bool vertical = !horizontal && dx < kStraightTolerance;
            if ((axis == 0 && !horizontal) || (axis == 1 && !vertical))
                continue;
            int32_t ia = static_cast<int32_t>(i);
            Edge edge;
            edge.a = ia;
            edge.b = a.next;
            edge.direction = along(ia, axis) < along(a.next, axis) ? 1 : 0;
            edge.lo = edge.mergedLo = std::min(along(ia, axis), along(a.next, axis));
            edge.hi = edge.mergedHi = std::max(along(ia, axis), along(a.next, axis));
            edge.positionLo = edge.mergedPositionLo = std::min(coordinate(ia, axis), coordinate(a.next, axis));
            edge.positionHi = edge.mergedPositionHi = std::max(coordinate(ia, axis), coordinate(a.next, axis));
            // The size before the push_back is the index the new edge is about to get.
            m_contours[static_cast<size_t>(m_contours[static_cast<size_t>(a.contour)].parent)].edges[axis].push_back(
                static_cast<int32_t>(m_edges.size()));
            m_edges.push_back(edge);
        }
    }

    // Joins edges that run the same way at nearly the same position, such as the pieces of a bar
    // interrupted by a crossing stroke, so that they are fitted as one.
    void mergeEdges(int axis)
    {
        for (Contour& contour : m_contours) {
            std::vector<int32_t>& list = contour.edges[axis];
            for (size_t i = 0; i < list.size(); ++i) {
                Edge& e = m_edges[static_cast<size_t>(list[i])];
                if (e.visited)
                    continue;
                e.visited = true;
                int32_t tail = list[i];
                for (size_t j = i + 1; j < list.size(); ++j) {
                    Edge& f = m_edges[static_cast<size_t>(list[j])];
                    // Compared with the head of the chain, not its last member, so that small
                    // differences cannot add up along the chain.
                    if (f.visited || f.direction != e.direction || std::fabs(coordinate(f.a, axis) - coordinate(e.a, axis)) > kStraightTolerance)
                        continue;
                    f.visited = true;
                    m_edges[static_cast<size_t>(tail)].nextMerged = list[j];
                    tail = list[j];
                    // The extent may span gaps: edges over 0 to 10 and 30 to 40 merge into 0 to
                    // 40.
                    e.mergedLo = std::min(e.mergedLo, f.lo);
                    e.mergedHi = std::max(e.mergedHi, f.hi);
                    e.mergedPositionLo = std::min(e.mergedPositionLo, f.positionLo);
                    e.mergedPositionHi = std::max(e.mergedPositionHi, f.positionHi);
                }
                // Only heads are listed, so the later steps meet each chain once.
                contour.merged[axis].push_back(list[i]);
            }
        }
    }

    // Gives each starting edge the nearest opposite edge at a greater coordinate that is close
    // enough and runs alongside it.
    void pairEdges(int axis)
    {
        // At 30 pixels per unit a stem can be just under 3 pixels wide.
        float limit = m_pixelsPerUnit * kStemWidthPerUnit;
        // Horizontal stems start at edges against the outline's orientation, vertical ones at
        // edges along it.
        int32_t startDirection = axis == 0 ? 1 - m_orientation : m_orientation;
        for (Contour& contour : m_contours) {
            const std::vector<int32_t>& list = contour.merged[axis];
            for (int32_t ei : list) {
                Edge& e = m_edges[static_cast<size_t>(ei)];
                // In a counter-clockwise square (orientation 0) the bottom edge runs right with
                // direction 1 and the left edge runs down with direction 0. These are the starting
                // edges of the two axes, so the partner lies above or to the right.
                if (e.direction != startDirection)
                    continue;
                int32_t best = -1;
                float bestDistance = 0;
                for (int32_t fi : list) {
                    const Edge& f = m_edges[static_cast<size_t>(fi)];
                    if (f.direction == e.direction)
                        continue;
                    float d = coordinate(f.a, axis) - coordinate(e.a, axis);
                    if (!(d > 0 && d <= limit) || (best >= 0 && d > bestDistance))
                        continue;
                    // The shared length has to be at least 1/32 of the longer edge: 2 pixels for
                    // one of 64.
                    float overlap = std::min(e.mergedHi, f.mergedHi) - std::max(e.mergedLo, f.mergedLo);
                    float longer = std::max(e.mergedHi - e.mergedLo, f.mergedHi - f.mergedLo);
                    if (overlap < longer / 32)
                        continue;
                    best = fi;
                    bestDistance = d;
                }
                if (best < 0)
                    continue;
                Edge& f = m_edges[static_cast<size_t>(best)];
                // When two starting edges want the same partner, the nearer one gets it. The loser
                // ends up without a stem, since it does not try its next best choice.
                if (f.backPartner >= 0) {
                    Edge& g = m_edges[static_cast<size_t>(f.backPartner)];
                    if (coordinate(e.a, axis) < coordinate(g.a, axis))
                        continue;
                    g.partner = -1;
                }
                e.partner = best;
                f.backPartner = ei;
            }
        }
    }

    // Makes one stem of each pair, ordered by the position of the starting edge.
    std::vector<Stem> makeStems(int axis)
    {
        std::vector<Stem> stems;
        for (const Contour& contour : m_contours) {
            for (int32_t ei : contour.merged[axis]) {
                const Edge& e = m_edges[static_cast<size_t>(ei)];
                if (e.partner < 0)
                    continue;
                const Edge& f = m_edges[static_cast<size_t>(e.partner)];
                Stem stem;
                stem.center = (e.mergedPositionLo + e.mergedPositionHi) / 2;
                stem.width = (f.mergedPositionLo + f.mergedPositionHi) / 2 - stem.center;
                stem.lo = std::min(e.mergedLo, f.mergedLo);
                stem.hi = std::max(e.mergedHi, f.mergedHi);
                // A centre of 5.3 gets target 5 and alternative 4. A centre of 5.7 gets 5 for
                // both, which means it has no lower choice.
                stem.target = static_cast<int32_t>(stem.center);
                stem.alternative = stem.center < static_cast<float>(stem.target) + 0.5f ? stem.target - 1 : stem.target;
                stem.edge = ei;
                stems.push_back(stem);
            }
        }
        // Neighbours are stored as indices into this order, so sorting has to come before
        // findNeighbours.
        std::stable_sort(stems.begin(), stems.end(), [](const Stem& a, const Stem& b) { return a.center < b.center; });
        return stems;
    }

    // Stems sharing less than 0.2 pixel of length do not count: 0 to 10 and 9.9 to 20 are apart.
    static bool overlapsAlong(const Stem& a, const Stem& b) { return !(a.hi - 0.2f < b.lo || b.hi - 0.2f < a.lo); }

    // Lists for each stem the stems directly below it that it could collide with; neighbours
    // therefore have smaller indices.
    void findNeighbours(std::vector<Stem>& stems)
    {
        for (size_t i = 1; i < stems.size(); ++i) {
            Stem& s = stems[i];
            for (size_t j = i; j-- > 0;) {
                const Stem& candidate = stems[j];
                // Targets do not decrease in sorted order, so everything further down is out of
                // reach as well.
                if (candidate.target < s.target - 3)
                    break;
                if (!overlapsAlong(s, candidate))
                    continue;
                // A stem hidden behind a nearer neighbour is left out, since the nearer one
                // already deals with it.
                bool shadowed = false;
                for (int32_t k = 0; k < s.neighbourCount; ++k)
                    shadowed = shadowed || overlapsAlong(stems[static_cast<size_t>(s.neighbours[k])], candidate);
                if (shadowed)
                    continue;
                s.neighbours[s.neighbourCount++] = static_cast<int32_t>(j);
                if (s.neighbourCount == kMaxNeighbours)
                    break;
            }
        }
    }

    // Makes the lower choice final; with both flags cleared the stem is not lowered again.
    static void settle(Stem& stem)
    {
        stem.target = stem.alternative;
        stem.movable = false;
        stem.free = false;
    }

    // Lowers a stem and then, breadth first, every free stem that it rests on. Settling clears
    // free, so each stem enters the queue at most once and the loop ends.
    void pushDown(std::vector<Stem>& stems, int32_t first)
    {
        std::deque<int32_t> work { first };
        settle(stems[static_cast<size_t>(first)]);
        while (!work.empty()) {
            const Stem& pushed = stems[static_cast<size_t>(work.front())];
            work.pop_front();
            for (int32_t k = 0; k < pushed.neighbourCount; ++k) {
                Stem& n = stems[static_cast<size_t>(pushed.neighbours[k])];
                if (!n.free)
                    continue;
                settle(n);
                work.push_back(pushed.neighbours[k]);
            }
        }
    }

    // Works upwards, trying to leave an empty pixel between neighbouring stems. Centres 4.4 and
    // 5.6 start at pixels 4 and 5; the lower stem is movable and drops to 3, which leaves pixel 4
    // empty.
    void resolveCollisions(std::vector<Stem>& stems)
    {
        for (Stem& s : stems) {
            s.free = true;
            if (s.neighbourCount == 0) {
                s.movable = s.alternative < s.target;
                continue;
            }
            for (int32_t k = 0; k < s.neighbourCount; ++k) {
                Stem& n = stems[static_cast<size_t>(s.neighbours[k])];
                // Only a neighbour exactly one pixel below leaves no gap. It is lowered alone if
                // possible, otherwise with the stems under it; failing both, this stem moves up if
                // it has no lower choice.
                if (n.target != s.target - 1)
                    continue;
                if (n.movable)
                    settle(n);
                else if (n.free)
                    pushDown(stems, s.neighbours[k]);
                else if (s.target == s.alternative)
                    s.target += 1;
            }
            // Searched only after the loop above, which may have changed the neighbours' targets.
            const Stem* highest = nullptr;
            for (int32_t k = 0; k < s.neighbourCount; ++k) {
                const Stem& n = stems[static_cast<size_t>(s.neighbours[k])];
                if (!highest || n.target > highest->target)
                    highest = &n;
                // The stem stays free only if every neighbour can still drop and their
                // alternatives would leave a gap too.
                if (!n.free || n.alternative >= s.alternative - 1)
                    s.free = false;
            }
            // With still no gap, the stem joins its highest neighbour on the same pixel and stays
            // there.
            if (s.target == highest->target + 1) {
                s.target = highest->target;
                s.movable = false;
                s.free = false;
            } else {
                // Dropping alone has to leave an empty pixel: with the highest neighbour at 3, an
                // alternative of 5 qualifies and 4 does not.
                s.movable = s.alternative < s.target && s.alternative > highest->target + 1;
            }
        }
    }

    // Moves both ends of each edge in a chain by one offset, which preserves any slight slant and
    // marks the points as fixed on this axis.
    void moveChain(int32_t edge, float offset, int axis)
    {
        uint8_t fittedFlag = axis == 0 ? kFittedY : kFittedX;
        for (int32_t ei = edge; ei >= 0; ei = m_edges[static_cast<size_t>(ei)].nextMerged) {
            const Edge& e = m_edges[static_cast<size_t>(ei)];
            for (int32_t pi : { e.a, e.b }) {
                FitPoint& p = m_points[static_cast<size_t>(pi)];
                // The first move wins, so a point shared by two edges is not shifted twice.
                if (p.flags & fittedFlag)
                    continue;
                if (axis == 0)
                    p.fy = p.y + offset;
                else
                    p.fx = p.x + offset;
                p.flags |= fittedFlag;
            }
        }
    }

    void snap(const std::vector<Stem>& stems, int axis)
    {
        // Controls how far thin stems widen: 0 up to 14 pixels per unit, rising to 1 from 30
        // upwards.
        float t = std::clamp(m_pixelsPerUnit * 0.0625f - 0.875f, 0.0f, 1.0f);
        for (const Stem& s : stems) {
            // Samples lie at whole coordinates, so the boundary between two of them is at a half.
            // A centre of 5.3 with target 5 moves by 0.2, and with target 4 by -0.8.
            float offset = static_cast<float>(s.target) + 0.5f - s.center;
            moveChain(s.edge, offset, axis);
            float w1 = std::max(s.width, 0.5f);
            // A width of 0.4 is first raised to 0.5; at 22 pixels per unit t is 0.5 and the result
            // is 0.75. Widths of 1 or more stay as they are.
            float w2 = w1 >= 1 ? w1 : t + (1 - t) * w1;
            // The partner moves by the same offset plus the growth in width, so only the second
            // edge spreads outwards.
            moveChain(m_edges[static_cast<size_t>(s.edge)].partner, offset + (w2 - s.width), axis);
        }
    }

    // Moves the points between fitted ones along each ring. They are not flagged as fitted, so
    // they do not become anchors for others.
    void interpolate(int axis)
    {
        uint8_t fittedFlag = axis == 0 ? kFittedY : kFittedX;
        auto unfitted = [&](const FitPoint& p) { return axis == 0 ? p.y : p.x; };
        auto fitted = [&](FitPoint& p) -> float& { return axis == 0 ? p.fy : p.fx; };
        for (const Contour& contour : m_contours) {
            int32_t firstFitted = -1;
            for (int32_t k = 0; k < contour.count && firstFitted < 0; ++k) {
                if (m_points[static_cast<size_t>(contour.first + k)].flags & fittedFlag)
                    firstFitted = contour.first + k;
            }
            // A contour without a fitted point keeps its unfitted positions on this axis.
            if (firstFitted < 0)
                continue;
            int32_t from = firstFitted;
            do {
                // With a single fitted point the walk comes back to it, so both anchors are the
                // same and the whole contour shifts with it.
                int32_t to = m_points[static_cast<size_t>(from)].next;
                while (!(m_points[static_cast<size_t>(to)].flags & fittedFlag))
                    to = m_points[static_cast<size_t>(to)].next;
                FitPoint& f1 = m_points[static_cast<size_t>(from)];
                FitPoint& f2 = m_points[static_cast<size_t>(to)];
                float a1 = unfitted(f1), a2 = unfitted(f2), b1 = fitted(f1), b2 = fitted(f2);
                for (int32_t pi = f1.next; pi != to; pi = m_points[static_cast<size_t>(pi)].next) {
                    FitPoint& p = m_points[static_cast<size_t>(pi)];
                    float v = unfitted(p);
                    float& out = fitted(p);
                    // Equal anchors leave no interval to divide by, so the point follows the first
                    // one.
                    if (a1 == a2) {
                        out = b1 + (v - a1);
                        continue;
                    }
                    // With anchors 2 and 6 moved to 2.5 and 7, a point at 4 goes to 4.75. Points
                    // outside the interval shift with the nearer anchor: 1 goes to 1.5 and 7 to 8.
                    float f = (v - a1) / (a2 - a1);
                    out = f < 0 ? b1 + (v - a1) : f > 1 ? b2 + (v - a2) : b1 + (b2 - b1) * f;
                }
                from = to;
            } while (from != firstFitted);
        }
    }

    // Stores both axes at once, on-curve points as end points and the others as control points.
    void writeBack()
    {
        for (const FitPoint& p : m_points) {
            OutlineSegment& s = m_segments[p.segment];
            if (p.flags & kOffCurve) {
                s.cx = p.fx;
                s.cy = p.fy;
            } else {
                s.x = p.fx;
                s.y = p.fy;
            }
        }
        // The dropped closing points take the fitted position of their contour's start; otherwise
        // the contour would end where its start used to be.
        for (const auto& [segment, first] : m_closingSegments) {
            m_segments[segment].x = m_points[static_cast<size_t>(first)].fx;
            m_segments[segment].y = m_points[static_cast<size_t>(first)].fy;
        }
    }

    // The caller's array, rewritten in place; it has to outlive the fitter.
    OutlineSegment* m_segments;
    int32_t m_count;
    float m_pixelsPerUnit;
    int32_t m_orientation { 0 };
    // Points, contours and edges refer to each other by index, because these lists grow and would
    // invalidate pointers.
    std::vector<FitPoint> m_points;
    std::vector<Contour> m_contours;
    std::vector<int32_t> m_order;
    std::vector<Edge> m_edges;
    // Pairs of a closing segment's index and the index of its contour's first point.
    std::vector<std::pair<int32_t, int32_t>> m_closingSegments;
};

} // namespace

// The segments change only when this returns true.
bool GlyphRasterizer::fitIdeographicStems(OutlineSegment* segments, int32_t segmentCount, float pixelsPerUnit)
{
    if (!segments)
        return false;
    StemFitter fitter(segments, segmentCount, pixelsPerUnit);
    return fitter.run();
}

} // namespace textfields::distance
