#pragma once

#include "codecs/image/jxr/JxrImage.h"
#include "codecs/image/jxr/JxrStream.h"
#include "codecs/image/jxr/internal/JxrCoding.h"
#include "codecs/image/jxr/internal/JxrOutput.h"
#include "codecs/image/jxr/internal/JxrOverlap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::jxr {

// The quantisers of one tile of a plane: the image plane's where they are frame-uniform, else
// those of the tile's headers.
struct JxrTileQuantizers {
    uint8_t dc[16];
    uint8_t lp[16][16];
    uint8_t hp[16][16];
    uint32_t lpSets;
    uint32_t hpSets;
    bool lpFromDC;
    bool hpFromLP;
};

// Coefficients of one plane for a ring of macroblock rows (the whole image in frequency order,
// which visits it once per band): per channel and macroblock, the 16 DC/LP values, and (only
// when the HP band is coded) 16 blocks of 16 HP values (index 0 unused; the blocks in raster
// order within the macroblock, 2 wide for subsampled chroma). Macroblock row y lives in slot
// y modulo the ring.
struct JxrPlaneData {
    static constexpr int valuesPerMacroblock = 16;
    static constexpr int highpassPerMacroblock = 256;
    std::vector<int32_t> coefficients[16];
    std::vector<int32_t> highpass[16];
    // Per macroblock: LP quantiser index (bits 0-7), HP quantiser index (8-15), HP prediction
    // direction (16-18), HP model bits of luma (20-23) and chroma (24-27).
    std::vector<uint32_t> words;
    // Per macroblock and channel: the HP coded block pattern.
    std::vector<uint16_t> blockPatterns;
    std::vector<JxrTileQuantizers> tiles;
    uint32_t columns { 0 };
    uint32_t ringRows { 1 };

    size_t index(uint32_t mbx, uint32_t mby) const { return size_t(mby % ringRows) * columns + mbx; }
    // The macroblock above one (its row must be held).
    size_t above(size_t mb) const { return mb >= columns ? mb - columns : mb + size_t(ringRows - 1) * columns; }
    void clearRow(uint32_t mby, int channels);
};

