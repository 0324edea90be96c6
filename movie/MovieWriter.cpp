/*
 * Builds a tagged byte stream in a growing heap buffer, and keeps a separate ring buffer for bytes
 * that are queued and drained. Appends go through putByte or putBytes, which ask reserve for room
 * first. The bit writer holds its partial byte outside the buffer, so flushBits has to run before
 * byte-wise writes and finishTag, or those bits land after later bytes. A tag is opened with
 * beginTag, filled, then closed with finishTag, which patches the placeholder once the length is
 * known.
 */
#include "movie/MovieWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace movie {

MovieWriter::~MovieWriter()
{
    free(m_buf);
}

int MovieWriter::bitLength(uint32_t value)
{
    int bits = 0;
    for (; value; value >>= 1)
        bits++;
    return bits;
}

bool MovieWriter::reserve(size_t n)
{
    if (m_failed)
        return false;
    if (m_len + n <= m_capacity)
        return true;
    // From an empty buffer, doubling gives 0 and the floor makes it 256. With capacity 256, length
    // 200 and n 1000, 512 is too small for 1200, so 2224 is allocated.
    size_t capacity = m_capacity <= 65536 ? m_capacity * 2 : m_capacity + 65536;
    capacity = std::max<size_t>(capacity, 256);
    if (capacity < m_len + n)
        capacity = m_len + n + 1024;
    // Growth may move the block, so a pointer taken from data() is stale afterwards. On failure
    // the old block stays in m_buf and the destructor still frees it.
    auto* grown = static_cast<uint8_t*>(realloc(m_buf, capacity));
    if (!grown) {
        m_failed = true;
        return false;
    }
    m_buf = grown;
    m_capacity = capacity;
    return true;
}

void MovieWriter::putByte(uint8_t value)
{
    if (reserve(1))
        m_buf[m_len++] = value;
}

void MovieWriter::putU16(uint32_t value)
{
    putByte(uint8_t(value));
    putByte(uint8_t(value >> 8));
}

void MovieWriter::putU32(uint32_t value)
{
    putU16(value & 0xFFFF);
    putU16(value >> 16);
}

void MovieWriter::putBytes(const uint8_t* bytes, size_t count)
{
    if (!count || !reserve(count))
        return;
    memcpy(m_buf + m_len, bytes, count);
    m_len += count;
}

void MovieWriter::putBits(uint32_t value, int n)
{
    for (int bit = n - 1; bit >= 0; bit--) {
        // Bits above n are ignored, so a negative value goes out as n-bit two's complement.
        m_bitAccum = (m_bitAccum << 1) | ((value >> bit) & 1);
        if (--m_bitsFree == 0) {
            putByte(uint8_t(m_bitAccum));
            m_bitAccum = 0;
            m_bitsFree = 8;
        }
    }
}

void MovieWriter::flushBits()
{
    if (m_bitsFree == 8)
        return;
    // Moves the pending bits to the top of the byte: after putBits(5, 3) five bits are free, and
    // 101 becomes 0xA0.
    putByte(uint8_t(m_bitAccum << m_bitsFree));
    m_bitAccum = 0;
    m_bitsFree = 8;
}

void MovieWriter::putRect(const foundation::SRECT& rect)
{
    uint32_t largest = 0;
    // Negating in unsigned arithmetic keeps the magnitude defined even for INT32_MIN.
    for (int32_t value : { rect.xmin, rect.xmax, rect.ymin, rect.ymax })
        largest = std::max(largest, value < 0 ? 0u - uint32_t(value) : uint32_t(value));
    // A largest magnitude of 20000 has 15 bits, so the fields are 16 wide with the sign.
    int bits = std::max(15, bitLength(largest) + 1);
    putBits(bits, 5);
    for (int32_t value : { rect.xmin, rect.xmax, rect.ymin, rect.ymax })
        putBits(uint32_t(value), bits);
    flushBits();
}

void MovieWriter::beginTag(int code, bool longForm)
{
    m_tagCode = code;
    m_tagStart = m_len;
    m_longForm = longForm;
    putU16(0);
}

