#pragma once

#include "codecs/image/jxr/JxrPixelFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::jxr {

class JxrContainer;
class JxrStream;
struct JxrPlaneData;

// One tile's own quantisers for the encoder: the DC index and the LP and HP sets (1 to 16 of
// each), one index serving every channel, and the set each of the tile's macroblocks uses (row
// by row within the tile; empty: set 0 for all).
struct JxrTileQuantiserSets {
    uint8_t dc { 0 };
    std::vector<uint8_t> lp { 0 };
    std::vector<uint8_t> hp { 0 };
    std::vector<uint8_t> lpIndices;
    std::vector<uint8_t> hpIndices;
};

// The JPEG XR image record, shared by both directions. A caller creates it, configures it
// through the setters, decodes (or encodes) once, reads the results and destroys it. The error
// code is sticky: once non-zero, setters do nothing, getters return 0 and decode returns it.
// Codes: -1 out of range or bitstream error, -2 not a codestream, -4 data ends early,
// -5 invalid or unsupported, -6 memory exhausted.
class JxrImage {
public:
    // Called once per 16x16 macroblock of output, in raster order of macroblocks.
    using OutputCallback = void (*)(JxrImage*, int32_t macroblockColumn, int32_t macroblockRow, const int32_t* block);
    using InputCallback = void (*)(JxrImage*, int32_t macroblockColumn, int32_t macroblockRow, int32_t* samples);

    // DecodeHeaderOnly reads the image header (size, tiling, overlap); DecodePlaneHeaders reads
    // the plane headers as well (colour format, bands, quantisers).
    enum DecodeFlags : uint32_t { DecodeHeaderOnly = 1, DecodePlaneHeaders = 2 };

    static JxrImage* create();
    static JxrImage* createForEncoding(uint32_t width, uint32_t height, uint8_t margins[5]);
    static void destroy(JxrImage*);

    int32_t error() const { return m_error; }

    // Setters (nothing happens once the error is set; "refused" stores -5).
    void setInternalColorFormat(int32_t format, int32_t channels);
    void setOutputColorFormat(int32_t format);
    void setOutputBitDepth(int32_t depth);
    void setBandsPresent(int32_t bands);
    void setFrequencyMode(int32_t flag);
    void setAlphaPlane(int32_t flag);
    void setProfile(int32_t profile);
    void setLevel(int32_t level);
    void setLongWordFlag(int32_t flag);
    void setTileColumnCount(int32_t count);
    void setTileRowCount(int32_t count);
    void setTileColumnWidths(uint32_t* array);
    void setTileRowHeights(uint32_t* array);
    void setTrimFlexbits(int32_t trim);
    void setOverlapMode(int32_t mode);
    void setHardTiling(int32_t flag);
    void setUniformQP(uint8_t qp);
    void setChannelQPs(const uint8_t* qps);
    void setLossless();
    // Encoding: every tile (row by row, after the tile counts are set) carries its own quantisers
    // in its headers instead of the image plane's; an alpha plane keeps the plane's own.
    void setTileQuantisers(std::vector<JxrTileQuantiserSets> tiles);
    void setPixelFormatIndex(int32_t index);
    void setTileRowSelection(int32_t row);
    // Encoding: tile rows coded on up to `count` threads at once (1, the default, codes on the
    // caller's thread). The codestream is the same whatever the count; with more than one the
    // input callback is called from several threads at a time, for different macroblocks.
    void setEncoderThreadCount(int32_t count);
    void setInputCallback(InputCallback fn);
    void setOutputCallback(OutputCallback fn);
    void setUserData(void* data);
    void setContainerInfo(int32_t pixelFormatIndex, int32_t width, int32_t height, bool separateAlpha,
        uint8_t imageBandPresence, uint8_t alphaBandPresence, bool skipFormatCheck);

    // Getters (0 or none when the error is set).
    void* userData() const { return m_error ? nullptr : m_userData; }
    uint32_t channelCount() const { return m_error ? 0 : channels; }
    uint32_t outputBitDepth() const { return m_error ? 0 : outputFormatByte & 0x0F; }
    uint32_t width() const { return m_error ? 0 : widthMinus1 + 1; }
    uint32_t height() const { return m_error ? 0 : heightMinus1 + 1; }
    uint32_t getPaddedWidth() const { return m_error ? 0 : paddedWidth; }
    uint32_t getPaddedHeight() const { return m_error ? 0 : paddedHeight; }
    uint32_t tilingFlag() const { return m_error ? 0 : (headerFlags1 >> 7) & 1; }
    uint32_t tileColumnCount() const { return m_error ? 0 : tileColumns; }
    uint32_t tileRowCount() const { return m_error ? 0 : tileRows; }
    uint32_t alphaPlaneFlag() const { return m_error ? 0 : headerFlags2 & 1; }
    uint32_t tileColumnWidth(uint32_t index) const;
    uint32_t tileRowHeight(uint32_t index) const;
    uint32_t outputColorFormatValue() const { return m_error ? 0 : uint32_t(outputColorFormat); }
    uint32_t internalFormat() const { return m_error ? 0 : internalColorFormat; }
    bool scaledArithmetic() const { return planeFlags & 1; }
    // Whether a tile row decoded by itself (setTileRowSelection) gives exactly the rows a decode
    // of the whole image gives: the overlap filters and 4:2:0 chroma upsampling reach into the
    // neighbouring rows unless every tile is filtered as an image of its own (hard tiles). Needs
    // the plane headers.
    bool tileRowsDecodeAlone() const;

