/*
 * Turns a fill into rows of pixels and composes them onto a span buffer. A setter picks the kind,
 * drops what was built for the fill before and chooses the blend. buildCache then prepares what
 * the spans read: a locked bitmap level, a colour table, a gradient ramp or the shader offsets.
 * buildSpan composes through produceSpan, and computePixel uses the same producer for one pixel at
 * a time. A gradient's spans read the ramp directly, so buildCache has to come before them;
 * freeCache undoes it.
 */
#include "render/software/RColor.h"

#include "bitmap/BitmapCache.h"
#include "bitmap/SBitmapCore.h"
#include "bitmap/WidePixel.h"
#include "render/software/CRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glimt::render {

namespace {

// Divided by 64, these are dither thresholds below 1 that produceGradientSpan adds before rounding
// down. A channel of 10.5 thus becomes 11 on half of each 8 x 8 block and 10 on the rest.
constexpr int kBayer8[8][8] = {
    { 0, 32, 8, 40, 2, 34, 10, 42 },
    { 48, 16, 56, 24, 50, 18, 58, 26 },
    { 12, 44, 4, 36, 14, 46, 6, 38 },
    { 60, 28, 52, 20, 62, 30, 54, 22 },
    { 3, 35, 11, 43, 1, 33, 9, 41 },
    { 51, 19, 59, 27, 49, 17, 57, 25 },
    { 15, 47, 7, 39, 13, 45, 5, 37 },
    { 63, 31, 55, 23, 61, 29, 53, 21 },
};

// The 16.16 coefficients of a matrix of either format.
struct FixedMatrix {
    int64_t a, b, c, d, tx, ty;
};

// The translation is an integer in both formats and passes unchanged, while float terms are scaled
// and held to the 32-bit range: 0.5 becomes 32768. The 64-bit fields leave room for products with
// pixel coordinates.
FixedMatrix fixedOf(const foundation::MATRIX& m)
{
    if (m.isFloat()) {
        auto fix = [](double v) { return static_cast<int64_t>(std::clamp(v * 65536.0, -2147483648.0, 2147483647.0)); };
        return { fix(m.floats.a), fix(m.floats.b), fix(m.floats.c), fix(m.floats.d), m.tx, m.ty };
    }
    return { m.fixed.a, m.fixed.b, m.fixed.c, m.fixed.d, m.tx, m.ty };
}

// The squares are formed in double because two squares of 32-bit values can add up to more than 64
// signed bits hold.
int64_t vectorLength(int64_t x, int64_t y)
{
    return std::llround(std::sqrt(double(x) * x + double(y) * y));
}

// Saturates instead of wrapping, so a coordinate far outside stays on its own side of the fill.
int32_t clampTo32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// One row of a gradient from its 257-entry ramp: the row's terms of the matrix, and the
// products of its x terms stepped by one addition a pixel.
struct GradientRow {
    const SpanPixel* ramp;
    int32_t type;
    int32_t focal;
    int64_t rowU, rowV;
    // Products are stepped at full precision and shifted only when read. With a matrix term of
    // 65536 and x 10, productU starts at 65536 x 2560, read as 2560, and each pixel adds 256.
    int64_t productU, productV;
    int64_t stepU, stepV;

    // The spread mode is chosen once a span, outside the loops.
    template <uint8_t Spread>
    void paint(int32_t n, SpanPixel* out)
    {
        if (type == kGradientLinear) {
            // u moves one way along the row: when both ends fit in 32 bits every pixel's
            // does, and none needs clamping.
            int64_t first = (productU >> 16) + rowU;
            int64_t last = ((productU + stepU * (n - 1)) >> 16) + rowU;
            if (n > 0 && first == clampTo32(first) && last == clampTo32(last)) {
                for (int32_t i = 0; i < n; ++i, productU += stepU) {
                    int32_t u = static_cast<int32_t>((productU >> 16) + rowU);
                    // The shift and offset map u to the ramp: -4194304 gives index 0, 0 gives 128
                    // and 4194304 gives 256, the last of the 257 entries. The spread mode deals
                    // with anything beyond.
                    out[i] = ramp[spreadIndexOf<Spread>((u >> 15) + 128)];
                }
                return;
            }
            for (int32_t i = 0; i < n; ++i, productU += stepU) {
                int32_t u = clampTo32((productU >> 16) + rowU);
                out[i] = ramp[spreadIndexOf<Spread>((u >> 15) + 128)];
            }
            return;
        }
        for (int32_t i = 0; i < n; ++i, productU += stepU, productV += stepV) {
            int32_t u = clampTo32((productU >> 16) + rowU);
            int32_t v = clampTo32((productV >> 16) + rowV);
            out[i] = ramp[spreadIndexOf<Spread>(gradientIndex(type, focal, u, v))];
        }
    }
};

} // namespace

// Maps each byte by a multiplier, where 256 means one, and an offset in whole levels. With
// multiplier 128 and offset 10, 200 gives (2560 + 25600) >> 8 = 110. Clamping keeps the entry a
// byte.
void buildChannelTable(int32_t multiplier, int32_t offset, uint8_t* table)
{
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(std::clamp((offset * 256 + i * multiplier) >> 8, 0, 255));
}

bool colourTransformInEffect(const ColorTransform* t)
{
    return t && t->header != 0 && !t->isIdentity();
}

