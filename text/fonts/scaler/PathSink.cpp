/*
 * Encodes path operations as words, a code followed by its points, while tracking counts, extremes
 * and the current point. The public operations convert curves to the chosen mode and pass the
 * pieces to record, which writes to the caller's buffer or, once that runs short, to the overflow
 * array. Each glyph needs reset before drawing and finish afterwards, because finish joins the two
 * parts and sets the word count.
 */
#include "text/fonts/scaler/PathSink.h"

#include <cstring>

namespace fontengine {

void PathSink::init(EngineAllocator* allocator, EngineStatus* status)
{
    m_allocator = allocator;
    m_status = status;
    m_overflow.init(allocator, status);
}

void PathSink::reset(GlyphOutline* outline, CurveMode mode)
{
    m_outline = outline;
    m_mode = mode;
    m_position = 0;
    // Whole words only: a partial last word of the caller's buffer is never written.
    m_end = outline->path ? outline->capacity / 4 : 0;
    // clear empties the overflow left by the previous glyph; stale words would be appended to this
    // one by finish.
    m_overflow_active = false;
    m_overflow.clear();
    m_xMin = m_yMin = INT32_MAX;
    m_xMax = m_yMax = INT32_MIN;
    m_signedArea = 0;
    m_current = PathPoint { 0, 0 };
    outline->moveCount = outline->lineCount = outline->quadraticCount = outline->cubicCount = 0;
}

void PathSink::writeWord(int32_t word)
{
    if (m_overflow_active) {
        m_overflow.append(word);
        return;
    }
    m_outline->path[m_position++] = word;
}

void PathSink::extend(PathPoint point)
{
    m_xMin = std::min(m_xMin, point.x);
    m_yMin = std::min(m_yMin, point.y);
    m_xMax = std::max(m_xMax, point.x);
    m_yMax = std::max(m_yMax, point.y);
}

// The longest segment, a cubic, takes seven words, so a segment is never split between the two
// stores. Once overflow starts it lasts until reset, or a later short segment would land ahead of
// earlier ones. With 10 words of space, a move takes 3, and the next line overflows because 7
// remain.
void PathSink::record(PathCode code, const PathPoint* points, int count)
{
    // A segment goes straight into the caller's buffer while more than seven words remain.
    if (!m_overflow_active && m_end - m_position <= 7)
        m_overflow_active = true;
    writeWord(code);
    for (int i = 0; i < count; ++i) {
        writeWord(points[i].x);
        writeWord(points[i].y);
        // Control points count, so the box may be larger than the curve. Move targets don't, and a
        // path of moves alone has no extremes.
        if (code != PathMove)
            extend(points[i]);
    }
    switch (code) {
    case PathMove:
        ++m_outline->moveCount;
        break;
    case PathLine:
        ++m_outline->lineCount;
        break;
    case PathQuadratic:
        ++m_outline->quadraticCount;
        break;
    case PathCubic:
        ++m_outline->cubicCount;
        break;
    }
    // Curve conversion starts from this point, so it must follow every segment.
    m_current = points[count - 1];
}

void PathSink::move(PathPoint to) { record(PathMove, &to, 1); }

void PathSink::line(PathPoint to) { record(PathLine, &to, 1); }

void PathSink::quadratic(PathPoint control, PathPoint to)
{
    if (m_mode == CurveNative || m_mode == CurveQuadratics) {
        PathPoint points[2] = { control, to };
        record(PathQuadratic, points, 2);
        return;
    }
    // The remaining modes work on cubics, so the curve is raised to one first, then kept or
    // flattened.
    PathPoint c1, c2;
    quadToCubic(m_current, control, to, &c1, &c2);
    if (m_mode == CurveCubics) {
        PathPoint points[3] = { c1, c2, to };
        record(PathCubic, points, 3);
        return;
    }
    if (!flattenCubic(*this, m_current, c1, c2, to))
        setFirstError(m_status, 0x01512E0F);
}

void PathSink::cubic(PathPoint control1, PathPoint control2, PathPoint to)
{
    if (m_mode == CurveNative || m_mode == CurveCubics) {
        PathPoint points[3] = { control1, control2, to };
        record(PathCubic, points, 3);
        return;
    }
    if (m_mode == CurveQuadratics) {
        // The arrays bound the conversion: cubicToQuadratics may return at most 15 pieces.
        PathPoint controls[15], ends[15];
        int count = cubicToQuadratics(m_current, control1, control2, to, controls, ends);
        for (int i = 0; i < count; ++i) {
            PathPoint points[2] = { controls[i], ends[i] };
            record(PathQuadratic, points, 2);
        }
        return;
    }
    if (!flattenCubic(*this, m_current, control1, control2, to))
        setFirstError(m_status, 0x01512E0F);
}

bool PathSink::finish(EngineAllocator* outputAllocator)
{
    uint32_t extra = m_overflow.count();
    if (extra) {
        // The new size is exactly the words used: 3 written and 3 overflowed give 24 bytes. If
        // growth fails, path and capacity stay as they were and wordCount is not set.
        size_t bytes = (size_t(m_position) + extra) * 4;
        void* grown = outputAllocator->realloc(outputAllocator, m_outline->path, bytes);
        if (!grown) {
            setFirstError(m_status, 0x00722E0E);
            return false;
        }
        m_outline->path = static_cast<int32_t*>(grown);
        m_outline->capacity = uint32_t(bytes);
        std::memcpy(m_outline->path + m_position, m_overflow.data(), extra * 4);
    }
    m_outline->wordCount = m_position + extra;
    return true;
}

} // namespace fontengine
