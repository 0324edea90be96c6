#include "render/software/Stroker.h"

#include "render/software/RColor.h"
#include "render/software/Rounding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace glimt::render {

namespace {

foundation::SPOINT toPoint(double x, double y)
{
    auto clampCoordinate = [](double v) {
        if (v > -2147483647.0 && v < 2147483647.0)
            return nearbyInt32(v);
        return static_cast<int32_t>(std::clamp(std::nearbyint(v), -2147483647.0, 2147483647.0));
    };
    return { clampCoordinate(x), clampCoordinate(y) };
}

} // namespace

class Stroker::Loop {
public:
    // Borrows the stroker's buffer, so that a long path does not allocate per piece.
    explicit Loop(Stroker& owner)
        : Loop(owner.m_loopSegments)
    {
    }
    explicit Loop(std::vector<LoopSegment>& buffer)
        : m_segments(buffer)
    {
        m_segments.clear();
    }

    void line(Point to) { add(to, to, true); }
    void quad(Point control, Point to) { add(control, to, false); }
    void start(Point at)
    {
        m_start = at;
        m_segments.clear();
    }

    // Closes the loop, orients it positively (negatively for a hole) and gives it to the
    // builder.
    bool emit(EdgeBuilder& builder, bool hole = false)
    {
        if (m_segments.empty())
            return true;
        Point previous = m_start;
        double area = 0;
        for (const LoopSegment& s : m_segments) {
            // Shoelace over the anchors and the control points: enough for the sign.
            if (!s.isLine) {
                area += previous.x * s.control.y - s.control.x * previous.y;
                area += s.control.x * s.to.y - s.to.x * s.control.y;
            } else {
                area += previous.x * s.to.y - s.to.x * previous.y;
            }
            previous = s.to;
        }
        area += previous.x * m_start.y - m_start.x * previous.y;
        // Each piece goes to the builder as it is made, turned round when the loop runs the
        // negative way; every point is rounded once and shared by the pieces it joins.
        bool reverse = hole ? area > 0 : area < 0;
        auto add = [&](foundation::CURVE& c) {
            if (reverse)
                c.reverse();
            return builder.addSegment(c);
        };
        foundation::SPOINT start = toPoint(m_start.x, m_start.y);
        foundation::SPOINT from = start;
        for (const LoopSegment& s : m_segments) {
            foundation::SPOINT to = toPoint(s.to.x, s.to.y);
            foundation::CURVE c;
            if (s.isLine)
                c.setLine(from, to);
            else
                c.set(from, toPoint(s.control.x, s.control.y), to);
            if (!add(c))
                return false;
            from = to;
        }
        foundation::CURVE closing;
        closing.setLine(from, start);
        return add(closing);
    }

private:
    void add(Point control, Point to, bool isLine) { m_segments.push_back({ control, to, isLine }); }

    Point m_start {};
    std::vector<LoopSegment>& m_segments;
};

Stroker::Stroker(EdgeBuilder& builder, uint16_t flags, uint16_t miterLimit, int32_t minimumWidth)
    : m_builder(builder)
    , m_flags(flags)
    , m_miterLimit(miterLimit)
    , m_minimumWidth(std::max(1, minimumWidth))
{
}

void Stroker::setStyle(uint16_t flags, uint16_t miterLimit)
{
    strokeUnended();
    m_flags = flags;
    m_miterLimit = miterLimit;
}

void Stroker::strokeUnended()
{
    if (m_waiting.empty())
        return;
    m_builder.setFill(m_fill);
    strokeWaiting(false);
}