// Returns null when there is nothing to apply, and produceSpan then skips the table step.
// Otherwise the mode tells applyColourTable how much work each pixel needs.
std::unique_ptr<ColourTable> buildColourTable(const ColorTransform* t, bool translucent, int32_t version)
{
    if (!colourTransformInEffect(t))
        return nullptr;
    bool alphaOnly = t->redMultiplier == 256 && t->greenMultiplier == 256 && t->blueMultiplier == 256
        && t->redOffset == 0 && t->greenOffset == 0 && t->blueOffset == 0 && t->alphaOffset == 0;
    if (version >= 7 && alphaOnly && t->alphaMultiplier == 256)
        return nullptr;
    auto table = std::make_unique<ColourTable>();
    table->alphaMultiplier = t->alphaMultiplier;
    // A plain fade scales all four premultiplied lanes alike, so it needs only the multiplier. The
    // channel tables stay unfilled in this mode and must not be read.
    if (version >= 7 && alphaOnly) {
        table->mode = ColourTable::kAlphaOnly;
        return table;
    }
    // Pixels that are or become translucent have to be mapped in straight colour and premultiplied
    // again; the opaque mode skips both steps.
    bool moreTransparent = t->alphaMultiplier < 256 || t->alphaOffset < 0;
    table->mode = translucent || moreTransparent ? ColourTable::kTranslucent : ColourTable::kOpaque;
    buildChannelTable(t->redMultiplier, t->redOffset, table->red);
    buildChannelTable(t->greenMultiplier, t->greenOffset, table->green);
    buildChannelTable(t->blueMultiplier, t->blueOffset, table->blue);
    buildChannelTable(t->alphaMultiplier, t->alphaOffset, table->alpha);
    // A positive alpha offset would otherwise make fully transparent pixels visible: an offset of
    // 50 would give them alpha 50.
    table->alpha[0] = 0;
    return table;
}

