#pragma once

#include "net/peer/support/RefCounted.h"

#include <cstdint>

namespace peer {

// A position on the ring of 2^256 group addresses (a member's address is a SHA-256 digest):
// an unsigned 256-bit number with arithmetic modulo 2^256. Eight 32-bit words, the most
// significant first.
class Uint256 : public RefCounted {
public:
    static constexpr int kWords = 8;
    static constexpr int kBytes = 32;

    Uint256() = default;
    Uint256(const Uint256& other)
        : RefCounted()
    {
        assign(other);
    }
    void assign(const Uint256& other);

    // Big-endian, 32 bytes.
    void setBytes(const uint8_t* bytes);
    void getBytes(uint8_t* out) const;

    static void add(const Uint256& a, const Uint256& b, Uint256& result);
    static void negate(const Uint256& a, Uint256& result);
    static void subtract(const Uint256& a, const Uint256& b, Uint256& result);
    static void halve(const Uint256& a, Uint256& result);
    static bool lessThan(const Uint256& a, const Uint256& b);
    static bool equals(const Uint256& a, const Uint256& b);
    static bool notEquals(const Uint256& a, const Uint256& b) { return !equals(a, b); }
    static bool isZero(const Uint256& a);
    // The shorter way around the ring between a and b, at most 2^255.
    static void ringDistance(const Uint256& a, const Uint256& b, Uint256& result);
    // x on the arc going upwards from start to end, both ends included.
    static bool inArc(const Uint256& start, const Uint256& end, const Uint256& x);

    // a / 2^256.
    static double toFraction(const Uint256& a);
    // x <= 0 gives 0, x >= 1 gives 2^256 - 1.
    void setFraction(double x);
    void setZero();
    void setOne();
    void setHalf();
    void setMax();

    uint32_t word(int i) const { return m_words[i]; }

private:
    uint32_t m_words[kWords] {};
};

} // namespace peer
