#include "render/software/BitmapSampler.h"

#include "bitmap/SBitmapCore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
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
// One bilinear sample as four 32-bit lanes (blue, green, red, alpha) from each row's pair of
// texels, read with one load a row: the left and right bytes are interleaved channel by
// channel so that one multiply-add weighs both by the row's weights (left in the low half of
// each 32-bit lane, right in the high half). The weights sum to 256, so a lane's sum is at
// most 256 x 255.
__m128i bilinearLanes(const uint32_t* top, const uint32_t* bottom, __m128i upperWeights, __m128i lowerWeights)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i upper = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top));
    __m128i lower = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom));
    upper = _mm_unpacklo_epi8(_mm_unpacklo_epi8(upper, _mm_srli_si128(upper, 4)), zero);
    lower = _mm_unpacklo_epi8(_mm_unpacklo_epi8(lower, _mm_srli_si128(lower, 4)), zero);
    __m128i sum = _mm_add_epi32(_mm_madd_epi16(upper, upperWeights), _mm_madd_epi16(lower, lowerWeights));
    return _mm_srli_epi32(sum, 8);
}

__m128i bilinearLanes(const uint32_t* top, const uint32_t* bottom, const BilinearWeights& w)
{
    return bilinearLanes(top, bottom, _mm_set1_epi32(static_cast<int>(w.topLeft | w.topRight << 16)),
        _mm_set1_epi32(static_cast<int>(w.bottomLeft | w.bottomRight << 16)));
}

// Two samples' lanes stored as two span pixels (every lane is below 256: the pack keeps it).
void storeSamplePair(SpanPixel* out, __m128i first, __m128i second)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(first, second));
}

// The weights of four samples along one bitmap row, the same weightsFor forms for each: each
// sample's upper pair (top left in the low half of its 32-bit lane, top right in the high
// half) and lower pair. positions holds the four 16.16 positions; down is fy, up 256 - fy.
void weightsOfFour(__m128i positions, __m128i up, __m128i down, __m128i& upper, __m128i& lower)
{
    const __m128i whole = _mm_set1_epi32(256);
    // Each lane's 16-bit factors times 16-bit factors (the high halves are zero).
    __m128i fx = _mm_and_si128(_mm_srli_epi32(positions, 8), _mm_set1_epi32(0xFF));
    __m128i left = _mm_sub_epi32(whole, fx);
    __m128i topLeft = _mm_srli_epi32(_mm_madd_epi16(left, up), 8);
    __m128i topRight = _mm_srli_epi32(_mm_madd_epi16(fx, up), 8);
    __m128i bottomLeft = _mm_srli_epi32(_mm_madd_epi16(left, down), 8);
    __m128i bottomRight = _mm_sub_epi32(_mm_sub_epi32(_mm_sub_epi32(whole, topLeft), topRight), bottomLeft);
    upper = _mm_or_si128(topLeft, _mm_slli_epi32(topRight, 16));
    lower = _mm_or_si128(bottomLeft, _mm_slli_epi32(bottomRight, 16));
}

#if defined(__x86_64__)
// 32-bit and 16-bit lanes of 256-bit and 512-bit vectors.
typedef uint32_t Dwords256 __attribute__((vector_size(32)));
typedef uint16_t Words256 __attribute__((vector_size(32)));
typedef uint32_t Dwords512 __attribute__((vector_size(64)));
typedef uint16_t Words512 __attribute__((vector_size(64)));

