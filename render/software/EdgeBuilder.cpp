#include "render/software/EdgeBuilder.h"

#include <algorithm>
#include <cmath>

namespace glimt::render {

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
    m_usedBlocks = 0;
    m_count = 0;
    m_lastBlockCount = 0;
    m_refused = false;
}

bool EdgeBuilder::push(
    int32_t x1, int32_t y1, int32_t cx, int32_t cy, int32_t x2, int32_t y2, bool isLine, int8_t direction)
{
    if (y1 == y2)
        return true; // A horizontal segment crosses no row.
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
        m_refused = true;
        return false;
    }
    if (m_usedBlocks == 0 || m_lastBlockCount == blockCapacity(m_usedBlocks - 1)) {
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
    double denominator = y0 - 2 * y1 + y2;
    if (denominator != 0) {
        double t = (y0 - y1) / denominator;
        if (t > 0 && t < 1) {
            foundation::CURVE first, second;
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
    if (height > kMaxCurveHeight && depth < kMaxSplitDepth) {
        foundation::CURVE first, second;
        curve.split(first, second);
        return addMonotonic(first, depth + 1) && addMonotonic(second, depth + 1);
    }
    bool line = curve.flatness() < 2;
    return push(
        curve.anchor1.x, curve.anchor1.y, curve.control.x, curve.control.y, curve.anchor2.x, curve.anchor2.y, line, 1);
}

bool EdgeBuilder::addPolygon(const foundation::SPOINT* points, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (!addLine(points[i], points[(i + 1) % n]))
            return false;
    }
    return true;
}

EEdgeList EdgeBuilder::list(RColor* fills)
{
    REdge* head = nullptr;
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
