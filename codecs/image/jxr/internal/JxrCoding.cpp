/*
 * Holds the adaptive state and the prediction rules for coding DC, lowpass and highpass
 * coefficients. The reset methods set the starting point of a band, and the adapt methods then let
 * its code tables follow the data. updateModel and updateBlockPatternModel learn from counts of
 * what was coded, while the prediction functions depend on their arguments alone. Reader and
 * writer must make the same calls in the same order with the same counts, because the choices
 * derived from this state have to match on both sides.
 */
#include "codecs/image/jxr/internal/JxrCoding.h"

#include "codecs/image/jxr/JxrPixelFormat.h"

#include <cstdlib>
#include <utility>

namespace glimt::jxr {

void JxrCodingState::resetDC()
{
    resetAdaptiveVlc(dcLevel[0], JxrVlcKind::AbsLevel);
    resetAdaptiveVlc(dcLevel[1], JxrVlcKind::AbsLevel);
    // Entry 0 serves luma and entry 1 chroma, as in updateModel. DC starts at 8 bits, LP at 4 and
    // HP at 0.
    dcModelBits[0] = dcModelBits[1] = 8;
    dcModelState[0] = dcModelState[1] = 0;
}

// Scan orders list the positions 1 to 15 of a 4x4 block once each; position 0 is left out. They
// are starting points that JxrScan copies, so the tables themselves stay constant.
const uint8_t lowpassScanOrder[15] = { 4, 1, 5, 8, 2, 9, 6, 12, 3, 10, 13, 7, 14, 11, 15 };
const uint8_t verticalScanOrder[15] = { 1, 2, 5, 4, 3, 6, 9, 8, 7, 12, 15, 13, 10, 11, 14 };

// Walks the 4x4 block column by column: step i, counted from 1, is position (i % 4) * 4 + i / 4,
// so step 1 gives 4 and step 4 gives 1.
const uint8_t refinementOrder[15] = { 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15 };
const uint8_t chroma420Order[3] = { 2, 1, 3 };
const uint8_t chroma422Order[7] = { 2, 1, 3, 4, 6, 5, 7 };
const uint8_t chroma422Interleave[7] = { 4, 2, 1, 3, 6, 5, 7 };
// Each run of four entries is one 2x2 quadrant of the 4x4 blocks: 0, 1, 4, 5 is the top left.
const uint8_t highpassBlockOrder[16] = { 0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15 };
const uint8_t quadrantMasks[16] = { 0, 15, 3, 12, 1, 2, 4, 8, 5, 6, 9, 10, 7, 11, 13, 14 };
// Offset and bit count describe a range of quadrantMasks, and the six ranges cover its 16 entries
// once. Offset 4 with 2 bits spans entries 4 to 7, the masks with a single bit set; offset 2 with
// 1 bit picks 3 or 12. Reordering the masks would break these ranges.
const uint8_t quadrantCodeOffset[6] = { 0, 4, 2, 8, 12, 1 };
const uint8_t quadrantCodeBits[6] = { 0, 2, 1, 2, 2, 0 };

int blocksPerMacroblock(uint8_t format, int channel)
{
    if (channel > 0 && format == JxrInternalYUV420)
        return 4;
    if (channel > 0 && format == JxrInternalYUV422)
        return 8;
    return 16;
}

void JxrScan::reset(const uint8_t* initialOrder)
{
    for (int i = 0; i < 15; ++i)
        order[i] = initialOrder[i];
    resetTotals();
}

// Totals restart in falling order, 32 down to 4, matching the current order, which is kept.
// reset() replaces the order as well.
void JxrScan::resetTotals()
{
    for (int i = 0; i < 15; ++i)
        totals[i] = 32 - 2 * i;
}

void JxrCodingState::resetLP()
{
    lpModelBits[0] = lpModelBits[1] = 4;
    lpModelState[0] = lpModelState[1] = 0;
    cbpZeroCounter = cbpFullCounter = 1;
    for (int k = 0; k < 2; ++k) {
        resetAdaptiveVlc(lpFirstIndex[k], JxrVlcKind::FirstIndex);
        resetAdaptiveVlc(lpIndex[k][0], JxrVlcKind::Index);
        resetAdaptiveVlc(lpIndex[k][1], JxrVlcKind::Index);
        resetAdaptiveVlc(lpLevel[k], JxrVlcKind::AbsLevel);
    }
    lpScan.reset(lowpassScanOrder);
}

void JxrCodingState::resetHP()
{
    hpModelBits[0] = hpModelBits[1] = 0;
    hpModelState[0] = hpModelState[1] = 0;
    for (int k = 0; k < 2; ++k) {
        resetAdaptiveVlc(hpFirstIndex[k], JxrVlcKind::FirstIndex);
        resetAdaptiveVlc(hpIndex[k][0], JxrVlcKind::Index);
        resetAdaptiveVlc(hpIndex[k][1], JxrVlcKind::Index);
        resetAdaptiveVlc(hpLevel[k], JxrVlcKind::AbsLevel);
        // State 0 holds until the first update, so the first pattern is predicted from its
        // neighbour.
        cbpState[k] = 0;
        cbpCount0[k] = -4;
        cbpCount1[k] = 4;
    }
    hpHorizontal.reset(lowpassScanOrder);
    hpVertical.reset(verticalScanOrder);
    resetAdaptiveVlc(cbpQuadrants, JxrVlcKind::NumBlockCBP);
    resetAdaptiveVlc(cbpBlocks, JxrVlcKind::QuadrantPattern);
}

void JxrCodingState::adaptDC()
{
    adaptVlc(dcLevel[0], JxrVlcKind::AbsLevel);
    adaptVlc(dcLevel[1], JxrVlcKind::AbsLevel);
}

void JxrCodingState::adaptLP()
{
    for (int k = 0; k < 2; ++k) {
        adaptVlc(lpFirstIndex[k], JxrVlcKind::FirstIndex);
        adaptVlc(lpIndex[k][0], JxrVlcKind::Index);
        adaptVlc(lpIndex[k][1], JxrVlcKind::Index);
        adaptVlc(lpLevel[k], JxrVlcKind::AbsLevel);
    }
}

void JxrCodingState::adaptHP(bool yuvPatterns)
{
    for (int k = 0; k < 2; ++k) {
        adaptVlc(hpFirstIndex[k], JxrVlcKind::FirstIndex);
        adaptVlc(hpIndex[k][0], JxrVlcKind::Index);
        adaptVlc(hpIndex[k][1], JxrVlcKind::Index);
        adaptVlc(hpLevel[k], JxrVlcKind::AbsLevel);
    }
    adaptVlc(cbpQuadrants, JxrVlcKind::NumBlockCBP);
    // The kind has to fit the patterns being coded, so yuvPatterns must be the same for reader and
    // writer.
    adaptVlc(cbpBlocks, yuvPatterns ? JxrVlcKind::QuadrantPatternYUV : JxrVlcKind::QuadrantPattern);
}

// Few coded blocks push cbpCount0 below zero and many push cbpCount1 below zero; the lower one
// decides when both are. From the reset values -4 and 4, a macroblock with 0 coded blocks gives -7
// and 15, hence state 1, pattern sent as is. Two with 16 instead give 9 and 1 (state 0), then 15
// and -2 (state 2), where the pattern is inverted and a full one becomes zero.
void JxrCodingState::updateBlockPatternModel(int cls, int codedBlocks)
{
    // The narrow range lets the state turn round after a few macroblocks, however long the run
    // before.
    auto clamp = [](int32_t v) { return v < -16 ? -16 : v > 15 ? 15 : v; };
    cbpCount0[cls] = clamp(cbpCount0[cls] + codedBlocks - 3);
    cbpCount1[cls] = clamp(cbpCount1[cls] + 13 - codedBlocks);
    if (cbpCount0[cls] < 0)
        cbpState[cls] = cbpCount0[cls] < cbpCount1[cls] ? 1 : 2;
    else
        cbpState[cls] = cbpCount1[cls] < 0 ? 2 : 0;
}

namespace {

// The spatial chain of state 0: each step XORs a group of bits with another group. For 16
// blocks the top row of blocks chains from left to right and every other block takes the block
// above it; the chroma patterns chain their first row and then row by row.
struct PatternStep {
    // The bits this step changes; each is XORed with the bit `shift` places below it.
    uint32_t target;
    int shift; // target bits ^= (bits >> shift) & target's mask
};

// The order of the steps matters, as later ones read bits that earlier ones finished. Within a
// step the bits read and the bits changed do not overlap, so repeating a step undoes it;
// unpredictBlockPattern depends on that. Block counts other than 16 and 8 get the 4-block chain.
int patternSteps(int blocks, const PatternStep*& steps)
{
    static const PatternStep full[] = { { 0x0002, 1 }, { 0x0010, 3 }, { 0x0020, 1 }, { 0x00CC, 2 }, { 0x3300, 6 },
        { 0xCC00, 2 } };
    static const PatternStep chroma422[] = { { 0x02, 1 }, { 0x0C, 2 }, { 0x30, 2 }, { 0xC0, 2 } };
    static const PatternStep chroma420[] = { { 0x2, 1 }, { 0xC, 2 } };
    if (blocks == 16) {
        steps = full;
        return 6;
    }
    if (blocks == 8) {
        steps = chroma422;
        return 4;
    }
    steps = chroma420;
    return 2;
}

} // namespace

uint32_t predictBlockPattern(uint32_t coded, int state, int blocks, uint32_t neighbour)
{
    uint32_t all = (1u << blocks) - 1;
    if (state == 2)
        return (coded ^ all) & all;
    if (state == 1)
        return coded & all;
    // The neighbour affects block 0 alone, and the chain spreads it. For 16 blocks, coded 0x0001
    // with neighbour 0 grows through 0x0003, 0x0013, 0x0033, 0x00FF and 0x33FF to 0xFFFF; coded 0
    // with neighbour 1 gives the same.
    uint32_t bits = (coded ^ (neighbour & 1)) & all;
    const PatternStep* steps = nullptr;
    int count = patternSteps(blocks, steps);
    for (int i = 0; i < count; ++i)
        bits ^= (bits << steps[i].shift) & steps[i].target;
    return bits;
}

uint32_t unpredictBlockPattern(uint32_t actual, int state, int blocks, uint32_t neighbour)
{
    uint32_t all = (1u << blocks) - 1;
    if (state == 2)
        return (actual ^ all) & all;
    if (state == 1)
        return actual & all;
    uint32_t bits = actual & all;
    const PatternStep* steps = nullptr;
    int count = patternSteps(blocks, steps);
    // Undoes predictBlockPattern step by step, so the chain runs backwards and the neighbour comes
    // off last, once the other blocks have used the real bit 0. 0xFFFF with neighbour 1 shrinks to
    // 0x0001 and then to 0.
    for (int i = count - 1; i >= 0; --i)
        bits ^= (bits << steps[i].shift) & steps[i].target;
    return bits ^ (neighbour & 1);
}

// Adjusts the number of model bits from weighted counts; `band` is 0 for DC, 1 for LP and 2 for
// HP. Weighted values from 42 to 101 leave the model alone.
void updateModel(uint8_t format, int channels, int32_t* bits, int32_t* state, int band, int lumaCount, int chromaCount)
{
    static const int lumaWeight[3] = { 240, 12, 1 };
    static const int chroma420Weight[3] = { 120, 37, 2 };
    static const int chroma422Weight[3] = { 120, 18, 1 };
    static const int chromaBase[3] = { 240, 12, 16 };
    int weighted[2] = { lumaCount * lumaWeight[band], 0 };
    if (format == JxrInternalYUV420) {
        weighted[1] = chromaCount * chroma420Weight[band];
    } else if (format == JxrInternalYUV422) {
        weighted[1] = chromaCount * chroma422Weight[band];
    } else if (channels > 1) {
        int others = channels - 1;
        // Splits the base weight over the other channels, rounded to nearest. For HP it is in
        // sixteenths, hence the shift below: with 3 channels the weight is 8, so a count of 100
        // gives 50.
        int weight = (chromaBase[band] * 2 + others) / (2 * others);
        weighted[1] = chromaCount * weight;
        if (band == 2)
            weighted[1] >>= 4;
    }
    int classes = format == JxrInternalYOnly || channels == 1 ? 1 : 2;
    for (int k = 0; k < classes; ++k) {
        int w = weighted[k];
        if (w < 42) {
            // A weighted count of 0 adds -14 and drops a bit at once, while 41 adds -4 and needs
            // three rounds from state 0. The state restarts at 0 after a change, and the bits stay
            // within 0 to 15.
            state[k] += ((w - 70) >> 2) + 4;
            if (state[k] < -8) {
                if (bits[k] > 0) {
                    --bits[k];
                    state[k] = 0;
                } else {
                    state[k] = -8;
                }
            }
        } else if (w >= 102) {
            int step = ((w - 70) >> 2) - 4;
            state[k] += step > 15 ? 15 : step;
            if (state[k] > 8) {
                if (bits[k] < 15) {
                    ++bits[k];
                    state[k] = 0;
                } else {
                    state[k] = 8;
                }
            }
        }
    }
}

JxrPrediction chooseDCPrediction(uint8_t format, int channels, uint32_t x, uint32_t y, const int32_t* left,
    const int32_t* top, const int32_t* topLeft)
{
    // On the first row or column the missing neighbours are not read, so their pointers need not
    // be valid.
    if (x == 0 && y == 0)
        return JxrPrediction::None;
    if (x == 0)
        return JxrPrediction::Top;
    if (y == 0)
        return JxrPrediction::Left;
    // A small step from topLeft to left means values change little downwards, so the block above
    // predicts best. With topLeft 10, left 11 and top 30, v is 1 and h is 20; 4 < 20 gives Top.
    // Without a clear winner both are used.
    int64_t h = std::llabs(int64_t(topLeft[0]) - top[0]);
    int64_t v = std::llabs(int64_t(topLeft[0]) - left[0]);
    if (format != JxrInternalYOnly && format != JxrInternalNComponent && channels >= 3) {
        int weight = format == JxrInternalYUV420 ? 8 : format == JxrInternalYUV422 ? 4 : 2;
        h = std::llabs(int64_t(topLeft[1]) - top[1]) + weight * h + std::llabs(int64_t(topLeft[2]) - top[2]);
        v = std::llabs(int64_t(topLeft[1]) - left[1]) + weight * v + std::llabs(int64_t(topLeft[2]) - left[2]);
    }
    return 4 * v < h ? JxrPrediction::Top : 4 * h < v ? JxrPrediction::Left : JxrPrediction::Both;
}

int32_t dcPredictor(JxrPrediction mode, int32_t left, int32_t top, bool subsampledChroma)
{
    switch (mode) {
    case JxrPrediction::None: return 0;
    case JxrPrediction::Left: return left;
    case JxrPrediction::Top: return top;
    // Subsampled chroma rounds up where the rest rounds down: 3 and 4 give 4 instead of 3.
    case JxrPrediction::Both: return subsampledChroma ? (left + top + 1) >> 1 : (left + top) >> 1;
    }
    return 0;
}

uint32_t chooseHPDirection(uint8_t format, const int32_t* const* lowpass)
{
    const int32_t* y = lowpass[0];
    // Compares the first row of the 4x4 lowpass block with its first column. One side must exceed
    // four times the other to win: 2 against 9 gives 0, and two equal sums give 2.
    int32_t horizontal = std::abs(y[1]) + std::abs(y[2]) + std::abs(y[3]);
    int32_t vertical = std::abs(y[4]) + std::abs(y[8]) + std::abs(y[12]);
    if (format == JxrInternalYUV420 || format == JxrInternalYUV422 || format == JxrInternalYUV444 || format == JxrInternalYUVK) {
        const int32_t* u = lowpass[1];
        const int32_t* v = lowpass[2];
        horizontal += std::abs(u[1]) + std::abs(v[1]);
        if (format == JxrInternalYUV420 || format == JxrInternalYUV422) {
            // The index follows the chroma block's width: the entry below the first is 2 in the
            // two-wide subsampled blocks and 4 in a full one.
            vertical += std::abs(u[2]) + std::abs(v[2]);
            if (format == JxrInternalYUV422) {
                horizontal += std::abs(u[5]) + std::abs(v[5]);
                vertical += std::abs(u[6]) + std::abs(v[6]);
            }
        } else {
            vertical += std::abs(u[4]) + std::abs(v[4]);
        }
    }
    return 4 * horizontal < vertical ? 0 : 4 * vertical < horizontal ? 1 : 2;
}

namespace {

// Code and length for each set of flags (bit 0 Y, bit 1 U, bit 2 V).
const struct { uint8_t code; uint8_t length; } dcYUVCodes[8] = {
    { 0b10, 2 },    // none
    { 0b11, 2 },    // Y
    { 0b00001, 5 }, // U
    { 0b00000, 5 }, // Y, U
    { 0b001, 3 },   // V
    { 0b010, 3 },   // Y, V
    { 0b0001, 4 },  // U, V
    { 0b011, 3 },   // Y, U, V
};

} // namespace

void writeDCYUVFlags(JxrBitWriter& stream, int flags)
{
    stream.putBits(dcYUVCodes[flags & 7].code, dcYUVCodes[flags & 7].length);
}

int readDCYUVFlags(JxrStream& stream)
{
    uint32_t code = 0;
    for (int length = 1; length <= 5; ++length) {
        // Bits come one at a time, so nothing past the code is consumed. The length has to match
        // too, since 1 is the value of the 3-, 4- and 5-bit codes for V, for U with V, and for U.
        // Reading 0, 1, 0 matches nothing until the third bit, which gives flags 5.
        code = (code << 1) | stream.getBit();
        for (int flags = 0; flags < 8; ++flags) {
            if (dcYUVCodes[flags].length == length && dcYUVCodes[flags].code == code)
                return flags;
        }
    }
    return 0; // every five-bit string is a code
}

} // namespace glimt::jxr
