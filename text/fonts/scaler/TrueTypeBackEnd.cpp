/*
 * Turns a glyph of a TrueType font into a device-space outline or coverage bitmap. Both request
 * methods go through loadGlyph, which brings size and darkening up to date, hints where it can,
 * and falls back to an unhinted load. The points live in the loader's one zone, which the next
 * load overwrites, so they are finished and emitted before another glyph is asked for.
 * finishPoints takes them from 26.6 upright pixels to 16.16 device coordinates: darkening, shear,
 * rotation, then the move to the origin. An instance comes from open and ends with close, which
 * also frees the object itself.
 */
#include "text/fonts/scaler/TrueTypeBackEnd.h"

#include "text/fonts/scaler/CffHinter.h"
#include "text/fonts/scaler/TrueTypeHinter.h"


namespace fontengine {

namespace {

constexpr int32_t statusGlyphRange = 0x913403;
constexpr int32_t statusModeSetup = 0xCC3407;
constexpr int32_t statusLoadFailed = 0x1E9340F;
constexpr int32_t statusOutOfMemory = 0x1EF3401;
constexpr int32_t statusSetupFailed = 0x2083403;
constexpr int32_t statusBitmapBuffer = 0x26E340E;

// Calls visit(point, next point) for every edge of every contour, closing each contour.
template<typename Visit>
void forEachContourEdge(const TTZone& zone, uint32_t outlinePoints, Visit visit)
{
    for (int32_t contour = 0; contour < zone.contourCount; ++contour) {
        int32_t first = zone.contourStart[contour], last = zone.contourEnd[contour];
        // The bound is the outline point count, so an edge can't reach into the phantom points
        // stored after the outline.
        if (first < 0 || last < first || uint32_t(last) >= outlinePoints)
            continue;
        // A contour of points 4 to 6 gives the edges (4, 5), (5, 6) and (6, 4); a one-point
        // contour gives the zero-length edge (k, k).
        for (int32_t k = first; k <= last; ++k)
            visit(k, k == last ? first : k + 1);
    }
}

} // namespace

TrueTypeBackEnd* TrueTypeBackEnd::open(GlyphScaler* scaler)
{
    SfntFont* font = scaler->font;
    int32_t weight = sfntGetWeightClass(font);
    auto* backEnd = engineNew<TrueTypeBackEnd>(scaler->allocator);
    if (!backEnd) {
        setFirstError(&scaler->status, 0x00803101);
        return nullptr;
    }
    backEnd->m_scaler = scaler;
    backEnd->m_darkening.init(scaler->allocator, &scaler->status);
    // Stem width in thousandths of the em, guessed from the weight class: 300 gives 50, 700 gives
    // 110, and 400 or a class outside both ranges, such as 0, gives 75.
    backEnd->m_defaultStemWidth = (weight >= 50 && weight <= 350) ? 50 << 16 : (weight >= 650 && weight <= 950) ? 110 << 16 : 75 << 16;
    TableStream* maxp = font->maxpStream;
    if (!maxp) {
        setFirstError(&scaler->status, 0x032B3405);
        backEnd->close();
        return nullptr;
    }
    TableWindow window;
    // A local status keeps a read error out of the scaler's own, so that a failed read and a
    // malformed table are both reported with the one code below.
    EngineStatus own = 0;
    maxp->getBytes(&own, window);
    // Version 1.0 of maxp is exactly 32 bytes: a four-byte version and 14 big-endian 16-bit
    // fields.
    bool valid = !own && window.length == 32 && window.pointer && ((uint32_t(window.pointer[0]) << 24) | (uint32_t(window.pointer[1]) << 16) | (uint32_t(window.pointer[2]) << 8) | window.pointer[3]) == 0x00010000;
    if (valid) {
        // The fields are filled through a pointer to the first one, so TTMaxp must declare its 14
        // values contiguously and in table order.
        uint16_t* fields = &backEnd->m_maxp.numGlyphs;
        for (int i = 0; i < 14; ++i)
            fields[i] = uint16_t((window.pointer[4 + 2 * i] << 8) | window.pointer[5 + 2 * i]);
    }
    // Given back before the outcome is acted on, so both paths release it; the fields have been
    // copied by now.
    maxp->releaseBytes(window);
    if (!valid) {
        setFirstError(&scaler->status, 0x03323407);
        backEnd->close();
        return nullptr;
    }
    // Limits the engine refuses (or a work area it cannot get) fail every glyph request, as the
    // size set-up that needs them fails; the scaler itself stays open.
    if (backEnd->m_loader.init(font, scaler->allocator))
        backEnd->m_setupError = statusModeSetup;
    else
        backEnd->m_hinter = TrueTypeHinter::create(scaler->allocator, font, backEnd->m_loader);
    return backEnd;
}

void TrueTypeBackEnd::close()
{
    // The hinter was created from the loader, so it goes before the loader's memory does.
    if (m_hinter)
        m_hinter->destroy();
    m_loader.release();
    m_darkening.release();
    engineDelete(m_scaler->allocator, this);
}

bool TrueTypeBackEnd::isHintingDisabled() const { return !m_hinter || m_hinter->isDisabled(); }

// Does nothing while the matrix, multiplier and settings are those of the last call. The
// translation isn't compared, because it only enters later as the origin. Going from an outline to
// a subpixel bitmap changes the multiplier from 1 to 3 and so sets everything up again.
void TrueTypeBackEnd::setSize(const GlyphTransform& transform, int32_t xMultiplier)
{
    bool changed = m_settingsChanged || !m_haveSize || xMultiplier != m_lastMultiplier || transform.a != m_lastMatrix[0]
        || transform.b != m_lastMatrix[1] || transform.c != m_lastMatrix[2] || transform.d != m_lastMatrix[3];
    if (!changed)
        return;
    m_lastMatrix[0] = transform.a;
    m_lastMatrix[1] = transform.b;
    m_lastMatrix[2] = transform.c;
    m_lastMatrix[3] = transform.d;
    m_lastMultiplier = xMultiplier;
    m_settingsChanged = false;
    m_haveSize = true;
    m_decomposition = decomposeTransform(transform, xMultiplier);
    // Font-unit scaling works on the upright part: x by its first row, y by its second.
    m_xScale = std::abs(m_decomposition.s00);
    // The larger of the two keeps the ratios s10 / m_yScale and s11 / m_yScale, which finishPoints
    // uses for the shear, within -1 to 1 before any rounding to a whole ppem.
    m_yScale = std::max(std::abs(m_decomposition.s10), std::abs(m_decomposition.s11));
    m_sheared = m_decomposition.s10 != 0;
    if (sfntForcesIntegerPpem(m_scaler->font)) {
        // Rounds to the nearest whole ppem: 12.5 becomes 13 and 12.4 becomes 12. A size under one
        // half becomes 0, which is why finishPoints tests m_yScale before dividing.
        m_xScale = (m_xScale + 0x8000) & ~0xFFFF;
        m_yScale = (m_yScale + 0x8000) & ~0xFFFF;
    }
    m_loader.setScale(m_xScale, m_yScale);
    computeDarkening();
    if (m_hinter) {
        m_hinter->invalidateSnapshots();
        m_hinter->setSize(m_xScale, m_yScale, m_scaler->antialias, m_decomposition.r01 != 0 || m_sheared);
    }
}

void TrueTypeBackEnd::computeDarkening()
{
    SfntFont* font = m_scaler->font;
    int32_t unitsPerEm = font->unitsPerEm ? font->unitsPerEm : 1000;
    bool darkening = m_scaler->flags & ScalerStemDarkening;
    // The floor of 4 ppem also keeps the division by ppem below away from zero.
    Fixed16_16 ppem = std::max<Fixed16_16>(m_yScale, 4 << 16);
    Fixed16_16 perThousand = fixedDiv(1000, unitsPerEm);
    Fixed16_16 boldWidth = sfntSyntheticBoldWidth(font) << 16;
    Fixed16_16 boldHeight = sfntSyntheticBoldHeight(font) << 16;
    // Amounts in thousandths of the em: the darkening curve, or synthetic bold of at least a pixel.
    Fixed16_16 curve = boldWidth == 0 && darkening ? trueTypeDarkening(ppem, m_defaultStemWidth) : 0;
    // Synthetic bold is in font units here, and unitsPerEm / ppem is one pixel in those units:
    // with 2048 units at 16 ppem, at least 128.
    Fixed16_16 bold = boldWidth > 0 ? std::max(boldWidth, fixedDiv(unitsPerEm << 16, ppem)) : 0;
    Fixed16_16 amountX = (curve + fixedMul(bold, perThousand)) / 2;
    Fixed16_16 amountYHinted = fixedMul(boldHeight, perThousand) / 2;
    Fixed16_16 amountYUnhinted = boldHeight == 0 && darkening ? trueTypeDarkening(ppem, 110 << 16) / 2 : amountYHinted;
    // An amount of 20 thousandths at 50 ppem comes to 20 * 50 / 1000 = 1 pixel.
    auto toPixels = [&](Fixed16_16 amount) { return fixedMulDiv(amount, m_yScale, 1000 << 16); };
    // Negated because an upward edge of a clockwise contour is its left side, where outward means
    // towards smaller x.
    m_darkenX = -toPixels(amountX);
    m_darkenYHinted = toPixels(amountYHinted);
    m_darkenYUnhinted = toPixels(amountYUnhinted);
}

void TrueTypeBackEnd::darkenContours(Fixed16_16 amountX, Fixed16_16 amountY)
{
    TTZone& zone = m_loader.zone();
    uint32_t outlinePoints = m_loader.outlinePointCount();
    // The orientation decides which side is outside: the amounts assume outer contours wound
    // clockwise (a negative signed area), and are turned round otherwise.
    int64_t area = 0;
    forEachContourEdge(zone, outlinePoints, [&](int32_t k, int32_t next) {
        // Twice the signed area over all contours, of which only the sign is used. The clockwise
        // triangle (0,0), (0,1), (1,0) sums to -1.
        area += (int64_t(zone.x[k]) * zone.y[next] - int64_t(zone.x[next]) * zone.y[k]) >> 16;
    });
    if (area > 0) {
        amountX = -amountX;
        amountY = -amountY;
    }
    struct EdgeOffset {
        Fixed16_16 x, y;
        int32_t vertical;
    };
    // The offsets are laid over an array of 32-bit words, three to an edge, so padding would break
    // the size asked for below.
    static_assert(sizeof(EdgeOffset) == 3 * sizeof(Fixed16_16));
    auto edgeOffset = [&](int32_t a, int32_t b) {
        int64_t dx = int64_t(zone.x[b]) - zone.x[a];
        int64_t dy = int64_t(zone.y[b]) - zone.y[a];
        int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
        // Edges flatter than 1 in 2 move in y only, the others in x only: dx = 10, dy = 4 counts
        // as flat, dy = 5 doesn't.
        if (2 * ady < adx) {
            // One side takes the whole growth. With a positive amountY a rightward edge, the top
            // of a clockwise shape, rises by twice the amount and a leftward one stays, so the
            // baseline holds. A negative amountY swaps the two directions, with the same result
            // for reversed contours.
            Fixed16_16 y = dx >= 0 ? amountY + std::abs(amountY) : std::abs(amountY) - amountY;
            return EdgeOffset { 0, y, 0 };
        }
        Fixed16_16 x = dy >= 0 ? amountX : -amountX;
        // Diagonals between 1 in 2 and 2 in 1 move by about 0.7 of the amount (45875 / 65536).
        // Only edges steeper than 4 in 1 are marked vertical, which decides ties at the corners
        // below.
        if (ady <= 2 * adx)
            x = dy >= 0 ? fixedMul(45875, amountX) : fixedMul(-45874, amountX);
        return EdgeOffset { x, 0, ady > 4 * adx ? 1 : 0 };
    };
    auto opposite = [](Fixed16_16 a, Fixed16_16 b) { return (a < 0 && b > 0) || (a > 0 && b < 0); };
    for (int32_t c = 0; c < zone.contourCount; ++c) {
        int32_t first = zone.contourStart[c], last = zone.contourEnd[c];
        if (first < 0 || last <= first || uint32_t(last) >= outlinePoints)
            continue;
        int32_t count = last - first + 1;
        // Three words per edge offset, then the x and the y offset of every point.
        if (!m_darkening.reserve(uint32_t(5 * count)))
            return;
        auto* edges = reinterpret_cast<EdgeOffset*>(m_darkening.data());
        Fixed16_16* offsetX = reinterpret_cast<Fixed16_16*>(edges + count);
        Fixed16_16* offsetY = offsetX + count;
        // All edges are measured before a point of the contour moves, since edgeOffset reads the
        // same coordinates that the last loop changes.
        for (int32_t k = 0; k < count; ++k)
            edges[size_t(k)] = edgeOffset(first + k, first + (k + 1) % count);
        // Each point lies between its incoming edge (the previous offsets) and its outgoing one.
        for (int32_t k = 0; k < count; ++k) {
            const EdgeOffset& in = edges[size_t((k + count - 1) % count)];
            const EdgeOffset& out = edges[size_t(k)];
            // The y offsets are either zero or one common positive lift, so a point rises when
            // either of its edges does.
            offsetY[size_t(k)] = (in.y == 0 || opposite(in.y, out.y)) ? out.y : in.y;
            // When only one edge has an x offset, the point takes it. Opposite offsets cancel at
            // the tip of two slanted edges, and otherwise the outgoing one wins. With equal signs
            // a vertical outgoing edge is preferred, so that both ends of a stem side move alike
            // and it stays straight.
            Fixed16_16 x = in.x;
            if (in.x == 0)
                x = out.x;
            else if (opposite(in.x, out.x))
                x = (!in.vertical && !out.vertical) ? 0 : out.x;
            else if (out.vertical && out.x != 0)
                x = out.x;
            offsetX[size_t(k)] = x;
        }
        for (int32_t k = 0; k < count; ++k) {
            zone.x[first + k] += offsetX[size_t(k)];
            zone.y[first + k] += offsetY[size_t(k)];
        }
    }
}

void TrueTypeBackEnd::finishPoints(Fixed16_16 originX, Fixed16_16 originY, bool gridFitted, Fixed16_16* advanceX, Fixed16_16* advanceY)
{
    TTZone& zone = m_loader.zone();
    uint32_t count = zone.pointCount;
    const TransformDecomposition& t = m_decomposition;
    // The points already carry the factor m_yScale, so the shear terms are divided by it to avoid
    // applying the size twice.
    Fixed16_16 shear = m_sheared && m_yScale ? fixedDiv(t.s10, m_yScale) : 0;
    Fixed16_16 yFactor = m_sheared && m_yScale ? fixedDiv(t.s11, m_yScale) : 0x10000;
    // 26.6 pixels of the upright space to 16.16, back from a double-size load.
    int shift = m_multiplier == 2 ? 9 : 10;
    for (uint32_t k = 0; k < count; ++k) {
        // Shifted as unsigned because a left shift of a negative int is undefined before C++20.
        // One pixel is 64 << 10 = 0x10000, or 128 << 9 after a double-size load.
        zone.x[k] = int32_t(uint32_t(zone.x[k]) << shift);
        zone.y[k] = int32_t(uint32_t(zone.y[k]) << shift);
    }
    if (m_darkenX) {
        // Hinted glyphs darken in y by whole pixels only, so that their heights stay fitted.
        Fixed16_16 amountY = gridFitted && m_programRan && m_multiplier == 1 ? m_darkenYHinted & ~0xFFFF : m_darkenYUnhinted;
        // Darkening comes before shear and rotation because it classes edges as flat or steep in
        // the upright glyph.
        darkenContours(m_darkenX, amountY);
    }
    for (uint32_t k = 0; k < count; ++k) {
        // The shear, then the rotation.
        int32_t x = zone.x[k];
        int32_t y = zone.y[k];
        if (m_sheared) {
            // x must be sheared first, while y still has its unscaled value.
            x += fixedMul(shear, y);
            y = fixedMul(yFactor, y);
        }
        zone.x[k] = fixedMul(t.r00, x) + fixedMul(t.r10, y);
        zone.y[k] = fixedMul(t.r01, x) + fixedMul(t.r11, y);
    }
    // The last eight points are the phantom points: the first is the horizontal origin and the
    // second the end of the advance. They went through the same transform, so their difference is
    // the device advance.
    uint32_t origin = count - 8;
    Fixed16_16 shiftX = originX - zone.x[origin];
    Fixed16_16 shiftY = originY - zone.y[origin];
    // A fitted glyph moves by whole pixels across its baseline, or its horizontal features would
    // leave the grid: a shiftY of 0.3 becomes 0. The shift along the baseline keeps its fraction.
    // For a quarter turn the axes swap roles.
    if (gridFitted) {
        if (t.r01 == 0)
            shiftY = (shiftY + 0x8000) & ~0xFFFF;
        if (t.r00 == 0)
            shiftX = (shiftX + 0x8000) & ~0xFFFF;
    }
    for (uint32_t k = 0; k < count; ++k) {
        zone.x[k] += shiftX;
        zone.y[k] += shiftY;
    }
    *advanceX = zone.x[origin + 1] - zone.x[origin];
    *advanceY = zone.y[origin + 1] - zone.y[origin];
}

int32_t TrueTypeBackEnd::loadGlyph(uint32_t glyph, const GlyphTransform& transform, int32_t xMultiplier, Fixed16_16 originX,
    Fixed16_16 originY, Fixed16_16* advanceX, Fixed16_16* advanceY)
{
    if (glyph >= m_maxp.numGlyphs)
        return statusGlyphRange;
    if (m_setupError)
        return m_setupError;
    // The previous glyph may have left this at 2.
    m_multiplier = 1;
    setSize(transform, xMultiplier);
    bool hinting = (m_scaler->flags & ScalerHinting) && m_hinter && !m_hinter->isDisabled() && m_hinter->prepare() == 0;
    int32_t result = -1;
    if (hinting) {
        // Cleared so that the flags read after the load come from this glyph's programs alone.
        m_hinter->clearResultFlags();
        result = m_loader.load(glyph, true, m_hinter);
        // A failed program, or in the fractional-axis mode a program that never placed a point
        // on the whole-pixel axis, leaves the glyph unhinted.
        bool fractional = m_hinter->mode() == 7;
        if (result || (fractional && m_loader.programRan() && !(m_hinter->resultFlags() & TTWholePixelAxis)))
            hinting = false;
        else if (fractional) {
            refitOversampledAxis();
            // A failed double-size load leaves the glyph to the unhinted load below.
            if (isTooComplex()) {
                if (loadAtDoubleSize(glyph))
                    m_multiplier = 2;
                else
                    hinting = false;
            }
        }
    }
    // Loads from the tables again, replacing whatever a failed or rejected hinted attempt left in
    // the zone.
    if (!hinting)
        result = m_loader.load(glyph, false, nullptr);
    // The loader's many error codes are reduced to two statuses here; a table read error is the
    // one reported apart.
    if (result == TTErrorTableRead)
        return statusOutOfMemory;
    if (result)
        return statusLoadFailed;
    m_programRan = hinting && m_loader.programRan();
    finishPoints(originX, originY, hinting, advanceX, advanceY);
    return 0;
}

bool TrueTypeBackEnd::isTooComplex() const
{
    // Glyphs of many strokes at small sizes: the measure is the path length along the
    // oversampled axis per pixel of the size, against the square of the size.
    int32_t glyphPpem = (m_yScale + 0x8000) >> 16;
    if (m_yScale > (32 << 16))
        return false;
    const TTZone& zone = const_cast<TrueTypeGlyphLoader&>(m_loader).zone();
    uint32_t outlinePoints = m_loader.outlinePointCount();
    // The path is measured along the axis on which the programs run at a finer scale.
    bool alongX = m_hinter->xFactor() != 1;
    const int32_t* c = alongX ? zone.x : zone.y;
    int64_t sum = 0;
    forEachContourEdge(zone, outlinePoints, [&](int32_t k, int32_t next) {
        int64_t step = int64_t(c[next]) - c[k];
        sum += step < 0 ? -step : step;
    });
    int64_t programsPpem = std::max<int64_t>(m_hinter->programsPpem(), 1);
    int64_t measure = std::min<int64_t>((sum / programsPpem + 2) / 4, 255);
    int64_t size = std::max(glyphPpem, 6);
    // At 12 ppem, with programs also at 12, a path of 3480 units gives 3480 / 12 = 290, a measure
    // of 73, and 73 * 256 / 144 = 129: too complex. As the measure stops at 255, sizes from 23 up
    // don't qualify (65280 / 529 = 123).
    return measure * 256 / (size * size) > 128;
}

bool TrueTypeBackEnd::loadAtDoubleSize(uint32_t glyph)
{
    // Hinted again at twice the size, with the control value program's own snapshot for it;
    // the points are halved when they are mapped to the device.
    m_loader.setScale(2 * m_xScale, 2 * m_yScale);
    m_hinter->setSize(2 * m_xScale, 2 * m_yScale, m_scaler->antialias, m_decomposition.r01 != 0 || m_sheared, 1);
    bool loaded = m_hinter->prepare() == 0 && m_loader.load(glyph, true, m_hinter) == 0;
    if (loaded)
        refitOversampledAxis();
    // Restored after success and failure alike: the unhinted fallback loads at this scale, and
    // setSize, seeing an unchanged matrix, wouldn't set it again for the next glyph. The points in
    // the zone stay at double size.
    m_loader.setScale(m_xScale, m_yScale);
    m_hinter->setSize(m_xScale, m_yScale, m_scaler->antialias, m_decomposition.r01 != 0 || m_sheared, 0);
    return loaded;
}

void TrueTypeBackEnd::refitOversampledAxis()
{
    // The x coordinates, hinted at a fraction of a pixel, are fitted back to the unhinted shape
    // by the least-squares line through (unhinted, hinted), kept within sensible slopes.
    TTZone& zone = m_loader.zone();
    uint32_t n = m_loader.outlinePointCount();
    if (n == 0)
        return;
    int64_t sumO = 0, sumC = 0, sumOC = 0, sumOO = 0;
    int32_t minC = INT32_MAX, maxC = INT32_MIN;
    for (uint32_t k = 0; k < n; ++k) {
        int64_t o = zone.ox[k], c = zone.x[k];
        sumO += o;
        sumC += c;
        sumOC += o * c;
        sumOO += o * o;
        minC = std::min(minC, zone.x[k]);
        maxC = std::max(maxC, zone.x[k]);
    }
    int64_t count = n;
    // The shift by 6 makes the quotient h a number of 64ths, with 64 meaning 1.0. h is the
    // reciprocal of the fitted slope, as it maps hinted positions back to unhinted ones; with no
    // covariance it stays at 1.0.
    int64_t covariance = (sumOC - sumC * sumO / count) >> 6;
    int64_t h = covariance ? (sumOO - sumO * sumO / count) / covariance : 64;
    int64_t range = int64_t(maxC) - minC;
    // Widening is limited to about one pixel over the glyph's width and to 72/64. A width of 640
    // gives g = 704 / 10 = 70, so the slope stays within 58 (4096 / 70) and 70. Glyphs under a
    // pixel wide keep slope 64.
    int64_t g = (range >> 6) ? std::min<int64_t>((range + 64) / (range >> 6), 72) : 64;
    int64_t slope = h > g ? g : (g ? std::max<int64_t>(h, 4096 / g) : h);
    int64_t shift = std::clamp<int64_t>((sumO - slope * sumC / 64) / count, -64, 64);
    // Only outline points are refitted; the phantom points, and with them the advance, stay as
    // hinted.
    for (uint32_t k = 0; k < n; ++k)
        zone.x[k] = int32_t(slope * zone.x[k] / 64 + shift);
}

int32_t TrueTypeBackEnd::glyphOutline(uint32_t glyph, const GlyphTransform& transform, GlyphOutline& outline)
{
    Fixed16_16 advanceX = 0, advanceY = 0;
    int32_t error = loadGlyph(glyph, transform, 1, transform.tx, transform.ty, &advanceX, &advanceY);
    if (error)
        return error;
    m_scaler->pathSink.reset(&outline, CurveMode(m_scaler->curveMode));
    m_loader.emitOutline(m_scaler->pathSink);
    // Checked before finishing, so a sink error recorded in the scaler's status doesn't yield an
    // outline.
    if (m_scaler->status)
        return m_scaler->status;
    m_scaler->pathSink.finish(m_scaler->outputAllocator);
    // The result is the pen position after the glyph: a translation of 10 and an advance of 7 give
    // 17.
    outline.advanceX = advanceX + transform.tx;
    outline.advanceY = advanceY + transform.ty;
    return m_scaler->status;
}

int32_t TrueTypeBackEnd::glyphBitmap(uint32_t glyph, const GlyphTransform& transform, GlyphBitmap& bitmap)
{
    bool subpixel = m_scaler->antialias == AntialiasSubpixel;
    int32_t multiplier = subpixel ? 3 : 1;
    Fixed16_16 advanceX = 0, advanceY = 0;
    // Only the fraction of the translation is rendered; whole pixels are added to the box
    // afterwards. For tx = -0.25 the fraction is 0.75 and the whole part -1. In subpixel mode x is
    // in samples, three to a pixel.
    int32_t error = loadGlyph(glyph, transform, multiplier, (transform.tx & 0xFFFF) * multiplier, transform.ty & 0xFFFF, &advanceX, &advanceY);
    if (error)
        return error;
    m_scaler->scanConverter.reset();
    m_loader.emitOutline(m_scaler->scanConverter);
    if (m_scaler->status)
        return m_scaler->status;
    m_scaler->scanConverter.finish();
    int32_t threshold = 128;
    if (!renderCoverage(m_scaler, bitmap, statusBitmapBuffer, threshold))
        return m_scaler->status;
    // From samples back to pixels.
    if (subpixel)
        advanceX = (advanceX + 2) / 3;
    bitmap.left += transform.tx >> 16;
    bitmap.top += transform.ty >> 16;
    bitmap.advanceX = advanceX + transform.tx;
    bitmap.advanceY = advanceY + transform.ty;
    (void)statusSetupFailed;
    return 0;
}

} // namespace fontengine
