#include "codecs/video/SparkEncoder.h"

#include "codecs/video/SparkDecoder.h"
#include "codecs/video/internal/SparkBlockLayer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace glimt::video {

using namespace spark;

namespace {

constexpr int32_t kModeOneVector = 0;
constexpr int32_t kModeOneVectorWithChange = 1;
constexpr int32_t kModeFourVectors = 2;
constexpr int32_t kModeIntra = 3;
constexpr int32_t kModeIntraWithChange = 4;
// The rows of the half-sample planes a macroblock row's search reads: from four above its first
// (the window's highest corner) to two below its last (the window's lowest corner is three rows
// down, less the half sample that must stay inside it), kept with a row to spare.
constexpr int32_t kPhaseReachAbove = 4;
constexpr int32_t kPhaseBandRows = kPhaseReachAbove + 16 + 3;
// SAD limit of the zero-vector cost and the motion score: never reached.
constexpr int32_t kNoLimit = 131072;
constexpr uint32_t kResultCapacity = 2;
constexpr uint32_t kResultBadMode = 44;
constexpr uint32_t kResultBadStep = 47;
constexpr uint32_t kResultBadVector = 48;

// A code word of a table, for writing.
struct Code {
    uint32_t bits { 0 };
    int32_t length { 0 };
};

std::vector<Code> codesOf(const CodeTable& table)
{
    std::vector<Code> codes;
    for (const char* text : table.codes) {
        Code code;
        for (const char* c = text; *c; ++c) {
            code.bits = code.bits << 1 | (*c == '1' ? 1u : 0u);
            ++code.length;
        }
        codes.push_back(code);
    }
    return codes;
}

// The five code tables turned round: symbol to code word; and the coefficient events with a
// code word of their own, by LAST, RUN (0..63) and signed LEVEL (-12..12 at 16 + LEVEL), each as
// the code word followed by its sign bit, shifted left by 5, OR its length (0: the event is
// escaped).
struct CodeWords {
    std::vector<Code> intraMcbpc = codesOf(intraMcbpcCodes());
    std::vector<Code> interMcbpc = codesOf(interMcbpcCodes());
    std::vector<Code> cbpy = codesOf(cbpyCodes());
    std::vector<Code> mvd = codesOf(mvdCodes());
    std::vector<Code> tcoef = codesOf(tcoefCodes());
    std::vector<uint32_t> events = [this] {
        std::vector<uint32_t> built(2 * 64 * 32);
        for (int32_t last = 0; last < 2; ++last) {
            for (int32_t run = 0; run < 64; ++run) {
                for (int32_t level = -12; level <= 12; ++level) {
                    int32_t symbol = level ? tcoefSymbolOf(last != 0, run, std::abs(level)) : -1;
                    if (symbol < 0)
                        continue;
                    const Code& code = tcoef[size_t(symbol)];
                    uint32_t word = code.bits << 1 | (level < 0 ? 1 : 0);
                    built[eventIndex(last != 0, run, level)] = word << 5 | uint32_t(code.length + 1);
                }
            }
        }
        return built;
    }();
    static size_t eventIndex(bool last, int32_t run, int32_t level) { return size_t(((last ? 64 : 0) + run) * 32 + 16 + level); }
};

const CodeWords& codeWords()
{
    static const CodeWords words;
    return words;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GLIMT_WIDE_PHASES 1
// Sixty-four samples of a row of the three half-sample planes at a time, from the reference rows a
// and c (the next one), all as byte averages: the centre of four is exact from them (see
// buildPhaseBand). Returns the samples made, a multiple of 64 up to count.
__attribute__((target("avx512f,avx512bw"))) int32_t buildPhaseRowWide(const uint8_t* a, const uint8_t* c,
    uint8_t* horizontal, uint8_t* vertical, uint8_t* both, int32_t count)
{
    const __mmask64 all = ~__mmask64(0);
    const __m512i one = _mm512_maskz_set1_epi8(all, 1);
    int32_t done = 0;
    for (; done + 64 <= count; done += 64) {
        __m512i a0 = _mm512_loadu_si512(a + done);
        __m512i a1 = _mm512_loadu_si512(a + done + 1);
        __m512i c0 = _mm512_loadu_si512(c + done);
        __m512i c1 = _mm512_loadu_si512(c + done + 1);
        __m512i upper = _mm512_maskz_avg_epu8(all, a0, a1);
        __m512i lower = _mm512_maskz_avg_epu8(all, c0, c1);
        _mm512_storeu_si512(horizontal + done, upper);
        _mm512_storeu_si512(vertical + done, _mm512_maskz_avg_epu8(all, a0, c0));
        // 0x96: the exclusive or of three; 0x28: (first ^ second) & third; 0xF6: first | (second ^ third).
        __m512i oddPairs = _mm512_ternarylogic_epi32(_mm512_xor_si512(a0, a1), c0, c1, 0xF6);
        __m512i roundedTwice = _mm512_and_si512(_mm512_ternarylogic_epi32(upper, lower, oddPairs, 0x28), one);
        _mm512_storeu_si512(both + done, _mm512_maskz_sub_epi8(all, _mm512_maskz_avg_epu8(all, upper, lower), roundedTwice));
    }
    return done;
}
#endif

// Writes a picture most significant bit first, 64 bits at a time into a buffer kept from picture
// to picture and grown only when a word would not fit. Bits past the capacity (when one is given)
// make error 2, looked at once the picture is written.
class BitWriter {
public:
    void start(int32_t capacityBytes)
    {
        m_size = 0;
        m_accumulator = 0;
        m_free = 64;
        m_limitBits = capacityBytes > 0 ? int64_t(capacityBytes) * 8 - 24 : INT64_MAX;
    }
    // Up to 32 bits; bits of value above count are ignored.
    void put(uint32_t value, int32_t count)
    {
        uint64_t bits = uint64_t(value) & ((uint64_t(1) << count) - 1);
        if (count < m_free) {
            m_accumulator = m_accumulator << count | bits;
            m_free -= count;
            return;
        }
        // The word fills up: its last free bits take the value's top ones, the rest start the
        // next word.
        int32_t spill = count - m_free;
        storeWord(m_accumulator << m_free | bits >> spill);
        m_accumulator = bits;
        m_free = 64 - spill;
    }
    void put(const Code& code) { put(code.bits, code.length); }
    // Zero bits to the byte boundary; every bit written is then in data().
    void padToByte()
    {
        int32_t pending = 64 - m_free;
        if (pending % 8)
            put(0, 8 - pending % 8);
        pending = 64 - m_free;
        reserve(8);
        for (int32_t shift = pending - 8; shift >= 0; shift -= 8)
            m_bytes[m_size++] = uint8_t(m_accumulator >> shift);
        m_accumulator = 0;
        m_free = 64;
    }
    int64_t bits() const { return int64_t(m_size) * 8 + 64 - m_free; }
    // Error 2 once the bits passed the capacity.
    uint32_t error() const { return bits() > m_limitBits ? kResultCapacity : 0; }
    const uint8_t* data() const { return m_bytes.data(); }
    size_t size() const { return m_size; }

private:
    void reserve(size_t bytes)
    {
        if (m_size + bytes > m_bytes.size())
            m_bytes.resize(std::max<size_t>(m_bytes.size() * 2, 4096));
    }
    void storeWord(uint64_t word)
    {
        reserve(8);
        word = __builtin_bswap64(word);
        std::memcpy(m_bytes.data() + m_size, &word, 8);
        m_size += 8;
    }

    std::vector<uint8_t> m_bytes;
    size_t m_size { 0 };
    uint64_t m_accumulator { 0 };
    int32_t m_free { 64 };
    int64_t m_limitBits { INT64_MAX };
};

// One block's quantised terms in raster order, and the zigzag positions of its non-zero levels
// (past INTRADC for intra blocks) as bits of a mask: the events are read off the mask. The levels
// are written only by the blocks' coding and read only where the mask has a bit, so they start
// unset.
struct CodedBlock {
    int32_t intraDc { 0 };
    alignas(16) int16_t levels[64];
    uint64_t zigzagMask { 0 };
    bool coded() const { return zigzagMask != 0; }
};

// The events of a coded block, from zigzag position start (1 for intra blocks, 0 for inter).
void writeEvents(BitWriter& writer, const CodedBlock& block, int32_t start)
{
    const CodeWords& words = codeWords();
    const Code& escape = words.tcoef[size_t(tcoefEscape)];
    uint64_t mask = block.zigzagMask;
    int32_t next = start;
    while (mask) {
        int32_t position = std::countr_zero(mask);
        mask &= mask - 1;
        int32_t run = position - next;
        next = position + 1;
        bool isLast = !mask;
        int32_t level = block.levels[zigzag[position]];
        uint32_t word = uint32_t(level + 12) <= 24 ? words.events[CodeWords::eventIndex(isLast, run, level)] : 0;
        if (word) {
            writer.put(word >> 5, int32_t(word & 31));
            continue;
        }
        // The version 1 escape: a 7-bit level for -64..63, else an 11-bit one; the whole event
        // as one word.
        bool wide = level < -64 || level > 63;
        int32_t levelBits = wide ? 11 : 7;
        uint32_t fields = (wide ? 1u : 0u) << 1 | (isLast ? 1u : 0u);
        fields = fields << 6 | uint32_t(run);
        fields = fields << levelBits | (uint32_t(level) & ((1u << levelBits) - 1));
        writer.put(escape.bits << (8 + levelBits) | fields, escape.length + 8 + levelBits);
    }
}

// Sum of absolute differences of a Size x Size block (16 or 8) against a reference block,
// stopping once limit is reached (the caller takes any result at or above its best as a loss).
// The rows go in fours between checks of the limit: a sum under the limit is exact, one at or
// above it loses either way. The size is a template argument so that each form is a straight
// run of loads: an 8-sample block takes two rows per register.
template<int32_t Size>
int32_t blockSad(const uint8_t* source, int32_t sourceStride, const uint8_t* reference, int32_t stride, int32_t limit)
{
    static_assert(Size == 8 || Size == 16);
#if defined(__SSE2__)
    auto rowPair = [](const uint8_t* at, ptrdiff_t step) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + step)));
    };
    __m128i total = _mm_setzero_si128();
    for (int32_t row = 0; row < Size; row += 4) {
        const uint8_t* s = source + ptrdiff_t(row) * sourceStride;
        const uint8_t* r = reference + ptrdiff_t(row) * stride;
        if constexpr (Size == 16) {
            for (int32_t k = 0; k < 4; ++k) {
                __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + ptrdiff_t(k) * sourceStride));
                __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + ptrdiff_t(k) * stride));
                total = _mm_add_epi64(total, _mm_sad_epu8(a, b));
            }
        } else {
            total = _mm_add_epi64(total, _mm_sad_epu8(rowPair(s, sourceStride), rowPair(r, stride)));
            total = _mm_add_epi64(total,
                _mm_sad_epu8(rowPair(s + 2 * ptrdiff_t(sourceStride), sourceStride), rowPair(r + 2 * ptrdiff_t(stride), stride)));
        }
        int32_t sum = _mm_cvtsi128_si32(total) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(total, total));
        if (sum >= limit || row + 4 == Size)
            return sum;
    }
    return 0;
