#include "foundation/geometry/Curve.h"

#include <algorithm>
#include <cmath>

namespace foundation {

namespace {

int32_t midpoint(int32_t p, int32_t q)
{
    return wrap32((static_cast<int64_t>(p) + q) >> 1);
}

SPOINT midpoint(SPOINT p, SPOINT q)
{
    return { midpoint(p.x, q.x), midpoint(p.y, q.y) };
}

SPOINT roundPoint(FloatPoint p)
{
    return { wrap32(std::lrintf(p.x)), wrap32(std::lrintf(p.y)) };
}

// The coordinate of the curve's extreme on one axis, or the start when the curve is
// monotonic on that axis. a, c, b are the start, control and end.
int32_t extremeCoordinate(int32_t a, int32_t c, int32_t b)
{
    int64_t d1 = static_cast<int64_t>(a) - c;
    int64_t d2 = static_cast<int64_t>(a) - 2 * static_cast<int64_t>(c) + b;
    bool turns = (d1 >= 0 && d2 > 0) || (d1 <= 0 && d2 < 0);
    if (!turns || std::abs(d1) > std::abs(d2))
        return a;
    // At t = d1 / d2 the point is a - 2t·d1 + t²·d2.
    int64_t t = d1 ? fixDiv(d1, d2) : 0;
    int64_t twiceTD1 = ((t * d1 + 0x8000) >> 15) & ~int64_t(1);
    int64_t tSquared = (t * t * 65536 + (int64_t(1) << 31)) >> 32;
    int64_t squaredTerm = (tSquared * d2 + 0x8000) >> 16;
    return wrap32(a - twiceTD1 + squaredTerm);
}

int32_t lerpFixed(int32_t from, int32_t to, int32_t t)
{
    return wrap32(from + static_cast<int64_t>(fixMul(t, wrap32(static_cast<int64_t>(to) - from))));
}

SPOINT lerpFixed(SPOINT from, SPOINT to, int32_t t)
{
    return { lerpFixed(from.x, to.x, t), lerpFixed(from.y, to.y, t) };
}

SPOINT offset(SPOINT origin, SPOINT vector, int32_t scale)
{
    return { wrap32(origin.x + static_cast<int64_t>(fixMul(scale, vector.x))),
        wrap32(origin.y + static_cast<int64_t>(fixMul(scale, vector.y))) };
}

SPOINT minus(SPOINT p, SPOINT q)
{
    return { wrap32(static_cast<int64_t>(p.x) - q.x), wrap32(static_cast<int64_t>(p.y) - q.y) };
}

SRECT anchorBox(SPOINT a, SPOINT b)
{
    return { std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y) };
}

// Whether the diagonal of the box is longer than 4 twips by pointLength. The length is
// never below the longer side, so only boxes of at most 4 twips a side need the table.
bool isLargerThanFourTwips(const SRECT& box)
{
    SPOINT diagonal = minus({ box.xmax, box.ymax }, { box.xmin, box.ymin });
    if (diagonal.x > 4 || diagonal.y > 4)
        return true;
    return pointLength(diagonal) > 4;
}

} // namespace

void CURVE::set(SPOINT start, SPOINT controlPoint, SPOINT end)
{
    anchor1 = start;
    control = controlPoint;
    anchor2 = end;
    isLine = false;
}

void CURVE::setFromFloats(FloatPoint start, FloatPoint controlPoint, FloatPoint end)
{
    set(roundPoint(start), roundPoint(controlPoint), roundPoint(end));
}

void CURVE::setLine(SPOINT start, SPOINT end)
{
    anchor1 = start;
    control = midpoint(start, end);
    anchor2 = end;
    isLine = true;
}

void CURVE::setLineFromFloats(FloatPoint start, FloatPoint end)
{
    anchor1 = roundPoint(start);
    control = roundPoint({ (start.x + end.x) * 0.5f, (start.y + end.y) * 0.5f });
    anchor2 = roundPoint(end);
    isLine = true;
}

SRECT CURVE::bounds() const
{
    SRECT box = anchorBox(anchor1, anchor2);
    if (!isLine)
        box.include(control);
    return box;
}

SRECT CURVE::tightBounds() const
{
    SRECT box = anchorBox(anchor1, anchor2);
    if (isLine)
        return box;
    box.include(
        { extremeCoordinate(anchor1.x, control.x, anchor2.x), extremeCoordinate(anchor1.y, control.y, anchor2.y) });
    return box;
}

int32_t CURVE::flatness() const
{
    if (isLine)
        return 0;
    return wrap32(approximateLength(minus(midpoint(anchor1, anchor2), control)));
}

bool CURVE::isTightlyCurved() const
{
    if (isLine)
        return false;
    uint32_t bulge = pointDistanceApprox(control, midpoint(anchor1, anchor2));
    return bulge > 6 && pointDistanceApprox(anchor1, anchor2) < 2 * static_cast<uint64_t>(bulge);
}

void CURVE::split(CURVE& first, CURVE& second) const
{
    SPOINT m1 = midpoint(anchor1, control);
    SPOINT m2 = midpoint(control, anchor2);
    SPOINT middle = midpoint(m1, m2);
    first = { anchor1, m1, middle, isLine };
    second = { middle, m2, anchor2, isLine };
}

void CURVE::splitAt(int32_t t, CURVE& first, CURVE& second) const
{
    SPOINT m1 = lerpFixed(anchor1, control, t);
    SPOINT m2 = lerpFixed(control, anchor2, t);
    SPOINT middle = lerpFixed(m1, m2, t);
    first = { anchor1, m1, middle, isLine };
    second = { middle, m2, anchor2, isLine };
}

CURVE CURVE::reversed() const
{
    return { anchor2, control, anchor1, isLine };
}

void CURVE::reverse()
{
    std::swap(anchor1, anchor2);
}

uint16_t CURVE::countCrossings(SPOINT point, int depth) const
{
    SRECT box = bounds();
    // The ray runs towards +x and a segment owns its lower end but not its upper one, so a
    // vertex shared by two segments is counted once.
    if (box.xmax < point.x || point.y < box.ymin || point.y >= box.ymax)
        return 0;
    if (point.x >= box.xmin && depth <= 11 && isLargerThanFourTwips(box)) {
        CURVE first, second;
        split(first, second);
        return static_cast<uint16_t>(first.countCrossings(point, depth + 1) + second.countCrossings(point, depth + 1));
    }
    // The point lies left of the segment, or the segment is small enough to stand for its chord.
    if (anchor1.y == anchor2.y)
        return 0;
    int32_t low = std::min(anchor1.y, anchor2.y);
    int32_t high = std::max(anchor1.y, anchor2.y);
    return low <= point.y && point.y < high ? 1 : 0;
}

CURVE CURVE::fitToEndpoints(SPOINT start, SPOINT end) const
{
    uint32_t length = pointDistance(anchor1, anchor2);
    int32_t scale = 0x10000;
    if (length > 0) {
        uint32_t newLength = pointDistance(start, end);
        scale = newLength ? fixDiv(newLength, length) : 0;
    }
    // The control point is carried from the anchor it lies farther from.
    SPOINT fromStart = minus(control, anchor1);
    SPOINT fromEnd = minus(control, anchor2);
    SPOINT newControl = approximateLength(fromEnd) < approximateLength(fromStart) ? offset(start, fromStart, scale)
                                                                                  : offset(end, fromEnd, scale);
    return { start, newControl, end, false };
}

} // namespace foundation
