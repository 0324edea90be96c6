/*
 * Moves bytes and bits between memory and the codec. Writers collect bits in one pending byte,
 * which reaches the buffer through storePendingByte once the next bit needs room, so flushBits has
 * to end the writing. Readers pull whole bytes into a 64-bit window, which puts m_position ahead
 * of the bits handed out until rewindReader gives the spare bytes back. Both directions share
 * m_position and m_byteCount, and seek leaves the pending byte and the window untouched.
 */
#include "codecs/image/jxr/JxrStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace glimt::jxr {

JxrStream::JxrStream(const uint8_t* bytes, size_t length)
    : m_borrowed(bytes)
    , m_size(length > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(length))
{
    // A null range still counts as borrowed: it reads as 0xFF and refuses writes.
    static const uint8_t empty = 0;
    if (!m_borrowed)
        m_borrowed = &empty, m_size = 0;
}

JxrStream::~JxrStream()
{
    std::free(m_buffer);
}

// Keeps the capacity strictly above `needed`: 65535 fits the first 65536 bytes, while 65536
// doubles them. The largest request that can succeed is therefore 0x7FFFFFFE. On failure the old
// buffer and its contents stay as they were.
bool JxrStream::reserve(int32_t needed)
{
    if (needed < m_capacity)
        return true;
    // Doubling until the request fits: a seek far past the end asks for more than one step.
    int64_t capacity = m_capacity ? m_capacity : initialCapacity;
    while (capacity <= needed)
        capacity *= 2;
    if (capacity > 0x7FFFFFFF)
        capacity = 0x7FFFFFFF;
    if (capacity <= needed)
        return false;
    // Zeroed, because seek can extend m_size over bytes that were not written.
    auto* grown = static_cast<uint8_t*>(std::calloc(size_t(capacity), 1));
    if (!grown)
        return false;
    if (m_buffer)
        std::memcpy(grown, m_buffer, size_t(m_size));
    std::free(m_buffer);
    m_buffer = grown;
    m_capacity = int32_t(capacity);
    return true;
}

int32_t JxrStream::write(const uint8_t* bytes, int32_t n)
{
    if (m_borrowed || n <= 0)
        return 0;
    // Room for all of it at once; otherwise byte by byte, keeping what fits.
    int64_t end = int64_t(m_position) + n;
    if (end <= 0x7FFFFFFE && reserve(int32_t(std::max<int64_t>(end, m_size)))) {
        std::memcpy(m_buffer + m_position, bytes, size_t(n));
        m_position = int32_t(end);
        // Overwriting inside the data leaves the size alone; 20 bytes written at position 90 of
        // 100 raise it to 110.
        m_size = std::max(m_size, m_position);
        return n;
    }
    for (int32_t i = 0; i < n; ++i) {
        // A stream that cannot grow keeps what it has and reports the bytes it took.
        if (!reserve(m_position >= m_size ? m_position + 1 : m_size))
            return i;
        if (m_position >= m_size)
            m_size = m_position + 1;
        m_buffer[m_position++] = bytes[i];
    }
    return n;
}

int32_t JxrStream::seek(int64_t offset, int whence)
{
    // Whence 2 counts backwards: offset 10 in 100 bytes gives position 90.
    int64_t target = whence == 0 ? offset : whence == 1 ? m_position + offset : m_size - offset;
    if (target < 0)
        target = 0;
    // Keeps the + 1 further down within int32_t.
    if (target > 0x7FFFFFFE)
        target = 0x7FFFFFFE;
    if (target < m_size) {
        m_position = int32_t(target);
        return m_position;
    }
    if (m_borrowed) {
        m_position = m_size > 0 ? m_size - 1 : 0;
        return m_position;
    }
    if (!reserve(int32_t(target) + 1))
        return -6;
    m_size = int32_t(target) + 1;
    m_position = int32_t(target);
    return m_position;
}

void JxrStream::storePendingByte()
{
    write(&m_bitBuffer, 1);
    // Must be zero again, since putBit and putBits OR their bits into it.
    m_bitBuffer = 0;
    m_bitCount = 0;
    ++m_byteCount;
}

