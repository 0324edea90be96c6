#pragma once

// Glyph images made by the font engine for device fonts, kept in the same glyph bitmaps as the
// distance-field glyphs: the gamma curves that darken a light text colour's coverage less than a
// dark one's, the copy of an engine image into a bitmap through such a curve, and the fill of
// images with one coverage per colour channel (LCD subpixel text).

#include "foundation/geometry/Geometry.h"

#include <cstdint>
#include <vector>

namespace fontengine {
struct GlyphScaler;
}

namespace textfields::distance {

class DistanceFieldContext;
class GlyphBitmap;
struct GlyphRecord;

// Gamma curves are numbered 1 (darkest text) to 7 (lightest).
constexpr int32_t kFirstGammaCurve = 1;
constexpr int32_t kLastGammaCurve = 7;

// The gamma curve of a text colour (0x..RRGGBB) by its luma s = 3 red + 6 green + blue.
int32_t gammaCurveForColor(uint32_t color);

// The 256 bytes a coverage byte maps to under curve `index`; null outside 1 to 7.
const uint8_t* gammaCurve(int32_t index);

// The curves that take an 8-bit colour lane to light-linear terms (about x^1.8) and back.
const uint8_t* toLinearCurve();
const uint8_t* fromLinearCurve();

// Copies a font-engine image (rows top-down, `rowBytes` apart) into a bitmap of its size, whose
// row 0 is the lowest device row. A coverage bitmap takes one byte per pixel; a colour bitmap
// takes three subpixel bytes per pixel (red, green, blue from left to right) into a texel whose
// bytes are blue, green, red and 0. Every byte goes through curve `gammaIndex` when it is 1 to 7,
// unchanged otherwise. False, with the bitmap cleared, when the rows are shorter than the width.
bool copyDeviceImage(GlyphBitmap& bitmap, const uint8_t* image, int32_t rowBytes, int32_t gammaIndex);

// Where the channel coverages of an LCD image fall against the device pixels: 0 aligned, 1 and
// 2 shifted right by one or two subpixels (the red and green coverages then spill from the texel
// on the left, and the glyph covers one more column).
enum class LcdVariant : uint8_t {
    Aligned = 0,
    OneSubpixel = 1,
    TwoSubpixels = 2,
};

// Blends the red, green and blue lanes of the pixel under (premultiplied 0xAARRGGBB) towards the
// colour (0xAARRGGBB, straight alpha) by one coverage each, in light-linear terms. A lane with
// coverage 0 is left alone and one with 255 takes the colour. The pixel's alpha is kept; a pixel
// that is not opaque is blended as grey coverage by the mean of the three.
uint32_t blendLcdCoverage(uint32_t under, uint32_t color, uint32_t redCoverage, uint32_t greenCoverage, uint32_t blueCoverage);

// Blends a record whose bitmap is a colour (LCD) image, with the record's variant, into
// premultiplied pixels as `fillGlyph` does for coverage bitmaps.
void fillLcdGlyph(const GlyphRecord& record, uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
    int32_t originX, int32_t originY, int32_t clipXMin, int32_t clipYMin, int32_t clipXMax, int32_t clipYMax);

// One glyph of a device-font text: its pen position in twips and its glyph code.
struct DeviceGlyphEntry {
    int32_t x { 0 };
    int32_t y { 0 };
    uint16_t glyph { 0 };
};

// The font and text the device glyphs belong to. The scaler's antialias mode says whether its
// images are grey or LCD (subpixel) coverage.
struct DeviceGlyphSource {
    fontengine::GlyphScaler* scaler { nullptr };
    uint32_t fontHash { 0 };
    // Whether the text's object is drawn through the GPU, where images carry their gamma.
    bool drawnThroughGPU { false };
    int32_t playerVersion { 10 };
    int32_t movieVersion { 10 };
};

// Flags of a device-glyph run: any of bits 0 to 7 puts glyphs on whole pixels vertically (bit 0
// also horizontally for glyphs turned a quarter), bit 8 draws in software even on the GPU.
constexpr uint32_t kDeviceGlyphFitFlags = 0xFF;
constexpr uint32_t kDeviceGlyphSoftwareFlag = 0x100;

// Appends a record per glyph drawn with the font engine's own images: the pen position goes
// through `matrix` (twips x 32 to 16.16 device pixels, y down) and is quantised to quarter
// pixels (whole pixels as the flags ask); the image under `glyphMatrix` (made 16.16, its translation
// set to each glyph's position) comes from the bitmap cache or from the engine, copied through
// the colour's gamma curve when drawn through the GPU. Glyphs the engine gives no image for are
// left out. Each record holds a reference to its bitmap.
void addDeviceGlyphs(DistanceFieldContext& context, const DeviceGlyphSource& source, const DeviceGlyphEntry* glyphs,
    int32_t count, const foundation::MATRIX& matrix, foundation::MATRIX& glyphMatrix, uint32_t color, uint32_t flags,
    std::vector<GlyphRecord>& records);

} // namespace textfields::distance
