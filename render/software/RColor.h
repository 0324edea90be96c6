#pragma once

#include "foundation/geometry/Geometry.h"
#include "render/commands/ColorTransform.h"
#include "render/software/BitmapSampler.h"
#include "render/software/Blend.h"
#include "render/software/Gradient.h"
#include "render/software/GradientRampCache.h"
#include "render/software/ShaderFill.h"
#include "render/software/SpanPixel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace glimt::bitmap {
class SBitmapCore;
}

namespace glimt::render {

class CRaster;

// A colour transform turned into per-channel lookups.
struct ColourTable {
    enum Mode : uint8_t { kOpaque = 0, kTranslucent = 1, kAlphaOnly = 3 };
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    uint8_t alpha[256];
    uint8_t mode;
    int16_t alphaMultiplier;
};

// T[i] = clamp((offset * 256 + i * multiplier) >> 8, 0, 255).
void buildChannelTable(int32_t multiplier, int32_t offset, uint8_t* table);
bool colourTransformInEffect(const ColorTransform* transform);
// Null when the transform changes nothing.
std::unique_ptr<ColourTable> buildColourTable(const ColorTransform* transform, bool translucent, int32_t version);
void applyColourTable(const ColourTable& table, SpanPixel* pixels, int n);

// Fill type bits of a bitmap fill.
constexpr uint8_t kBitmapClipped = 0x01;
constexpr uint8_t kBitmapNotSmoothed = 0x02;

struct BitmapFillData {
    uint8_t fillType;
    // Bit 0 bilinear, bit 1 pixel-centre offsets, bit 2 high-quality minification.
    uint8_t samplingFlags;
    // How many times the sampled bitmap was halved.
    uint8_t mipmapLevel;
    bitmap::SBitmapCore* bitmap;
    bitmap::SBitmapCore* sampled;
    // Reads the sampled level while it is locked.
    BitmapSampler sampler;
    // The sampled mip level, kept alive while the fill locks it even when the bitmap lets
    // its levels go.
    std::shared_ptr<bitmap::SBitmapCore> heldLevel;
    bool locked;
    foundation::MATRIX fillMatrix;
    // Device pixels (16.16) to bitmap coordinates (16.16).
    foundation::MATRIX inverse;
    // The inverse as the sampled mip level sees it: halved once per level.
    foundation::MATRIX sampling;
    ColorTransform transform;
    std::unique_ptr<ColourTable> table;
    int32_t offsetX;
    int32_t offsetY;
    // Triangle bitmap fills: device pixels (x, y, 1) to bitmap pixels (u w, v w, w), rows
    // for u w, v w and w; the texel is (u w / w, v w / w), so the sampling is perspective
    // correct.
    double projective[9];
};

struct GradientFillData {
    int32_t type;
    foundation::MATRIX fillMatrix;
    // Device sub-pixels times 256 to gradient space times 256 (half-width 2^22).
    foundation::MATRIX deviceToGradient;
    GradientStops stops;
    // Shared with the fills of equal gradients through the raster's ramp cache.
    std::shared_ptr<const GradientRamp> ramp;
    std::unique_ptr<float[]> floatRamp;
    uint8_t spread;
    int16_t focal;
    // A linear gradient from the ramp whose colour changes only from one device row to the
    // next (its axis runs down the device): every pixel of a row takes one colour.
    bool constantAlongRows { false };
    // A linear gradient from the ramp whose colour changes only from one device column to the
    // next (its axis runs across the device): every row takes the same colours.
    bool constantDownColumns { false };
};

struct ShaderFillData {
    ShaderFillInputs inputs;
    // Device pixels (16.16) to the shader's coordinates (16.16).
    foundation::MATRIX inverse;
    // Where a device pixel's sample lies from the mapped corner of the pixel, in the shader's
    // coordinates: half a pixel as the matrix shrinks or grows it.
    double offsetX { 0 };
    double offsetY { 0 };
    ColorTransform transform;
    std::unique_ptr<ColourTable> table;
    // Interpreters not running a span: band rasters produce spans of one fill at once, so
    // each span takes its own and gives it back.
    std::mutex idleLock;
    std::vector<std::unique_ptr<bitmap::ShaderInterpreter>> idle;

