#include "media/streams/StreamAudioDecoder.h"

#include "media/sound/G711.h"
#include "media/sound/Mp3.h"
#include "platform/codecs/AacDecoder.h"

#include <algorithm>

namespace media {

using glimt::sound::Mp3Decoder;

namespace {

// G.711 speech is concealed in 10 ms frames; a Speex frame is 20 ms at 16 kHz.
constexpr int32_t kG711FrameSamples = 80;
constexpr int32_t kSpeexFrameSamples = 320;
// Room for the largest MP3 frame's samples: 1152 stereo frames.
constexpr int32_t kFrameRoomSamples = 1152 * 2;
// Frames decoded from one message at most: lost synchronisation may be reported again and again
// on bytes that are no MP3.
constexpr int kFramesPerMessage = 256;
// The most samples one Nellymoser or Speex message decodes to: eight Speex frames of 320, or a
// Nellymoser block of 2048 at 44 kHz, with room to spare.
constexpr int32_t kMaxSpeechSamples = 8192;
// The most sample frames an uncompressed or ADPCM message gives: what a decoder is asked for at
// once, so that a message of noise claiming millions of frames takes no more memory than this.
constexpr int32_t kMaxBlockFrames = 1048576;
// ADPCM: a block of 4096 frames starts, per channel, with a 16-bit sample and a 6-bit step index.
constexpr int64_t kAdpcmBlockFrames = 4096;
constexpr int64_t kAdpcmBlockHeaderBits = 22;

bool isSpeechFormat(uint8_t format)
{
    using namespace glimt::sound;
    return format == kFormatNelly16k || format == kFormatNelly8k || format == kFormatNelly || format == kFormatAlaw
        || format == kFormatMulaw || format == kFormatSpeex;
}

// The frames an ADPCM message holds: after the 2-bit code size, whole blocks of a header and 4095
// codes per channel, then a last block cut short, counted as far as its codes are complete.
int64_t adpcmFramesIn(const uint8_t* payload, uint32_t length, int channels)
{
    if (length == 0)
        return 0;
    int64_t bits = int64_t(length) * 8 - 2;
    int64_t codeBits = (payload[0] >> 6) + 2;
    int64_t headerBits = kAdpcmBlockHeaderBits * channels;
    int64_t blockBits = headerBits + codeBits * channels * (kAdpcmBlockFrames - 1);
    int64_t blocks = bits / blockBits;
    int64_t left = bits - blocks * blockBits;
    int64_t frames = blocks * kAdpcmBlockFrames;
    if (left >= headerBits)
        frames += 1 + (left - headerBits) / (codeBits * channels);
    return frames;
}

} // namespace

// The rate a speech format is coded at: Nellymoser's own 16 and 8 kHz formats and G.711 at theirs,
// Speex wideband at 16 kHz whatever the rate bits say, general Nellymoser at its rate code.
int32_t StreamAudioDecoder::speechRateOf(uint8_t formatByte)
{
    using namespace glimt::sound;
    switch (formatByte >> 4) {
    case kFormatNelly16k:
    case kFormatSpeex:
        return 16000;
    case kFormatNelly8k:
    case kFormatAlaw:
    case kFormatMulaw:
        return 8000;
    default:
        return sampleRateOf(formatByte);
    }
}

StreamAudioDecoder::StreamAudioDecoder()
    : m_mp3(std::make_unique<Mp3Decoder>())
{
}

StreamAudioDecoder::~StreamAudioDecoder() = default;

bool StreamAudioDecoder::decodes(uint8_t format)
{
    using namespace glimt::sound;
    return format == kMp3Format || format == kAacFormat || format == kFormatPcmNative || format == kFormatPcmLittle
        || format == kFormatAdpcm || isSpeechFormat(format);
}

bool StreamAudioDecoder::decode(const netconn::MediaTag& message)
{
    if (message.kind() != netconn::MediaKind::Audio || message.dataSize() < 1)
        return false;
    uint8_t format = message.payloadU8(0) >> 4;
    if (!decodes(format))
        return false;
    m_format = format;
    // G.711 sound still held back belongs to another format's rate: a caller that wants it
    // takes it with `finish` before the format changes.
    if (m_g711History && format != glimt::sound::kFormatAlaw && format != glimt::sound::kFormatMulaw) {
        m_g711History.reset();
        m_g711Waiting.clear();
    }
    if (format == kAacFormat) {
        decodeAac(message);
        return true;
    }
    if (isSpeechFormat(format)) {
        decodeSpeech(message);
        return true;
    }
    if (format == glimt::sound::kFormatPcmNative || format == glimt::sound::kFormatPcmLittle) {
        decodePcm(message);
        return true;
    }
    if (format == glimt::sound::kFormatAdpcm) {
        decodeAdpcm(message);
        return true;
    }
    if (message.dataSize() == 1)
        return true;
    m_input.assign(message.data() + 1, message.data() + message.dataSize());
    m_mp3->feed(int32_t(m_input.size()), m_input.data());
    decodeAvailable();
    return true;
}

// The second byte: 0 a sequence header (the AudioSpecificConfig follows), 1 a raw frame. A
// frame the decoder refuses is lost; the frames after it still play.
void StreamAudioDecoder::decodeAac(const netconn::MediaTag& message)
{
    constexpr uint32_t kHeaderBytes = 2;
    if (message.dataSize() <= kHeaderBytes)
        return;
    const uint8_t* data = message.data() + kHeaderBytes;
    size_t length = message.dataSize() - kHeaderBytes;
    if (message.payloadU8(1) == 0) {
        m_aac = platform::codecs::AacDecoder::create(data, length);
        return;
    }
    if (!m_aac || message.payloadU8(1) != 1)
        return;
    size_t start = m_samples.size();
    if (!m_aac->decode(data, length, m_samples) || m_aac->sampleRate() <= 0)
        return;
    m_rate = m_aac->sampleRate();
    m_channels = m_aac->channels();
    if (message.timestamp() == 0 && m_aacPrimingUs > 0)
        m_primingFramesLeft = (m_aacPrimingUs * m_rate + 500000) / 1000000;
    size_t frames = (m_samples.size() - start) / size_t(std::max(m_channels, 1));
    size_t skipped = size_t(std::min<int64_t>(m_primingFramesLeft, int64_t(frames)));
    if (skipped == 0)
        return;
    m_primingFramesLeft -= int64_t(skipped);
    auto from = m_samples.begin() + ptrdiff_t(start);
    m_samples.erase(from, from + ptrdiff_t(skipped * size_t(m_channels)));
}

// G.711 is decoded byte by byte here, not by its sound decoder, which starts its concealment
// again at each change of frame size, which a stream's messages need not keep: the stream's own
// history takes 10 ms frames whatever the packets' sizes.
void StreamAudioDecoder::decodeSpeech(const netconn::MediaTag& message)
{
    uint8_t formatByte = message.payloadU8(0);
    m_rate = speechRateOf(formatByte);
    m_channels = 1;
    if (message.dataSize() < 2)
        return;
    uint8_t format = formatByte >> 4;
    if (format == glimt::sound::kFormatAlaw || format == glimt::sound::kFormatMulaw) {
        decodeG711(message);
        return;
    }
    // The speech codecs are mono whatever the channel bit says.
    decodeWhole(message, formatByte & ~glimt::sound::kFlagStereo, kMaxSpeechSamples);
}

void StreamAudioDecoder::decodeG711(const netconn::MediaTag& message)
{
    bool alaw = message.payloadU8(0) >> 4 == glimt::sound::kFormatAlaw;
    std::vector<int16_t>& out = m_concealLosses ? m_g711Waiting : m_samples;
    for (uint32_t i = 1; i < message.dataSize(); ++i) {
        uint8_t code = message.data()[i];
        out.push_back(alaw ? glimt::sound::alawDecode(code) : glimt::sound::mulawDecode(code));
    }
    if (!m_concealLosses)
        return;
    if (!m_g711History) {
        m_g711History = std::make_unique<glimt::sound::G711Concealment>();
        m_g711History->reset(kG711FrameSamples);
    }
    size_t whole = m_g711Waiting.size() / kG711FrameSamples * kG711FrameSamples;
    for (size_t at = 0; at < whole; at += kG711FrameSamples)
        m_g711History->addGoodFrame(m_g711Waiting.data() + at);
    m_samples.insert(m_samples.end(), m_g711Waiting.begin(), m_g711Waiting.begin() + ptrdiff_t(whole));
    m_g711Waiting.erase(m_g711Waiting.begin(), m_g711Waiting.begin() + ptrdiff_t(whole));
}

bool StreamAudioDecoder::conceal(int32_t frames)
{
    if (frames <= 0)
        return false;
    frames = std::min(frames, kMaxSpeechSamples);
    size_t start = m_samples.size();
    if (m_format == glimt::sound::kFormatAlaw || m_format == glimt::sound::kFormatMulaw) {
        if (!m_g711History)
            return false;
        // Whole 10 ms frames, at least the time lost. The samples short of a frame wait on for
        // the next packet, after the made-up sound.
        size_t count = size_t(frames + kG711FrameSamples - 1) / kG711FrameSamples * kG711FrameSamples;
        m_samples.resize(start + count);
        for (size_t at = 0; at < count; at += kG711FrameSamples)
            m_g711History->concealFrame(m_samples.data() + start + at);
        return true;
    }
    if (m_format != glimt::sound::kFormatSpeex)
        return false;
    glimt::sound::SoundDecoder* decoder = m_blockDecoders.get(uint32_t(glimt::sound::kFormatSpeex) << 4, false);
    if (!decoder)
        return false;
    m_samples.resize(start + size_t(frames));
    int32_t made = 0;
    int16_t frame[kSpeexFrameSamples];
    while (made < frames) {
        int32_t count = std::clamp(decoder->conceal(frame, kSpeexFrameSamples), 0, kSpeexFrameSamples);
        if (count == 0)
            break;
        count = std::min(count, frames - made);
        std::copy(frame, frame + count, m_samples.begin() + ptrdiff_t(start) + made);
        made += count;
    }
    m_samples.resize(start + size_t(made));
    return made > 0;
}

void StreamAudioDecoder::decodePcm(const netconn::MediaTag& message)
{
    uint8_t formatByte = message.payloadU8(0);
    m_rate = glimt::sound::sampleRateOf(formatByte);
    m_channels = glimt::sound::isStereo(formatByte) ? 2 : 1;
    bool sixteenBit = glimt::sound::is16Bit(formatByte);
    uint32_t frameBytes = uint32_t(glimt::sound::bytesPerFrameOf(formatByte));
    uint32_t frames = std::min((message.dataSize() - 1) / frameBytes, uint32_t(kMaxBlockFrames));
    const uint8_t* in = message.data() + 1;
    size_t count = size_t(frames) * size_t(m_channels);
    size_t start = m_samples.size();
    m_samples.resize(start + count);
    int16_t* out = m_samples.data() + start;
    for (size_t i = 0; i < count; ++i) {
        if (sixteenBit)
            out[i] = int16_t(uint16_t(in[2 * i] | in[2 * i + 1] << 8));
        else
            out[i] = int16_t((int(in[i]) - 128) * 256);
    }
}

// ADPCM always decodes to 16-bit samples, whatever the format byte's size bit says.
void StreamAudioDecoder::decodeAdpcm(const netconn::MediaTag& message)
{
    uint8_t formatByte = message.payloadU8(0);
    m_rate = glimt::sound::sampleRateOf(formatByte);
    m_channels = glimt::sound::isStereo(formatByte) ? 2 : 1;
    int64_t frames = adpcmFramesIn(message.data() + 1, message.dataSize() - 1, m_channels);
    decodeWhole(message, formatByte | glimt::sound::kFlag16Bit, int32_t(std::min<int64_t>(frames, kMaxBlockFrames)));
}

void StreamAudioDecoder::decodeWhole(const netconn::MediaTag& message, uint32_t formatFlags, int32_t frames)
{
    if (message.dataSize() < 2 || frames <= 0)
        return;
    glimt::sound::SoundDecoder* decoder = m_blockDecoders.get(formatFlags & 0xF0, true);
    if (!decoder)
        return;
    std::vector<uint8_t>& input = m_blockInput[m_blockBuffer];
    m_blockBuffer ^= 1;
    input.assign(message.data() + 1, message.data() + message.dataSize());
    m_blockDescriptor = {};
    m_blockDescriptor.formatFlags = formatFlags;
    m_blockDescriptor.samples = input.data();
    m_blockDescriptor.dataLength = uint32_t(input.size());
    decoder->start(&m_blockDescriptor, true, false);
    int32_t channels = glimt::sound::isStereo(formatFlags) ? 2 : 1;
    size_t start = m_samples.size();
    m_samples.resize(start + size_t(frames) * size_t(channels));
    int32_t produced = std::clamp(decoder->decode(m_samples.data() + start, frames), 0, frames);
    m_samples.resize(start + size_t(produced) * size_t(channels));
}

void StreamAudioDecoder::finish()
{
    if (m_mp3->finishInput())
        decodeAvailable();
    if (!m_g711History)
        return;
    int16_t held[glimt::sound::G711Concealment::kDelay];
    m_g711History->takeDelayed(held);
    m_samples.insert(m_samples.end(), std::begin(held), std::end(held));
    m_samples.insert(m_samples.end(), m_g711Waiting.begin(), m_g711Waiting.end());
    m_g711Waiting.clear();
    m_g711History.reset();
}

void StreamAudioDecoder::decodeAvailable()
{
    int16_t frame[kFrameRoomSamples];
    for (int i = 0; i < kFramesPerMessage; ++i) {
        int32_t bytes = 0;
        int32_t rate = 0;
        int32_t channels = 0;
        int status = m_mp3->decode(frame, int32_t(sizeof frame), &bytes, &rate, &channels);
        if (status == Mp3Decoder::NeedsInput || status == Mp3Decoder::Failed)
            return;
        if (status != Mp3Decoder::Decoded || bytes <= 0)
            continue;
        m_rate = rate;
        m_channels = channels;
        m_samples.insert(m_samples.end(), frame, frame + bytes / 2);
    }
}

std::vector<int16_t> StreamAudioDecoder::takeSamples()
{
    std::vector<int16_t> samples;
    samples.swap(m_samples);
    return samples;
}

} // namespace media
