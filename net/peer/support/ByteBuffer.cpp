/*
 * Holds bytes in memory that is either its own, which can be reallocated, or the caller's, used in
 * place. attach() chooses between them and sets the flags. The appending methods go through grow()
 * to setLength(), where limits are checked and memory is obtained, except that append() to an
 * empty buffer attaches a copy at once. Comparison, hashing and a ones' complement checksum work
 * on the same bytes.
 */
#include "net/peer/support/ByteBuffer.h"

#include "foundation/memory/CodecAllocation.h"
#include "foundation/text/TextUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace peer {

ByteBuffer::ByteBuffer(const void* data, uint32_t size, uint32_t flags)
{
    if (!attach(data, size, flags))
        std::abort();
}

ByteBuffer::~ByteBuffer()
{
    if (m_flags & Owned)
        cryptoFree(m_data);
}

void ByteBuffer::detach()
{
    if (m_flags & Owned)
        cryptoFree(m_data);
    m_data = nullptr;
    m_length = m_capacityLimit = m_memorySize = 0;
    m_flags = 0;
}

bool ByteBuffer::attach(const void* data, uint32_t size, uint32_t flags)
{
    // A buffer that already holds memory has to be detached first, or its block would be lost.
    if (m_data || ((flags & UseInPlace) && !data))
        return false;
    if (flags & UseInPlace) {
        m_data = static_cast<uint8_t*>(const_cast<void*>(data));
    } else {
        // Bytes copied in need no zeroing first.
        m_data = static_cast<uint8_t*>(data && size ? cryptoMalloc(size) : cryptoCalloc(size, 1));
        if (!m_data)
            return false;
        m_flags = Owned | Growable;
        if (data && size)
            std::memcpy(m_data, data, size);
    }
    // The limit is fixed here and setLength() never moves it, so a bounded buffer cannot grow past
    // the size it was attached with.
    m_length = m_capacityLimit = m_memorySize = size;
    if (flags & TakeOwnership)
        m_flags |= Owned;
    if (flags & MayGrow)
        m_flags |= Growable;
    if (flags & Bounded)
        m_flags |= LimitedToCapacity;
    return true;
}

bool ByteBuffer::setLength(uint32_t n)
{
    if (!m_data)
        return attach(nullptr, n, 0);
    if ((m_flags & LimitedToCapacity) && n > m_capacityLimit)
        return false;
    // Memory of our own that already holds n bytes keeps its block: a buffer emptied and filled
    // again for message after message allocates nothing more.
    if (n > m_length && n <= m_memorySize && (m_flags & Growable) && (m_flags & Owned)) {
        // The block may still hold bytes from before the buffer was shortened, so the part that
        // comes back into use is zeroed.
        std::memset(m_data + m_length, 0, n - m_length);
        m_length = n;
        return true;
    }
    // Only memory of our own is reallocated: the old block is freed on the way.
    if (n > m_length && (m_flags & Growable) && (m_flags & Owned)) {
        // A failed reallocation leaves the old block valid, so m_data and the length change only
        // once it has succeeded.
        uint8_t* data = static_cast<uint8_t*>(cryptoRealloc(m_data, n));
        if (!data)
            return false;
        std::memset(data + m_length, 0, n - m_length);
        m_data = data;
        m_memorySize = n;
    } else if (n > m_memorySize) {
        return false;
    }
    m_length = n;
    return true;
}

bool ByteBuffer::grow(uint32_t k)
{
    uint32_t n;
    // A length of 0xfffffff0 plus 0x20 would wrap to 0x10 and shorten the buffer instead.
    if (__builtin_add_overflow(m_length, k, &n))
        return false;
    return setLength(n);
}

bool ByteBuffer::append(const void* bytes, uint32_t n)
{
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    // Bytes of this very buffer move with it when it is reallocated.
    bool own = source && m_data && source >= m_data && source < m_data + m_memorySize;
    // An offset survives the reallocation in grow(), where the pointer would still aim at the old
    // block.
    size_t ownOffset = own ? size_t(source - m_data) : 0;
    uint32_t old = m_length;
    // The first bytes of an empty buffer are copied into new memory straight away.
    if (!m_data && source && n)
        return attach(source, n, 0);
    if (!grow(n))
        return false;
    // memmove, since a source inside this buffer may reach into the part being written. A null
    // source leaves the new bytes as grow() gave them.
    if (source && n)
        std::memmove(m_data + old, own ? m_data + ownOffset : source, n);
    return true;
}

