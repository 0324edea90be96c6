/*
 * Does exact arithmetic on non-negative integers held as 32-bit words, least significant word
 * first, in an array of fixed size. Results are kept trimmed, with no zero word on top except for
 * the single word of zero itself, and compare() and bitLength() give right answers only on that
 * condition. Words past m_numWords hold leftovers and must not be read. Most operations change the
 * object in place. For decimal digits, setFromDouble() and setPowerOfTen() supply operands, and
 * divideDigit() takes out one digit at a time and leaves the remainder behind.
 */
#include "vm/core/BigInteger.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pondrak {

namespace {

[[noreturn]] void failTooLarge()
{
    // Every caller bounds the sizes it works with; getting here is a defect, and
    // going on would write past the word array.
    std::fprintf(stderr, "BigInteger: result exceeds %d words\n", BigInteger::kMaxWords);
    std::abort();
}

} // namespace

BigInteger& BigInteger::operator=(const BigInteger& other)
{
    m_numWords = other.m_numWords;
    std::memcpy(m_words, other.m_words, sizeof(uint32_t) * m_numWords);
    return *this;
}

// New words are not cleared; the caller has to fill them right after the call. The limit is tested
// before the count changes.
void BigInteger::setWordCount(int32_t count)
{
    if (count > kMaxWords)
        failTooLarge();
    m_numWords = count;
}

void BigInteger::trim()
{
    // Stops at one word, so zero keeps a word to read and bitLength() can look at the top without
    // a special case.
    while (m_numWords > 1 && m_words[m_numWords - 1] == 0)
        m_numWords--;
}

void BigInteger::setUint64(uint64_t value)
{
    m_words[0] = static_cast<uint32_t>(value);
    m_words[1] = static_cast<uint32_t>(value >> 32);
    m_numWords = m_words[1] ? 2 : 1;
}

// Expects a finite value that is not negative. For 2.5, frexp gives 0.625 and the exponent 2, so
// the shift is -51; the mantissa moved right by 51 bits leaves 2, and the fraction is dropped.
void BigInteger::setFromDouble(double value)
{
    int exponent = 0;
    double fraction = std::frexp(value, &exponent);
    // value = mantissa * 2^(exponent - 53), the mantissa an integer below 2^53.
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    int32_t shift = exponent - 53;
    if (shift < 0) {
        setUint64(mantissa >> -shift);
        return;
    }
    setUint64(mantissa);
    shiftLeft(shift);
}

// An exponent of zero or less leaves the value at 1.
void BigInteger::setPowerOfTen(int32_t exponent)
{
    setUint64(1);
    multiplyByPowerOfTen(exponent);
}

int32_t BigInteger::bitLength() const
{
    uint32_t top = m_words[m_numWords - 1];
    // Only zero has a zero top word, and __builtin_clz is undefined for 0. For the words 0 and 1,
    // the value 2^32, the result is 32 + 1 = 33.
    if (!top)
        return 0;
    return (m_numWords - 1) * 32 + (32 - __builtin_clz(top));
}

// Tells whether any of the lowest bitIndex bits is set. For 40 it checks all of word 0 and then
// the low 8 bits of word 1.
bool BigInteger::hasBitsBelow(int32_t bitIndex) const
{
    if (bitIndex <= 0)
        return false;
    int32_t fullWords = bitIndex / 32;
    for (int32_t i = 0; i < fullWords && i < m_numWords; i++) {
        if (m_words[i])
            return true;
    }
    int32_t restBits = bitIndex % 32;
    if (!restBits || fullWords >= m_numWords)
        return false;
    return (m_words[fullWords] & ((1u << restBits) - 1)) != 0;
}

