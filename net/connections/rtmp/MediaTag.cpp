/*
 * Owns the heap buffer behind one RTMP message and keeps the buffer, its capacity and the
 * process-wide sum of capacities in step. Every buffer comes from allocatePayload, and the sum
 * changes only in the constructor, the destructor and grow, by the change in capacity. Capacity is
 * what was allocated, while the message's size lives in the 24-bit header field, so reserve and
 * append grow first and write the size last.
 */
#include "net/connections/rtmp/MediaTag.h"

#include "gc/GCHeap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace netconn {

std::atomic<int64_t> MediaTag::s_liveCapacity { 0 };

namespace {

// A payload buffer of n bytes and four zero bytes after them, or null.
uint8_t* allocatePayload(uint32_t n)
{
    if (uint64_t(n) + 4 > UINT32_MAX)
        grumel::GCHeap::abortObjectTooLarge();
    auto* bytes = static_cast<uint8_t*>(std::malloc(size_t(n) + 4));
    if (bytes)
        std::memset(bytes + n, 0, 4);
    return bytes;
}

} // namespace

MediaTag::MediaTag(uint32_t capacity)
    : m_data(allocatePayload(capacity))
{
    if (!m_data)
        return;
    // Set only once a buffer exists, so that after a failed allocation the destructor takes 0 off
    // the sum.
    m_capacity = capacity;
    s_liveCapacity.fetch_add(capacity, std::memory_order_relaxed);
}

MediaTag::~MediaTag()
{
    std::free(m_data);
    s_liveCapacity.fetch_sub(m_capacity, std::memory_order_relaxed);
}

void MediaTag::setTimestamp(uint32_t t)
{
    storeU24(m_header.timestamp, t);
    m_header.timestampExtended = uint8_t(t >> 24);
}

void MediaTag::setHeaderBytes(const uint8_t* bytes)
{
    std::memcpy(&m_header, bytes, kHeaderSize);
}

bool MediaTag::grow(uint32_t n)
{
    // The old buffer goes only after the new one is filled, so a failed allocation leaves the tag
    // as it was. Growing from 100 to 150 adds 50 to the sum.
    uint8_t* bytes = allocatePayload(n);
    if (!bytes)
        return false;
    if (m_data)
        std::memcpy(bytes, m_data, std::min(m_capacity, n));
    std::free(m_data);
    s_liveCapacity.fetch_add(int64_t(n) - int64_t(m_capacity), std::memory_order_relaxed);
    m_data = bytes;
    m_capacity = n;
    return true;
}

bool MediaTag::reserve(uint32_t n)
{
    if (m_capacity < n && !grow(n))
        return false;
    setDataSize(n);
    return true;
}

bool MediaTag::append(const uint8_t* bytes, uint32_t n)
{
    // Nothing to add: an empty message's payload may have no bytes behind it at all.
    if (n == 0)
        return true;
    uint32_t size = dataSize();
    if ((m_capacity < size + n || !m_data) && !grow(size + n))
        return false;
    std::memcpy(m_data + size, bytes, n);
    setDataSize(size + n);
    return true;
}

MediaTag* MediaTag::copy(MediaTag* into) const
{
    if (!into) {
        into = new MediaTag(m_capacity);
        if (!into->m_data) {
            delete into;
            return nullptr;
        }
    } else if (into->m_capacity < m_capacity && !into->grow(m_capacity)) {
        return nullptr;
    }
    if (m_data)
        std::memcpy(into->m_data, m_data, m_capacity);
    into->m_header = m_header;
    return into;
}

MediaKind MediaTag::kind() const
{
    switch (MessageType(type())) {
    case MessageType::Audio:
    case MessageType::FilteredAudio:
        return MediaKind::Audio;
    case MessageType::Video:
    case MessageType::FilteredVideo:
        return MediaKind::Video;
    default:
        return type() == 23 ? MediaKind::Type23 : MediaKind::Other;
    }
}

int32_t MediaTag::codecId() const
{
    // A first byte of 0xAF gives sound format 10 from its high four bits; a video byte of 0x17
    // gives codec 7 from its low four.
    MediaKind k = kind();
    if (k == MediaKind::Audio)
        return payloadU8(0) >> 4;
    if (k == MediaKind::Video)
        return payloadU8(0) & 0x0F;
    return -1;
}

uint8_t MediaTag::payloadU8(uint32_t offset) const
{
    if (!m_data || offset >= dataSize() || offset >= m_capacity)
        return 0;
    return m_data[offset];
}

uint32_t MediaTag::payloadU32(uint32_t offset) const
{
    // With only the bytes 00 00 10 left in the payload, the fourth reads as 0 and the result is
    // 0x1000.
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i)
        value = value << 8 | payloadU8(offset + i);
    return value;
}

} // namespace netconn