bool ByteBuffer::appendBuffer(const ByteBuffer* other)
{
    return other && append(other->m_data, other->m_length);
}

bool ByteBuffer::appendHex(const void* bytes, uint32_t n)
{
    static const char digits[] = "0123456789abcdef";
    if (n > UINT32_MAX / 2)
        return false;
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    bool own = source && m_data && source >= m_data && source < m_data + m_memorySize;
    size_t ownOffset = own ? size_t(source - m_data) : 0;
    uint32_t old = m_length;
    if (!grow(2 * n))
        return false;
    if (own)
        source = m_data + ownOffset;
    // Written from the end backwards, so that hex of this buffer's own bytes reads each byte
    // before its digits can overwrite it.
    for (uint32_t i = n; i-- > 0;) {
        // Without a source each byte is written as "00".
        uint8_t byte = source ? source[i] : 0;
        m_data[old + 2 * i] = digits[byte >> 4];
        m_data[old + 2 * i + 1] = digits[byte & 15];
    }
    return true;
}

bool ByteBuffer::appendHex(const ByteBuffer* other)
{
    return other && appendHex(other->m_data, other->m_length);
}

bool ByteBuffer::appendFromHex(const char* text)
{
    if (!text || !*text)
        return true;
    size_t size = std::strlen(text);
    if (size % 2 || size / 2 > UINT32_MAX)
        return false;
    uint32_t old = m_length;
    if (!grow(uint32_t(size / 2)))
        return false;
    for (size_t i = 0; i < size; i += 2) {
        int high = foundation::hexDigitValue(text[i]);
        int low = foundation::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            // Takes back the whole addition: "12g4" writes 0x12 first and still leaves the length
            // as it was.
            m_length = old;
            return false;
        }
        m_data[old + i / 2] = uint8_t(high << 4 | low);
    }
    return true;
}

int ByteBuffer::compare(const void* bytes, uint32_t n) const
{
    if (!bytes && n)
        return 1;
    uint32_t shorter = std::min(m_length, n);
    // memcmp is skipped for an empty prefix, as either pointer may then be null.
    int order = shorter ? std::memcmp(m_data, bytes, shorter) : 0;
    if (order)
        return order < 0 ? -1 : 1;
    if (m_length == n)
        return 0;
    return m_length < n ? -1 : 1;
}

int ByteBuffer::compare(const ByteBuffer* other) const
{
    if (!other)
        return -1;
    return compare(other->m_data, other->m_length);
}

uint32_t ByteBuffer::hash() const
{
    return hashBytes(m_data, m_length);
}

// Buffers with different contents can share a hash, and then neither is less than the other;
// equalContents() tells them apart.
bool ByteBuffer::lessByHash(const void* a, const void* b)
{
    return static_cast<const ByteBuffer*>(a)->hash() < static_cast<const ByteBuffer*>(b)->hash();
}

bool ByteBuffer::equalContents(const void* a, const void* b)
{
    return static_cast<const ByteBuffer*>(a)->equals(static_cast<const ByteBuffer*>(b));
}

uint32_t hashBytes(const void* bytes, uint32_t n)
{
    // Bytes count as signed: 0xff adds -1 modulo 2^32, not 255. The bytes { 1, 2 } give 1 * 65587
    // + 2 = 65589, and no bytes give 0.
    const int8_t* source = static_cast<const int8_t*>(bytes);
    uint32_t h = 0;
    for (uint32_t i = 0; source && i < n; ++i)
        h = h * 65587u + uint32_t(int32_t(source[i]));
    return h;
}

uint16_t onesComplementChecksum(const void* bytes, uint32_t n)
{
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    uint32_t sum = 0;
    uint32_t i = 0;
    for (; source && i + 1 < n; i += 2)
        sum += uint32_t(source[i]) << 8 | source[i + 1];
    if (source && i < n)
        sum += source[i];
    // The carries are folded back in twice, because the first fold can carry again: 0x1ffff
    // becomes 0x10000, then 0x10001, whose low half 1 is inverted to 0xfffe.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return uint16_t(~sum);
}

} // namespace peer
