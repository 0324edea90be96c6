/*
 * Filters planes of 32-bit values in place across the borders of 4x4 units, or of 2x2 units for
 * subsampled chroma. The image, or each hard tile, becomes a window, the window is cut into row
 * and column groups, and the size of a group picks its operator. The operators are chains of small
 * lifting steps, written once for plain integers and for lanes of several windows. Apart from the
 * chroma corners, the groups of a window share no values, so their order is free. Nothing is kept
 * between calls: adjoining row ranges together filter each group once.
 */
#include "codecs/image/jxr/internal/JxrOverlap.h"

#include "codecs/image/jxr/JxrImage.h"
#include "codecs/image/jxr/internal/JxrTransform.h"

namespace glimt::jxr {

namespace {

// The inverse (decoder) steps.
template<typename T> [[gnu::always_inline]] inline void hadamardPost(T& a, T& b, T& c, T& d)
{
    // Takes back hadamardPre from its last step to its first, so a change to one needs the
    // mirrored change in the other.
    b -= c;
    a += (d * 3 + 4) >> 3;
    d -= b >> 1;
    // t needs the c from before the swap below, and d has just returned to the value that belongs
    // in c.
    T t = ((a - b) >> 1) - c;
    c = d;
    d = t;
    a -= d;
    b += c;
}

// Exact undo of forwardRotate: each line changes one value by a rounded half of the other, which
// still holds what the forward step used.
template<typename T> [[gnu::always_inline]] inline void inverseRotate(T& x, T& y)
{
    x -= (y + 1) >> 1;
    y += (x + 1) >> 1;
}

// Mirrors forwardScale line by line in reverse. For example (100, 0) becomes (118, 72), and
// forwardScale turns that back into (100, 0).
template<typename T> [[gnu::always_inline]] inline void inverseScale(T& x, T& y)
{
    x += y;
    y = (x >> 1) - y;
    x += (y * 3) >> 3;
    y -= x >> 10;
    y += x >> 7;
    y += (x * 3) >> 4;
}

template<typename T> [[gnu::always_inline]] inline void overlapOddOddInverse(T& a, T& b, T& c, T& d)
{
    // The outer lines form a frame shared with the forward step: its first two lines bring back
    // this same d and c, hence the same t1 and t2, so only the three middle steps have to be
    // reversed.
    d += a;
    c -= b;
    T t1 = d >> 1;
    T t2 = c >> 1;
    a -= t1;
    b += t2;
    // The rounding terms 6, 2, 4 belong to their steps. The forward step meets them as 4, 2, 6,
    // and a changed term on one side alone would break the exact round trip.
    a -= (b * 3 + 6) >> 3;
    b += (a * 3 + 2) >> 2;
    a -= (b * 3 + 4) >> 3;
    b -= t2;
    a += t1;
    c += b;
    d -= a;
}

// The forward (encoder) steps.
template<typename T> [[gnu::always_inline]] inline void hadamardPre(T& a, T& b, T& c, T& d)
{
    a += d;
    b -= c;
    T t1 = d;
    T t2 = c;
    c = ((a - b) >> 1) - t1;
    d = t2 + (b >> 1);
    b += c;
    a -= (d * 3 + 4) >> 3;
}

template<typename T> [[gnu::always_inline]] inline void forwardScale(T& x, T& y)
{
    y -= (x * 3) >> 4;
    y -= x >> 7;
    y += x >> 10;
    x -= (y * 3) >> 3;
    y = (x >> 1) - y;
    x -= y;
}

template<typename T> [[gnu::always_inline]] inline void forwardRotate(T& x, T& y)
{
    y -= (x + 1) >> 1;
    x += (y + 1) >> 1;
}

template<typename T> [[gnu::always_inline]] inline void overlapOddOddForward(T& a, T& b, T& c, T& d)
{
    d += a;
    c -= b;
    T t1 = d >> 1;
    T t2 = c >> 1;
    a -= t1;
    b += t2;
    a += (b * 3 + 4) >> 3;
    b -= (a * 3 + 2) >> 2;
    a += (b * 3 + 6) >> 3;
    b -= t2;
    a += t1;
    c += b;
    d -= a;
}

// Multiplies by about 0.5333 with shifts alone. Each term rounds down by itself, also for negative
// values: 125 gives 63 + 3 + 0 + 0 = 66, but -1 gives 0 - 1 - 1 - 1 = -3, so the terms cannot be
// merged into one shift.
int32_t chromaLift(int32_t b)
{
    return ((b + 1) >> 1) + (b >> 5) + (b >> 9) + (b >> 13);
}

// The 4x4 window operator in one direction, inline in the row loops.
template <JxrOverlapDirection direction, typename T> [[gnu::always_inline]] inline void overlap4x4Of(T* w)
{
    T &a = w[0], &b = w[1], &c = w[2], &d = w[3], &e = w[4], &f = w[5], &g = w[6], &h = w[7];
    T &i = w[8], &j = w[9], &k = w[10], &l = w[11], &m = w[12], &n = w[13], &o = w[14], &p = w[15];
    if constexpr (direction == JxrOverlapDirection::Inverse) {
        hadamard2x2(a, d, m, p, 0);
        hadamard2x2(b, c, n, o, 0);
        hadamard2x2(e, h, i, l, 0);
        hadamard2x2(f, g, j, k, 0);
        // The rotations touch none of the values that overlapOddOddInverse and the scaling use, so
        // their place among those is free. The scaling has to follow the odd-odd step, since both
        // change k, l, o and p.
        inverseRotate(n, m);
        inverseRotate(j, i);
        inverseRotate(h, d);
        inverseRotate(g, c);
        overlapOddOddInverse(k, l, o, p);
        inverseScale(a, p);
        inverseScale(b, o);
        inverseScale(e, l);
        inverseScale(f, k);
        hadamardPost(a, d, m, p);
        hadamardPost(b, c, n, o);
        hadamardPost(e, h, i, l);
        hadamardPost(f, g, j, k);
        return;
    }
    // Here the scaling comes before the odd-odd step, the reverse of the inverse branch, because
    // both work on k, l, o and p.
    hadamardPre(a, d, m, p);
    hadamardPre(b, c, n, o);
    hadamardPre(e, h, i, l);
    hadamardPre(f, g, j, k);
    forwardScale(a, p);
    forwardScale(b, o);
    forwardScale(e, l);
    forwardScale(f, k);
    forwardRotate(n, m);
    forwardRotate(j, i);
    forwardRotate(h, d);
    forwardRotate(g, c);
    overlapOddOddForward(k, l, o, p);
    hadamard2x2(a, m, d, p, 0);
    hadamard2x2(b, c, n, o, 0);
    hadamard2x2(e, h, i, l, 0);
    hadamard2x2(f, g, j, k, 0);
}

} // namespace

void overlap4x4(JxrOverlapDirection direction, int32_t* w)
{
    if (direction == JxrOverlapDirection::Inverse)
        overlap4x4Of<JxrOverlapDirection::Inverse>(w);
    else
        overlap4x4Of<JxrOverlapDirection::Forward>(w);
}

void overlap4(JxrOverlapDirection direction, int32_t& a, int32_t& b, int32_t& c, int32_t& d)
{
    // Turns the pairs (a, d) and (b, c) into sums and rounded differences: 10 and 4 become 14 and
    // 4 - 7 = -3. The last four lines of the function are the exact reverse, in both directions.
    a += d;
    b += c;
    d -= (a + 1) >> 1;
    c -= (b + 1) >> 1;
    if (direction == JxrOverlapDirection::Inverse) {
        inverseScale(a, d);
        inverseScale(b, c);
        a += (d * 3 + 4) >> 3;
        b += (c * 3 + 4) >> 3;
        d -= a >> 1;
        c -= b >> 1;
        a += d;
        b += c;
        d = -d;
        c = -c;
        inverseRotate(c, d);
    } else {
        // From here each step undoes one of the inverse branch, beginning with its last.
        forwardRotate(c, d);
        d = -d;
        c = -c;
        a -= d;
        b -= c;
        d += a >> 1;
        c += b >> 1;
        a -= (d * 3 + 4) >> 3;
        b -= (c * 3 + 4) >> 3;
        forwardScale(a, d);
        forwardScale(b, c);
    }
    // Back from sums and differences to values. d has to be restored before a, as a - d needs the
    // final d.
    d += (a + 1) >> 1;
    c += (b + 1) >> 1;
    a -= d;
    b -= c;
}

void overlap2x2(JxrOverlapDirection direction, int32_t& a, int32_t& b, int32_t& c, int32_t& d)
{
    a += d;
    b += c;
    d -= (a + 1) >> 1;
    c -= (b + 1) >> 1;
    // Only the two sums are filtered. The differences in c and d wait unchanged until the sums are
    // split again below.
    overlap2(direction, a, b);
    d += (a + 1) >> 1;
    c += (b + 1) >> 1;
    a -= d;
    b -= c;
}

// Three lifting steps, each changing one value from the other. Inverse on (100, 100): b = 125, a =
// 100 + 66 = 166, b = 125 + 42 = 167. Forward subtracts the same amounts in reverse order and
// returns to (100, 100).
void overlap2(JxrOverlapDirection direction, int32_t& a, int32_t& b)
{
    if (direction == JxrOverlapDirection::Inverse) {
        b += (a + 2) >> 2;
        a += chromaLift(b);
        b += (a + 2) >> 2;
        return;
    }
    b -= (a + 2) >> 2;
    a -= chromaLift(b);
    b -= (a + 2) >> 2;
}

namespace {

// Splits an axis of `length` values (a multiple of the unit) into its groups: the first half
// unit, groups of one unit straddling each unit boundary, and the last half unit. Calls
// visit(start, size) for each.
template<typename Visit>
void forEachGroup(uint32_t length, uint32_t unit, Visit visit)
{
    // A length of 16 with unit 4 gives (0, 2), (2, 4), (6, 4), (10, 4) and (14, 2). A length equal
    // to the unit gives just the two halves, and a shorter one no visit at all.
    uint32_t half = unit / 2;
    if (length < unit)
        return;
    visit(0u, half);
    for (uint32_t boundary = unit; boundary < length; boundary += unit)
        visit(boundary - half, unit);
    visit(length - half, half);
}

} // namespace

namespace {

// Passed as the end of a row range to mean no upper limit.
constexpr uint32_t everyRowGroup = UINT32_MAX;

// Four neighbouring 4x4 windows of four rows, the first at column x, side by side in lanes.
template<JxrOverlapDirection direction> [[gnu::always_inline]] inline void overlapWindowsOf4(int32_t* const* line, uint32_t x)
{
    // Raster order as overlap4x4Of expects it, with one window in each lane. All four rows are
    // loaded before any is stored; together the windows span 16 columns.
    JxrLanes w[16];
    for (int r = 0; r < 4; ++r)
        loadRow4(line[r] + x, 4, w + r * 4);
    overlap4x4Of<direction>(w);
    for (int r = 0; r < 4; ++r)
        storeRow4(line[r] + x, 4, w + r * 4);
}

#if GLIMT_JXR_WIDE_LANES
// Eight neighbouring windows, the first at column x, when wideLanesAvailable().
template<JxrOverlapDirection direction> GLIMT_JXR_WIDE void overlapWindowsOf8(int32_t* const* line, uint32_t x)
{
    JxrWideLanes w[16];
    for (int r = 0; r < 4; ++r)
        loadRow8(line[r] + x, line[r] + x + 16, 4, w + r * 4);
    overlap4x4Of<direction>(w);
    for (int r = 0; r < 4; ++r)
        storeRow8(line[r] + x, line[r] + x + 16, 4, w + r * 4);
}
#endif

// The row groups of a window whose first row (counted in the plane) lies in [from, to):
// 4x4 units, their straddling windows, edge pairs and corners.
void overlapWindowRows(JxrOverlapDirection direction, const JxrRows& rows, uint32_t x0, uint32_t width, uint32_t y0,
    uint32_t height, uint32_t from, uint32_t to)
{
    // Below 4 the window count and width - 2 would wrap around as unsigned values.
    if (width < 4)
        return;
    // The windows straddling the vertical unit boundaries, at x = 2, 6, 10, ...
    uint32_t windows = width / 4 - 1;
    [[maybe_unused]] bool wide = wideLanesAvailable();
    // A group belongs to the range holding its first row but is filtered whole. With rows 0 to 15
    // asked for, the group at 14 also changes rows 16 and 17, so these must be present; the next
    // range then starts its work at row 18.
    forEachGroup(height, 4, [&](uint32_t y, uint32_t count) {
        if (y0 + y < from || y0 + y >= to)
            return;
        int32_t* line[4];
        // Each row is looked up by itself because a group can straddle two macroblock rows, which
        // need not be adjacent in a ring.
        for (uint32_t i = 0; i < count; ++i)
            line[i] = rows.row(y0 + y + i) + x0;
        if (count == 4) {
            // The half units at the left and right edges, then the windows four at a time.
            for (uint32_t x : { 0u, 1u, width - 2, width - 1 })
                overlap4(direction, line[0][x], line[1][x], line[2][x], line[3][x]);
            // k runs on through the three loops, from the widest to single windows. A width of 64
            // has 15 windows: with wide lanes, eight from column 2, four from column 34 and
            // singles at 50, 54 and 58. Columns 0, 1, 62 and 63 were done above.
            uint32_t k = 0;
#if GLIMT_JXR_WIDE_LANES
            if (wide) {
                for (; k + 8 <= windows; k += 8) {
                    if (direction == JxrOverlapDirection::Inverse)
                        overlapWindowsOf8<JxrOverlapDirection::Inverse>(line, 2 + 4 * k);
                    else
                        overlapWindowsOf8<JxrOverlapDirection::Forward>(line, 2 + 4 * k);
                }
            }
#endif
            for (; k + 4 <= windows; k += 4) {
                if (direction == JxrOverlapDirection::Inverse)
                    overlapWindowsOf4<JxrOverlapDirection::Inverse>(line, 2 + 4 * k);
                else
                    overlapWindowsOf4<JxrOverlapDirection::Forward>(line, 2 + 4 * k);
            }
            for (; k < windows; ++k) {
                uint32_t x = 2 + 4 * k;
                // The operator takes 16 consecutive values, so the window is copied out of its
                // four rows and back.
                int32_t window[16];
                for (int i = 0; i < 16; ++i)
                    window[i] = line[i / 4][x + uint32_t(i % 4)];
                if (direction == JxrOverlapDirection::Inverse)
                    overlap4x4Of<JxrOverlapDirection::Inverse>(window);
                else
                    overlap4x4Of<JxrOverlapDirection::Forward>(window);
                for (int i = 0; i < 16; ++i)
                    line[i / 4][x + uint32_t(i % 4)] = window[i];
            }
            return;
        }
        // Only the top and bottom half units, two rows high, get here. Between the corners each
        // row is filtered along its length; a 2x2 corner goes through the same operator as four
        // values in raster order.
        forEachGroup(width, 4, [&](uint32_t x, uint32_t columns) {
            if (columns == 4) {
                for (uint32_t i = 0; i < 2; ++i)
                    overlap4(direction, line[i][x], line[i][x + 1], line[i][x + 2], line[i][x + 3]);
            } else {
                overlap4(direction, line[0][x], line[0][x + 1], line[1][x], line[1][x + 1]);
            }
        });
    });
}

// The same for the lowpass grid of subsampled chroma, whose units are 2x2 values.
void overlapChromaWindowRows(JxrOverlapDirection direction, const JxrRows& rows, uint32_t x0, uint32_t width,
    uint32_t y0, uint32_t height, uint32_t from, uint32_t to)
{
    if (width < 2 || height < 2)
        return;
    uint32_t right = width - 1;
    // With units of 2 the first and last groups are single rows and the others pairs: a height of
    // 8 gives rows 0, 1-2, 3-4, 5-6 and 7. Ranges select groups by first row, as for the 4x4
    // units.
    forEachGroup(height, 2, [&](uint32_t y, uint32_t count) {
        if (y0 + y < from || y0 + y >= to)
            return;
        int32_t* line[2];
        for (uint32_t i = 0; i < count; ++i)
            line[i] = rows.row(y0 + y + i) + x0;
        // The corners have no window of their own: each is filtered as its difference from
        // its horizontal neighbour, which the operators of its (top or bottom) row move.
        bool edge = y == 0 || y + count == height;
        if (edge) {
            line[0][0] -= line[0][1];
            line[0][right] -= line[0][right - 1];
        }
        forEachGroup(width, 2, [&](uint32_t x, uint32_t columns) {
            if (columns == 2 && count == 2)
                overlap2x2(direction, line[0][x], line[0][x + 1], line[1][x], line[1][x + 1]);
            else if (columns == 2)
                overlap2(direction, line[0][x], line[0][x + 1]);
            else if (count == 2)
                overlap2(direction, line[0][x], line[1][x]);
        });
        if (edge) {
            line[0][0] += line[0][1];
            line[0][right] += line[0][right - 1];
        }
    });
}

} // namespace

void overlapPlane(JxrOverlapDirection direction, int32_t* plane, size_t stride, uint32_t width, uint32_t height)
{
    // Ring 0 addresses the plane directly, so the rowsPerMacroblock of 1 is not used.
    overlapWindowRows(direction, JxrRows { plane, stride, 1, 0 }, 0, width, 0, height, 0, everyRowGroup);
}

void overlapChromaLowpass(JxrOverlapDirection direction, int32_t* grid, size_t stride, uint32_t width, uint32_t height)
{
    overlapChromaWindowRows(direction, JxrRows { grid, stride, 1, 0 }, 0, width, 0, height, 0, everyRowGroup);
}

void overlapImageRows(JxrOverlapDirection direction, const JxrImage& image, const JxrRows& rows,
    uint32_t macroblockWidth, uint32_t macroblockHeight, bool chromaLowpass, uint32_t from, uint32_t to)
{
    // Takes positions and sizes in macroblocks and scales them to values, while from and to are
    // already rows of the plane.
    auto filter = [&](uint32_t x0, uint32_t y0, uint32_t width, uint32_t height) {
        if (chromaLowpass)
            overlapChromaWindowRows(direction, rows, x0 * macroblockWidth, width * macroblockWidth, y0 * macroblockHeight,
                height * macroblockHeight, from, to);
        else
            overlapWindowRows(direction, rows, x0 * macroblockWidth, width * macroblockWidth, y0 * macroblockHeight,
                height * macroblockHeight, from, to);
    };
    // Without hard tiles one window covers everything, so the operators cross tile borders. With
    // them each tile border is treated as an image edge and no value mixes with a neighbouring
    // tile.
    if (!image.hardTiling) {
        filter(0, 0, image.paddedWidth / 16, image.paddedHeight / 16);
        return;
    }
    for (uint32_t row = 0; row < image.tileRows; ++row) {
        // The sizes come first in the array and the start positions after them: tile rows of 3 and
        // 5 macroblocks are stored as 3, 5, 0, 3. The column array is read the same way.
        uint32_t first = image.tileRowHeights[image.tileRows + row];
        // Tile rows wholly outside the range have nothing to filter.
        if ((first + image.tileRowHeights[row]) * macroblockHeight <= from || first * macroblockHeight >= to)
            continue;
        for (uint32_t column = 0; column < image.tileColumns; ++column) {
            filter(image.tileColumnWidths[image.tileColumns + column], first, image.tileColumnWidths[column],
                image.tileRowHeights[row]);
        }
    }
}

void overlapImagePlane(JxrOverlapDirection direction, const JxrImage& image, int32_t* plane, size_t stride,
    uint32_t macroblockWidth, uint32_t macroblockHeight, bool chromaLowpass)
{
    overlapImageRows(direction, image, JxrRows { plane, stride, 1, 0 }, macroblockWidth, macroblockHeight, chromaLowpass,
        0, everyRowGroup);
}

} // namespace glimt::jxr
