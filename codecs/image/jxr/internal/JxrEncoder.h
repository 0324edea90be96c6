#pragma once

#include "codecs/image/jxr/JxrImage.h"
#include "codecs/image/jxr/internal/JxrBitWriter.h"
#include "codecs/image/jxr/internal/JxrCoding.h"
#include "codecs/image/jxr/internal/JxrOverlap.h"

#include <array>
#include <cstdint>
#include <vector>

namespace glimt::jxr {

class JxrContainer;
class JxrStream;

// One channel of a plane on its way from the input to coefficients, a few macroblock rows at
// a time. Each stage keeps a ring of rows and runs when a later stage asks for a row: the
// input (full resolution), chroma downsampling, the sample overlap filter, the core transform
// (lowpass grid and quantised HP values), the lowpass overlap filter and the lowpass transform
// with quantisation (DC and LP coefficients).
struct JxrEncoderChannel {
    int plane { 0 };
    int channel { 0 };
    // Blocks of a macroblock across and down: 4 x 4, 2 x 4 for 4:2:2 chroma, 2 x 2 for 4:2:0.
    uint32_t blocksWide { 4 };
    uint32_t blocksHigh { 4 };
    // 0 none, 1 across (4:2:2), 2 across and down (4:2:0).
    int downsampling { 0 };
    std::vector<int32_t> fullStore, halfStore, sampleStore, gridStore;
    // Full-resolution rows the input lands in (the sample rows when nothing is downsampled).
    JxrRows full {};
    // 4:2:0: rows downsampled across only.
    JxrRows half {};
    JxrRows samples {};
    JxrRows grid {};
    // Per kept macroblock row and macroblock: 16 blocks of 16 quantised HP values (value 0 of
    // each block unused), and the 16 DC/LP coefficients.
    std::vector<int32_t> highpass;
    std::vector<int32_t> coefficients;
    // Progress of each stage, in macroblock rows (the filters in rows of values).
    uint32_t samplesReady { 0 };
    uint32_t samplesFed { 0 };
    uint32_t samplesFiltered { 0 };
    uint32_t gridReady { 0 };
    uint32_t gridFed { 0 };
    uint32_t gridFiltered { 0 };
    uint32_t coefficientsReady { 0 };
};

// The packets of one tile column of the tile row being coded (one, or four in frequency order:
// DC, LP, HP, flexbits) and the adaptive state of its planes.
struct JxrEncoderTile {
    std::array<JxrBitWriter, 4> packets;
    JxrCodingState state[2];
};

// Encodes a picture delivered macroblock by macroblock into a codestream, one macroblock row
// at a time: each row is read, transformed, filtered and quantised as the rows below it arrive,
// and coded into the packets of the tiles it crosses; a tile row's packets are appended to the
// codestream when its last row is coded.
class JxrEncoder {
public:
    explicit JxrEncoder(JxrImage& image)
        : m_image(image)
    {
    }

    int32_t run(JxrContainer* container);

private:
    // Macroblock rows of quantised HP values kept: the lowpass overlap makes the transform run
    // a row ahead of the coding.
    static constexpr uint32_t keptHighpassRows = 4;
    static constexpr int kEncodedBandDCOnly = 3;

    // Headers.
    int32_t prepareHeader();
    int32_t layOutTiles();
    void prepareAlphaRecord();
    void writeImageHeader(JxrStream& out);
    int32_t writePlaneHeader(JxrStream& out, const JxrImage& plane);
    int32_t writeQuantiserSet(JxrStream& out, const JxrImage& plane, const uint8_t* table, int stride, int set, int mode);
    void writeProfile(JxrStream& out);

    // Tile rows [first, last) into `out`, or, without it, into the encoder's collected packets.
    int32_t encodeTileRows(uint32_t first, uint32_t last, JxrStream* out, std::vector<uint64_t>& ends);
    int32_t encodeOnThreads(uint32_t threads, JxrStream& out, std::vector<uint64_t>& ends);

