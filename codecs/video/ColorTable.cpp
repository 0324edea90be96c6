#include "codecs/video/ColorTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define GLIMT_CONVERTER_AVX2 1
#endif

namespace glimt::video {

namespace {

constexpr double studioLumaScale = 1.1643835616438356; // 255 / 219
constexpr double studioChromaScale = 1.1383928571428572; // 255 / 224

struct MatrixWeights {
    double kr;
    double kb;
};

MatrixWeights weightsOf(int32_t matrix)
{
    switch (matrix) {
    case ColorMatrixBT709:
        return { 0.2126, 0.0722 };
    case ColorMatrixSMPTE240M:
        return { 0.212, 0.087 };
    case ColorMatrixFCC:
        return { 0.30, 0.11 };
    default:
        return { 0.299, 0.114 };
    }
}

// A coefficient times a centred chroma sample, in whole colour steps: the product truncated
// toward zero at 8 fraction bits, then shifted down (rounding toward minus infinity).
int32_t contribution(double coefficient, int32_t centred)
{
    return static_cast<int32_t>(std::trunc(coefficient * 256.0 * centred + 128.0)) >> 8;
}

// Lane positions and the guard unit above each lane.
constexpr uint32_t blueGuard = 1u << 10;
constexpr uint32_t greenGuard = 1u << 20;
constexpr uint32_t redGuard = 1u << 30;

uint32_t lane(int32_t value, int shift) { return static_cast<uint32_t>(value) << shift; }

} // namespace

std::unique_ptr<ColorTable> ColorTable::create(int32_t matrix, bool fullRange)
{
    std::unique_ptr<ColorTable> table(new (std::nothrow) ColorTable);
    if (table)
        table->build(matrix, fullRange);
    return table;
}

void ColorTable::rebuild(int32_t matrix, bool fullRange)
{
    if (matrix == m_matrix && fullRange == m_fullRange)
        return;
    build(matrix, fullRange);
}

void ColorTable::build(int32_t matrix, bool fullRange)
{
    MatrixWeights weights = weightsOf(matrix);
    double kg = 1.0 - weights.kr - weights.kb;
    double crToR = 2.0 - 2.0 * weights.kr;
    double cbToB = 2.0 - 2.0 * weights.kb;
    double crToG = weights.kr * (2.0 - 2.0 * weights.kr) / kg;
    double cbToG = weights.kb * (2.0 - 2.0 * weights.kb) / kg;
    double yScale = 1.0;
    m_yOffset = 0;
    if (!fullRange) {
        crToR *= studioChromaScale;
        cbToB *= studioChromaScale;
        crToG *= studioChromaScale;
        cbToG *= studioChromaScale;
        yScale = studioLumaScale;
        m_yOffset = 16;
    }
    m_yScale128 = static_cast<int32_t>(yScale * 128 + 0.5);
    m_crToR = static_cast<int32_t>(crToR * 64 + 0.5);
    m_cbToB = static_cast<int32_t>(cbToB * 64 + 0.5);
    m_crToG = static_cast<int32_t>(crToG * 64 + 0.5);
    m_cbToG = static_cast<int32_t>(cbToG * 64 + 0.5);
    m_chromaBias = 128;
    m_matrix = matrix;
    m_fullRange = fullRange;

    for (int32_t sample = 0; sample < 256; ++sample) {
        // Luma is limited to 16..235 in both ranges.
        int32_t luma = std::clamp(sample, 16, 235) - m_yOffset;
        int32_t yv = static_cast<int32_t>(std::trunc(yScale * 256.0 * luma + 128.0)) >> 8;
        m_entries[sample] = lane(yv, 2) | lane(yv, 12) | lane(yv, 22);

        int32_t centred = std::clamp(sample - 128, -112, 112);
        m_lumaParts[sample] = static_cast<int16_t>(yv);
        m_redParts[sample] = static_cast<int16_t>(contribution(crToR, centred));
        m_greenPartsOfV[sample] = static_cast<int16_t>(contribution(-crToG, centred));
        m_blueParts[sample] = static_cast<int16_t>(contribution(cbToB, centred));
        m_greenPartsOfU[sample] = static_cast<int16_t>(contribution(-cbToG, centred));
        m_entries[256 + sample]
            = redGuard + lane(m_redParts[sample], 22) + greenGuard + lane(m_greenPartsOfV[sample], 12) + blueGuard;
        m_entries[512 + sample]
            = blueGuard + lane(m_blueParts[sample], 2) + greenGuard + lane(m_greenPartsOfU[sample], 12) + redGuard;
    }
    findLumaFormula(yScale);
}

// The multiplier is the scale at lumaShift fraction bits; the rounding that reproduces the
// entries' own rounding is searched near one half, every sample checked.
void ColorTable::findLumaFormula(double yScale)
{
    m_lumaFormula = false;
    int32_t multiplier = static_cast<int32_t>(std::lround(yScale * (1 << lumaShift)));
    if (multiplier > INT16_MAX)
        return;
    for (int32_t step = 0; step < 512 && !m_lumaFormula; ++step) {
        int32_t rounding = (1 << (lumaShift - 1)) + (step % 2 ? -(step + 1) / 2 : step / 2);
        bool matches = true;
        for (int32_t sample = 0; sample < 256 && matches; ++sample) {
            int32_t luma = std::clamp(sample, 16, 235) - m_yOffset;
            matches = ((luma * multiplier + rounding) >> lumaShift) == m_lumaParts[sample];
        }
        if (matches) {
            m_lumaFormula = true;
            m_lumaMultiplier = static_cast<int16_t>(multiplier);
            m_lumaRounding = static_cast<int16_t>(rounding);
        }
    }
}

uint32_t ColorTable::saturate(uint32_t sum)
{
    // From B to R: a lane that went negative borrowed from the lane above; one guard unit pays the
    // borrow back before that lane is looked at.
    for (int shift = 2; shift <= 22; shift += 10) {
        uint32_t guard = 1u << (shift + 8);
        uint32_t sign = guard << 1;
        uint32_t laneBits = 0x3FFu << shift;
        if (!(sum & guard))
            continue;
        if (sum & sign) {
            sum += guard;
            sum &= ~laneBits;
        } else {
            sum = (sum & ~laneBits) | (0xFFu << shift);
        }
    }
    return sum;
}

namespace {

uint32_t* targetRow(const PixelTarget& target, int32_t row)
{
    int32_t index = target.bottomUp ? static_cast<int32_t>(target.height) - 1 - row : row;
    return reinterpret_cast<uint32_t*>(target.pixels + static_cast<ptrdiff_t>(index) * target.rowBytes);
}

uint32_t applyAlpha(uint32_t colour, uint8_t alpha)
{
    if (!alpha)
        return 0;
    uint32_t r = std::min<uint32_t>((colour >> 16) & 0xFF, alpha);
    uint32_t g = std::min<uint32_t>((colour >> 8) & 0xFF, alpha);
    uint32_t b = std::min<uint32_t>(colour & 0xFF, alpha);
    return static_cast<uint32_t>(alpha) << 24 | r << 16 | g << 8 | b;
}

// The picture converters share one walk: rows in pairs over one chroma row, pixels in pairs
// over one chroma sample; chromaStep is 2 for interleaved (V, U) chroma.
template<bool withAlpha>
void convertPicture(const ColorTable& table, const YuvPicture& picture, const PixelTarget& target, int32_t chromaStep)
{
    for (int32_t row = 0; row < picture.height; ++row) {
        const uint8_t* y = picture.y + static_cast<ptrdiff_t>(row) * picture.lumaStride;
        const uint8_t* u = picture.u + static_cast<ptrdiff_t>(row / 2) * picture.chromaStride;
        const uint8_t* v = picture.v + static_cast<ptrdiff_t>(row / 2) * picture.chromaStride;
        const uint8_t* a = withAlpha ? picture.a + static_cast<ptrdiff_t>(row) * picture.alphaStride : nullptr;
        uint32_t* out = targetRow(target, row);
        int32_t column = 0;
        for (; column + 1 < picture.width; column += 2) {
            uint32_t chroma = table.chroma(*u, *v);
            u += chromaStep;
            v += chromaStep;
            uint32_t first = table.pixel(y[column], chroma);
            uint32_t second = table.pixel(y[column + 1], chroma);
            out[column] = withAlpha ? applyAlpha(first, a[column]) : first;
            out[column + 1] = withAlpha ? applyAlpha(second, a[column + 1]) : second;
        }
        // An odd last column takes the chroma sample of its pair.
        if (column < picture.width) {
            uint32_t colour = table.pixel(y[column], table.chroma(*u, *v));
            out[column] = withAlpha ? applyAlpha(colour, a[column]) : colour;
        }
    }
}

#if defined(__SSE2__)

// The chroma samples one pass of the vector converter takes (twice as many pixels of each row).
constexpr int32_t kChromaRun = 256;

// The luma parts of eight samples by the table's formula: limited to 16..235, less the offset,
// scaled in 32 bits and shifted down, as the table's entries hold them.
struct LumaFormula {
    explicit LumaFormula(const ColorTable& table)
        : low(_mm_set1_epi16(16))
        , high(_mm_set1_epi16(235))
        , offset(_mm_set1_epi16(table.lumaOffset()))
        , scale(_mm_set1_epi32(
              int32_t(uint32_t(uint16_t(table.lumaRounding())) << 16 | uint16_t(table.lumaMultiplier()))))
    {
    }
    __m128i parts(const uint8_t* samples) const
    {
        __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples)), _mm_setzero_si128());
        y = _mm_sub_epi16(_mm_min_epi16(_mm_max_epi16(y, low), high), offset);
        // Each sample beside a 1, so that one multiply-add gives sample x multiplier + rounding.
        __m128i one = _mm_set1_epi16(1);
        __m128i first = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(y, one), scale), ColorTable::lumaShift);
        __m128i second = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(y, one), scale), ColorTable::lumaShift);
        return _mm_packs_epi32(first, second);
    }
    __m128i low, high, offset, scale;
};

