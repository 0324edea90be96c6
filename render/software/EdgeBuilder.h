#pragma once

#include "foundation/geometry/Curve.h"
#include "render/software/CRaster.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::render {

// Turns outlines (lines and quadratic curves in sub-pixels) into raster edges: each
// segment oriented downward and split where it turns in y or is taller than the curve
// stepping handles. Owns its edges; they stay valid until clear().
class EdgeBuilder {
public:
    // Curves taller than this are halved so that their step count stays within 512.
    static constexpr int32_t kMaxCurveHeight = 256;
    // Curves far taller (off-canvas coordinates) are halved at most this often; the
    // raster steps what remains in at most 512 steps.
    static constexpr int kMaxSplitDepth = 6;
    // Paths with more edges than this are refused (addSegment returns false).
    static constexpr size_t kMaxEdges = 4u << 20;

    EdgeBuilder(RColor* fill, uint8_t fillRule, RColor* fill2 = nullptr);

    bool addSegment(const foundation::CURVE& segment);
    bool addLine(foundation::SPOINT from, foundation::SPOINT to);
    bool addCurve(foundation::SPOINT from, foundation::SPOINT control, foundation::SPOINT to);
    // A closed polygon of n points.
    bool addPolygon(const foundation::SPOINT* points, size_t n);
    void clear();
    // Among the edges from index first on, the vertical lines of one fill, fill rule and
    // column are made again as the fewest edges that change the winding along that column
    // as they did, where it stays within -1 to 1: opposed spans cancel and spans that
    // continue one another become one edge. Each sub-row sees the same change of winding at
    // the same column, so the cells covered, and the pixels, are those the edges gave.
    void mergeVerticalLines(size_t first);
    // Among the edges from index first on, a line that carries on the edge stored before it
    // (same fills, rule and direction, starting where it ends or ending where it starts),
    // both moving the same whole number of sub-columns every row, lengthens that edge in
    // its place: the raster reads the same crossing on every row.
    void joinLines(size_t first);

    void setFill(RColor* fill, RColor* fill2 = nullptr)
    {
        m_fill = fill;
        m_fill2 = fill2;
    }
    // While outlines are collected segments are kept as they are given (their direction, no
    // splits, horizontal ones too): the edges are read back as paths, never painted.
    void setCollectingOutlines(bool on) { m_collecting = on; }
    bool collectingOutlines() const { return m_collecting; }
    // While pieces are kept, every piece of a stroke's outline stays the edges it makes
    // alone (no lines are merged or joined, no rectangle is outlined whole), so that the
    // edges' end points are the pieces' own.
    void setKeepingPieces(bool on) { m_keepingPieces = on; }
    bool keepingPieces() const { return m_keepingPieces; }
    // The centre-line width the next collected edges carry (0 for areas).
    void setLineWidth(int32_t width) { m_lineWidth = width; }
    size_t edgeCount() const { return m_count; }
    bool refused() const { return m_refused; }
    // The edges linked as a list, with the given fill list.
    EEdgeList list(RColor* fills);

private:
    bool addMonotonic(const foundation::CURVE& curve, int depth);
    bool push(int32_t x1, int32_t y1, int32_t cx, int32_t cy, int32_t x2, int32_t y2, bool isLine, int8_t direction);
    bool store(int32_t x1, int32_t y1, int32_t cx, int32_t cy, int32_t x2, int32_t y2, bool isLine, int8_t direction);
    // Where an edge lies in the blocks, and stepping to the next.
    struct Cursor {
        size_t block, offset;
    };
    Cursor cursorAt(size_t index) const;
    void advance(Cursor& cursor) const;
    REdge& edge(Cursor at) { return m_blocks[at.block][at.offset]; }
    // The edges end at count, the next one going where end is.
    void endAt(size_t count, Cursor end);

    // Block b holds 16 << b edges, at most 4096: most drawings have a few edges, and each
    // display node keeps a builder, so a first block of thousands would hold a quarter of a
    // megabyte per node for nothing.
    static constexpr size_t kFirstBlockEdges = 16;
    static constexpr size_t kBlockEdges = 4096;
    static size_t blockCapacity(size_t block)
    {
        return block >= 8 ? kBlockEdges : std::min(kFirstBlockEdges << block, kBlockEdges);
    }

    // Edges in blocks that never move, so that the raster's links stay valid; the first
    // m_usedBlocks hold edges, the rest wait for more.
    std::vector<std::unique_ptr<REdge[]>> m_blocks;
    size_t m_usedBlocks { 0 };
    size_t m_count { 0 };
    size_t m_lastBlockCount { 0 }; // Edges in the last block.
    RColor* m_fill;
    RColor* m_fill2;
    uint8_t m_fillRule;
    bool m_refused { false };
    bool m_collecting { false };
    bool m_keepingPieces { false };
    int32_t m_lineWidth { 0 };
    // mergeVerticalLines' lists, kept between calls.
    struct VerticalLine {
        int32_t x;
        uint8_t fillRule;
        const RColor* fill1;
        const RColor* fill2;
        REdge* edge;
        size_t index;
    };
    std::vector<VerticalLine> m_verticals;
    std::vector<std::pair<int32_t, int32_t>> m_windingSteps;
    struct Run {
        int32_t top, bottom;
        int8_t direction;
    };
    std::vector<Run> m_runs;
    std::vector<size_t> m_dropped;
};

} // namespace glimt::render