#else
    int32_t sum = 0;
    for (int32_t row = 0; row < Size; ++row) {
        const uint8_t* s = source + ptrdiff_t(row) * sourceStride;
        const uint8_t* r = reference + ptrdiff_t(row) * stride;
        for (int32_t column = 0; column < Size; ++column)
            sum += std::abs(int32_t(s[column]) - int32_t(r[column]));
        if (sum >= limit)
            return sum;
    }
    return sum;
#endif
}

// The sums of absolute differences of the four 8 x 8 quarters of a 16 x 16 block (upper left,
// upper right, lower left, lower right) against a reference block, in the time of one sum: each
// row's two halves come apart from the same instruction.
void quarterSads(const uint8_t* source, int32_t sourceStride, const uint8_t* reference, int32_t stride, int32_t* quarters)
{
#if defined(__SSE2__)
    __m128i upper = _mm_setzero_si128();
    __m128i lower = _mm_setzero_si128();
    for (int32_t row = 0; row < 16; ++row) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + ptrdiff_t(row) * sourceStride));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + ptrdiff_t(row) * stride));
        if (row < 8)
            upper = _mm_add_epi64(upper, _mm_sad_epu8(a, b));
        else
            lower = _mm_add_epi64(lower, _mm_sad_epu8(a, b));
    }
    quarters[0] = _mm_cvtsi128_si32(upper);
    quarters[1] = _mm_cvtsi128_si32(_mm_unpackhi_epi64(upper, upper));
    quarters[2] = _mm_cvtsi128_si32(lower);
    quarters[3] = _mm_cvtsi128_si32(_mm_unpackhi_epi64(lower, lower));
#else
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
        ptrdiff_t rowOffset = ptrdiff_t(8 * (quarter >> 1));
        quarters[quarter] = blockSad<8>(source + rowOffset * sourceStride + 8 * (quarter & 1), sourceStride,
            reference + rowOffset * stride + 8 * (quarter & 1), stride, INT_MAX);
    }
#endif
}

// The sums of absolute differences of the two chroma blocks of a macroblock (U, then V) against
// their predictions, both from one instruction a row: the U row in the low half of a register,
// the V row in the high half.
void chromaSads(const uint8_t* sourceU, const uint8_t* sourceV, int32_t sourceStride, const uint8_t* predictionU,
    const uint8_t* predictionV, int32_t stride, int32_t* sums)
{
#if defined(__SSE2__)
    auto rowPair = [](const uint8_t* u, const uint8_t* v) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)));
    };
    __m128i total = _mm_setzero_si128();
    for (int32_t row = 0; row < 8; ++row) {
        ptrdiff_t s = ptrdiff_t(row) * sourceStride;
        ptrdiff_t p = ptrdiff_t(row) * stride;
        total = _mm_add_epi64(total, _mm_sad_epu8(rowPair(sourceU + s, sourceV + s), rowPair(predictionU + p, predictionV + p)));
    }
    sums[0] = _mm_cvtsi128_si32(total);
    sums[1] = _mm_cvtsi128_si32(_mm_unpackhi_epi64(total, total));
#else
    sums[0] = blockSad<8>(sourceU, sourceStride, predictionU, stride, INT_MAX);
    sums[1] = blockSad<8>(sourceV, sourceStride, predictionV, stride, INT_MAX);
#endif
}

#if defined(__SSE2__)
// A 16 x 16 source block held in registers for a search over many reference positions.
struct HeldMacroblock {
    __m128i rows[16];
    HeldMacroblock(const uint8_t* source, int32_t stride)
    {
        for (int32_t row = 0; row < 16; ++row)
            rows[row] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + ptrdiff_t(row) * stride));
    }
    // blockSad of the held block, limit checked after rows 8 and 16.
    int32_t sad(const uint8_t* reference, int32_t stride, int32_t limit) const
    {
        __m128i total = _mm_setzero_si128();
        for (int32_t row = 0; row < 16; row += 4) {
            __m128i a = _mm_sad_epu8(rows[row], _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + ptrdiff_t(row) * stride)));
            __m128i b = _mm_sad_epu8(rows[row + 1], _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + ptrdiff_t(row + 1) * stride)));
            __m128i c = _mm_sad_epu8(rows[row + 2], _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + ptrdiff_t(row + 2) * stride)));
            __m128i d = _mm_sad_epu8(rows[row + 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + ptrdiff_t(row + 3) * stride)));
            total = _mm_add_epi64(total, _mm_add_epi64(_mm_add_epi64(a, b), _mm_add_epi64(c, d)));
            // The sum is looked at halfway and at the end only: looking after every four rows
            // stopped few more searches than it cost in unforeseen branches.
            if (row == 0 || row == 8)
                continue;
            int32_t sum = _mm_cvtsi128_si32(total) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(total, total));
            if (sum >= limit || row == 12)
                return sum;
        }
        return 0;
    }
};
#else
struct HeldMacroblock {
    const uint8_t* source;
    int32_t stride;
    HeldMacroblock(const uint8_t* source, int32_t stride)
        : source(source)
        , stride(stride)
    {
    }
    int32_t sad(const uint8_t* reference, int32_t referenceStride, int32_t limit) const
    {
        return blockSad<16>(source, stride, reference, referenceStride, limit);
    }
};
#endif

// The sum of an 8 x 8 block's samples into sum, and the sum of each sample's distance from the
// block's rounded mean.
int32_t blockDeviation(const uint8_t* at, int32_t stride, int32_t& sum)
{
#if defined(__SSE2__)
    __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    for (int32_t r = 0; r < 8; ++r)
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + r * stride)), zero));
    sum = _mm_cvtsi128_si32(sums);
    __m128i means = _mm_set1_epi8(char(uint8_t((sum + 32) >> 6)));
    __m128i deviation = zero;
    for (int32_t r = 0; r < 8; ++r)
        deviation = _mm_add_epi64(deviation, _mm_sad_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + r * stride)), means));
    return _mm_cvtsi128_si32(deviation);
#else
    sum = 0;
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t c = 0; c < 8; ++c)
            sum += at[r * stride + c];
    }
    int32_t mean = (sum + 32) >> 6;
    int32_t cost = 0;
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t c = 0; c < 8; ++c)
            cost += std::abs(int32_t(at[r * stride + c]) - mean);
    }
    return cost;
#endif
}

// The sum of the squares of an 8 x 8 block's differences from a prediction (a stride of 0
// repeats its first row).
int32_t blockEnergy(const uint8_t* source, int32_t sourceStride, const uint8_t* prediction, int32_t predictionStride)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    for (int32_t r = 0; r < 8; ++r) {
        __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + r * sourceStride)), zero);
        __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(prediction + r * predictionStride)), zero);
        __m128i difference = _mm_sub_epi16(a, b);
        sums = _mm_add_epi32(sums, _mm_madd_epi16(difference, difference));
    }
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sums);
#else
    int32_t energy = 0;
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t c = 0; c < 8; ++c) {
            int32_t difference = int32_t(source[r * sourceStride + c]) - prediction[r * predictionStride + c];
            energy += difference * difference;
        }
    }
    return energy;
#endif
}

// The quantisers' bounds below which every level of a block is 0: a term quantises to 0 below
// two and a half steps of the quantiser. A block's differences whose absolute sum or sum of
// squares is at or under its quantiser's bound need no transform. The absolute sum bounds each
// term by a quarter of it plus the rounding (no weight exceeds a quarter): the sharper bound for
// a few large differences. The sum of squares bounds it by its square root (the weights of a
// term are those of an orthonormal transform, give or take their rounding): the sharper one for
// many small differences, a camera's noise.
struct ZeroBounds {
    std::array<int32_t, 32> absoluteSum {};
    std::array<int32_t, 32> energy {};
};

const ZeroBounds& zeroBounds()
{
    static const ZeroBounds bounds = [] {
        ZeroBounds built;
        for (int32_t quant = 1; quant < 32; ++quant) {
            int32_t threshold = 2 * quant + quant / 2;
            // absoluteSum / 4 + 2 < threshold.
            built.absoluteSum[size_t(quant)] = 4 * (threshold - 2) - 1;
            built.energy[size_t(quant)] = zeroTermsEnergy(threshold);
        }
        return built;
    }();
    return bounds;
}