// Bilinear samples of one bitmap row pair, a sample a 32-bit lane, the same sums for 256-bit
// and 512-bit vectors (Dwords and Words are one width's lanes; inlined into each width's loop,
// the operations take that loop's instructions): tl, tr, bl and br hold the samples' upper
// left, upper right, lower left and lower right texels, positions their 16.16 columns, fy the
// row's fraction. A texel's blue and red go in the 16-bit halves of one lane (evens), its green
// and alpha in those of another (odds), so no lane is widened; a sample's weights, the ones
// weightsFor forms, go in both halves of its lane, found without a product past 16 bits:
// topLeft, ((256 - fx) (256 - fy)) >> 8, is 256 - fx - fy + ((fx fy) >> 8). They sum to 256, so
// each lane's weighted sum stays below 65536 and 16-bit products add without loss.
template <class Dwords, class Words>
[[gnu::always_inline]] inline void bilinearSums(const Dwords& tl, const Dwords& tr, const Dwords& bl,
    const Dwords& br, const Dwords& positions, uint16_t fy, Words& evens, Words& odds)
{
    const uint16_t up = static_cast<uint16_t>(256 - fy);
    Dwords fraction = (positions >> 8) & 0xFF;
    Words fx = reinterpret_cast<Words>(fraction | fraction << 16);
    Words left = 256 - fx;
    Words topRight = (fx * up) >> 8;
    Words bottomLeft = (left * fy) >> 8;
    Words topLeft = (left - fy) + ((fx * fy) >> 8);
    Words bottomRight = 256 - topLeft - topRight - bottomLeft;
    const uint32_t bytes = 0x00FF00FF;
    evens = (reinterpret_cast<Words>(tl & bytes) * topLeft + reinterpret_cast<Words>(tr & bytes) * topRight
                + reinterpret_cast<Words>(bl & bytes) * bottomLeft + reinterpret_cast<Words>(br & bytes) * bottomRight)
        >> 8;
    odds = (reinterpret_cast<Words>((tl >> 8) & bytes) * topLeft + reinterpret_cast<Words>((tr >> 8) & bytes) * topRight
               + reinterpret_cast<Words>((bl >> 8) & bytes) * bottomLeft
               + reinterpret_cast<Words>((br >> 8) & bytes) * bottomRight)
        >> 8;
}

// The left and right texels of four samples of one row, each pair read with one load.
__attribute__((target("avx2"))) inline void texelPairsOfFour(
    const uint32_t* row, const int32_t* columns, __m128i& left, __m128i& right)
{
    __m128 first = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + columns[0])));
    __m128 second = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + columns[2])));
    first = _mm_loadh_pi(first, reinterpret_cast<const __m64*>(row + columns[1]));
    second = _mm_loadh_pi(second, reinterpret_cast<const __m64*>(row + columns[3]));
    left = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    right = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
}

// The texels at eight offsets into a run of sixteen read as two vectors: a permute takes the
// low three bits of each offset, the offsets past 7 (bit 3, moved to the sign) come from the
// second vector.
__attribute__((target("avx2"))) inline __m256i pickOfSixteen(__m256i low, __m256i high, __m256i offsets)
{
    __m256 past7 = _mm256_castsi256_ps(_mm256_slli_epi32(offsets, 28));
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(low, offsets)),
        _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(high, offsets)), past7));
}

