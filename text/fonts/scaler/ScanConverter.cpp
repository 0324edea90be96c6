#include "text/fonts/scaler/ScanConverter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace fontengine {

namespace {

// The largest coordinate the 24.8 stepping handles: one pixel short of 32767 pixels.
constexpr int32_t coordinateLimit = 32766 << 16;

// Curves are flattened until a piece lies within 1/32 pixel of its chord.
constexpr int64_t flatnessTolerance = 0x10000 / 32;
constexpr int maxCurvePieces = 256;

int32_t to24_8(Fixed16_16 v) { return int32_t((int64_t(v) + 0x80) >> 8); }

int32_t floorPixel(Fixed16_16 v) { return v >> 16; }
int32_t ceilPixel(Fixed16_16 v) { return int32_t((int64_t(v) + 0xFFFF) >> 16); }

// a / b rounded to nearest, for b > 0 or b < 0.
int32_t roundedDivide(int64_t a, int64_t b)
{
    if (b < 0) {
        a = -a;
        b = -b;
    }
    int64_t q = a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
    return int32_t(q);
}

int pieceCount(int64_t deviation)
{
    int count = 1;
    while (deviation > flatnessTolerance && count < maxCurvePieces) {
        deviation >>= 2;
        count <<= 1;
    }
    return count;
}

} // namespace

void ScanConverter::init(EngineAllocator* allocator, EngineStatus* status)
{
    m_allocator = allocator;
    m_status = status;
    m_edges.init(allocator, status);
    m_cells.init(allocator, status);
}

void ScanConverter::release()
{
    m_edges.release();
    m_cells.release();
}

void ScanConverter::reset()
{
    m_edges.clear();
    m_contourOpen = false;
    m_current = m_contourStart = PathPoint { 0, 0 };
    m_xMin = m_yMin = INT32_MAX;
    m_xMax = m_yMax = INT32_MIN;
    m_left = m_top = m_right = m_bottom = 0;
    m_signedArea = 0;
}

bool ScanConverter::checkRange(PathPoint point)
{
    if (point.x >= coordinateLimit || point.x <= -coordinateLimit || point.y >= coordinateLimit || point.y <= -coordinateLimit) {
        setFirstError(m_status, 0x01822F11);
        return false;
    }
    return true;
}

void ScanConverter::addEdge(PathPoint from, PathPoint to)
{
    m_xMin = std::min(m_xMin, to.x);
    m_yMin = std::min(m_yMin, to.y);
    m_xMax = std::max(m_xMax, to.x);
    m_yMax = std::max(m_yMax, to.y);
    Edge edge { to24_8(from.x), to24_8(from.y), to24_8(to.x), to24_8(to.y) };
    if (edge.y0 != edge.y1)
        m_edges.append(edge);
}

void ScanConverter::closeContour()
{
    if (m_contourOpen && m_current != m_contourStart)
        addEdge(m_current, m_contourStart);
    m_contourOpen = false;
}

void ScanConverter::move(PathPoint to)
{
    closeContour();
    if (!checkRange(to))
        return;
    m_current = m_contourStart = to;
    m_contourOpen = true;
}

void ScanConverter::line(PathPoint to)
{
    if (!checkRange(to))
        return;
    if (!m_contourOpen) {
        m_contourStart = m_current;
        m_contourOpen = true;
    }
    addEdge(m_current, to);
    m_current = to;
}

void ScanConverter::quadratic(PathPoint control, PathPoint to)
{
    if (!checkRange(control) || !checkRange(to))
        return;
    PathPoint from = m_current;
    int64_t deviation = std::max(std::llabs(int64_t(from.x) - 2 * int64_t(control.x) + to.x), std::llabs(int64_t(from.y) - 2 * int64_t(control.y) + to.y)) / 4;
    int64_t n = pieceCount(deviation);
    for (int64_t i = 1; i < n; ++i) {
        int64_t a = n - i;
        int64_t n2 = n * n;
        PathPoint point { int32_t((a * a * from.x + 2 * a * i * control.x + i * i * to.x) / n2), int32_t((a * a * from.y + 2 * a * i * control.y + i * i * to.y) / n2) };
        line(point);
    }
    line(to);
}

