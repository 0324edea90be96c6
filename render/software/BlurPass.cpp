#include "render/software/BlurPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace glimt::render {

namespace {

int32_t log2IfPowerOfTwo(uint32_t value)
{
    if (value < 2 || (value & (value - 1)))
        return 0;
    int32_t shift = 0;
    while ((1u << shift) != value)
        ++shift;
    return shift;
}

// A premultiplied pixel spread into four 16-bit lanes of one 64-bit word (blue, red, green,
// alpha from the bottom), so that one multiply-add serves all four channel sums. Every lane
// sum stays below 65536, so the lanes never carry into each other.
uint64_t spreadPixel(uint32_t pixel)
{
    return uint64_t(pixel & 0x00FF00FFu) | uint64_t(pixel & 0xFF00FF00u) << 24;
}

uint32_t pixelMean(uint64_t sums, const BlurPass& pass)
{
    uint32_t alpha = uint32_t(sums >> 48);
    if (alpha == 0)
        return 0;
    uint32_t blue = uint32_t(sums) & 0xFFFF, red = uint32_t(sums >> 16) & 0xFFFF;
    uint32_t green = uint32_t(sums >> 32) & 0xFFFF;
    if (pass.totalShift) {
        int32_t t = pass.totalShift;
        return (alpha >> t) << 24 | (red >> t) << 16 | (green >> t) << 8 | (blue >> t);
    }
    uint32_t k = pass.reciprocal24;
    return ((alpha * k) & 0xFF000000u) | (((red * k) >> 8) & 0x00FF0000u) | (((green * k) >> 16) & 0x0000FF00u)
        | ((blue * k) >> 24);
}

uint32_t byteMean(uint32_t sum, const BlurPass& pass)
{
    if (pass.totalShift)
        return sum >> pass.totalShift;
    return (sum * pass.reciprocal24) >> 24;
}

// One sliding-window pass over a row of n values: each output is the sum of the window
// around it, the row's end values repeated beyond its ends. Sums are linear in the values,
// so the lanes of a spread pixel are carried through unsigned wrap-around exactly.
template <typename Sum, typename Load, typename Store>
void boxPass(const BlurPass& pass, int32_t n, Load load, Store store)
{
    Sum sub = Sum(1) << pass.subShift;
    Sum f = Sum(uint32_t(pass.endWeight));
    Sum complement = Sum(uint32_t(pass.complement));
    int32_t r = pass.radius;
    Sum first = load(0);
    Sum window = first * Sum(uint32_t(pass.initialWeight));
    for (int32_t k = 1; k < r; ++k)
        window += (load(k) - first) * sub;
    int32_t out = 0;
    for (int32_t k = 0; k < r; ++k) {
        Sum entering = load(r + k);
        store(out++, window - first * complement + entering * f);
        window += (entering - first) * sub;
    }
    for (int32_t i = 0; i < pass.middleCount; ++i) {
        Sum leaving = load(i), entering = load(i + 2 * r);
        store(out++, window - leaving * complement + entering * f);
        window += (entering - leaving) * sub;
    }
    Sum last = load(n - 1);
    for (int32_t i = pass.middleCount; out < n; ++i) {
        Sum leaving = load(i);
        store(out++, window - leaving * complement + last * f);
        window += (last - leaving) * sub;
    }
}

// The quality passes over each row, the intermediate ones into two row buffers, the last
// into a block of rows written out as destination columns. Unit is the type of one value (a
// pixel word or a byte).
template <typename Unit, typename Sum, typename Spread, typename Mean>
void axisPasses(const uint8_t* source, ptrdiff_t sourceStride, uint8_t* destination, ptrdiff_t destinationStride,
    int32_t n, int32_t rows, int32_t quality, double blur, Spread spread, Mean mean)
{
    if (n <= 0 || rows <= 0)
        return;
    BlurPass pass;
    if (!computeBlurPass(n, blur, pass)) {
        for (int32_t j = 0; j < rows; ++j) {
            const uint8_t* row = source + j * sourceStride;
            for (int32_t i = 0; i < n; ++i)
                std::memcpy(destination + ptrdiff_t(j) * ptrdiff_t(sizeof(Unit)) + i * destinationStride,
                    row + ptrdiff_t(i) * ptrdiff_t(sizeof(Unit)), sizeof(Unit));
        }
        return;
    }
    if (quality < 1)
        return;
    // Rows are blurred a block at a time into a block of rows, which is then written out as
    // columns: each destination row then takes kBlock neighbouring units at once rather than
    // one unit per cache line.
    constexpr int32_t kBlock = 8;
    std::unique_ptr<Unit[]> buffers(new (std::nothrow) Unit[size_t(n) * (2 + kBlock)]);
    if (!buffers)
        return;
    Unit* buffer[2] = { buffers.get(), buffers.get() + n };
    Unit* block = buffers.get() + 2 * size_t(n);
    for (int32_t first = 0; first < rows; first += kBlock) {
        int32_t count = std::min(kBlock, rows - first);
        for (int32_t b = 0; b < count; ++b) {
            const uint8_t* from = source + ptrdiff_t(first + b) * sourceStride;
            for (int32_t k = 0; k < quality; ++k) {
                auto load = [&](int32_t i) {
                    Unit value;
                    std::memcpy(&value, from + ptrdiff_t(i) * ptrdiff_t(sizeof(Unit)), sizeof(Unit));
                    return spread(value);
                };
                Unit* into = k + 1 == quality ? block + size_t(b) * size_t(n) : buffer[k & 1];
                boxPass<Sum>(pass, n, load, [&](int32_t i, Sum sums) { into[i] = mean(sums, pass); });
                from = reinterpret_cast<const uint8_t*>(into);
            }
        }
        uint8_t* columns = destination + ptrdiff_t(first) * ptrdiff_t(sizeof(Unit));
        for (int32_t i = 0; i < n; ++i) {
            uint8_t* out = columns + i * destinationStride;
            for (int32_t b = 0; b < count; ++b)
                std::memcpy(out + ptrdiff_t(b) * ptrdiff_t(sizeof(Unit)), &block[size_t(b) * size_t(n) + size_t(i)],
                    sizeof(Unit));
        }
    }
}

#if defined(__x86_64__)
// Four rows at once through 256-bit vectors: a column of the four rows' pixels is sixteen
// 16-bit lanes (each pixel's blue, green, red and alpha), carried through the same window
// sums as the single row; every lane's sum stays below 65536, so arithmetic modulo 2^16 gives
// the exact sums, and the division takes the 32-bit products the single row takes.
constexpr int32_t kBlurQuadRows = 4;

bool blurHasWideVectors()
{
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}

__attribute__((target("avx2"))) inline __m256i blurLoadColumn(const uint8_t* column)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(column)));
}

