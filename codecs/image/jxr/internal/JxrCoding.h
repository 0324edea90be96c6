#pragma once

#include "codecs/image/jxr/internal/JxrTransform.h"
#include "codecs/image/jxr/internal/JxrVlc.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glimt::jxr {

// An adaptive scan: the coefficient index of each coded position (1 to 15, stored from 0) and a
// count per position; a position that has been coded more often than the one before it takes
// its place.
struct JxrScan {
    uint8_t order[15];
    int32_t totals[15];

    void reset(const uint8_t* initialOrder);
    void resetTotals();
    // The coefficient index of position `position` (1 to 15), counted and maybe moved forward.
    // Inline: it runs for every coded coefficient.
    int place(int position)
    {
        int i = position - 1;
        int coefficient = order[i];
        ++totals[i];
        if (i > 0 && totals[i] > totals[i - 1]) {
            int32_t total = totals[i];
            totals[i] = totals[i - 1];
            totals[i - 1] = total;
            uint8_t moved = order[i];
            order[i] = order[i - 1];
            order[i - 1] = moved;
        }
        return coefficient;
    }
};

extern const uint8_t lowpassScanOrder[15];
extern const uint8_t verticalScanOrder[15];

// Refinement bits and flexbits visit a 4x4 array's coefficients column after column.
extern const uint8_t refinementOrder[15];
// Subsampled chroma: the refinement order of the 3 (4:2:0) or 7 (4:2:2) LP values of U and V,
// and which value each pair of positions of their shared run-level block carries (U, then V).
extern const uint8_t chroma420Order[3];
extern const uint8_t chroma422Order[7];
extern const uint8_t chroma422Interleave[7];
// The 16-block order of a macroblock's HP band: quadrant after quadrant.
extern const uint8_t highpassBlockOrder[16];
// The luma blocks of a quadrant by block-pattern code; each class of codes starts at its
// offset and is told apart by that many further bits.
extern const uint8_t quadrantMasks[16];
extern const uint8_t quadrantCodeOffset[6];
extern const uint8_t quadrantCodeBits[6];

// The run code of run-level blocks for largest runs of 5 and more: a prefix symbol (0 to 4)
// gives a base and a number of raw bits, by the range of the largest run.
// Divides by a quantiser step, rounding to nearest with halves away from zero: the sign of x
// times (|x| + step / 2) / step, by one multiplication and shift (exact for every numerator
// below 2^31; larger ones divide). Steps below 1 count as 1.
class JxrQuantiser {
public:
    explicit JxrQuantiser(int32_t step)
    {
        m_step = step < 1 ? 1u : uint32_t(step);
        m_half = m_step / 2;
        int bits = 0;
        while ((uint64_t(1) << bits) < m_step)
            ++bits;
        m_shift = 31 + bits;
        m_multiplier = ((uint64_t(1) << m_shift) + m_step - 1) / m_step;
    }

    int32_t operator()(int32_t x) const
    {
        uint64_t magnitude = uint64_t(x < 0 ? -int64_t(x) : int64_t(x)) + m_half;
        uint64_t quotient = magnitude < (uint64_t(1) << 31) ? (magnitude * m_multiplier) >> m_shift : magnitude / m_step;
        int64_t value = int64_t(quotient);
        return int32_t(x < 0 ? -value : value);
    }

    // Four values, each as above. For steps of 2 and more the multiplier is below 2^32, so
    // that a lane's product is one unsigned 32 x 32-bit multiplication; a lane whose
    // numerator reaches 2^31 sends all four the way of one value at a time.
    JxrLanes operator()(JxrLanes x) const
    {
        if (m_step == 1)
            return x;
#if defined(__SSE2__)
        JxrLanes sign = x >> 31;
        JxrLanes magnitude = JxrLanes((JxrUnsignedLanes(x) ^ JxrUnsignedLanes(sign)) - JxrUnsignedLanes(sign) + m_half);
        if (_mm_movemask_ps(_mm_castsi128_ps(__m128i(magnitude))) == 0) {
            __m128i multiplier = _mm_set1_epi32(int32_t(uint32_t(m_multiplier)));
            __m128i even = _mm_srli_epi64(_mm_mul_epu32(__m128i(magnitude), multiplier), 32);
            __m128i odd = _mm_mul_epu32(_mm_srli_epi64(__m128i(magnitude), 32), multiplier);
            __m128i high = _mm_or_si128(even, _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
            auto quotient = JxrLanes(_mm_srl_epi32(high, _mm_cvtsi32_si128(m_shift - 32)));
            return (quotient ^ sign) - sign;
        }
#endif
        JxrLanes result;
        for (int i = 0; i < 4; ++i)
            result[i] = (*this)(x[i]);
        return result;
    }

private:
    uint32_t m_step;
    uint32_t m_half;
    uint64_t m_multiplier;
    int m_shift;
};

struct JxrRunCode {
    uint8_t base;
    uint8_t bits;
};
inline const JxrRunCode& runCode(int maxRun, int prefix)
{
    static constexpr JxrRunCode table[3][5] = {
        { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 1 } },
        { { 1, 0 }, { 2, 0 }, { 3, 1 }, { 5, 1 }, { 7, 2 } },
        { { 1, 0 }, { 2, 0 }, { 3, 1 }, { 5, 1 }, { 7, 3 } },
    };
    return table[maxRun <= 6 ? 0 : maxRun <= 10 ? 1 : 2][prefix];
}