// Pixels [0, count) of one row, count a multiple of 8, from the luma parts of its samples and the
// chroma parts of the run: eight pixels at a time, each colour summed in 16 bits and limited to
// 0..255 by the pack, as the table's lanes saturate.
void convertRunSse2(const LumaFormula& formula, const uint8_t* samples, const int16_t* red, const int16_t* green,
    const int16_t* blue, uint32_t* out, int32_t count)
{
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
    for (int32_t k = 0; k < count; k += 8) {
        __m128i y = formula.parts(samples + k);
        // Four chroma samples, each for two pixels.
        __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(red + k / 2));
        __m128i g = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(green + k / 2));
        __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(blue + k / 2));
        r = _mm_add_epi16(y, _mm_unpacklo_epi16(r, r));
        g = _mm_add_epi16(y, _mm_unpacklo_epi16(g, g));
        b = _mm_add_epi16(y, _mm_unpacklo_epi16(b, b));
        __m128i blueGreen = _mm_unpacklo_epi8(_mm_packus_epi16(b, b), _mm_packus_epi16(g, g));
        __m128i redAlpha = _mm_unpacklo_epi8(_mm_packus_epi16(r, r), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_unpacklo_epi16(blueGreen, redAlpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 4), _mm_unpackhi_epi16(blueGreen, redAlpha));
    }
}