    // Where a span's chunk starting at device pixel (x, y) places the program's first lane:
    // the pixel's sample in the shader's coordinates, computed in doubles and rounded once.
    // Each next pixel moves by (inverse a, inverse b) as floats.
    void chunkStart(int32_t x, int32_t y, float& u, float& v) const;
};

struct TriangleMesh;

// One fill of the rasteriser: its kind and parameters, the derived data built for the
// raster it paints into, and the per-scan state the raster keeps in it.
class RColor {
public:
    enum Kind : uint8_t {
        kSolid = 0,
        kBitmap = 1,
        kGradient = 2,
        kGlyphOver = 3,
        kGlyph = 4,
        kClip = 5,
        kTriangleBitmap = 6,
        kShader = 7,
        kErase = 8,
    };
    static constexpr uint32_t kNoPixelKey = 0x80008000;
    static constexpr uint8_t kBuilt = 0x80;
    // Built fills: every pixel of a device row takes one colour (isConstantAlongRows), and
    // every row takes the same colours (isConstantDownColumns). Kept beside the kind, so that
    // the raster's span walk does not reach into the fill's parameters to ask.
    static constexpr uint8_t kConstantAlongRows = 0x40;
    static constexpr uint8_t kConstantDownColumns = 0x20;

    RColor();
    ~RColor();
    RColor(const RColor&) = delete;
    RColor& operator=(const RColor&) = delete;

    void setType(uint8_t kind);
    void setSolid(const ColorTransform* transform, int red, int green, int blue, int alpha);
    // inverse maps device pixels to bitmap coordinates, both 16.16.
    void setBitmap(const ColorTransform* transform, bitmap::SBitmapCore* bitmap, const foundation::MATRIX& fillMatrix,
        const foundation::MATRIX& inverse, uint8_t modeBits, bool smoothing);
    // A bitmap seen in perspective: mapping gives, for a device pixel centre (x, y), the
    // homogeneous bitmap point (u w, v w, w) in bitmap pixels (rows u w, v w, w over x, y, 1).
    void setTriangleBitmap(const ColorTransform* transform, bitmap::SBitmapCore* bitmap, const double mapping[9],
        uint8_t modeBits, bool smoothing);
    // A shader fill: inverse maps device pixels to the shader's coordinates, both 16.16; a
    // program that runs nothing makes the fill draw nothing.
    void setShader(const ColorTransform* transform, const foundation::MATRIX& inverse, ShaderFillInputs inputs);
    void setGradient(const ColorTransform* transform, bool linear, uint8_t spreadAndInterpolation, int32_t focalBits,
        const foundation::MATRIX& fillMatrix, const foundation::MATRIX& deviceToGradient, const GradientStops& stops);
    void setClip()
    {
        setType(kClip);
        blend = kBlendNormal;
        colour = {};
    }
    void setErase()
    {
        setType(kErase);
        blend = kBlendNormal;
        colour = {};
    }

    void buildCache(CRaster* raster);
    void freeCache();
    bool isBuilt() const { return flags & kBuilt; }

    // The fill's own premultiplied pixels of [x1, x2) on device row y.
    void produceSpan(int32_t x1, int32_t x2, int32_t y, SpanPixel* out);
    // Composites the fill's pixels over the buffer (or blends them with the blend byte).
    void buildSpan(int32_t x1, int32_t x2, int32_t y, SpanPixel* buffer);
    // The pixel at (x, y) into the colour field; cached by the pixel key.
    const SpanPixel& computePixel(int32_t x, int32_t y);
    // The fill's pixels vary along a row.
    bool variesAlongX() const { return kind != kSolid && kind != kClip && kind != kErase; }
    // Every pixel of a device row takes the fill's colour of that row (built fills only).
    bool isConstantAlongRows() const { return !variesAlongX() || (flags & kConstantAlongRows); }
    // Every device row takes the same pixels of the fill (built fills only; drawn over a
    // target, a blending fill's pixels still depend on what lies beneath).
    bool isConstantDownColumns() const { return !variesAlongX() || (flags & kConstantDownColumns); }
    // Every lane of the pixels the fill produces is a byte (a built bitmap fill of 32-bit
    // texels without a colour table), so nothing needs cutting to its low byte.
    bool producesBytes() const
    {
        return (kind == kBitmap || kind == kTriangleBitmap) && m_bitmap && m_bitmap->sampled && !m_bitmap->table
            && m_bitmap->sampler.givesBytes();
    }
    // Painted opaque over what lies under it.
    bool isOpaque() const { return blend == kBlendOpaque && kind != kClip; }

