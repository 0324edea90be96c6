#include "media/streams/StreamAudioDecoder.h"

#include "media/sound/Mp3.h"
#include "platform/codecs/AacDecoder.h"

namespace media {

using glimt::sound::Mp3Decoder;

namespace {

// Room for the largest MP3 frame's samples: 1152 stereo frames.
constexpr int32_t kFrameRoomSamples = 1152 * 2;
// Frames decoded from one message at most: lost synchronisation may be reported again and again
// on bytes that are no MP3.
constexpr int kFramesPerMessage = 256;

} // namespace

StreamAudioDecoder::StreamAudioDecoder()
    : m_mp3(std::make_unique<Mp3Decoder>())
{
}

StreamAudioDecoder::~StreamAudioDecoder() = default;

bool StreamAudioDecoder::decodes(uint8_t format)
{
    return format == kMp3Format || format == kAacFormat;
}

bool StreamAudioDecoder::decode(const netconn::MediaTag& message)
{
    if (message.kind() != netconn::MediaKind::Audio || message.dataSize() < 1)
        return false;
    uint8_t format = message.payloadU8(0) >> 4;
    if (!decodes(format))
        return false;
    m_format = format;
    if (format == kAacFormat) {
        decodeAac(message);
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
    if (m_aac->decode(data, length, m_samples) && m_aac->sampleRate() > 0) {
        m_rate = m_aac->sampleRate();
        m_channels = m_aac->channels();
    }
}

void StreamAudioDecoder::finish()
{
    if (m_mp3->finishInput())
        decodeAvailable();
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
