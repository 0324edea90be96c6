#pragma once

// The decoding of a stream's audio messages with the sound decoders that exist: MP3 and AAC
// messages into interleaved 16-bit samples at the stream's own rate and channel count. An MP3
// frame that spans two messages is decoded once both are in; AAC takes its rate and channels
// from the AudioSpecificConfig of its sequence header, and frames before that header (or after
// one the decoder refused) are taken and thrown away.

#include "net/connections/rtmp/MediaTag.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::sound {
class Mp3Decoder;
}
namespace platform::codecs {
class AacDecoder;
}

namespace media {

class StreamAudioDecoder {
public:
    // The sound formats of the messages' first byte (high nibble).
    static constexpr uint8_t kMp3Format = 2;
    static constexpr uint8_t kAacFormat = 10;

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
    // The sound format of the last message decoded (0 before the first).
    uint8_t format() const { return m_format; }

private:
    void decodeAvailable();
    void decodeAac(const netconn::MediaTag& message);

    std::unique_ptr<glimt::sound::Mp3Decoder> m_mp3;
    std::unique_ptr<platform::codecs::AacDecoder> m_aac;
    // The current message's bytes: the decoder reads them in place until it asks for more.
    std::vector<uint8_t> m_input;
    std::vector<int16_t> m_samples;
    int32_t m_rate { 0 };
    int32_t m_channels { 0 };
    uint8_t m_format { 0 };
};

} // namespace media