void JxrStream::putBit(uint32_t bit)
{
    if (m_bitCount == 8)
        storePendingByte();
    if (bit)
        m_bitBuffer |= uint8_t(0x80 >> m_bitCount);
    ++m_bitCount;
}

void JxrStream::putBits(uint32_t value, int n)
{
    // As many of the remaining bits (most significant first) as the pending byte takes.
    while (n > 0) {
        if (m_bitCount == 8)
            storePendingByte();
        // With 5 bits pending, the five bits 10110 split in two: room is 3, so 101 completes the
        // byte, and the next round stores it and puts 10 at the top of a new one.
        int room = 8 - m_bitCount;
        int take = n < room ? n : room;
        uint32_t chunk = (value >> (n - take)) & ((1u << take) - 1);
        m_bitBuffer = uint8_t(m_bitBuffer | (chunk << (room - take)));
        m_bitCount += take;
        n -= take;
    }
}

void JxrStream::putByte(uint8_t byte)
{
    if (m_bitCount != 0 && m_bitCount != 8) {
        putBits(byte, 8);
        return;
    }
    if (m_bitCount == 8)
        storePendingByte();
    m_bitBuffer = byte;
    m_bitCount = 8;
}

void JxrStream::putUInt16(uint32_t value)
{
    putByte(uint8_t(value >> 8));
    putByte(uint8_t(value));
}

void JxrStream::putUInt32(uint32_t value)
{
    putUInt16(value >> 16);
    putUInt16(value & 0xFFFF);
}

// The first byte tells the reader the length. Up to 0xFAFF the value is two bytes whose first is
// at most 0xFA (250); 0xFB00 already needs the marker 0xFB and four bytes. getVLWEsc must accept
// the same ranges.
void JxrStream::putVLWEsc(uint64_t value)
{
    if (value == 0) {
        putByte(0xFE);
    } else if (value <= 0xFAFF) {
        putUInt16(uint32_t(value));
    } else if (value < (uint64_t(1) << 32)) {
        putByte(0xFB);
        putUInt32(uint32_t(value));
    } else {
        putByte(0xFC);
        putUInt32(uint32_t(value >> 32));
        putUInt32(uint32_t(value));
    }
}

void JxrStream::padToByte()
{
    // The unfilled low bits are already zero, so declaring the byte full is enough; a later write
    // or flushBits stores it.
    if (m_bitCount > 0 && m_bitCount < 8)
        m_bitCount = 8;
}

void JxrStream::flushBits()
{
    if (m_bitCount > 0)
        storePendingByte();
}

void JxrStream::endHeader()
{
    if (m_bitCount == 8)
        storePendingByte();
    // From here m_byteCount measures what follows the header. A partly filled byte is still
    // pending and counts towards that part.
    m_byteCount = 0;
}

void JxrStream::resetWriter()
{
    m_bitBuffer = 0;
    m_bitCount = 0;
    m_byteCount = 0;
}

bool JxrStream::appendStream(const JxrStream& source)
{
    // Bits still pending in the source are not in its size, so it needs flushBits first.
    return appendBytes(source.data(), source.size());
}

// `bytes` must not point into this stream's own buffer, which reserve may free. The extra byte
// reserved covers the last one, which is still pending on return.
bool JxrStream::appendBytes(const uint8_t* bytes, int32_t count)
{
    if (count <= 0)
        return true;
    // Room for every byte first, so that none is dropped on the way.
    if (m_borrowed || int64_t(m_position) + count + 1 > 0x7FFFFFFE || !reserve(std::max(m_size, m_position + count + 1)))
        return false;
    if (m_bitCount == 0 || m_bitCount == 8) {
        // On a byte boundary: all but the last byte stored at once, the last one pending, as
        // putByte leaves it.
        if (m_bitCount == 8)
            storePendingByte();
        write(bytes, count - 1);
        // The last byte is counted when storePendingByte stores it.
        m_byteCount += count - 1;
        m_bitBuffer = bytes[count - 1];
        m_bitCount = 8;
        return true;
    }
    for (int32_t i = 0; i < count; ++i)
        putByte(bytes[i]);
    return true;
}