void Stroker::begin(int32_t width, RColor* fill)
{
    strokeUnended();
    m_fill = fill;
    m_builder.setFill(fill);
    m_firstEdge = m_builder.edgeCount();
    m_started = false;
    m_centreLine = m_builder.collectingOutlines() && !m_flags && fill && fill->kind == RColor::kSolid;
    m_width = std::max(width, m_minimumWidth);
    // Outlines wider than this cannot be placed in 32-bit sub-pixels around a centre line.
    m_width = std::min(m_width, 1 << 26);
    m_thick = m_width > 3;
    if (m_centreLine)
        return;
    if (m_flags & kPixelHinting) {
        int32_t f = m_minimumWidth;
        if (f == 2) {
            if (m_width >= 2)
                m_width &= ~1;
        } else if (f == 4 || f == 8 || f == 16) {
            int32_t lowered = m_width & ~(f - 1);
            if (lowered > 0)
                m_width = lowered;
        }
    }
}

bool Stroker::centresLines() const
{
    int32_t f = m_minimumWidth;
    if ((m_flags & kPixelHinting) || !m_thick || (f != 2 && f != 4))
        return false;
    return f == 2 ? (m_width == 2 || m_width == 4 || m_width == 6) : (m_width == 4 || m_width == 8 || m_width == 12);
}

int32_t Stroker::centred(int32_t v) const
{
    // Widths of an odd number of device pixels centre on a pixel, even ones on a boundary.
    int32_t f = m_minimumWidth;
    int32_t mask = f - 1, half = f / 2;
    bool centre = (m_width / f) & 1;
    return centre ? ((v & ~mask) | half) : static_cast<int32_t>((int64_t(v) + half) & ~int64_t(mask));
}

Stroker::Axis Stroker::centredAxis(const foundation::CURVE& c) const
{
    if (!c.isLine || !centresLines())
        return Axis::None;
    int32_t threshold = m_minimumWidth == 2 ? 6 : 12;
    if (c.anchor1.x == c.anchor2.x && std::llabs(int64_t(c.anchor2.y) - c.anchor1.y) > threshold)
        return Axis::X;
    if (c.anchor1.y == c.anchor2.y && std::llabs(int64_t(c.anchor2.x) - c.anchor1.x) > threshold)
        return Axis::Y;
    return Axis::None;
}

foundation::CURVE Stroker::hinted(const foundation::CURVE& segment) const
{
    foundation::CURVE c = segment;
    int32_t f = m_minimumWidth;
    bool hinting = m_flags & kPixelHinting;
    auto every = [&](auto adjust) {
        for (foundation::SPOINT* p : { &c.anchor1, &c.control, &c.anchor2 }) {
            p->x = adjust(p->x);
            p->y = adjust(p->y);
        }
    };
    auto centreOrAlign = [&](int32_t mask, int32_t divisor) {
        bool odd = (m_width / divisor) & 1;
        int32_t half = (mask + 1) / 2;
        if (odd)
            every([&](int32_t v) { return (v & ~mask) | half; });
        else
            every([&](int32_t v) { return static_cast<int32_t>((int64_t(v) + half) & ~int64_t(mask)); });
    };
    switch (f) {
    case 2:
    case 4:
        if (hinting) {
            centreOrAlign(f - 1, f);
            break;
        }
        switch (centredAxis(c)) {
        case Axis::X:
            c.anchor1.x = c.anchor2.x = c.control.x = centred(c.anchor1.x);
            break;
        case Axis::Y:
            c.anchor1.y = c.anchor2.y = c.control.y = centred(c.anchor1.y);
            break;
        case Axis::None:
            break;
        }
        break;
    case 8:
        if (hinting)
            centreOrAlign(7, 7);
        break;
    case 16:
        if (hinting)
            centreOrAlign(15, 15);
        break;
    default:
        break;
    }
    return c;
}

Stroker::Point Stroker::direction(foundation::SPOINT from, foundation::SPOINT to, const foundation::CURVE& c)
{
    double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
    if (c.isLine || (dx == 0 && dy == 0)) {
        dx = double(c.anchor2.x) - c.anchor1.x;
        dy = double(c.anchor2.y) - c.anchor1.y;
    }
    double length = std::hypot(dx, dy);
    return length > 0 ? Point { dx / length, dy / length } : Point { 1, 0 };
}