// Samples along one inner bitmap row, eight a step, every one of the n inside the columns
// (its right neighbour too): the same sums as bilinearLanes. When eight samples' texels lie
// within a run of 8 or 16 of the row (enlarged, or shrunk by less than 2), each row reads the
// run whole and permutes the texels out of it; otherwise each sample's pair is read on its
// own. The lanes hold samples 0, 1, 4, 5, 2, 3, 6, 7, so that interleaving the evens and odds
// of each 128-bit half gives samples 0 to 3, then 4 to 7. Gives how many it sampled.
__attribute__((target("avx2"))) int32_t bilinearRowWide(const uint32_t* top, const uint32_t* bottom, int32_t width,
    uint32_t start, int32_t step, uint32_t fy, int32_t n, SpanPixel* out)
{
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i eightSteps = _mm256_set1_epi32(static_cast<int>(8 * static_cast<uint32_t>(step)));
    __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(start)),
        _mm256_mullo_epi32(_mm256_set1_epi32(step), _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7)));
    // How many texels from the lowest column the eight samples' pairs reach.
    int64_t reach = ((7 * std::abs(int64_t(step))) >> 16) + 3;
    int32_t run = reach <= 8 ? 8 : reach <= 16 ? 16 : 0;
    int32_t i = 0;
    for (; i + 8 <= n; i += 8, positions = _mm256_add_epi32(positions, eightSteps)) {
        __m256i columns = _mm256_srai_epi32(positions, 16);
        // Samples 0 and 7 lie in lanes 0 and 7.
        int32_t lowest = step >= 0 ? _mm256_cvtsi256_si32(columns) : _mm256_extract_epi32(columns, 7);
        __m256i tl, tr, bl, br;
        if (run && lowest + run <= width) {
            __m256i offsets = _mm256_sub_epi32(columns, _mm256_set1_epi32(lowest));
            __m256i nextOffsets = _mm256_add_epi32(offsets, one);
            const __m256i* upper = reinterpret_cast<const __m256i*>(top + lowest);
            const __m256i* lower = reinterpret_cast<const __m256i*>(bottom + lowest);
            if (run == 8) {
                __m256i upperRun = _mm256_loadu_si256(upper), lowerRun = _mm256_loadu_si256(lower);
                tl = _mm256_permutevar8x32_epi32(upperRun, offsets);
                tr = _mm256_permutevar8x32_epi32(upperRun, nextOffsets);
                bl = _mm256_permutevar8x32_epi32(lowerRun, offsets);
                br = _mm256_permutevar8x32_epi32(lowerRun, nextOffsets);
            } else {
                __m256i upperLow = _mm256_loadu_si256(upper), upperHigh = _mm256_loadu_si256(upper + 1);
                __m256i lowerLow = _mm256_loadu_si256(lower), lowerHigh = _mm256_loadu_si256(lower + 1);
                tl = pickOfSixteen(upperLow, upperHigh, offsets);
                tr = pickOfSixteen(upperLow, upperHigh, nextOffsets);
                bl = pickOfSixteen(lowerLow, lowerHigh, offsets);
                br = pickOfSixteen(lowerLow, lowerHigh, nextOffsets);
            }
        } else {
            alignas(32) int32_t at[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(at), columns);
            __m128i firstLeft, firstRight, lastLeft, lastRight;
            texelPairsOfFour(top, at, firstLeft, firstRight);
            texelPairsOfFour(top, at + 4, lastLeft, lastRight);
            tl = _mm256_inserti128_si256(_mm256_castsi128_si256(firstLeft), lastLeft, 1);
            tr = _mm256_inserti128_si256(_mm256_castsi128_si256(firstRight), lastRight, 1);
            texelPairsOfFour(bottom, at, firstLeft, firstRight);
            texelPairsOfFour(bottom, at + 4, lastLeft, lastRight);
            bl = _mm256_inserti128_si256(_mm256_castsi128_si256(firstLeft), lastLeft, 1);
            br = _mm256_inserti128_si256(_mm256_castsi128_si256(firstRight), lastRight, 1);
        }
        Words256 evens, odds;
        bilinearSums(reinterpret_cast<Dwords256>(tl), reinterpret_cast<Dwords256>(tr), reinterpret_cast<Dwords256>(bl),
            reinterpret_cast<Dwords256>(br), reinterpret_cast<Dwords256>(positions), static_cast<uint16_t>(fy), evens,
            odds);
        __m256i e = reinterpret_cast<__m256i>(evens), o = reinterpret_cast<__m256i>(odds);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_unpacklo_epi16(e, o));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 4), _mm256_unpackhi_epi16(e, o));
    }
    return i;
}

// Sixteen texels from row, those at available or past it (outside the row) left out unread
// (as zero).
__attribute__((target("avx512f,avx512bw"))) inline __m512i loadSixteen(const uint32_t* row, int32_t available)
{
    if (available >= 16)
        return _mm512_loadu_si512(row);
    __mmask16 inside = available <= 0 ? 0 : static_cast<__mmask16>((1u << available) - 1);
    return _mm512_maskz_loadu_epi32(inside, row);
}

