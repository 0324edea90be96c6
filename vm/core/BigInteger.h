#pragma once

#include <cstdint>

namespace pondrak {

// An unsigned integer of at most kMaxWords 32-bit words, least significant word
// first, for exact number printing and parsing. It lives on the stack or inside
// the digit generator and never allocates; a result that would need more words
// than the array holds stops the process, since every caller bounds its sizes.
class BigInteger {
public:
    static constexpr int32_t kMaxWords = 130;

    // Zero. The words beyond the count stay uninitialised: clearing 130 words per
    // construction would cost more than most operations on them.
    BigInteger() { m_words[0] = 0; }
    explicit BigInteger(uint64_t value) { setUint64(value); }
    BigInteger(const BigInteger& other) { *this = other; }
    BigInteger& operator=(const BigInteger& other);

    void setUint64(uint64_t value);
    // An integral, finite, non-negative double, exactly.
    void setFromDouble(double value);
    // 10^exponent, exactly.
    void setPowerOfTen(int32_t exponent);

    // The value rounded to the nearest double, ties to even; +Infinity beyond range.
    double toDouble() const;

    bool isZero() const { return m_numWords == 1 && m_words[0] == 0; }
    int32_t numWords() const { return m_numWords; }
    uint32_t word(int32_t index) const { return m_words[index]; }
    // Number of significant bits (0 for zero).
    int32_t bitLength() const;
    // True when any bit below bitIndex is set.
    bool hasBitsBelow(int32_t bitIndex) const;

    // -1, 0 or 1 as this is below, equal to or above other.
    int compare(const BigInteger& other) const;
    // this = this * factor + addition.
    void multAndIncrementBy(uint32_t factor, uint32_t addition);
    // this = this * 10^exponent.
    void multiplyByPowerOfTen(int32_t exponent);
    // this = this * other.
    void multiplyBy(const BigInteger& other);
    void shiftLeft(int32_t bits);
    void shiftRight(int32_t bits);
    void add(const BigInteger& other);
    // this = this - other; other must not exceed this.
    void subtract(const BigInteger& other);
    // Divides this by divisor when the quotient is known to be below 10: returns the
    // quotient and leaves the remainder in this.
    uint32_t divideDigit(const BigInteger& divisor);
    // this = this / divisor (divisor not 0); returns the remainder.
    uint32_t divideBySmall(uint32_t divisor);

private:
    uint32_t divideDigitBySubtraction(const BigInteger& divisor, uint32_t quotient);
    void trim();
    void setWordCount(int32_t count);

    int32_t m_numWords { 1 };
    uint32_t m_words[kMaxWords];
};

} // namespace pondrak