bool Stroker::addSegment(const foundation::CURVE& input)
{
    if (m_centreLine) {
        // Only these edges carry the width: a builder shared with fills keeps 0 for theirs.
        m_builder.setLineWidth(m_width);
        bool added = m_builder.addSegment(input);
        m_builder.setLineWidth(0);
        return added;
    }
    if (input.anchor1 == input.anchor2 && (input.isLine || input.control == input.anchor1))
        return true;
    bool hintedStroke = (m_flags & kPixelHinting) && m_minimumWidth > 1;
    if (!m_thick && !hintedStroke) {
        bool ok = input.isLine ? strokeThinLine(input.anchor1, input.anchor2) : strokeThinCurve(input, 0);
        record(input);
        return ok;
    }
    if (centresLines()) {
        // Centring moves a line's points across it; a point two segments share must move
        // the same for both, so the stroke waits for its neighbours (strokeWaiting).
        m_waiting.push_back(input);
        return true;
    }
    return strokePlaced(hinted(input));
}

bool Stroker::strokePlaced(const foundation::CURVE& segment)
{
    if (segment.anchor1 == segment.anchor2 && (segment.isLine || segment.control == segment.anchor1))
        return true;
    bool ok = true;
    if (m_started && segment.anchor1 == m_lastPoint) {
        Point start { double(segment.anchor1.x), double(segment.anchor1.y) };
        ok = join(start, m_lastDirection, direction(segment.anchor1, segment.control, segment));
    }
    ok = ok && strokeThick(segment, 0);
    record(segment);
    return ok;
}

void Stroker::record(const foundation::CURVE& segment)
{
    if (!m_started) {
        m_started = true;
        m_firstPoint = segment.anchor1;
        m_firstDirection = direction(segment.anchor1, segment.control, segment);
    }
    m_lastPoint = segment.anchor2;
    m_lastDirection = direction(segment.control, segment.anchor2, segment);
}

bool Stroker::strokeWaiting(bool ending)
{
    // Each point moves once: across every centred line it ends, so that neighbours that
    // met before centring still meet, and a path back at its start still closes.
    const size_t count = m_waiting.size();
    bool closed = count > 1 && m_waiting.back().anchor2 == m_waiting.front().anchor1;
    auto axisAt = [&](size_t i) { return centredAxis(m_waiting[i]); };
    auto move = [&](foundation::SPOINT& p, Axis axis) {
        if (axis == Axis::X)
            p.x = centred(p.x);
        else if (axis == Axis::Y)
            p.y = centred(p.y);
        return axis != Axis::None;
    };
    m_placed.clear();
    for (size_t i = 0; i < count; ++i) {
        const foundation::CURVE& original = m_waiting[i];
        foundation::CURVE placed = hinted(original);
        size_t before = i > 0 ? i - 1 : count - 1, after = i + 1 < count ? i + 1 : 0;
        bool moved = false;
        if ((i > 0 || closed) && m_waiting[before].anchor2 == original.anchor1)
            moved |= move(placed.anchor1, axisAt(before));
        if ((i + 1 < count || closed) && m_waiting[after].anchor1 == original.anchor2)
            moved |= move(placed.anchor2, axisAt(after));
        if (moved && placed.isLine)
            placed.setLine(placed.anchor1, placed.anchor2);
        m_placed.push_back(placed);
    }
    m_waiting.clear();
    if (ending && strokeRectangle())
        return !m_builder.refused();
    bool ok = true;
    for (size_t i = 0; i < m_placed.size() && ok; ++i)
        ok = strokePlaced(m_placed[i]);
    return ok;
}

