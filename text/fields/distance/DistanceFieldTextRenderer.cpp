/*
 * Turns one glyph at a time into a coverage bitmap and later blends it into a pixel buffer.
 * Drawing snaps the device position, obtains an outline, then a bitmap, and hands back a record
 * that owns a bitmap reference until it is released. The context's lock is held for that whole
 * step because outlines are borrowed from the cache without a reference. Filling works from the
 * record and does not go back to the caches. Coordinates are y-up while placing and rasterising
 * but y-down in the pixel buffer, so signs flip between the two.
 */
#include "text/fields/distance/DistanceFieldTextRenderer.h"

#include "text/fields/distance/DeviceGlyphs.h"
#include "text/fields/distance/DistanceFieldContext.h"
#include "text/fields/distance/GlyphCache.h"
#include "text/fields/distance/internal/FillArea.h"
#include "text/fonts/layout/UnicodeProperties.h"
#include "text/fonts/scaler/GlyphScaler.h"

#include <algorithm>
#include <cmath>

namespace textfields::distance {

namespace {

// Glyph bitmaps this many pixels or more in either direction are not made.
constexpr int32_t kMaxBitmapSide = 1024;
constexpr uint16_t kPlacementWords = 12;
// The size at which outlines are taken when no fitted size applies.
constexpr float kEngineSize = 1024;
// The font engine takes glyphs up to this many pixels.
constexpr float kMaxEngineSize = 2000;

uint32_t fixed16(float value)
{
    return static_cast<uint32_t>(std::lrint(static_cast<double>(value) * 65536.0));
}

bool isIdeographic(uint32_t code)
{
    int script = fontengine::unicodeScript(code);
    return script == fontengine::ScriptHani || script == fontengine::ScriptHira;
}

// With scale = 1024 / pixelSize this turns engine pixels into 1/1024 em: at 16 pixels the scale is
// 64, so 0x80000 (8 pixels) becomes 512.
float toUnits(int32_t fixed, float scale)
{
    return static_cast<float>(fixed) / 65536.0f * scale;
}

} // namespace

// On failure the output may already hold some segments, so callers must go by the result.
bool outlineFromFontEngine(fontengine::GlyphScaler* scaler, uint32_t glyphIndex, uint32_t characterCode, float pixelSize,
    bool oblique, GlyphOutline& out)
{
    using namespace fontengine;
    out = GlyphOutline();
    out.characterCode = characterCode;
    if (!scaler || !(pixelSize > 0) || pixelSize > kMaxEngineSize)
        return false;
    auto size = static_cast<Fixed16_16>(std::lrint(pixelSize * 65536.0f));
    // Upwards y: the outline is read in the rasteriser's frame.
    GlyphTransform transform { size, 0, oblique ? static_cast<Fixed16_16>(std::lrint(pixelSize * 0.2f * 65536.0f)) : 0, size, 0, 0 };
    EngineStatus status = 0;
    // The scaler's curve mode is changed for this call only. Restoring it uses a separate status
    // so that the outline's own status survives for the check below.
    int32_t savedMode = scaler->curveMode;
    scalerSetCurveMode(scaler, &status, CurveQuadratics);
    fontengine::GlyphOutline path {};
    scalerGetOutline(scaler, &status, glyphIndex, transform, path);
    EngineStatus restoreStatus = 0;
    scalerSetCurveMode(scaler, &restoreStatus, savedMode);
    bool ok = status == 0 && path.path && path.wordCount > 0;
    float scale = 1024.0f / pixelSize;
    for (uint32_t i = 0; ok && i < path.wordCount;) {
        int32_t code = path.path[i++];
        int points = code == PathMove || code == PathLine ? 1 : code == PathQuadratic ? 2 : code == PathCubic ? 3 : 0;
        // An unknown code has no known length, and a truncated segment would read past the array,
        // so either rejects the whole outline. The loop breaks instead of returning because the
        // path must still be freed.
        if (points == 0 || i + 2 * static_cast<uint32_t>(points) > path.wordCount) {
            ok = false;
            break;
        }
        const int32_t* p = path.path + i;
        i += 2 * static_cast<uint32_t>(points);
        OutlineSegment s {};
        if (code == PathMove) {
            s = { SegmentMove, toUnits(p[0], scale), toUnits(p[1], scale), 0, 0 };
            ++out.contourCount;
        } else if (code == PathLine) {
            s = { SegmentLine, toUnits(p[0], scale), toUnits(p[1], scale), 0, 0 };
        } else if (code == PathQuadratic) {
            // The path gives the control point first; the segment stores the end point first, in
            // the fields that moves and lines use for their point.
            s = { SegmentCurve, toUnits(p[2], scale), toUnits(p[3], scale), toUnits(p[0], scale), toUnits(p[1], scale) };
        } else {
            // Curves are asked for as quadratics; a cubic left over is skipped.
            continue;
        }
        out.segments.push_back(s);
    }
    engineFree(plainEngineAllocator(), path.path);
    if (!ok || out.segments.empty())
        return false;
    out.bounds[0] = toUnits(path.xMin, scale);
    out.bounds[1] = toUnits(path.yMin, scale);
    out.bounds[2] = toUnits(path.xMax, scale);
    out.bounds[3] = toUnits(path.yMax, scale);
    return true;
}

// Clearing the pointer makes a second release harmless. Copying a record copies the pointer
// without adding a reference, so only one of the copies may release it.
void GlyphRecord::release()
{
    GlyphBitmap::release(bitmap);
    bitmap = nullptr;
}

// The scales are pixels per 20 twips: a = d = 0.05 gives 1, and the 0.999 leaves room for
// rounding. The dot product of the two columns is zero while the axes stay perpendicular, so plain
// rotations pass. Multiplying the tolerance by both scales keeps it independent of text size.
bool suitsDistanceText(double a, double b, double c, double d)
{
    double scaleX = 20 * std::hypot(a, b), scaleY = 20 * std::hypot(c, d);
    double skew = a * c + b * d;
    return scaleX >= 0.999 && scaleY >= 0.999 && std::abs(skew) <= 1e-6 * scaleX * scaleY;
}

DistanceFieldTextRenderer::DistanceFieldTextRenderer(DistanceFieldContext& context, float a, float b, float c, float d, float tx,
    float ty)
    : m_context(context)
    , m_a(a)
    , m_b(b)
    , m_c(c)
    , m_d(d)
    , m_tx(tx)
    , m_ty(ty)
{
    m_angle = -std::atan2(b, a);
    m_scaleX = 20.0f * std::sqrt(a * a + b * b);
    m_scaleY = 20.0f * std::sqrt(c * c + d * d);
}

// Overwrites the record without releasing a bitmap it may hold, so the caller releases that first.
// After a false result the record may have its position, colour and cut-offs filled in, but it has
// no bitmap.
bool DistanceFieldTextRenderer::drawGlyph(const DeviceGlyph& glyph, uint32_t color, int32_t fontHeightTwips, float penX,
    float penY, const DistanceTextSettings& settings, GlyphRecord& record)
{
    record = GlyphRecord();
    if ((!glyph.scaler && !glyph.outline) || fontHeightTwips <= 0)
        return false;
    std::lock_guard<std::recursive_mutex> guard(m_context.lock());
    int32_t gridFit = settings.gridFit;
    float angle = m_angle;
    // With grid fitting on, a tilt under 0.001 radians counts as none, which also makes the bitmap
    // cacheable, since only angle 0 is.
    if (gridFit != 0 && angle > -0.001f && angle < 0.001f)
        angle = 0;

    // Glyphs of the font engine take the built-in table of a plain sans-serif face.
    const CsmFontTable* table = m_context.builtinTables().find("Arial", CsmRegular);
    float pixelSize = m_scaleY * static_cast<float>(fontHeightTwips) / 20.0f;
    CsmTableEntry cutoffs = cutoffsFor(table, color, pixelSize, settings.thickness, settings.sharpness);

    // Positions are quantised so that few sub-pixel phases occur.
    float x = m_tx + penX * m_a + penY * m_c;
    float y = m_ty + penX * m_b + penY * m_d;
    // Rounding to whole degrees absorbs small errors: a quarter turn gives about -90.02, becomes
    // -90, and counts as axis-aligned but not upright.
    long degrees = std::lrint(angle / 3.141f * 180.0f);
    bool axisAligned = degrees % 90 == 0;
    bool upright = degrees % 180 == 0;
    // Upright text with grid fit 1 moves in eighths of a pixel along the line and whole pixels
    // across it: x = 10.3 becomes 82 / 8 = 10.25 and y = 7.4 becomes 7. Sideways text runs along
    // y, so there x takes the whole-pixel rounding. At other angles the position stays exact.
    if (axisAligned && upright) {
        x = gridFit == 1 ? std::nearbyint(8 * x) / 8 : std::nearbyint(2 * x) / 2;
        y = gridFit != 0 ? std::nearbyint(y) : std::nearbyint(2 * y) / 2;
    } else if (axisAligned) {
        x = gridFit != 0 ? std::nearbyint(x) : std::nearbyint(2 * x) / 2;
        y = std::nearbyint(2 * y) / 2;
    }

    GlyphPlaceParams params;
    params.x = x;
    params.y = -y;
    // Rounds the height to quarter points, so that close heights share bitmaps: 243 twips give
    // 48.6, then 49, then 12.25.
    params.size = static_cast<float>(std::lrint(static_cast<float>(fontHeightTwips) / 5.0f)) * 0.25f;
    params.scaleX = m_scaleX;
    params.scaleY = m_scaleY;
    params.centerX = x;
    params.centerY = -y;
    params.angle = angle;
    params.outputMode = m_context.outputMode();
    // Any angle left at this point turns fitting off in the rasteriser, even for sideways text.
    params.gridFit = angle != 0 ? 0
        : gridFit == 1 && settings.contentVersion >= 10 && isIdeographic(glyph.characterCode) ? 3
                                                                                             : gridFit;
    params.outsideCutoff = cutoffs.adjustedOutside;
    params.insideCutoff = cutoffs.adjustedInside;
    bool versionFlag = settings.contentVersion > 8;

    // The outline: taken at the fitted pixel size for grid-fitted axis-aligned text.
    float engineSize = kEngineSize;
    // A fitted outline belongs to one pixel size: 12 points at scale 2 ask for 24 pixels.
    // Otherwise a single outline taken at 1024 serves all sizes.
    if ((gridFit == 1 || gridFit == 2) && axisAligned) {
        float fitted = params.size * (upright ? m_scaleY : m_scaleX);
        if (fitted > 0 && fitted <= kMaxEngineSize)
            engineSize = fitted;
    }
    GlyphCache* outlines = m_context.outlineCache();
    uint32_t outlineKey[3] = { glyph.fontHash, glyph.characterCode, fixed16(engineSize) };
    auto* outline = outlines ? static_cast<NormalizedOutline*>(outlines->lookup(outlineKey, true, m_context.now())) : nullptr;
    NormalizedOutline* once = nullptr;
    if (!outline) {
        GlyphOutline built;
        bool made = glyph.outline ? glyph.outline(glyph.outlineSource, glyph.glyphIndex, engineSize, built)
                                  : outlineFromFontEngine(glyph.scaler, glyph.glyphIndex, glyph.characterCode, engineSize, glyph.oblique, built);
        if (!made)
            return false;
        built.characterCode = glyph.characterCode;
        outline = NormalizedOutline::create(&built);
        if (!outline)
            return false;
        // If the cache refuses the outline, for example because it exceeds the budget, this call
        // owns it through once and destroys it after rasterising. After a successful insert the
        // cache owns it, and trimming does not reach the entry just added.
        if (!outlines || !outlines->insert(outlineKey, outline, m_context.now()))
            once = outline;
    }

    record.color = color;
    record.x = x;
    record.y = -y;
    record.size = params.size;
    record.gridFit = gridFit;
    record.characterCode = glyph.characterCode;
    record.fontHash = glyph.fontHash;
    record.cutoffs = cutoffs;

    // The bitmap: shared by every glyph at the same phase, size, scales, cut-offs and angle.
    bool cacheable = angle == 0;
    // Inputs that change the pixels belong in this key, whose length must equal kBitmapKeyWords.
    // The fourth word keeps only the fractions of x and -y: x = 10.25 and x = 57.25 both put
    // 0x4000 in its upper half and so share a bitmap. Colour counts only through the cut-offs,
    // because it is applied when filling.
    uint32_t bitmapKey[11] = {
        static_cast<uint32_t>(gridFit) + static_cast<uint32_t>(params.outputMode) * 256,
        glyph.fontHash,
        glyph.characterCode,
        (fixed16(x) << 16) | (fixed16(-y) & 0xFFFF),
        fixed16(params.size),
        fixed16(m_scaleX),
        fixed16(m_scaleY),
        fixed16(cutoffs.adjustedInside),
        fixed16(cutoffs.adjustedOutside),
        (static_cast<uint32_t>(settings.playerVersion) << 16) | (static_cast<uint32_t>(settings.contentVersion) & 0xFFFF),
        fixed16(angle),
    };
    GlyphCache* bitmaps = cacheable ? m_context.bitmapCache() : nullptr;
    GlyphPlacement placement;
    auto* bitmap = bitmaps ? static_cast<GlyphBitmap*>(bitmaps->lookup(bitmapKey, true, m_context.now())) : nullptr;
    // The extra words hold the placement saved when the bitmap was made, from which the rectangle
    // is worked out again for this glyph's position.
    if (bitmap && bitmap->extraWordCount() >= kPlacementWords) {
        GlyphPlacementRecord placed;
        std::copy(bitmap->extras(), bitmap->extras() + kPlacementWords, placed.words);
        GlyphRasterizer::placeCached(params, placed, placement, versionFlag);
    } else if (outline->segmentCount > 1) {
        GlyphRasterParams transform;
        GlyphPlacementRecord placed;
        // Placement comes first because it yields both the bitmap's size and the transform for
        // rasterising.
        GlyphRasterizer::place(*outline, params, transform, placement, placed, versionFlag);
        bitmap = nullptr;
        // Sides from 1 to 1023 pass, which also keeps them within the bitmap's 16-bit dimensions.
        if (placement.width > 0 && placement.height > 0 && placement.width < kMaxBitmapSide && placement.height < kMaxBitmapSide)
            bitmap = GlyphBitmap::create(false, placement.width, placement.height, kPlacementWords);
        if (bitmap) {
            GlyphRasterizer::rasterize(outline, transform, bitmap);
            std::copy(placed.words, placed.words + kPlacementWords, bitmap->extras());
            if (bitmaps)
                bitmaps->insert(bitmapKey, bitmap, m_context.now());
        }
    } else {
        bitmap = nullptr;
    }
    NormalizedOutline::destroy(once);
    if (!bitmap)
        return false;
    // Going from y-up to y-down negates the vertical range and swaps its ends: y0 = -3 with height
    // 12 gives yMin = -9 and yMax = 3.
    record.xMin = placement.x0;
    record.xMax = placement.x0 + bitmap->width();
    record.yMin = -(placement.y0 + bitmap->height());
    record.yMax = -placement.y0;
    record.bitmap = bitmap;
    // While the record holds this reference, the cache refuses to evict the bitmap.
    bitmap->addReference();
    return true;
}

uint32_t blendCoverage(uint32_t under, uint32_t color, uint32_t coverage)
{
    // The colour is multiplied by alpha here, while the pixel below already is. For 0x80FF0000 at
    // coverage 128, alpha is 16511 / 255 = 64; over opaque white each channel below keeps 191,
    // giving 0xFFFFBFBF.
    uint32_t alpha = ((color >> 24) * coverage + 127) / 255;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t source = shift == 24 ? alpha : ((((color >> shift) & 0xFF) * alpha + 127) / 255);
        uint32_t below = (under >> shift) & 0xFF;
        uint32_t value = source + (below * (255 - alpha) + 127) / 255;
        out |= std::min<uint32_t>(value, 255) << shift;
    }
    return out;
}

