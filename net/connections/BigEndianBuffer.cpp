/*
 * Moves big-endian values between memory and a byte array at one position shared by reads and
 * writes. Writes make room through ensure and report failure at once, while fixed-size reads go
 * through take, which latches m_overrun so that later reads fail too. A tag is written by
 * beginTag, its content and endTag; the pending tag lives in single fields, so tags cannot nest.
 */
#include "net/connections/BigEndianBuffer.h"

#include "gc/GCHeap.h"
#include "net/connections/ByteOrder.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace netconn {

// The cast lets one pointer serve both roles. With m_ownsBuffer false the caller's bytes are never
// freed here, and they must outlive the reader.
BigEndianBuffer::BigEndianBuffer(const uint8_t* data, int32_t size)
    : m_ownsBuffer(false)
    , m_data(const_cast<uint8_t*>(data))
    , m_capacity(size)
{
}

BigEndianBuffer::~BigEndianBuffer()
{
    if (m_ownsBuffer)
        std::free(m_data);
}

bool BigEndianBuffer::ensure(int32_t n)
{
    // Summed in 64 bits, since a position near the int32_t limit plus n would overflow.
    int64_t needed = int64_t(m_position) + n;
    if (m_capacity >= needed)
        return true;
    // Doubling keeps small encodings cheap; past 64 KB linear steps keep large ones from
    // over-allocating.
    int64_t grown = m_capacity <= 65536 ? int64_t(m_capacity) * 2 : int64_t(m_capacity) + 65536;
    // The first write to an empty buffer doubles 0 and lands here, at 256 bytes.
    if (grown < 256)
        grown = 256;
    // A request larger than the step: with capacity 256, position 200 and n 1000, doubling gives
    // 512, so 1200 + 1024 = 2224 is taken.
    if (grown < needed)
        grown = needed + 1024;
    if (grown > std::numeric_limits<int32_t>::max())
        grumel::GCHeap::abortObjectTooLarge();
    auto* bytes = static_cast<uint8_t*>(std::malloc(size_t(grown)));
    if (!bytes)
        return false;
    // Only bytes before the position survive growth; whatever lies after a position that was moved
    // back is not copied.
    if (m_position > 0)
        std::memcpy(bytes, m_data, size_t(m_position));
    if (m_ownsBuffer)
        std::free(m_data);
    m_ownsBuffer = true;
    m_data = bytes;
    m_capacity = int32_t(grown);
    return true;
}

bool BigEndianBuffer::writeU8(uint8_t value)
{
    if (!ensure(1))
        return false;
    m_data[m_position++] = value;
    return true;
}

bool BigEndianBuffer::writeU16(uint16_t value)
{
    if (!ensure(2))
        return false;
    m_data[m_position] = uint8_t(value >> 8);
    m_data[m_position + 1] = uint8_t(value);
    m_position += 2;
    return true;
}

bool BigEndianBuffer::writeU32(uint32_t value)
{
    if (!ensure(4))
        return false;
    storeU32(m_data + m_position, value);
    m_position += 4;
    return true;
}

bool BigEndianBuffer::writeDouble(double value)
{
    uint64_t bits = std::bit_cast<uint64_t>(value);
    // Reserves both halves together, so a failed growth cannot leave half a double.
    if (!ensure(8))
        return false;
    writeU32(uint32_t(bits >> 32));
    writeU32(uint32_t(bits));
    return true;
}

bool BigEndianBuffer::writeString(const char* text, int kind)
{
    size_t length = std::strlen(text);
    if (kind == kShortString) {
        // Length and text are reserved as one, so no length is written without its text.
        if (length > 65535 || !ensure(int32_t(2 + length)))
            return false;
        writeU16(uint16_t(length));
    } else if (kind == kLongString) {
        if (length > size_t(std::numeric_limits<int32_t>::max() - 4) || !ensure(int32_t(4 + length)))
            return false;
        writeU32(uint32_t(length));
    } else {
        return false;
    }
    return writeBytes(reinterpret_cast<const uint8_t*>(text), int32_t(length));
}