// The sixteen means of a column of sums, each as pixelMean (four pixels: kPixels) or byteMean
// (sixteen bytes) gives it.
template <bool kPixels>
__attribute__((target("avx2"))) inline __m128i blurColumnMean(__m256i sums, const BlurPass& pass, __m256i reciprocal)
{
    __m256i means;
    if (pass.totalShift) {
        means = _mm256_srl_epi16(sums, _mm_cvtsi32_si128(pass.totalShift));
    } else {
        __m256i low = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(sums));
        __m256i high = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(sums, 1));
        low = _mm256_srli_epi32(_mm256_mullo_epi32(low, reciprocal), 24);
        high = _mm256_srli_epi32(_mm256_mullo_epi32(high, reciprocal), 24);
        // packus works within each 128-bit half: put the halves back in order.
        means = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
    }
    if constexpr (kPixels) {
        // A pixel whose alpha sum is 0 is transparent black.
        __m256i alphas = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sums, 0xFF), 0xFF);
        means = _mm256_andnot_si256(_mm256_cmpeq_epi16(alphas, _mm256_setzero_si256()), means);
    }
    return _mm_packus_epi16(_mm256_castsi256_si128(means), _mm256_extracti128_si256(means, 1));
}

// A window's output: the window less the leaving pixel's missing part, plus the entering
// pixel's end weight.
__attribute__((target("avx2"))) inline __m256i blurQuadOutput(
    __m256i window, __m256i leaving, __m256i entering, __m256i complement, __m256i f)
{
    return _mm256_add_epi16(
        _mm256_sub_epi16(window, _mm256_mullo_epi16(leaving, complement)), _mm256_mullo_epi16(entering, f));
}