void fillGlyph(const GlyphRecord& record, uint32_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t originX,
    int32_t originY, int32_t clipXMin, int32_t clipYMin, int32_t clipXMax, int32_t clipYMax)
{
    const GlyphBitmap* bitmap = record.bitmap;
    if (!bitmap || !pixels)
        return;
    if (bitmap->isColour()) {
        fillLcdGlyph(record, pixels, width, height, stride, originX, originY, clipXMin, clipYMin, clipXMax, clipYMax);
        return;
    }
    FillArea area = FillArea::clipped(record.xMin, record.xMax, record.yMin, record.yMax, 0, width, height, originX, originY,
        clipXMin, clipYMin, clipXMax, clipYMax);
    // A device glyph drawn in software takes its gamma here: in light-linear terms over opaque
    // pixels, through its gamma curve over translucent ones.
    const uint8_t* curve = record.deviceGlyph && record.notGPU ? gammaCurve(record.gammaIndex) : nullptr;
    for (int32_t y = area.yFrom; y < area.yTo; ++y) {
        // Rows are stored bottom up: with yMin = -9 and yMax = 3, device row 2 reads bitmap row 0
        // and device row -9 reads row 11.
        const uint8_t* row = bitmap->pixels() + static_cast<size_t>(record.yMax - 1 - y) * bitmap->rowBytes();
        // The stride counts pixels, not bytes, since the pointer steps in 32-bit units.
        uint32_t* to = pixels + static_cast<size_t>(y - originY) * static_cast<size_t>(stride);
        for (int32_t x = area.xFrom; x < area.xTo; ++x) {
            uint32_t coverage = row[x - record.xMin];
            uint32_t& pixel = to[x - originX];
            if (!coverage)
                continue;
            if (!curve)
                pixel = blendCoverage(pixel, record.color, coverage);
            else if ((pixel >> 24) == 0xFF)
                pixel = blendLcdCoverage(pixel, record.color, coverage, coverage, coverage);
            else
                pixel = blendCoverage(pixel, record.color, curve[coverage]);
        }
    }
}

} // namespace textfields::distance