// Rounds to the nearest double, ties to even. Values of up to 53 bits are exact and return early;
// 54 to 64 bits also need rounding and go through the general path with a negative low.
double BigInteger::toDouble() const
{
    int32_t bits = bitLength();
    if (bits <= 64) {
        uint64_t value = m_words[0];
        if (m_numWords > 1)
            value |= static_cast<uint64_t>(m_words[1]) << 32;
        if (bits <= 53)
            return static_cast<double>(value);
    }
    // Gather the top 64 bits; the bits below them only matter as a sticky bit.
    int32_t low = bits - 64;
    uint64_t top = 0;
    for (int32_t i = 0; i < 64; i += 32) {
        int32_t bit = low + i;
        int32_t index = bit >> 5;
        int32_t offset = bit & 31;
        uint64_t chunk = 0;
        // For a negative position the number has fewer than 64 bits, and its lowest word is moved
        // up so that the leading bit still lands in bit 63 of top.
        if (bit >= 0) {
            chunk = m_words[index] >> offset;
            if (offset && index + 1 < m_numWords)
                chunk |= static_cast<uint64_t>(m_words[index + 1]) << (32 - offset);
        } else {
            chunk = static_cast<uint64_t>(m_words[0]) << -bit;
        }
        top |= (chunk & 0xFFFFFFFFu) << i;
    }
    uint64_t mantissa = top >> 11;
    bool roundBit = (top >> 10) & 1;
    bool sticky = (top & 0x3FF) || hasBitsBelow(low);
    // A tie goes to the even mantissa: 2^53 + 1 has an even mantissa and falls to 2^53, whereas
    // 2^53 + 3 has an odd one and rises to 2^53 + 4.
    if (roundBit && (sticky || (mantissa & 1))) {
        mantissa++;
        // Rounding up can carry into a 54th bit. Halving loses nothing, as the mantissa is then
        // exactly 2^53, and the raised bit count makes up for it.
        if (mantissa >> 53) {
            mantissa >>= 1;
            bits++;
        }
    }
    return std::ldexp(static_cast<double>(mantissa), bits - 53);
}

int BigInteger::compare(const BigInteger& other) const
{
    // The longer number is the larger one, which holds because both are trimmed.
    if (m_numWords != other.m_numWords)
        return m_numWords < other.m_numWords ? -1 : 1;
    for (int32_t i = m_numWords - 1; i >= 0; i--) {
        if (m_words[i] != other.m_words[i])
            return m_words[i] < other.m_words[i] ? -1 : 1;
    }
    return 0;
}

