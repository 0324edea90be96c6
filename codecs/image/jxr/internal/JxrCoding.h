#pragma once

#include "codecs/image/jxr/internal/JxrVlc.h"

#include <cstdint>

namespace glimt::jxr {

// Adaptive state of one plane's DC and LP entropy coding, shared by both directions: they must
// reset and adapt at the same macroblocks.
struct JxrCodingState {
    JxrAdaptiveVlc dcLevel[2];
    int32_t dcModelBits[2] { 8, 8 };
    int32_t dcModelState[2] { 0, 0 };
    int32_t lpModelBits[2] { 4, 4 };
    int32_t lpModelState[2] { 0, 0 };
    int32_t cbpZeroCounter { 1 };
    int32_t cbpFullCounter { 1 };

    void resetDC();
    void resetLP();
    void adaptDC();
};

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

// The code of which of Y, U and V (bits 0, 1, 2) have a non-zero DC high part.
void writeDCYUVFlags(JxrStream& stream, int flags);
int readDCYUVFlags(JxrStream& stream);

} // namespace glimt::jxr