namespace {

// 0xFF00 / alpha for alpha 1 to 255 (0 at 0): the factor that takes a premultiplied lane back
// to its straight value, looked up instead of divided per pixel.
struct Unpremultiply {
    uint32_t factors[256] {};
    constexpr Unpremultiply()
    {
        // For alpha 128 the factor is 65280 / 128 = 510, so a premultiplied 64 becomes 64 x 510 >>
        // 8 = 127.
        for (uint32_t alpha = 1; alpha < 256; ++alpha)
            factors[alpha] = 0xFF00 / alpha;
    }
};
constexpr Unpremultiply kUnpremultiply;

// All four lanes equal, compared as one 64-bit word.
bool samePixel(const SpanPixel& a, const SpanPixel& b)
{
    uint64_t x, y;
    static_assert(sizeof(SpanPixel) == sizeof x);
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

} // namespace

void applyColourTable(const ColourTable& table, SpanPixel* pixels, int n)
{
    // The mode is chosen once a span, outside the loops.
    switch (table.mode) {
    case ColourTable::kAlphaOnly: {
        // Each lane times the multiplier in 32 bits, four lanes a vector: the products of
        // lanes of any width, as one lane at a time forms them.
        using Lanes16 = uint16_t __attribute__((vector_size(8)));
        using Lanes32 = uint32_t __attribute__((vector_size(16)));
        // With the multiplier held to 0 to 256, lanes can shrink or stay but not grow: 128 takes
        // 200 to 100 and 256 leaves it at 200.
        uint32_t m = static_cast<uint32_t>(std::clamp<int32_t>(table.alphaMultiplier, 0, 256));
        for (int i = 0; i < n; ++i) {
            Lanes16 lanes;
            std::memcpy(&lanes, &pixels[i], sizeof lanes);
            lanes = __builtin_convertvector((__builtin_convertvector(lanes, Lanes32) * m) >> 8, Lanes16);
            std::memcpy(&pixels[i], &lanes, sizeof lanes);
        }
        return;
    }
    case ColourTable::kTranslucent: {
        // Art holds runs of one colour: a pixel equal to the one before takes its result.
        SpanPixel lastIn {}, lastOut {};
        for (int i = 0; i < n; ++i) {
            SpanPixel& p = pixels[i];
            if (i > 0 && samePixel(p, lastIn)) {
                p = lastOut;
                continue;
            }
            // Kept before the pixel is overwritten in place, since the next comparison is against
            // the input and not the result.
            lastIn = p;
            uint32_t alpha = table.alpha[p.alpha & 0xFF];
            if (alpha == 0) {
                p = {};
                lastOut = p;
                continue;
            }
            // Using alpha + 1 lets a shift by 8 stand in for a division by 255: alpha 255 leaves a
            // channel as it is, and alpha 127 takes 200 to 128 x 200 >> 8 = 100.
            uint32_t k = alpha + 1;
            // At full alpha the lanes are already straight, and an alpha of 0 has left the loop
            // body above through its zero table entry.
            bool partial = p.alpha < 255 && p.alpha > 0;
            uint32_t unpremultiply = partial ? kUnpremultiply.factors[p.alpha] : 0;
            auto map = [&](uint16_t c, const uint8_t* t) -> uint16_t {
                uint32_t u = c & 0xFF;
                // A lane no larger than its alpha gives a product of at most 0xFF00, so the 16-bit
                // mask leaves it unchanged.
                if (partial)
                    u = std::min<uint32_t>(255, ((u * unpremultiply) & 0xFFFF) >> 8);
                return static_cast<uint16_t>((k * t[u]) >> 8);
            };
            p = { map(p.blue, table.blue), map(p.green, table.green), map(p.red, table.red),
                static_cast<uint16_t>(alpha) };
            lastOut = p;
        }
        return;
    }
    default:
        // The lanes index the tables directly, which fits pixels of full alpha, where
        // premultiplied and straight values are equal.
        for (int i = 0; i < n; ++i) {
            SpanPixel& p = pixels[i];
            p = { table.blue[p.blue & 0xFF], table.green[p.green & 0xFF], table.red[p.red & 0xFF],
                table.alpha[p.alpha & 0xFF] };
        }
        return;
    }
}

RColor::RColor() = default;

// Releases the lock that buildBitmapCache may still hold on the bitmap's pixels.
RColor::~RColor()
{
    freeCache();
}

// Switches the fill to another kind and gives it an empty record of the matching type. When the
// kind stays the same and its record exists, nothing is released, so the setters call freeCache
// themselves.
void RColor::setType(uint8_t newKind)
{
    // Only the step into erase is recorded. A second call with erase would otherwise overwrite the
    // remembered kind with erase itself.
    if (newKind == kErase && kind != kErase)
        savedKind = kind;
    if (newKind == kind && (kind == kSolid || m_bitmap || m_gradient || m_shader))
        return;
    // This has to come before the resets: it finds the locked level through m_bitmap.
    freeCache();
    m_bitmap.reset();
    m_gradient.reset();
    m_shader.reset();
    kind = newKind;
    if (kind == kBitmap || kind == kTriangleBitmap)
        m_bitmap = std::make_unique<BitmapFillData>();
    else if (kind == kGradient)
        m_gradient = std::make_unique<GradientFillData>();
    else if (kind == kShader)
        m_shader = std::make_unique<ShaderFillData>();
}

void RColor::setSolid(const ColorTransform* transform, int red, int green, int blue, int alpha)
{
    setType(kSolid);
    freeCache();
    red = std::clamp(red, 0, 255);
    green = std::clamp(green, 0, 255);
    blue = std::clamp(blue, 0, 255);
    alpha = std::clamp(alpha, 0, 255);
    if (colourTransformInEffect(transform)) {
        // The offset is added after the shift: 200 with multiplier 128 and offset 10 gives 100 +
        // 10 = 110.
        auto apply = [](int c, int m, int o) { return std::clamp((c * m >> 8) + o, 0, 255); };
        red = apply(red, transform->redMultiplier, transform->redOffset);
        green = apply(green, transform->greenMultiplier, transform->greenOffset);
        blue = apply(blue, transform->blueMultiplier, transform->blueOffset);
        alpha = apply(alpha, transform->alphaMultiplier, transform->alphaOffset);
    }
    colour = { static_cast<uint16_t>(blue), static_cast<uint16_t>(green), static_cast<uint16_t>(red),
        static_cast<uint16_t>(alpha) };
    if (alpha >= 255) {
        blend = kBlendOpaque;
        return;
    }
    // The colour lanes are premultiplied with the alpha lane left at zero, and the alpha is stored
    // afterwards so that it is not scaled by itself.
    colour = scaleByAlpha({ colour.blue, colour.green, colour.red, 0 }, alpha);
    colour.alpha = static_cast<uint16_t>(alpha);
    blend = kBlendNormal;
}

// The fallback for fills that cannot be painted. setType discards the bitmap, gradient or shader
// record here, so a caller must not touch its record afterwards and returns at once.
void RColor::becomeTransparent(uint8_t blendByte)
{
    setType(kSolid);
    colour = {};
    blend = blendByte;
}

void RColor::setBitmap(const ColorTransform* transform, bitmap::SBitmapCore* bitmapCore, const foundation::MATRIX& fillMatrix,
    const foundation::MATRIX& inverse, uint8_t modeBits, bool smoothing)
{
    if (!bitmapCore || bitmapCore->getWidth() <= 0 || bitmapCore->getHeight() <= 0) {
        becomeTransparent(kBlendNormal);
        return;
    }
    // setType comes first because takeBitmap and the matrix assignments write into the record it
    // provides.
    setType(kBitmap);
    takeBitmap(transform, bitmapCore, modeBits, smoothing);
    m_bitmap->fillMatrix = fillMatrix;
    m_bitmap->inverse = inverse;
}

void RColor::takeBitmap(const ColorTransform* transform, bitmap::SBitmapCore* bitmapCore, uint8_t modeBits, bool smoothing)
{
    freeCache();
    colour = {};
    BitmapFillData& data = *m_bitmap;
    data.bitmap = bitmapCore;
    data.fillType = static_cast<uint8_t>(modeBits | 0x40 | (smoothing ? 0 : kBitmapNotSmoothed));
    data.transform = transform ? *transform : ColorTransform::identity();
    // Every format but the 16-bit one is taken to hold alpha. Such a bitmap is composited even if
    // all its pixels happen to be opaque.
    bool hasAlpha = bitmapCore->format() != bitmap::kBitmapFormat16;
    // Only a transform that lowers alpha matters here, since a larger alpha cannot make an opaque
    // bitmap translucent.
    bool fades = colourTransformInEffect(transform) && (transform->alphaMultiplier < 256 || transform->alphaOffset < 0);
    blend = hasAlpha || fades ? kBlendNormal : kBlendOpaque;
}

void RColor::setShader(const ColorTransform* transform, const foundation::MATRIX& inverse, ShaderFillInputs inputs)
{
    if (!inputs.program || inputs.program->isEmpty()) {
        becomeTransparent(kBlendNormal);
        return;
    }
    setType(kShader);
    freeCache();
    colour = {};
    ShaderFillData& data = *m_shader;
    // Slot 0 is the fill's output: each span writes its own.
    inputs.textures[0] = {};
    data.inputs = std::move(inputs);
    data.inverse = inverse;
    data.transform = transform ? *transform : ColorTransform::identity();
    {
        // Idle interpreters were created for the program and textures of the previous inputs, so
        // they cannot serve the new ones.
        std::lock_guard<std::mutex> hold(data.idleLock);
        data.idle.clear();
    }
    blend = kBlendNormal;
}

void RColor::setTriangleBitmap(const ColorTransform* transform, bitmap::SBitmapCore* bitmapCore,
    const double mapping[9], uint8_t modeBits, bool smoothing)
{
    // One NaN or infinite coefficient would spread to texel positions along the whole span, so the
    // fill becomes transparent instead.
    bool finite = std::all_of(mapping, mapping + 9, [](double v) { return std::isfinite(v); });
    if (!finite || !bitmapCore || bitmapCore->getWidth() <= 0 || bitmapCore->getHeight() <= 0) {
        becomeTransparent(kBlendNormal);
        return;
    }
    setType(kTriangleBitmap);
    takeBitmap(transform, bitmapCore, modeBits, smoothing);
    // Rows of the mapping give u w, v w and w for a device point; produceTriangleSpan does the
    // division.
    std::copy(mapping, mapping + 9, m_bitmap->projective);
}

void RColor::setGradient(const ColorTransform* transform, bool linear, uint8_t spreadAndInterpolation,
    int32_t focalBits, const foundation::MATRIX& fillMatrix, const foundation::MATRIX& deviceToGradient, const GradientStops& stops)
{
    setType(kGradient);
    freeCache();
    colour = { 0, 0, 255, 255 };
    GradientFillData& data = *m_gradient;
    data.spread = spreadAndInterpolation;
    // The focal point is a signed 9-bit number: 0x1FF is read as 511 - 512 = -1 and 0x100 as -256.
    int32_t focal = focalBits & 0x1FF;
    data.focal = static_cast<int16_t>(focal & 0x100 ? focal - 0x200 : focal);
    bool padded = (spreadAndInterpolation & 0x0C) == kSpreadPad;
    // The plain radial type is kept for a centred focus with padding. A centred gradient that
    // reflects or repeats goes through the focal type, and so does any gradient with a nonzero
    // focus.
    if (data.focal != 0 || (!linear && !padded))
        data.type = kGradientFocal;
    else
        data.type = linear ? kGradientLinear : kGradientRadial;
    data.fillMatrix = fillMatrix;
    data.deviceToGradient = deviceToGradient;
    data.stops = stops;
    // A count of zero is raised to one, and 16 bounds the loops over the stops below.
    data.stops.count = std::clamp<uint8_t>(stops.count, 1, 16);
    // The transform goes into the stops before the ramp is built from them, which is why
    // produceSpan applies no colour table to gradients.
    if (colourTransformInEffect(transform)) {
        for (int i = 0; i < data.stops.count; ++i) {
            uint32_t c = data.stops.colours[i];
            auto apply = [](uint32_t v, int m, int o) {
                return static_cast<uint32_t>(std::clamp((int(v) * m >> 8) + o, 0, 255));
            };
            data.stops.colours[i] = apply(c >> 24, transform->alphaMultiplier, transform->alphaOffset) << 24
                | apply((c >> 16) & 0xFF, transform->redMultiplier, transform->redOffset) << 16
                | apply((c >> 8) & 0xFF, transform->greenMultiplier, transform->greenOffset) << 8
                | apply(c & 0xFF, transform->blueMultiplier, transform->blueOffset);
        }
    }
    blend = kBlendOpaque;
    // Decided from the transformed stops, so a fade makes the gradient composite. A single
    // translucent stop is enough.
    for (int i = 0; i < data.stops.count; ++i) {
        if ((data.stops.colours[i] >> 24) != 255)
            blend = kBlendNormal;
    }
}

// Prepares the fill for one raster and does the work once: another call for the same raster only
// looks after deferred pixels, while a different raster causes a full rebuild, since quality flags
// and content version come from it.
void RColor::buildCache(CRaster* raster)
{
    if (isBuilt() && raster == m_raster) {
        // Pixels an earlier pass left where they are held: noted again for a raster that leaves
        // them to its painter, made for one that paints them itself.
        if (bitmap::SBitmapCore* sampled = m_bitmap && m_bitmap->locked ? m_bitmap->sampled : nullptr;
            sampled && sampled->deferredPixels()) {
            if (raster && raster->leavesDeferredPixels())
                raster->noteDeferredPixels(sampled);
            else
                sampled->makeDeferredPixels();
        }
        return;
    }
    freeCache();
    m_raster = raster;
    if (kind == kBitmap || kind == kTriangleBitmap)
        buildBitmapCache();
    else if (kind == kGradient)
        buildGradientCache();
    else if (kind == kShader)
        buildShaderCache();
    // Set after the builders with an OR, so the constant-row and constant-column flags of a
    // gradient survive.
    flags |= kBuilt;
    // The colour computePixel remembers may come from an earlier build, so its key is made
    // invalid.
    pixelKey = kNoPixelKey;
}

// Returns the fill to its unbuilt state and can be called repeatedly. The settings the setters
// stored, such as matrices, stops and the transform, stay for the next build.
void RColor::freeCache()
{
    if (m_bitmap) {
        // Balances the lock taken in buildBitmapCache. Clearing the flag and the pointer
        // afterwards keeps a second call from unlocking twice.
        if (m_bitmap->locked && m_bitmap->sampled)
            m_bitmap->sampled->unlockBits();
        m_bitmap->locked = false;
        m_bitmap->sampled = nullptr;
        m_bitmap->sampler = {};
        // Released only after the unlock, because the locked level may be the one held here.
        m_bitmap->heldLevel.reset();
        m_bitmap->table.reset();
    }
    if (m_shader)
        m_shader->table.reset();
    if (m_gradient) {
        m_gradient->floatRamp.reset();
        m_gradient->ramp.reset();
        m_gradient->constantAlongRows = false;
        m_gradient->constantDownColumns = false;
    }
    flags &= ~(kBuilt | kConstantAlongRows | kConstantDownColumns);
    m_raster = nullptr;
}

namespace {

// Steps down the bitmap's mip levels while the fill shrinks it by 2 or more, halving the
// inverse matrix per level, until less than 2 remains; answers the level to sample (held
// in held when it is not the bitmap itself).
bitmap::SBitmapCore* chooseMipLevel(
    bitmap::SBitmapCore* core, FixedMatrix& m, uint8_t& level, std::shared_ptr<bitmap::SBitmapCore>& held)
{
    level = 0;
    uint32_t format = core->format();
    // Formats outside this range are sampled at full size.
    if (format < bitmap::kBitmapFormat8 || format > bitmap::kBitmapFormat32)
        return core;
    auto square = [](int64_t x, int64_t y) { return double(x) * double(x) + double(y) * double(y); };
    // The smallest of the row and column lengths decides, so a fill squeezed along one axis only
    // is not blurred along the other.
    double shrink = std::sqrt(std::min({ square(m.a, m.b), square(m.c, m.d), square(m.a, m.c), square(m.b, m.d) }));
    while (shrink >= 0x20000) {
        bitmap::SBitmapCore* smaller = core->makeSmallerLevel();
        if (!smaller)
            break;
        // The shared reference keeps the smaller level alive for as long as the fill samples it.
        held = core->sharedSmallerLevel();
        core = smaller;
        // Texel coordinates halve with each level, the translation included. A shrink of 5 takes
        // two levels, through 2.5, and leaves 1.25.
        m = { m.a / 2, m.b / 2, m.c / 2, m.d / 2, m.tx / 2, m.ty / 2 };
        ++level;
        if (shrink < 0x40000)
            break;
        shrink /= 2;
    }
    return core;
}

foundation::MATRIX matrixOf(const FixedMatrix& m)
{
    foundation::MATRIX matrix {};
    matrix.fixed = { clampTo32(m.a), clampTo32(m.b), clampTo32(m.c), clampTo32(m.d) };
    matrix.tx = clampTo32(m.tx);
    matrix.ty = clampTo32(m.ty);
    matrix.format = foundation::MATRIX::fixedFormat;
    return matrix;
}

} // namespace

// Chooses and locks the level to sample, then works out the colour table, sampling flags and
// offsets that the span producers read. The matrix starts from data.inverse on each build, so the
// halving for mip levels does not pile up over rebuilds.
void RColor::buildBitmapCache()
{
    BitmapFillData& data = *m_bitmap;
    bitmap::SBitmapCore* top = data.bitmap;
    if (!top || !top->hasPixels()) {
        uint8_t keep = blend;
        becomeTransparent(keep);
        return;
    }
    FixedMatrix m = fixedOf(data.inverse);
    bitmap::SBitmapCore* core = top;
    data.mipmapLevel = 0;
    // Triangle fills stay on the full bitmap: their texel positions come from the projective
    // mapping, which is not halved.
    if (kind == kBitmap)
        core = chooseMipLevel(top, m, data.mipmapLevel, data.heldLevel);
    data.sampling = matrixOf(m);
    if (auto* cache = core->cacheItem() ? dynamic_cast<bitmap::BitmapCache*>(core->cacheItem()->cache) : nullptr)
        cache->touch(core->cacheItem());
    if (m_raster && m_raster->leavesDeferredPixels() && core->deferredPixels()) {
        core->lockBitsLeavingDeferred();
        m_raster->noteDeferredPixels(core);
    } else {
        core->lockBits(false);
    }
    // The lock is undone by hand here: data.locked is not set yet, so freeCache would not release
    // it.
    if (!core->getBits()) {
        core->unlockBits();
        data.heldLevel.reset();
        becomeTransparent(kBlendNormal);
        return;
    }
    // The flag and the pointer are set together, so freeCache unlocks exactly the level that was
    // locked, which may not be data.bitmap.
    data.locked = true;
    data.sampled = core;
    data.sampler = BitmapSampler(
        core, data.fillType & kBitmapClipped ? BitmapSampler::Edges::Clamp : BitmapSampler::Edges::Repeat);
    // Without a raster the fill follows the rules of version 13.
    int32_t version = m_raster ? m_raster->contentVersion() : 13;
    data.table = buildColourTable(&data.transform, blend != kBlendOpaque, version);
    // Bit 1 turns on smoothing, bit 2 marks content of version 8 or later and bit 4 permits box
    // averaging for strong shrinking.
    data.samplingFlags = 0;
    data.offsetX = 0;
    data.offsetY = 0;
    if (version >= 8) {
        data.samplingFlags |= 2;
        if (m_raster && (m_raster->qualityFlags() & CRaster::kQualityHighMinification))
            data.samplingFlags |= 4;
        // With a mirrored axis a device pixel covers texels before its mapped corner. For a =
        // -65536 the offset starts one whole texel back.
        data.offsetX = static_cast<int32_t>(std::min<int64_t>({ 0, m.a, m.c }));
        data.offsetY = static_cast<int32_t>(std::min<int64_t>({ 0, m.b, m.d }));
    }
    bool allowed = m_raster && (m_raster->qualityFlags() & CRaster::kQualitySmoothing);
    bool smoothed = !(data.fillType & kBitmapNotSmoothed);
    // Treats a horizontal scale of about 1, mirrored or not, as unscaled: the rounding accepts
    // magnitudes of a from 65521 to 65552, with b and c zero.
    bool unitScale = ((std::llabs(m.a) + 15) & ~int64_t(31)) == 0x10000 && m.b == 0 && m.c == 0;
    // From version 8 on, even an unscaled bitmap is smoothed when it lies between whole texels.
    bool fractional = version >= 8 && ((m.tx & 0xFFFF) || (m.ty & 0xFFFF));
    int64_t lengthX = vectorLength(m.a, m.c);
    int64_t lengthY = vectorLength(m.b, m.d);
    if (kind == kTriangleBitmap) {
        // Perspective sampling evaluates each pixel centre itself: no offsets.
        data.offsetX = data.offsetY = 0;
        if (core->format() != bitmap::kBitmapFormatFrameSource && allowed && smoothed)
            data.samplingFlags |= 1;
        return;
    }
    if (core->format() != bitmap::kBitmapFormatFrameSource && allowed && smoothed && (!unitScale || fractional)) {
        data.samplingFlags |= 1;
        if (version >= 8) {
            // Moves from the pixel's corner to its centre and back by half a texel, as bilinear
            // sampling needs. At a length of 32768 the offset is -16384: a quarter texel forward
            // less a half.
            data.offsetX -= static_cast<int32_t>((65536 - lengthX + 1) / 2);
            data.offsetY -= static_cast<int32_t>((65536 - lengthY + 1) / 2);
        }
    } else if (version >= 8) {
        // Nearest sampling takes the texel under the pixel's centre, so half the mapped pixel is
        // added: 16384 for a length of 32768.
        data.offsetX += static_cast<int32_t>((lengthX + 1) / 2);
        data.offsetY += static_cast<int32_t>((lengthY + 1) / 2);
    }
}

void RColor::buildGradientCache()
{
    GradientFillData& data = *m_gradient;
    // The raster's ramp cache supplies the ramp for these stops; without a raster the fill builds
    // one of its own.
    if (m_raster) {
        data.ramp = m_raster->rampCache().acquire(data.stops, data.spread);
    } else {
        auto own = std::make_shared<GradientRamp>();
        own->build(data.stops, data.spread & 3);
        data.ramp = std::move(own);
    }
    // Above factor 4 the colours come from a float ramp with four values an entry, which
    // produceGradientSpan dithers.
    if (m_raster && m_raster->antialiasFactor() > 4) {
        data.floatRamp = std::make_unique<float[]>(4 * kRampEntries);
        buildGradientRampFloat(data.stops, data.floatRamp.get(), data.spread & 3);
    }
    // The ramp's index along a row steps by the matrix's x term alone (produceGradientSpan).
    // Likewise down the device by its y term alone: without one every row takes the same
    // colours.
    FixedMatrix m = fixedOf(data.deviceToGradient);
    // The float path is left out because its dither differs from pixel to pixel even where the
    // gradient's colour does not.
    bool linearFromRamp = !data.floatRamp && data.type == kGradientLinear;
    data.constantAlongRows = linearFromRamp && m.a == 0;
    data.constantDownColumns = linearFromRamp && m.c == 0;
    if (data.constantAlongRows)
        flags |= kConstantAlongRows;
    if (data.constantDownColumns)
        flags |= kConstantDownColumns;
}

SpanPixel RColor::texel(int32_t x, int32_t y)
{
    return m_bitmap->sampler.texel(x, y);
}

SpanPixel RColor::minifiedPixel(int32_t u, int32_t v, int64_t boxX, int64_t boxY)
{
    // A box of source texels, the partial first and last columns and rows weighted by
    // how much of them the box covers.
    int64_t lastU = int64_t(u) + boxX, lastV = int64_t(v) + boxY;
    int32_t x0 = u >> 16, x1 = static_cast<int32_t>(lastU >> 16);
    int32_t y0 = v >> 16, y1 = static_cast<int32_t>(lastV >> 16);
    bool translucent = blend != kBlendOpaque;
    uint64_t weights = 0, sums[4] = {};
    // The share of a column (or row) the box covers: partial at its first and last.
    auto share = [](int32_t index, int32_t first, int32_t last, int64_t start, int64_t end) -> uint32_t {
        // With the box starting a quarter into a texel, its first column weighs 255 - 64 = 191, an
        // inner one 256, and a last one covered by a quarter 64. A box inside a single column uses
        // the first rule.
        if (index == first)
            return 255 - ((start >> 8) & 0xFF);
        if (index == last)
            return (end >> 8) & 0xFF;
        return 256;
    };
    for (int32_t y = y0; y <= y1; ++y) {
        uint32_t rowWeight = share(y, y0, y1, v, lastV);
        // A row that can be read directly is indexed from x0; otherwise each texel goes through
        // the sampler.
        const uint32_t* direct = m_bitmap->sampler.directRow(x0, x1, y);
        for (int32_t x = x0; x <= x1; ++x) {
            uint32_t w = (share(x, x0, x1, u, lastU) * rowWeight) >> 8;
            SpanPixel p = direct ? SpanPixel::fromArgb(direct[x - x0]) : texel(x, y);
            // In an opaque fill an empty texel is left out of the weights too, so it does not
            // darken the average.
            if (!translucent && p.alpha == 0)
                continue;
            weights += w;
            sums[0] += uint64_t(w) * p.blue;
            sums[1] += uint64_t(w) * p.green;
            sums[2] += uint64_t(w) * p.red;
            sums[3] += uint64_t(w) * p.alpha;
        }
    }
    // This also covers a total weight of zero, so the division below is not reached with it. A
    // translucent box that was weighed is truly empty; otherwise the nearest texel, held inside
    // the bitmap, stands in.
    if (sums[3] == 0) {
        if (translucent && weights)
            return {};
        const BitmapSampler& sampler = m_bitmap->sampler;
        int32_t x = std::clamp(u >> 16, 0, sampler.width() - 1);
        int32_t y = std::clamp(v >> 16, 0, sampler.height() - 1);
        return texel(x, y);
    }
    auto lane = [&](uint64_t sum) { return static_cast<uint16_t>(std::min<uint64_t>(255, sum / weights)); };
    return { lane(sums[0]), lane(sums[1]), lane(sums[2]), lane(sums[3]) };
}

SpanPixel RColor::bitmapPixel(int32_t u, int32_t v)
{
    return m_bitmap->sampler.samplePixel(u, v, samplingFilter());
}

void RColor::produceBitmapSpan(int32_t x1, int32_t x2, int32_t y, SpanPixel* out)
{
    BitmapFillData& data = *m_bitmap;
    // No level is locked before buildCache or after freeCache, and the span is then transparent.
    if (!data.sampled) {
        std::fill(out, out + (x2 - x1), SpanPixel {});
        return;
    }
    FixedMatrix m = fixedOf(data.sampling);
    // Positions are 16.16 texels for the first pixel of the span, and each further pixel adds a
    // and b.
    int64_t u = m.a * x1 + m.c * y + m.tx + data.offsetX;
    int64_t v = m.b * x1 + m.d * y + m.ty + data.offsetY;
    int64_t boxX = std::max(std::llabs(m.a), std::llabs(m.c));
    int64_t boxY = std::max(std::llabs(m.b), std::llabs(m.d));
    // Strong minification with smoothing and the high-quality flag averages a box.
    bool minify = (data.samplingFlags & 5) == 5 && (boxX > 0x10000 || boxY > 0x10000);
    // The cap bounds the work: one pixel averages at most about 64 x 64 texels, however far the
    // bitmap is shrunk.
    boxX = std::min<int64_t>(boxX, 64 << 16);
    boxY = std::min<int64_t>(boxY, 64 << 16);
    if (!minify) {
        data.sampler.sampleSpan(u, v, m.a, m.b, x2 - x1, samplingFilter(), out);
        return;
    }
    for (int32_t x = x1; x < x2; ++x, ++out) {
        *out = minifiedPixel(clampTo32(u), clampTo32(v), boxX, boxY);
        u += m.a;
        v += m.b;
    }
}

void RColor::produceTriangleSpan(int32_t x1, int32_t x2, int32_t y, SpanPixel* out)
{
    BitmapFillData& data = *m_bitmap;
    if (!data.sampled) {
        std::fill(out, out + (x2 - x1), SpanPixel {});
        return;
    }
    const double* m = data.projective;
    // The mapping is evaluated at the pixel's centre. All three sums are linear in x, so one
    // addition each moves them on and only the division is left per pixel.
    double cx = x1 + 0.5, cy = y + 0.5;
    double uw = m[0] * cx + m[1] * cy + m[2];
    double vw = m[3] * cx + m[4] * cy + m[5];
    double w = m[6] * cx + m[7] * cy + m[8];
    // Bilinear samples centre on texel centres; nearest ones take the texel under the point.
    double shift = (data.samplingFlags & 1) ? 0.5 : 0.0;
    auto fixed = [](double v) { return static_cast<int32_t>(std::clamp(v * 65536.0, -2147483648.0, 2147483647.0)); };
    for (int32_t x = x1; x < x2; ++x, ++out) {
        // Where w is zero or negative the point has no image on the bitmap, and the division would
        // be undefined or mirrored.
        if (w > 0)
            *out = bitmapPixel(fixed(uw / w - shift), fixed(vw / w - shift));
        else
            *out = {};
        uw += m[0];
        vw += m[3];
        w += m[6];
    }
}

void RColor::produceGradientSpan(int32_t x1, int32_t x2, int32_t y, SpanPixel* out)
{
    GradientFillData& data = *m_gradient;
    FixedMatrix m = fixedOf(data.deviceToGradient);
    // Device positions are scaled by 256 to match the translation that makeDeviceToGradient
    // stores.
    int64_t deviceY = int64_t(y) << 8;
    const float* floatRamp = data.floatRamp.get();
    if (!floatRamp) {
        // The row's terms once, and the products along the row stepped by one addition each:
        // the same sums the matrix gives pixel by pixel.
        GradientRow row { data.ramp->pixels.data(), data.type, data.focal, ((m.c * deviceY) >> 16) + m.tx,
            ((m.d * deviceY) >> 16) + m.ty, m.a * (int64_t(x1) << 8), m.b * (int64_t(x1) << 8), m.a * 256, m.b * 256 };
        switch (data.spread & 0x0C) {
        case kSpreadReflect:
            row.paint<kSpreadReflect>(x2 - x1, out);
            return;
        case kSpreadRepeat:
            row.paint<kSpreadRepeat>(x2 - x1, out);
            return;
        default:
            row.paint<kSpreadPad>(x2 - x1, out);
            return;
        }
    }
    for (int32_t x = x1; x < x2; ++x, ++out) {
        int64_t deviceX = int64_t(x) << 8;
        int32_t u = clampTo32(((m.a * deviceX) >> 16) + ((m.c * deviceY) >> 16) + m.tx);
        int32_t v = clampTo32(((m.b * deviceX) >> 16) + ((m.d * deviceY) >> 16) + m.ty);
        if (floatRamp) {
            // Maps u from -4194304 to 4194304 onto 0 to 1, the same range the ramp index covers.
            double t = data.type == kGradientLinear
                ? u * (1.0 / 8388608.0) + 0.5
                : focalParameter(data.type == kGradientFocal ? data.focal : 0, u, v);
            switch (data.spread & 0x0C) {
            case kSpreadReflect: {
                // Odd repeats run backwards: 1.25 has whole part 1 and remainder 0.25, which
                // becomes 0.75.
                t = std::fabs(t);
                double whole = std::floor(t);
                t -= whole;
                if (static_cast<int64_t>(whole) & 1)
                    t = 1 - t;
                break;
            }
            case kSpreadRepeat:
                // Rounding down handles negative positions as well: -0.25 - (-1) gives 0.75.
                t -= std::floor(t);
                break;
            default:
                t = std::clamp(t, 0.0, 1.0);
                break;
            }
            // Just below 256, so the last pair of entries is 255 and 256 and the read of the next
            // entry stays inside the ramp.
            double s = t >= 1 ? 255.99997 : 256 * t;
            int i = std::clamp(static_cast<int>(s), 0, 255);
            double q = s - i;
            double dither = kBayer8[y & 7][x & 7] / 64.0;
            const float* e0 = floatRamp + 4 * i;
            const float* e1 = e0 + 4;
            // The float ramp is ordered red, green, blue, alpha, while a pixel starts with blue,
            // hence the swapped channels below.
            auto channel = [&](int k) {
                return static_cast<uint16_t>(std::clamp(std::floor(dither + e0[k] + (e1[k] - e0[k]) * q), 0.0, 255.0));
            };
            *out = { channel(2), channel(1), channel(0), channel(3) };
            continue;
        }
        int32_t index = spreadIndex(gradientIndex(data.type, data.focal, u, v), data.spread);
        *out = SpanPixel::fromArgb(data.ramp->colours[index]);
    }
}

// Writes the fill's own pixels over out without regard to what was there; blending is left to
// buildSpan. Bitmap and shader pixels get the colour transform here, while solid colours and
// gradient stops had it applied in their setters.
void RColor::produceSpan(int32_t x1, int32_t x2, int32_t y, SpanPixel* out)
{
    int32_t n = x2 - x1;
    if (n <= 0)
        return;
    switch (kind) {
    case kBitmap:
        produceBitmapSpan(x1, x2, y, out);
        if (m_bitmap->table)
            applyColourTable(*m_bitmap->table, out, n);
        return;
    case kTriangleBitmap:
        produceTriangleSpan(x1, x2, y, out);
        if (m_bitmap->table)
            applyColourTable(*m_bitmap->table, out, n);
        return;
    case kGradient:
        produceGradientSpan(x1, x2, y, out);
        return;
    case kShader:
        produceShaderSpan(x1, x2, y, out);
        if (m_shader->table)
            applyColourTable(*m_shader->table, out, n);
        return;
    case kSolid:
        std::fill(out, out + n, colour);
        return;
    default:
        std::fill(out, out + n, SpanPixel {});
        return;
    }
}

void RColor::buildShaderCache()
{
    ShaderFillData& data = *m_shader;
    // A sample lies half a pixel in from the mapped corner, as far as the matrix makes a device
    // pixel; a matrix that mirrors an axis moves it back by the mirrored part.
    double a = data.inverse.getA(), b = data.inverse.getB(), c = data.inverse.getC(), d = data.inverse.getD();
    // Together with the 0.5 that chunkStart adds, this puts the sample at the pixel's centre. At a
    // scale of 0.5 the offset is -0.25 and the sum 0.25; at scale 1 the offset is 0.
    data.offsetX = -(1 - std::hypot(a, c)) / 2 + std::min({ a, c, 0.0 });
    data.offsetY = -(1 - std::hypot(b, d)) / 2 + std::min({ b, d, 0.0 });
    int32_t version = m_raster ? m_raster->contentVersion() : 13;
    // Shader output may have any alpha, so it is treated as translucent whatever the transform
    // does.
    data.table = buildColourTable(&data.transform, true, version);
}

void ShaderFillData::chunkStart(int32_t x, int32_t y, float& u, float& v) const
{
    // The mapped corner of the pixel, moved to its sample.
    double a = inverse.getA(), b = inverse.getB(), c = inverse.getC(), d = inverse.getD();
    // Only the translation is 16.16 here; the getters give the other terms as plain factors.
    double tx = inverse.tx / 65536.0, ty = inverse.ty / 65536.0;
    u = float(a * x + c * y + tx + offsetX + 0.5);
    v = float(b * x + d * y + ty + offsetY + 0.5);
}

void RColor::produceShaderSpan(int32_t x1, int32_t x2, int32_t y, SpanPixel* out)
{
    ShaderFillData& data = *m_shader;
    std::unique_ptr<bitmap::ShaderInterpreter> interpreter;
    {
        // A span takes an interpreter out of the pool and runs it with the lock released, so spans
        // running at once do not share one. If the pool is empty a new one is made, and it joins
        // the pool at the end.
        std::lock_guard<std::mutex> hold(data.idleLock);
        if (!data.idle.empty()) {
            interpreter = std::move(data.idle.back());
            data.idle.pop_back();
        }
    }
    if (!interpreter)
        interpreter = bitmap::createShaderInterpreters(nullptr, data.inputs.program, data.inputs.textures, false);
    const float a = float(data.inverse.getA()), b = float(data.inverse.getB());
    uint8_t pixels[kSpanChunk * 4];
    for (int32_t start = x1; start < x2; start += kSpanChunk) {
        int32_t count = std::min(x2 - start, kSpanChunk);
        // Each chunk starts transparent, so nothing remains from the chunk before.
        std::fill(pixels, pixels + count * 4, uint8_t(0));
        // The output has to be bound again for every chunk: a pooled interpreter still refers to
        // the stack buffer of the call that used it last.
        interpreter->texture(0) = { int16_t(count), 1,
            bitmap::ShaderTexture::formatWord(bitmap::ShaderPixelKind::Bytes, 4, uint32_t(count) * 4), pixels };
        float u, v;
        // Each chunk's start is computed from its own x, so float rounding does not build up along
        // a long span.
        data.chunkStart(start, y, u, v);
        interpreter->runMapped(u, v, a, b, count);
        // Stored blue, green, red, alpha, premultiplied, as spans hold them.
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* p = pixels + 4 * i;
            out[start - x1 + i] = { p[0], p[1], p[2], p[3] };
        }
    }
    std::lock_guard<std::mutex> hold(data.idleLock);
    data.idle.push_back(std::move(interpreter));
}