// The window moved on by one pixel (whole weights are sub = 2^subShift).
__attribute__((target("avx2"))) inline __m256i blurQuadSlide(
    __m256i window, __m256i leaving, __m256i entering, __m128i subShift)
{
    return _mm256_add_epi16(window, _mm256_sll_epi16(_mm256_sub_epi16(entering, leaving), subShift));
}

template <bool kPixels>
__attribute__((target("avx2"))) inline void blurQuadStore(
    uint8_t* into, ptrdiff_t intoStride, int32_t i, __m256i sums, const BlurPass& pass, __m256i reciprocal)
{
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(into + ptrdiff_t(i) * intoStride), blurColumnMean<kPixels>(sums, pass, reciprocal));
}

// One window pass over n columns of 16 bytes (four pixels of four rows, or bytes of sixteen
// rows, from `from`), each output column stored at into + i x intoStride: boxPass's steps on
// all the rows at once.
template <bool kPixels>
__attribute__((target("avx2"))) void blurQuadPass(
    const BlurPass& pass, int32_t n, const uint8_t* from, uint8_t* into, ptrdiff_t intoStride)
{
    const __m128i subShift = _mm_cvtsi32_si128(pass.subShift);
    const __m256i f = _mm256_set1_epi16(int16_t(pass.endWeight));
    const __m256i complement = _mm256_set1_epi16(int16_t(pass.complement));
    const __m256i reciprocal = _mm256_set1_epi32(int32_t(pass.reciprocal24));
    const int32_t r = pass.radius;
    const __m256i first = blurLoadColumn(from);
    __m256i window = _mm256_mullo_epi16(first, _mm256_set1_epi16(int16_t(pass.initialWeight)));
    for (int32_t k = 1; k < r; ++k)
        window = blurQuadSlide(window, first, blurLoadColumn(from + ptrdiff_t(k) * 16), subShift);
    int32_t out = 0;
    for (int32_t k = 0; k < r; ++k) {
        __m256i entering = blurLoadColumn(from + ptrdiff_t(r + k) * 16);
        blurQuadStore<kPixels>(
            into, intoStride, out++, blurQuadOutput(window, first, entering, complement, f), pass, reciprocal);
        window = blurQuadSlide(window, first, entering, subShift);
    }
    for (int32_t i = 0; i < pass.middleCount; ++i) {
        __m256i leaving = blurLoadColumn(from + ptrdiff_t(i) * 16);
        __m256i entering = blurLoadColumn(from + ptrdiff_t(i + 2 * r) * 16);
        blurQuadStore<kPixels>(
            into, intoStride, out++, blurQuadOutput(window, leaving, entering, complement, f), pass, reciprocal);
        window = blurQuadSlide(window, leaving, entering, subShift);
    }
    const __m256i last = blurLoadColumn(from + ptrdiff_t(n - 1) * 16);
    for (int32_t i = pass.middleCount; out < n; ++i) {
        __m256i leaving = blurLoadColumn(from + ptrdiff_t(i) * 16);
        blurQuadStore<kPixels>(
            into, intoStride, out++, blurQuadOutput(window, leaving, last, complement, f), pass, reciprocal);
        window = blurQuadSlide(window, leaving, last, subShift);
    }
}