void ScanConverter::cubic(PathPoint control1, PathPoint control2, PathPoint to)
{
    if (!checkRange(control1) || !checkRange(control2) || !checkRange(to))
        return;
    PathPoint from = m_current;
    int64_t d1 = std::max(std::llabs(int64_t(from.x) - 2 * int64_t(control1.x) + control2.x), std::llabs(int64_t(from.y) - 2 * int64_t(control1.y) + control2.y));
    int64_t d2 = std::max(std::llabs(int64_t(control1.x) - 2 * int64_t(control2.x) + to.x), std::llabs(int64_t(control1.y) - 2 * int64_t(control2.y) + to.y));
    int64_t n = pieceCount(std::max(d1, d2) * 3 / 4);
    // Points at t = i / n from the Bernstein form over n^3, exact in 64 bits for n up to 256.
    for (int64_t i = 1; i < n; ++i) {
        int64_t a = n - i;
        int64_t n3 = n * n * n;
        auto at = [&](int64_t p0, int64_t p1, int64_t p2, int64_t p3) {
            __int128 sum = __int128(a * a * a) * p0 + __int128(3 * a * a * i) * p1 + __int128(3 * a * i * i) * p2 + __int128(i * i * i) * p3;
            return int32_t(sum / n3);
        };
        line(PathPoint { at(from.x, control1.x, control2.x, to.x), at(from.y, control1.y, control2.y, to.y) });
    }
    line(to);
}

void ScanConverter::finish()
{
    closeContour();
    if (m_xMin > m_xMax || m_yMin > m_yMax || m_edges.count() == 0) {
        m_left = m_top = m_right = m_bottom = 0;
        return;
    }
    m_left = floorPixel(m_xMin);
    m_top = floorPixel(m_yMin);
    m_right = ceilPixel(m_xMax);
    m_bottom = ceilPixel(m_yMax);
}

void ScanConverter::widenForSubpixel(bool lightFilter)
{
    if (m_right <= m_left)
        return;
    int32_t margin = lightFilter ? 1 : 2;
    m_left = floorToMultipleOf3(m_left - margin);
    m_right = ceilToMultipleOf3(m_right + margin);
}

size_t ScanConverter::bytesNeeded() const
{
    if (*m_status)
        return 0;
    return size_t(m_bottom - m_top) * size_t(m_right - m_left);
}

void ScanConverter::accumulateLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* cover, int32_t* area, int32_t stride, int32_t bandTop, int32_t bandBottom)
{
    int64_t dx = int64_t(x1) - x0;
    int64_t dy = int64_t(y1) - y0;
    bool down = dy > 0;
    // Only the part of the edge inside the band's rows is accumulated. Its ends on the band's
    // borders are row edges, computed as the whole edge's walk computes them, so a glyph drawn
    // in bands has the same coverage as one drawn at once.
    int32_t low = std::max(std::min(y0, y1), bandTop);
    int32_t high = std::min(std::max(y0, y1), bandBottom);
    if (low >= high)
        return;
    auto xAt = [&](int32_t y) { return y == y0 ? x0 : y == y1 ? x1 : x0 + roundedDivide(dx * (int64_t(y) - y0), dy); };
    int32_t ys = down ? low : high;
    int32_t yEnd = down ? high : low;
    int32_t xs = xAt(ys);
    int32_t xEnd = xAt(yEnd);
    for (;;) {
        int32_t row = down ? ys >> 8 : (ys - 1) >> 8;
        int32_t rowEdge = down ? (row + 1) << 8 : row << 8;
        int32_t ye = down ? std::min(yEnd, rowEdge) : std::max(yEnd, rowEdge);
        int32_t xe = ye == yEnd ? xEnd : x0 + roundedDivide(dx * (int64_t(ye) - y0), dy);
        // One row piece from (xs, ys) to (xe, ye), split at every column it crosses.
        int32_t rowBase = row << 8;
        int32_t* rowCover = cover + size_t(row - (bandTop >> 8)) * stride;
        int32_t* rowArea = area + size_t(row - (bandTop >> 8)) * stride;
        if (xs == xe) {
            int32_t column = xs >> 8;
            int32_t offset = xs - (column << 8);
            rowCover[column] += ye - ys;
            rowArea[column] += (ye - ys) * 2 * offset;
        } else {
            bool right = xe > xs;
            int64_t pdx = int64_t(xe) - xs;
            int64_t pdy = int64_t(ye) - ys;
            int32_t cx = right ? xs >> 8 : (xs - 1) >> 8;
            int32_t px = xs;
            int32_t py = ys;
            for (;;) {
                int32_t columnEdge = right ? (cx + 1) << 8 : cx << 8;
                int32_t qx = right ? std::min(xe, columnEdge) : std::max(xe, columnEdge);
                int32_t qy = qx == xe ? ye : ys + roundedDivide(pdy * (int64_t(qx) - xs), pdx);
                int32_t base = cx << 8;
                rowCover[cx] += qy - py;
                rowArea[cx] += (qy - py) * ((px - base) + (qx - base));
                if (qx == xe)
                    break;
                px = qx;
                py = qy;
                cx += right ? 1 : -1;
            }
        }
        (void)rowBase;
        if (ye == yEnd)
            break;
        xs = xe;
        ys = ye;
    }
}

