/*
 * Tests whether a device-space point lies in a box, a script drawing or a shape character, and
 * records the nearest outline point on the way. hitDrawing and hitCharacter first reject points
 * far from the transformed bounds, then build one edge list with linked fill records and pass both
 * to the rasteriser's point test. When a HitProximity is given, outlines are cut into chords and
 * the nearest point of each goes through offer, which keeps the closest. Characters without
 * readable outlines fall back to hitBox.
 */
#include "movie/display/HitGeometry.h"

#include "render/commands/GraphicsCommandList.h"
#include "movie/ScriptPlayer.h"
#include "movie/ShapeRecordReader.h"
#include "movie/display/SObject.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace movie {

using glimt::render::RColor;
using glimt::render::REdge;

// The radius is also the starting best distance, so a candidate must be strictly nearer: with a
// radius of 40, a distance of 39 is taken and 40 is not.
HitProximity::HitProximity(foundation::SPOINT query, int32_t radius, const foundation::SRECT& clip)
    : point(query)
    , radiusX(radius)
    , radiusY(radius)
    , clipRect(clip)
    , maxRadius(radius)
    , bestDistance(radius)
{
}

void HitProximity::offer(SObject* node, foundation::SPOINT candidate, int32_t distance)
{
    // A best distance of zero cannot be beaten, and a record with radius zero takes nothing. On a
    // tie the earlier candidate stays.
    if (bestDistance <= 0 || distance >= bestDistance)
        return;
    // The clip is half-open: a candidate on xmin counts, one on xmax does not.
    if (candidate.x < clipRect.xmin || candidate.x >= clipRect.xmax || candidate.y < clipRect.ymin
        || candidate.y >= clipRect.ymax)
        return;
    bestNode = node;
    bestPoint = candidate;
    bestDistance = distance;
}

namespace {

// The point of the segment pq nearest to r, and its distance.
int32_t nearestOnSegment(double px, double py, double qx, double qy, foundation::SPOINT r, foundation::SPOINT& nearest)
{
    double dx = qx - px, dy = qy - py;
    double lengthSquared = dx * dx + dy * dy;
    // The projection of r on the segment, as a fraction of its length. A segment of zero length
    // would divide by zero, so its start point is used. For p (0,0), q (10,0) and r (4,3), t is 40
    // / 100 = 0.4, giving (4,0) at distance 3.
    double t = lengthSquared > 0 ? ((r.x - px) * dx + (r.y - py) * dy) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    double x = px + t * dx, y = py + t * dy;
    nearest = { static_cast<int32_t>(std::lrint(x)), static_cast<int32_t>(std::lrint(y)) };
    // Measured from the unrounded point, so rounding nearest does not add to the distance.
    return static_cast<int32_t>(std::lrint(std::hypot(x - r.x, y - r.y)));
}

// Visits the point of a quadratic curve nearest to r on each of its chords (eight for a
// curve, one for a line), with its distance.
template <typename Visit>
void forEachChordNearest(double x1, double y1, double cx, double cy, double x2, double y2, bool isLine,
    foundation::SPOINT r, Visit visit)
{
    // Each chord starts where the last one ended, and the final step has t = 1, so the chain ends
    // exactly on the second anchor.
    constexpr int chords = 8;
    double px = x1, py = y1;
    int steps = isLine ? 1 : chords;
    for (int i = 1; i <= steps; i++) {
        double t = double(i) / steps;
        double u = 1 - t;
        double qx = isLine ? x2 : u * u * x1 + 2 * t * u * cx + t * t * x2;
        double qy = isLine ? y2 : u * u * y1 + 2 * t * u * cy + t * t * y2;
        foundation::SPOINT nearest;
        int32_t distance = nearestOnSegment(px, py, qx, qy, r, nearest);
        visit(nearest, distance);
        px = qx;
        py = qy;
    }
}

// Offers the nearest point of an edge to the proximity record.
void offerEdge(SObject* node, const REdge& edge, HitProximity& proximity)
{
    forEachChordNearest(edge.x1, edge.y1, edge.cx, edge.cy, edge.x2, edge.y2, edge.isLine, proximity.point,
        [&](foundation::SPOINT nearest, int32_t distance) { proximity.offer(node, nearest, distance); });
}

bool insideGrown(const foundation::SRECT& box, foundation::SPOINT point, int32_t grow)
{
    // Widened to 64 bits so that adding grow to an extreme coordinate cannot overflow. All four
    // sides are inclusive, and an empty box holds nothing however far it is grown.
    return !box.isEmpty() && point.x >= int64_t(box.xmin) - grow && point.x <= int64_t(box.xmax) + grow
        && point.y >= int64_t(box.ymin) - grow && point.y <= int64_t(box.ymax) + grow;
}

// Replays a drawing into one edge list (a fill record per fill command) and tests the strokes
// against the point as it goes.
class DrawingHitSink final : public glimt::render::DrawingReplaySink {
public:
    DrawingHitSink(SObject* node, foundation::SPOINT point, HitProximity* proximity, EdgeAllocator& edges)
        : m_node(node)
        , m_point(point)
        , m_proximity(proximity)
        , m_builder(int32_t(glimt::render::GraphicsCommandList::noTimelineVersion), edges, &m_head)
    {
    }
    ~DrawingHitSink()
    {
        // Clears the links made by inside(), so no record points at another while the vector frees
        // them.
        for (auto& fill : m_fills)
            fill->next = nullptr;
    }