// The quality passes over rows 0 to quads x 4 - 1, four at a time: the four rows are first
// laid side by side (a column of four pixels every 16 bytes), the intermediate passes go
// between two such buffers, and the last pass writes each column of four into a block that
// holds the columns of up to four such groups (64 bytes each), copied out when full: each
// destination row then takes sixteen neighbouring pixels, a whole cache line, at once.
constexpr int32_t kBlurQuadsABlock = 4;

__attribute__((target("avx2"))) bool blurQuads(const BlurPass& pass, const uint8_t* source, ptrdiff_t sourceStride,
    uint8_t* destination, ptrdiff_t destinationStride, int32_t n, int32_t quads, int32_t quality)
{
    constexpr ptrdiff_t kBlockStride = 16 * kBlurQuadsABlock;
    std::unique_ptr<uint8_t[]> buffers(new (std::nothrow) uint8_t[size_t(n) * (16 * 3 + kBlockStride)]);
    if (!buffers)
        return false;
    uint8_t* sideBySide = buffers.get();
    uint8_t* buffer[2] = { sideBySide + size_t(n) * 16, sideBySide + size_t(n) * 32 };
    uint8_t* block = sideBySide + size_t(n) * 48;
    for (int32_t q = 0; q < quads; ++q) {
        const uint8_t* rows[kBlurQuadRows];
        for (int32_t j = 0; j < kBlurQuadRows; ++j)
            rows[j] = source + (ptrdiff_t(q) * kBlurQuadRows + j) * sourceStride;
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + ptrdiff_t(i) * 4));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[1] + ptrdiff_t(i) * 4));
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2] + ptrdiff_t(i) * 4));
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[3] + ptrdiff_t(i) * 4));
            __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
            __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
            uint8_t* at = sideBySide + ptrdiff_t(i) * 16;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi64(ab0, cd0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), _mm_unpackhi_epi64(ab0, cd0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 32), _mm_unpacklo_epi64(ab1, cd1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 48), _mm_unpackhi_epi64(ab1, cd1));
        }
        for (; i < n; ++i) {
            for (int32_t j = 0; j < kBlurQuadRows; ++j)
                std::memcpy(sideBySide + ptrdiff_t(i) * 16 + j * 4, rows[j] + ptrdiff_t(i) * 4, 4);
        }
        const uint8_t* from = sideBySide;
        int32_t inBlock = q % kBlurQuadsABlock;
        for (int32_t k = 0; k < quality; ++k) {
            bool lastPass = k + 1 == quality;
            uint8_t* into = lastPass ? block + ptrdiff_t(inBlock) * 16 : buffer[k & 1];
            blurQuadPass<true>(pass, n, from, into, lastPass ? kBlockStride : 16);
            from = into;
        }
        if (inBlock + 1 == kBlurQuadsABlock || q + 1 == quads) {
            int32_t firstQuad = q - inBlock;
            size_t bytes = size_t(inBlock + 1) * 16;
            uint8_t* columns = destination + ptrdiff_t(firstQuad) * kBlurQuadRows * 4;
            for (int32_t i = 0; i < n; ++i)
                std::memcpy(columns + ptrdiff_t(i) * destinationStride, block + ptrdiff_t(i) * kBlockStride, bytes);
        }
    }
    return true;
}

// The byte passes over rows 0 to groups x 16 - 1, sixteen at a time, as blurQuads does for
// pixels: a column of sixteen rows' bytes every 16 bytes, four groups' columns to a block.
constexpr int32_t kBlurByteRows = 16;

