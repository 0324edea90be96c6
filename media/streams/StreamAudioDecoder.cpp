#include "media/streams/StreamAudioDecoder.h"

#include "media/sound/Mp3.h"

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
    return format == kMp3Format;
}

bool StreamAudioDecoder::decode(const netconn::MediaTag& message)
{
    if (message.kind() != netconn::MediaKind::Audio || message.dataSize() < 1)
        return false;
    if (!decodes(message.payloadU8(0) >> 4))
        return false;
    if (message.dataSize() == 1)
        return true;
    m_input.assign(message.data() + 1, message.data() + message.dataSize());
    m_mp3->feed(int32_t(m_input.size()), m_input.data());
    decodeAvailable();
    return true;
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
