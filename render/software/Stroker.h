#pragma once

#include "foundation/geometry/Curve.h"
#include "render/software/EdgeBuilder.h"

#include <cstdint>
#include <vector>

namespace glimt::render {

// Turns the centre line of a stroke, segment by segment, into non-zero edges of its
// outline: both offset sides, the joins, and the caps or the closing join. Every piece is
// emitted as a closed loop of the same orientation, so their union under the non-zero
// rule covers the stroke once wherever pieces overlap.
class Stroker {
public:
    static constexpr uint16_t kPixelHinting = 0x0001;
    static constexpr uint16_t kJoinMask = 0x0030;
    static constexpr uint16_t kJoinRound = 0x0000;
    static constexpr uint16_t kJoinBevel = 0x0010;
    static constexpr uint16_t kJoinMiter = 0x0020;
    static constexpr uint16_t kJoinNone = 0x0030;
    static constexpr uint16_t kStartCapMask = 0x00C0;
    static constexpr uint16_t kStartCapNone = 0x0040;
    static constexpr uint16_t kStartCapSquare = 0x0080;
    static constexpr uint16_t kEndCapMask = 0x0300;
    static constexpr uint16_t kEndCapNone = 0x0100;
    static constexpr uint16_t kEndCapSquare = 0x0200;
    static constexpr uint16_t kNoClose = 0x0400;

    // minimumWidth: the raster's antialias factor (one device pixel).
    Stroker(EdgeBuilder& builder, uint16_t flags, uint16_t miterLimit, int32_t minimumWidth);

    // A new style for the strokes begun after it: one stroker serves a drawing's strokes
    // one after another, its buffers kept.
    void setStyle(uint16_t flags, uint16_t miterLimit);
    void begin(int32_t width, RColor* fill);
    // False when the edge builder refused more edges.
    bool addSegment(const foundation::CURVE& segment);
    bool end();

    // Off: closed rectangles are outlined side by side and join by join, as any path (for the
    // tests that compare the two).
    void setWholeRectangles(bool on) { m_wholeRectangles = on; }

    int32_t width() const { return m_width; }
    bool isThick() const { return m_thick; }
    // While the builder collects outlines, a plain stroke (no flags: round caps and joins,
    // scaled, unhinted) of a solid fill is kept as its centre line with its width, so that it
    // reads back as a stroke; any other stroke is outlined as when painted.
    bool keepsCentreLine() const { return m_centreLine; }

private:
    struct Point {
        double x, y;
    };
    // One closed piece of the outline, built from lines and quadratics.
    class Loop;
    struct LoopSegment {
        Point control;
        Point to;
        bool isLine;
    };

    enum class Axis { None, X, Y };

    foundation::CURVE hinted(const foundation::CURVE& segment) const;
    // Whether the width centres (or aligns) long horizontal and vertical lines on the
    // device grid without pixel hinting, which coordinate a segment's centring moves, and
    // where it moves it.
    bool centresLines() const;
    Axis centredAxis(const foundation::CURVE& segment) const;
    int32_t centred(int32_t coordinate) const;
    // Joins a placed segment to the one before when they meet, strokes it and records it.
    bool strokePlaced(const foundation::CURVE& segment);
    void record(const foundation::CURVE& segment);
    // Strokes the segments kept for centring, each shared point moved once; ending: the
    // stroke's end follows (a closed rectangle is then outlined whole).
    bool strokeWaiting(bool ending);
    // Outlines the placed segments as one ring when they close a rectangle along the axes
    // with round joins, the closing join included; false when they do not.
    bool strokeRectangle();
    // A stroke left without its end keeps the segments it was given, as when they were
    // stroked on arrival, under the style and width they came with.
    void strokeUnended();
    // The waiting segments, then the caps or the closing join.
    bool outlineEnd();
    bool strokeThick(const foundation::CURVE& segment, int depth);
    bool strokeThinLine(foundation::SPOINT from, foundation::SPOINT to);
    bool strokeThinCurve(const foundation::CURVE& segment, int depth);
    bool join(Point centre, Point previousDirection, Point nextDirection);
    bool roundPiece(Point centre, Point from, Point to, Loop& loop) const;
    // A round join's arc from p to q about the centre; where both ends lie along the axes
    // from it, taken from the arcs kept per width and pair of offsets once one is made.
    void roundJoinArc(Point centre, Point p, Point q, Loop& loop);
    bool disc(Point centre);
    bool cap(Point at, Point direction, uint16_t style);
    // The unit direction from one point to another, or along the chord when they meet.
    static Point direction(foundation::SPOINT from, foundation::SPOINT to, const foundation::CURVE& c);

    EdgeBuilder& m_builder;
    uint16_t m_flags;
    uint16_t m_miterLimit;
    int32_t m_minimumWidth;
    int32_t m_width { 0 };
    bool m_thick { false };
    bool m_started { false };
    bool m_centreLine { false };
    bool m_wholeRectangles { true };
    RColor* m_fill { nullptr };
    // The builder's edge count when the stroke began.
    size_t m_firstEdge { 0 };
    // The current stroke's segments while its centring waits for their neighbours.
    std::vector<foundation::CURVE> m_waiting;
    std::vector<foundation::CURVE> m_placed;
    foundation::SPOINT m_firstPoint {};
    foundation::SPOINT m_lastPoint {};
    Point m_firstDirection {};
    Point m_lastDirection {};
    std::vector<LoopSegment> m_loopSegments;
    // A disc's arcs about the origin for the width that made them (0: none yet).
    int32_t m_discWidth { 0 };
    std::vector<LoopSegment> m_discSegments;
    // Round join arcs about the origin, by width and the offsets of their ends from the
    // centre (the last segment's end is the join's own end point), replaced in turn.
    // A sweep of at most a half turn takes at most four quadratics of an eighth of a turn.
    static constexpr size_t kJoinArcSegments = 4;
    struct JoinArc {
        int32_t width { 0 };
        Point from {}, to {};
        uint8_t count { 0 };
        LoopSegment segments[kJoinArcSegments];
    };
    static constexpr size_t kJoinArcs = 8;
    JoinArc m_joinArcs[kJoinArcs];
    std::vector<LoopSegment> m_arcSegments;
    size_t m_nextJoinArc { 0 };
};

} // namespace glimt::render
