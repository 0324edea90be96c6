#include "render/software/BitmapSampler.h"

#include "bitmap/SBitmapCore.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glimt::render {

namespace {

// Patterns longer than this repeat at this length, so that a wrapped index stays a short.
constexpr int32_t kLongestRepeat = 32766;

int32_t clampTo32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool within32(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

// The four texel weights of a bilinear sample, 8-bit fractions fx and fy. Truncating each
// product keeps them summing to 256 through the last one.
struct BilinearWeights {
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
};

BilinearWeights weightsFor(uint32_t fx, uint32_t fy)
{
    uint32_t topLeft = ((256 - fx) * (256 - fy)) >> 8;
    uint32_t topRight = (fx * (256 - fy)) >> 8;
    uint32_t bottomLeft = ((256 - fx) * fy) >> 8;
    return { topLeft, topRight, bottomLeft, 256 - topLeft - topRight - bottomLeft };
}

#if defined(__SSE2__)
// Texels in 16-bit lanes: the weighted sum of a lane is at most 256 x 255, so it never
// carries into its neighbour and the low 16 bits of each product are the whole product.
SpanPixel blendTexels(__m128i top, __m128i bottom, const BilinearWeights& w)
{
    __m128i zero = _mm_setzero_si128();
    top = _mm_unpacklo_epi8(top, zero);
    bottom = _mm_unpacklo_epi8(bottom, zero);
    // Left weight in the low four lanes, right weight in the high four.
    auto spread = [](uint32_t left, uint32_t right) {
        __m128i pair = _mm_cvtsi32_si128(static_cast<int>(left | right << 16));
        pair = _mm_unpacklo_epi16(pair, pair);
        return _mm_unpacklo_epi32(pair, pair);
    };
    __m128i topWeights = spread(w.topLeft, w.topRight);
    __m128i bottomWeights = spread(w.bottomLeft, w.bottomRight);
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(top, topWeights), _mm_mullo_epi16(bottom, bottomWeights));
    sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_srli_si128(sum, 8)), 8);
    SpanPixel result;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&result), sum);
    return result;
}

SpanPixel blendTexels(
    uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight, const BilinearWeights& w)
{
    return blendTexels(
        _mm_set_epi32(0, 0, int(topRight), int(topLeft)), _mm_set_epi32(0, 0, int(bottomRight), int(bottomLeft)), w);
}

// Two neighbouring texels of each row read with one load per row.
SpanPixel blendTexelPairs(const uint32_t* top, const uint32_t* bottom, const BilinearWeights& w)
{
    return blendTexels(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)), w);
}
#else
// Two lanes per 32-bit word: a lane's weighted sum is at most 256 x 255 and stays in its 16 bits.
SpanPixel blendTexels(
    uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight, const BilinearWeights& w)
{
    auto mix = [&](uint32_t mask, int shift) {
        return ((w.topLeft * ((topLeft >> shift) & mask) + w.topRight * ((topRight >> shift) & mask)
                    + w.bottomLeft * ((bottomLeft >> shift) & mask) + w.bottomRight * ((bottomRight >> shift) & mask))
                   >> 8)
            & mask;
    };
    uint32_t blueRed = mix(0x00FF00FF, 0);
    uint32_t greenAlpha = mix(0x00FF00FF, 8);
    return { static_cast<uint16_t>(blueRed & 0xFF), static_cast<uint16_t>(greenAlpha & 0xFF),
        static_cast<uint16_t>(blueRed >> 16), static_cast<uint16_t>(greenAlpha >> 16) };
}

SpanPixel blendTexelPairs(const uint32_t* top, const uint32_t* bottom, const BilinearWeights& w)
{
    return blendTexels(top[0], top[1], bottom[0], bottom[1], w);
}
#endif

} // namespace

BitmapSampler::BitmapSampler(bitmap::SBitmapCore* core, Edges edges)
    : m_core(core)
    , m_bits(core->getBits())
    , m_rowBytes(core->rowBytes())
    , m_width(core->getWidth())
    , m_height(core->getHeight())
    , m_format(core->format())
    , m_edges(edges)
{
    bool repeat = edges == Edges::Repeat;
    m_columnLimit = repeat ? std::min(m_width, kLongestRepeat) : m_width;
    m_rowLimit = repeat ? std::min(m_height, kLongestRepeat) : m_height;
}

int32_t BitmapSampler::resolve(int32_t index, int32_t limit, int32_t size) const
{
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(limit))
        return index;
    if (m_edges == Edges::Clamp)
        return std::clamp(index, 0, size - 1);
    index %= limit;
    return index < 0 ? index + limit : index;
}

SpanPixel BitmapSampler::texel(int32_t x, int32_t y) const
{
    x = column(x);
    y = row(y);
    if (m_format == bitmap::kBitmapFormat32)
        return SpanPixel::fromArgb(argbAt(x, y));
    if (m_format < bitmap::kBitmapFormat8)
        return {};
    SpanPixel wide {};
    m_core->readPixel(x, y, wide);
    return wide;
}

const uint32_t* BitmapSampler::directRow(int32_t first, int32_t last, int32_t y) const
{
    if (m_format != bitmap::kBitmapFormat32 || first < 0 || last >= m_columnLimit
        || static_cast<uint32_t>(y) >= static_cast<uint32_t>(m_rowLimit))
        return nullptr;
    return reinterpret_cast<const uint32_t*>(m_bits + m_rowBytes * y) + first;
}

