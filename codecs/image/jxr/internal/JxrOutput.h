#pragma once

#include "codecs/image/jxr/JxrImage.h"

#include <cstdint>
#include <vector>

namespace glimt::jxr {

// Upsamples 8 chroma samples with their two neighbours (values[0] and values[9]) to 16, with a
// CHROMA_CENTERING value; values above 7 leave out untouched.
void upsampleChromaLine(const int32_t* values, int32_t* out, int centering);

// Packs one reconstructed sample of the fast RGB path.
int32_t packFastRGB(int32_t x, int32_t depth, int channel, bool scaled);

// Turns reconstructed samples into the output format, one macroblock at a time: raster order,
// chroma upsampling, the inverse colour transform, scaling to the output bit depth and the
// joining of the alpha plane.
class JxrOutputConverter {
public:
    JxrOutputConverter(JxrImage& image, std::vector<int32_t>* samples, std::vector<int32_t>* alphaSamples,
        uint32_t mbColumns, uint32_t mbRows);
    // Fills a block of 256 pixels; false (with the error stored) when the format cannot be produced.
    bool convert(uint32_t mbx, uint32_t mby, int32_t* block);
    // Takes the next macroblock's samples from arrays of its own (raster, 16 a row; 8 for
    // subsampled chroma) in place of whole planes.
    void setLocalMacroblock(const int32_t* const* channels, const int32_t* alpha)
    {
        m_local = channels;
        m_localAlpha = alpha;
    }

private:
    int32_t scaleSample(int32_t x, int channel, bool alpha) const;
    void upsamplePlanes();

    JxrImage& m_image;
    std::vector<int32_t>* m_samples;
    std::vector<int32_t>* m_alphaSamples;
    uint32_t m_mbColumns;
    uint32_t m_mbRows;
    std::vector<int32_t> m_fullChroma[2];
    const int32_t* const* m_local { nullptr };
    const int32_t* m_localAlpha { nullptr };
    bool m_direct { false };
    bool m_fast { false };
};

} // namespace glimt::jxr