bool Stroker::strokeRectangle()
{
    // A closed path of four lines along the axes, turning one way, with round joins: the
    // outline the sides and joins make together is a ring, the joins' arcs at its outer
    // corners and the sides' inner offsets round its hole. Every point is one the pieces
    // would have had (whole or half sub-pixels, exact), so the cells covered are theirs.
    if (!m_wholeRectangles || m_placed.size() != 4 || m_builder.collectingOutlines() || m_builder.keepingPieces() || (m_flags & kNoClose)
        || (m_flags & kJoinMask) != kJoinRound || m_started)
        return false;
    int64_t least = 2 * int64_t(m_width) + 1;
    for (size_t i = 0; i < 4; ++i) {
        const foundation::CURVE& s = m_placed[i];
        const foundation::CURVE& next = m_placed[(i + 1) % 4];
        bool across = s.anchor1.y == s.anchor2.y, down = s.anchor1.x == s.anchor2.x;
        int64_t length = across ? std::llabs(int64_t(s.anchor2.x) - s.anchor1.x) : std::llabs(int64_t(s.anchor2.y) - s.anchor1.y);
        if (!s.isLine || across == down || length < least || s.anchor2 != next.anchor1
            || across == (next.anchor1.y == next.anchor2.y))
            return false;
    }
    double half = m_width / 2.0;
    Point p[4], q[4], centre[4];
    double turn = 0;
    for (size_t i = 0; i < 4; ++i) {
        const foundation::CURVE& previousSide = m_placed[(i + 3) % 4];
        const foundation::CURVE& side = m_placed[i];
        Point previous = direction(previousSide.control, previousSide.anchor2, previousSide);
        Point next = direction(side.anchor1, side.control, side);
        double cross = previous.x * next.y - previous.y * next.x;
        if (i > 0 && (cross > 0) != (turn > 0))
            return false;
        turn = cross;
        // As join() places them: the outer side is the one the path turns away from.
        double outer = cross > 0 ? -1 : 1;
        centre[i] = { double(side.anchor1.x), double(side.anchor1.y) };
        p[i] = { centre[i].x + outer * -previous.y * half, centre[i].y + outer * previous.x * half };
        q[i] = { centre[i].x + outer * -next.y * half, centre[i].y + outer * next.x * half };
    }
    Loop ring(*this);
    ring.start(p[0]);
    for (size_t i = 0; i < 4; ++i) {
        roundJoinArc(centre[i], p[i], q[i], ring);
        if (i < 3)
            ring.line(p[i + 1]);
    }
    // The arcs' pieces are short lines, often carrying on one another exactly.
    size_t ringStart = m_builder.edgeCount();
    if (!ring.emit(m_builder))
        return true;
    m_builder.joinLines(ringStart);
    // The hole's corners: the inner offsets of the two sides that meet there.
    Loop hole(*this);
    for (size_t i = 0; i < 4; ++i) {
        Point inner { centre[i].x - (p[i].x - centre[i].x) - (q[i].x - centre[i].x),
            centre[i].y - (p[i].y - centre[i].y) - (q[i].y - centre[i].y) };
        if (i == 0)
            hole.start(inner);
        else
            hole.line(inner);
    }
    hole.emit(m_builder, true);
    return true;
}

