/*
 * Keeps the value as the fraction m_r / m_s, with the distances to its rounding bounds over the
 * same denominator. The constructor scales it so that the first division gives the leading digit;
 * each nextDigit call divides once and finishes when the remainder falls within a margin.
 */
#include "vm/core/internal/DigitGenerator.h"

#include <cmath>

namespace pondrak {

DigitGenerator::DigitGenerator(double value, bool fixedCount, int32_t count)
    : m_value(value)
{
    int exponent = 0;
    double fraction = std::frexp(value, &exponent);
    m_e = exponent - 53;
    m_f = static_cast<uint64_t>(std::ldexp(fraction, 53));
    // In free format a bound halfway to a neighbour reads back as the even mantissa, so it counts
    // only then.
    m_lowInclusive = m_highInclusive = fixedCount || !(m_f & 1);

    // The mantissa 2^52 has a closer lower neighbour: its lower margin is half the upper.
    bool closerBelow = m_f == (uint64_t(1) << 52);
    m_closerBelow = closerBelow;
    m_r.setUint64(m_f);
    // The extra factor of 2 or 4 keeps the half-gap margins integers: 1.0 gives m_r = m_s = 2^54,
    // m_mPlus = 2 and m_mMinus = 1.
    if (m_e < 0) {
        m_r.shiftLeft(closerBelow ? 2 : 1);
        m_s.setUint64(1);
        m_s.shiftLeft((closerBelow ? 2 : 1) - m_e);
        m_mPlus.setUint64(closerBelow ? 2 : 1);
        m_mMinus.setUint64(1);
    } else {
        m_r.shiftLeft((closerBelow ? 2 : 1) + m_e);
        m_s.setUint64(closerBelow ? 4 : 2);
        m_mPlus.setUint64(1);
        m_mPlus.shiftLeft(closerBelow ? m_e + 1 : m_e);
        m_mMinus.setUint64(1);
        m_mMinus.shiftLeft(m_e);
    }
    // Scaling the fraction but not the margins narrows them by 10^count, which delays the finish.
    if (fixedCount) {
        m_r.multiplyByPowerOfTen(count);
        m_s.multiplyByPowerOfTen(count);
    }

    // The estimate can be one too low, which the comparison below corrects: 1.0 starts at 0 and
    // becomes 1, while 5.0 keeps 1.
    m_k = static_cast<int32_t>(std::ceil((m_e + 52) * 0.3010299956639812 - 1e-10));
    if (m_k >= 0) {
        m_s.multiplyByPowerOfTen(m_k);
    } else {
        m_r.multiplyByPowerOfTen(-m_k);
        m_mPlus.multiplyByPowerOfTen(-m_k);
        if (m_closerBelow)
            m_mMinus.multiplyByPowerOfTen(-m_k);
    }

    BigInteger upper = m_r;
    upper.add(m_mPlus);
    int comparison = upper.compare(m_s);
    if (m_highInclusive ? comparison < 0 : comparison <= 0) {
        m_r.multAndIncrementBy(10, 0);
        m_mPlus.multAndIncrementBy(10, 0);
        if (m_closerBelow)
            m_mMinus.multAndIncrementBy(10, 0);
    } else {
        m_k++;
    }
}

int32_t DigitGenerator::nextDigit()
{
    int32_t digit = static_cast<int32_t>(m_r.divideDigit(m_s));
    int lowComparison = m_r.compare(lowerMargin());
    bool low = m_lowInclusive ? lowComparison <= 0 : lowComparison < 0;
    BigInteger upper = m_r;
    upper.add(m_mPlus);
    int highComparison = upper.compare(m_s);
    bool high = m_highInclusive ? highComparison >= 0 : highComparison > 0;
    if (low && high) {
        BigInteger twice = m_r;
        twice.shiftLeft(1);
        m_finished = true;
        return twice.compare(m_s) >= 0 ? digit + 1 : digit;
    }
    if (low || high) {
        m_finished = true;
        // Rounding up cannot give 10: the step before would already have met the upper bound and
        // finished.
        return high ? digit + 1 : digit;
    }
    m_r.multAndIncrementBy(10, 0);
    m_mPlus.multAndIncrementBy(10, 0);
    if (m_closerBelow)
        m_mMinus.multAndIncrementBy(10, 0);
    return digit;
}

} // namespace pondrak