uint8_t JxrStream::nextByte()
{
    if (m_position >= m_size) {
        m_readPastEnd = true;
        return 0xFF;
    }
    return data()[m_position++];
}

void JxrStream::resetReader()
{
    m_readBits = 0;
    m_readCount = 0;
}

void JxrStream::alignReader()
{
    // Bytes arrive whole, so the remainder is what is left of the current byte: 13 unread bits
    // become 8.
    m_readCount -= m_readCount % 8;
}

void JxrStream::rewindReader()
{
    // Whole unread bytes go back and a partly read one counts as used: 20 unread bits move the
    // position back by 2.
    int32_t back = m_readCount / 8;
    m_position = m_position >= back ? m_position - back : 0;
    m_byteCount = m_position;
    resetReader();
}

void JxrStream::copyReader(const JxrStream& other)
{
    // Only a stream without its own buffer can take over a borrowed range; otherwise nothing
    // changes. The caller's bytes must outlive both readers.
    if (m_buffer || !other.m_borrowed)
        return;
    m_borrowed = other.m_borrowed;
    m_size = other.m_size;
    m_position = other.m_position;
    m_readBits = other.m_readBits;
    m_readCount = other.m_readCount;
    m_byteCount = other.m_byteCount;
    m_readPastEnd = other.m_readPastEnd;
}

void JxrStream::seekCoded(uint64_t offset)
{
    resetReader();
    // Offsets count from m_byteCount, which rewindReader sets to the first unread byte.
    uint64_t target = uint64_t(m_byteCount) + offset;
    if (target >= uint64_t(m_size)) {
        // Past the data: every later read yields 0xFF.
        m_position = m_size;
        return;
    }
    m_position = int32_t(target);
}

void JxrStream::pullBytes(int n)
{
    // Away from the end, as many whole bytes as fit (up to 7) in one load.
    if (m_readCount <= 56 && m_position >= 0 && size_t(m_size) - size_t(m_position) >= 8 && m_position <= m_size) {
        int take = (64 - m_readCount) / 8;
        // Seven at most, because taking 8 would shift a 64-bit value by 64, which is undefined.
        // With 3 bits unread, 7 bytes come in and 59 are unread.
        take = take > 7 ? 7 : take;
        const uint8_t* from = data() + m_position;
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i)
            word = (word << 8) | from[i];
        m_readBits = (m_readBits << (take * 8)) | (word >> (64 - take * 8));
        m_readCount += take * 8;
        m_position += take;
        if (m_readCount >= n)
            return;
    }
    // Near the end bytes come singly, so that nextByte can supply 0xFF and note the overrun.
    while (m_readCount < n) {
        m_readBits = (m_readBits << 8) | nextByte();
        m_readCount += 8;
    }
}

uint64_t JxrStream::getVLWEsc()
{
    uint32_t first = getBits(8);
    if (first <= 250)
        return (first << 8) | getBits(8);
    if (first == 251)
        return getBits(32);
    if (first == 252) {
        // Read in its own statement, as the operands of | have no fixed order of evaluation.
        uint64_t high = getBits(32);
        return (high << 32) | getBits(32);
    }
    return 0;
}

// A zero bit means set 0; otherwise the next bits hold the index minus 1. With 5 sets the indexes
// 1 to 4 take 2 bits, so 11 gives 4. `error` is written only on failure, so the caller must
// initialise it.
uint32_t JxrStream::getQPIndex(int sets, int32_t& error)
{
    if (sets > 16) {
        error = -5;
        return 0;
    }
    if (!getBit())
        return 0;
    if (sets < 2) {
        error = -5;
        return 0;
    }
    int width = sets <= 3 ? 1 : sets <= 5 ? 2 : sets <= 9 ? 3 : 4;
    return getBits(width) + 1;
}

} // namespace glimt::jxr
