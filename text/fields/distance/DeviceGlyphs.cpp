#include "text/fields/distance/DeviceGlyphs.h"

#include "text/fields/distance/DistanceFieldContext.h"
#include "text/fields/distance/DistanceFieldTextRenderer.h"
#include "text/fields/distance/GlyphCache.h"
#include "text/fields/distance/internal/FillArea.h"
#include "text/fonts/scaler/GlyphScaler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

namespace textfields::distance {

namespace {

constexpr int32_t kGammaCurveCount = kLastGammaCurve - kFirstGammaCurve + 1;
// Each curve passes through 0 and 255 and through these values at the coverages below; between
// them it is the monotone cubic through the points, so no coverage ever maps lower than a
// smaller one.
constexpr int32_t kGammaKnotCount = 7;
constexpr double kGammaKnotCoverage[kGammaKnotCount] = { 0, 32, 64, 128, 192, 224, 255 };
constexpr double kGammaKnotValue[kGammaCurveCount][kGammaKnotCount] = {
    { 0, 18, 38, 82, 138, 176, 255 },
    { 0, 20, 42, 90, 149, 187, 255 },
    { 0, 29, 59, 120, 183, 217, 255 },
    { 0, 39, 73, 136, 197, 227, 255 },
    { 0, 47, 82, 145, 202, 229, 255 },
    { 0, 55, 92, 154, 207, 232, 255 },
    { 0, 65, 103, 162, 212, 234, 255 },
};
// The exponent of the light-linear curve.
constexpr double kLinearExponent = 1.8;
// Device glyph bitmaps keep the image's offset from the glyph's whole-pixel position in their
// first two extra words; twelve words, like every glyph bitmap of the cache.
constexpr uint16_t kDeviceGlyphExtraWords = 12;
// Word 0 of a device glyph's bitmap key has this bit, which no distance-field glyph key has.
constexpr uint32_t kDeviceGlyphKeyBit = 0x10000;

using Curve = std::array<uint8_t, 256>;

uint8_t roundedByte(double value)
{
    return static_cast<uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

// Tangents of the monotone cubic through the knots: the weighted harmonic mean of the
// neighbouring slopes inside, 0 where the slope changes sign, the one slope at either end.
std::array<double, kGammaKnotCount> knotTangents(const double* values)
{
    std::array<double, kGammaKnotCount - 1> slopes {};
    std::array<double, kGammaKnotCount - 1> widths {};
    for (int32_t k = 0; k + 1 < kGammaKnotCount; ++k) {
        widths[k] = kGammaKnotCoverage[k + 1] - kGammaKnotCoverage[k];
        slopes[k] = (values[k + 1] - values[k]) / widths[k];
    }
    std::array<double, kGammaKnotCount> tangents {};
    tangents[0] = slopes[0];
    tangents[kGammaKnotCount - 1] = slopes[kGammaKnotCount - 2];
    for (int32_t k = 1; k + 1 < kGammaKnotCount; ++k) {
        if (slopes[k - 1] * slopes[k] <= 0)
            continue;
        double before = 2 * widths[k] + widths[k - 1];
        double after = widths[k] + 2 * widths[k - 1];
        tangents[k] = (before + after) / (before / slopes[k - 1] + after / slopes[k]);
    }
    return tangents;
}

Curve makeGammaCurve(const double* values)
{
    std::array<double, kGammaKnotCount> tangents = knotTangents(values);
    Curve curve {};
    int32_t k = 0;
    for (int32_t coverage = 0; coverage < 256; ++coverage) {
        while (k + 2 < kGammaKnotCount && coverage > kGammaKnotCoverage[k + 1])
            ++k;
        double width = kGammaKnotCoverage[k + 1] - kGammaKnotCoverage[k];
        double t = (coverage - kGammaKnotCoverage[k]) / width;
        double t2 = t * t;
        double t3 = t2 * t;
        double value = (2 * t3 - 3 * t2 + 1) * values[k] + (t3 - 2 * t2 + t) * width * tangents[k]
            + (-2 * t3 + 3 * t2) * values[k + 1] + (t3 - t2) * width * tangents[k + 1];
        curve[coverage] = roundedByte(value);
    }
    return curve;
}

Curve makePowerCurve(double exponent)
{
    Curve curve {};
    for (int32_t value = 0; value < 256; ++value)
        curve[value] = roundedByte(255.0 * std::pow(value / 255.0, exponent));
    return curve;
}

const std::array<Curve, kGammaCurveCount>& gammaCurves()
{
    static const std::array<Curve, kGammaCurveCount> curves = [] {
        std::array<Curve, kGammaCurveCount> made {};
        for (int32_t i = 0; i < kGammaCurveCount; ++i)
            made[i] = makeGammaCurve(kGammaKnotValue[i]);
        return made;
    }();
    return curves;
}

uint32_t lane(uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

// One colour lane towards the colour lane `target` (already blended over the pixel when the
// colour is translucent) by coverage, in light-linear terms.
uint32_t blendLinearLane(uint32_t under, uint32_t target, uint32_t coverage)
{
    if (!coverage)
        return under;
    if (coverage >= 255)
        return target;
    const uint8_t* toLinear = toLinearCurve();
    int32_t below = toLinear[under];
    int32_t towards = toLinear[target];
    // An arithmetic shift floors the negative steps as well as the positive ones.
    int32_t mixed = below + ((static_cast<int32_t>(coverage) * (towards - below)) >> 8);
    return fromLinearCurve()[std::clamp(mixed, 0, 255)];
}

// The engine's image of a glyph at a position's sub-pixel phase, copied into a new bitmap that
// keeps the image's offset; null when the engine gives no image or it cannot be held.
GlyphBitmap* makeDeviceGlyphBitmap(fontengine::GlyphScaler* scaler, uint32_t glyph, const foundation::MATRIX& glyphMatrix,
    int32_t gammaIndex)
{
    using namespace fontengine;
    if (!scaler || !scaler->outputAllocator)
        return nullptr;
    // The whole pixels of the position stay out of the image, so that every glyph at the same
    // phase shares it.
    GlyphTransform transform { glyphMatrix.fixed.a, glyphMatrix.fixed.b, glyphMatrix.fixed.c, glyphMatrix.fixed.d,
        glyphMatrix.tx & 0xFFFF, glyphMatrix.ty & 0xFFFF };
    fontengine::GlyphBitmap image {};
    EngineStatus status = 0;
    scalerRenderBitmap(scaler, &status, glyph, transform, image);
    GlyphBitmap* bitmap = nullptr;
    bool lcd = scaler->antialias == AntialiasSubpixel;
    if (status == 0 && image.buffer && image.width > 0 && image.height > 0 && image.width <= UINT16_MAX
        && image.height <= UINT16_MAX)
        bitmap = GlyphBitmap::create(lcd, static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height),
            kDeviceGlyphExtraWords);
    if (bitmap && copyDeviceImage(*bitmap, image.buffer, image.rowBytes, gammaIndex)) {
        std::fill(bitmap->extras(), bitmap->extras() + kDeviceGlyphExtraWords, 0u);
        bitmap->extras()[0] = static_cast<uint32_t>(image.left);
        bitmap->extras()[1] = static_cast<uint32_t>(image.top);
    } else if (bitmap) {
        GlyphBitmap::release(bitmap);
        bitmap = nullptr;
    }
    if (image.buffer)
        scaler->outputAllocator->free(scaler->outputAllocator, image.buffer);
    return bitmap;
}

// A pen position in twips through the matrix, as 16.16 device pixels quantised to quarter
// pixels, or to whole pixels where the flags ask. Arithmetic wraps at 32 bits as the
// positions of the raster do.
void quantiseDevicePosition(const DeviceGlyphEntry& entry, const foundation::MATRIX& matrix,
    const foundation::MATRIX& glyphMatrix, uint32_t flags, uint32_t& x, uint32_t& y)
{
    foundation::SPOINT pen { static_cast<int32_t>(static_cast<uint32_t>(entry.x) * 32u),
        static_cast<int32_t>(static_cast<uint32_t>(entry.y) * 32u) };
    foundation::SPOINT device = matrix.transformPoint(pen);
    x = (static_cast<uint32_t>(device.x) + 8192u) & ~0x3FFFu;
    y = (static_cast<uint32_t>(device.y) + 8191u) & ~0x3FFFu;
    if (glyphMatrix.fixed.b != 0) {
        if (glyphMatrix.fixed.a == 0 && (flags & 1))
            x = (x + 0x8000u) & ~0xFFFFu;
    } else if (flags & kDeviceGlyphFitFlags) {
        y = (y + 0x7FFFu) & ~0xFFFFu;
    }
}

} // namespace

int32_t gammaCurveForColor(uint32_t color)
{
    uint32_t luma = 3 * lane(color, 16) + 6 * lane(color, 8) + lane(color, 0);
    if (luma < 255)
        return 1;
    if (luma < 765)
        return 2;
    if (luma < 1275)
        return 3;
    if (luma < 1530)
        return 4;
    if (luma <= 1784)
        return 5;
    if (luma < 2040)
        return 6;
    return 7;
}

const uint8_t* gammaCurve(int32_t index)
{
    if (index < kFirstGammaCurve || index > kLastGammaCurve)
        return nullptr;
    return gammaCurves()[static_cast<size_t>(index - kFirstGammaCurve)].data();
}

const uint8_t* toLinearCurve()
{
    static const Curve curve = makePowerCurve(kLinearExponent);
    return curve.data();
}

const uint8_t* fromLinearCurve()
{
    static const Curve curve = makePowerCurve(1 / kLinearExponent);
    return curve.data();
}

bool copyDeviceImage(GlyphBitmap& bitmap, const uint8_t* image, int32_t rowBytes, int32_t gammaIndex)
{
    size_t bitmapRowBytes = bitmap.rowBytes();
    std::memset(bitmap.pixels(), 0, bitmapRowBytes * bitmap.height());
    size_t samplesPerPixel = bitmap.isColour() ? 3 : 1;
    size_t imageRowBytes = static_cast<size_t>(bitmap.width()) * samplesPerPixel;
    if (bitmap.height() && bitmap.width() && (!image || rowBytes < 0 || static_cast<size_t>(rowBytes) < imageRowBytes))
        return false;
    const uint8_t* curve = gammaCurve(gammaIndex);
    for (size_t row = 0; row < bitmap.height(); ++row) {
        // Engine rows run top-down; bitmap row 0 is the lowest device row.
        const uint8_t* from = image + (bitmap.height() - 1 - row) * static_cast<size_t>(rowBytes);
        uint8_t* to = bitmap.pixels() + row * bitmapRowBytes;
        for (size_t x = 0; x < bitmap.width(); ++x) {
            for (size_t s = 0; s < samplesPerPixel; ++s) {
                uint8_t value = from[x * samplesPerPixel + s];
                uint8_t drawn = curve ? curve[value] : value;
                // Subpixels left to right are red, green, blue; a texel holds blue, green, red.
                if (samplesPerPixel == 1)
                    to[x] = drawn;
                else
                    to[x * 4 + (2 - s)] = drawn;
            }
        }
    }
    return true;
}

uint32_t blendLcdCoverage(uint32_t under, uint32_t color, uint32_t redCoverage, uint32_t greenCoverage, uint32_t blueCoverage)
{
    if (lane(under, 24) < 255)
        return blendCoverage(under, color, (redCoverage + greenCoverage + blueCoverage) / 3);
    uint32_t alpha = lane(color, 24);
    const uint32_t coverages[3] = { blueCoverage, greenCoverage, redCoverage };
    uint32_t out = under & 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        int shift = 8 * i;
        uint32_t below = lane(under, shift);
        uint32_t target = lane(color, shift);
        if (alpha < 255) {
            // A translucent colour is first laid over the pixel.
            uint32_t premultiplied = (target * alpha + 127) / 255;
            target = std::min<uint32_t>(premultiplied + (((256 - alpha) * below) >> 8), 255);
        }
        out |= blendLinearLane(below, target, coverages[i]) << shift;
    }
    return out;
}

void fillLcdGlyph(const GlyphRecord& record, uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
    int32_t originX, int32_t originY, int32_t clipXMin, int32_t clipYMin, int32_t clipXMax, int32_t clipYMax)
{
    const GlyphBitmap* bitmap = record.bitmap;
    if (!bitmap || !bitmap->isColour() || !pixels)
        return;
    auto variant = static_cast<LcdVariant>(record.lcdVariant);
    bool shifted = variant == LcdVariant::OneSubpixel || variant == LcdVariant::TwoSubpixels;
    // A shifted image spills its last texel into the column after the glyph.
    FillArea area = FillArea::clipped(record.xMin, record.xMax, record.yMin, record.yMax, shifted ? 1 : 0, width, height,
        originX, originY, clipXMin, clipYMin, clipXMax, clipYMax);
    int32_t columns = bitmap->width();
    for (int32_t y = area.yFrom; y < area.yTo; ++y) {
        const uint8_t* row = bitmap->pixels() + static_cast<size_t>(record.yMax - 1 - y) * bitmap->rowBytes();
        uint32_t* to = pixels + static_cast<size_t>(y - originY) * static_cast<size_t>(stride);
        for (int32_t x = area.xFrom; x < area.xTo; ++x) {
            int32_t column = x - record.xMin;
            static const uint8_t kNoTexel[4] = {};
            const uint8_t* texel = column < columns ? row + 4 * static_cast<size_t>(column) : kNoTexel;
            const uint8_t* left = column > 0 ? row + 4 * static_cast<size_t>(column - 1) : kNoTexel;
            // Texel bytes: blue, green, red.
            uint32_t red = texel[2], green = texel[1], blue = texel[0];
            if (variant == LcdVariant::OneSubpixel) {
                red = left[0];
                green = texel[2];
                blue = texel[1];
            } else if (variant == LcdVariant::TwoSubpixels) {
                red = left[1];
                green = left[0];
                blue = texel[2];
            }
            if (red | green | blue)
                to[x - originX] = blendLcdCoverage(to[x - originX], record.color, red, green, blue);
        }
    }
}

void addDeviceGlyphs(DistanceFieldContext& context, const DeviceGlyphSource& source, const DeviceGlyphEntry* glyphs,
    int32_t count, const foundation::MATRIX& matrix, foundation::MATRIX& glyphMatrix, uint32_t color, uint32_t flags,
    std::vector<GlyphRecord>& records)
{
    if (!glyphs || count <= 0)
        return;
    // Glyph images are made in fixed point.
    glyphMatrix.convertToFixed();
    bool throughGPU = source.drawnThroughGPU && !(flags & kDeviceGlyphSoftwareFlag);
    int32_t gammaIndex = gammaCurveForColor(color);
    bool lcd = source.scaler && source.scaler->antialias == fontengine::AntialiasSubpixel;
    std::lock_guard<std::recursive_mutex> locked(context.lock());
    for (int32_t i = 0; i < count; ++i) {
        const DeviceGlyphEntry& entry = glyphs[i];
        uint32_t x = 0, y = 0;
        quantiseDevicePosition(entry, matrix, glyphMatrix, flags, x, y);
        glyphMatrix.tx = static_cast<int32_t>(x);
        glyphMatrix.ty = static_cast<int32_t>(y);
        // Upright or quarter-turned images repeat at each phase; others are made for one use.
        bool cacheable = glyphMatrix.fixed.a == 0 || glyphMatrix.fixed.b == 0;
        // The vertical scale d is part of the key too: two sizes that differ only in height must
        // not share an image.
        uint32_t key[DistanceFieldContext::kBitmapKeyWords] = {
            (flags & 0x1FF) | kDeviceGlyphKeyBit,
            source.fontHash,
            entry.glyph,
            ((x & 0xFFFF) << 16) | (y & 0xC000),
            static_cast<uint32_t>(glyphMatrix.fixed.a),
            static_cast<uint32_t>(glyphMatrix.fixed.b),
            static_cast<uint32_t>(glyphMatrix.fixed.c),
            static_cast<uint32_t>(glyphMatrix.fixed.d),
            throughGPU ? static_cast<uint32_t>(gammaIndex) : 0,
            (static_cast<uint32_t>(source.playerVersion) << 16) | (static_cast<uint32_t>(source.movieVersion) & 0xFFFF),
            // Grey and LCD images of one glyph differ.
            lcd ? 1u : 0u,
        };
        GlyphCache* bitmaps = cacheable ? context.bitmapCache() : nullptr;
        auto* bitmap = bitmaps ? static_cast<GlyphBitmap*>(bitmaps->lookup(key, true, context.now())) : nullptr;
        if (!bitmap) {
            bitmap = makeDeviceGlyphBitmap(source.scaler, entry.glyph, glyphMatrix, throughGPU ? gammaIndex : 0);
            if (!bitmap)
                continue;
            if (bitmaps)
                bitmaps->insert(key, bitmap, context.now());
        }
        auto offsetX = static_cast<int32_t>(bitmap->extras()[0]);
        auto offsetY = static_cast<int32_t>(bitmap->extras()[1]);
        GlyphRecord record;
        record.xMin = (static_cast<int32_t>(x) >> 16) + offsetX;
        record.xMax = record.xMin + bitmap->width();
        record.yMin = (static_cast<int32_t>(y) >> 16) + offsetY;
        record.yMax = record.yMin + bitmap->height();
        record.bitmap = bitmap;
        bitmap->addReference();
        record.characterCode = entry.glyph;
        record.x = static_cast<float>(static_cast<int32_t>(x)) / 65536.0f;
        record.y = -static_cast<float>(static_cast<int32_t>(y)) / 65536.0f;
        record.color = color;
        record.fontHash = source.fontHash;
        record.gridFit = (flags & kDeviceGlyphFitFlags) ? 2 : 0;
        record.deviceGlyph = true;
        record.notGPU = !throughGPU;
        record.gammaIndex = static_cast<uint8_t>(gammaIndex);
        records.push_back(record);
    }
}

} // namespace textfields::distance