// Composes the fill onto pixels already in the buffer. A clip leaves them alone and an erase
// clears them; the other kinds depend on the blend.
void RColor::buildSpan(int32_t x1, int32_t x2, int32_t y, SpanPixel* buffer)
{
    int32_t n = x2 - x1;
    if (n <= 0 || kind == kClip)
        return;
    if (kind == kErase) {
        std::fill(buffer, buffer + n, SpanPixel {});
        return;
    }
    // Tested before the shortcuts below, so solid and opaque fills with a special blend mode also
    // meet the buffer's pixels.
    if (blend > kBlendLayer) {
        SpanPixel own[kSpanChunk];
        for (int32_t start = 0; start < n; start += kSpanChunk) {
            int32_t count = std::min(n - start, kSpanChunk);
            produceSpan(x1 + start, x1 + start + count, y, own);
            blendSpan(own, buffer + start, count, blend, false, blendShader);
        }
        return;
    }
    if (kind == kSolid) {
        colourOverSpan(colour, buffer, n);
        return;
    }
    // Opaque pixels replace what is below, so they are produced straight into the buffer without a
    // copy.
    if (blend == kBlendOpaque) {
        produceSpan(x1, x2, y, buffer);
        return;
    }
    SpanPixel own[kSpanChunk];
    for (int32_t start = 0; start < n; start += kSpanChunk) {
        int32_t count = std::min(n - start, kSpanChunk);
        produceSpan(x1 + start, x1 + start + count, y, own);
        sourceOverSpan(own, buffer + start, count);
    }
}