// What the reconstruction keeps of one channel: the lowpass results (one value a 4x4 block)
// and the samples of the last four macroblock rows.
struct JxrChannelRing {
    std::vector<int32_t> grid;
    std::vector<int32_t> samples;
    JxrRows gridRows {};
    JxrRows sampleRows {};
    uint32_t blocksWide { 4 };
    uint32_t blocksHigh { 4 };
    // The overlap filters have run on every row group that starts above these rows.
    uint32_t gridFiltered { 0 };
    uint32_t samplesFiltered { 0 };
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
    int32_t allocatePlane(JxrImage& plane, bool alpha);
    int32_t readQuantisers(JxrImage& plane, uint8_t* table, int stride, int sets);
    int32_t readIndexTableAndProfile();
    int32_t decodeTiles();
    int32_t decodeTile(uint32_t tileColumn, uint32_t tileRow, const int* passes, JxrStream* const* streams, int passCount);
    int32_t decodeMacroblock(JxrImage& plane, JxrPlaneData& data, JxrCodingState& state, uint32_t tileColumn,
        uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y, int band);
    int32_t decodeDC(JxrImage& plane, JxrPlaneData& data, JxrCodingState& state, uint32_t mb);
    int32_t decodeDCValue(JxrCodingState& state, int modelBits, int chroma, bool nonZero, int32_t& value);
    int32_t decodeAbsLevel(JxrAdaptiveVlc& record);
    int32_t decodeLP(JxrImage& plane, JxrPlaneData& data, JxrCodingState& state, uint32_t mb);
    int32_t decodeRunLevels(JxrAdaptiveVlc& first, JxrAdaptiveVlc* index, JxrAdaptiveVlc* level, int start,
        int32_t overflow, JxrRunLevel* out);
    int32_t decodeRun(int maxRun);
    int32_t readTileHeaders(JxrImage& plane, JxrPlaneData& data, uint32_t tile, int pass);
    int32_t readQPIndex(uint32_t sets, uint32_t& index);
    int32_t readMacroblockQPIndices(JxrImage& plane, JxrPlaneData& data, uint32_t tile, uint32_t mb, int pass);
    int32_t decodeBlockPatterns(JxrImage& plane, JxrPlaneData& data, JxrCodingState& state, uint32_t mb, uint32_t x,
        uint32_t y);
    int32_t decodeHP(JxrImage& plane, JxrPlaneData& data, JxrCodingState& state, uint32_t mb, bool flexbits);
    void decodeBlockFlexbits(int32_t* block, int modelBits);
    int32_t decodeFlexbits(JxrImage& plane, JxrPlaneData& data, uint32_t mb);
    void predictHP(JxrImage& plane, JxrPlaneData& data, uint32_t mb);
    void predictDCLP(JxrImage& plane, JxrPlaneData& data, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y);
    const JxrTileQuantizers& tileQuantizers(const JxrPlaneData& data, uint32_t mbx, uint32_t mby) const;
    // The DC and LP values of a macroblock's channel times their steps; returns their count.
    int dequantiseLowpass(JxrImage& plane, JxrPlaneData& data, int channel, uint32_t mbx, uint32_t mby,
        int32_t* lowpass);
    void reconstructLowpass(JxrImage& plane, JxrPlaneData& data, int channel, uint32_t mbx, uint32_t mby,
        int32_t* lowpass);
    void reconstructHighpass(JxrImage& plane, JxrPlaneData& data, int channel, uint32_t mbx, uint32_t mby,
        const int32_t* lowpass, size_t lowpassStride, int32_t* out, size_t outStride);

    // The reconstruction pipeline: macroblock rows enter it in order once their coefficients
    // are complete and leave it, filtered and converted, two rows later.
    int32_t startPipeline();
    void clearRow(uint32_t mby);
    void completeRow(uint32_t mby);
    void finishPipeline();
    void lowpassRow(JxrImage& plane, JxrPlaneData& data, JxrChannelRing* rings, uint32_t mby);
    void highpassRow(JxrImage& plane, JxrPlaneData& data, JxrChannelRing* rings, uint32_t mby);
    void deliverRow(uint32_t mby);

    JxrImage& m_image;
    JxrStream m_stream;
    // The reader the entropy decoding reads: the codestream's, or in frequency order with an
    // index table, one of the band packets' readers that advance side by side.
    JxrStream* m_in { &m_stream };
    JxrStream m_bandStreams[4];
    // Rows enter the reconstruction as they are decoded (spatial order, and frequency order
    // with an index table); otherwise the whole image's coefficients are decoded first.
    bool m_rowsAsDecoded { true };
    JxrPlaneData m_main;
    JxrPlaneData m_alpha;
    JxrCodingState m_mainState;
    JxrCodingState m_alphaState;
    uint32_t m_mbColumns { 0 };
    uint32_t m_mbRows { 0 };
    uint8_t m_tileTrim { 0 };
    // Tile column and row of every macroblock column and row.
    std::vector<uint32_t> m_tileOfColumn;
    std::vector<uint32_t> m_tileOfRow;
    JxrChannelRing m_mainRings[16];
    JxrChannelRing m_alphaRing[1];
    std::unique_ptr<JxrOutputConverter> m_converter;
    JxrRows m_outputRows[16] {};
    // Rows that go through the pipeline (with the zero rows around a selected tile row) and
    // rows that are delivered; the next row to enter.
    uint32_t m_pipeFirst { 0 }, m_pipeEnd { 0 };
    uint32_t m_deliverFirst { 0 }, m_deliverEnd { 0 };
    uint32_t m_pipeNext { 0 };
};

} // namespace glimt::jxr
