/*
 * Cuts lines and curves into pieces that run one way in y and stores them as edges in blocks of
 * growing size. Curves pass from addSegment through addMonotonic to push, which turns each piece
 * downward, and store, which appends it with the fills, rule and line width set at that moment.
 * mergeVerticalLines and joinLines can then shorten the stored sequence in place. They copy edges
 * over one another, links included, so list has to be called after them. While outlines are
 * collected, segments go straight to store and both reductions do nothing.
 */
#include "render/software/EdgeBuilder.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace glimt::render {

// The fills are kept as pointers and copied into every edge, so they must outlive the edges. The
// merging steps compare them by address, not by colour.
EdgeBuilder::EdgeBuilder(RColor* fill, uint8_t fillRule, RColor* fill2)
    : m_fill(fill)
    , m_fill2(fill2)
    , m_fillRule(fillRule)
{
}

void EdgeBuilder::clear()
{
    // The blocks the edges filled are kept for the next outlines (a drawing made again every
    // frame reuses them); blocks the last outlines left unused are let go.
    m_blocks.resize(m_usedBlocks);
    // Reset only after the resize, which would otherwise free every block. The fills, rule, line
    // width and modes are left as they were.
    m_usedBlocks = 0;
    m_count = 0;
    m_lastBlockCount = 0;
    m_refused = false;
}

bool EdgeBuilder::push(
    int32_t x1, int32_t y1, int32_t cx, int32_t cy, int32_t x2, int32_t y2, bool isLine, int8_t direction)
{
    // Returning true matters: false means refused, and would make the callers stop.
    if (y1 == y2)
        return true; // A horizontal segment crosses no row.
    // Turning the edge over negates its direction, so the winding is kept: a line from y 30 to 10
    // is stored as 10 to 30 with direction -1. The control stays, as a quadratic is the same curve
    // from either end.
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        direction = static_cast<int8_t>(-direction);
    }
    return store(x1, y1, cx, cy, x2, y2, isLine, direction);
}

bool EdgeBuilder::store(
    int32_t x1, int32_t y1, int32_t cx, int32_t cy, int32_t x2, int32_t y2, bool isLine, int8_t direction)
{
    if (m_count >= kMaxEdges) {
        // Stays set until clear(), so a caller can ask refused() once after a whole path.
        m_refused = true;
        return false;
    }
    if (m_usedBlocks == 0 || m_lastBlockCount == blockCapacity(m_usedBlocks - 1)) {
        // A block kept by clear() is used again before a new one is allocated.
        if (m_usedBlocks == m_blocks.size())
            m_blocks.push_back(std::make_unique_for_overwrite<REdge[]>(blockCapacity(m_usedBlocks)));
        ++m_usedBlocks;
        m_lastBlockCount = 0;
    }
    ++m_count;
    m_blocks[m_usedBlocks - 1][m_lastBlockCount++] = { nullptr, nullptr, m_fill, m_fill2, x1, y1, cx, cy, x2, y2, static_cast<uint8_t>(isLine),
        m_fillRule, direction, m_lineWidth };
    return true;
}

bool EdgeBuilder::addLine(foundation::SPOINT from, foundation::SPOINT to)
{
    // The control is the midpoint, halved before adding so that the sum cannot overflow. The price
    // is a unit at times: 3 and 5 give 1 + 2 = 3.
    if (m_collecting)
        return store(from.x, from.y, (from.x / 2) + (to.x / 2), (from.y / 2) + (to.y / 2), to.x, to.y, true, 1);
    return push(from.x, from.y, (from.x / 2) + (to.x / 2), (from.y / 2) + (to.y / 2), to.x, to.y, true, 1);
}

bool EdgeBuilder::addCurve(foundation::SPOINT from, foundation::SPOINT control, foundation::SPOINT to)
{
    foundation::CURVE curve;
    curve.set(from, control, to);
    return addSegment(curve);
}

