#pragma once

// Draws text glyph by glyph through distance-field glyph bitmaps: for each glyph the outline
// is fetched from the outline cache (or built from the font engine and cached), its cut-offs
// chosen from the anti-aliasing tables, its position quantised, and its bitmap found in the
// bitmap cache or rasterised and cached. A glyph record keeps the bitmap's device rectangle.

#include "text/fields/distance/AntiAliasTables.h"
#include "text/fields/distance/GlyphRasterizer.h"

#include <cstdint>

namespace fontengine {
struct GlyphScaler;
}

namespace textfields::distance {

class DistanceFieldContext;
class GlyphBitmap;

// The outline of a font-engine glyph taken at a pixel size, in 1/1024 em with y up; with
// oblique the glyph is slanted (x + 0.2 y) for a synthesised italic. False when the engine
// gives no outline.
bool outlineFromFontEngine(fontengine::GlyphScaler* scaler, uint32_t glyphIndex, uint32_t characterCode, float pixelSize,
    bool oblique, GlyphOutline& out);

// A glyph of a font the font engine reads (its scaler), or of a font that gives its outlines
// itself (outline and its source: the glyph's outline at a pixel size, in 1/1024 em with y up);
// the glyph, the character it shows and the hash that stands for the font in cache keys.
struct DeviceGlyph {
    fontengine::GlyphScaler* scaler { nullptr };
    bool (*outline)(const void* source, uint32_t glyphIndex, float pixelSize, GlyphOutline& out) { nullptr };
    const void* outlineSource { nullptr };
    uint32_t glyphIndex { 0 };
    uint32_t characterCode { 0 };
    uint32_t fontHash { 0 };
    bool oblique { false };
};

// How the text asks to be drawn: grid fit (0 none, 1 pixel, 2 subpixel), thickness and
// sharpness, and the content versions that choose sampling and stem fitting.
struct DistanceTextSettings {
    int32_t gridFit { 1 };
    float thickness { 0 };
    float sharpness { 0 };
    int32_t contentVersion { 10 };
    int32_t playerVersion { 10 };
};

// One glyph to draw. Columns xMin to xMax - 1 and rows yMin to yMax - 1 of the device; bitmap
// row r is drawn on device row yMax - 1 - r.
struct GlyphRecord {
    int32_t xMin { 0 }, xMax { 0 }, yMin { 0 }, yMax { 0 };
    uint32_t color { 0 };
    GlyphBitmap* bitmap { nullptr }; // holds one reference while set
    float x { 0 }, y { 0 }; // origin in device pixels, y negated
    float size { 0 }; // points
    int32_t gridFit { 0 };
    uint32_t characterCode { 0 };
    uint32_t fontHash { 0 };
    CsmTableEntry cutoffs;
    // For a colour (LCD) bitmap: how its channels fall against the pixels (an `LcdVariant`).
    uint8_t lcdVariant { 0 };
    // A font-engine image rather than a distance-field glyph; drawn in software it blends its
    // coverage through gamma curve `gammaIndex` (the gamma is already in the image on the GPU).
    bool deviceGlyph { false };
    bool notGPU { false };
    uint8_t gammaIndex { 0 };

    // Drops the bitmap reference.
    void release();
};

// Text whose em is taller than this many device pixels is drawn as outlines rather than from
// distance fields.
constexpr double kLargestDistanceTextPixels = 256;

// Whether text under the linear part of a twips-to-pixels matrix (x' = a x + c y, y' = b x + d y)
// is drawn from distance fields: neither shrunk below a pixel per 20 twips nor skewed.
bool suitsDistanceText(double a, double b, double c, double d);

class DistanceFieldTextRenderer {
public:
    // The matrix maps the text's twips to device pixels: x' = a x + c y + tx, y' = b x + d y + ty.
    DistanceFieldTextRenderer(DistanceFieldContext& context, float a, float b, float c, float d, float tx, float ty);

    float scaleX() const { return m_scaleX; }
    float scaleY() const { return m_scaleY; }
    float angle() const { return m_angle; }

    // Prepares and renders one glyph at a pen position in twips with a font height in twips.
    // True when the record holds a bitmap to draw (spaces, huge glyphs and glyphs without an
    // outline give none).
    bool drawGlyph(const DeviceGlyph& glyph, uint32_t color, int32_t fontHeightTwips, float penX, float penY,
        const DistanceTextSettings& settings, GlyphRecord& record);

private:
    DistanceFieldContext& m_context;
    float m_a, m_b, m_c, m_d, m_tx, m_ty;
    float m_scaleX, m_scaleY, m_angle;
};

// Blends a colour (0xAARRGGBB, straight alpha) at a coverage (0 to 255) over a premultiplied
// pixel.
uint32_t blendCoverage(uint32_t under, uint32_t color, uint32_t coverage);

// Blends a glyph record's coverage in its colour into premultiplied pixels whose (0, 0) stands
// for the device pixel (originX, originY), inside the clip (device pixels, half-open; an empty
// clip does not clip). A colour bitmap is an LCD image and is filled channel by channel.
void fillGlyph(const GlyphRecord& record, uint32_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t originX,
    int32_t originY, int32_t clipXMin, int32_t clipYMin, int32_t clipXMax, int32_t clipYMax);

} // namespace textfields::distance
