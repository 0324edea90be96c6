#include "movie/display/HitGeometry.h"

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
    if (bestDistance <= 0 || distance >= bestDistance)
        return;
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
    double t = lengthSquared > 0 ? ((r.x - px) * dx + (r.y - py) * dy) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    double x = px + t * dx, y = py + t * dy;
    nearest = { static_cast<int32_t>(std::lrint(x)), static_cast<int32_t>(std::lrint(y)) };
    return static_cast<int32_t>(std::lrint(std::hypot(x - r.x, y - r.y)));
}

// Offers the nearest point of an edge (a curve as eight chords) to the proximity record.
void offerEdge(SObject* node, const REdge& edge, HitProximity& proximity)
{
    constexpr int chords = 8;
    double px = edge.x1, py = edge.y1;
    int steps = edge.isLine ? 1 : chords;
    for (int i = 1; i <= steps; i++) {
        double t = double(i) / steps;
        double u = 1 - t;
        double qx = edge.isLine ? edge.x2 : u * u * edge.x1 + 2 * t * u * edge.cx + t * t * edge.x2;
        double qy = edge.isLine ? edge.y2 : u * u * edge.y1 + 2 * t * u * edge.cy + t * t * edge.y2;
        foundation::SPOINT nearest;
        int32_t distance = nearestOnSegment(px, py, qx, qy, proximity.point, nearest);
        proximity.offer(node, nearest, distance);
        px = qx;
        py = qy;
    }
}

bool insideGrown(const foundation::SRECT& box, foundation::SPOINT point, int32_t grow)
{
    return !box.isEmpty() && point.x >= int64_t(box.xmin) - grow && point.x <= int64_t(box.xmax) + grow
        && point.y >= int64_t(box.ymin) - grow && point.y <= int64_t(box.ymax) + grow;
}

} // namespace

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
    if (!isShape || !movie || !character.data || !movie->movieData()) {
        // Characters without outlines of their own are hit on their bounds.
        bool inside = insideGrown(deviceBounds, point, 0);
        if (proximity && !inside) {
            foundation::SPOINT nearest { std::clamp(point.x, deviceBounds.xmin, deviceBounds.xmax),
                std::clamp(point.y, deviceBounds.ymin, deviceBounds.ymax) };
            proximity->offer(node, nearest,
                static_cast<int32_t>(std::lrint(std::hypot(double(nearest.x) - point.x, double(nearest.y) - point.y))));
        }
        return inside;
    }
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
        size_t slot = static_cast<size_t>(base + index);
        while (fills.size() <= slot)
            fills.push_back(std::make_unique<RColor>());
        return fills[slot].get();
    };
    m_edges.releaseAll();
    REdge* head = nullptr;
    EdgeBuilder builder(static_cast<int32_t>(movie->calcVersion()), m_edges, &head);
    for (int guard = 0; guard < 1 << 20; guard++) {
        ShapeEdge edge;
        int flags = reader.readShapeRecord(edge);
        if (flags == ShapeRecordReader::endOfShape)
            break;
        if (flags & ShapeRecordReader::newStylesFlag)
            base = static_cast<int32_t>(fills.size());
        if (flags)
            continue;
        RColor* fill0 = fillFor(reader.fill0());
        RColor* fill1 = fillFor(reader.fill1());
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
    if (proximity) {
        for (REdge* edge = head; edge; edge = edge->next)
            offerEdge(node, *edge, *proximity);
    }
    for (auto& fill : fills)
        fill->next = nullptr;
    return inside;
}

} // namespace movie