bool EdgeBuilder::addSegment(const foundation::CURVE& segment)
{
    if (m_collecting) {
        const foundation::CURVE& c = segment;
        return store(c.anchor1.x, c.anchor1.y, c.control.x, c.control.y, c.anchor2.x, c.anchor2.y, c.isLine, 1);
    }
    if (segment.isLine)
        return addLine(segment.anchor1, segment.anchor2);
    // Split where the curve turns in y, so that every piece is monotonic.
    double y0 = segment.anchor1.y, y1 = segment.control.y, y2 = segment.anchor2.y;
    // The y derivative is zero at t = (y0 - y1) / (y0 - 2 * y1 + y2). For y values 0, 100 and 40
    // that is -100 / -160 = 0.625, where the curve turns at y 62.5. A zero denominator means y
    // moves evenly and never turns; a t outside 0 to 1 means the turn is not on this piece.
    double denominator = y0 - 2 * y1 + y2;
    if (denominator != 0) {
        double t = (y0 - y1) / denominator;
        if (t > 0 && t < 1) {
            foundation::CURVE first, second;
            // The split position is handed over in 16.16 fixed point: 0.625 becomes 40960.
            segment.splitAt(static_cast<int32_t>(std::lround(t * 65536.0)), first, second);
            // The split point becomes the extreme; pull the controls onto its row so that
            // rounding leaves both halves monotonic.
            first.control.y = std::clamp(first.control.y, std::min(first.anchor1.y, first.anchor2.y),
                std::max(first.anchor1.y, first.anchor2.y));
            second.control.y = std::clamp(second.control.y, std::min(second.anchor1.y, second.anchor2.y),
                std::max(second.anchor1.y, second.anchor2.y));
            return addMonotonic(first, 0) && addMonotonic(second, 0);
        }
    }
    return addMonotonic(segment, 0);
}

bool EdgeBuilder::addMonotonic(const foundation::CURVE& curve, int depth)
{
    int64_t height = std::llabs(int64_t(curve.anchor2.y) - curve.anchor1.y);
    // Each level halves the parameter range, so six levels give at most 64 pieces. A curve
    // climbing evenly over 1,000 rows is cut twice, into four pieces of 250.
    if (height > kMaxCurveHeight && depth < kMaxSplitDepth) {
        foundation::CURVE first, second;
        curve.split(first, second);
        return addMonotonic(first, depth + 1) && addMonotonic(second, depth + 1);
    }
    // A nearly flat piece is stored as a line, which also lets the merging steps consider it.
    bool line = curve.flatness() < 2;
    return push(
        curve.anchor1.x, curve.anchor1.y, curve.control.x, curve.control.y, curve.anchor2.x, curve.anchor2.y, line, 1);
}

bool EdgeBuilder::addPolygon(const foundation::SPOINT* points, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        // The modulo closes the polygon: with four points the last line runs from point 3 to point
        // 0. After a refusal the lines already stored remain.
        if (!addLine(points[i], points[(i + 1) % n]))
            return false;
    }
    return true;
}

EdgeBuilder::Cursor EdgeBuilder::cursorAt(size_t index) const
{
    // Blocks 0 to 7 hold 16 << b edges (4,080 together), the later ones 4,096 each.
    constexpr size_t kGrowing = kFirstBlockEdges * 255;
    static_assert((kFirstBlockEdges << 8) == kBlockEdges);
    // Index 4080 is the first beyond the growing blocks: block 8, offset 0.
    if (index >= kGrowing)
        return { 8 + (index - kGrowing) / kBlockEdges, (index - kGrowing) % kBlockEdges };
    // Index 50 gives 50 / 16 + 1 = 4, whose bit width is 3, so block 2. The blocks before it hold
    // 16 * 3 = 48 edges, which leaves offset 2.
    size_t block = std::bit_width(index / kFirstBlockEdges + 1) - 1;
    return { block, index - kFirstBlockEdges * ((size_t(1) << block) - 1) };
}

// May step to a block that does not exist yet. Such a cursor marks the end and must not be read
// through.
void EdgeBuilder::advance(Cursor& cursor) const
{
    if (++cursor.offset == blockCapacity(cursor.block)) {
        ++cursor.block;
        cursor.offset = 0;
    }
}