// The texels at offsets and at nextOffsets (their right neighbours) into the run of texels
// from column lowest of the upper and the lower row, read whole up to the row's end (every
// texel asked for lies inside it): one vector of 16 texels, or up to four pairs of vectors of
// 32, each permute taking the low five bits of the offsets and keeping the texels of the
// offsets whose pair it reads.
__attribute__((target("avx512f,avx512bw"))) inline void pickFromRun(const uint32_t* top, const uint32_t* bottom,
    int32_t lowest, int32_t available, int32_t pairs, __m512i offsets, __m512i nextOffsets, __m512i& tl, __m512i& tr,
    __m512i& bl, __m512i& br)
{
    top += lowest;
    bottom += lowest;
    if (!pairs) {
        __m512i upper = loadSixteen(top, available), lower = loadSixteen(bottom, available);
        tl = _mm512_permutexvar_epi32(offsets, upper);
        tr = _mm512_permutexvar_epi32(nextOffsets, upper);
        bl = _mm512_permutexvar_epi32(offsets, lower);
        br = _mm512_permutexvar_epi32(nextOffsets, lower);
        return;
    }
    // Each permute writes the texels of the offsets its pair of vectors holds over those
    // offsets, in place: the offsets of later pairs are left for their own permutes, and the
    // permute reads only the low five bits of each.
    tl = bl = offsets;
    tr = br = nextOffsets;
    __m512i pairOf = _mm512_srli_epi32(offsets, 5), nextPairOf = _mm512_srli_epi32(nextOffsets, 5);
    for (int32_t pair = 0; pair < pairs; ++pair, top += 32, bottom += 32, available -= 32) {
        __mmask16 here = _mm512_cmpeq_epi32_mask(pairOf, _mm512_set1_epi32(pair));
        __mmask16 nextHere = _mm512_cmpeq_epi32_mask(nextPairOf, _mm512_set1_epi32(pair));
        __m512i upperLow = loadSixteen(top, available), upperHigh = loadSixteen(top + 16, available - 16);
        __m512i lowerLow = loadSixteen(bottom, available), lowerHigh = loadSixteen(bottom + 16, available - 16);
        tl = _mm512_mask2_permutex2var_epi32(upperLow, tl, here, upperHigh);
        tr = _mm512_mask2_permutex2var_epi32(upperLow, tr, nextHere, upperHigh);
        bl = _mm512_mask2_permutex2var_epi32(lowerLow, bl, here, lowerHigh);
        br = _mm512_mask2_permutex2var_epi32(lowerLow, br, nextHere, lowerHigh);
    }
}

// Samples along one inner bitmap row, sixteen a step, when sixteen samples' texels lie within
// a run of at most 128 of the row (read whole, the texels permuted out of it): the same sums
// as bilinearRowWide. Gives how many it sampled; the rest go through bilinearRowWide.
__attribute__((target("avx512f,avx512bw"))) int32_t bilinearRowWidest(const uint32_t* top, const uint32_t* bottom,
    int32_t width, uint32_t start, int32_t step, uint32_t fy, int32_t n, SpanPixel* out)
{
    // How many texels from the lowest column the sixteen samples' pairs reach: read as one
    // vector of 16, or as pairs of vectors of 32.
    int64_t reach = ((15 * std::abs(int64_t(step))) >> 16) + 3;
    if (reach > 128)
        return 0;
    const int32_t pairs = reach <= 16 ? 0 : static_cast<int32_t>((reach + 31) / 32);
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i sixteenSteps = _mm512_set1_epi32(static_cast<int>(16 * static_cast<uint32_t>(step)));
    // The lanes hold samples 0, 1, 8, 9, 2, 3, 10, 11, ..., so that interleaving the evens and
    // odds of each 128-bit quarter gives samples 0 to 7, then 8 to 15.
    __m512i positions = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(start)),
        _mm512_mullo_epi32(_mm512_set1_epi32(step),
            _mm512_setr_epi32(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15)));
    int32_t i = 0;
    for (; i + 16 <= n; i += 16, positions = _mm512_add_epi32(positions, sixteenSteps)) {
        __m512i columns = _mm512_srai_epi32(positions, 16);
        // Samples 0 and 15 lie in lanes 0 and 15.
        int32_t lowest = step >= 0 ? _mm_cvtsi128_si32(_mm512_castsi512_si128(columns))
                                   : _mm_extract_epi32(_mm512_extracti32x4_epi32(columns, 3), 3);
        __m512i offsets = _mm512_sub_epi32(columns, _mm512_set1_epi32(lowest));
        __m512i nextOffsets = _mm512_add_epi32(offsets, one);
        __m512i tl, tr, bl, br;
        pickFromRun(top, bottom, lowest, width - lowest, pairs, offsets, nextOffsets, tl, tr, bl, br);
        Words512 evens, odds;
        bilinearSums(reinterpret_cast<Dwords512>(tl), reinterpret_cast<Dwords512>(tr), reinterpret_cast<Dwords512>(bl),
            reinterpret_cast<Dwords512>(br), reinterpret_cast<Dwords512>(positions), static_cast<uint16_t>(fy), evens,
            odds);
        __m512i e = reinterpret_cast<__m512i>(evens), o = reinterpret_cast<__m512i>(odds);
        _mm512_storeu_si512(out + i, _mm512_unpacklo_epi16(e, o));
        _mm512_storeu_si512(out + i + 8, _mm512_unpackhi_epi16(e, o));
    }
    return i;
}