SpanPixel BitmapSampler::samplePixel(int32_t u, int32_t v, Filter filter) const
{
    int32_t x = u >> 16;
    int32_t y = v >> 16;
    if (filter == Filter::Nearest)
        return texel(x, y);
    BilinearWeights w = weightsFor((static_cast<uint32_t>(u) >> 8) & 0xFF, (static_cast<uint32_t>(v) >> 8) & 0xFF);
    SpanPixel p00 = texel(x, y), p01 = texel(x + 1, y), p10 = texel(x, y + 1), p11 = texel(x + 1, y + 1);
    auto mix = [&](uint16_t SpanPixel::*lane) {
        return static_cast<uint16_t>(((w.topLeft * (p00.*lane) + w.topRight * (p01.*lane) + w.bottomLeft * (p10.*lane)
                                          + w.bottomRight * (p11.*lane))
                                         >> 8)
            & 0xFF);
    };
    return { mix(&SpanPixel::blue), mix(&SpanPixel::green), mix(&SpanPixel::red), mix(&SpanPixel::alpha) };
}

void BitmapSampler::sampleSpan(
    int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n, Filter filter, SpanPixel* out) const
{
    if (n <= 0)
        return;
    // The positions move in a straight line: when both ends fit in 32 bits, every one does
    // and none needs clamping.
    int64_t lastU = u + du * (n - 1), lastV = v + dv * (n - 1);
    bool fits = within32(u) && within32(v) && within32(lastU) && within32(lastV);
    if (fits && m_format == bitmap::kBitmapFormat32) {
        if (filter == Filter::Bilinear)
            bilinearSpan32(u, v, du, dv, n, out);
        else
            nearestSpan32(u, v, du, dv, n, out);
        return;
    }
    for (int32_t i = 0; i < n; ++i, u += du, v += dv)
        out[i] = samplePixel(clampTo32(u), clampTo32(v), filter);
}

namespace {

// 32-bit pixels as span pixels, two at a time.
void widenPixels(const uint32_t* source, int32_t n, SpanPixel* out)
{
    using PixelBytes = uint8_t __attribute__((vector_size(8)));
    using PixelLanes = uint16_t __attribute__((vector_size(16)));
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        PixelBytes bytes;
        std::memcpy(&bytes, source + i, sizeof bytes);
        PixelLanes lanes = __builtin_convertvector(bytes, PixelLanes);
        std::memcpy(out + i, &lanes, sizeof lanes);
    }
    for (; i < n; ++i)
        out[i] = SpanPixel::fromArgb(source[i]);
}

} // namespace

void BitmapSampler::nearestSpan32(int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n, SpanPixel* out) const
{
    int32_t x = static_cast<int32_t>(u) >> 16;
    int32_t y = static_cast<int32_t>(v) >> 16;
    // An unscaled row: the texels are read one after another.
    if (du == 0x10000 && dv == 0 && x >= 0 && int64_t(x) + n <= m_columnLimit
        && static_cast<uint32_t>(y) < static_cast<uint32_t>(m_rowLimit)) {
        const uint32_t* source = reinterpret_cast<const uint32_t*>(m_bits + m_rowBytes * y) + x;
        widenPixels(source, n, out);
        return;
    }
    // A scaled row inside the texels: its row resolved once, its columns read directly. The
    // steps are even, so the columns lie between the first and the last.
    int64_t last = u + du * (n - 1);
    int64_t inside = int64_t(m_columnLimit) << 16;
    if (dv == 0 && u >= 0 && last >= 0 && u < inside && last < inside && u <= INT32_MAX && last <= INT32_MAX) {
        const uint32_t* source = reinterpret_cast<const uint32_t*>(m_bits + m_rowBytes * row(y));
        for (int32_t i = 0; i < n; ++i, u += du)
            out[i] = SpanPixel::fromArgb(source[u >> 16]);
        return;
    }
    for (int32_t i = 0; i < n; ++i, u += du, v += dv) {
        x = column(static_cast<int32_t>(u) >> 16);
        y = row(static_cast<int32_t>(v) >> 16);
        out[i] = SpanPixel::fromArgb(argbAt(x, y));
    }
}

void BitmapSampler::bilinearSpan32(int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n, SpanPixel* out) const
{
    // Interior samples, whose right and lower neighbours need no wrapping or clamping, read
    // each row's pair of texels at once; the rest resolve each texel's column and row.
    uint32_t innerColumns = static_cast<uint32_t>(m_columnLimit - 1);
    uint32_t innerRows = static_cast<uint32_t>(m_rowLimit - 1);
    for (int32_t i = 0; i < n; ++i, u += du, v += dv) {
        int32_t u32 = static_cast<int32_t>(u), v32 = static_cast<int32_t>(v);
        int32_t x = u32 >> 16, y = v32 >> 16;
        BilinearWeights w
            = weightsFor((static_cast<uint32_t>(u32) >> 8) & 0xFF, (static_cast<uint32_t>(v32) >> 8) & 0xFF);
        if (static_cast<uint32_t>(x) < innerColumns && static_cast<uint32_t>(y) < innerRows) {
            const uint32_t* top = reinterpret_cast<const uint32_t*>(m_bits + m_rowBytes * y) + x;
            const uint32_t* bottom = reinterpret_cast<const uint32_t*>(m_bits + m_rowBytes * (y + 1)) + x;
            out[i] = blendTexelPairs(top, bottom, w);
            continue;
        }
        int32_t left = column(x), right = column(x + 1), upper = row(y), lower = row(y + 1);
        out[i] = blendTexels(argbAt(left, upper), argbAt(right, upper), argbAt(left, lower), argbAt(right, lower), w);
    }
}

} // namespace glimt::render