#if defined(GLIMT_CONVERTER_AVX2)
// The luma parts of sixteen samples by the table's formula, as LumaFormula gives them.
__attribute__((target("avx2"))) inline __m256i lumaPartsAvx2(const ColorTable& table, const uint8_t* samples)
{
    __m256i y = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples)));
    y = _mm256_sub_epi16(_mm256_min_epi16(_mm256_max_epi16(y, _mm256_set1_epi16(16)), _mm256_set1_epi16(235)),
        _mm256_set1_epi16(table.lumaOffset()));
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i scale
        = _mm256_set1_epi32(int32_t(uint32_t(uint16_t(table.lumaRounding())) << 16 | uint16_t(table.lumaMultiplier())));
    // Within each 128-bit lane the low and high halves pack back in order.
    __m256i first = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(y, one), scale), ColorTable::lumaShift);
    __m256i second = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(y, one), scale), ColorTable::lumaShift);
    return _mm256_packs_epi32(first, second);
}

// One colour of 32 pixels as bytes from the luma parts of pixels 0..15 and 16..31 and sixteen
// chroma parts: chroma samples 0..3 and 4..7 doubled for pixels 0..15 (one group per lane),
// 8..11 and 12..15 for pixels 16..31, so that the pack holds pixels 0..7 and 16..23 in its low
// lane and 8..15 and 24..31 in its high one.
__attribute__((target("avx2"))) inline __m256i colourAvx2(__m256i y0, __m256i y1, const int16_t* parts)
{
    __m256i c = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(parts)), _MM_SHUFFLE(3, 1, 2, 0));
    return _mm256_packus_epi16(_mm256_add_epi16(y0, _mm256_unpacklo_epi16(c, c)), _mm256_add_epi16(y1, _mm256_unpackhi_epi16(c, c)));
}