    BitmapFillData* bitmapData() const { return m_bitmap.get(); }
    GradientFillData* gradientData() const { return m_gradient.get(); }
    ShaderFillData* shaderData() const { return m_shader.get(); }

    // Producer's list and the raster's per-pass state, rewritten every pass.
    RColor* next { nullptr };
    // Null, or the clip fill this fill is clipped by; a clip chain ends in kClipChainEnd.
    RColor* clipLink { nullptr };
    uint32_t orderKey { 0 };
    uint32_t pixelKey { kNoPixelKey };
    SpanPixel colour {};
    uint8_t blend { kBlendNormal };
    // Used by hit tests only; painting keeps its counts in the raster, by slot.
    uint8_t visibleCount { 0 };
    // The fill's index in the pass that last took it (CRaster::addEdges).
    uint32_t slot { 0 };
    // A clip fill that is one shape of a mask: the mask's clip fill counts as inside
    // wherever any of its member fills is (the union of the mask's shapes).
    RColor* clipTarget { nullptr };
    uint8_t kind { kSolid };
    uint8_t flags { 0 };
    uint8_t savedKind { kSolid };
    BlendShader* blendShader { nullptr };
    // A triangle of a drawTriangles command whose triangles a painter may draw together: the
    // command's triangles (held by the node's drawing) and this one's number among them.
    const TriangleMesh* mesh { nullptr };
    int32_t meshTriangle { 0 };

private:
    // The bitmap, its sampling bits and colour transform of a bitmap or triangle bitmap fill.
    void takeBitmap(const ColorTransform* transform, bitmap::SBitmapCore* bitmap, uint8_t modeBits, bool smoothing);
    void buildBitmapCache();
    void buildGradientCache();
    void buildShaderCache();
    void produceShaderSpan(int32_t x1, int32_t x2, int32_t y, SpanPixel* out);
    void produceBitmapSpan(int32_t x1, int32_t x2, int32_t y, SpanPixel* out);
    void produceGradientSpan(int32_t x1, int32_t x2, int32_t y, SpanPixel* out);
    void produceTriangleSpan(int32_t x1, int32_t x2, int32_t y, SpanPixel* out);
    SpanPixel texel(int32_t x, int32_t y);
    SpanPixel bitmapPixel(int32_t u, int32_t v);
    BitmapSampler::Filter samplingFilter() const
    {
        return m_bitmap->samplingFlags & 1 ? BitmapSampler::Filter::Bilinear : BitmapSampler::Filter::Nearest;
    }
    SpanPixel minifiedPixel(int32_t u, int32_t v, int64_t boxX, int64_t boxY);
    void becomeTransparent(uint8_t blendByte);

    CRaster* m_raster { nullptr };
    std::unique_ptr<BitmapFillData> m_bitmap;
    std::unique_ptr<GradientFillData> m_gradient;
    std::unique_ptr<ShaderFillData> m_shader;
};

// The last link of every clip chain.
inline RColor* const kClipChainEnd = reinterpret_cast<RColor*>(1);

} // namespace glimt::render

namespace glimt::render {
// The device-to-gradient matrix of a gradient whose square (-16384 to 16384 on both axes)
// is placed in device pixels by x' = a x + c y + tx, y' = b x + d y + ty.
foundation::MATRIX makeDeviceToGradient(double a, double b, double c, double d, double tx, double ty);
}