    // The row pipeline (JxrEncoder.cpp).
    int32_t preparePipeline();
    void startPipelineAt(uint32_t mby);
    void loadRow(uint32_t mby);
    void loadMacroblock(uint32_t mbx, uint32_t mby, std::vector<int32_t>& block, int32_t* const* planes, uint32_t stride,
        uint32_t originX, uint32_t originY);
    void convertColours(int32_t* const* planes, size_t count);
    void needInput(uint32_t mby);
    void needSamples(JxrEncoderChannel& channel, uint32_t mby);
    void downsampleDown(JxrEncoderChannel& channel, uint32_t mby);
    void needFiltered(JxrEncoderChannel& channel, uint32_t mby);
    void needGrid(JxrEncoderChannel& channel, uint32_t mby);
    void transformRow(JxrEncoderChannel& channel, uint32_t mby);
    void needLowpass(JxrEncoderChannel& channel, uint32_t mby);
    void needCoefficients(JxrEncoderChannel& channel, uint32_t mby);
    void quantiseRow(JxrEncoderChannel& channel, uint32_t mby);

    // Macroblock coding (JxrEncoderCoding.cpp).
    int32_t codeRow(uint32_t mby, uint32_t y);
    int32_t finishTileRow(JxrStream* out, std::vector<uint64_t>& ends);
    const int32_t* coefficientsOf(int plane, int channel, uint32_t mbx, uint32_t mby) const;
    JxrPrediction predictionOf(int plane, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y) const;
    int32_t writeMacroblockDC(JxrBitWriter& out, int plane, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y);
    void writeMacroblockLP(JxrBitWriter& out, int plane, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y);
    void writeMacroblockHP(JxrBitWriter& out, JxrBitWriter* flexbits, int plane, uint32_t mbx, uint32_t mby, uint32_t x,
        uint32_t y);
    void writeBlockPatterns(JxrBitWriter& out, int plane, const uint32_t* coded);
    void writeBlockFlexbits(JxrBitWriter& out, const int32_t* levels, const int32_t* fine, int bits);
    void writeRunLevels(JxrBitWriter& out, JxrAdaptiveVlc& first, JxrAdaptiveVlc* index, JxrAdaptiveVlc* level, int start,
        const JxrRunLevel* pairs, int count);
    void writeRun(JxrBitWriter& out, int run, int maxRun);
    void writeAbsLevel(JxrBitWriter& out, JxrAdaptiveVlc& record, uint32_t value);

    // Quantisers of tiles of their own (JxrEncoderCoding.cpp): checked once; the DC, LP and HP
    // quantiser indices of a macroblock in a channel and the LP and HP sets it uses; the tile
    // headers that carry them (band 0 DC, 1 LP, 2 HP) and a macroblock's set index.
    int32_t checkTileQuantisers() const;
    const JxrTileQuantiserSets* tileQuantisersOf(int plane, uint32_t mbx, uint32_t mby, size_t& within) const;
    void macroblockQPs(int plane, int channel, uint32_t mbx, uint32_t mby, uint8_t qps[3]) const;
    uint32_t lpSetOf(int plane, uint32_t mbx, uint32_t mby) const;
    uint32_t hpSetOf(int plane, uint32_t mbx, uint32_t mby) const;
    void writeTileQuantisers(JxrBitWriter& out, uint32_t tile, int band) const;
    static void writeQPIndex(JxrBitWriter& out, uint32_t index, uint32_t sets);

    const JxrImage& planeRecord(int plane) const { return plane == 0 ? m_image : m_alphaRecord; }
    JxrEncoderChannel& channelOf(int plane, int channel) { return m_channels[plane == 0 ? channel : m_image.channels]; }
    const JxrEncoderChannel& channelOf(int plane, int channel) const
    {
        return m_channels[plane == 0 ? channel : m_image.channels];
    }
    int32_t fail(int32_t code) { return m_image.setError(code); }

    JxrImage& m_image;
    JxrImage m_alphaRecord;
    uint32_t m_mbColumns { 0 };
    uint32_t m_mbRows { 0 };
    int m_inputChannels { 0 };
    bool m_alpha { false };
    bool m_highpass { false };
    int m_overlap { 0 };
    std::vector<JxrEncoderChannel> m_channels;
    std::vector<int32_t> m_inputBlock;
    uint32_t m_inputRows { 0 };
    // The actual HP block pattern per kept macroblock row, macroblock and channel, for the
    // neighbours' prediction.
    std::vector<uint16_t> m_patterns[2];
    // Levels and flexbits of the macroblock being coded, 256 per channel of both planes.
    std::vector<int32_t> m_levels;
    std::vector<int32_t> m_fine;
    std::vector<JxrEncoderTile> m_tiles;
    JxrCodingState* m_state { nullptr };
    // The packets of an encoder coding tile rows on a thread of its own, for the codestream.
    std::vector<uint8_t> m_collected;
};

} // namespace glimt::jxr