// Pixels [0, count) of one row, count a multiple of 32, as convertRunSse2 gives them: 32 pixels
// a step from sixteen chroma samples.
__attribute__((target("avx2"))) void convertRunAvx2(const ColorTable& table, const uint8_t* samples, const int16_t* red,
    const int16_t* green, const int16_t* blue, uint32_t* out, int32_t count)
{
    const __m256i opaque = _mm256_set1_epi8(static_cast<char>(0xFF));
    for (int32_t k = 0; k < count; k += 32) {
        __m256i y0 = lumaPartsAvx2(table, samples + k);
        __m256i y1 = lumaPartsAvx2(table, samples + k + 16);
        __m256i r = colourAvx2(y0, y1, red + k / 2);
        __m256i g = colourAvx2(y0, y1, green + k / 2);
        __m256i b = colourAvx2(y0, y1, blue + k / 2);
        __m256i blueGreenLow = _mm256_unpacklo_epi8(b, g), blueGreenHigh = _mm256_unpackhi_epi8(b, g);
        __m256i redAlphaLow = _mm256_unpacklo_epi8(r, opaque), redAlphaHigh = _mm256_unpackhi_epi8(r, opaque);
        __m256i p0 = _mm256_unpacklo_epi16(blueGreenLow, redAlphaLow); // pixels 0..3, 8..11
        __m256i p1 = _mm256_unpackhi_epi16(blueGreenLow, redAlphaLow); // 4..7, 12..15
        __m256i p2 = _mm256_unpacklo_epi16(blueGreenHigh, redAlphaHigh); // 16..19, 24..27
        __m256i p3 = _mm256_unpackhi_epi16(blueGreenHigh, redAlphaHigh); // 20..23, 28..31
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_permute2x128_si256(p0, p1, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k + 8), _mm256_permute2x128_si256(p0, p1, 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k + 16), _mm256_permute2x128_si256(p2, p3, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k + 24), _mm256_permute2x128_si256(p2, p3, 0x31));
    }
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool hasBytePermutes()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
        && __builtin_cpu_supports("avx512vbmi");
    return has;
}

// A table of 256 16-bit parts as the low and the high bytes of entries 0..63, 64..127, 128..191
// and 192..255, for the byte permutes.
struct ByteTable {
    alignas(64) uint8_t bytes[2][256];

    explicit ByteTable(const int16_t* parts)
    {
        for (int32_t k = 0; k < 256; ++k) {
            bytes[0][k] = uint8_t(uint16_t(parts[k]));
            bytes[1][k] = uint8_t(uint16_t(parts[k]) >> 8);
        }
    }
};

