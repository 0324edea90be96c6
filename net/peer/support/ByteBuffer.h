#pragma once

#include "net/peer/support/RefCounted.h"

#include <cstdint>

namespace peer {

// Bytes the engine puts on the wire or keeps as opaque values: packets under construction,
// certificates, keys, peer identifiers, option lists, hex texts. Memory comes from the crypto
// allocation entries. A view (attach flag UseInPlace) parses received datagrams in place.
class ByteBuffer : public RefCounted {
public:
    // Flags of attach. Callers combine them as 0 (copy), UseInPlace (a view of caller memory),
    // UseInPlace | TakeOwnership (adopt caller memory, from cryptoMalloc) and, with MayGrow,
    // adopt and allow growth.
    enum AttachFlags : uint32_t {
        UseInPlace = 1,
        TakeOwnership = 2,
        MayGrow = 4,
        Bounded = 8,
    };

    ByteBuffer() = default;
    // Stops the process when the memory cannot be had.
    ByteBuffer(const void* data, uint32_t size, uint32_t flags);
    ~ByteBuffer() override;

    // Refused when the buffer already has memory, or for UseInPlace without data.
    virtual bool attach(const void* data, uint32_t size, uint32_t flags);
    // Lets go of the memory (freed when the buffer owns it): the buffer is as a new one.
    void detach();

    uint8_t* data() const { return m_data; }
    uint32_t length() const { return m_length; }

    // Lengthening a growable buffer reallocates to exactly n bytes and zero-fills the new ones;
    // a bounded buffer never passes its capacity limit; a view never passes its memory.
    bool setLength(uint32_t n);
    bool grow(uint32_t k);
    // Null bytes only grow the buffer.
    bool append(const void* bytes, uint32_t n);
    bool appendBuffer(const ByteBuffer* other);
    // Lower-case digits, high nibble first; null bytes append zeros.
    bool appendHex(const void* bytes, uint32_t n);
    bool appendHex(const ByteBuffer* other);
    // A NUL-terminated text of hex digits; on an odd length or a bad digit nothing is appended.
    bool appendFromHex(const char* text);

    // -1, 0 or 1: bytes compared over the shorter length, then the shorter side is smaller.
    int compare(const void* bytes, uint32_t n) const;
    int compare(const ByteBuffer* other) const;
    bool equals(const ByteBuffer* other) const { return other && compare(other) == 0; }
    bool equalsBytes(const void* bytes, uint32_t n) const { return compare(bytes, n) == 0; }
    uint32_t hash() const;

    // Comparator of SortedSet tables of buffers: by hash, then by content.
    static bool lessByHash(const void* a, const void* b);
    static bool equalContents(const void* a, const void* b);

private:
    enum StateFlags : uint32_t {
        Owned = 1,
        Growable = 2,
        LimitedToCapacity = 4,
    };

    uint8_t* m_data { nullptr };
    uint32_t m_length { 0 };
    uint32_t m_capacityLimit { 0 };
    // Bytes the memory holds: what a view may use, what a growable buffer last reallocated.
    uint32_t m_memorySize { 0 };
    uint32_t m_flags { 0 };
};

// h = h * 65587 + byte over 32 bits, each byte taken as signed; 0 for no bytes.
uint32_t hashBytes(const void* bytes, uint32_t n);

// The session cipher's plaintext checksum: big-endian 16-bit words summed, a last odd byte added
// as a low-order byte, the carries folded twice, the sum complemented.
uint16_t onesComplementChecksum(const void* bytes, uint32_t n);

} // namespace peer
