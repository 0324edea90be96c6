#include "render/gpu/GPUTessellator.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace glimt::render {

namespace {

struct TessellationPoint {
    double x, y;
};

struct TessellationSegment {
    TessellationPoint top, bottom;
    bool lowers;
};

// The points of the chords the raster reads an edge along: its two ends for a line, else the
// steps of the curve's forward differences, as many as the raster takes.
void edgeChordPoints(const REdge& edge, std::vector<TessellationPoint>& out)
{
    out.clear();
    if (edge.isLine || (edge.cx == edge.x1 && edge.cx == edge.x2)) {
        out.push_back({ double(edge.x1), double(edge.y1) });
        out.push_back({ double(edge.x2), double(edge.y2) });
        return;
    }
    int64_t height = int64_t(edge.y2) - edge.y1;
    int32_t steps = static_cast<int32_t>(std::clamp<int64_t>(2 * height, 1, 512));
    double h = 1.0 / steps;
    double ax = double(edge.x1) + edge.x2 - 2.0 * edge.cx;
    double ay = double(edge.y1) + edge.y2 - 2.0 * edge.cy;
    double x = edge.x1, y = edge.y1;
    double dx = 2.0 * h * (double(edge.cx) - edge.x1) + h * h * ax;
    double dy = 2.0 * h * (double(edge.cy) - edge.y1) + h * h * ay;
    double ddx = 2.0 * h * h * ax;
    double ddy = 2.0 * h * h * ay;
    out.push_back({ x, y });
    for (int32_t i = 0; i < steps; ++i) {
        x += dx;
        y += dy;
        dx += ddx;
        dy += ddy;
        out.push_back({ x, y });
    }
    // Rows below the last step read its x.
    if (out.back().y < edge.y2)
        out.push_back({ out.back().x, double(edge.y2) });
}

TessellationPoint tessellationPointAtY(const TessellationPoint& a, const TessellationPoint& b, double y)
{
    double t = (y - a.y) / (b.y - a.y);
    return { a.x + (b.x - a.x) * t, y };
}

TessellationPoint tessellationPointAtT(const TessellationPoint& a, const TessellationPoint& b, double t)
{
    return { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t };
}

// Cuts a downward segment to the area: rows outside it go, a part left of it stands on its left
// side (it still lies left of every sample inside), a part right of it goes. Answers whether a
// part of a row inside the area went for lying right of it: the count the segment would have
// changed there is then left standing up to the area's right side.
bool clipTessellationSegment(TessellationPoint a, TessellationPoint b, bool lowers, const foundation::SRECT& area,
    std::vector<TessellationSegment>& out)
{
    double left = area.xmin, right = area.xmax, top = area.ymin, bottom = area.ymax;
    if (!(b.y > a.y) || b.y <= top || a.y >= bottom)
        return false;
    if (a.y < top)
        a = tessellationPointAtY(a, b, top);
    if (b.y > bottom)
        b = tessellationPointAtY(a, b, bottom);
    double cuts[4] = { 0, 1, 1, 1 };
    int count = 1;
    for (double x : { left, right }) {
        if ((a.x - x) * (b.x - x) < 0)
            cuts[count++] = (x - a.x) / (b.x - a.x);
    }
    cuts[count++] = 1;
    std::sort(cuts, cuts + count);
    bool droppedRight = false;
    for (int i = 0; i + 1 < count; ++i) {
        if (!(cuts[i + 1] > cuts[i]))
            continue;
        TessellationPoint p = tessellationPointAtT(a, b, cuts[i]);
        TessellationPoint q = i + 2 == count ? b : tessellationPointAtT(a, b, cuts[i + 1]);
        double middle = (p.x + q.x) / 2;
        if (middle > right) {
            droppedRight = droppedRight || q.y > p.y;
            continue;
        }
        if (middle < left)
            p.x = q.x = left;
        if (q.y > p.y)
            out.push_back({ p, q, lowers });
    }
    return droppedRight;
}

void appendTessellationVertex(std::vector<float>& out, float x, float y)
{
    out.push_back(x);
    out.push_back(y);
}

// The two triangles between the segment and the line x = right.
void appendTessellationTrapezoid(std::vector<float>& out, const TessellationSegment& s, double right)
{
    float x1, y1, x2, y2;
    placeForGLSamples(s.top.x, s.top.y, x1, y1);
    placeForGLSamples(s.bottom.x, s.bottom.y, x2, y2);
    const float r = static_cast<float>(right);
    appendTessellationVertex(out, x1, y1);
    appendTessellationVertex(out, x2, y2);
    appendTessellationVertex(out, r, y1);
    appendTessellationVertex(out, x2, y2);
    appendTessellationVertex(out, r, y2);
    appendTessellationVertex(out, r, y1);
}

inline void mixTessellationKey(uint64_t& hash, int64_t value)
{
    // FNV-1a over the value's eight bytes.
    for (int i = 0; i < 8; ++i) {
        hash ^= uint64_t(value >> (8 * i)) & 0xFF;
        hash *= 0x100000001B3ull;
    }
}

} // namespace

