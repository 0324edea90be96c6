#pragma once

#include "foundation/geometry/Geometry.h"

#include <cstdint>

namespace foundation {

// A quadratic Bézier segment in twips: the edge record of shapes. The point at
// parameter t is (1 - t)² anchor1 + 2t(1 - t) control + t² anchor2.
struct CURVE {
    SPOINT anchor1;
    SPOINT control;
    SPOINT anchor2;
    // A straight line; its control point is then the midpoint of the anchors.
    bool isLine;

    void set(SPOINT start, SPOINT controlPoint, SPOINT end);
    void setFromFloats(FloatPoint start, FloatPoint controlPoint, FloatPoint end);
    void setLine(SPOINT start, SPOINT end);
    void setLineFromFloats(FloatPoint start, FloatPoint end);

    // The box of the anchors and, unless the curve is a line, the control point: quick
    // and possibly loose.
    SRECT bounds() const;
    // The box of the anchors and the curve's actual extreme points.
    SRECT tightBounds() const;
    // How far the control point lies from the chord's midpoint (0 for a line).
    int32_t flatness() const;
    bool isTightlyCurved() const;

    // Halves at t = 1/2.
    void split(CURVE& first, CURVE& second) const;
    // Halves at a 16.16 parameter t.
    void splitAt(int32_t t, CURVE& first, CURVE& second) const;
    CURVE reversed() const;
    void reverse();

    // Crossings of the horizontal ray from the point towards +x, for even-odd hit tests.
    // Callers pass depth 0; the recursion subdivides the curve down to its chords.
    uint16_t countCrossings(SPOINT point, int depth = 0) const;
    // A curve from start to end shaped like this one.
    CURVE fitToEndpoints(SPOINT start, SPOINT end) const;
};

} // namespace foundation
