#pragma once

// Sorenson Spark (the H.263 variant of stream video) pictures encoded by FFmpeg's libavcodec,
// the machine's stand-in for a camera's video encoder: 32-bit camera pixels in, one coded
// picture out per call, a key frame at the interval asked for.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::codecs {

struct SparkSettings {
    int32_t width { 160 };
    int32_t height { 120 };
    // Pictures a second the stream announces; the encoder's clock ticks at this rate.
    int32_t framesPerSecond { 15 };
    // Bytes a second the pictures may take when quality is 0.
    int32_t bandwidth { 16384 };
    // 1 (most compressed) to 100 (best): a fixed quantiser; 0 lets the bandwidth decide.
    int32_t quality { 0 };
    // A key frame every this many pictures (1 to 300).
    int32_t keyFrameInterval { 15 };
};

class SparkEncoder {
public:
    // Null when the machine's libavcodec has no Spark encoder, or refuses the settings (a side
    // of 0 or over 4095, an odd side).
    static std::unique_ptr<SparkEncoder> create(const SparkSettings& settings);
    ~SparkEncoder();
    SparkEncoder(const SparkEncoder&) = delete;
    SparkEncoder& operator=(const SparkEncoder&) = delete;

    const SparkSettings& settings() const;
    // Encodes a picture of the encoder's size given as 32-bit pixels (B, G, R, A in memory, top
    // row first) `stride` bytes apart. The coded picture replaces out; keyFrame tells whether
    // it decodes on its own. False when the encoder refused the picture.
    bool encode(const uint8_t* pixels, size_t stride, std::vector<uint8_t>& out, bool& keyFrame);

private:
    struct State;
    explicit SparkEncoder(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace platform::codecs