void GPUTessellator::buildFill(const GPUFillEdges& fill, const foundation::SRECT& area, GPUTessellation& out)
{
    out = {};
    out.evenOdd = !fill.nonZero;
    std::vector<TessellationPoint> points;
    std::vector<TessellationSegment> segments;
    bool droppedRight = false;
    for (const REdge* edge : fill.edges) {
        bool lowers = fill.nonZero && edge->direction < 0;
        edgeChordPoints(*edge, points);
        for (size_t i = 0; i + 1 < points.size(); ++i)
            droppedRight = clipTessellationSegment(points[i], points[i + 1], lowers, area, segments) || droppedRight;
    }
    if (segments.empty())
        return;
    double xMin = segments[0].top.x, xMax = xMin, yMin = segments[0].top.y, yMax = segments[0].bottom.y;
    for (const TessellationSegment& s : segments) {
        xMin = std::min({ xMin, s.top.x, s.bottom.x });
        xMax = std::max({ xMax, s.top.x, s.bottom.x });
        yMin = std::min(yMin, s.top.y);
        yMax = std::max(yMax, s.bottom.y);
    }
    // Right of every edge: from there on the count no longer changes. Edges cut away right of
    // the area no longer bring it back, so the count then stands up to the area's right side.
    double right = std::floor(xMax) + 2;
    if (droppedRight)
        right = std::max(right, double(area.xmax));
    out.vertices.reserve(segments.size() * 12);
    for (bool lowering : { false, true }) {
        size_t before = out.vertices.size();
        for (const TessellationSegment& s : segments) {
            if (s.lowers == lowering)
                appendTessellationTrapezoid(out.vertices, s, right);
        }
        uint32_t added = static_cast<uint32_t>((out.vertices.size() - before) / 2);
        (lowering ? out.loweringVertices : out.raisingVertices) = added;
    }
    out.coverXMin = static_cast<float>(std::floor(xMin) - 1);
    out.coverXMax = static_cast<float>(right + 1);
    out.coverYMin = static_cast<float>(std::floor(yMin) - 1);
    out.coverYMax = static_cast<float>(std::ceil(yMax) + 2);
}

uint64_t GPUTessellator::fillKey(const GPUFillEdges& fill, const foundation::SRECT& area)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int32_t v : { area.xmin, area.xmax, area.ymin, area.ymax, int32_t(fill.nonZero) })
        mixTessellationKey(hash, v);
    for (const REdge* e : fill.edges) {
        mixTessellationKey(hash, (int64_t(e->x1) << 32) ^ uint32_t(e->y1));
        mixTessellationKey(hash, (int64_t(e->cx) << 32) ^ uint32_t(e->cy));
        mixTessellationKey(hash, (int64_t(e->x2) << 32) ^ uint32_t(e->y2));
        mixTessellationKey(hash, int64_t(e->isLine) << 1 | int64_t(fill.nonZero && e->direction < 0));
    }
    return hash;
}

std::vector<GPUFillEdges> GPUTessellator::collectFills(const CRaster& raster)
{
    std::vector<GPUFillEdges> fills;
    std::unordered_map<const RColor*, size_t> index;
    // Which rules met each fill: bit 0 non-zero, bit 1 toggling.
    std::vector<uint8_t> rules;
    auto add = [&](RColor* fill, const REdge* edge, bool nonZero) {
        auto [at, inserted] = index.try_emplace(fill, fills.size());
        if (inserted) {
            fills.push_back({ fill, {}, nonZero, false });
            rules.push_back(0);
        }
        fills[at->second].edges.push_back(edge);
        rules[at->second] |= nonZero ? 1 : 2;
    };
    for (REdge* first : raster.rowBuckets()) {
        for (const REdge* edge = first; edge; edge = edge->nextInRow) {
            switch (edge->fillRule) {
            case kTwoFill:
                if (edge->fill1 == edge->fill2)
                    break;
                if (edge->fill1)
                    add(edge->fill1, edge, false);
                if (edge->fill2)
                    add(edge->fill2, edge, false);
                break;
            case kEvenOdd:
                if (edge->fill1)
                    add(edge->fill1, edge, false);
                break;
            default:
                if (edge->fill1)
                    add(edge->fill1, edge, true);
                break;
            }
        }
    }
    for (size_t i = 0; i < fills.size(); ++i)
        fills[i].mixedRules = rules[i] == 3;
    std::stable_sort(fills.begin(), fills.end(),
        [](const GPUFillEdges& a, const GPUFillEdges& b) { return a.fill->orderKey < b.fill->orderKey; });
    return fills;
}

} // namespace glimt::render