bool Stroker::strokeThick(const foundation::CURVE& c, int depth)
{
    double half = m_width / 2.0;
    if (!c.isLine && depth <= 4) {
        double mx = (double(c.anchor1.x) + c.anchor2.x) / 2, my = (double(c.anchor1.y) + c.anchor2.y) / 2;
        double bulge = std::hypot(c.control.x - mx, c.control.y - my);
        double chord = std::hypot(double(c.anchor2.x) - c.anchor1.x, double(c.anchor2.y) - c.anchor1.y);
        // Curves that turn sharply, or whose offset would be poorly fitted by one
        // quadratic, are halved.
        if ((bulge > 6 && chord < 2 * bulge) || bulge > std::max(6.0, half)) {
            foundation::CURVE first, second;
            c.split(first, second);
            return strokeThick(first, depth + 1) && strokeThick(second, depth + 1)
                && join({ double(first.anchor2.x), double(first.anchor2.y) },
                    direction(first.control, first.anchor2, first), direction(second.anchor1, second.control, second));
        }
    }
    Point d0 = direction(c.anchor1, c.control, c), d1 = direction(c.control, c.anchor2, c);
    Point n0 { -d0.y * half, d0.x * half }, n1 { -d1.y * half, d1.x * half };
    Point a { double(c.anchor1.x), double(c.anchor1.y) }, b { double(c.anchor2.x), double(c.anchor2.y) };
    Loop loop(*this);
    loop.start({ a.x + n0.x, a.y + n0.y });
    if (c.isLine) {
        loop.line({ b.x + n0.x, b.y + n0.y });
        loop.line({ b.x - n0.x, b.y - n0.y });
        loop.line({ a.x - n0.x, a.y - n0.y });
        return loop.emit(m_builder);
    }
    // Offset controls: where the offset tangents meet, or the offset control point when
    // the tangents are parallel.
    auto offsetControl = [&](double sign) {
        Point p0 { a.x + sign * n0.x, a.y + sign * n0.y }, p1 { b.x + sign * n1.x, b.y + sign * n1.y };
        double cross = d0.x * d1.y - d0.y * d1.x;
        if (std::fabs(cross) < 1e-6) {
            Point nc { (n0.x + n1.x) / 2, (n0.y + n1.y) / 2 };
            return Point { c.control.x + sign * nc.x, c.control.y + sign * nc.y };
        }
        double t = ((p1.x - p0.x) * d1.y - (p1.y - p0.y) * d1.x) / cross;
        return Point { p0.x + d0.x * t, p0.y + d0.y * t };
    };
    loop.quad(offsetControl(1), { b.x + n1.x, b.y + n1.y });
    loop.line({ b.x - n1.x, b.y - n1.y });
    loop.quad(offsetControl(-1), { a.x - n0.x, a.y - n0.y });
    return loop.emit(m_builder);
}

bool Stroker::strokeThinLine(foundation::SPOINT from, foundation::SPOINT to)
{
    int64_t dx = int64_t(to.x) - from.x, dy = int64_t(to.y) - from.y;
    bool xDominant = std::llabs(dx) >= std::llabs(dy);
    int32_t before = 0, after = 1;
    if (m_width == 2) {
        before = -1;
        after = 1;
    } else if (m_width >= 3) {
        before = -2;
        after = 1;
    }
    Loop loop(*this);
    auto shifted = [&](foundation::SPOINT p, int32_t by) {
        return xDominant ? Point { double(p.x), double(p.y) + by } : Point { double(p.x) + by, double(p.y) };
    };
    loop.start(shifted(from, before));
    loop.line(shifted(to, before));
    loop.line(shifted(to, after));
    loop.line(shifted(from, after));
    return loop.emit(m_builder);
}

bool Stroker::strokeThinCurve(const foundation::CURVE& c, int depth)
{
    if (c.flatness() > 2 && depth < 16) {
        foundation::CURVE first, second;
        c.split(first, second);
        return strokeThinCurve(first, depth + 1) && strokeThinCurve(second, depth + 1);
    }
    return strokeThinLine(c.anchor1, c.anchor2);
}

bool Stroker::roundPiece(Point centre, Point from, Point to, Loop& loop) const
{
    double radius = m_width / 2.0;
    double a0 = std::atan2(from.y - centre.y, from.x - centre.x);
    double a1 = std::atan2(to.y - centre.y, to.x - centre.x);
    double sweep = a1 - a0;
    while (sweep > std::numbers::pi)
        sweep -= 2 * std::numbers::pi;
    while (sweep < -std::numbers::pi)
        sweep += 2 * std::numbers::pi;
    int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 4) - 1e-9)));
    double step = sweep / n;
    double controlRadius = radius / std::cos(step / 2);
    for (int i = 0; i < n; ++i) {
        double mid = a0 + step * (i + 0.5);
        double end = a0 + step * (i + 1);
        Point control { centre.x + controlRadius * std::cos(mid), centre.y + controlRadius * std::sin(mid) };
        Point at = i == n - 1 ? to : Point { centre.x + radius * std::cos(end), centre.y + radius * std::sin(end) };
        loop.quad(control, at);
    }
    return true;
}