    void fillCurve(const foundation::CURVE& curve, const glimt::render::CommandHead* fill) override
    {
        if (!fill)
            return;
        // A fill record per fill command and rule: non-zero counts must not mix with even-odd parity.
        if (fill != m_lastFill || m_rule != m_lastRule) {
            // Only the previous command and rule are compared, so commands A, B, A give three
            // records. The first fill always differs from the null m_lastFill, which guarantees
            // that back() below has a record.
            m_fills.push_back(std::make_unique<RColor>());
            m_lastFill = fill;
            m_lastRule = m_rule;
        }
        m_builder.setFills(m_fills.back().get(), nullptr);
        m_builder.setFillRule(m_rule);
        m_builder.addCurve(curve);
    }
    void beginStroke(const glimt::render::LineStyleCommand&, const glimt::render::CommandHead*, int32_t deviceWidth) override
    {
        // Rounded up and at least 1: a width of 5 gives 3, and a width of 0 can still be hit.
        m_halfWidth = std::max((deviceWidth + 1) / 2, 1);
    }
    void strokeCurve(const foundation::CURVE& curve) override
    {
        // Strokes are tested here and never join the edge list. A miss is offered by its distance
        // to the stroke's border: 10 units from the centre line with a half width of 3 is offered
        // as 7, though the point offered lies on the centre line.
        forEachChordNearest(curve.anchor1.x, curve.anchor1.y, curve.control.x, curve.control.y, curve.anchor2.x,
            curve.anchor2.y, curve.isLine, m_point, [&](foundation::SPOINT nearest, int32_t distance) {
                if (distance <= m_halfWidth)
                    m_strokeHit = true;
                else if (m_proximity)
                    m_proximity->offer(m_node, nearest, distance - m_halfWidth);
            });
    }
    void endStroke() override { }
    void setWinding(int32_t winding) override
    {
        m_rule = winding == 2 ? glimt::render::kNonZero : glimt::render::kEvenOdd;
    }

    // Call once the replay is complete. A stroke hit answers at once, without offering the fill
    // edges.
    bool inside()
    {
        if (m_strokeHit)
            return true;
        RColor* chain = nullptr;
        // Linking from the back makes the chain run in creation order, starting at the first
        // record.
        for (auto it = m_fills.rbegin(); it != m_fills.rend(); ++it) {
            (*it)->next = chain;
            chain = it->get();
        }
        bool inside = m_head && glimt::render::CRaster::hitTestEdges({ m_head, chain }, m_point);
        if (m_proximity) {
            for (REdge* edge = m_head; edge; edge = edge->next)
                offerEdge(m_node, *edge, *m_proximity);
        }
        return inside;
    }

private:
    SObject* m_node;
    foundation::SPOINT m_point;
    HitProximity* m_proximity;
    // Declared before m_builder, so it is already null when the builder receives its address.
    REdge* m_head { nullptr };
    EdgeBuilder m_builder;
    // Held by pointer because the builder is given raw addresses, which must survive growth of the
    // vector.
    std::vector<std::unique_ptr<RColor>> m_fills;
    const glimt::render::CommandHead* m_lastFill { nullptr };
    uint8_t m_rule { glimt::render::kEvenOdd };
    uint8_t m_lastRule { glimt::render::kEvenOdd };
    int32_t m_halfWidth { 1 };
    bool m_strokeHit { false };
};

} // namespace

bool hitBox(SObject* node, const foundation::SRECT& bounds, const foundation::MATRIX& toDevice, foundation::SPOINT point,
    HitProximity* proximity)
{
    if (bounds.isEmpty())
        return false;
    foundation::SRECT deviceBounds = toDevice.transformRect(bounds);
    bool inside = insideGrown(deviceBounds, point, 0);
    if (proximity && !inside) {
        // Clamping each axis gives the nearest point of the box: for a box 0..100 by 0..50 and the
        // point (103,54) it is (100,50), at distance 5.
        foundation::SPOINT nearest { std::clamp(point.x, deviceBounds.xmin, deviceBounds.xmax),
            std::clamp(point.y, deviceBounds.ymin, deviceBounds.ymax) };
        proximity->offer(node, nearest,
            static_cast<int32_t>(std::lrint(std::hypot(double(nearest.x) - point.x, double(nearest.y) - point.y))));
    }
    return inside;
}

