#include "media/streams/SpeechJitterBuffer.h"

#include <speex/speex_jitter.h>

#include <cstring>

namespace media {

namespace {

// The largest packet kept: 64 KiB of samples, four seconds of 8 kHz speech.
constexpr size_t kMaxPacketBytes = 65536;

} // namespace

SpeechJitterBuffer::SpeechJitterBuffer(int32_t stepMs)
    : m_buffer(jitter_buffer_init(stepMs))
    , m_stepMs(stepMs)
    , m_packet(kMaxPacketBytes)
{
}

SpeechJitterBuffer::~SpeechJitterBuffer()
{
    jitter_buffer_destroy(m_buffer);
}

void SpeechJitterBuffer::setMargin(int32_t marginMs)
{
    spx_int32_t margin = marginMs;
    jitter_buffer_ctl(m_buffer, JITTER_BUFFER_SET_MARGIN, &margin);
}

void SpeechJitterBuffer::put(const std::vector<int16_t>& samples, uint32_t timestampMs, uint32_t spanMs)
{
    size_t bytes = samples.size() * sizeof(int16_t);
    // A packet longer than any a speech codec sends is not speech; it is dropped.
    if (bytes == 0 || bytes > kMaxPacketBytes)
        return;
    JitterBufferPacket packet {};
    packet.data = reinterpret_cast<char*>(const_cast<int16_t*>(samples.data()));
    packet.len = uint32_t(bytes);
    packet.timestamp = timestampMs;
    packet.span = spanMs;
    jitter_buffer_put(m_buffer, &packet);
}

SpeechJitterBuffer::Result SpeechJitterBuffer::next(uint32_t spanMs, std::vector<int16_t>& samples, uint32_t& timestampMs)
{
    JitterBufferPacket packet {};
    packet.data = m_packet.data();
    packet.len = uint32_t(m_packet.size());
    spx_int32_t offset = 0;
    int result = jitter_buffer_get(m_buffer, &packet, spx_int32_t(spanMs), &offset);
    jitter_buffer_tick(m_buffer);
    switch (result) {
    case JITTER_BUFFER_OK:
        samples.resize(packet.len / sizeof(int16_t));
        std::memcpy(samples.data(), packet.data, samples.size() * sizeof(int16_t));
        timestampMs = packet.timestamp;
        return Result::Packet;
    case JITTER_BUFFER_MISSING:
        return Result::Missing;
    case JITTER_BUFFER_INSERTION:
        return Result::Insertion;
    default:
        return Result::Nothing;
    }
}

void SpeechJitterBuffer::reset()
{
    jitter_buffer_reset(m_buffer);
}

} // namespace media