void EdgeBuilder::mergeVerticalLines(size_t first)
{
    if (m_collecting || m_keepingPieces || first + 1 >= m_count)
        return;
    m_verticals.clear();
    Cursor at = cursorAt(first);
    for (size_t i = first; i < m_count; ++i, advance(at)) {
        REdge& edge = this->edge(at);
        // Nothing moves until the very end, so these pointers and indices stay right while the
        // columns are worked on.
        if (edge.isLine && edge.x1 == edge.x2)
            m_verticals.push_back({ edge.x1, edge.fillRule, edge.fill1, edge.fill2, &edge, i });
    }
    if (m_verticals.size() < 2)
        return;
    auto sameColumn = [](const VerticalLine& a, const VerticalLine& b) {
        return a.x == b.x && a.fill1 == b.fill1 && a.fill2 == b.fill2 && a.fillRule == b.fillRule;
    };
    // Grouped by column, each group in the order its edges were made. A stroke has a few
    // vertical lines, grouped in place; many are sorted.
    constexpr size_t kFewLines = 32;
    if (m_verticals.size() <= kFewLines) {
        for (size_t i = 0; i < m_verticals.size(); ++i) {
            size_t j = i + 1;
            for (size_t k = j; k < m_verticals.size(); ++k) {
                if (!sameColumn(m_verticals[k], m_verticals[i]))
                    continue;
                // Moves the match to the end of its group and shifts the lines between by one,
                // which keeps the order of both.
                std::rotate(m_verticals.begin() + j, m_verticals.begin() + k, m_verticals.begin() + k + 1);
                ++j;
            }
            i = j - 1;
        }
    } else {
        std::sort(m_verticals.begin(), m_verticals.end(), [](const VerticalLine& a, const VerticalLine& b) {
            if (a.x != b.x)
                return a.x < b.x;
            // std::less gives a total order even for pointers into unrelated objects, where a
            // plain < need not.
            if (a.fill1 != b.fill1)
                return std::less<>()(a.fill1, b.fill1);
            if (a.fill2 != b.fill2)
                return std::less<>()(a.fill2, b.fill2);
            if (a.fillRule != b.fillRule)
                return a.fillRule < b.fillRule;
            // std::sort is not stable; the index brings back the order in which the edges were
            // made.
            return a.index < b.index;
        });
    }
    m_dropped.clear();
    for (size_t begin = 0, end = 0; begin < m_verticals.size(); begin = end) {
        end = begin + 1;
        while (end < m_verticals.size() && sameColumn(m_verticals[end], m_verticals[begin]))
            ++end;
        size_t count = end - begin;
        if (count < 2)
            continue;
        // The winding along the column, as steps at the rows where it changes.
        m_windingSteps.clear();
        for (size_t i = begin; i < end; ++i) {
            const REdge& e = *m_verticals[i].edge;
            int32_t direction = e.direction < 0 ? -1 : 1;
            // Two downward edges, 0 to 10 and 10 to 20, give +1 at 0, -1 and +1 at 10, and -1 at
            // 20. The two steps at 10 cancel, so one run from 0 to 20 remains.
            m_windingSteps.push_back({ e.y1, direction });
            m_windingSteps.push_back({ e.y2, -direction });
        }
        if (m_windingSteps.size() > kFewLines)
            std::sort(m_windingSteps.begin(), m_windingSteps.end());
        // Short lists are sorted by this insertion alone; after std::sort it finds everything in
        // place.
        for (size_t i = 1; i < m_windingSteps.size(); ++i) {
            std::pair<int32_t, int32_t> step = m_windingSteps[i];
            size_t j = i;
            for (; j > 0 && step < m_windingSteps[j - 1]; --j)
                m_windingSteps[j] = m_windingSteps[j - 1];
            m_windingSteps[j] = step;
        }
        m_runs.clear();
        int32_t winding = 0, runStart = 0;
        bool fits = true;
        for (size_t i = 0; i < m_windingSteps.size() && fits;) {
            int32_t row = m_windingSteps[i].first, next = winding;
            // All steps of a row are summed before judging, or steps that cancel would end one run
            // and start another there.
            for (; i < m_windingSteps.size() && m_windingSteps[i].first == row; ++i)
                next += m_windingSteps[i].second;
            if (next == winding)
                continue;
            if (winding != 0)
                m_runs.push_back({ runStart, row, static_cast<int8_t>(winding) });
            // A run becomes one edge, which can change the winding by only one. A column reaching
            // 2 is left as it was, since no edge has been altered yet.
            fits = next >= -1 && next <= 1;
            winding = next;
            runStart = row;
        }
        if (!fits || m_runs.size() > count)
            continue;
        // The runs take the places of the first edges of the column, in their order.
        for (size_t i = 0; i < count; ++i) {
            if (i >= m_runs.size()) {
                m_dropped.push_back(m_verticals[begin + i].index);
                continue;
            }
            REdge& e = *m_verticals[begin + i].edge;
            const Run& run = m_runs[i];
            e.y1 = run.top;
            e.y2 = run.bottom;
            e.cy = (run.top / 2) + (run.bottom / 2);
            e.direction = run.direction;
        }
    }
    if (m_dropped.empty())
        return;
    // The edges left close up, in their order.
    std::sort(m_dropped.begin(), m_dropped.end());
    size_t write = m_dropped.front(), next = 0;
    Cursor to = cursorAt(write), from = to;
    for (size_t read = write; read < m_count; ++read, advance(from)) {
        if (next < m_dropped.size() && m_dropped[next] == read) {
            ++next;
            continue;
        }
        // The write position never overtakes the read position, so no edge is lost. If 2 and 4 of
        // six edges are dropped, 3 moves to 2, 5 moves to 3, and four remain.
        edge(to) = edge(from);
        advance(to);
        ++write;
    }
    endAt(write, to);
}