void MovieWriter::finishTag()
{
    if (m_failed)
        return;
    size_t end = m_len;
    // The long header takes 6 bytes, counting the 32-bit length slot the caller wrote: start 10
    // and end 30 leave a body of 14.
    size_t bodyLength = end - m_tagStart - (m_longForm ? 6 : 2);
    if (m_longForm) {
        patchU16(m_tagStart, uint32_t(m_tagCode) << 6 | 63);
        patchU32(m_tagStart + 2, uint32_t(bodyLength));
    } else {
        // The length shares 16 bits with the code, and 63 there marks the long form, so a short
        // body must stay below 63 bytes.
        patchU16(m_tagStart, uint32_t(m_tagCode) << 6 | uint32_t(bodyLength));
    }
    m_tagCode = 0;
}

void MovieWriter::patchU16(size_t offset, uint32_t value)
{
    if (m_failed || offset + 2 > m_len)
        return;
    m_buf[offset] = uint8_t(value);
    m_buf[offset + 1] = uint8_t(value >> 8);
}

void MovieWriter::patchU32(size_t offset, uint32_t value)
{
    patchU16(offset, value & 0xFFFF);
    patchU16(offset + 2, value >> 16);
}

void MovieWriter::putStraightEdge(int32_t delta, bool vertical)
{
    // Steps beyond the 16-bit field are written as runs of the largest step first.
    while (delta > 0x7FFF || delta < -0x7FFF) {
        int32_t step = delta > 0 ? 0x7FFF : -0x7FFF;
        putStraightEdge(step, vertical);
        delta -= step;
    }
    uint32_t magnitude = delta < 0 ? uint32_t(-delta) : uint32_t(delta);
    int bits = bitLength(magnitude) + 1;
    putBits(1, 1); // edge
    putBits(1, 1); // straight
    // The field holds the width minus 2. A delta of 5 needs 4 bits and stores 2; a delta of 0
    // still uses the minimum of 2 bits. No flush follows, so consecutive records stay bit-packed.
    putBits(uint32_t(std::max(bits - 2, 0)), 4);
    putBits(0, 1); // along one axis
    putBits(vertical ? 1 : 0, 1);
    putBits(uint32_t(delta), std::max(bits, 2));
}

void MovieWriter::putBitmapFillMatrix()
{
    static const uint8_t matrix[] = { 0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00 };
    putBytes(matrix, sizeof matrix);
}

void MovieWriter::rewind()
{
    m_len = 0;
    m_bitsFree = 8;
    m_bitAccum = 0;
    m_tagCode = 0;
    m_tagStart = 0;
}

// m_capacity reads m_data, so the members must stay declared in this order. A failed allocation
// gives capacity 0, and write then refuses any non-empty block.
RingBuffer::RingBuffer(int32_t capacity)
    : m_data(static_cast<uint8_t*>(malloc(size_t(std::max(capacity, 1)))))
    , m_capacity(m_data ? std::max(capacity, 1) : 0)
{
}

RingBuffer::~RingBuffer()
{
    free(m_data);
}

bool RingBuffer::write(const uint8_t* bytes, int32_t count)
{
    if (count < 0 || count > freeSpace())
        return false;
    int32_t at = (m_readPos + m_count) % std::max(m_capacity, 1);
    // With capacity 10, read position 7 and 1 unread byte, writing 5 starts at index 8: 2 bytes
    // fit before the end and 3 wrap to index 0.
    int32_t first = std::min(count, m_capacity - at);
    memcpy(m_data + at, bytes, size_t(first));
    memcpy(m_data, bytes + first, size_t(count - first));
    m_count += count;
    return true;
}

bool RingBuffer::peek(uint8_t* out, int32_t offset, int32_t count) const
{
    if (offset < 0 || count < 0 || offset + count > m_count)
        return false;
    int32_t at = (m_readPos + offset) % m_capacity;
    int32_t first = std::min(count, m_capacity - at);
    memcpy(out, m_data + at, size_t(first));
    memcpy(out + first, m_data, size_t(count - first));
    return true;
}

bool RingBuffer::read(uint8_t* out, int32_t count, bool consumeBytes)
{
    if (!peek(out, 0, count))
        return false;
    if (consumeBytes)
        consume(count);
    return true;
}

void RingBuffer::consume(int32_t count)
{
    // Asking for more than is unread just empties the buffer.
    count = std::clamp(count, 0, m_count);
    m_readPos = (m_readPos + count) % std::max(m_capacity, 1);
    m_count -= count;
}

} // namespace movie