bool ScanConverter::render(uint8_t* buffer, size_t capacity)
{
    size_t needed = bytesNeeded();
    if (capacity < needed) {
        setFirstError(m_status, 0x02D22F0F);
        return false;
    }
    int32_t width = m_right - m_left;
    int32_t height = m_bottom - m_top;
    if (width <= 0 || height <= 0)
        return true;
    int32_t stride = width + 1;
    // The accumulation arrays hold one band of rows at a time, so their memory stays bounded
    // however tall the glyph's box is; an ordinary glyph is one band.
    int32_t bandRows = int32_t(std::clamp<int64_t>(m_bandCells / stride, 1, height));
    size_t cells = size_t(stride) * size_t(bandRows);
    // The two accumulation arrays are counted in 32 bits: a row too wide for them is refused
    // as a failed growth rather than truncated.
    if (2 * cells > UINT32_MAX / sizeof(int32_t)) {
        setFirstError(m_status, 0x00642B01);
        return false;
    }
    if (!m_cells.reserve(uint32_t(2 * cells)))
        return false;
    int32_t* cover = m_cells.data();
    int32_t* area = cover + cells;
    int32_t originX = m_left << 8;
    int32_t originY = m_top << 8;
    for (int32_t bandStart = 0; bandStart < height; bandStart += bandRows) {
        int32_t rows = std::min(bandRows, height - bandStart);
        std::memset(cover, 0, 2 * cells * sizeof(int32_t));
        for (uint32_t i = 0; i < m_edges.count(); ++i) {
            const Edge& e = m_edges[i];
            accumulateLine(e.x0 - originX, e.y0 - originY, e.x1 - originX, e.y1 - originY, cover, area, stride, bandStart << 8, (bandStart + rows) << 8);
        }
        for (int32_t bandRow = 0; bandRow < rows; ++bandRow) {
            const int32_t* rowCover = cover + size_t(bandRow) * stride;
            const int32_t* rowArea = area + size_t(bandRow) * stride;
            uint8_t* out = buffer + size_t(bandStart + bandRow) * width;
            int64_t winding = 0;
            for (int32_t column = 0; column < width; ++column) {
                winding += rowCover[column];
                // Area in 1/65536 pixel: what the pieces leave to their right within the pixel,
                // plus full pixels from the winding carried in from the left.
                int64_t value = (winding * 512 - rowArea[column]) / 2;
                if (value < 0)
                    value = -value;
                // Even-odd: every second full winding is outside again.
                if (m_evenOdd) {
                    value &= 0x1FFFF;
                    if (value > 65536)
                        value = 0x20000 - value;
                }
                if (value > 65536)
                    value = 65536;
                out[column] = value ? uint8_t((value - value / 256 + 128) / 256) : 0;
            }
        }
    }
    return true;
}

namespace {

template<typename Filter>
void filterRows(GlyphBitmap& bitmap, Filter filter)
{
    int32_t samples = bitmap.rowBytes;
    if (samples <= 0)
        return;
    for (int32_t row = 0; row < bitmap.height; ++row) {
        uint8_t* s = bitmap.buffer + size_t(row) * bitmap.rowBytes;
        // Filter from a copy of the five samples around j, kept in a sliding window.
        int32_t window[5] = { 0, 0, s[0], samples > 1 ? s[1] : 0, samples > 2 ? s[2] : 0 };
        for (int32_t j = 0; j < samples; ++j) {
            s[j] = uint8_t(filter(window));
            for (int k = 0; k < 4; ++k)
                window[k] = window[k + 1];
            window[4] = j + 3 < samples ? s[j + 3] : 0;
        }
    }
}

} // namespace

void lcdFilterNormal(GlyphBitmap& bitmap)
{
    filterRows(bitmap, [](const int32_t* w) { return std::min(255, (w[0] + 11 * w[1] + 12 * w[2] + 11 * w[3] + w[4] + 18) / 36); });
}

void lcdFilterLight(GlyphBitmap& bitmap)
{
    filterRows(bitmap, [](const int32_t* w) { return std::min(255, (2 * (w[1] + w[2] + w[3]) + 3) / 6); });
}

void monoThreshold(int32_t threshold, GlyphBitmap& bitmap)
{
    int32_t packedBytes = (bitmap.width + 7) / 8;
    for (int32_t row = 0; row < bitmap.height; ++row) {
        const uint8_t* in = bitmap.buffer + size_t(row) * bitmap.rowBytes;
        uint8_t* out = bitmap.buffer + size_t(row) * packedBytes;
        // Packing in place is safe: byte k of the output is written after the eight inputs it reads.
        for (int32_t byte = 0; byte < packedBytes; ++byte) {
            uint8_t bits = 0;
            for (int32_t bit = 0; bit < 8; ++bit) {
                int32_t column = byte * 8 + bit;
                if (column < bitmap.width && in[column] >= threshold)
                    bits |= uint8_t(0x80 >> bit);
            }
            out[byte] = bits;
        }
    }
    bitmap.rowBytes = packedBytes;
}

} // namespace fontengine