__attribute__((target("avx2"))) bool blurByteRows(const BlurPass& pass, const uint8_t* source, ptrdiff_t sourceStride,
    uint8_t* destination, ptrdiff_t destinationStride, int32_t n, int32_t groups, int32_t quality)
{
    constexpr ptrdiff_t kBlockStride = 16 * kBlurQuadsABlock;
    std::unique_ptr<uint8_t[]> buffers(new (std::nothrow) uint8_t[size_t(n) * (16 * 3 + kBlockStride)]);
    if (!buffers)
        return false;
    uint8_t* sideBySide = buffers.get();
    uint8_t* buffer[2] = { sideBySide + size_t(n) * 16, sideBySide + size_t(n) * 32 };
    uint8_t* block = sideBySide + size_t(n) * 48;
    for (int32_t g = 0; g < groups; ++g) {
        const uint8_t* rows = source + ptrdiff_t(g) * kBlurByteRows * sourceStride;
        int32_t i = 0;
        // Sixteen columns of sixteen rows at a time, transposed by four rounds of interleaving
        // rows j and j + 8: each round turns the bits of (row, column) one place, four turn
        // them into (column, row).
        for (; i + 16 <= n; i += 16) {
            __m128i v[16];
            for (int32_t j = 0; j < 16; ++j)
                v[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + ptrdiff_t(j) * sourceStride + i));
            for (int32_t round = 0; round < 4; ++round) {
                __m128i t[16];
                for (int32_t j = 0; j < 8; ++j) {
                    t[2 * j] = _mm_unpacklo_epi8(v[j], v[j + 8]);
                    t[2 * j + 1] = _mm_unpackhi_epi8(v[j], v[j + 8]);
                }
                for (int32_t j = 0; j < 16; ++j)
                    v[j] = t[j];
            }
            for (int32_t j = 0; j < 16; ++j)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(sideBySide + ptrdiff_t(i + j) * 16), v[j]);
        }
        for (; i < n; ++i) {
            for (int32_t j = 0; j < kBlurByteRows; ++j)
                sideBySide[ptrdiff_t(i) * 16 + j] = rows[ptrdiff_t(j) * sourceStride + i];
        }
        const uint8_t* from = sideBySide;
        int32_t inBlock = g % kBlurQuadsABlock;
        for (int32_t k = 0; k < quality; ++k) {
            bool lastPass = k + 1 == quality;
            uint8_t* into = lastPass ? block + ptrdiff_t(inBlock) * 16 : buffer[k & 1];
            blurQuadPass<false>(pass, n, from, into, lastPass ? kBlockStride : 16);
            from = into;
        }
        if (inBlock + 1 == kBlurQuadsABlock || g + 1 == groups) {
            int32_t firstGroup = g - inBlock;
            size_t bytes = size_t(inBlock + 1) * 16;
            uint8_t* columns = destination + ptrdiff_t(firstGroup) * kBlurByteRows;
            for (int32_t i = 0; i < n; ++i)
                std::memcpy(columns + ptrdiff_t(i) * destinationStride, block + ptrdiff_t(i) * kBlockStride, bytes);
        }
    }
    return true;
}
#endif

} // namespace

bool computeBlurPass(int32_t n, double blur, BlurPass& out)
{
    double b = std::min(blur, 254.0);
    b = std::min(b, n * 0.5);
    // Not a number also needs no blur.
    if (!(b > 1.0))
        return false;
    int32_t s = b < 2 ? 6 : b < 4 ? 5 : b < 8 ? 4 : b < 16 ? 3 : b < 32 ? 2 : b < 64 ? 1 : 0;
    uint32_t sub = 1u << s;
    double h = b * 0.5 - 0.5;
    uint32_t whole = uint32_t(h);
    uint32_t f = uint32_t(h * sub - double(whole) * sub);
    uint32_t total = sub + whole * sub * 2 + f * 2;
    out.subShift = s;
    out.endWeight = int32_t(f);
    out.complement = int32_t(sub - f);
    out.radius = int32_t(whole + 1);
    out.reach = 2 * out.radius;
    double q = 65536.0 / total;
    out.reciprocalInteger = int32_t(q);
    out.reciprocalFraction = int32_t((q - std::floor(q)) * 65536 + 1.0);
    out.reciprocal24 = uint32_t(16777216.0 / total) + 1;
    out.totalShift = log2IfPowerOfTwo(total);
    out.endShift = log2IfPowerOfTwo(f);
    out.complementShift = log2IfPowerOfTwo(sub - f);
    // Shifting is only exact when both end weights shift alike.
    if (out.totalShift && out.endShift != out.complementShift)
        out.totalShift = 0;
    out.initialWeight = int32_t(sub * (2 * whole + 2));
    out.middleCount = n - out.reach;
    return true;
}

