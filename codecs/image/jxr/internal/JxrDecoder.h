#pragma once

#include "codecs/image/jxr/JxrImage.h"
#include "codecs/image/jxr/JxrStream.h"
#include "codecs/image/jxr/internal/JxrCoding.h"

#include <cstdint>
#include <vector>

namespace glimt::jxr {

// Coefficients of one plane for the whole image: per channel and macroblock, the 16 DC/LP
// values, and (only when the HP band is coded) 16 blocks of 16 HP values (index 0 unused).
struct JxrPlaneData {
    static constexpr int valuesPerMacroblock = 16;
    static constexpr int highpassPerMacroblock = 256;
    std::vector<int32_t> coefficients[16];
    std::vector<int32_t> highpass[16];
    std::vector<uint32_t> words; // per macroblock: LP index, HP quantiser byte, HP direction
};

// Decodes one codestream into a JxrImage: the headers, the tiles in either order, the
// reconstruction and the output conversion.
class JxrDecoder {
public:
    JxrDecoder(JxrImage& image, const uint8_t* bytes, size_t length);
    int32_t run(uint32_t flags);

private:
    int32_t readImageHeader();
    int32_t readPlaneHeader(JxrImage& plane, bool alpha);
    int32_t readQuantisers(JxrImage& plane, uint8_t* table, int stride, int sets);
    int32_t readIndexTableAndProfile();
    int32_t decodeTiles();
    int32_t decodeTile(uint32_t tileColumn, uint32_t tileRow, int band);
    int32_t decodeMacroblock(JxrImage& plane, JxrPlaneData& data, JxrCodingState& state, uint32_t tileColumn,
        uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y, int band);
    int32_t decodeDC(JxrImage& plane, JxrPlaneData& data, JxrCodingState& state, uint32_t mb);
    int32_t decodeDCValue(JxrCodingState& state, int modelBits, int chroma, bool nonZero, int32_t& value);
    int32_t decodeAbsLevel(JxrAdaptiveVlc& record);
    int32_t decodeLP(JxrImage& plane, JxrPlaneData& data, JxrCodingState& state, uint32_t mb);
    void predictDCLP(JxrImage& plane, JxrPlaneData& data, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y);
    void reconstructMacroblock(JxrImage& plane, JxrPlaneData& data, int channel, uint32_t mbx, uint32_t mby,
        int32_t* out, uint32_t outStride);
    void reconstruct(JxrImage& plane, JxrPlaneData& data, std::vector<int32_t>* samples);
    bool needsSamplePlanes() const;
    void deliver(std::vector<int32_t>* samples, std::vector<int32_t>* alphaSamples);

    JxrImage& m_image;
    JxrStream m_stream;
    JxrPlaneData m_main;
    JxrPlaneData m_alpha;
    JxrCodingState m_mainState;
    JxrCodingState m_alphaState;
    uint32_t m_mbColumns { 0 };
    uint32_t m_mbRows { 0 };
    uint8_t m_tileTrim { 0 };
};

} // namespace glimt::jxr