// The intra cost of a 16 x 16 luma macroblock: over its four 8 x 8 blocks, the sum of each
// sample's distance from its block's rounded mean.
int32_t intraDeviation(const uint8_t* source, int32_t stride)
{
    int32_t cost = 0;
    for (int32_t block = 0; block < 4; ++block) {
        int32_t sum;
        cost += blockDeviation(source + ptrdiff_t(8 * (block >> 1)) * stride + 8 * (block & 1), stride, sum);
    }
    return cost;
}

struct ReferenceSet {
    std::unique_ptr<uint8_t[]> storage;
    PlaneSet planes {};
};

// The rate control record.
struct RateControl {
    int32_t balance { 0 };
    bool inter { false };
    bool previousKeyFlag { true };
    int32_t quant { 0 };
    int32_t lastChange { 0 };
    bool firstPicture { true };
    uint32_t target { 0 };
    int32_t pictureTarget { 0 };
    int32_t keySeed { 0 };
    int32_t interSeed { 0 };
    int32_t goal { 0 };
    int32_t coded { 0 };
    int32_t macroblocks { 0 };
    int32_t quality { 0 };
    int32_t maximum { 31 };
    int32_t sum { 0 };
};

int32_t qualityQuantiser(int32_t quality)
{
    int32_t scaled = 3050 - 30 * quality;
    if (scaled < -99)
        return 1;
    return scaled / 100 + 1;
}

} // namespace

struct SparkEncoder::Core {
    bool allocate(int32_t width, int32_t height);
    uint32_t encode(const SparkSource& source, bool keyFrame, int32_t bytesPerFrame, int32_t quality,
        SparkEncodedPicture& out, int32_t* motionScore, float frameRate, int32_t capacity);

    // Rate control (the quantiser of each picture and macroblock).
    bool startPicture(bool key, int32_t bytesPerFrame, int32_t quality);
    void startMacroblock(int32_t mode);
    void finishMacroblock();
    void finishRow();
    void finishPicture();

    // The half-sample planes' rows top .. top + kPhaseBandRows - 1 (those inside the padded
    // plane) into the band. When the band holds the rows of the macroblock row above (follows),
    // the rows the two share are moved rather than made again.
    void buildPhaseBand(const uint8_t* reference, int32_t top, bool follows);
    // The luma block of the reference at a half-sample position (in half samples, absolute).
    const uint8_t* phaseBlock(const uint8_t* reference, int32_t hx, int32_t hy) const;
    // Where sample (0, 0) of half-sample plane (0 horizontal, 1 vertical, 2 both) lies for the
    // current band.
    uint8_t* phaseOrigin(int32_t plane) { return phases[plane].data() + ptrdiff_t(1 - phaseTop) * lumaStride + border; }
    const uint8_t* phaseOrigin(int32_t plane) const { return phases[plane].data() + ptrdiff_t(1 - phaseTop) * lumaStride + border; }
    void estimateMotion(int32_t* motionScore, float frameRate);
    int32_t keyMotionScore(float frameRate) const;
    uint32_t codeMacroblock(int32_t column, int32_t row, bool interPicture);
    void codeIntraBlock(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t stride, CodedBlock& block);
    // absoluteSum: the block's sum of absolute differences from its prediction.
    void codeInterBlock(const uint8_t* source, int32_t sourceStride, const uint8_t* prediction, int32_t stride,
        int16_t* residual, int32_t residualStride, CodedBlock& block, int32_t absoluteSum);
    void redrawRefreshCounters();
    void writeHeader(int32_t pictureType);

    int32_t width { 0 };
    int32_t height { 0 };
    int32_t codedWidth { 0 };
    int32_t codedHeight { 0 };
    int32_t columns { 0 };
    int32_t rows { 0 };
    int32_t lumaStride { 0 };
    int32_t chromaStride { 0 };
    ReferenceSet buffers[2];
    int32_t target { 0 };
    int32_t lastPicture { 0 };
    // The reference's luma at the three half-sample phases (horizontal, vertical, both), so that
    // every candidate is a plain SAD: the band of kPhaseBandRows rows from phaseTop that the
    // search of one macroblock row reads, laid out as those rows of the reference plane with its
    // border, and a row to spare above and below: the wide refinement reads the row above for
    // neighbours it leaves out, and reads 32 bytes of a row, which at the right side run past the
    // border into the next row. A band is made just before its row's search: it stays in the
    // cache it was written to, where whole planes of the picture went out to memory and came back.
    std::vector<uint8_t> phases[3];
    int32_t phaseTop { 0 };
    std::vector<uint8_t> sourceY;
    std::vector<uint8_t> sourceU;
    std::vector<uint8_t> sourceV;
    std::vector<int16_t> modes;
    std::vector<MacroblockVectors> vectors;
    // The search's vectors while the picture is coded (vectors then holds those coded so far).
    std::vector<MacroblockVectors> chosen;
    std::vector<int32_t> refreshCounters;
    std::vector<int32_t> quantisers;
    // Per macroblock of an inter picture, the zero vector's costs of its four luma blocks: the
    // prediction of a macroblock coded at the zero vector is the reference itself, so its blocks'
    // differences from their prediction are known before they are coded.
    std::vector<std::array<int32_t, 4>> zeroQuarters;
    int32_t temporalReference { -1 };
    int32_t picturesCoded { 0 };
    int32_t interCounter { 0 };
    int32_t intraInInter { 0 };
    RateControl rate;
    SparkEncoderOptions options;
    std::mt19937 random { 0 };
    BitWriter writer;
    int16_t residual[384] {};
    // Kept here rather than fetched through the table's guard by every block.
    const ZeroBounds bounds = zeroBounds();
    bool holdsDequant { false };
};

bool SparkEncoder::Core::allocate(int32_t w, int32_t h)
{
    width = w;
    height = h;
    codedWidth = roundUp16(w);
    codedHeight = roundUp16(h);
    columns = codedWidth / 16;
    rows = codedHeight / 16;
    lumaStride = codedWidth + 2 * border;
    chromaStride = codedWidth / 2 + 2 * border;
    size_t lumaBytes = size_t(lumaStride) * size_t(codedHeight + 2 * border);
    size_t chromaBytes = size_t(chromaStride) * size_t(codedHeight / 2 + 2 * border);
    for (ReferenceSet& set : buffers) {
        set.storage.reset(new (std::nothrow) uint8_t[lumaBytes + 2 * chromaBytes]);
        if (!set.storage)
            return false;
        uint8_t* base = set.storage.get();
        std::memset(base, 127, lumaBytes + 2 * chromaBytes);
        set.planes.y = base + border * lumaStride + border;
        set.planes.u = base + lumaBytes + border * chromaStride + border;
        set.planes.v = base + lumaBytes + chromaBytes + border * chromaStride + border;
    }
    size_t macroblocks = size_t(columns) * size_t(rows);
    try {
        for (std::vector<uint8_t>& phase : phases)
            phase.assign(size_t(lumaStride) * (kPhaseBandRows + 2), 0);
        sourceY.assign(size_t(codedWidth) * size_t(codedHeight), 0);
        sourceU.assign(size_t(codedWidth / 2) * size_t(codedHeight / 2), 128);
        sourceV.assign(sourceU.size(), 128);
        modes.assign(macroblocks, kModeIntra);
        vectors.assign(macroblocks, MacroblockVectors {});
        chosen.assign(macroblocks, MacroblockVectors {});
        refreshCounters.assign(macroblocks, 0);
        quantisers.assign(macroblocks, 0);
        zeroQuarters.assign(macroblocks, {});
    } catch (const std::bad_alloc&) {
        return false;
    }
    rate.macroblocks = int32_t(macroblocks);
    return true;
}

// Picture start: false when the picture is dropped to keep the budget.
bool SparkEncoder::Core::startPicture(bool key, int32_t bytesPerFrame, int32_t quality)
{
    rate.target = uint32_t(std::max(bytesPerFrame, 0)) * 8;
    rate.quality = std::clamp(quality, 0, 100);
    rate.inter = !key;
    rate.coded = 0;
    rate.sum = 0;
    rate.lastChange = 0;
    if (options.limitQuantiser) {
        rate.maximum = std::clamp(qualityQuantiser(std::clamp(options.limitQuality, 0, 100)), 1, 31);
        int32_t half = int32_t(rate.target >> 1);
        if (rate.target && rate.balance < -half) {
            rate.balance += int32_t(rate.target);
            return false;
        }
    } else {
        rate.maximum = 31;
    }
    if (!rate.target) {
        rate.quant = std::min(rate.maximum, qualityQuantiser(rate.quality));
        rate.goal = rate.quant;
        return true;
    }
    int32_t target = int32_t(rate.target);
    int32_t start;
    if (!key) {
        rate.pictureTarget = rate.balance < -(target / 2) ? target / 2 : target + rate.balance;
        start = rate.interSeed;
    } else {
        rate.pictureTarget = target;
        if (rate.firstPicture) {
            rate.keySeed = 5;
            rate.interSeed = 5;
        }
        start = options.keySeedForKeyPictures ? rate.keySeed : rate.interSeed;
    }
    rate.firstPicture = false;
    rate.quant = std::clamp(start, 1, rate.maximum);
    rate.goal = rate.quant;
    return true;
}

void SparkEncoder::Core::startMacroblock(int32_t mode)
{
    rate.lastChange = 0;
    if (!rate.target || mode == kModeFourVectors)
        return;
    int32_t change = std::clamp(rate.goal - rate.quant, -2, 2);
    rate.lastChange = change;
    rate.quant += change;
}

void SparkEncoder::Core::finishMacroblock()
{
    ++rate.coded;
    rate.sum += rate.quant;
}

