/*
 * Segments enter through addLine or addCurve, pass through the matrix if one was set, and reach
 * addTransformed, which orients them downwards and either hands them to emit or cuts them in two.
 * The halves come back through addHalves as fresh segments until they pass the tests or the depth
 * runs out. emit gathers bounds and links finished edges into the caller's list, while emitClamped
 * deals with pieces beyond the 16-bit range and may start the splitting again. Matrix, fills, rule
 * and mode are read while a segment is added, so they must be set first.
 */
#include "movie/display/EdgeBuilder.h"

#include <algorithm>
#include <cstdlib>

namespace movie {

using glimt::render::REdge;
using glimt::render::RColor;

namespace {

// The clamping range stops 128 short of the 16-bit limits on both sides, so an edge clamped to it
// passes fitsShort and emit does not clamp it again.
constexpr int32_t shortMin = -32640;
constexpr int32_t shortMax = 32639;

bool fitsShort(int32_t v)
{
    return v >= -32768 && v <= 32767;
}

// Estimates the distance from the control point to the chord's midpoint as the longer offset plus
// half the shorter. For anchors (0,0) and (10,10), control (6,5) gives 1 and counts as straight;
// (7,5) gives 2 and stays a curve.
bool isNearlyStraight(const foundation::CURVE& c)
{
    int64_t dx = std::llabs((static_cast<int64_t>(c.anchor1.x) + c.anchor2.x) / 2 - c.control.x);
    int64_t dy = std::llabs((static_cast<int64_t>(c.anchor1.y) + c.anchor2.y) / 2 - c.control.y);
    return dx + dy - std::min(dx, dy) / 2 < 2;
}

} // namespace

REdge* EdgeAllocator::allocate()
{
    if (m_used >= m_limit)
        return nullptr;
    // Blocks stay allocated after releaseAll and are never moved, so edge pointers hold while the
    // pool grows. Edge 1024 is entry 0 of block 1.
    size_t block = m_used / blockEdges;
    if (block == m_blocks.size())
        m_blocks.push_back(std::make_unique<REdge[]>(blockEdges));
    REdge* edge = &m_blocks[block][m_used % blockEdges];
    *edge = REdge {};
    m_used++;
    return edge;
}

EdgeBuilder::EdgeBuilder(int32_t contentVersion, EdgeAllocator& allocator, REdge** output)
    : m_version(contentVersion)
    , m_allocator(allocator)
    , m_output(output)
{
    m_matrix.setIdentity();
}

void EdgeBuilder::setMatrix(const foundation::MATRIX& matrix)
{
    m_matrix = matrix;
    m_hasMatrix = true;
}

REdge* EdgeBuilder::addLine(foundation::SPOINT from, foundation::SPOINT to)
{
    foundation::CURVE curve;
    curve.setLine(from, to);
    return addCurve(curve);
}

REdge* EdgeBuilder::addCurve(const foundation::CURVE& curve)
{
    if (!m_hasMatrix)
        return addTransformed(curve);
    // Copying the whole curve first carries isLine over; only the points are mapped.
    foundation::CURVE mapped = curve;
    mapped.anchor1 = m_matrix.transformPoint(curve.anchor1);
    mapped.control = m_matrix.transformPoint(curve.control);
    mapped.anchor2 = m_matrix.transformPoint(curve.anchor2);
    return addTransformed(mapped);
}

REdge* EdgeBuilder::addHalves(const foundation::CURVE& first, const foundation::CURVE& second)
{
    // The depth counter is left as it was found, so that the next segment splits as deep again.
    if (m_depth > maxDepth)
        return nullptr;
    m_depth++;
    REdge* a = addTransformed(first);
    REdge* b = addTransformed(second);
    m_depth--;
    return b ? b : a;
}

REdge* EdgeBuilder::addTransformed(const foundation::CURVE& input)
{
    if (m_unsplit)
        return emit(input, 1);
    foundation::CURVE c = input;
    int8_t direction = 1;
    // The direction remembers that the ends were swapped, so winding survives the reordering.
    if (c.anchor2.y < c.anchor1.y) {
        c.reverse();
        direction = -1;
    }
    int32_t top = c.anchor1.y;
    int32_t bottom = c.anchor2.y;
    int64_t height = static_cast<int64_t>(bottom) - top;
    int64_t width = std::llabs(static_cast<int64_t>(c.anchor2.x) - c.anchor1.x);
    if (!c.isLine) {
        if (c.control.y < top || c.control.y > bottom) {
            int64_t outside = c.control.y < top ? int64_t(top) - c.control.y : int64_t(c.control.y) - bottom;
            if (outside > 2) {
                // Split the segment as given at its vertical turning point.
                int64_t numerator = static_cast<int64_t>(input.anchor1.y) - input.control.y;
                // For y values 0, 100 (control) and 50, the turning point is at -100 / -150, two
                // thirds along the curve.
                int64_t denominator = numerator - input.control.y + input.anchor2.y;
                int32_t t = denominator ? foundation::fixDiv(numerator * 65536, denominator * 65536)
                                        : (numerator < 0 ? INT32_MIN : INT32_MAX);
                foundation::CURVE first, second;
                input.splitAt(t, first, second);
                return addHalves(first, second);
            }
            // An overshoot of 1 or 2 units is flattened onto the nearer end instead of costing a
            // split.
            c.control.y = c.control.y < top ? top : bottom;
        }
        if (height > 256 || (m_version >= 8 && width > 256)) {
            foundation::CURVE first, second;
            // Splits the input, not the reoriented copy, so each half still runs the way it was
            // drawn and finds its own direction.
            input.split(first, second);
            return addHalves(first, second);
        }
    } else if (m_version <= 12 && (height > 0x8000 || width > 0x8000)) {
        foundation::CURVE first, second;
        input.split(first, second);
        return addHalves(first, second);
    }
    // A horizontal piece crosses no scanline; dropped here, it does not reach the bounds either.
    if (height == 0)
        return nullptr;
    return emit(c, direction);
}

REdge* EdgeBuilder::emit(const foundation::CURVE& c, int8_t direction)
{
    if (m_mode) {
        // Bounds grow before the range check, so they include pieces that are later clamped or
        // dropped.
        m_bounds = foundation::rectUnion(m_bounds, c.tightBounds());
        if (m_mode & boundsOnly)
            return nullptr;
    }
    if (m_version < 13) {
        bool allShort = fitsShort(c.anchor1.x) && fitsShort(c.anchor1.y) && fitsShort(c.control.x)
            && fitsShort(c.control.y) && fitsShort(c.anchor2.x) && fitsShort(c.anchor2.y);
        if (!allShort)
            return emitClamped(c, direction);
    }
    REdge* edge = m_allocator.allocate();
    if (!edge)
        return nullptr;
    edge->x1 = c.anchor1.x;
    edge->y1 = c.anchor1.y;
    edge->cx = c.control.x;
    edge->cy = c.control.y;
    edge->x2 = c.anchor2.x;
    edge->y2 = c.anchor2.y;
    edge->isLine = c.isLine || isNearlyStraight(c);
    edge->direction = direction;
    edge->fillRule = m_fillRule;
    edge->fill1 = m_fill0;
    edge->fill2 = m_fill1;
    // The new edge becomes the list's head, so the caller's pointer must hold null or a valid list
    // beforehand.
    edge->next = *m_output;
    *m_output = edge;
    return edge;
}

REdge* EdgeBuilder::emitClamped(const foundation::CURVE& c, int8_t direction)
{
    foundation::SRECT box = c.bounds();
    if (box.ymax < shortMin || box.ymin > shortMax)
        return nullptr;
    bool left = box.xmax < shortMin;
    bool right = box.xmin > shortMax;
    if (!left && !right) {
        // Part of the segment lies in range: smaller pieces may fit.
        foundation::CURVE first, second;
        c.split(first, second);
        // The piece was turned downwards earlier. Reversing and swapping the halves restores the
        // drawn order: 0-40 and 40-80 become 80-40 and 40-0, from which addTransformed derives
        // direction -1 again.
        if (direction < 0) {
            first.reverse();
            second.reverse();
            std::swap(first, second);
        }
        return addHalves(first, second);
    }
    // Wholly beside the range: a vertical edge at the range's side keeps the winding.
    int32_t x = left ? shortMin : shortMax;
    // A line from (-40000,-33000) to (-35000,-1000) becomes x -32640 from y -32640 to -1000, with
    // its control at y -16820.
    int32_t top = std::max(c.anchor1.y, shortMin);
    int32_t bottom = std::min(c.anchor2.y, shortMax);
    foundation::CURVE vertical;
    vertical.setLine({ x, top }, { x, bottom });
    vertical.control = { x, static_cast<int32_t>((static_cast<int64_t>(top) + bottom) / 2) };
    return emit(vertical, direction);
}

// Applies no matrix, version rule or range clamp, and sets only fill1; fill2 keeps the zeroed
// value from allocate.
REdge* EdgeBuilder::addLineEdge(foundation::SPOINT from, foundation::SPOINT to, RColor* fill, EdgeAllocator& allocator, REdge** output,
    bool keepHorizontal)
{
    if (from.y == to.y && !keepHorizontal)
        return nullptr;
    int8_t direction = 1;
    if (to.y < from.y) {
        std::swap(from, to);
        direction = -1;
    }
    REdge* edge = allocator.allocate();
    if (!edge)
        return nullptr;
    edge->x1 = from.x;
    edge->y1 = from.y;
    edge->x2 = to.x;
    edge->y2 = to.y;
    edge->cx = static_cast<int32_t>((static_cast<int64_t>(from.x) + to.x) / 2);
    edge->cy = static_cast<int32_t>((static_cast<int64_t>(from.y) + to.y) / 2);
    edge->isLine = 1;
    edge->direction = direction;
    edge->fillRule = glimt::render::kTwoFill;
    edge->fill1 = fill;
    edge->next = *output;
    *output = edge;
    return edge;
}

} // namespace movie