void Stroker::roundJoinArc(Point centre, Point p, Point q, Loop& loop)
{
    // The arc depends on the centre only through the offsets of its ends: roundPiece about
    // the origin from those offsets reads the same angles, and adding the centre to each of
    // its points gives the very doubles it gives about the centre. Its last point is the
    // join's end itself.
    Point from { p.x - centre.x, p.y - centre.y }, to { q.x - centre.x, q.y - centre.y };
    // Only the corners of lines along the axes come back often: other arcs are made as they
    // are met.
    if ((from.x != 0 && from.y != 0) || (to.x != 0 && to.y != 0)) {
        roundPiece(centre, p, q, loop);
        return;
    }
    // Bit for bit, so that the angles read from the offsets are the same.
    auto same = [](Point a, Point b) {
        return std::bit_cast<uint64_t>(a.x) == std::bit_cast<uint64_t>(b.x)
            && std::bit_cast<uint64_t>(a.y) == std::bit_cast<uint64_t>(b.y);
    };
    JoinArc* arc = nullptr;
    for (JoinArc& kept : m_joinArcs) {
        if (kept.count && kept.width == m_width && same(kept.from, from) && same(kept.to, to)) {
            arc = &kept;
            break;
        }
    }
    if (!arc) {
        Loop origin(m_arcSegments);
        roundPiece({ 0, 0 }, from, to, origin);
        if (m_arcSegments.size() > kJoinArcSegments) {
            roundPiece(centre, p, q, loop);
            return;
        }
        arc = &m_joinArcs[m_nextJoinArc];
        m_nextJoinArc = (m_nextJoinArc + 1) % kJoinArcs;
        arc->width = m_width;
        arc->from = from;
        arc->to = to;
        arc->count = static_cast<uint8_t>(m_arcSegments.size());
        std::copy(m_arcSegments.begin(), m_arcSegments.end(), arc->segments);
    }
    for (uint8_t i = 0; i < arc->count; ++i) {
        const LoopSegment& s = arc->segments[i];
        Point at = i + 1 == arc->count ? q : Point { centre.x + s.to.x, centre.y + s.to.y };
        loop.quad({ centre.x + s.control.x, centre.y + s.control.y }, at);
    }
}

bool Stroker::join(Point centre, Point previous, Point next)
{
    uint16_t style = m_flags & kJoinMask;
    if (style == kJoinNone)
        return true;
    double half = m_width / 2.0;
    double cross = previous.x * next.y - previous.y * next.x;
    double dot = previous.x * next.x + previous.y * next.y;
    if (std::fabs(cross) < 1e-9 && dot > 0)
        return true; // Straight on: the segments already meet.
    // The outer side is the one the path turns away from.
    double side = cross > 0 ? -1 : 1;
    Point p { centre.x + side * -previous.y * half, centre.y + side * previous.x * half };
    Point q { centre.x + side * -next.y * half, centre.y + side * next.x * half };
    Loop loop(*this);
    loop.start(centre);
    loop.line(p);
    if (style == kJoinRound) {
        roundJoinArc(centre, p, q, loop);
        return loop.emit(m_builder);
    }
    if (style == kJoinMiter && std::fabs(cross) > 1e-9) {
        // Intersection of the two outer offset lines.
        double t = ((q.x - p.x) * next.y - (q.y - p.y) * next.x) / cross;
        Point tip { p.x + previous.x * t, p.y + previous.y * t };
        double distance = std::hypot(tip.x - centre.x, tip.y - centre.y);
        double limit = m_miterLimit * double(m_width) / 256.0;
        if (t > 0 && 2 * distance <= limit) {
            loop.line(tip);
        } else if (t > 0) {
            // Cut the miter at the limit, perpendicular to the direction of the tip.
            double reach = m_miterLimit * double(m_width) / 2.0 / 256.0;
            Point towards { (tip.x - centre.x) / distance, (tip.y - centre.y) / distance };
            Point cut { centre.x + towards.x * reach, centre.y + towards.y * reach };
            Point along { -towards.y, towards.x };
            auto meet = [&](Point from, Point direction) {
                double denominator = direction.x * along.y - direction.y * along.x;
                if (std::fabs(denominator) < 1e-12)
                    return from;
                double s = ((cut.x - from.x) * along.y - (cut.y - from.y) * along.x) / denominator;
                return Point { from.x + direction.x * s, from.y + direction.y * s };
            };
            if (reach > half) {
                loop.line(meet(p, previous));
                loop.line(meet(q, next));
            }
        }
    }
    loop.line(q);
    return loop.emit(m_builder);
}