void SparkEncoder::Core::finishRow()
{
    if (!rate.target)
        return;
    if (rate.inter) {
        double mean = double(rate.sum) / std::max(rate.coded, 1);
        double expected = double(rate.coded) / rate.macroblocks * rate.pictureTarget;
        double goal = mean * ((double(writer.bits()) - expected) * 1.2 / rate.pictureTarget + 1) + 0.5;
        rate.goal = std::clamp(int32_t(std::clamp(goal, -1e6, 1e6)), 1, 31);
    } else {
        rate.goal = rate.quant;
    }
    rate.goal = std::clamp(rate.goal, 1, rate.maximum);
}

void SparkEncoder::Core::finishPicture()
{
    if (!rate.target)
        return;
    int32_t bits = int32_t(writer.bits());
    rate.balance += int32_t(rate.target) - bits;
    double mean = double(rate.sum) / rate.macroblocks;
    int32_t rounded = int32_t(std::lround(mean));
    bool followsKey = !rate.previousKeyFlag;
    rate.keySeed = rounded;
    rate.interSeed = rounded;
    if (rate.inter) {
        rate.keySeed = std::max(1, (rounded + 1) / 2);
        rate.previousKeyFlag = true;
        return;
    }
    if (followsKey) {
        double seed = mean * ((double(bits) - rate.pictureTarget) * 1.2 / rate.pictureTarget + 1) + 0.5;
        rate.keySeed = int32_t(std::max(1.0, std::min(31.0, seed)));
        rate.previousKeyFlag = false;
        return;
    }
    rate.previousKeyFlag = false;
}

void SparkEncoder::Core::writeHeader(int32_t pictureType)
{
    writer.put(33, 22);
    writer.put(uint32_t(temporalReference), 8);
    static const int32_t fixedSizes[][3] = { { 352, 288, 2 }, { 176, 144, 3 }, { 128, 96, 4 }, { 320, 240, 5 }, { 160, 120, 6 } };
    int32_t sizeCode = -1;
    for (const auto& size : fixedSizes) {
        if (size[0] == width && size[1] == height)
            sizeCode = size[2];
    }
    if (sizeCode >= 0) {
        writer.put(uint32_t(sizeCode), 3);
    } else if (width < 256 && height < 256) {
        writer.put(0, 3);
        writer.put(uint32_t(width), 8);
        writer.put(uint32_t(height), 8);
    } else {
        writer.put(1, 3);
        writer.put(uint32_t(width), 16);
        writer.put(uint32_t(height), 16);
    }
    writer.put(uint32_t(pictureType), 2);
    writer.put(options.deblockingFlag ? 1 : 0, 1);
    writer.put(uint32_t(rate.quant), 5);
    writer.put(0, 1);
}

namespace {

// The zigzag position of each raster position.
const std::array<uint8_t, 64>& zigzagPositions()
{
    static const std::array<uint8_t, 64> positions = [] {
        std::array<uint8_t, 64> built {};
        for (int32_t position = 0; position < 64; ++position)
            built[zigzag[position]] = uint8_t(position);
        return built;
    }();
    return positions;
}

// Raster positions as bits into zigzag positions as bits.
uint64_t zigzagMaskOf(uint64_t rasterMask)
{
    const std::array<uint8_t, 64>& positions = zigzagPositions();
    uint64_t mask = 0;
    while (rasterMask) {
        mask |= uint64_t(1) << positions[size_t(std::countr_zero(rasterMask))];
        rasterMask &= rasterMask - 1;
    }
    return mask;
}

} // namespace

void SparkEncoder::Core::codeIntraBlock(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t stride,
    CodedBlock& block)
{
    // The transform's AC terms do not change when every sample moves by the same amount (each
    // is a sum of weights that add up to 0, rounded alike), so they are those of the samples'
    // distances from their rounded mean, and the bounds of the inter blocks' test hold for them:
    // below two and a half steps of the quantiser no AC level is non-zero. The DC term is the
    // sum of the samples over 8, rounded. Such a block is INTRADC alone, without the transform.
    int32_t sum;
    int32_t deviation = blockDeviation(source, sourceStride, sum);
    uint8_t mean[8];
    std::memset(mean, (sum + 32) >> 6, sizeof mean);
    if (deviation <= bounds.absoluteSum[size_t(rate.quant)]
        || blockEnergy(source, sourceStride, mean, 0) <= bounds.energy[size_t(rate.quant)]) {
        block.intraDc = std::clamp((((sum + 4) >> 3) + 4) >> 3, 1, 254);
        block.zigzagMask = 0;
        for (int32_t row = 0; row < 8; ++row)
            std::memset(destination + row * stride, block.intraDc, 8);
        return;
    }
    alignas(16) int16_t terms[64];
    forwardTransformPixels(source, sourceStride, nullptr, 0, terms);
    block.intraDc = std::clamp((terms[0] + 4) >> 3, 1, 254);
    // INTRADC is coded apart: the first raster position is no AC level.
    block.zigzagMask = zigzagMaskOf(quantiseBlock(terms, rate.quant, block.levels) & ~uint64_t(1));
    if (!block.coded()) {
        for (int32_t row = 0; row < 8; ++row)
            std::memset(destination + row * stride, block.intraDc, 8);
        return;
    }
    int32_t coefficients[64];
    block.levels[0] = 0;
    dequantiseBlock(block.levels, rate.quant, coefficients);
    coefficients[0] = block.intraDc * 8;
    inverseTransformToPixels(coefficients, destination, stride);
}

void SparkEncoder::Core::codeInterBlock(const uint8_t* source, int32_t sourceStride, const uint8_t* prediction,
    int32_t stride, int16_t* residualBlock, int32_t residualStride, CodedBlock& block, int32_t absoluteSum)
{
    block.zigzagMask = 0;
    block.intraDc = 0;
    // A block whose differences bound every term below two and a half steps of the quantiser
    // is not coded, without computing its transform.
    if (absoluteSum <= bounds.absoluteSum[size_t(rate.quant)]
        || blockEnergy(source, sourceStride, prediction, stride) <= bounds.energy[size_t(rate.quant)])
        return;
    alignas(16) int16_t terms[64];
    forwardTransformPixels(source, sourceStride, prediction, stride, terms);
    uint64_t rasterMask = quantiseBlock(terms, rate.quant, block.levels);
    if (!rasterMask)
        return;
    block.zigzagMask = zigzagMaskOf(rasterMask);
    int32_t coefficients[64];
    dequantiseBlock(block.levels, rate.quant, coefficients);
    inverseTransformToResiduals(coefficients, residualBlock, residualStride);
}

// The half-sample planes of the padded reference, with the decoder's interpolation, over the
// band's rows and the padded plane's width. The centre of four, (a + b + c + d + 2) >> 2, comes
// from byte averages without widening: with x = (a + b + 1) >> 1 and y = (c + d + 1) >> 1, the
// average (x + y + 1) >> 1 is one too high exactly when x + y is odd and a + b or c + d was (a
// rounding was made twice); checked over every four bytes.
void SparkEncoder::Core::buildPhaseBand(const uint8_t* reference, int32_t top, bool follows)
{
    constexpr int32_t kShared = kPhaseBandRows - 16;
    int32_t firstRow = std::max(top, -border);
    if (follows) {
        // The band's storage keeps a spare row above its first.
        for (std::vector<uint8_t>& plane : phases)
            std::memmove(plane.data() + lumaStride, plane.data() + ptrdiff_t(17) * lumaStride, size_t(kShared) * size_t(lumaStride));
        firstRow = std::max(top + kShared, -border);
    }
    phaseTop = top;
    uint8_t* horizontal = phaseOrigin(0);
    uint8_t* vertical = phaseOrigin(1);
    uint8_t* both = phaseOrigin(2);
    // The columns the search reads lie within four of the picture's sides; eight are kept.
    int32_t first = -8;
    int32_t end = codedWidth + 8;
    [[maybe_unused]] static const bool wide = hasWideVectors();
    for (int32_t row = firstRow; row < std::min(top + kPhaseBandRows, codedHeight + border - 1); ++row) {
        const uint8_t* a = reference + ptrdiff_t(row) * lumaStride;
        const uint8_t* c = a + lumaStride;
        ptrdiff_t at = ptrdiff_t(row) * lumaStride;
        int32_t column = first;
#if defined(GLIMT_WIDE_PHASES)
        if (wide)
            column += buildPhaseRowWide(a + column, c + column, horizontal + at + column, vertical + at + column, both + at + column, end - column);
#endif
#if defined(__SSE2__)
        // Sixteen samples at a time, as byte averages.
        const __m128i one = _mm_set1_epi8(1);
        for (; column + 16 <= end; column += 16) {
            __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + column));
            __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + column + 1));
            __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + column));
            __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + column + 1));
            __m128i upper = _mm_avg_epu8(a0, a1);
            __m128i lower = _mm_avg_epu8(c0, c1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(horizontal + at + column), upper);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(vertical + at + column), _mm_avg_epu8(a0, c0));
            __m128i oddPairs = _mm_or_si128(_mm_xor_si128(a0, a1), _mm_xor_si128(c0, c1));
            __m128i roundedTwice = _mm_and_si128(_mm_and_si128(_mm_xor_si128(upper, lower), oddPairs), one);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(both + at + column), _mm_sub_epi8(_mm_avg_epu8(upper, lower), roundedTwice));
        }
#endif
        for (; column < end; ++column) {
            horizontal[at + column] = uint8_t((a[column] + a[column + 1] + 1) >> 1);
            vertical[at + column] = uint8_t((a[column] + c[column] + 1) >> 1);
            both[at + column] = uint8_t((a[column] + a[column + 1] + c[column] + c[column + 1] + 2) >> 2);
        }
    }
}

const uint8_t* SparkEncoder::Core::phaseBlock(const uint8_t* reference, int32_t hx, int32_t hy) const
{
    int32_t phase = (hx & 1) | (hy & 1) << 1;
    ptrdiff_t offset = ptrdiff_t(hy >> 1) * lumaStride + (hx >> 1);
    if (!phase)
        return reference + offset;
    return phaseOrigin(phase - 1) + offset;
}