bool BigEndianBuffer::writeBytes(const uint8_t* bytes, int32_t n)
{
    // Zero bytes succeed without touching either pointer; a negative count fails.
    if (n <= 0)
        return n == 0;
    if (!ensure(n))
        return false;
    std::memcpy(m_data + m_position, bytes, size_t(n));
    m_position += n;
    return true;
}

bool BigEndianBuffer::beginTag(int16_t id, TagForm form)
{
    m_tagId = id;
    m_tagLong = form == TagForm::Long;
    m_tagStart = m_position;
    // Zeros hold the header's place, 2 bytes or 6, until endTag knows the length.
    if (!writeU16(0))
        return false;
    return !m_tagLong || writeU32(0);
}

void BigEndianBuffer::endTag()
{
    // Steps back over the placeholder, fills it in and returns to the end. The space is already
    // there, so these writes do not grow the buffer, which would lose the content.
    int32_t end = m_position;
    m_position = m_tagStart;
    if (m_tagLong) {
        writeU16(uint16_t(m_tagId * 64 + 63));
        writeU32(uint32_t(end - m_tagStart - 6));
    } else {
        // Id 9 with 5 content bytes gives 9 * 64 | 5 = 581. Content must stay below 63 bytes, as
        // 63 tells readTagHeader that a 32-bit length follows.
        writeU16(uint16_t(m_tagId * 64 | ((end - m_tagStart - 2) & 63)));
    }
    m_position = end;
    m_tagId = 0;
}

const uint8_t* BigEndianBuffer::take(int32_t n)
{
    int32_t start = m_position;
    m_position += n;
    // The start can be negative through setPosition, and an earlier overrun fails this read even
    // if its bytes are in range.
    if (m_overrun || start < 0 || int64_t(start) + n > m_capacity) {
        m_overrun = true;
        return nullptr;
    }
    return m_data + start;
}

uint8_t BigEndianBuffer::readU8()
{
    const uint8_t* p = take(1);
    return p ? p[0] : 0;
}

uint16_t BigEndianBuffer::readU16()
{
    const uint8_t* p = take(2);
    return p ? uint16_t(p[0] << 8 | p[1]) : 0;
}

uint32_t BigEndianBuffer::readU32()
{
    const uint8_t* p = take(4);
    return p ? loadU32(p) : 0;
}

double BigEndianBuffer::readDouble()
{
    uint64_t high = readU32();
    uint64_t low = readU32();
    if (m_overrun)
        return 0;
    return std::bit_cast<double>(high << 32 | low);
}

std::unique_ptr<char[]> BigEndianBuffer::readString(int kind)
{
    int32_t length = kind == kShortString ? int32_t(readU16()) : int32_t(readU32());
    int64_t end = int64_t(m_position) + length;
    // A 32-bit length of 2^31 or more turns negative in the conversion and counts as an overrun.
    if (length < 0 || end > std::numeric_limits<int32_t>::max() || end > m_capacity || m_overrun) {
        m_overrun = true;
        if (length >= 1 && end <= std::numeric_limits<int32_t>::max())
            m_position = int32_t(end);
        std::unique_ptr<char[]> empty(new (std::nothrow) char[1]);
        if (empty)
            empty[0] = 0;
        return empty;
    }
    std::unique_ptr<char[]> text(new (std::nothrow) char[size_t(length) + 1]);
    if (text) {
        std::memcpy(text.get(), m_data + m_position, size_t(length));
        text[length] = 0;
    }
    // Advances even when the allocation failed, so the next read still starts after this text.
    m_position += length;
    return text;
}

int32_t BigEndianBuffer::readTagHeader(int32_t& length)
{
    length = 0;
    bool overrunBefore = m_overrun;
    uint16_t word = readU16();
    if (m_overrun || overrunBefore)
        return -1;
    length = word & 63;
    if (length == 63)
        length = int32_t(readU32());
    return word >> 6;
}

} // namespace netconn