    // Profile and level checks: 0 or -5, not stored in the record.
    int32_t checkProfile(bool lenient) const;
    int32_t checkLevel(bool lenient) const;

    // Decodes a codestream held in memory (borrowed). Bit 0 of flags asks for the headers only.
    int32_t decode(const uint8_t* bytes, size_t length, uint32_t flags);

    // Encodes the picture that the input callback delivers and appends the codestream to the
    // container's stream (whose directory is written). A record encodes once.
    int32_t encode(JxrContainer* container);

    // Quantiser step of an index (the luma shift is 1 for the DC and LP steps of the first
    // channel and for every HP step).
    int32_t quantStep(int32_t qp, int32_t lumaShift) const;

    // Image header fields.
    uint32_t widthMinus1 { 0 };
    uint32_t heightMinus1 { 0 };
    uint32_t paddedWidth { 0 };
    uint32_t paddedHeight { 0 };
    uint8_t headerFlags1 { 0 };
    uint8_t headerFlags2 { 0x80 };
    uint8_t outputFormatByte { 0 };
    int32_t outputColorFormat { 0 };
    uint8_t internalColorFormat { 0 };
    int32_t pixelFormatIndex { 0 };
    uint8_t trimFlexbits { 0 };
    uint8_t bandsPresent { 0 };
    uint8_t bandsPresentForIndex { 0 };
    uint8_t chromaCenteringX { 0 };
    uint8_t chromaCenteringY { 0 };
    uint8_t channels { 0 };
    int32_t hardTiling { 0 };
    uint32_t tileRows { 0 };
    uint32_t tileColumns { 0 };
    // Sizes in macroblocks followed by the starts: room for twice the count.
    uint32_t* tileRowHeights { nullptr };
    uint32_t* tileColumnWidths { nullptr };
    std::vector<uint64_t> indexTable;
    int32_t tileRowSelection { -1 };
    int32_t encoderThreads { 1 };
    uint16_t topMargin { 0 }, leftMargin { 0 }, bottomMargin { 0 }, rightMargin { 0 };
    uint8_t planeFlags { 0x01 };
    uint8_t shiftBits { 0 }, lenMantissa { 0 }, expBias { 0 };
    uint32_t numLPQPs { 0 }, numHPQPs { 0 };
    int32_t componentModes[3] { 0, 0, 0 };
    uint8_t qpDC[16] {};
    uint8_t qpLP[16][16] {};
    uint8_t qpHP[16][16] {};
    std::vector<JxrTileQuantiserSets> tileQuantisers;
    uint8_t profile { 111 }, level { 255 };

    // What the container says of the image.
    int32_t expectedWidth { 0 }, expectedHeight { 0 };
    uint8_t expectedChannelCount { 0 }, expectedAlpha { 0 };
    uint8_t separateAlpha { 0 };
    int32_t expectedBitDepth { 0 }, expectedColorFormat { 0 };
    uint8_t imageBandPresence { 0 }, alphaBandPresence { 0 };
    uint8_t skipFormatCheck { 0 };

    JxrImage* alphaPlane { nullptr };
    int32_t isMainPlane { 1 };

    int32_t setError(int32_t code)
    {
        if (!m_error)
            m_error = code;
        return m_error;
    }

    OutputCallback outputCallback() const { return m_outputCallback; }
    InputCallback inputCallback() const { return m_inputCallback; }

private:
    friend class JxrDecoder;
    friend class JxrEncoder;
    JxrImage() = default;
    ~JxrImage();
    void fillEvenSizes(uint32_t* array, uint32_t count, uint32_t total);

    int32_t m_error { 0 };
    OutputCallback m_outputCallback { nullptr };
    InputCallback m_inputCallback { nullptr };
    void* m_userData { nullptr };
    bool m_ownsTileArrays { false };
    bool m_encoded { false };
};

} // namespace glimt::jxr