// Motion search and mode decision for every macroblock of an inter picture, and the motion score.
void SparkEncoder::Core::estimateMotion(int32_t* motionScore, float frameRate)
{
    const PlaneSet& reference = buffers[target ^ 1].planes;
    static const SearchGrid searchGrid = wideSearchGrid();
    static const HalfSampleCosts halfSampleCosts = wideHalfSampleCosts();
    // The half-sample neighbours (x, y) in the order they are tried.
    static constexpr int32_t kNeighbours[8][2] = { { -1, -1 }, { 0, -1 }, { 1, -1 }, { -1, 0 }, { 1, 0 }, { -1, 1 }, { 0, 1 }, { 1, 1 } };
    int32_t largestZeroCost = 0;
    // The quarters of the grid's costs (see SearchGrid), for the four-vector search.
    int32_t quarters[256];
    // The window of whole-sample positions of a block's corner in the reference.
    auto window = [&](int32_t at, int32_t radiusBelow, int32_t radiusAbove, int32_t limit, int32_t& low, int32_t& high) {
        low = std::max(at - radiusBelow, -8);
        high = std::min(at + radiusAbove, limit - 8);
    };
    // The half-sample band the current macroblock row reads from, and the one made so far this
    // picture: a row's band is made when its first refinement needs it, so that a row none of
    // whose macroblocks is searched (a still one) makes none.
    int32_t bandTop = 0;
    int32_t madeBandTop = INT32_MIN;
    // Half-sample neighbours of the best whole-sample position (cornerX, cornerY) within the
    // window; cost comes in as that position's and leaves as the best found.
    auto refine = [&](const uint8_t* blockSource, int32_t size, int32_t cornerX, int32_t cornerY, int32_t& cost, int32_t wx0,
                      int32_t wx1, int32_t wy0, int32_t wy1, MotionVector& vector, int32_t originX, int32_t originY) {
        if (madeBandTop != bandTop) {
            buildPhaseBand(reference.y, bandTop, madeBandTop == bandTop - 16);
            madeBandTop = bandTop;
        }
        int32_t chosenX = 2 * (cornerX - originX);
        int32_t chosenY = 2 * (cornerY - originY);
        // Which neighbours (bits in the search's order) lie in the window: the corner does, so
        // a neighbour does when its column and its row do.
        uint32_t columnsIn = (cornerX > wx0 ? 1u : 0u) | 2u | (cornerX < wx1 ? 4u : 0u);
        uint32_t inside = (cornerY > wy0 ? columnsIn : 0u) | (columnsIn & 1u) << 3 | (columnsIn & 4u) << 2
            | (cornerY < wy1 ? columnsIn << 5 : 0u);
        // With wide vectors a macroblock's eight costs come at once; otherwise each is a sum
        // limited by the best so far.
        int32_t costs[8];
        bool costsKnown = false;
        if (size == 16 && halfSampleCosts) {
            ptrdiff_t corner = ptrdiff_t(cornerY) * lumaStride + cornerX;
            halfSampleCosts(blockSource, codedWidth, phaseOrigin(0) + corner - 1, phaseOrigin(1) + corner - lumaStride,
                phaseOrigin(2) + corner - lumaStride - 1, lumaStride, inside, cost, costs);
            costsKnown = true;
        }
        for (int32_t n = 0; n < 8; ++n) {
            if (!(inside >> n & 1))
                continue;
            int32_t value;
            if (costsKnown) {
                value = costs[n];
            } else {
                const uint8_t* candidate = phaseBlock(reference.y, 2 * cornerX + kNeighbours[n][0], 2 * cornerY + kNeighbours[n][1]);
                value = size == 16 ? blockSad<16>(blockSource, codedWidth, candidate, lumaStride, cost)
                                   : blockSad<8>(blockSource, codedWidth, candidate, lumaStride, cost);
            }
            if (value < cost) {
                cost = value;
                chosenX = 2 * (cornerX - originX) + kNeighbours[n][0];
                chosenY = 2 * (cornerY - originY) + kNeighbours[n][1];
            }
        }
        vector = { chosenX, chosenY };
    };
    for (int32_t row = 0; row < rows; ++row) {
        bandTop = row * 16 - kPhaseReachAbove;
        for (int32_t column = 0; column < columns; ++column) {
            int32_t index = row * columns + column;
            int32_t x = column * 16;
            int32_t y = row * 16;
            const uint8_t* source = sourceY.data() + ptrdiff_t(y) * codedWidth + x;
            MacroblockVectors& own = vectors[index];
            own.fill(MotionVector {});
            std::array<int32_t, 4>& zero = zeroQuarters[index];
            quarterSads(source, codedWidth, reference.y + ptrdiff_t(y) * lumaStride + x, lumaStride, zero.data());
            int32_t zeroCost = zero[0] + zero[1] + zero[2] + zero[3];
            largestZeroCost = std::max(largestZeroCost, zeroCost);
            int32_t old = refreshCounters[index]++;
            if (old == 131) {
                refreshCounters[index] = 0;
                modes[index] = kModeIntra;
                continue;
            }
            // The zero vector wins unless another position is more than 100 better: with a
            // zero-vector cost of 100 or less no cost can beat it, and neither can four vectors
            // (they must beat it by 100 more) nor intra (by 500), so nothing is searched.
            int32_t costA = zeroCost - 100;
            MotionVector vectorA;
            int32_t costB = INT_MAX;
            MacroblockVectors fourVectors {};
            if (!options.skipMotionSearch && costA > 0) {
                int32_t best = costA;
                int32_t bestX = x;
                int32_t bestY = y;
                int32_t lowX, highX, lowY, highY;
                window(x, 4, 3, codedWidth, lowX, highX);
                window(y, 4, 3, codedHeight, lowY, highY);
                int32_t gridRows = highY - lowY + 1;
                // The four-vector search reads the quarters of the grid rows one above and at the
                // macroblock's own (its blocks' corners lie one row up or none). It runs only when
                // the one-vector cost, at most costA, is above 100: otherwise the grid is not asked
                // for them, and leaves out the lower rows of those grid rows too where it can.
                uint32_t quarterRows = 0;
                for (int32_t gridRow : { y - 1 - lowY, y - lowY }) {
                    if (costA > 100 && gridRow >= 0 && gridRow < gridRows)
                        quarterRows |= 1u << gridRow;
                }
                if (searchGrid) {
                    // Every cost of the window at once. The search's order keeps the first of
                    // the lowest costs below the best: the lowest cost, then where it first is.
                    // The grid is eight corners wide; those past the window's last column and
                    // the zero position are left out.
                    uint64_t rowBits = (uint64_t(1) << (highX - lowX + 1)) - 1;
                    uint64_t allowed = rowBits * 0x0101010101010101ull;
                    if (gridRows < 8)
                        allowed &= (uint64_t(1) << (8 * gridRows)) - 1;
                    allowed &= ~(uint64_t(1) << ((y - lowY) * 8 + x - lowX));
                    int32_t lowest;
                    int32_t at = searchGrid(source, codedWidth, reference.y + ptrdiff_t(lowY) * lumaStride + lowX, lumaStride,
                        gridRows, allowed, best, lowest, nullptr, quarters, quarterRows);
                    if (lowest < best) {
                        best = lowest;
                        bestX = lowX + at % 8;
                        bestY = lowY + at / 8;
                    }
                } else {
                    const HeldMacroblock held(source, codedWidth);
                    for (int32_t py = lowY; py <= highY; ++py) {
                        const uint8_t* line = reference.y + ptrdiff_t(py) * lumaStride;
                        for (int32_t px = lowX; px <= highX; ++px) {
                            if (px == x && py == y)
                                continue;
                            int32_t cost = held.sad(line + px, lumaStride, best);
                            if (cost < best) {
                                best = cost;
                                bestX = px;
                                bestY = py;
                            }
                        }
                    }
                }
                if (best > 0)
                    refine(source, 16, bestX, bestY, best, lowX, highX, lowY, highY, vectorA, x, y);
                else
                    vectorA = { 2 * (bestX - x), 2 * (bestY - y) };
                costA = best;
                // Four vectors count only below costA - 100: once the blocks' costs so far
                // reach that, the rest is not searched.
                int32_t fourLimit = costA - 100;
                costB = fourLimit > 0 ? 0 : INT_MAX;
                for (int32_t block = 0; block < 4 && costB < fourLimit; ++block) {
                    int32_t bx = x + 8 * (block & 1);
                    int32_t by = y + 8 * (block >> 1);
                    const uint8_t* blockSource = sourceY.data() + ptrdiff_t(by) * codedWidth + bx;
                    int32_t bLowX, bHighX, bLowY, bHighY;
                    window(bx, 1, 0, codedWidth, bLowX, bHighX);
                    window(by, 1, 0, codedHeight, bLowY, bHighY);
                    int32_t blockBest = INT_MAX;
                    int32_t blockX = bx;
                    int32_t blockY = by;
                    for (int32_t py = bLowY; py <= bHighY; ++py) {
                        for (int32_t px = bLowX; px <= bHighX; ++px) {
                            // The block at (px, py) is this quarter of the grid's macroblock at
                            // the corner a quarter's offset before it, when the grid holds it.
                            int32_t gridX = px - 8 * (block & 1) - lowX;
                            int32_t gridY = py - 8 * (block >> 1) - lowY;
                            bool inGrid = searchGrid && gridX >= 0 && gridX < 8 && gridY >= 0 && gridY < gridRows
                                && (quarterRows >> gridY & 1);
                            int32_t cost = inGrid ? quarters[(gridY * 8 + gridX) * 4 + block]
                                                  : blockSad<8>(blockSource, codedWidth,
                                                      reference.y + ptrdiff_t(py) * lumaStride + px, lumaStride, blockBest);
                            if (cost < blockBest) {
                                blockBest = cost;
                                blockX = px;
                                blockY = py;
                            }
                        }
                    }
                    refine(blockSource, 8, blockX, blockY, blockBest, bLowX, bHighX, bLowY, bHighY, fourVectors[block], bx, by);
                    costB += blockBest;
                }
            }
            bool useFour = costB != INT_MAX && costB < costA - 100;
            // Intra wins only 500 below the inter cost; no deviation sum is below 0.
            int32_t interCost = useFour ? costB : costA;
            if (interCost > 500 && intraDeviation(source, codedWidth) < interCost - 500) {
                modes[index] = kModeIntra;
                refreshCounters[index] = 0;
                continue;
            }
            if (useFour) {
                modes[index] = kModeFourVectors;
                own = fourVectors;
            } else {
                modes[index] = kModeOneVector;
                own.fill(vectorA);
            }
        }
    }
    if (motionScore) {
        int32_t d = std::max(0, int32_t(100 * (1 - largestZeroCost / 56064.0)));
        int32_t score = d + int32_t((3000 - 30 * d) * 0.14 / std::max(frameRate, 10.0f));
        *motionScore = std::clamp(score, 0, 100);
    }
}

