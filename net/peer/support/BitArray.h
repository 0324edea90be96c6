#pragma once

#include "net/peer/support/RefCounted.h"

#include <cstdint>

namespace peer {

// A map of bits, bit i in byte i / 8 under mask 1 << (i % 8): which fragments of a multicast
// stream a partner holds.
class BitArray : public RefCounted {
public:
    // Both stop the process when the memory cannot be had.
    explicit BitArray(uint64_t bitCount);
    BitArray(const void* bytes, uint32_t n);
    ~BitArray() override;

    // 8 * n bits copied from the bytes.
    bool setBits(const void* bytes, uint32_t n);
    // Added bits are 0; bits at and beyond the new count in the last byte are cleared.
    bool resize(uint64_t bitCount);
    bool set(uint64_t bit, bool on);
    // Turns on bits first to last, whole bytes at a time between the ends; false (and nothing
    // changed) when they do not all lie in the map.
    bool setRange(uint64_t first, uint64_t last);
    // Kept here so that the tests of every fragment pushed (a neighbour's push mask) are inline.
    bool test(uint64_t bit) const { return bit < m_bitCount && (m_bytes[bit / 8] >> (bit % 8) & 1); }

    uint64_t bitCount() const { return m_bitCount; }
    uint64_t byteCount() const { return (m_bitCount + 7) / 8; }
    const uint8_t* bytes() const { return m_bytes; }

private:
    uint8_t* m_bytes { nullptr };
    uint64_t m_bitCount { 0 };
};

// Turns on bits first to last (first <= last) of bytes laid out as a BitArray's, whole bytes at a
// time between the ends: a map written straight into a message.
void setBitRange(uint8_t* bytes, uint64_t first, uint64_t last);

} // namespace peer