bool Stroker::disc(Point centre)
{
    if (m_discWidth != m_width) {
        // The quarter arcs about the origin. Centres are whole sub-pixels and the radius a
        // multiple of a half, so every offset below is exact wherever the disc lies: the
        // angles come out the same about any centre, and a disc is this one moved.
        double radius = m_width / 2.0;
        Point origin { 0, 0 }, first { radius, 0 }, opposite { -radius, 0 };
        Loop loop(*this);
        loop.start(first);
        roundPiece(origin, first, { 0, radius }, loop);
        roundPiece(origin, { 0, radius }, opposite, loop);
        roundPiece(origin, opposite, { 0, -radius }, loop);
        roundPiece(origin, { 0, -radius }, first, loop);
        m_discSegments = m_loopSegments;
        m_discWidth = m_width;
    }
    Loop loop(*this);
    loop.start({ centre.x + m_width / 2.0, centre.y });
    for (const LoopSegment& s : m_discSegments)
        loop.quad({ centre.x + s.control.x, centre.y + s.control.y }, { centre.x + s.to.x, centre.y + s.to.y });
    return loop.emit(m_builder);
}

bool Stroker::cap(Point at, Point direction, uint16_t style)
{
    if (style == 0)
        return disc(at);
    if (style == 2) {
        double half = m_width / 2.0;
        Point n { -direction.y * half, direction.x * half };
        Point out { direction.x * half, direction.y * half };
        Loop loop(*this);
        loop.start({ at.x + n.x, at.y + n.y });
        loop.line({ at.x + n.x + out.x, at.y + n.y + out.y });
        loop.line({ at.x - n.x + out.x, at.y - n.y + out.y });
        loop.line({ at.x - n.x, at.y - n.y });
        return loop.emit(m_builder);
    }
    return true;
}

bool Stroker::end()
{
    if (m_centreLine)
        return true;
    bool ok = outlineEnd();
    // The pieces of the outline meet along shared columns (a side and the join beside it):
    // those spans cancel, and what is left is fewer edges for the raster to step.
    if (ok)
        m_builder.mergeVerticalLines(m_firstEdge);
    return ok;
}

bool Stroker::outlineEnd()
{
    bool ok = true;
    if (!m_waiting.empty()) {
        m_builder.setFill(m_fill);
        ok = strokeWaiting(true);
    }
    if (!m_started)
        return ok;
    m_started = false;
    bool hintedStroke = (m_flags & kPixelHinting) && m_minimumWidth > 1;
    if (!ok || (!m_thick && !hintedStroke))
        return ok;
    Point first { double(m_firstPoint.x), double(m_firstPoint.y) };
    Point last { double(m_lastPoint.x), double(m_lastPoint.y) };
    if (m_lastPoint == m_firstPoint && !(m_flags & kNoClose))
        return join(first, m_lastDirection, m_firstDirection);
    uint16_t endStyle = (m_flags & kEndCapMask) >> 8;
    uint16_t startStyle = (m_flags & kStartCapMask) >> 6;
    return cap(last, m_lastDirection, endStyle) && cap(first, { -m_firstDirection.x, -m_firstDirection.y }, startStyle);
}

} // namespace glimt::render