// The reference is to the fill's own colour, which the next call for another pixel overwrites.
// Repeated requests for the same pixel reuse it, and a solid fill returns its fixed colour.
const SpanPixel& RColor::computePixel(int32_t x, int32_t y)
{
    // The key packs the low 16 bits of both coordinates: x 3, y 2 gives 0x20003.
    uint32_t key = (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFF);
    if (kind == kSolid || key == pixelKey)
        return colour;
    pixelKey = key;
    produceSpan(x, x + 1, y, &colour);
    return colour;
}

foundation::MATRIX makeDeviceToGradient(double a, double b, double c, double d, double tx, double ty)
{
    // The inverse of the gradient square's placement in device pixels; translation in
    // device pixels times 256.
    foundation::MATRIX m {};
    double det = a * d - b * c;
    // A placement squashed to a line or point has no inverse. The zero matrix sends every pixel to
    // the same gradient position.
    if (det == 0 || !std::isfinite(det)) {
        m.fixed = { 0, 0, 0, 0 };
        m.tx = m.ty = 0;
        return m;
    }
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    double itx = -(ia * tx + ic * ty), ity = -(ib * tx + id * ty);
    auto fix = [](double v) { return static_cast<int32_t>(std::clamp(v * 65536.0, -2147483648.0, 2147483647.0)); };
    auto whole
        = [](double v) { return static_cast<int32_t>(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0)); };
    m.fixed = { fix(ia), fix(ib), fix(ic), fix(id) };
    // With scale 2 and an offset of 10 pixels, the term is 32768 and the translation -5 x 256 =
    // -1280. Pixel 10 gives (32768 x 2560) >> 16 = 1280, so it lands on 0, the gradient's centre.
    m.tx = whole(itx * 256);
    m.ty = whole(ity * 256);
    m.format = foundation::MATRIX::fixedFormat;
    return m;
}

} // namespace glimt::render