bool hitDrawing(SObject* node, const glimt::render::GraphicsCommandList& drawing, const foundation::MATRIX& toDevice,
    foundation::SPOINT point, HitProximity* proximity)
{
    if (!drawing.count() || drawing.bounds().isEmpty())
        return false;
    // Without this margin, a point just outside the bounds would be rejected before its outline
    // could be offered.
    int32_t grow = proximity ? proximity->maxRadius : 0;
    if (!insideGrown(toDevice.transformRect(drawing.bounds()), point, grow))
        return false;
    // Declared before the sink, which uses it by reference, so it is destroyed after it.
    EdgeAllocator edges;
    DrawingHitSink sink(node, point, proximity, edges);
    drawing.replay(toDevice, sink);
    return sink.inside();
}

bool ShapeHitGeometry::hitCharacter(SObject* node, const SCharacter& character, uint16_t, const foundation::MATRIX& toDevice,
    foundation::SPOINT point, HitProximity* proximity)
{
    if (character.bounds.isEmpty())
        return false;
    foundation::SRECT deviceBounds = toDevice.transformRect(character.bounds);
    int32_t grow = proximity ? proximity->maxRadius : 0;
    if (!insideGrown(deviceBounds, point, grow))
        return false;
    // Morph shapes are hit on their bounds until their interpolated outlines are read here.
    bool isShape = character.type == CharacterType::Shape;
    ScriptPlayer* movie = character.owner;
    // Characters without outlines of their own are hit on their bounds.
    if (!isShape || !movie || !character.data || !movie->movieData())
        return hitBox(node, character.bounds, toDevice, point, proximity);
    int32_t start = static_cast<int32_t>(character.data - movie->movieData());
    ShapeRecordReader reader(movie, movie->movieData(), start, start + character.dataLength, toDevice, character.tagCode);
    reader.setLenient(true);
    reader.readStyleArrays();
    // One fill record per fill style index; a new style array starts a new run of records.
    std::vector<std::unique_ptr<RColor>> fills;
    int32_t base = 0;
    auto fillFor = [&](int index) -> RColor* {
        if (index <= 0)
            return nullptr;
        // Indices count from 1 within the current style array. With base 0, index 1 uses slot 1;
        // if new styles arrive when four slots exist, base becomes 4 and index 1 uses slot 5, so
        // the two never share a record. Skipped slots get unused records.
        size_t slot = static_cast<size_t>(base + index);
        while (fills.size() <= slot)
            fills.push_back(std::make_unique<RColor>());
        return fills[slot].get();
    };
    // The allocator is kept between calls, so the edges of one call last only until the next.
    m_edges.releaseAll();
    REdge* head = nullptr;
    EdgeBuilder builder(static_cast<int32_t>(movie->calcVersion()), m_edges, &head);
    // The bound ends the loop even if the data never yields an end record.
    for (int guard = 0; guard < 1 << 20; guard++) {
        ShapeEdge edge;
        int flags = reader.readShapeRecord(edge);
        if (flags == ShapeRecordReader::endOfShape)
            break;
        if (flags & ShapeRecordReader::newStylesFlag)
            base = static_cast<int32_t>(fills.size());
        // Records with flags set carry state rather than an edge. The new base must be set before
        // skipping them, since the following edges depend on it.
        if (flags)
            continue;
        RColor* fill0 = fillFor(reader.fill0());
        RColor* fill1 = fillFor(reader.fill1());
        // An edge with no fill on either side bounds no area, so lines that are only stroked are
        // neither hit nor offered.
        if (!fill0 && !fill1)
            continue;
        // The point test reads fill1 first: an edge with only a right fill takes it there.
        builder.setFills(fill0 ? fill0 : fill1, fill0 ? fill1 : nullptr);
        foundation::CURVE curve;
        curve.set(edge.start, edge.control, edge.anchor);
        curve.isLine = edge.isLine;
        builder.addCurve(curve);
    }
    RColor* chain = nullptr;
    for (auto it = fills.rbegin(); it != fills.rend(); ++it) {
        if (!*it)
            continue;
        (*it)->next = chain;
        chain = it->get();
    }
    bool inside = head && glimt::render::CRaster::hitTestEdges({ head, chain }, point);
    // Outlines are offered even when the point is inside, unlike in hitBox.
    if (proximity) {
        for (REdge* edge = head; edge; edge = edge->next)
            offerEdge(node, *edge, *proximity);
    }
    for (auto& fill : fills)
        fill->next = nullptr;
    return inside;
}

} // namespace movie
