#pragma once

// The Sorenson Spark encoder: one camera picture (24-bit or 32-bit pixels) into one coded picture
// of Spark version 1, with motion search, the choice of macroblock modes, forced intra refresh and
// a quantiser that keeps each picture within a byte budget. Its reference pictures are rebuilt with
// the decoder's own dequantisation, inverse transform and interpolation, so that they are exactly
// what a decoder holds.

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::video {

// Camera pixels: format 2 is 24-bit (B, G, R), 3 is 32-bit (B, G, R and an ignored byte); rows
// rowBytes apart from the top, or from the last row when bottomUp.
struct SparkSource {
    static constexpr uint32_t formatBgr24 = 2;
    static constexpr uint32_t formatBgr32 = 3;
    uint32_t format { formatBgr32 };
    int32_t width { 0 };
    int32_t height { 0 };
    bool bottomUp { false };
    int32_t rowBytes { 0 };
    const uint8_t* pixels { nullptr };
};

struct SparkEncoderOptions {
    // Inter pictures coded as disposable before each kept one (0: none disposable).
    int32_t interPerDisposableCycle { 0 };
    // With limitQuantiser, pictures may be dropped to keep the budget and the quantiser stays at
    // or below what limitQuality allows.
    bool limitQuantiser { false };
    int32_t limitQuality { 0 };
    // Every inter macroblock at the zero vector (the camera's choice).
    bool skipMotionSearch { false };
    // The deblocking flag written into each picture header.
    bool deblockingFlag { false };
    // Key pictures start from the key seed of the quantiser rather than the inter one.
    bool keySeedForKeyPictures { false };
};

// A coded picture: its type (SparkPictureType of SparkDecoder.h) and bytes; empty when rate
// control dropped it.
struct SparkEncodedPicture {
    int32_t type { 0 };
    std::vector<uint8_t> bytes;
};

class SparkEncoder {
public:
    // Null for a side of 0 or past 65535, or when memory is short.
    static std::unique_ptr<SparkEncoder> create(int32_t width, int32_t height);
    ~SparkEncoder();
    SparkEncoder(const SparkEncoder&) = delete;
    SparkEncoder& operator=(const SparkEncoder&) = delete;

    void setOptions(const SparkEncoderOptions& options);
    const SparkEncoderOptions& options() const;

    // Codes one picture of the encoder's size. bytesPerFrame is the budget (0: constant quality,
    // quality 0..100); the motion score (0..100) is written when asked for and known (not for
    // the first picture). Returns 0 or a result code: 6 for a source format other than 2 or 3 or
    // a source of another size, 2 when capacity (bytes, 0 for none) is too small, 44, 47 or 48
    // for a mode, quantiser step or vector difference the picture syntax cannot carry.
    uint32_t encode(const SparkSource& source, bool keyFrame, int32_t bytesPerFrame, int32_t quality,
        SparkEncodedPicture& out, int32_t* motionScore = nullptr, float frameRate = 15, int32_t capacity = 0);

    // The last picture as a decoder rebuilds it (before any deblocking): planes of the coded
    // size (multiples of 16), with their strides.
    const uint8_t* reconstructedY() const;
    const uint8_t* reconstructedU() const;
    const uint8_t* reconstructedV() const;
    int32_t lumaStride() const;
    int32_t chromaStride() const;
    int32_t codedWidth() const;
    int32_t codedHeight() const;
    // The quantisers of the last picture's macroblocks in raster order, and its mean.
    const std::vector<int32_t>& macroblockQuantisers() const;

    struct Core;

private:
    explicit SparkEncoder(std::unique_ptr<Core> core);
    std::unique_ptr<Core> m_core;
};

// Camera pixels into 4:2:0 planes of width x height (the source size rounded up to multiples of
// 16 for the encoder), with the studio-range BT.601 tables of the colour converters.
void convertBgrToYuv420(const SparkSource& source, int32_t width, int32_t height, uint8_t* y, int32_t yStride,
    uint8_t* u, uint8_t* v, int32_t uvStride);

} // namespace glimt::video