void blurAxisPass(const uint8_t* source, ptrdiff_t sourceStride, uint8_t* destination, ptrdiff_t destinationStride,
    int32_t n, int32_t rows, int32_t quality, double blur)
{
#if defined(__x86_64__)
    // Whole groups of four rows through vectors where the processor has them; the rows left
    // over (and a processor without them) take the single-row passes below.
    BlurPass pass;
    int32_t quads = rows / kBlurQuadRows;
    if (quads > 0 && quality >= 1 && n > 0 && blurHasWideVectors() && computeBlurPass(n, blur, pass)
        && blurQuads(pass, source, sourceStride, destination, destinationStride, n, quads, quality)) {
        int32_t done = quads * kBlurQuadRows;
        source += ptrdiff_t(done) * sourceStride;
        destination += ptrdiff_t(done) * 4;
        rows -= done;
    }
#endif
    axisPasses<uint32_t, uint64_t>(
        source, sourceStride, destination, destinationStride, n, rows, quality, blur,
        // Lambdas rather than the functions themselves, so that the passes inline them.
        [](uint32_t pixel) { return spreadPixel(pixel); },
        [](uint64_t sums, const BlurPass& pass) { return pixelMean(sums, pass); });
}

void blurAlphaPass(const uint8_t* source, ptrdiff_t sourceStride, uint8_t* destination, ptrdiff_t destinationStride,
    int32_t n, int32_t rows, int32_t quality, double blur)
{
#if defined(__x86_64__)
    // Whole groups of sixteen rows through vectors where the processor has them.
    BlurPass pass;
    int32_t groups = rows / kBlurByteRows;
    if (groups > 0 && quality >= 1 && n > 0 && blurHasWideVectors() && computeBlurPass(n, blur, pass)
        && blurByteRows(pass, source, sourceStride, destination, destinationStride, n, groups, quality)) {
        int32_t done = groups * kBlurByteRows;
        source += ptrdiff_t(done) * sourceStride;
        destination += done;
        rows -= done;
    }
#endif
    axisPasses<uint8_t, uint32_t>(
        source, sourceStride, destination, destinationStride, n, rows, quality, blur,
        [](uint8_t value) { return uint32_t(value); },
        [](uint32_t sum, const BlurPass& pass) { return uint8_t(byteMean(sum, pass)); });
}

double effectiveBlur(double blur, double scale)
{
    return std::max((blur - 1) * scale + 1, 1.0);
}

float filterQualityReach(int32_t quality)
{
    static const float reaches[] = { 0.0f, 1.0f, 2.1f, 2.7f, 3.1f, 3.5f, 3.8f, 4.0f, 4.2f, 4.4f, 4.6f };
    if (quality < 0)
        return 0.0f;
    if (quality <= 10)
        return reaches[quality];
    return float(quality / 2);
}

bool blurPixelsInPlace(
    uint8_t* pixels, ptrdiff_t rowBytes, int32_t width, int32_t height, double blurX, double blurY, int32_t quality)
{
    if (width <= 0 || height <= 0 || quality < 1)
        return true;
    std::unique_ptr<uint32_t[]> temporary(new (std::nothrow) uint32_t[size_t(width) * size_t(height)]);
    if (!temporary)
        return false;
    uint8_t* columns = reinterpret_cast<uint8_t*>(temporary.get());
    ptrdiff_t columnBytes = ptrdiff_t(height) * 4;
    blurAxisPass(pixels, rowBytes, columns, columnBytes, width, height, quality, blurX);
    blurAxisPass(columns, columnBytes, pixels, rowBytes, height, width, quality, blurY);
    return true;
}

} // namespace glimt::render
