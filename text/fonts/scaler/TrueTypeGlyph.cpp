/*
 * Decodes glyphs from the loca and glyf tables into one zone of points, and walks that zone to
 * emit lines and quadratic curves. init sizes the work area from the maxp limits, setScale fixes
 * the pixel size, and load then fills the zone through loadElement, which calls itself for the
 * components of composites. Each element writes its points from its own base, followed by eight
 * phantom points that carry its metrics; mergeChild transforms and places a component and counts
 * it into its parent, after which the next component overwrites those phantoms. Contour ends are
 * relative to their element until merged, so they become absolute at the root.
 */
#include "text/fonts/scaler/TrueTypeGlyph.h"

#include <cstdlib>
#include <cstring>

namespace fontengine {

namespace {

// The work area may not exceed this many bytes; fonts whose limits need more are refused.
constexpr size_t workAreaCap = 512000;
// The estimate of one glyph element record of the component tree.
constexpr size_t elementRecordSize = 512;

int trailingZeros(uint64_t v)
{
    // Zero reports 64, so that in a minimum the other operand decides.
    if (!v)
        return 64;
    int n = 0;
    while (!(v & 1)) {
        v >>= 1;
        ++n;
    }
    return n;
}

int32_t readS16(const uint8_t* p) { return int16_t((p[0] << 8) | p[1]); }
uint32_t readU16(const uint8_t* p) { return uint32_t((p[0] << 8) | p[1]); }

// Nearest whole pixel in 26.6, halves going up: 31 gives 0, 32 gives 64, -32 gives 0 and -33 gives
// -64.
int32_t roundPixel(int32_t v) { return (v + 32) & ~63; }

} // namespace

// Reduces the scale to a ratio a / b that takes font units to 26.6 pixels, and picks the cheapest
// exact form. For 16 ppem and 2048 units the ratio is 128 / 256, done by a shift of 8; for 12 ppem
// and 1000 units it is 384 / 500, done by a division. Sizes whose fraction leaves a large
// numerator use a 16.16 factor.
void AxisScale::setup(Fixed16_16 pixelsPerEm, int32_t unitsPerEm)
{
    m_pixelsPerEm = pixelsPerEm;
    int64_t a = pixelsPerEm < 0 ? -int64_t(pixelsPerEm) : pixelsPerEm;
    int64_t b = int64_t(unitsPerEm) << 16;
    int common = std::min(trailingZeros(uint64_t(a)), trailingZeros(uint64_t(b)));
    int reduce = std::max(common - 1, 0);
    a >>= reduce;
    b >>= reduce;
    // The factor 64 of 26.6 goes into a while the product stays below 2^31, and is otherwise taken
    // out of b.
    if (a < (int64_t(1) << 25))
        a *= 64;
    else
        b /= 64;
    if (b == 0)
        b = 1;
    m_a = a;
    m_b = b;
    if (a > 0x7FFF) {
        m_kind = Kind::General;
        m_factor = fixedDiv(int32_t(std::min<int64_t>(a, INT32_MAX)), int32_t(std::min<int64_t>(b, INT32_MAX)));
        // Keep the exact ratio where the operands fit: A and B are at most 2^31 after the reduction.
        if (a > INT32_MAX || b > INT32_MAX)
            m_factor = int32_t(std::min<int64_t>((a << 16) / b, INT32_MAX));
    } else if ((b & (b - 1)) == 0) {
        m_kind = Kind::Shift;
        m_shift = trailingZeros(uint64_t(b));
    } else {
        m_kind = Kind::Divide;
    }
}

// The shift and divide forms round halves away from zero. With a = 128 and b = 256, 3 gives (384 +
// 128) >> 8 = 2 and -3 gives -2; shifting the negative value directly would give -1.
int32_t AxisScale::scale(int32_t v) const
{
    switch (m_kind) {
    case Kind::General:
        return fixedMul(v, m_factor);
    case Kind::Shift: {
        // On the magnitude, so that mirrored distances scale alike.
        int64_t result = ((v < 0 ? -int64_t(v) : int64_t(v)) * m_a + (m_b >> 1)) >> m_shift;
        return int32_t(v < 0 ? -result : result);
    }
    case Kind::Divide: {
        int64_t magnitude = (v < 0 ? -int64_t(v) : int64_t(v)) * m_a;
        int64_t result = (magnitude + m_b / 2) / m_b;
        return int32_t(v < 0 ? -result : result);
    }
    }
    return 0;
}

// State of one glyph in the component tree. Elements live on the call stack of loadElement, while
// their points and contours lie in the shared zone.
struct TrueTypeGlyphLoader::Element {
    Element* parent { nullptr };
    uint32_t glyph { 0 };
    uint32_t depth { 0 };
    // Index in the zone of the element's first point; contourBase is the same for contours.
    // pointCount leaves out the phantom points, which start at base + pointCount.
    uint32_t base { 0 };
    uint32_t contourBase { 0 };
    uint32_t pointCount { 0 };
    uint32_t contourCount { 0 };
    int32_t headerContours { 0 };
    int32_t xMin { 32767 }, yMin { 32767 }, xMax { -32768 }, yMax { -32768 };
    int32_t advance { 0 }, lsb { 0 }, advanceHeight { 0 }, tsb { 0 };
    Matrix matrix { 0x10000, 0, 0, 0x10000 };
    bool hasMatrix { false };
    // Set when the element or one of its ancestors is scaled, rotated or skewed. Its points are
    // then kept as font units times 64 and aren't hinted, until mergeChild joins them to an
    // untransformed parent.
    bool transformed { false };
    bool argsAreXY { false };
    bool roundXY { false };
    bool useMyMetrics { false };
    bool scaledOffset { false };
    int32_t dx { 0 }, dy { 0 };
    uint32_t parentAnchor { 0 }, childAnchor { 0 };
    // Origin and advance points taken from a component that supplies the metrics; they have to
    // outlive the component's slots in the zone.
    bool hasSavedMetrics { false };
    int32_t savedX[2] { 0, 0 };
    int32_t savedY[2] { 0, 0 };
};

int32_t TrueTypeGlyphLoader::init(SfntFont* font, EngineAllocator* allocator)
{
    // Frees the work area of an earlier call, so init may be repeated; an early error return
    // leaves an empty zone.
    release();
    m_font = font;
    m_allocator = allocator;
    m_loca = font->locaStream;
    m_glyf = font->glyfStream;
    m_unitsPerEm = font->unitsPerEm;
    if (m_unitsPerEm < 16 || m_unitsPerEm > 16384)
        return TTErrorUnitsPerEm;
    m_longLoca = font->indexToLocFormat != 0;
    int32_t lineGap;
    sfntGetLineMetrics(font, &m_ascender, &m_descender, &lineGap);
    TableStream* maxpStream = font->maxpStream;
    if (!maxpStream || maxpStream->length() < 32)
        return TTErrorTableRange;
    EngineStatus status = 0;
    uint16_t* fields = &m_maxp.numGlyphs;
    for (int i = 0; i < 14; ++i)
        fields[i] = uint16_t(maxpStream->readU16(&status, 4 + 2 * i));
    if (status)
        return TTErrorTableRead;
    // The point limit leaves room for nine extra points: 65527 + 9 = 65536, so each index still
    // fits 16 bits.
    if (m_maxp.maxPoints > 0xFFF7 || m_maxp.maxCompositePoints > 0xFFF7 || m_maxp.maxContours >= 0x8000 || m_maxp.maxCompositeContours >= 0x8000)
        return TTErrorInconsistent;
    m_maxPoints = std::max(m_maxp.maxPoints, m_maxp.maxCompositePoints);
    m_maxContours = std::max(m_maxp.maxContours, m_maxp.maxCompositeContours);
    // Raised to a usable minimum, so that simple composites still load when maxp understates its
    // component limits.
    m_depthLimit = std::max<uint32_t>(m_maxp.maxComponentDepth, 1);
    m_componentLimit = std::max<uint32_t>(m_maxp.maxComponentElements, 3);
    uint32_t depthElements = m_maxp.maxComponentDepth < 2 ? 2 : m_maxp.maxComponentDepth + 1u;
    size_t elements = depthElements + m_componentLimit;
    // One more than the limit: an empty component adds its single point beyond maxPoints.
    size_t points = size_t(m_maxPoints) + 9;
    size_t contours = size_t(m_maxContours) + 1;
    size_t pointBytes = 6 * 4 * points + ((points + 1) & ~size_t(1)) + points;
    size_t contourBytes = 2 * 4 * contours + contours;
    // The estimate also counts element records and the stack of the programs, although the block
    // allocated below holds only the zone.
    size_t estimate = pointBytes + contourBytes + elements * (elementRecordSize + 4) + 4 * std::max<size_t>(m_maxp.maxStackElements, 1);
    if (estimate > workAreaCap)
        return TTErrorInconsistent;
    size_t size = 6 * 4 * points + 2 * points + 3 * 4 * contours;
    m_workArea = engineAllocArray<uint8_t>(allocator, size);
    if (!m_workArea)
        return TTErrorTableRead;
    // The 32-bit arrays are carved first so that they stay aligned; the byte arrays follow. The
    // sizes taken here must add up to the size allocated above.
    auto* cursor = static_cast<uint8_t*>(m_workArea);
    auto take32 = [&](size_t count) {
        auto* p = reinterpret_cast<int32_t*>(cursor);
        cursor += 4 * count;
        return p;
    };
    m_zone.x = take32(points);
    m_zone.y = take32(points);
    m_zone.ox = take32(points);
    m_zone.oy = take32(points);
    m_zone.ux = take32(points);
    m_zone.uy = take32(points);
    m_zone.contourStart = take32(contours);
    m_zone.contourEnd = take32(contours);
    m_zone.contourFlags = cursor;
    cursor += 4 * contours;
    m_zone.onCurve = cursor;
    cursor += points;
    m_zone.touched = cursor;
    return 0;
}

void TrueTypeGlyphLoader::release()
{
    if (m_workArea)
        engineFree(m_allocator, m_workArea);
    m_workArea = nullptr;
    // The zone's pointers lead into the freed block, so they are cleared with it.
    m_zone = TTZone {};
}

// Needs init first, for m_unitsPerEm. It affects later loads only; points already in the zone keep
// their scale.
void TrueTypeGlyphLoader::setScale(Fixed16_16 xPixelsPerEm, Fixed16_16 yPixelsPerEm)
{
    m_xScale.setup(xPixelsPerEm, m_unitsPerEm);
    m_yScale.setup(yPixelsPerEm, m_unitsPerEm);
}

int32_t TrueTypeGlyphLoader::locateGlyph(uint32_t glyph, uint32_t* offset, uint32_t* length)
{
    EngineStatus status = 0;
    uint64_t locaLength = m_loca->length();
    uint64_t glyfLength = m_glyf->length();
    if (!m_longLoca) {
        // Both the glyph's entry and the next one are read, as the length is their difference:
        // glyph 5 needs 14 bytes. Short entries hold half the offset.
        if (locaLength < 2 * uint64_t(glyph) + 4)
            return TTErrorTableRange;
        uint32_t start = 2 * m_loca->readU16(&status, 2 * uint64_t(glyph));
        uint32_t next = 2 * m_loca->readU16(&status, 2 * uint64_t(glyph) + 2);
        if (status)
            return TTErrorTableRead;
        *offset = start;
        *length = next - start;
        return 0;
    }
    if (locaLength < 4 * uint64_t(glyph) + 8)
        return TTErrorTableRange;
    uint32_t start = m_loca->readU32(&status, 4 * uint64_t(glyph));
    uint32_t next = m_loca->readU32(&status, 4 * uint64_t(glyph) + 4);
    if (status)
        return TTErrorTableRead;
    uint64_t length64;
    if (next >= start) {
        length64 = next - start;
    } else {
        // A decreasing entry: the length runs to the next entry that is not below the offset.
        bool found = false;
        length64 = 0;
        // With entries 100, 40, 60, 180, glyph 0 starts at 100; 40 and 60 lie below it, so 180
        // ends it and the length is 80. The scan stops at entry numGlyphs, the last one in the
        // table.
        for (uint32_t index = glyph + 2; uint16_t(index) <= m_maxp.numGlyphs && index == uint16_t(index); ++index) {
            if (locaLength < 4 * uint64_t(index) + 4)
                return TTErrorTableRange;
            uint32_t entry = m_loca->readU32(&status, 4 * uint64_t(index));
            if (entry >= start) {
                length64 = entry - start;
                found = true;
                break;
            }
        }
        // No later entry qualifies, so the glyph runs to the end of glyf.
        if (!found)
            length64 = std::max<uint64_t>(glyfLength, start) - start;
    }
    // A start at or past the end of the table makes the glyph empty, and one that runs over the
    // end is cut short.
    if (start >= glyfLength)
        length64 = 0;
    else if (uint64_t(start) + length64 > glyfLength)
        length64 = glyfLength - start;
    *offset = start;
    *length = uint32_t(length64);
    return 0;
}

int32_t TrueTypeGlyphLoader::readGlyphBytes(uint32_t glyph, const uint8_t** data, uint32_t* length, TableWindow& window)
{
    uint32_t offset = 0;
    int32_t error = locateGlyph(glyph, &offset, length);
    if (error)
        return error;
    *data = nullptr;
    // Success with null data and zero length means a glyph without an outline.
    if (*length == 0)
        return 0;
    // The contour count and the bounding box take ten bytes.
    if (*length < 10)
        return TTErrorTruncated;
    uint64_t glyfLength = m_glyf->length();
    if (offset > glyfLength || *length > glyfLength - offset)
        return TTErrorTableRange;
    EngineStatus status = 0;
    window = TableWindow {};
    window.offset = offset;
    window.length = *length;
    m_glyf->getBytes(&status, window);
    // On this path the window is released here, since the caller returns before its own guard
    // exists. After success the caller owns the window.
    if (status || window.length != *length) {
        m_glyf->releaseBytes(window);
        return TTErrorTableRead;
    }
    *data = window.pointer;
    return 0;
}

int32_t TrueTypeGlyphLoader::readMetrics(uint32_t glyph, int32_t yMax, bool empty, int32_t* advance, int32_t* lsb, int32_t* advanceHeight, int32_t* tsb)
{
    EngineStatus status = 0;
    *advance = int32_t(sfntGetAdvanceWidth(&status, m_font, glyph));
    *lsb = sfntGetLeftSideBearing(&status, m_font, glyph);
    // Without vertical metrics, the top origin is put on the ascender: ascender 800, descender
    // -200 and yMax 700 give a height of 1000 and a bearing of 100, and setPhantoms adds 700 + 100
    // = 800 again.
    if (sfntHasVerticalMetrics(m_font)) {
        *advanceHeight = int32_t(sfntGetAdvanceHeight(&status, m_font, glyph));
        *tsb = sfntGetTopSideBearing(&status, m_font, glyph);
    } else {
        *advanceHeight = m_ascender - m_descender;
        *tsb = m_ascender - (empty ? 0 : yMax);
    }
    return status ? TTErrorTableRead : 0;
}

// Reads contour ends, instructions, flags, x deltas and y deltas, in the order they are stored,
// with one advancing pointer checked against the end before each read. Points go to e.base in the
// zone, and the phantoms right after them.
int32_t TrueTypeGlyphLoader::readSimple(Element& e, const uint8_t* p, const uint8_t* end)
{
    uint32_t n = uint32_t(e.headerContours);
    if (n < 1 || n > m_maxp.maxContours || m_totalContours + n > m_maxContours)
        return TTErrorBadContourCount;
    if (size_t(end - p) < 2 * size_t(n) + 2)
        return TTErrorTruncated;
    int32_t* ends = m_zone.contourEnd + e.contourBase;
    int32_t previous = -1;
    for (uint32_t k = 0; k < n; ++k) {
        int32_t value = int32_t(readU16(p + 2 * k));
        // Strictly rising ends mean that no contour is empty and that the last end gives the point
        // count.
        if (value <= previous)
            return TTErrorBadContourEnds;
        if (k + 1 < n && uint32_t(value) >= m_maxp.maxPoints)
            return TTErrorBadContourEnds;
        if (k + 1 == n && int16_t(value) < 0)
            return TTErrorBadContourEnds;
        // Relative to this element; mergeChild shifts them to the parent's numbering.
        ends[k] = value;
        previous = value;
    }
    p += 2 * n;
    uint32_t instructionLength = readU16(p);
    p += 2;
    if (size_t(end - p) < instructionLength)
        return TTErrorTruncated;
    const uint8_t* instructions = p;
    p += instructionLength;
    uint32_t count = uint32_t(previous) + 1;
    // Checked before flags or coordinates are written, as this is what keeps them inside the work
    // area.
    if (m_totalPoints + count > m_maxPoints)
        return TTErrorBadContourEnds;
    // The raw flags are parked in the onCurve array until both coordinate runs are decoded, then
    // cut down to the on-curve bit.
    uint8_t* flags = m_zone.onCurve + e.base;
    uint32_t i = 0;
    while (i < count) {
        if (p >= end)
            return TTErrorTruncated;
        uint8_t flag = *p++;
        flags[i++] = flag;
        if (flag & 8) {
            if (p >= end)
                return TTErrorTruncated;
            // The count is of further copies: a flag with repeat 3 covers four points. A run may
            // not go past the last point.
            uint32_t repeat = *p++;
            if (i == count && repeat)
                return TTErrorBadContourEnds;
            if (repeat > count - i)
                return TTErrorTruncated;
            while (repeat--)
                flags[i++] = flag;
        }
    }
    auto decode = [&](int32_t* out, uint8_t shortBit, uint8_t sameBit) -> int32_t {
        int32_t value = 0;
        for (uint32_t k = 0; k < count; ++k) {
            uint8_t flag = flags[k];
            // With shortBit the delta is one byte and sameBit is its sign: byte 5 means +5 with it
            // and -5 without. Without shortBit, sameBit means the coordinate is unchanged, and a
            // clear bit means a signed 16-bit delta follows.
            if (flag & shortBit) {
                if (p >= end)
                    return TTErrorTruncated;
                int32_t delta = *p++;
                value += (flag & sameBit) ? delta : -delta;
            } else if (!(flag & sameBit)) {
                if (end - p < 2)
                    return TTErrorTruncated;
                value += readS16(p);
                p += 2;
            }
            // The running coordinate wraps to 16 bits, like the values in the table.
            value = int16_t(value);
            out[k] = value;
        }
        return 0;
    };
    if (int32_t error = decode(m_zone.ux + e.base, 2, 16))
        return error;
    // The y run starts where the x run ended, so the two calls can't be swapped.
    if (int32_t error = decode(m_zone.uy + e.base, 4, 32))
        return error;
    for (uint32_t k = 0; k < count; ++k)
        flags[k] &= 1;
    std::memset(m_zone.contourFlags + e.contourBase, 0, n);
    e.pointCount = count;
    e.contourCount = n;
    m_totalPoints += count;
    m_totalContours += n;
    m_hasOutline = true;
    setPhantoms(e, e.base + count);
    return finishElement(e, instructions, instructionLength, false);
}

void TrueTypeGlyphLoader::setPhantoms(Element& e, uint32_t at)
{
    // The left side bearing is measured from the origin to xMin: xMin 50, bearing 40 and advance
    // 600 put the origin at 10 and the advance point at 610. The first four points are the
    // horizontal origin and advance, then the vertical origin and advance; the other four hold the
    // origin, xMin, top and yMax on the axes.
    int32_t origin = e.xMin - e.lsb;
    int32_t top = e.yMax + e.tsb;
    const int32_t xs[8] = { origin, origin + e.advance, 0, 0, origin, e.xMin, 0, 0 };
    const int32_t ys[8] = { 0, 0, top, top - e.advanceHeight, 0, 0, top, e.yMax };
    for (int k = 0; k < 8; ++k) {
        m_zone.ux[at + k] = xs[k];
        m_zone.uy[at + k] = ys[k];
        m_zone.onCurve[at + k] = 0;
    }
}

// Sets the hinted and the unhinted position alike, which is the state a glyph program starts from.
// Without toPixels the font units are only multiplied by 64, which keeps fractions for a later
// matrix.
void TrueTypeGlyphLoader::scaleRange(uint32_t from, uint32_t to, bool toPixels)
{
    for (uint32_t k = from; k < to; ++k) {
        int32_t x = toPixels ? m_xScale.scale(m_zone.ux[k]) : m_zone.ux[k] * 64;
        int32_t y = toPixels ? m_yScale.scale(m_zone.uy[k]) : m_zone.uy[k] * 64;
        m_zone.ox[k] = m_zone.x[k] = x;
        m_zone.oy[k] = m_zone.y[k] = y;
        m_zone.touched[k] = 0;
    }
}

// Last step of an element: scales it, fits its phantom points to the grid and runs its program.
// The points of a composite were scaled and placed when its components were merged, so only its
// phantoms are scaled here.
int32_t TrueTypeGlyphLoader::finishElement(Element& e, const uint8_t* instructions, uint32_t instructionLength, bool isComposite)
{
    uint32_t phantom = e.base + e.pointCount;
    if (!isComposite)
        scaleRange(e.base, phantom + 8, !e.transformed);
    else
        scaleRange(phantom, phantom + 8, !e.transformed);
    if (!m_gridFit || e.transformed)
        return 0;
    // Grid fitting: the horizontal origin goes to a whole pixel and the glyph with it.
    int32_t shift = roundPixel(m_zone.ox[phantom]) - m_zone.ox[phantom];
    // In a composite only the origin and advance points move, because its components have already
    // been fitted and placed.
    uint32_t first = isComposite ? phantom : e.base;
    for (uint32_t k = first; k < phantom + 8; ++k) {
        if (isComposite && k > phantom + 1)
            break;
        m_zone.ox[k] += shift;
        m_zone.x[k] = m_zone.ox[k];
    }
    // Computed in 16.16 and brought to 26.6 with rounding: advance 600 of 1000 at 12 ppem is 7.2
    // pixels, or 461, which then rounds to 448, seven whole pixels.
    int32_t advance = int32_t((int64_t(fixedMulDiv(m_xScale.pixelsPerEm(), e.advance, m_unitsPerEm)) + 512) >> 10);
    m_zone.ox[phantom + 1] = m_zone.x[phantom + 1] = m_zone.x[phantom] + roundPixel(advance);
    int32_t verticalOrigin = roundPixel(m_zone.oy[phantom + 2]);
    int32_t verticalAdvance = int32_t((int64_t(fixedMulDiv(m_yScale.pixelsPerEm(), -e.advanceHeight, m_unitsPerEm)) + 512) >> 10);
    m_zone.oy[phantom + 2] = m_zone.y[phantom + 2] = verticalOrigin;
    m_zone.oy[phantom + 3] = m_zone.y[phantom + 3] = verticalOrigin + roundPixel(verticalAdvance);
    // Component programs may have marked points as touched; a composite's program starts with
    // none.
    for (uint32_t k = e.base; k < phantom + 8; ++k)
        m_zone.touched[k] = 0;
    // Without instructions or a hook, or below 2 ppem, the scaled points stand as they are and the
    // load still succeeds.
    if (!instructionLength || !m_hook || (m_yScale.pixelsPerEm() >> 16) < 2)
        return 0;
    // The program sees its element as a zone of its own, numbered from 0. Only the pointers are
    // copied, so what it moves changes the shared arrays. The point count includes the phantoms,
    // which lets a program adjust the metrics.
    TTZone view = m_zone;
    view.x += e.base, view.y += e.base, view.ox += e.base, view.oy += e.base, view.ux += e.base, view.uy += e.base;
    view.onCurve += e.base, view.touched += e.base;
    view.contourEnd += e.contourBase, view.contourStart += e.contourBase, view.contourFlags += e.contourBase;
    view.contourCount = int32_t(e.contourCount);
    view.pointCount = e.pointCount + 8;
    for (uint32_t k = 0; k < e.contourCount; ++k)
        view.contourStart[k] = k ? view.contourEnd[k - 1] + 1 : 0;
    // Set before the call, so it tells that a program was started, not that it succeeded.
    m_programRan = true;
    return m_hook->runGlyphProgram(view, instructions, instructionLength, isComposite);
}

// Brings a finished component into its parent in a fixed order: matrix, conversion to pixels where
// the parent needs them, offset, saved metrics, then the renumbering of its contours. The offset
// comes after the matrix, so it isn't rotated or skewed with the component.
int32_t TrueTypeGlyphLoader::mergeChild(Element& parent, Element& child)
{
    uint32_t from = child.base;
    uint32_t to = child.base + child.pointCount + 8;
    const Matrix& m = child.matrix;
    bool identity = m.a == 0x10000 && m.b == 0 && m.c == 0 && m.d == 0x10000;
    if (!identity) {
        for (uint32_t k = from; k < to; ++k) {
            // Both old coordinates are read first, since each new one depends on both.
            int32_t x = m_zone.x[k];
            int32_t y = m_zone.y[k];
            m_zone.x[k] = fixedMul(m.a, x) + fixedMul(m.c, y);
            m_zone.y[k] = fixedMul(m.b, x) + fixedMul(m.d, y);
            x = m_zone.ox[k];
            y = m_zone.oy[k];
            m_zone.ox[k] = fixedMul(m.a, x) + fixedMul(m.c, y);
            m_zone.oy[k] = fixedMul(m.b, x) + fixedMul(m.d, y);
        }
    }
    bool inPixels = !child.transformed;
    if (child.transformed && !parent.transformed) {
        // The component now joins a glyph at the pixel size: its font units are scaled.
        int32_t em = m_unitsPerEm << 16;
        for (uint32_t k = from; k < to; ++k) {
            // 500 units are held as 32000; at 12 ppem and 1000 units per em that becomes 32000 *
            // 12 / 1000 = 384, six pixels. No program ran on these points, so one value serves
            // both positions.
            m_zone.ox[k] = m_zone.x[k] = fixedMulDiv(m_zone.x[k], m_xScale.pixelsPerEm(), em);
            m_zone.oy[k] = m_zone.y[k] = fixedMulDiv(m_zone.y[k], m_yScale.pixelsPerEm(), em);
        }
        inPixels = true;
    }
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    if (child.argsAreXY) {
        if (inPixels) {
            offsetX = m_xScale.scale(child.dx);
            offsetY = m_yScale.scale(child.dy);
            // The offset is scaled by the larger entry of each matrix row: under a scale of one
            // half, an offset of 100 counts as 50.
            if (child.scaledOffset) {
                Fixed16_16 mx = std::max(std::abs(m.a), std::abs(m.b));
                Fixed16_16 my = std::max(std::abs(m.c), std::abs(m.d));
                if (mx != 0x10000 || my != 0x10000) {
                    offsetX = fixedMul(offsetX, mx);
                    offsetY = fixedMul(offsetY, my);
                }
            }
            // Whole-pixel offsets keep a hinted component on the grid; unhinted loads keep the
            // exact place.
            if (child.roundXY && m_gridFit) {
                offsetX = roundPixel(offsetX);
                offsetY = roundPixel(offsetY);
            }
        } else {
            offsetX = child.dx * 64;
            offsetY = child.dy * 64;
        }
    } else {
        // Places the component so that its anchor meets the parent's: 300 in the parent and 120 in
        // the component give a shift of 180. An index outside the points gathered so far counts as
        // 0.
        uint32_t parentPoint = child.parentAnchor < parent.pointCount ? child.parentAnchor : 0;
        uint32_t childPoint = child.childAnchor < child.pointCount ? child.childAnchor : 0;
        offsetX = m_zone.x[parent.base + parentPoint] - m_zone.x[from + childPoint];
        offsetY = m_zone.y[parent.base + parentPoint] - m_zone.y[from + childPoint];
    }
    // The phantom points stay out of the offset, so metrics taken from them below don't shift with
    // the component.
    for (uint32_t k = from; k < from + child.pointCount; ++k) {
        m_zone.x[k] += offsetX;
        m_zone.y[k] += offsetY;
        m_zone.ox[k] += offsetX;
        m_zone.oy[k] += offsetY;
    }
    // Copied because the parent's own phantoms, or the next component, will be written over these
    // slots. If several components ask for it, the last one wins.
    if (child.useMyMetrics) {
        uint32_t phantom = from + child.pointCount;
        for (int k = 0; k < 2; ++k) {
            parent.savedX[k] = m_zone.x[phantom + k];
            parent.savedY[k] = m_zone.y[phantom + k];
        }
        parent.hasSavedMetrics = true;
    }
    // With the component at 30 and the parent at 10, its contour end 4 becomes 24.
    uint32_t shift = child.base - parent.base;
    for (uint32_t k = 0; k < child.contourCount; ++k) {
        int64_t end = int64_t(m_zone.contourEnd[child.contourBase + k]) + shift;
        if (end < 0 || end > int64_t(m_maxPoints))
            return TTErrorBadContourEnds;
        m_zone.contourEnd[child.contourBase + k] = int32_t(end);
    }
    if (parent.contourCount + child.contourCount > m_maxContours)
        return TTErrorBadContourCount;
    parent.pointCount += child.pointCount;
    parent.contourCount += child.contourCount;
    return 0;
}

int32_t TrueTypeGlyphLoader::loadElement(Element& e)
{
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    TableWindow window;
    int32_t error = readGlyphBytes(e.glyph, &data, &length, window);
    if (error)
        return error;
    // Releases the glyph's bytes on each return below. They must stay held across the recursion,
    // because the component records are read on after each child has loaded.
    struct WindowRelease {
        TableStream* glyf;
        TableWindow& window;
        ~WindowRelease() { glyf->releaseBytes(window); }
    } windowRelease { m_glyf, window };

    bool empty = length == 0;
    if (!empty) {
        e.headerContours = readS16(data);
        // Only -1 marks a composite; other negative counts are refused.
        if (e.headerContours < -1)
            return TTErrorBadContourNumber;
        e.xMin = readS16(data + 2);
        e.yMin = readS16(data + 4);
        e.xMax = readS16(data + 6);
        e.yMax = readS16(data + 8);
        if (e.xMax < e.xMin || e.yMax < e.yMin)
            return TTErrorInconsistent;
        // A bare header without contours is an empty glyph; with zero contours and more data it
        // goes on to readSimple, which refuses it.
        if (e.headerContours == 0 && length == 10)
            empty = true;
    } else {
        e.xMin = e.yMin = e.xMax = e.yMax = 0;
    }
    error = readMetrics(e.glyph, e.yMax, empty, &e.advance, &e.lsb, &e.advanceHeight, &e.tsb);
    if (error)
        return error;
    if (empty) {
        // One on-curve point at the origin.
        if (m_totalPoints + 1 > m_maxPoints + 1 || m_totalContours + 1 > m_maxContours + 1)
            return TTErrorBadContourEnds;
        // The point gives the element a contour like any other, and anchors something to refer to;
        // emitOutline later skips contours of one point.
        m_zone.ux[e.base] = m_zone.uy[e.base] = 0;
        m_zone.onCurve[e.base] = 1;
        m_zone.contourEnd[e.contourBase] = 0;
        m_zone.contourFlags[e.contourBase] = 0;
        e.pointCount = 1;
        e.contourCount = 1;
        m_totalPoints += 1;
        m_totalContours += 1;
        setPhantoms(e, e.base + 1);
        return finishElement(e, nullptr, 0, false);
    }
    const uint8_t* end = data + length;
    if (e.headerContours >= 0) {
        return readSimple(e, data + 10, end);
    }
    // The root has depth 0, so a limit of 1 allows components that are simple glyphs. This also
    // ends the recursion for a glyph that contains itself.
    if (e.depth >= m_depthLimit)
        return TTErrorComponentLimit;
    const uint8_t* p = data + 10;
    uint32_t components = 0;
    bool hasInstructions = false;
    for (;;) {
        size_t remaining = size_t(end - p) & ~size_t(1);
        if (remaining < 2)
            return TTErrorTruncated;
        uint32_t flags = readU16(p);
        // Four bytes of flags and glyph index plus the two arguments make 6 or 8, and a matrix
        // adds 8, 4 or 2: word arguments with a single scale need 8 + 2 = 10.
        size_t needed = (flags & 1) ? 8 : 6;
        needed += (flags & 0x80) ? 8 : (flags & 0x40) ? 4 : (flags & 8) ? 2 : 0;
        if (remaining < needed)
            return TTErrorTruncated;
        if (++components > m_componentLimit)
            return TTErrorComponentLimit;
        Element child;
        child.parent = &e;
        child.depth = e.depth + 1;
        child.glyph = readU16(p + 2);
        // Starts right behind the points merged so far, over the phantoms of the previous
        // component.
        child.base = e.base + e.pointCount;
        child.contourBase = e.contourBase + e.contourCount;
        child.transformed = e.transformed;
        p += 4;
        child.argsAreXY = flags & 2;
        child.roundXY = flags & 4;
        int32_t arg1, arg2;
        if (flags & 1) {
            arg1 = child.argsAreXY ? readS16(p) : int32_t(readU16(p));
            arg2 = child.argsAreXY ? readS16(p + 2) : int32_t(readU16(p + 2));
            p += 4;
        } else {
            arg1 = child.argsAreXY ? int8_t(p[0]) : p[0];
            arg2 = child.argsAreXY ? int8_t(p[1]) : p[1];
            p += 2;
        }
        if (child.argsAreXY) {
            child.dx = arg1;
            child.dy = arg2;
        } else {
            child.parentAnchor = uint32_t(arg1) < m_maxp.maxPoints ? uint32_t(arg1) : 0;
            child.childAnchor = uint32_t(arg2) < m_maxp.maxPoints ? uint32_t(arg2) : 0;
        }
        if (flags & 0x80) {
            // Entries are 2.14 fixed point, and times 4 they are 16.16: 0x4000 becomes 0x10000.
            child.matrix = Matrix { readS16(p) * 4, readS16(p + 2) * 4, readS16(p + 4) * 4, readS16(p + 6) * 4 };
            p += 8;
        } else if (flags & 0x40) {
            child.matrix = Matrix { readS16(p) * 4, 0, 0, readS16(p + 2) * 4 };
            p += 4;
        } else if (flags & 8) {
            int32_t scale = readS16(p) * 4;
            child.matrix = Matrix { scale, 0, 0, scale };
            p += 2;
        }
        if (flags & 0xC8) {
            const Matrix& m = child.matrix;
            // A pure mirroring keeps lengths, so such a component is still scaled to pixels and
            // hinted; mergeChild applies the signs afterwards.
            bool unitDiagonal = m.b == 0 && m.c == 0 && std::abs(m.a) == 0x10000 && std::abs(m.d) == 0x10000;
            if (!unitDiagonal)
                child.transformed = true;
        }
        // When both offset bits are set, the unscaled one wins; with neither, the offset is
        // unscaled too.
        if (flags & 0x1800)
            child.scaledOffset = !(flags & 0x1000);
        child.useMyMetrics = flags & 0x200;
        hasInstructions |= (flags & 0x100) != 0;
        // Loaded, hinted and merged before the next record is read, so that later components can
        // anchor to its points.
        error = loadElement(child);
        if (error)
            return error;
        error = mergeChild(e, child);
        if (error)
            return error;
        if (!(flags & 0x20))
            break;
    }
    const uint8_t* instructions = nullptr;
    uint32_t instructionLength = 0;
    // The instructions follow the last component record; a flag on any of the records announces
    // them.
    if (hasInstructions && end - p >= 2) {
        instructionLength = readU16(p);
        p += 2;
        if (size_t(end - p) < instructionLength)
            return TTErrorTruncated;
        instructions = p;
    } else if (hasInstructions) {
        return TTErrorTruncated;
    }
    uint32_t phantom = e.base + e.pointCount;
    setPhantoms(e, phantom);
    error = finishElement(e, instructions, instructionLength, true);
    if (error)
        return error;
    // Put back after the composite's program has run, so the component's metrics override both the
    // composite's own and what the program made of them.
    if (e.hasSavedMetrics) {
        for (int k = 0; k < 2; ++k) {
            m_zone.x[phantom + k] = m_zone.ox[phantom + k] = e.savedX[k];
            m_zone.y[phantom + k] = m_zone.oy[phantom + k] = e.savedY[k];
        }
    }
    return 0;
}

// Resets the running totals and loads the glyph as the root of a new component tree. After an
// error the zone may be partly written, so its points count only when 0 is returned.
int32_t TrueTypeGlyphLoader::load(uint32_t glyph, bool gridFit, TrueTypeHintingHook* hook)
{
    m_gridFit = gridFit;
    m_hook = hook;
    m_hasOutline = false;
    m_programRan = false;
    m_totalPoints = 0;
    m_totalContours = 0;
    Element root;
    root.glyph = glyph;
    int32_t error = loadElement(root);
    if (error)
        return error;
    // Counts the phantom points, unlike the element's own count.
    m_zone.pointCount = root.pointCount + 8;
    m_zone.contourCount = int32_t(root.contourCount);
    for (uint32_t k = 0; k < root.contourCount; ++k)
        m_zone.contourStart[k] = k ? m_zone.contourEnd[k - 1] + 1 : 0;
    if (root.contourCount == 0) {
        m_zone.contourCount = 1;
        m_hasOutline = false;
    }
    return 0;
}

void TrueTypeGlyphLoader::emitOutline(PathCallbacks& sink) const
{
    const TTZone& z = m_zone;
    uint32_t outlinePoints = outlinePointCount();
    auto point = [&](int32_t k) { return PathPoint { z.x[k], z.y[k] }; };
    // Two control points in a row imply an on-curve point halfway between them; fixedDiv by 2.0
    // halves the sum.
    auto midpoint = [&](PathPoint a, PathPoint b) {
        return PathPoint { fixedDiv(a.x + b.x, 2 << 16), fixedDiv(a.y + b.y, 2 << 16) };
    };
    for (int32_t c = 0; c < z.contourCount; ++c) {
        int32_t first = z.contourStart[c];
        int32_t last = z.contourEnd[c];
        if (first < 0 || last < first || uint32_t(last) >= outlinePoints)
            continue;
        // Such a contour has no area; an empty glyph consists of one.
        if (first == last)
            continue;
        // The path must start on the curve: at the first point, else at the last, else at the
        // midpoint of the two. Points on, off, off, on give a move to P0, a curve by P1 to the
        // midpoint of P1 and P2, a curve by P2 to P3 and a line to P0.
        bool firstOn = z.onCurve[first] & 1;
        bool lastOn = z.onCurve[last] & 1;
        PathPoint start;
        if (firstOn)
            start = point(first);
        else if (lastOn)
            start = point(last);
        else
            start = midpoint(point(first), point(last));
        sink.move(start);
        // When the first point is a control point it hasn't been used yet, so the walk begins with
        // it.
        int32_t k = firstOn ? first + 1 : first;
        while (k <= last) {
            PathPoint p = point(k);
            if (z.onCurve[k] & 1) {
                sink.line(p);
                ++k;
                continue;
            }
            // A control point at the end has no successor, so its curve closes on the start.
            if (k == last) {
                sink.quadratic(p, firstOn ? point(first) : start);
                ++k;
                continue;
            }
            PathPoint next = point(k + 1);
            if (z.onCurve[k + 1] & 1) {
                sink.quadratic(p, next);
                k += 2;
                continue;
            }
            sink.quadratic(p, midpoint(p, next));
            // Only one step, because the next point is still needed as the control of the
            // following curve.
            ++k;
        }
        if (firstOn && lastOn)
            sink.line(point(first));
        else if (!firstOn && !lastOn)
            sink.quadratic(point(last), start); // degenerate: the contour began at this midpoint
    }
}

} // namespace fontengine
