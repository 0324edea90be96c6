#pragma once

// The software decoding of a stream's audio messages with the sound decoders that exist: MP3
// messages into interleaved 16-bit samples at the stream's own rate and channel count, an MP3
// frame that spans two messages decoded once both are in.

#include "net/connections/rtmp/MediaTag.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::sound {
class Mp3Decoder;
}

namespace media {

class StreamAudioDecoder {
public:
    // The sound formats of the messages' first byte (high nibble).
    static constexpr uint8_t kMp3Format = 2;

    StreamAudioDecoder();
    ~StreamAudioDecoder();
    StreamAudioDecoder(const StreamAudioDecoder&) = delete;
    StreamAudioDecoder& operator=(const StreamAudioDecoder&) = delete;

    static bool decodes(uint8_t format);
    // Decodes the message's frames into the samples; false for a format not decoded here.
    bool decode(const netconn::MediaTag& message);
    // The end of the stream: a last frame still waiting is decoded.
    void finish();
    // Hands over the samples decoded so far.
    std::vector<int16_t> takeSamples();

    int32_t sampleRate() const { return m_rate; }
    int32_t channels() const { return m_channels; }

private:
    void decodeAvailable();

    std::unique_ptr<glimt::sound::Mp3Decoder> m_mp3;
    // The current message's bytes: the decoder reads them in place until it asks for more.
    std::vector<uint8_t> m_input;
    std::vector<int16_t> m_samples;
    int32_t m_rate { 0 };
    int32_t m_channels { 0 };
};

} // namespace media