// The bytes of 64 entries of a 256-byte table: the permute of two vectors takes the low seven
// bits of each index, the index's top bit picks the upper half.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i lookUpBytes(const uint8_t* table, __m512i index)
{
    const __m512i* t = reinterpret_cast<const __m512i*>(table);
    __m512i lower = _mm512_permutex2var_epi8(_mm512_load_si512(t), index, _mm512_load_si512(t + 1));
    __m512i upper = _mm512_permutex2var_epi8(_mm512_load_si512(t + 2), index, _mm512_load_si512(t + 3));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), lower, upper);
}

// The 16-bit parts of 64 samples in order, as samples 0..31 (first) and 32..63 (second).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void lookUpParts(const ByteTable& table, __m512i index,
    __m512i& first, __m512i& second)
{
    __m512i low = lookUpBytes(table.bytes[0], index);
    __m512i high = lookUpBytes(table.bytes[1], index);
    // The interleaves hold samples 0..7, 16..23, 32..39, 48..55 and 8..15, 24..31, ...
    __m512i interleavedLow = _mm512_unpacklo_epi8(low, high);
    __m512i interleavedHigh = _mm512_unpackhi_epi8(low, high);
    first = _mm512_permutex2var_epi64(interleavedLow, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), interleavedHigh);
    second = _mm512_permutex2var_epi64(interleavedLow, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), interleavedHigh);
}

// The chroma parts of count samples (red, green as the sum of its two parts, blue), 64 at a time
// by byte permutes from the same tables.
struct ChromaByteTables {
    ByteTable red, greenOfV, greenOfU, blue;