void EdgeBuilder::joinLines(size_t first)
{
    if (m_collecting || m_keepingPieces || first + 1 >= m_count)
        return;
    // Each row's crossing of a line moving a whole number of sub-columns a row is a whole
    // number, stepped in 16.16 or in doubles and from any row it starts on: the same on
    // the longer line as on either piece.
    auto step = [](const REdge& e, int64_t& perRow) {
        // push() drops horizontal segments, so the height is above zero. Moving 6 across in 3 rows
        // is 2 a row and qualifies; 7 across in 3 rows does not.
        int64_t run = int64_t(e.x2) - e.x1, height = int64_t(e.y2) - e.y1;
        perRow = run / height;
        return run % height == 0;
    };
    Cursor from = cursorAt(first), to = from;
    // The edge last written. Only it can be lengthened, so the order of the edges is kept.
    REdge* kept = nullptr;
    size_t count = first;
    for (size_t read = first; read < m_count; ++read, advance(from)) {
        REdge& e = edge(from);
        int64_t keptStep = 0, step2 = 0;
        if (kept && e.isLine && kept->isLine && e.direction == kept->direction && e.fill1 == kept->fill1
            && e.fill2 == kept->fill2 && e.fillRule == kept->fillRule && e.lineWidth == kept->lineWidth
            && step(e, step2) && step(*kept, keptStep) && step2 == keptStep) {
            bool below = kept->x2 == e.x1 && kept->y2 == e.y1, above = kept->x1 == e.x2 && kept->y1 == e.y2;
            if (below || above) {
                if (below) {
                    kept->x2 = e.x2;
                    kept->y2 = e.y2;
                } else {
                    kept->x1 = e.x1;
                    kept->y1 = e.y1;
                }
                // As addLine places the control of a line.
                kept->cx = (kept->x1 / 2) + (kept->x2 / 2);
                kept->cy = (kept->y1 / 2) + (kept->y2 / 2);
                // The write cursor stays put, so the next edge kept closes the gap. The same edge
                // may grow several times in a row.
                continue;
            }
        }
        kept = &edge(to);
        if (kept != &e)
            *kept = e;
        advance(to);
        ++count;
    }
    endAt(count, to);
}

void EdgeBuilder::endAt(size_t count, Cursor end)
{
    m_count = count;
    // An offset of zero means the block before is exactly full: block 1, offset 0 becomes one used
    // block with 16 edges, and store() then opens the next.
    m_usedBlocks = end.block + (end.offset > 0 ? 1 : 0);
    m_lastBlockCount = end.offset > 0 ? end.offset : (m_usedBlocks > 0 ? blockCapacity(m_usedBlocks - 1) : 0);
}

EEdgeList EdgeBuilder::list(RColor* fills)
{
    REdge* head = nullptr;
    // Walks from the last edge to the first, because each is put in front of the list: the result
    // runs in storing order. All links are set anew on every call.
    for (size_t block = m_usedBlocks; block > 0; --block) {
        size_t count = block == m_usedBlocks ? m_lastBlockCount : blockCapacity(block - 1);
        for (size_t i = count; i > 0; --i) {
            REdge& edge = m_blocks[block - 1][i - 1];
            edge.next = head;
            head = &edge;
        }
    }
    return { head, fills };
}

} // namespace glimt::render
