/*
 * Turns a glyph index and a transform into an outline or a coverage bitmap, through a back end
 * chosen when the scaler is opened. A request clears scaler->status, checks the transform and runs
 * the back end; the CFF path here splits the transform, builds a device mapping and runs the
 * charstring into the path sink or the scan converter. Sink, converter and CFF font were handed
 * the address of scaler->status at opening, so their failures surface there and reach the caller's
 * status at the end. A failed request yields an empty result whose advance is just the
 * translation.
 */
#include "text/fonts/scaler/GlyphScaler.h"

#include "text/fonts/scaler/CffCharstring.h"
#include "text/fonts/scaler/TrueTypeBackEnd.h"

namespace fontengine {

namespace {

// Both limits are 16.16 values: 2000.0 for a matrix entry and 24000.0 for a translation. They keep
// the sums of two products in decomposeTransform far inside 64 bits and leave room below 32768 for
// adding an advance to the translation.
constexpr Fixed16_16 matrixLimit = 0x07D00000;
constexpr Fixed16_16 translationLimit = 0x5DC00000;

bool withinLimit(Fixed16_16 value, Fixed16_16 limit) { return value >= -limit && value <= limit; }

Fixed16_16 roundedQuotient(int64_t numerator, Fixed16_16 divisor) { return divide64By32(numerator, divisor); }

// Darkening in font units of a stem w (font units) with synthetic bold b, at em scale a
// (thousandths of the em per font unit) and s pixels per em.
Fixed16_16 cffDarkeningAmount(Fixed16_16 a, Fixed16_16 s, Fixed16_16 w, Fixed16_16 b, bool darkening)
{
    // An a of 654/65536 or less means an em of about 100000 units or more and gets no change. The
    // test also keeps zero and negative values out of the division by 2 * a.
    if (a <= 654 || (!b && !darkening))
        return 0;
    Fixed16_16 amount = 0;
    if (darkening) {
        // f is the stem in thousandths of the em, g the same stem in thousandths of a pixel, so
        // the steps lie at 0.5, 1, 1.667 and 2.333 pixels. The pieces meet at the borders: at g =
        // 500, f is 500 / s, and 525 / s - f / 4 is again 400 / s. From 2.333 pixels up d stays 0.
        Fixed16_16 f = fixedMul(w + b, a);
        Fixed16_16 g = fixedMul(f, s);
        Fixed16_16 d = 0;
        if (g < (500 << 16))
            d = fixedDiv(400 << 16, s);
        else if (g < (1000 << 16))
            d = fixedDiv(525 << 16, s) - f / 4;
        else if (g < (1667 << 16))
            d = fixedDiv(275 << 16, s);
        else if (g < (2333 << 16))
            d = fixedDiv(963 << 16, s) - fixedMul(27066, f);
        // Dividing by 2 * a turns d into font units and halves it. With a = 1, s = 10 and w = 75,
        // g is 750, d is 52.5 - 18.75 = 33.75 and the amount is 16.875.
        amount = fixedDiv(d, 2 * a);
    }
    return amount + b / 2;
}

// Reads mapping.unitsPerEm and mapping.fontMatrix, so cffMapping must fill those before the call.
void cffDarkening(GlyphScaler* scaler, const TransformDecomposition& t, CffDeviceMapping& mapping)
{
    mapping.darkX = mapping.darkY = 0;
    mapping.reversed = false;
    bool darkening = scaler->flags & ScalerStemDarkening;
    if (!darkening && !scaler->syntheticBoldX && !scaler->syntheticBoldY)
        return;
    const CffFont* cff = scaler->cff;
    Fixed16_16 a = mapping.unitsPerEm ? fixedDiv(1000, mapping.unitsPerEm) : mulFixed2_30(1000 << 16, mapping.fontMatrix[0]);
    if (a <= 0)
        return;
    // Sizes under 4 pixels per em count as 4: the amounts grow as 1 / ppem, and a scale of zero
    // would otherwise end up as a divisor.
    Fixed16_16 ppem = std::max<Fixed16_16>(t.s11, 4 << 16);
    // The standard stems, in font units (75 and 110 thousandths of the em when absent).
    Fixed16_16 stemV = cff->stdVW > 0 ? cff->stdVW : fixedDiv(75 << 16, a);
    // stdHW merely picks one of two fixed heights. With a stdVW of 80, a stdHW of 39 selects 75
    // and one of 40 selects 110.
    bool thinHorizontal = cff->stdHW > 0 && 2 * int64_t(cff->stdHW) < stemV;
    Fixed16_16 stemH = fixedDiv((thinHorizontal ? 75 : 110) << 16, a);
    // Synthetic bold adds at least one pixel in x: the em in font units over ppem is the size of a
    // pixel. For a 1000-unit em at 20 pixels that is 50 units, so a bold width of 30 still gives a
    // darkX of 25. The stem darkening flag plays no part in x here.
    if (scaler->syntheticBoldX)
        mapping.darkX = a < 655 ? 0 : std::max(scaler->syntheticBoldX, fixedDiv(fixedDiv(1000 << 16, a), ppem)) / 2;
    else
        mapping.darkX = cffDarkeningAmount(a, ppem, stemV, 0, darkening);
    mapping.darkY = cffDarkeningAmount(a, ppem, stemH, scaler->syntheticBoldY, darkening);
}

// The CFF back end's mapping of a glyph: the FontMatrix and the transform decomposition, and
// the alignment zones when hinting is on.
CffDeviceMapping cffMapping(GlyphScaler* scaler, const GlyphTransform& transform, int32_t oversampling, BlueZones* zones)
{
    TransformDecomposition t = decomposeTransform(transform, oversampling);
    CffDeviceMapping mapping;
    const Fixed2_30* fm = scaler->cff->fontMatrix;
    for (int i = 0; i < 4; ++i)
        mapping.fontMatrix[i] = fm[i];
    mapping.unitsPerEm = 0;
    // A uniform, unslanted FontMatrix that is a rounded 1 / n is replaced by the integer n, so
    // later divisions avoid the rounding in the 2.30 value. For 0.001 the entry is 1073742, n
    // comes out as 1000, and 2^30 / 1000 rounds back to 1073742. When the round trip fails,
    // unitsPerEm stays 0 and the matrix itself is used.
    if (fm[1] == 0 && fm[2] == 0 && fm[0] == fm[3] && fm[0] > 0) {
        int64_t n = ((int64_t(1) << 30) + fm[0] / 2) / fm[0];
        if (n >= 16 && n <= 16384 && ((int64_t(1) << 30) + n / 2) / n == fm[0])
            mapping.unitsPerEm = int32_t(n);
    }
    mapping.zones = nullptr;
    cffDarkening(scaler, t, mapping);
    // Hinting fits y only, so the FontMatrix may not turn y into x.
    if ((scaler->flags & ScalerHinting) && fm[1] == 0 && zones) {
        // Both forms give pixels per font unit with 32 fraction bits: 16.16 times 2.30 has 46,
        // hence the shift by 14. The mapping keeps a pointer to the caller's zones, which must
        // outlive its use.
        int64_t scale = mapping.unitsPerEm ? (int64_t(t.s11) << 16) / mapping.unitsPerEm : (int64_t(t.s11) * fm[3]) >> 14;
        buildBlueZones(scaler->cff, scale, *zones);
        mapping.zones = zones;
    }
    mapping.s00 = t.s00;
    mapping.s10 = t.s10;
    mapping.s11 = t.s11;
    mapping.r00 = t.r00;
    mapping.r01 = t.r01;
    mapping.r10 = t.r10;
    mapping.r11 = t.r11;
    return mapping;
}

// Replaces an index past the last glyph with 0 in the caller's variable too. The callers run this
// before cffMapping, so the font dict for the glyph is selected before the matrix and stems are
// read.
bool openCharstring(GlyphScaler* scaler, uint32_t* glyph, uint64_t* start, uint64_t* length, int32_t errorCode)
{
    CffFont* cff = scaler->cff;
    if (*glyph >= cffGlyphCount(cff))
        *glyph = 0;
    cffSelectFontDict(cff, *glyph);
    cffIndexElement(cff, cff->charStrings, *glyph, start, length);
    if (scaler->status) {
        setFirstError(&scaler->status, errorCode);
        return false;
    }
    return true;
}

// The advance of a CFF glyph: the charstring width through S00 (FontMatrix included) and R.
void cffAdvance(const CffDeviceMapping& m, Fixed16_16 width, int32_t oversampling, Fixed16_16* x, Fixed16_16* y)
{
    // A width of 500 in a 1000-unit em at an s00 of 20 pixels gives 10 pixels.
    Fixed16_16 scaled = m.unitsPerEm ? fixedMulDiv(width, m.s00, m.unitsPerEm << 16) : fixedMul(m.s00, mulFixed2_30(width, m.fontMatrix[0]));
    // decomposeTransform multiplied r00 by the oversampling; dividing it out again keeps the
    // advance in whole pixels rather than subpixel samples. r01 was not multiplied.
    Fixed16_16 r00 = oversampling > 1 ? m.r00 / oversampling : m.r00;
    *x = fixedMul(r00, scaled);
    *y = fixedMul(m.r01, scaled);
}

int32_t cffGlyphOutline(GlyphScaler* scaler, uint32_t glyph, const GlyphTransform& transform, GlyphOutline& outline)
{
    uint64_t start, length;
    if (!openCharstring(scaler, &glyph, &start, &length, 0x01492E07))
        return scaler->status;
    BlueZones zones;
    CffDeviceMapping mapping = cffMapping(scaler, transform, 1, &zones);
    // Charstring curves are cubic, so native output means cubics here.
    CurveMode mode = scaler->curveMode == CurveNative ? CurveCubics : CurveMode(scaler->curveMode);
    scaler->pathSink.reset(&outline, mode);
    CffOutlineBuilder builder;
    builder.begin(&scaler->pathSink, PathPoint { transform.tx, transform.ty }, mapping);
    Fixed16_16 width = 0;
    cffRunCharstring(scaler->cff, start, length, builder, &width);
    if (scaler->status)
        return scaler->status;
    // The winding is known only after a full run, so the first run assumes the usual direction. A
    // negative area calls for a second run, and the sink must be reset first or the outline would
    // hold both passes.
    if ((mapping.darkX || mapping.darkY) && builder.signedArea() < 0) {
        // Contours wound the other way: the darkening must point the other way too.
        mapping.reversed = true;
        scaler->pathSink.reset(&outline, mode);
        builder.begin(&scaler->pathSink, PathPoint { transform.tx, transform.ty }, mapping);
        cffRunCharstring(scaler->cff, start, length, builder, &width);
        if (scaler->status)
            return scaler->status;
    }
    // The result needs no test: a failed growth sets scaler->status, which is returned below.
    scaler->pathSink.finish(scaler->outputAllocator);
    Fixed16_16 advanceX, advanceY;
    cffAdvance(mapping, width, 1, &advanceX, &advanceY);
    outline.advanceX = transform.tx + advanceX;
    outline.advanceY = transform.ty + advanceY;
    return scaler->status;
}

// Picks the gray level from which a pixel turns black, lowered for thin stems so that they don't
// vanish.
int32_t cffMonochromeThreshold(GlyphScaler* scaler, const CffDeviceMapping& m)
{
    // Standard stems in font units, then in device pixels at the vertical size.
    CffFont* cff = scaler->cff;
    int64_t stemV = cff->stdVW > 0 ? cff->stdVW : 75 << 16;
    int64_t stemH = (cff->stdHW > 0 && 2 * int64_t(cff->stdHW) < stemV) ? 75 << 16 : 110 << 16;
    Fixed16_16 pixelsX = fixedMul(m.s11, mulFixed2_30(int32_t(stemV), m.fontMatrix[0]));
    Fixed16_16 pixelsY = fixedMul(m.s11, mulFixed2_30(int32_t(stemH), m.fontMatrix[3]));
    // With 0.001 matrix entries, an s11 of 10 and stems of 75 and 110, the stems are 0.75 and 1.1
    // pixels; the smaller term is 0.375 and the threshold 96. The upper clamp is half coverage;
    // the lower one of 1 keeps pixels with zero coverage white.
    Fixed16_16 smaller = std::min(pixelsX / 2, pixelsY);
    int32_t threshold = int32_t((int64_t(smaller) * 255 + 0x8000) >> 16);
    return std::clamp(threshold, 1, 128);
}

int32_t cffGlyphBitmap(GlyphScaler* scaler, uint32_t glyph, const GlyphTransform& transform, GlyphBitmap& bitmap)
{
    uint64_t start, length;
    if (!openCharstring(scaler, &glyph, &start, &length, 0x01BC2E07))
        return scaler->status;
    bool subpixel = scaler->antialias == AntialiasSubpixel;
    int32_t oversampling = subpixel ? 3 : 1;
    BlueZones zones;
    CffDeviceMapping mapping = cffMapping(scaler, transform, oversampling, &zones);
    // Just the fraction of the translation is drawn; the whole pixels are added to left and top
    // after rendering. That keeps coordinates small for the converter's range check. A tx of -0.25
    // splits into a fraction of 0.75 and a whole part of -1.
    PathPoint origin { (transform.tx & 0xFFFF) * oversampling, transform.ty & 0xFFFF };
    scaler->scanConverter.reset();
    CffOutlineBuilder builder;
    builder.begin(&scaler->scanConverter, origin, mapping);
    Fixed16_16 width = 0;
    cffRunCharstring(scaler->cff, start, length, builder, &width);
    if (scaler->status)
        return scaler->status;
    if ((mapping.darkX || mapping.darkY) && builder.signedArea() < 0) {
        mapping.reversed = true;
        scaler->scanConverter.reset();
        builder.begin(&scaler->scanConverter, origin, mapping);
        cffRunCharstring(scaler->cff, start, length, builder, &width);
        if (scaler->status)
            return scaler->status;
    }
    scaler->scanConverter.finish();
    Fixed16_16 advanceX, advanceY;
    cffAdvance(mapping, width, oversampling, &advanceX, &advanceY);
    if (!renderCoverage(scaler, bitmap, 0x020F2E0E, cffMonochromeThreshold(scaler, mapping)))
        return scaler->status;
    bitmap.left += transform.tx >> 16;
    bitmap.top += transform.ty >> 16;
    bitmap.advanceX = advanceX + transform.tx;
    bitmap.advanceY = advanceY + transform.ty;
    return 0;
}

// Leaves path and capacity alone, so the caller still owns its buffer and can reuse it.
void resetOutline(GlyphOutline& outline, const GlyphTransform& transform)
{
    outline.xMin = outline.yMin = outline.xMax = outline.yMax = 0;
    outline.moveCount = outline.lineCount = outline.quadraticCount = outline.cubicCount = 0;
    outline.wordCount = 0;
    outline.advanceX = transform.tx;
    outline.advanceY = transform.ty;
}

void resetBitmap(GlyphBitmap& bitmap, const GlyphTransform& transform)
{
    bitmap.width = bitmap.height = bitmap.left = bitmap.top = bitmap.rowBytes = 0;
    bitmap.advanceX = transform.tx;
    bitmap.advanceY = transform.ty;
}

// Stores a rendering setting that must lie within 0..highest, or records the error and keeps
// the old one; a new value makes the TrueType interpreter set up again.
void storeSetting(
    GlyphScaler* scaler, EngineStatus* status, int32_t value, int32_t highest, int32_t error, int32_t& setting)
{
    if (value > highest || value < 0) {
        setFirstError(status, error);
        return;
    }
    if (scaler->trueType && value != setting)
        scaler->trueType->markSettingsChanged();
    setting = value;
}

} // namespace

// Factors the matrix, with points as row vectors, into S times R, where S has s01 = 0. For a, b,
// c, d = 3, 4, -4, 3 the result is s00 = s11 = 5, s10 = 0 and R = 0.6, 0.8, -0.8, 0.6.
TransformDecomposition decomposeTransform(const GlyphTransform& transform, int32_t oversampling)
{
    Fixed16_16 a = transform.a, b = transform.b, c = transform.c, d = transform.d;
    TransformDecomposition t {};
    // An unrotated matrix and a quarter turn are split exactly, without a root or rounding. This
    // also covers a = b = 0, so f below is not zero.
    if (b == 0) {
        t = TransformDecomposition { a, 0, c, d, 0x10000, 0, 0, 0x10000 };
    } else if (a == 0) {
        t = TransformDecomposition { b, 0, d, -c, 0, 0x10000, -0x10000, 0 };
    } else {
        uint64_t sum = uint64_t(int64_t(a) * a) + uint64_t(int64_t(b) * b);
        Fixed16_16 f = sqrt32_32(sum);
        t.s00 = f;
        t.s01 = 0;
        t.s10 = roundedQuotient(int64_t(a) * c + int64_t(b) * d, f);
        t.s11 = roundedQuotient(int64_t(a) * d - int64_t(b) * c, f);
        t.r00 = fixedDiv(a, f);
        t.r01 = fixedDiv(b, f);
        t.r10 = fixedDiv(-b, f);
        t.r11 = fixedDiv(a, f);
    }
    // Negating a column of S with the matching row of R leaves the product unchanged. It makes the
    // scales non-negative, as the size computations expect: with d = -20 and no rotation, s11
    // becomes 20 and r11 becomes -1.
    if (t.s11 < 0) {
        t.s01 = -t.s01;
        t.s11 = -t.s11;
        t.r10 = -t.r10;
        t.r11 = -t.r11;
    }
    if (t.s00 < 0) {
        t.s00 = -t.s00;
        t.s10 = -t.s10;
        t.r00 = -t.r00;
        t.r01 = -t.r01;
    }
    // r00 and r10 produce device x, so x alone is stretched, after the upright part where hinting
    // works.
    if (oversampling >= 2) {
        t.r00 *= oversampling;
        t.r10 *= oversampling;
    }
    return t;
}

// On failure the buffer and its capacity keep their old values. A buffer that is large enough is
// never shrunk.
bool growOutputBuffer(EngineAllocator* outputAllocator, uint8_t** buffer, uint32_t* capacity, size_t size)
{
    if (size <= *capacity)
        return true;
    if (size > UINT32_MAX)
        return false;
    void* grown = outputAllocator->realloc(outputAllocator, *buffer, size);
    if (!grown)
        return false;
    *buffer = static_cast<uint8_t*>(grown);
    *capacity = uint32_t(size);
    return true;
}

bool renderCoverage(GlyphScaler* scaler, GlyphBitmap& bitmap, int32_t bufferErrorCode, int32_t monoThresholdValue)
{
    ScanConverter& converter = scaler->scanConverter;
    bool subpixel = scaler->antialias == AntialiasSubpixel;
    bool lightFilter = scaler->flags & ScalerLightSubpixelFilter;
    // Widening changes the box, so it has to come before bytesNeeded.
    if (subpixel)
        converter.widenForSubpixel(lightFilter);
    size_t needed = converter.bytesNeeded();
    if (!growOutputBuffer(scaler->outputAllocator, &bitmap.buffer, &bitmap.capacity, needed)) {
        setFirstError(&scaler->status, bufferErrorCode);
        return false;
    }
    if (!converter.render(bitmap.buffer, bitmap.capacity))
        return false;
    bitmap.width = converter.right() - converter.left();
    bitmap.height = converter.bottom() - converter.top();
    bitmap.left = converter.left();
    bitmap.top = converter.top();
    // One byte per sample at this point, even in monochrome mode, whose packing happens in place
    // afterwards.
    bitmap.rowBytes = bitmap.width;
    if (subpixel) {
        if (!(scaler->flags & ScalerNoSubpixelFilter)) {
            if (lightFilter)
                lcdFilterLight(bitmap);
            else
                lcdFilterNormal(bitmap);
        }
        // Widening put the borders on multiples of 3, so the division is exact: samples -3 to 9
        // become a width of 4 and a left of -1. rowBytes stays at 12 samples.
        bitmap.width /= 3;
        bitmap.left /= 3;
    }
    if (scaler->antialias == AntialiasMonochrome)
        monoThreshold(monoThresholdValue, bitmap);
    return true;
}

GlyphScaler* scalerOpen(EngineAllocator* allocator, EngineStatus* status, SfntFont* font, EngineAllocator* outputAllocator,
    int32_t antialias, int32_t flags)
{
    auto* scaler = engineNew<GlyphScaler>(allocator);
    if (!scaler) {
        setFirstError(status, 0x00803101);
        return nullptr;
    }
    scaler->allocator = allocator;
    scaler->outputAllocator = outputAllocator;
    scaler->status = 0;
    scaler->font = font;
    scaler->kind = font && sfntHasCffOutlines(font) ? ScalerKindCff : ScalerKindTrueType;
    scaler->cff = nullptr;
    scaler->trueType = nullptr;
    // Errors are gathered in scaler->status while setup goes on, so the single exit below can
    // release everything. The back end is opened last, once its settings and the sinks are in
    // place.
    if (antialias > 2 || antialias < 0)
        setFirstError(&scaler->status, 0x034E3103);
    if (flags > 15 || flags < 0)
        setFirstError(&scaler->status, 0x03703103);
    scaler->antialias = antialias;
    scaler->flags = flags;
    scaler->curveMode = CurveNative;
    scaler->pathSink.init(allocator, &scaler->status);
    scaler->scanConverter.init(allocator, &scaler->status);
    if (!font) {
        setFirstError(&scaler->status, 0x00803103);
    } else if (!scaler->status) {
        if (scaler->kind == ScalerKindCff)
            scaler->cff = cffFontOpen(allocator, &scaler->status, font->cffStream);
        else
            scaler->trueType = TrueTypeBackEnd::open(scaler);
    }
    // The status must be copied out before scalerClose frees the scaler that holds it.
    if (scaler->status) {
        setFirstError(status, scaler->status);
        scalerClose(scaler);
        return nullptr;
    }
    // Reached only with a non-null font, since a null one has set an error above.
    scaler->syntheticBoldX = sfntSyntheticBoldWidth(font) << 16;
    scaler->syntheticBoldY = sfntSyntheticBoldHeight(font) << 16;
    return scaler;
}

// Also serves a half-opened scaler, whose back end pointers were set to null before anything could
// fail.
void scalerClose(GlyphScaler* scaler)
{
    if (!scaler)
        return;
    cffFontClose(scaler->cff);
    if (scaler->trueType)
        scaler->trueType->close();
    scaler->scanConverter.release();
    scaler->pathSink.release();
    engineDelete(scaler->allocator, scaler);
}

void scalerSetAntialias(GlyphScaler* scaler, EngineStatus* status, int32_t mode)
{
    storeSetting(scaler, status, mode, 2, 0x034E3103, scaler->antialias);
}

void scalerSetFlags(GlyphScaler* scaler, EngineStatus* status, int32_t flags)
{
    storeSetting(scaler, status, flags, 15, 0x03703103, scaler->flags);
}

void scalerSetCurveMode(GlyphScaler* scaler, EngineStatus* status, int32_t mode)
{
    if (mode > 3 || mode < 0) {
        setFirstError(status, 0x03613103);
        return;
    }
    // Takes effect with the next CFF outline, which reads the mode afresh; the TrueType
    // interpreter is not told to set up again.
    scaler->curveMode = mode;
}

uint32_t scalerGlyphCount(GlyphScaler* scaler)
{
    if (scaler->kind == ScalerKindCff)
        return cffGlyphCount(scaler->cff);
    if (scaler->kind == ScalerKindTrueType)
        return scaler->trueType->glyphCount();
    return 0;
}

int32_t scalerCheckTransform(const GlyphTransform& t)
{
    bool valid = withinLimit(t.a, matrixLimit) && withinLimit(t.b, matrixLimit) && withinLimit(t.c, matrixLimit)
        && withinLimit(t.d, matrixLimit) && withinLimit(t.tx, translationLimit) && withinLimit(t.ty, translationLimit);
    return valid ? 0 : 0x01203111;
}

void scalerGetOutline(GlyphScaler* scaler, EngineStatus* status, uint32_t glyph, const GlyphTransform& transform, GlyphOutline& outline)
{
    // Without this, an error left by an earlier glyph would make openCharstring reject this one.
    scaler->status = 0;
    int32_t error = scalerCheckTransform(transform);
    if (!error) {
        // Glyph indices are cut to 16 bits, so 0x10003 draws glyph 3.
        if (scaler->kind == ScalerKindCff)
            error = cffGlyphOutline(scaler, glyph & 0xFFFF, transform, outline);
        else if (scaler->kind == ScalerKindTrueType)
            error = scaler->trueType->glyphOutline(glyph & 0xFFFF, transform, outline);
        else
            error = 0x014A3104;
    }
    if (error) {
        setFirstError(status, error);
        resetOutline(outline, transform);
        return;
    }
    PathSink& sink = scaler->pathSink;
    // The box comes from the shared sink whatever the back end. A glyph with no drawn segments,
    // such as a space, leaves the sink's start values in place, and these must not reach the
    // caller.
    if (sink.hasExtremes()) {
        outline.xMin = sink.xMin();
        outline.yMin = sink.yMin();
        outline.xMax = sink.xMax();
        outline.yMax = sink.yMax();
    } else {
        outline.xMin = outline.yMin = outline.xMax = outline.yMax = 0;
    }
}

void scalerRenderBitmap(GlyphScaler* scaler, EngineStatus* status, uint32_t glyph, const GlyphTransform& transform, GlyphBitmap& bitmap)
{
    scaler->status = 0;
    int32_t error = scalerCheckTransform(transform);
    if (!error) {
        if (scaler->kind == ScalerKindCff)
            error = cffGlyphBitmap(scaler, glyph & 0xFFFF, transform, bitmap);
        else if (scaler->kind == ScalerKindTrueType)
            error = scaler->trueType->glyphBitmap(glyph & 0xFFFF, transform, bitmap);
        else
            error = 0x014A3104;
    }
    // renderCoverage may have grown the buffer before the failure; resetBitmap keeps buffer and
    // capacity, so that memory stays with the caller.
    if (error) {
        setFirstError(status, error);
        resetBitmap(bitmap, transform);
    }
}

} // namespace fontengine