    explicit ChromaByteTables(const ColorTable& table)
        : red(table.redParts())
        , greenOfV(table.greenPartsOfV())
        , greenOfU(table.greenPartsOfU())
        , blue(table.blueParts())
    {
    }
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void chromaPartsWide(const ChromaByteTables& tables, const uint8_t* u,
    const uint8_t* v, int32_t count, int16_t* red, int16_t* green, int16_t* blue)
{
    for (int32_t k = 0; k < count; k += 64) {
        __mmask64 lanes = count - k >= 64 ? ~__mmask64(0) : (__mmask64(1) << (count - k)) - 1;
        __m512i cu = _mm512_maskz_loadu_epi8(lanes, u + k);
        __m512i cv = _mm512_maskz_loadu_epi8(lanes, v + k);
        __mmask32 firstLanes = __mmask32(lanes);
        __mmask32 secondLanes = __mmask32(lanes >> 32);
        __m512i first, second, otherFirst, otherSecond;
        lookUpParts(tables.red, cv, first, second);
        _mm512_mask_storeu_epi16(red + k, firstLanes, first);
        _mm512_mask_storeu_epi16(red + k + 32, secondLanes, second);
        lookUpParts(tables.blue, cu, first, second);
        _mm512_mask_storeu_epi16(blue + k, firstLanes, first);
        _mm512_mask_storeu_epi16(blue + k + 32, secondLanes, second);
        lookUpParts(tables.greenOfV, cv, first, second);
        lookUpParts(tables.greenOfU, cu, otherFirst, otherSecond);
        _mm512_mask_storeu_epi16(green + k, firstLanes, _mm512_add_epi16(first, otherFirst));
        _mm512_mask_storeu_epi16(green + k + 32, secondLanes, _mm512_add_epi16(second, otherSecond));
    }
}
#endif

// Planar 4:2:0 without alpha, for a table with a luma formula: rows in pairs over one chroma
// row, in runs of kChromaRun chroma samples whose parts are looked up once for both rows (64 at
// a time by byte permutes of the same tables with wide vectors where the processor has them),
// 32 pixels a step with wide vectors, then eight; what is left of a row after the last whole group
// of eight pixels goes through the table's packed lanes. The same pixels as `convertPicture`,
// several times faster.
void convertPlanarVectors(const ColorTable& table, const YuvPicture& picture, const PixelTarget& target, bool wide)
{
    alignas(32) int16_t red[kChromaRun];
    alignas(32) int16_t green[kChromaRun];
    alignas(32) int16_t blue[kChromaRun];
    LumaFormula formula(table);
#if defined(GLIMT_CONVERTER_AVX2)
    std::optional<ChromaByteTables> byteTables;
    if (wide && hasBytePermutes())
        byteTables.emplace(table);
#endif
    for (int32_t row = 0; row < picture.height; row += 2) {
        const uint8_t* u = picture.u + static_cast<ptrdiff_t>(row / 2) * picture.chromaStride;
        const uint8_t* v = picture.v + static_cast<ptrdiff_t>(row / 2) * picture.chromaStride;
        int32_t rows = std::min(2, picture.height - row);
        int32_t vectorWidth = picture.width & ~7;
        for (int32_t start = 0; start < vectorWidth; start += 2 * kChromaRun) {
            int32_t count = std::min(2 * kChromaRun, vectorWidth - start);
            int32_t looked = 0;
#if defined(GLIMT_CONVERTER_AVX2)
            if (byteTables) {
                chromaPartsWide(*byteTables, u + start / 2, v + start / 2, count / 2, red, green, blue);
                looked = count / 2;
            }
#endif
            for (int32_t k = looked; k < count / 2; ++k) {
                uint8_t cu = u[start / 2 + k];
                uint8_t cv = v[start / 2 + k];
                red[k] = table.redParts()[cv];
                green[k] = static_cast<int16_t>(table.greenPartsOfV()[cv] + table.greenPartsOfU()[cu]);
                blue[k] = table.blueParts()[cu];
            }
            int32_t wideCount = wide ? count & ~31 : 0;
            for (int32_t pass = 0; pass < rows; ++pass) {
                const uint8_t* y = picture.y + static_cast<ptrdiff_t>(row + pass) * picture.lumaStride + start;
                uint32_t* out = targetRow(target, row + pass) + start;
#if defined(GLIMT_CONVERTER_AVX2)
                if (wideCount)
                    convertRunAvx2(table, y, red, green, blue, out, wideCount);
#endif
                convertRunSse2(formula, y + wideCount, red + wideCount / 2, green + wideCount / 2, blue + wideCount / 2,
                    out + wideCount, count - wideCount);
            }
        }
        for (int32_t pass = 0; pass < rows; ++pass) {
            const uint8_t* y = picture.y + static_cast<ptrdiff_t>(row + pass) * picture.lumaStride;
            uint32_t* out = targetRow(target, row + pass);
            for (int32_t column = vectorWidth; column < picture.width; ++column)
                out[column] = table.pixel(y[column], u[column / 2], v[column / 2]);
        }
    }
}

#endif

} // namespace

void convertYuv420ToArgb(const ColorTable& table, const YuvPicture& picture, const PixelTarget& target)
{
    convertYuv420ToArgb(table, picture, target, ConverterVectors::Widest);
}

void convertYuv420ToArgb(const ColorTable& table, const YuvPicture& picture, const PixelTarget& target, ConverterVectors vectors)
{
#if defined(__SSE2__)
    if (table.hasLumaFormula()) {
        bool wide = false;
#if defined(GLIMT_CONVERTER_AVX2)
        wide = vectors == ConverterVectors::Widest && hasAvx2();
#endif
        convertPlanarVectors(table, picture, target, wide);
        return;
    }
#endif
    (void)vectors;
    convertPicture<false>(table, picture, target, 1);
}

void convertYuva420ToArgb(const ColorTable& table, const YuvPicture& picture, const PixelTarget& target)
{
    convertPicture<true>(table, picture, target, 1);
}

void convertYuvInterleavedToArgb(const ColorTable& table, const YuvPicture& picture, const PixelTarget& target)
{
    convertPicture<false>(table, picture, target, 2);
}