// A key picture's motion score: against the picture its reconstruction is about to replace.
int32_t SparkEncoder::Core::keyMotionScore(float frameRate) const
{
    const PlaneSet& replaced = buffers[target].planes;
    int32_t largest = 0;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            const uint8_t* source = sourceY.data() + ptrdiff_t(row * 16) * codedWidth + column * 16;
            largest = std::max(largest, blockSad<16>(source, codedWidth, replaced.y + ptrdiff_t(row * 16) * lumaStride + column * 16,
                lumaStride, kNoLimit));
        }
    }
    int32_t d = std::max(0, int32_t(100 * (1 - largest / 65280.0)));
    int32_t score = d + int32_t((3000 - 30 * d) * 0.14 / std::max(frameRate, 10.0f));
    return std::clamp(score, 0, 100);
}

uint32_t SparkEncoder::Core::codeMacroblock(int32_t column, int32_t row, bool interPicture)
{
    const CodeWords& words = codeWords();
    int32_t index = row * columns + column;
    int32_t x = column * 16;
    int32_t y = row * 16;
    const PlaneSet& destination = buffers[target].planes;
    const PlaneSet& reference = buffers[target ^ 1].planes;
    int32_t mode = interPicture ? modes[index] : kModeIntra;
    startMacroblock(mode);
    int32_t change = rate.lastChange;
    if (change < -2 || change > 2)
        return kResultBadStep;
    static const uint32_t dquantCodes[5] = { 1, 0, 0, 2, 3 };
    const uint8_t* sourceLuma = sourceY.data() + ptrdiff_t(y) * codedWidth + x;
    ptrdiff_t chromaSource = ptrdiff_t(y / 2) * (codedWidth / 2) + x / 2;
    ptrdiff_t chromaOffset = ptrdiff_t(y / 2) * chromaStride + x / 2;
    CodedBlock blocks[6];

    if (mode == kModeIntra) {
        for (int32_t block = 0; block < 4; ++block) {
            ptrdiff_t offset = ptrdiff_t(8 * (block >> 1));
            codeIntraBlock(sourceLuma + offset * codedWidth + 8 * (block & 1), codedWidth,
                destination.y + (ptrdiff_t(y) + offset) * lumaStride + x + 8 * (block & 1), lumaStride, blocks[block]);
        }
        codeIntraBlock(sourceU.data() + chromaSource, codedWidth / 2, destination.u + chromaOffset, chromaStride, blocks[4]);
        codeIntraBlock(sourceV.data() + chromaSource, codedWidth / 2, destination.v + chromaOffset, chromaStride, blocks[5]);
        int32_t cbpy = 0;
        for (int32_t block = 0; block < 4; ++block)
            cbpy |= blocks[block].coded() ? 8 >> block : 0;
        int32_t cbpc = (blocks[4].coded() ? 2 : 0) | (blocks[5].coded() ? 1 : 0);
        if (interPicture) {
            writer.put(0, 1);
            writer.put(words.interMcbpc[size_t(4 * (change ? kModeIntraWithChange : kModeIntra) + cbpc)]);
            ++intraInInter;
        } else {
            writer.put(words.intraMcbpc[size_t((change ? 4 : 0) + cbpc)]);
        }
        writer.put(words.cbpy[size_t(cbpy)]);
        if (change)
            writer.put(dquantCodes[change + 2], 2);
        for (const CodedBlock& block : blocks) {
            writer.put(block.intraDc == 128 ? 255 : uint32_t(block.intraDc), 8);
            if (block.coded())
                writeEvents(writer, block, 1);
        }
        vectors[index].fill(MotionVector {});
        quantisers[index] = rate.quant;
        finishMacroblock();
        return 0;
    }
    if (mode != kModeOneVector && mode != kModeFourVectors)
        return kResultBadMode;

    bool four = mode == kModeFourVectors;
    const MacroblockVectors& own = vectors[index];
    // The prediction first (no residual), then the blocks' differences from it. At the zero
    // vector, most macroblocks of a camera picture, the prediction is the reference's macroblock
    // as it stands.
    bool atZero = !four && own[0].x == 0 && own[0].y == 0;
    // The blocks' absolute sums of differences, luma (known from the search at the zero vector)
    // and chroma.
    int32_t sums[6];
    if (atZero) {
        copyMacroblock(reference, destination, x, y, lumaStride, chromaStride);
        std::copy_n(zeroQuarters[index].begin(), 4, sums);
    } else {
        compensateMacroblock(own, four, x, y, reference, destination, residual, lumaStride, chromaStride, 0);
        quarterSads(sourceLuma, codedWidth, destination.y + ptrdiff_t(y) * lumaStride + x, lumaStride, sums);
    }
    chromaSads(sourceU.data() + chromaSource, sourceV.data() + chromaSource, codedWidth / 2, destination.u + chromaOffset,
        destination.v + chromaOffset, chromaStride, sums + 4);
    uint32_t codedMask = 0;
    static const uint32_t maskBits[6] = { 8, 4, 2, 1, 0x20, 0x10 };
    for (int32_t block = 0; block < 6; ++block) {
        int16_t* residualBlock = block < 4 ? residual + (block >> 1) * 128 + (block & 1) * 8 : residual + 256 + (block - 4) * 64;
        if (block < 4) {
            ptrdiff_t rowOffset = ptrdiff_t(8 * (block >> 1));
            codeInterBlock(sourceLuma + rowOffset * codedWidth + 8 * (block & 1), codedWidth,
                destination.y + (ptrdiff_t(y) + rowOffset) * lumaStride + x + 8 * (block & 1), lumaStride, residualBlock, 16,
                blocks[block], sums[block]);
        } else {
            const std::vector<uint8_t>& plane = block == 4 ? sourceU : sourceV;
            uint8_t* predicted = (block == 4 ? destination.u : destination.v) + chromaOffset;
            codeInterBlock(plane.data() + chromaSource, codedWidth / 2, predicted, chromaStride, residualBlock, 8, blocks[block], sums[block]);
        }
        if (blocks[block].coded())
            codedMask |= maskBits[block];
    }
    if (!codedMask && atZero) {
        // Not coded: the reference's macroblock stands, and the quantiser change is taken back.
        rate.quant -= change;
        rate.lastChange = 0;
        writer.put(1, 1);
        quantisers[index] = rate.quant;
        finishMacroblock();
        return 0;
    }
    // The coded blocks' residuals onto the prediction, clamped as the decoder adds them: the
    // prediction at the zero vector from the macroblock itself, with the residuals of the coded
    // blocks.
    compensateMacroblock(MacroblockVectors {}, false, x, y, destination, destination, residual, lumaStride, chromaStride, codedMask);
    int32_t cbpy = int32_t(codedMask & 15);
    int32_t cbpc = int32_t(codedMask >> 4);
    int32_t type = four ? kModeFourVectors : change ? kModeOneVectorWithChange : kModeOneVector;
    writer.put(0, 1);
    writer.put(words.interMcbpc[size_t(4 * type + cbpc)]);
    writer.put(words.cbpy[size_t(15 - cbpy)]);
    if (change)
        writer.put(dquantCodes[change + 2], 2);
    for (int32_t block = 0; block < (four ? 4 : 1); ++block) {
        MotionVector predicted = predictVector(vectors, column, row, columns, block);
        int32_t dx = wrapVector(own[size_t(block)].x - predicted.x);
        int32_t dy = wrapVector(own[size_t(block)].y - predicted.y);
        if (dx < -32 || dx > 31 || dy < -32 || dy > 31)
            return kResultBadVector;
        writer.put(words.mvd[size_t(dx + 32)]);
        writer.put(words.mvd[size_t(dy + 32)]);
    }
    for (int32_t block = 0; block < 6; ++block) {
        if (blocks[block].coded())
            writeEvents(writer, blocks[block], 0);
    }
    quantisers[index] = rate.quant;
    finishMacroblock();
    return 0;
}

void SparkEncoder::Core::redrawRefreshCounters()
{
    for (int32_t& counter : refreshCounters) {
        if (counter)
            continue;
        uint32_t r = uint32_t(random()) & 0x7FFFFFFF;
        counter = int32_t(std::lround(double(r) / 2147483647.0 * 132)) % 132;
    }
}

