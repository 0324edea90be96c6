#pragma once

#include "codecs/image/jxr/JxrImage.h"
#include "codecs/image/jxr/internal/JxrOverlap.h"

#include <cstdint>
#include <vector>

namespace glimt::jxr {

// Upsamples 8 chroma samples with their two neighbours (values[0] and values[9]) to 16, with a
// CHROMA_CENTERING value; values above 7 leave out untouched.
void upsampleChromaLine(const int32_t* values, int32_t* out, int centering);

// Packs one reconstructed sample of the fast RGB path.
int32_t packFastRGB(int32_t x, int32_t depth, int channel, bool scaled);

// The 32-bit float pattern of a scaled sample y for a BD32F output with LEN_MANTISSA and
// EXP_BIAS as the plane header gives them (any byte values).
uint32_t packFloatSample(int32_t y, int lengthOfMantissa, int exponentBias);

// Turns reconstructed samples into the output format, one macroblock at a time: raster order,
// chroma upsampling, the inverse colour transform, scaling to the output bit depth and the
// joining of the alpha plane.
class JxrOutputConverter {
public:
    JxrOutputConverter(JxrImage& image, uint32_t mbColumns);
    // Where the reconstructed samples are: one row view per channel (16 rows a macroblock row,
    // 8 for 4:2:0 chroma) and the alpha plane's (or none). The delivered macroblock rows are
    // first to end - 1: chroma upsampling sees no row below the last of them.
    void setSampleRows(const JxrRows* channels, const JxrRows* alpha, uint32_t firstRow, uint32_t endRow);
    // Fills a block of 256 pixels; false (with the error stored) when the format cannot be produced.
    bool convert(uint32_t mbx, uint32_t mby, int32_t* block);

private:
    int32_t scaleSample(int32_t x, int channel, bool alpha) const;
    void upsampleMacroblock(int chroma, uint32_t mbx, uint32_t mby, int32_t* out) const;

    JxrImage& m_image;
    uint32_t m_mbColumns;
    const JxrRows* m_rows { nullptr };
    const JxrRows* m_alphaRows { nullptr };
    uint32_t m_firstRow { 0 };
    uint32_t m_endRow { 0 };
    int32_t m_upsampled[2][256] {};
    bool m_direct { false };
    bool m_fast { false };
    bool m_subsampled { false };
};

} // namespace glimt::jxr
