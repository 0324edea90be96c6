/*
 * Joins loose raster edges back into continuous paths, fill by fill, and writes them out as
 * commands and points. addEdges queues the edges as records and the fills in a heap; chain then
 * takes the fills by rising order key, and emitSubpath follows records from end to start through
 * findNext. An edge with two fills can be emitted once for each. Emitting clears one side, and a
 * record with both sides cleared drops out of the queue.
 */
#include "render/software/EdgeChainer.h"

#include "render/software/RColor.h"

#include <algorithm>
#include <utility>

namespace glimt::render {

namespace {

// The heap keeps its smallest order key at the front.
bool laterFill(const RColor* a, const RColor* b)
{
    return a->orderKey > b->orderKey;
}

} // namespace

void EdgeHeap::push(const RColor* fill)
{
    m_fills.push_back(fill);
    std::push_heap(m_fills.begin(), m_fills.end(), laterFill);
}

const RColor* EdgeHeap::popMin()
{
    if (m_fills.empty())
        return nullptr;
    // pop_heap only moves the smallest key to the back, from where it is then removed.
    std::pop_heap(m_fills.begin(), m_fills.end(), laterFill);
    const RColor* fill = m_fills.back();
    m_fills.pop_back();
    return fill;
}

EdgeChainer::EdgeChainer(const foundation::MATRIX& matrix, ChainedOutlines& out)
    : m_matrix(matrix)
    , m_out(out)
{
}

void EdgeChainer::addEdges(const EEdgeList& list)
{
    for (const REdge* edge = list.edges; edge; edge = edge->next) {
        // The queue links records by address, so m_records must not move them as it grows.
        // Appending at the tail keeps the edges in list order.
        ChainRecord& record = m_records.emplace_back();
        record.start = { edge->x1, edge->y1 };
        record.control = { edge->cx, edge->cy };
        record.end = { edge->x2, edge->y2 };
        record.isLine = edge->isLine;
        record.fills[0] = edge->fill1;
        record.fills[1] = edge->fill2;
        record.lineWidth = edge->lineWidth;
        record.fillRule = edge->fillRule;
        record.collected = false;
        record.nextPending = nullptr;
        (m_pendingTail ? m_pendingTail->nextPending : m_pending) = &record;
        m_pendingTail = &record;
    }
    for (const RColor* fill = list.fills; fill; fill = fill->next)
        m_heap.push(fill);
}

// Without a point the first unused record of the fill will do; with one, a record must touch it.
// The record returned stays queued, so the caller has to mark it or emit it before searching on.
EdgeChainer::ChainRecord* EdgeChainer::findNext(const RColor* fill, const foundation::SPOINT* point, bool backward)
{
    ChainRecord** link = &m_pending;
    ChainRecord* previous = nullptr;
    while (ChainRecord* record = *link) {
        bool hasAny = record->fills[0] || record->fills[1];
        if (!backward && !hasAny) {
            // Emitted on both sides: nothing will look for it again.
            *link = record->nextPending;
            if (m_pendingTail == record)
                m_pendingTail = previous;
            continue;
        }
        bool hasFill = fill ? record->fills[0] == fill || record->fills[1] == fill : hasAny;
        bool matches = false;
        bool reversed = false;
        if (hasFill && !record->collected) {
            if (!point) {
                matches = true;
            } else {
                const foundation::SPOINT& near = backward ? record->end : record->start;
                const foundation::SPOINT& far = backward ? record->start : record->end;
                matches = near == *point;
                // Under the non-zero rule the direction decides the winding, so only other fills
                // may take an edge from its far end.
                reversed = !matches && !m_nonZero && far == *point;
                matches = matches || reversed;
            }
        }
        if (matches) {
            if (reversed)
                std::swap(record->start, record->end);
            // The fill sought is moved to slot 0, the one emitRecord() clears.
            if (fill && record->fills[0] != fill)
                std::swap(record->fills[0], record->fills[1]);
            return record;
        }
        previous = record;
        link = &record->nextPending;
    }
    return nullptr;
}

void EdgeChainer::chain()
{
    while (const RColor* fill = m_heap.popMin()) {
        m_nonZero = false;
        ChainRecord* first = findNext(fill, nullptr, false);
        // A fill without edges writes nothing, not even a header.
        if (!first)
            continue;
        m_nonZero = first->fillRule == kNonZero;
        m_out.fills.push_back(fill);
        m_out.matrices.push_back(m_matrix);
        // Each fill opens with a separator pair, then a pair holding its rule (2 for non-zero,
        // else 1) and line width. Commands have no such marker.
        m_out.points.push_back({ ChainedOutlines::kSeparator, ChainedOutlines::kSeparator });
        m_out.points.push_back({ m_nonZero ? 2 : 1, first->lineWidth });
        // Each pass emits one subpath, which uses up its records, so the next search finds the
        // start of another.
        for (ChainRecord* record = first; record; record = findNext(fill, nullptr, false))
            emitSubpath(fill, record);
    }
    m_records.clear();
    m_pending = nullptr;
    m_pendingTail = nullptr;
}

void EdgeChainer::emitSubpath(const RColor* fill, ChainRecord* first)
{
    // A centre line may have been stored from its middle or its end: walk back to where it
    // begins. Records already taken stop the walk, so a closed loop comes back to the first.
    m_backward.clear();
    if (first->lineWidth) {
        first->collected = true;
        for (ChainRecord* before = first; (before = findNext(fill, &before->start, true));) {
            before->collected = true;
            m_backward.push_back(before);
        }
        // The marks served only the walk back; left set, they would hide these records from the
        // forward search.
        first->collected = false;
        for (ChainRecord* record : m_backward)
            record->collected = false;
        // A closed line has no true beginning: it keeps the start it was stored with, where
        // its closing join was drawn.
        if (!m_backward.empty() && m_backward.back()->start == first->end)
            m_backward.clear();
    }
    const ChainRecord& opening = m_backward.empty() ? *first : *m_backward.back();
    m_out.commands.push_back(ChainedOutlines::kMoveTo);
    m_out.points.push_back(opening.start);
    // The record found last lies farthest back, so the list is emitted in reverse, up to the first
    // record.
    for (auto record = m_backward.rbegin(); record != m_backward.rend(); ++record)
        emitRecord(**record);
    for (ChainRecord* record = first; record; record = findNext(fill, &record->end, false))
        emitRecord(*record);
}

void EdgeChainer::emitRecord(ChainRecord& record)
{
    if (record.isLine) {
        m_out.commands.push_back(ChainedOutlines::kLineTo);
    } else {
        m_out.commands.push_back(ChainedOutlines::kCurveTo);
        m_out.points.push_back(record.control);
    }
    // Only the end is written, as the start is the current point: a line adds one point, a curve
    // two.
    m_out.points.push_back(record.end);
    // Uses up this side only; the other fill can still find the edge.
    record.fills[0] = nullptr;
}

} // namespace glimt::render