uint32_t SparkEncoder::Core::encode(const SparkSource& source, bool keyFrame, int32_t bytesPerFrame, int32_t quality,
    SparkEncodedPicture& out, int32_t* motionScore, float frameRate, int32_t capacity)
{
    out.bytes.clear();
    if ((source.format != SparkSource::formatBgr24 && source.format != SparkSource::formatBgr32) || !source.pixels
        || source.width != width || source.height != height)
        return VideoResultConversionFailed;
    convertBgrToYuv420(source, codedWidth, codedHeight, sourceY.data(), codedWidth, sourceU.data(), sourceV.data(), codedWidth / 2);
    writer.start(capacity);
    if (!startPicture(keyFrame, bytesPerFrame, quality)) {
        out.type = keyFrame ? SparkPictureIntra : SparkPictureInter;
        return 0;
    }
    temporalReference = (temporalReference + 1) % 256;
    int32_t pictureType;
    if (keyFrame) {
        pictureType = SparkPictureIntra;
        interCounter = 0;
    } else if (interCounter < options.interPerDisposableCycle) {
        pictureType = SparkPictureDisposable;
        ++interCounter;
    } else {
        pictureType = SparkPictureInter;
        interCounter = 0;
    }
    bool inter = pictureType != SparkPictureIntra;
    intraInInter = 0;
    if (inter) {
        const PlaneSet& reference = buffers[target ^ 1].planes;
        padPlane(reference.y, codedWidth, codedHeight, lumaStride);
        padPlane(reference.u, codedWidth / 2, codedHeight / 2, chromaStride);
        padPlane(reference.v, codedWidth / 2, codedHeight / 2, chromaStride);
        estimateMotion(picturesCoded > 0 ? motionScore : nullptr, frameRate);
    } else if (motionScore && picturesCoded > 0) {
        *motionScore = keyMotionScore(frameRate);
    }
    // Vectors are known to the decoder only once their macroblocks are coded (a vector is
    // predicted from those before it): the search's choices are kept apart and handed in one
    // macroblock at a time.
    if (inter)
        chosen = vectors;
    std::fill(vectors.begin(), vectors.end(), MacroblockVectors {});
    writeHeader(pictureType);
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            int32_t index = row * columns + column;
            if (inter)
                vectors[index] = modes[index] == kModeIntra ? MacroblockVectors {} : chosen[index];
            if (uint32_t result = codeMacroblock(column, row, inter))
                return result;
        }
        finishRow();
    }
    writer.padToByte();
    finishPicture();
    if (uint32_t error = writer.error())
        return error;
    ++picturesCoded;
    if (!inter || intraInInter * 10 > rate.macroblocks * 3)
        redrawRefreshCounters();
    out.type = pictureType;
    out.bytes.assign(writer.data(), writer.data() + writer.size());
    lastPicture = target;
    if (pictureType != SparkPictureDisposable)
        target ^= 1;
    return 0;
}

SparkEncoder::SparkEncoder(std::unique_ptr<Core> core)
    : m_core(std::move(core))
{
}

SparkEncoder::~SparkEncoder()
{
    if (m_core && m_core->holdsDequant)
        SparkTables::releaseDequant();
}

std::unique_ptr<SparkEncoder> SparkEncoder::create(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return nullptr;
    std::unique_ptr<Core> core(new (std::nothrow) Core);
    if (!core || !core->allocate(width, height))
        return nullptr;
    SparkTables::acquireDequant();
    core->holdsDequant = true;
    return std::unique_ptr<SparkEncoder>(new SparkEncoder(std::move(core)));
}

void SparkEncoder::setOptions(const SparkEncoderOptions& options) { m_core->options = options; }
const SparkEncoderOptions& SparkEncoder::options() const { return m_core->options; }

uint32_t SparkEncoder::encode(const SparkSource& source, bool keyFrame, int32_t bytesPerFrame, int32_t quality,
    SparkEncodedPicture& out, int32_t* motionScore, float frameRate, int32_t capacity)
{
    return m_core->encode(source, keyFrame, bytesPerFrame, quality, out, motionScore, frameRate, capacity);
}

const uint8_t* SparkEncoder::reconstructedY() const { return m_core->buffers[m_core->lastPicture].planes.y; }
const uint8_t* SparkEncoder::reconstructedU() const { return m_core->buffers[m_core->lastPicture].planes.u; }
const uint8_t* SparkEncoder::reconstructedV() const { return m_core->buffers[m_core->lastPicture].planes.v; }
int32_t SparkEncoder::lumaStride() const { return m_core->lumaStride; }
int32_t SparkEncoder::chromaStride() const { return m_core->chromaStride; }
int32_t SparkEncoder::codedWidth() const { return m_core->codedWidth; }
int32_t SparkEncoder::codedHeight() const { return m_core->codedHeight; }
const std::vector<int32_t>& SparkEncoder::macroblockQuantisers() const { return m_core->quantisers; }

namespace {

// The studio-range BT.601 products of each 8-bit value, rounded half away from zero.
struct RgbToYuvTables {
    int32_t yr[256], yg[256], yb[256];
    int32_t ur[256], ug[256], ub[256];
    int32_t vr[256], vg[256], vb[256];
};

const RgbToYuvTables& rgbToYuvTables()
{
    static const RgbToYuvTables tables = [] {
        RgbToYuvTables built {};
        for (int32_t v = 0; v < 256; ++v) {
            built.yr[v] = int32_t(std::lround(65.738 * v));
            built.yg[v] = int32_t(std::lround(129.057 * v));
            built.yb[v] = int32_t(std::lround(25.064 * v));
            built.ur[v] = int32_t(std::lround(-37.945 * v));
            built.ug[v] = int32_t(std::lround(-74.494 * v));
            built.ub[v] = int32_t(std::lround(112.439 * v));
            built.vr[v] = int32_t(std::lround(112.439 * v));
            built.vg[v] = int32_t(std::lround(-94.154 * v));
            built.vb[v] = int32_t(std::lround(-18.285 * v));
        }
        return built;
    }();
    return tables;
}


// Every table entry, by value v, as (multiplier x v + offset) >> 13 (taken from its magnitude:
// a negative table is the negative of such a term), so that wide vectors compute the tables'
// exact values with multiplies instead of loads. The multiplier is the table's factor in steps of
// 1/8192 (the last entry's ratio to 255, give or take its rounding), the offset one that fits
// every entry; without a fit for every table
// the wide conversion is not used.
struct LinearTables {
    static constexpr int32_t shift = 13;
    // yr, yg, yb, ur, ug, ub, vr, vg, vb.
    int32_t multiplier[9] {};
    int32_t offset[9] {};
    bool exact { false };
};

const LinearTables& linearTables()
{
    static const LinearTables linear = [] {
        const RgbToYuvTables& t = rgbToYuvTables();
        const int32_t* tables[9] = { t.yr, t.yg, t.yb, t.ur, t.ug, t.ub, t.vr, t.vg, t.vb };
        LinearTables built;
        built.exact = true;
        for (int32_t i = 0; i < 9; ++i) {
            int32_t sign = tables[i][255] < 0 ? -1 : 1;
            bool fitted = false;
            int32_t centre = int32_t(std::lround(double(sign * tables[i][255]) / 255 * (1 << LinearTables::shift)));
            for (int32_t multiplier = centre - 32; multiplier <= centre + 32 && !fitted; ++multiplier) {
                // The offsets that keep every entry: at least entry << 13 - multiplier x v, below
                // (entry + 1) << 13 - multiplier x v.
                int64_t low = INT64_MIN;
                int64_t high = INT64_MAX;
                for (int32_t v = 0; v < 256; ++v) {
                    int64_t entry = sign * tables[i][v];
                    low = std::max(low, (entry << LinearTables::shift) - int64_t(multiplier) * v);
                    high = std::min(high, ((entry + 1) << LinearTables::shift) - int64_t(multiplier) * v - 1);
                }
                if (low <= high && low >= 0) {
                    built.multiplier[i] = multiplier;
                    built.offset[i] = int32_t((low + high) / 2);
                    fitted = true;
                }
            }
            built.exact = built.exact && fitted;
        }
        return built;
    }();
    return linear;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GLIMT_WIDE_CONVERSION 1
// The masked forms with every lane set: the plain ones start from an undefined vector, which the
// compiler takes for an uninitialised read.
constexpr __mmask16 all = 0xFFFF;

// One table's entries of sixteen values.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i tableTerm(const LinearTables& linear, int32_t table,
    __m512i values)
{
    __m512i product = _mm512_maskz_mullo_epi32(all, values, _mm512_maskz_set1_epi32(all, linear.multiplier[table]));
    return _mm512_maskz_srli_epi32(all, _mm512_maskz_add_epi32(all, product, _mm512_maskz_set1_epi32(all, linear.offset[table])), LinearTables::shift);
}

// The B, G and R of sixteen pixels of 3 or 4 bytes, each in a 32-bit lane.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline void loadPixels(const uint8_t* at,
    int32_t bytesPerPixel, __m512i& b, __m512i& g, __m512i& r)
{
    // Byte k of pixel p to lane p: indices p x bytesPerPixel + k, the other bytes of a lane zero.
    struct Spreads {
        alignas(64) uint8_t bytes[2][3][64];
    };
    static const Spreads spreads = [] {
        Spreads built {};
        for (int32_t form = 0; form < 2; ++form) {
            for (int32_t k = 0; k < 3; ++k) {
                for (int32_t p = 0; p < 16; ++p)
                    built.bytes[form][k][p * 4] = uint8_t(p * (form ? 4 : 3) + k);
            }
        }
        return built;
    }();
    const __mmask64 lowBytes = 0x1111111111111111ull;
    int32_t form = bytesPerPixel == 4 ? 1 : 0;
    __m512i pixels = _mm512_maskz_loadu_epi8(bytesPerPixel == 4 ? ~__mmask64(0) : (__mmask64(1) << 48) - 1, at);
    b = _mm512_maskz_permutexvar_epi8(lowBytes, _mm512_load_si512(spreads.bytes[form][0]), pixels);
    g = _mm512_maskz_permutexvar_epi8(lowBytes, _mm512_load_si512(spreads.bytes[form][1]), pixels);
    r = _mm512_maskz_permutexvar_epi8(lowBytes, _mm512_load_si512(spreads.bytes[form][2]), pixels);
}

