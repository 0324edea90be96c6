#pragma once

#include "foundation/geometry/Geometry.h"
#include "render/software/CRaster.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace glimt::render {

// A node's outlines read back as paths: per fill, in the order the fills were emitted, the
// fill, the matrix it was drawn with, and its subpaths. In points, each fill opens with a
// separator pair, then (fill rule, line width): rule 2 for non-zero winding, else 1; a
// non-zero width marks a stroke's centre lines. Then the points of its commands follow: one
// for a move or a line, control and anchor for a curve.
struct ChainedOutlines {
    static constexpr int32_t kSeparator = 0x7FFFFFF;
    enum Command : int32_t { kMoveTo = 1, kLineTo = 2, kCurveTo = 3 };

    std::vector<const RColor*> fills;
    std::vector<foundation::MATRIX> matrices;
    std::vector<int32_t> commands;
    std::vector<foundation::SPOINT> points;
};

// The fills waiting to be chained, lowest order key first.
class EdgeHeap {
public:
    void push(const RColor* fill);
    // Null when empty.
    const RColor* popMin();
    bool isEmpty() const { return m_fills.empty(); }

private:
    std::vector<const RColor*> m_fills;
};

// Turns an edge list drawn while collecting outlines back into path commands: for every fill,
// in order, the edges that border it are chained end to start into subpaths. An edge between
// two fills is emitted once for each, turned round where the chain needs it (not for non-zero
// fills, whose direction counts). A stroke's centre line starts where it truly begins even
// when its edges were stored last to first.
class EdgeChainer {
public:
    EdgeChainer(const foundation::MATRIX& matrix, ChainedOutlines& out);

    void addEdges(const EEdgeList& list);
    // Emits every fill added and forgets the edges.
    void chain();

private:
    struct ChainRecord {
        foundation::SPOINT start;
        foundation::SPOINT control;
        foundation::SPOINT end;
        bool isLine;
        // The fill being chained is moved to side 0; emitting clears it.
        const RColor* fills[2];
        int32_t lineWidth;
        uint8_t fillRule;
        bool collected;
        ChainRecord* nextPending;
    };

    // The next pending record of the fill: any (without a point), one starting at the point
    // (forward) or ending at it (backward); the other end matches with the record turned round
    // unless the fill is chained with non-zero winding.
    ChainRecord* findNext(const RColor* fill, const foundation::SPOINT* point, bool backward);
    void emitSubpath(const RColor* fill, ChainRecord* first);
    void emitRecord(ChainRecord& record);

    foundation::MATRIX m_matrix;
    ChainedOutlines& m_out;
    EdgeHeap m_heap;
    // Records never move once made: the pending list links them.
    std::deque<ChainRecord> m_records;
    ChainRecord* m_pending { nullptr };
    ChainRecord* m_pendingTail { nullptr };
    bool m_nonZero { false };
    std::vector<ChainRecord*> m_backward;
};

} // namespace glimt::render
