#include "codecs/image/jxr/internal/JxrCoding.h"

#include "codecs/image/jxr/JxrPixelFormat.h"

#include <cstdlib>

namespace glimt::jxr {

void JxrCodingState::resetDC()
{
    resetAdaptiveVlc(dcLevel[0], JxrVlcKind::AbsLevel);
    resetAdaptiveVlc(dcLevel[1], JxrVlcKind::AbsLevel);
    dcModelBits[0] = dcModelBits[1] = 8;
    dcModelState[0] = dcModelState[1] = 0;
}

void JxrCodingState::resetLP()
{
    lpModelBits[0] = lpModelBits[1] = 4;
    lpModelState[0] = lpModelState[1] = 0;
    cbpZeroCounter = cbpFullCounter = 1;
}

void JxrCodingState::adaptDC()
{
    adaptVlc(dcLevel[0], JxrVlcKind::AbsLevel);
    adaptVlc(dcLevel[1], JxrVlcKind::AbsLevel);
}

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
        int weight = (chromaBase[band] * 2 + others) / (2 * others);
        weighted[1] = chromaCount * weight;
        if (band == 2)
            weighted[1] >>= 4;
    }
    int classes = format == JxrInternalYOnly || channels == 1 ? 1 : 2;
    for (int k = 0; k < classes; ++k) {
        int w = weighted[k];
        if (w < 42) {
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
    if (x == 0 && y == 0)
        return JxrPrediction::None;
    if (x == 0)
        return JxrPrediction::Top;
    if (y == 0)
        return JxrPrediction::Left;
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
    case JxrPrediction::Both: return subsampledChroma ? (left + top + 1) >> 1 : (left + top) >> 1;
    }
    return 0;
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

void writeDCYUVFlags(JxrStream& stream, int flags)
{
    stream.putBits(dcYUVCodes[flags & 7].code, dcYUVCodes[flags & 7].length);
}

int readDCYUVFlags(JxrStream& stream)
{
    uint32_t code = 0;
    for (int length = 1; length <= 5; ++length) {
        code = (code << 1) | stream.getBit();
        for (int flags = 0; flags < 8; ++flags) {
            if (dcYUVCodes[flags].length == length && dcYUVCodes[flags].code == code)
                return flags;
        }
    }
    return 0; // every five-bit string is a code
}

} // namespace glimt::jxr