// One coefficient of a run-level block: its position (1 to 15) and its signed level.
struct JxrRunLevel {
    int position;
    int32_t level;
};

// Blocks of a channel in a macroblock: 16, or 4 and 8 for 4:2:0 and 4:2:2 chroma.
int blocksPerMacroblock(uint8_t internalFormat, int channel);

// Adaptive state of one plane's entropy coding, shared by both directions: they must reset and
// adapt at the same macroblocks. Classes are 0 for luma and 1 for chroma; run contexts 0 and 1.
struct JxrCodingState {
    JxrAdaptiveVlc dcLevel[2];
    int32_t dcModelBits[2] { 8, 8 };
    int32_t dcModelState[2] { 0, 0 };
    int32_t lpModelBits[2] { 4, 4 };
    int32_t lpModelState[2] { 0, 0 };
    int32_t cbpZeroCounter { 1 };
    int32_t cbpFullCounter { 1 };
    JxrAdaptiveVlc lpFirstIndex[2];
    JxrAdaptiveVlc lpIndex[2][2];
    JxrAdaptiveVlc lpLevel[2];
    JxrScan lpScan {};

    JxrAdaptiveVlc hpFirstIndex[2];
    JxrAdaptiveVlc hpIndex[2][2];
    JxrAdaptiveVlc hpLevel[2];
    JxrScan hpHorizontal {};
    JxrScan hpVertical {};
    int32_t hpModelBits[2] { 0, 0 };
    int32_t hpModelState[2] { 0, 0 };
    JxrAdaptiveVlc cbpQuadrants;
    JxrAdaptiveVlc cbpBlocks;
    int32_t cbpState[2] { 0, 0 };
    int32_t cbpCount0[2] { -4, -4 };
    int32_t cbpCount1[2] { 4, 4 };

    void resetDC();
    void resetLP();
    void resetHP();
    void adaptDC();
    void adaptLP();
    void adaptHP(bool yuvPatterns);
    // Moves the HP block-pattern model of a class by the number of coded blocks of a channel.
    void updateBlockPatternModel(int cls, int codedBlocks);
};

// The HP block pattern of a channel from its coded form (decoder) or to it (encoder), by the
// class's model state. `blocks` is 16, 8 (4:2:2 chroma) or 4 (4:2:0 chroma); `neighbour` is
// the bit the first block is predicted from (left or upper macroblock, or 1).
uint32_t predictBlockPattern(uint32_t coded, int state, int blocks, uint32_t neighbour);
uint32_t unpredictBlockPattern(uint32_t actual, int state, int blocks, uint32_t neighbour);

// Moves the model bits of a band (0 DC, 1 LP, 2 HP) from the counts of non-zero values of the
// luma and chroma classes.
void updateModel(uint8_t internalFormat, int channels, int32_t* bits, int32_t* state, int band, int lumaCount,
    int chromaCount);

enum class JxrPrediction { None, Left, Top, Both };

// The DC/LP prediction direction of a macroblock at (x, y) within its tile, from the DC values
// of its left, top and top-left neighbours (channels 0 to 2).
JxrPrediction chooseDCPrediction(uint8_t internalFormat, int channels, uint32_t x, uint32_t y, const int32_t* left,
    const int32_t* top, const int32_t* topLeft);

// The DC prediction value of a channel for a direction.
int32_t dcPredictor(JxrPrediction, int32_t left, int32_t top, bool subsampledChroma);

// The HP prediction direction of a macroblock (0 from the left, 1 from the top, 2 none) from
// the actual LP values of its channels.
uint32_t chooseHPDirection(uint8_t internalFormat, const int32_t* const* lowpass);

// The code of which of Y, U and V (bits 0, 1, 2) have a non-zero DC high part.
void writeDCYUVFlags(JxrBitWriter& stream, int flags);
int readDCYUVFlags(JxrStream& stream);

} // namespace glimt::jxr
