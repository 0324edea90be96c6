/*
 * Wraps speexdsp's jitter buffer, with timestamps and spans all in milliseconds. Packets go in
 * through `put` in whatever order they arrive; each `next` asks for one span and then ticks the
 * library's clock whatever the result, so the rate of calls sets the pace. The scratch buffer is
 * as large as the longest packet `put` accepts, so a stored packet always fits.
 */
#include "media/streams/SpeechJitterBuffer.h"

#include <speex/speex_jitter.h>

#include <cstddef>

namespace media {

namespace {

// The largest packet kept: 64 KiB, eight seconds of G.711.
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

void SpeechJitterBuffer::put(const uint8_t* bytes, uint32_t length, uint32_t timestampMs, uint32_t spanMs)
{
    // A packet longer than any a speech codec sends is not speech; it is dropped.
    if (!bytes || length == 0 || length > kMaxPacketBytes)
        return;
    JitterBufferPacket packet {};
    // The cast only suits the library's field type: with no destroy callback set,
    // `jitter_buffer_put` copies the bytes.
    packet.data = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
    packet.len = length;
    packet.timestamp = timestampMs;
    packet.span = spanMs;
    jitter_buffer_put(m_buffer, &packet);
}

SpeechJitterBuffer::Result SpeechJitterBuffer::next(uint32_t spanMs, std::vector<uint8_t>& bytes, uint32_t& timestampMs)
{
    JitterBufferPacket packet {};
    packet.data = m_packet.data();
    // On entry this is the room in `data`; the library overwrites it with the packet's length, so
    // each call sets it again.
    packet.len = uint32_t(m_packet.size());
    spx_int32_t offset = 0;
    int result = jitter_buffer_get(m_buffer, &packet, spx_int32_t(spanMs), &offset);
    jitter_buffer_tick(m_buffer);
    switch (result) {
    case JITTER_BUFFER_OK:
        bytes.assign(packet.data, packet.data + packet.len);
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