// Computes this * factor + addition in one pass, which suits appending a digit: 12 with factor 10
// and addition 3 becomes 123. The 64-bit product cannot overflow, even with the largest word,
// factor and carry.
void BigInteger::multAndIncrementBy(uint32_t factor, uint32_t addition)
{
    uint64_t carry = addition;
    for (int32_t i = 0; i < m_numWords; i++) {
        uint64_t product = static_cast<uint64_t>(m_words[i]) * factor + carry;
        m_words[i] = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    if (carry) {
        setWordCount(m_numWords + 1);
        m_words[m_numWords - 1] = static_cast<uint32_t>(carry);
    }
    trim();
}

void BigInteger::multiplyByPowerOfTen(int32_t exponent)
{
    static const uint32_t powersOfTen[] = { 1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000 };
    // 10^9 is the largest power of ten that fits in a word, so 10^20 takes two steps by 10^9 and
    // one by 100.
    while (exponent >= 9) {
        multAndIncrementBy(powersOfTen[9], 0);
        exponent -= 9;
    }
    if (exponent > 0)
        multAndIncrementBy(powersOfTen[exponent], 0);
}

void BigInteger::multiplyBy(const BigInteger& other)
{
    int32_t count = m_numWords + other.m_numWords;
    if (count > kMaxWords) {
        // The product may still fit once trimmed; only the true size counts.
        if (bitLength() + other.bitLength() > kMaxWords * 32)
            failTooLarge();
        count = kMaxWords;
    }
    // The product is built apart from m_words, as the factors are still read while it grows; this
    // also allows a number to be multiplied by itself.
    uint32_t product[kMaxWords];
    std::memset(product, 0, sizeof(uint32_t) * count);
    for (int32_t i = 0; i < m_numWords; i++) {
        uint64_t carry = 0;
        uint64_t factor = m_words[i];
        if (!factor)
            continue;
        int32_t j = 0;
        // The second bound matters when count was cut to kMaxWords. The bit length test above has
        // shown that the words left out would be zero.
        for (; j < other.m_numWords && i + j < count; j++) {
            uint64_t sum = factor * other.m_words[j] + product[i + j] + carry;
            product[i + j] = static_cast<uint32_t>(sum);
            carry = sum >> 32;
        }
        if (i + j < count)
            product[i + j] = static_cast<uint32_t>(carry);
    }
    m_numWords = count;
    std::memcpy(m_words, product, sizeof(uint32_t) * count);
    trim();
}

void BigInteger::shiftLeft(int32_t bits)
{
    if (bits <= 0 || isZero())
        return;
    int32_t wordShift = bits >> 5;
    int32_t bitShift = bits & 31;
    int32_t oldCount = m_numWords;
    int32_t newCount = oldCount + wordShift + (bitShift ? 1 : 0);
    if (newCount > kMaxWords) {
        if (bitLength() + bits > kMaxWords * 32)
            failTooLarge();
        newCount = kMaxWords;
    }
    if (bitShift) {
        // Runs from the top down, because the source words lie lower in the same array and would
        // otherwise be overwritten before use. Shifting 0x80000001 by 33 gives the words 0, 2 and
        // 1.
        for (int32_t i = newCount - 1; i >= wordShift; i--) {
            int32_t source = i - wordShift;
            uint32_t high = source < oldCount ? m_words[source] << bitShift : 0;
            uint32_t low = source >= 1 && source - 1 < oldCount ? m_words[source - 1] >> (32 - bitShift) : 0;
            m_words[i] = high | low;
        }
    } else {
        // Whole-word shifts have their own loop, since the other one would shift a 32-bit word by
        // 32, which is undefined.
        for (int32_t i = newCount - 1; i >= wordShift; i--)
            m_words[i] = m_words[i - wordShift];
    }
    std::memset(m_words, 0, sizeof(uint32_t) * wordShift);
    m_numWords = newCount;
    trim();
}

void BigInteger::shiftRight(int32_t bits)
{
    if (bits <= 0)
        return;
    int32_t wordShift = bits >> 5;
    int32_t bitShift = bits & 31;
    if (wordShift >= m_numWords) {
        setUint64(0);
        return;
    }
    int32_t newCount = m_numWords - wordShift;
    // Runs upwards, as each word is built from words at the same or a higher index. Bits shifted
    // out at the bottom are lost without rounding.
    for (int32_t i = 0; i < newCount; i++) {
        uint32_t low = m_words[i + wordShift] >> bitShift;
        uint32_t high = bitShift && i + wordShift + 1 < m_numWords ? m_words[i + wordShift + 1] << (32 - bitShift) : 0;
        m_words[i] = low | high;
    }
    m_numWords = newCount;
    trim();
}

void BigInteger::add(const BigInteger& other)
{
    int32_t count = m_numWords > other.m_numWords ? m_numWords : other.m_numWords;
    uint64_t carry = 0;
    for (int32_t i = 0; i < count; i++) {
        uint64_t sum = carry;
        // Words beyond a number's count are taken as zero and not read, since they may hold
        // leftovers of earlier values.
        if (i < m_numWords)
            sum += m_words[i];
        if (i < other.m_numWords)
            sum += other.m_words[i];
        m_words[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
    m_numWords = count;
    if (carry) {
        setWordCount(count + 1);
        m_words[count] = 1;
    }
}

// Needs this >= other; a borrow out of the top word would be lost. For 2^32 - 1, word 0 wraps to
// 0xFFFFFFFF and borrows, word 1 becomes 0, and trim() removes it.
void BigInteger::subtract(const BigInteger& other)
{
    uint64_t borrow = 0;
    for (int32_t i = 0; i < m_numWords; i++) {
        uint64_t subtrahend = borrow + (i < other.m_numWords ? other.m_words[i] : 0);
        uint64_t difference = static_cast<uint64_t>(m_words[i]) - subtrahend;
        m_words[i] = static_cast<uint32_t>(difference);
        borrow = (difference >> 63) & 1;
        // Past the end of other and without a borrow, the remaining words stay as they are.
        if (!borrow && i >= other.m_numWords)
            break;
    }
    trim();
}

// Returns how often the divisor fits, at most 9, and leaves the rest in this object. The rest is
// below the divisor only if the number was less than ten times the divisor on entry, so digit
// loops must keep to that.
uint32_t BigInteger::divideDigit(const BigInteger& divisor)
{
    int32_t count = divisor.m_numWords;
    if (m_numWords < count || compare(divisor) < 0)
        return 0;
    // Estimate the quotient from the top three words of both numbers, a little low so
    // that the fused multiply-subtract below never goes negative; the rest is made up by
    // at most a few plain subtractions.
    if (m_numWords > count + 1)
        return divideDigitBySubtraction(divisor, 0);
    auto topValue = [](const BigInteger& value) {
        double top = 0;
        for (int32_t i = 0; i < 3; i++) {
            int32_t index = value.m_numWords - 1 - i;
            top = top * 4294967296.0 + (index >= 0 ? value.m_words[index] : 0);
        }
        return top;
    };
    double ratio = topValue(*this) / topValue(divisor);
    // With one word more than the divisor, the three words taken start one place higher, which is
    // made good by a factor of 2^32.
    if (m_numWords > count)
        ratio *= 4294967296.0;
    uint32_t quotient = 0;
    if (ratio >= 1.0) {
        // The tiny reduction guards against rounding in the doubles. An exact ratio of 3 gives an
        // estimate of 2, and one subtraction afterwards brings it to 3.
        double estimate = std::floor(ratio * (1.0 - 1e-12));
        quotient = estimate >= 9 ? 9 : static_cast<uint32_t>(estimate);
    }
    if (quotient) {
        uint64_t carry = 0;
        uint64_t borrow = 0;
        for (int32_t i = 0; i < m_numWords; i++) {
            uint64_t product = (i < count ? static_cast<uint64_t>(divisor.m_words[i]) * quotient : 0) + carry;
            carry = product >> 32;
            uint64_t difference = static_cast<uint64_t>(m_words[i]) - static_cast<uint32_t>(product) - borrow;
            m_words[i] = static_cast<uint32_t>(difference);
            borrow = (difference >> 63) & 1;
        }
        trim();
    }
    return divideDigitBySubtraction(divisor, quotient);
}

// Carries on from a quotient already taken out, and stops at 9 even if the divisor would still
// fit.
uint32_t BigInteger::divideDigitBySubtraction(const BigInteger& divisor, uint32_t quotient)
{
    while (quotient < 9 && compare(divisor) >= 0) {
        subtract(divisor);
        quotient++;
    }
    return quotient;
}

// Long division from the top word down; the divisor must not be 0. The remainder stays below the
// divisor, so each partial quotient fits in a word. Dividing 2^32 by 10 leaves 429496729 and
// returns 6.
uint32_t BigInteger::divideBySmall(uint32_t divisor)
{
    uint64_t remainder = 0;
    for (int32_t i = m_numWords - 1; i >= 0; i--) {
        uint64_t current = (remainder << 32) | m_words[i];
        m_words[i] = static_cast<uint32_t>(current / divisor);
        remainder = current % divisor;
    }
    trim();
    return static_cast<uint32_t>(remainder);
}

} // namespace pondrak
