#include "net/peer/support/Uint256.h"

#include <cmath>
#include <cstring>

namespace peer {

void Uint256::assign(const Uint256& other)
{
    std::memcpy(m_words, other.m_words, sizeof m_words);
}

void Uint256::setBytes(const uint8_t* bytes)
{
    for (int i = 0; i < kWords; ++i)
        m_words[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 | uint32_t(bytes[4 * i + 2]) << 8 | bytes[4 * i + 3];
}

void Uint256::getBytes(uint8_t* out) const
{
    for (int i = 0; i < kWords; ++i) {
        out[4 * i] = uint8_t(m_words[i] >> 24);
        out[4 * i + 1] = uint8_t(m_words[i] >> 16);
        out[4 * i + 2] = uint8_t(m_words[i] >> 8);
        out[4 * i + 3] = uint8_t(m_words[i]);
    }
}

void Uint256::add(const Uint256& a, const Uint256& b, Uint256& result)
{
    uint64_t carry = 0;
    for (int i = kWords - 1; i >= 0; --i) {
        uint64_t sum = uint64_t(a.m_words[i]) + b.m_words[i] + carry;
        result.m_words[i] = uint32_t(sum);
        carry = sum >> 32;
    }
}

void Uint256::negate(const Uint256& a, Uint256& result)
{
    uint64_t carry = 1;
    for (int i = kWords - 1; i >= 0; --i) {
        uint64_t sum = uint64_t(~a.m_words[i]) + carry;
        result.m_words[i] = uint32_t(sum);
        carry = sum >> 32;
    }
}

void Uint256::subtract(const Uint256& a, const Uint256& b, Uint256& result)
{
    Uint256 negated;
    negate(b, negated);
    add(a, negated, result);
}

void Uint256::halve(const Uint256& a, Uint256& result)
{
    uint32_t carry = 0;
    for (int i = 0; i < kWords; ++i) {
        uint32_t word = a.m_words[i];
        result.m_words[i] = (word >> 1) | carry;
        carry = word << 31;
    }
}

bool Uint256::lessThan(const Uint256& a, const Uint256& b)
{
    for (int i = 0; i < kWords; ++i) {
        if (a.m_words[i] != b.m_words[i])
            return a.m_words[i] < b.m_words[i];
    }
    return false;
}

bool Uint256::equals(const Uint256& a, const Uint256& b)
{
    return !std::memcmp(a.m_words, b.m_words, sizeof a.m_words);
}

bool Uint256::isZero(const Uint256& a)
{
    for (uint32_t word : a.m_words) {
        if (word)
            return false;
    }
    return true;
}

void Uint256::ringDistance(const Uint256& a, const Uint256& b, Uint256& result)
{
    subtract(a, b, result);
    if (result.m_words[0] & 0x80000000u)
        negate(result, result);
}

bool Uint256::inArc(const Uint256& start, const Uint256& end, const Uint256& x)
{
    Uint256 offset, span;
    subtract(x, start, offset);
    subtract(end, start, span);
    return !lessThan(span, offset);
}

double Uint256::toFraction(const Uint256& a)
{
    double fraction = 0;
    for (int i = kWords - 1; i >= 0; --i)
        fraction = (fraction + a.m_words[i]) * 0x1p-32;
    return fraction;
}

void Uint256::setFraction(double x)
{
    if (!(x > 0)) {
        setZero();
        return;
    }
    if (x >= 1) {
        setMax();
        return;
    }
    for (uint32_t& word : m_words) {
        double scaled = x * 0x1p32;
        double whole = std::floor(scaled);
        word = uint32_t(whole);
        x = scaled - whole;
    }
}

void Uint256::setZero()
{
    std::memset(m_words, 0, sizeof m_words);
}

void Uint256::setOne()
{
    setZero();
    m_words[kWords - 1] = 1;
}

void Uint256::setHalf()
{
    setZero();
    m_words[0] = 0x80000000u;
}

void Uint256::setMax()
{
    std::memset(m_words, 0xFF, sizeof m_words);
}

} // namespace peer
