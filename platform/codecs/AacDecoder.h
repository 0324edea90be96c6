#pragma once

// AAC sound decoded by FFmpeg's libavcodec: configured with an AudioSpecificConfig, fed raw
// frames, giving interleaved 16-bit samples at the rate and channel count the stream carries.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::codecs {

class AacDecoder {
public:
    // Mono and stereo sound only: null for a malformed configuration, another channel count
    // or a machine without an AAC decoder.
    static std::unique_ptr<AacDecoder> create(const uint8_t* config, size_t length);
    ~AacDecoder();
    AacDecoder(const AacDecoder&) = delete;
    AacDecoder& operator=(const AacDecoder&) = delete;

    // Decodes one raw frame, appending its samples; false when the frame is refused (nothing
    // is appended).
    bool decode(const uint8_t* frame, size_t length, std::vector<int16_t>& samples);

    // 0 until known: the rate from the first frame decoded, the channels from the
    // configuration or else the first frame.
    int32_t sampleRate() const;
    int32_t channels() const;

private:
    struct State;
    explicit AacDecoder(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace platform::codecs