// Pairs of rows, sixteen columns at a time: the same sums of table entries as the plain loop,
// the entries computed as LinearTables gives them; the samples ahead bytes past each one read are
// fetched into the cache (ahead 0: none). Returns the columns converted.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t convertRowPairWide(const uint8_t* const* rows,
    int32_t bytesPerPixel, int32_t columns, uint8_t* const* lumaRows, uint8_t* uRow, uint8_t* vRow, ptrdiff_t ahead)
{
    const LinearTables& linear = linearTables();
    const __m512i lumaBase = _mm512_maskz_set1_epi32(all, 16);
    const __m512i chromaBias = _mm512_maskz_set1_epi32(all, 0x80);
    int32_t px = 0;
    for (; px + 16 <= columns; px += 16) {
        __m512i sumB = _mm512_setzero_si512();
        __m512i sumG = _mm512_setzero_si512();
        __m512i sumR = _mm512_setzero_si512();
        for (int32_t k = 0; k < 2; ++k) {
            __m512i b, g, r;
            const uint8_t* at = rows[k] + ptrdiff_t(px) * bytesPerPixel;
            if (ahead)
                _mm_prefetch(reinterpret_cast<const char*>(at + ahead), _MM_HINT_T0);
            loadPixels(at, bytesPerPixel, b, g, r);
            __m512i luma = _mm512_maskz_add_epi32(all, _mm512_maskz_add_epi32(all, tableTerm(linear, 0, r), tableTerm(linear, 1, g)), tableTerm(linear, 2, b));
            luma = _mm512_maskz_add_epi32(all, _mm512_maskz_srli_epi32(all, luma, 8), lumaBase);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaRows[k] + px), _mm512_maskz_cvtepi32_epi8(all, luma));
            sumB = _mm512_maskz_add_epi32(all, sumB, b);
            sumG = _mm512_maskz_add_epi32(all, sumG, g);
            sumR = _mm512_maskz_add_epi32(all, sumR, r);
        }
        // The four pixels of each pair of columns, averaged into the even lanes.
        sumB = _mm512_maskz_srli_epi32(all, _mm512_maskz_add_epi32(all, sumB, _mm512_maskz_srli_epi64(0xFF, sumB, 32)), 2);
        sumG = _mm512_maskz_srli_epi32(all, _mm512_maskz_add_epi32(all, sumG, _mm512_maskz_srli_epi64(0xFF, sumG, 32)), 2);
        sumR = _mm512_maskz_srli_epi32(all, _mm512_maskz_add_epi32(all, sumR, _mm512_maskz_srli_epi64(0xFF, sumR, 32)), 2);
        __m512i u = _mm512_maskz_sub_epi32(all, tableTerm(linear, 5, sumB), _mm512_maskz_add_epi32(all, tableTerm(linear, 3, sumR), tableTerm(linear, 4, sumG)));
        __m512i v = _mm512_maskz_sub_epi32(all, tableTerm(linear, 6, sumR), _mm512_maskz_add_epi32(all, tableTerm(linear, 7, sumG), tableTerm(linear, 8, sumB)));
        u = _mm512_maskz_xor_epi32(all, _mm512_maskz_srai_epi32(all, u, 8), chromaBias);
        v = _mm512_maskz_xor_epi32(all, _mm512_maskz_srai_epi32(all, v, 8), chromaBias);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(uRow + px / 2), _mm512_maskz_cvtepi64_epi8(0xFF, u));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(vRow + px / 2), _mm512_maskz_cvtepi64_epi8(0xFF, v));
    }
    return px;
}
#endif
} // namespace

void convertBgrToYuv420(const SparkSource& source, int32_t width, int32_t height, uint8_t* y, int32_t yStride,
    uint8_t* u, uint8_t* v, int32_t uvStride)
{
    const RgbToYuvTables& t = rgbToYuvTables();
    int32_t bytesPerPixel = source.format == SparkSource::formatBgr24 ? 3 : 4;
#if defined(GLIMT_WIDE_CONVERSION)
    static const bool wide = hasWideVectors() && linearTables().exact;
#endif
    // A source of odd size converts as if its last column and row were doubled; the output past
    // it repeats the last pair of columns and rows.
    int32_t evenWidth = std::min(width, (source.width + 1) & ~1);
    int32_t evenHeight = std::min(height, (source.height + 1) & ~1);
    auto rowOf = [&](int32_t py) {
        py = std::min(py, source.height - 1);
        int32_t row = source.bottomUp ? source.height - 1 - py : py;
        return source.pixels + ptrdiff_t(row) * source.rowBytes;
    };
    for (int32_t py = 0; py < evenHeight; py += 2) {
        const uint8_t* rows[2] = { rowOf(py), rowOf(py + 1) };
        uint8_t* lumaRows[2] = { y + ptrdiff_t(py) * yStride, y + ptrdiff_t(py + 1) * yStride };
        uint8_t* uRow = u + ptrdiff_t(py / 2) * uvStride;
        uint8_t* vRow = v + ptrdiff_t(py / 2) * uvStride;
        int32_t px = 0;
        // Pairs of columns both inside the source: the four pixels straight from their rows.
        int32_t pairedEnd = std::min(evenWidth, source.width & ~1);
#if defined(GLIMT_WIDE_CONVERSION)
        if (wide) {
            // The next pair of rows is fetched while this one converts: the pictures come from
            // memory, and waiting for each line of them took most of the conversion's time.
            ptrdiff_t nextPair = py + 4 < evenHeight ? (rows[1] - rows[0]) * 2 : 0;
            px = convertRowPairWide(rows, bytesPerPixel, pairedEnd, lumaRows, uRow, vRow, nextPair);
        }
#endif
        for (; px < pairedEnd; px += 2) {
            const uint8_t* p0 = rows[0] + ptrdiff_t(px) * bytesPerPixel;
            const uint8_t* p1 = p0 + bytesPerPixel;
            const uint8_t* q0 = rows[1] + ptrdiff_t(px) * bytesPerPixel;
            const uint8_t* q1 = q0 + bytesPerPixel;
            lumaRows[0][px] = uint8_t(((t.yr[p0[2]] + t.yg[p0[1]] + t.yb[p0[0]]) >> 8) + 16);
            lumaRows[0][px + 1] = uint8_t(((t.yr[p1[2]] + t.yg[p1[1]] + t.yb[p1[0]]) >> 8) + 16);
            lumaRows[1][px] = uint8_t(((t.yr[q0[2]] + t.yg[q0[1]] + t.yb[q0[0]]) >> 8) + 16);
            lumaRows[1][px + 1] = uint8_t(((t.yr[q1[2]] + t.yg[q1[1]] + t.yb[q1[0]]) >> 8) + 16);
            int32_t b = (p0[0] + p1[0] + q0[0] + q1[0]) >> 2;
            int32_t g = (p0[1] + p1[1] + q0[1] + q1[1]) >> 2;
            int32_t r = (p0[2] + p1[2] + q0[2] + q1[2]) >> 2;
            uRow[px / 2] = uint8_t(((t.ur[r] + t.ug[g] + t.ub[b]) >> 8) ^ 0x80);
            vRow[px / 2] = uint8_t(((t.vr[r] + t.vg[g] + t.vb[b]) >> 8) ^ 0x80);
        }
        for (; px < evenWidth; px += 2) {
            ptrdiff_t columns[2] = { ptrdiff_t(px) * bytesPerPixel, ptrdiff_t(std::min(px + 1, source.width - 1)) * bytesPerPixel };
            int32_t sumB = 0, sumG = 0, sumR = 0;
            for (int32_t k = 0; k < 4; ++k) {
                const uint8_t* p = rows[k >> 1] + columns[k & 1];
                int32_t b = p[0], g = p[1], r = p[2];
                lumaRows[k >> 1][px + (k & 1)] = uint8_t(((t.yr[r] + t.yg[g] + t.yb[b]) >> 8) + 16);
                sumB += b;
                sumG += g;
                sumR += r;
            }
            int32_t b = sumB / 4, g = sumG / 4, r = sumR / 4;
            uRow[px / 2] = uint8_t(((t.ur[r] + t.ug[g] + t.ub[b]) >> 8) ^ 0x80);
            vRow[px / 2] = uint8_t(((t.vr[r] + t.vg[g] + t.vb[b]) >> 8) ^ 0x80);
        }
        for (int32_t px = evenWidth; px < width; ++px) {
            for (int32_t k = 0; k < 2; ++k)
                y[ptrdiff_t(py + k) * yStride + px] = y[ptrdiff_t(py + k) * yStride + evenWidth - 2 + ((px - evenWidth) & 1)];
            if (!(px & 1)) {
                u[ptrdiff_t(py / 2) * uvStride + px / 2] = u[ptrdiff_t(py / 2) * uvStride + evenWidth / 2 - 1];
                v[ptrdiff_t(py / 2) * uvStride + px / 2] = v[ptrdiff_t(py / 2) * uvStride + evenWidth / 2 - 1];
            }
        }
    }
    for (int32_t py = evenHeight; py < height; ++py) {
        std::memcpy(y + ptrdiff_t(py) * yStride, y + ptrdiff_t(evenHeight - 2 + ((py - evenHeight) & 1)) * yStride, size_t(width));
        if (!(py & 1)) {
            std::memcpy(u + ptrdiff_t(py / 2) * uvStride, u + ptrdiff_t(evenHeight / 2 - 1) * uvStride, size_t(width / 2));
            std::memcpy(v + ptrdiff_t(py / 2) * uvStride, v + ptrdiff_t(evenHeight / 2 - 1) * uvStride, size_t(width / 2));
        }
    }
}

} // namespace glimt::video