#endif

SpanPixel blendTexelPairs(const uint32_t* top, const uint32_t* bottom, const BilinearWeights& w)
{
    __m128i lanes = bilinearLanes(top, bottom, w);
    SpanPixel result;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&result), _mm_packs_epi32(lanes, lanes));
    return result;
}
#else
// Two lanes per 32-bit word: a lane's weighted sum is at most 256 x 255 and stays in its 16 bits.
SpanPixel blendTexelPairs(const uint32_t* top, const uint32_t* bottom, const BilinearWeights& w)
{
    auto mix = [&](uint32_t mask, int shift) {
        return ((w.topLeft * ((top[0] >> shift) & mask) + w.topRight * ((top[1] >> shift) & mask)
                    + w.bottomLeft * ((bottom[0] >> shift) & mask) + w.bottomRight * ((bottom[1] >> shift) & mask))
                   >> 8)
            & mask;
    };
    uint32_t blueRed = mix(0x00FF00FF, 0);
    uint32_t greenAlpha = mix(0x00FF00FF, 8);
    return { static_cast<uint16_t>(blueRed & 0xFF), static_cast<uint16_t>(greenAlpha & 0xFF),
        static_cast<uint16_t>(blueRed >> 16), static_cast<uint16_t>(greenAlpha >> 16) };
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

bool BitmapSampler::givesBytes() const
{
    return m_bits && m_format == bitmap::kBitmapFormat32;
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

namespace {

// Of n positions from u stepping du, the first and the end of those at or above 0 and below
// limit (they move in a straight line, so those form one run).
std::pair<int32_t, int32_t> runWithin(int64_t u, int64_t du, int32_t n, int64_t limit)
{
    if (limit <= 0)
        return { 0, 0 };
    // Both ends inside: every position between them is, without a division.
    int64_t last = u + du * (n - 1);
    if (u >= 0 && u < limit && last >= 0 && last < limit)
        return { 0, n };
    if (du == 0)
        return u >= 0 && u < limit ? std::pair { 0, n } : std::pair { 0, 0 };
    int64_t first, end;
    if (du > 0) {
        first = u >= 0 ? 0 : (-u + du - 1) / du;
        end = u >= limit ? 0 : (limit - u + du - 1) / du;
    } else {
        first = u < limit ? 0 : (u - limit) / -du + 1;
        end = u < 0 ? 0 : u / -du + 1;
    }
    end = std::min<int64_t>(end, n);
    first = std::min(first, end);
    return { static_cast<int32_t>(first), static_cast<int32_t>(end) };
}

} // namespace

void BitmapSampler::bilinearSpan32(int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n, SpanPixel* out) const
{
    uint32_t innerRows = static_cast<uint32_t>(m_rowLimit - 1);
    int32_t upperRow = static_cast<int32_t>(v) >> 16;
    if (dv != 0 || static_cast<uint32_t>(upperRow) >= innerRows) {
        bilinearSamples(u, v, du, dv, 0, n, out);
        return;
    }
    // Along one inner bitmap row: the samples whose right neighbours need no wrapping or
    // clamping either go through vectors with the rows resolved once, the ones before and
    // after them the general way.
    auto [first, end] = runWithin(u, du, n, int64_t(m_columnLimit - 1) << 16);
    if (first > 0)
        bilinearSamples(u, v, du, dv, 0, first, out);
    int32_t i = first;
#if defined(__SSE2__)
    const uint32_t* top = reinterpret_cast<const uint32_t*>(m_bits + m_rowBytes * upperRow);
    const uint32_t* bottom = reinterpret_cast<const uint32_t*>(m_bits + m_rowBytes * (upperRow + 1));
    int32_t fy = static_cast<int32_t>((static_cast<uint32_t>(v) >> 8) & 0xFF);
    uint32_t step = static_cast<uint32_t>(du);
#if defined(__x86_64__)
    // Sixteen samples a step where the processor has 512-bit vectors, eight where it has
    // 256-bit ones.
    if (end - i >= 16 && m_vectors == Vectors::Widest && hasWidestVectors())
        i += bilinearRowWidest(top, bottom, m_width, static_cast<uint32_t>(u + du * i), static_cast<int32_t>(du),
            static_cast<uint32_t>(fy), end - i, out + i);
    if (end - i >= 8 && m_vectors != Vectors::Sse2 && hasWideVectors())
        i += bilinearRowWide(top, bottom, m_width, static_cast<uint32_t>(u + du * i), static_cast<int32_t>(du),
            static_cast<uint32_t>(fy), end - i, out + i);
#endif
    // Four a step, their weights formed together as weightsFor forms each.
    const __m128i down = _mm_set1_epi32(fy);
    const __m128i up = _mm_set1_epi32(256 - fy);
    const __m128i fourSteps = _mm_set1_epi32(static_cast<int>(4 * step));
    uint32_t next = static_cast<uint32_t>(u + du * i);
    __m128i positions = _mm_set_epi32(static_cast<int>(next + 3 * step), static_cast<int>(next + 2 * step),
        static_cast<int>(next + step), static_cast<int>(next));
    for (; i + 4 <= end; i += 4, positions = _mm_add_epi32(positions, fourSteps)) {
        alignas(16) int32_t columns[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(columns), _mm_srai_epi32(positions, 16));
        __m128i upper, lower;
        weightsOfFour(positions, up, down, upper, lower);
        storeSamplePair(out + i,
            bilinearLanes(top + columns[0], bottom + columns[0], _mm_shuffle_epi32(upper, 0x00),
                _mm_shuffle_epi32(lower, 0x00)),
            bilinearLanes(top + columns[1], bottom + columns[1], _mm_shuffle_epi32(upper, 0x55),
                _mm_shuffle_epi32(lower, 0x55)));
        storeSamplePair(out + i + 2,
            bilinearLanes(top + columns[2], bottom + columns[2], _mm_shuffle_epi32(upper, 0xAA),
                _mm_shuffle_epi32(lower, 0xAA)),
            bilinearLanes(top + columns[3], bottom + columns[3], _mm_shuffle_epi32(upper, 0xFF),
                _mm_shuffle_epi32(lower, 0xFF)));
    }
#endif
    bilinearSamples(u, v, du, dv, i, n, out);
}

void BitmapSampler::bilinearSamples(
    int64_t u, int64_t v, int64_t du, int64_t dv, int32_t from, int32_t to, SpanPixel* out) const
{
    // Interior samples, whose right and lower neighbours need no wrapping or clamping, read
    // each row's pair of texels at once; the rest resolve each texel's column and row.
    uint32_t innerColumns = static_cast<uint32_t>(m_columnLimit - 1);
    uint32_t innerRows = static_cast<uint32_t>(m_rowLimit - 1);
    u += du * from;
    v += dv * from;
    for (int32_t i = from; i < to; ++i, u += du, v += dv) {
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
        const uint32_t top[2] = { argbAt(left, upper), argbAt(right, upper) };
        const uint32_t bottom[2] = { argbAt(left, lower), argbAt(right, lower) };
        out[i] = blendTexelPairs(top, bottom, w);
    }
}

} // namespace glimt::render
