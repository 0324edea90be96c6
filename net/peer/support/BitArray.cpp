/*
 * Stores a resizable map of bits in whole allocated bytes and sets them singly or in runs. The
 * methods keep the unused bits of the last byte 0, so that a later resize() within that byte adds
 * zeros without clearing anything. An allocation that fails in setBits() or resize() leaves the
 * old map in place.
 */
#include "net/peer/support/BitArray.h"

#include "foundation/memory/CodecAllocation.h"

#include <cstdlib>
#include <cstring>

namespace peer {

BitArray::BitArray(uint64_t bitCount)
{
    if (!resize(bitCount))
        std::abort();
}

BitArray::BitArray(const void* bytes, uint32_t n)
{
    if (!setBits(bytes, n))
        std::abort();
}

BitArray::~BitArray()
{
    cryptoFree(m_bytes);
}

bool BitArray::setBits(const void* bytes, uint32_t n)
{
    if (!bytes && n)
        return false;
    // The copy is made before the old block is freed, so the source may lie within this map.
    uint8_t* copy = static_cast<uint8_t*>(cryptoMalloc(n));
    if (!copy)
        return false;
    if (n)
        std::memcpy(copy, bytes, n);
    cryptoFree(m_bytes);
    m_bytes = copy;
    m_bitCount = uint64_t(n) * 8;
    return true;
}

bool BitArray::resize(uint64_t bitCount)
{
    uint64_t oldBytes = byteCount();
    uint64_t newBytes = (bitCount + 7) / 8;
    if (newBytes > SIZE_MAX / 2)
        return false;
    if (newBytes != oldBytes || !m_bytes) {
        uint8_t* bytes = static_cast<uint8_t*>(m_bytes ? cryptoRealloc(m_bytes, size_t(newBytes)) : cryptoCalloc(size_t(newBytes), 1));
        if (!bytes)
            return false;
        if (newBytes > oldBytes)
            std::memset(bytes + oldBytes, 0, size_t(newBytes - oldBytes));
        m_bytes = bytes;
    }
    // Going from 16 bits to 11, the mask (1 << 3) - 1 = 7 keeps bits 8 to 10 in the second byte.
    if (newBytes <= oldBytes && bitCount % 8)
        m_bytes[newBytes - 1] &= uint8_t((1u << (bitCount % 8)) - 1);
    m_bitCount = bitCount;
    return true;
}

bool BitArray::set(uint64_t bit, bool on)
{
    if (bit >= m_bitCount)
        return false;
    uint8_t mask = uint8_t(1u << (bit % 8));
    if (on)
        m_bytes[bit / 8] |= mask;
    else
        m_bytes[bit / 8] &= uint8_t(~mask);
    return true;
}

bool BitArray::setRange(uint64_t first, uint64_t last)
{
    if (last < first || last >= m_bitCount)
        return false;
    setBitRange(m_bytes, first, last);
    return true;
}

void setBitRange(uint8_t* bytes, uint64_t first, uint64_t last)
{
    uint64_t firstByte = first / 8;
    uint64_t lastByte = last / 8;
    uint8_t head = uint8_t(0xffu << (first % 8));
    uint8_t tail = uint8_t(0xffu >> (7 - last % 8));
    // Bits 3 to 12 give head 0xf8 and tail 0x1f in two bytes. Within one byte both bounds apply: 2
    // to 5 is 0xfc & 0x3f = 0x3c.
    if (firstByte == lastByte) {
        bytes[firstByte] |= uint8_t(head & tail);
        return;
    }
    bytes[firstByte] |= head;
    if (lastByte > firstByte + 1)
        std::memset(bytes + firstByte + 1, 0xff, size_t(lastByte - firstByte - 1));
    bytes[lastByte] |= tail;
}

} // namespace peer
