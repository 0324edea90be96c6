#pragma once

// The decoding of a stream's audio messages with the sound decoders that exist: MP3, AAC,
// uncompressed and ADPCM sound, and the speech formats (Nellymoser, G.711 and Speex, the
// microphone's) into interleaved 16-bit samples at the stream's own rate and channel count. An MP3 frame that spans two messages is
// decoded once both are in; AAC takes its rate and channels from the AudioSpecificConfig of its
// sequence header, and frames before that header (or after one the decoder refused) are taken and
// thrown away. A speech message is whole: every frame in it is decoded at once, mono, at the
// format's rate (Nellymoser 16 kHz and 8 kHz, or its rate code; G.711 8 kHz; Speex 16 kHz).
// Uncompressed and ADPCM messages are whole too, at the rate and channels of their format byte:
// 8-bit samples are unsigned, 16-bit ones little-endian (format 0 is the machine's order, which
// is that here); each ADPCM message starts with its own code size and block headers.

#include "net/connections/rtmp/MediaTag.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundFormat.h"

namespace glimt::sound {
class G711Concealment;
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
    // The rate a speech format's messages are decoded at (their first byte): Nellymoser's own 16
    // and 8 kHz formats and G.711 at theirs, Speex at 16 kHz, general Nellymoser at its rate code.
    static int32_t speechRateOf(uint8_t formatByte);
    // The encoder's priming of the AAC sound, in microseconds: from each AAC frame stamped 0 (the
    // start of the sound, also after a seek back to it) that much decoded sound is passed over,
    // as the container's edit asks.
    void setAacPriming(int64_t microseconds) { m_aacPrimingUs = microseconds; }
    // Decodes the message's frames into the samples; false for a format not decoded here.
    bool decode(const netconn::MediaTag& message);
    // The end of the stream: a last frame still waiting is decoded (and, with loss concealment,
    // the G.711 speech it holds back).
    void finish();
    // Keeps what G.711 speech needs to make up a lost packet: its decoded sound then runs through
    // a concealment history in 10 ms frames, which holds back its last 30 samples (3.75 ms) so
    // that a loss can be cross-faded into sound not yet heard. Off, G.711 is decoded as it comes.
    void setLossConcealment(bool on) { m_concealLosses = on; }
    // Sound made up for a lost speech packet of the given frames, from what the decoder heard
    // last: Speex by its decoder's own concealment, G.711 (with loss concealment on) by repeating
    // its last pitch period, fading. False when nothing was heard yet or the format has none.
    bool conceal(int32_t frames);
    // Hands over the samples decoded so far.
    std::vector<int16_t> takeSamples();

    int32_t sampleRate() const { return m_rate; }
    int32_t channels() const { return m_channels; }
    // The sound format of the last message decoded (0 before the first).
    uint8_t format() const { return m_format; }

private:
    void decodeAvailable();
    void decodeAac(const netconn::MediaTag& message);
    void decodeSpeech(const netconn::MediaTag& message);
    void decodeG711(const netconn::MediaTag& message);
    void decodePcm(const netconn::MediaTag& message);
    void decodeAdpcm(const netconn::MediaTag& message);
    // Runs one of the block decoders over the whole message (its bytes after the format byte),
    // at most the frames given, appending what it decodes.
    void decodeWhole(const netconn::MediaTag& message, uint32_t formatFlags, int32_t frames);

    std::unique_ptr<glimt::sound::Mp3Decoder> m_mp3;
    // G.711 with loss concealment: the history, and the samples short of a whole 10 ms frame,
    // which go in with the next packet's.
    bool m_concealLosses { false };
    std::unique_ptr<glimt::sound::G711Concealment> m_g711History;
    std::vector<int16_t> m_g711Waiting;
    std::unique_ptr<platform::codecs::AacDecoder> m_aac;
    // The speech and ADPCM decoders, one per family; each message's bytes go into one of two
    // buffers in turn, so that a decoder that knows its input by its address never takes a new
    // message for the one before.
    glimt::sound::SoundDecoderCache m_blockDecoders;
    glimt::sound::SoundDescriptor m_blockDescriptor;
    std::vector<uint8_t> m_blockInput[2];
    int m_blockBuffer { 0 };
    // The current message's bytes: the decoder reads them in place until it asks for more.
    std::vector<uint8_t> m_input;
    std::vector<int16_t> m_samples;
    int32_t m_rate { 0 };
    int32_t m_channels { 0 };
    uint8_t m_format { 0 };
    int64_t m_aacPrimingUs { 0 };
    // Sample frames of priming still to pass over.
    int64_t m_primingFramesLeft { 0 };
};

} // namespace media