uint32_t convertYuvPixelToArgb(const ColorTable& table, const YuvPicture& picture, int32_t x, int32_t y)
{
    const uint8_t* luma = picture.y + static_cast<ptrdiff_t>(y) * picture.lumaStride;
    ptrdiff_t chromaIndex = static_cast<ptrdiff_t>(y / 2) * picture.chromaStride + x / 2;
    return table.pixel(luma[x], picture.u[chromaIndex], picture.v[chromaIndex]);
}

void convertYuvRunToArgb(const ColorTable& table, const YuvPicture& picture, uint32_t* out, int32_t count, int32_t x,
    int32_t y)
{
    int32_t column = x >> 16;
    int32_t row = y >> 16;
    for (int32_t k = 0; k < count; ++k)
        out[k] = convertYuvPixelToArgb(table, picture, column + k, row);
}

uint16_t packPixel16(uint32_t argb, Pixel16Format format)
{
    uint32_t r = (argb >> 19) & 31;
    uint32_t g = (argb >> 11) & 31;
    uint32_t b = (argb >> 3) & 31;
    if (format == Pixel16Format::RGB555)
        return static_cast<uint16_t>(r << 10 | g << 5 | b);
    return static_cast<uint16_t>(r << 11 | g << 6 | b);
}

uint16_t convertYuvPixelTo16(const ColorTable& table, const YuvPicture& picture, int32_t x, int32_t y,
    Pixel16Format format)
{
    return packPixel16(convertYuvPixelToArgb(table, picture, x, y), format);
}

void convertYuvRunTo16(const ColorTable& table, const YuvPicture& picture, uint16_t* out, int32_t count, int32_t x,
    int32_t y, Pixel16Format format)
{
    int32_t column = x >> 16;
    int32_t row = y >> 16;
    for (int32_t k = 0; k < count; ++k)
        out[k] = convertYuvPixelTo16(table, picture, column + k, row, format);
}

void computeColourMatrix(uint32_t matrixType, bool fullRange, float out[9])
{
    MatrixWeights weights = weightsOf(static_cast<int32_t>(std::min<uint32_t>(matrixType, 4)));
    double kg = 1.0 - weights.kr - weights.kb;
    float ys = fullRange ? 1.0f : 1.1643835f;
    double cs = fullRange ? 1.0 : studioChromaScale;
    float cb = static_cast<float>((2.0 - 2.0 * weights.kb) * cs);
    float cr = static_cast<float>((2.0 - 2.0 * weights.kr) * cs);
    float gb = 0;
    float gr = 0;
    if (kg != 0) {
        gb = static_cast<float>(-weights.kb * cb / kg);
        gr = static_cast<float>(-weights.kr * cr / kg);
    }
    float a[9] = { ys, cb, 0, ys, gb, gr, ys, 0, cr };

    static const float primaries601[9] = { 0.4306f, 0.3415f, 0.1783f, 0.2220f, 0.7066f, 0.0713f, 0.0202f, 0.1296f,
        0.9391f };
    static const float primaries709[9] = { 0.4125f, 0.3576f, 0.1804f, 0.2127f, 0.7152f, 0.0722f, 0.0193f, 0.1192f,
        0.9503f };
    static const float primaries240M[9] = { 0.3936f, 0.3652f, 0.1916f, 0.2124f, 0.7010f, 0.0865f, 0.0187f, 0.1119f,
        0.9582f };
    static const float xyzToRgb[9] = { 3.2405f, -1.5371f, -0.4985f, -0.9683f, 1.8760f, 0.0416f, 0.0556f, -0.2040f,
        1.0572f };
    auto multiply = [&a](const float* p) {
        float product[9];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                product[i * 3 + j] = a[i * 3] * p[j] + a[i * 3 + 1] * p[3 + j] + a[i * 3 + 2] * p[6 + j];
        }
        std::copy(product, product + 9, a);
    };
    if (matrixType == 0)
        multiply(primaries601);
    else if (matrixType == 1)
        multiply(primaries709);
    else if (matrixType <= 3)
        multiply(primaries240M);
    multiply(xyzToRgb);
    std::copy(a, a + 9, out);
}

} // namespace glimt::video
