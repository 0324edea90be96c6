#pragma once

#include "vm/core/BigInteger.h"

#include <cstdint>

namespace pondrak {

// Generates the decimal digits of a positive double with exact big-integer arithmetic:
// in free format the shortest digits that read back to the same double, in fixed-count
// format about count digits more.
class DigitGenerator {
public:
    DigitGenerator(double value, bool fixedCount, int32_t count);

    int32_t decimalExponent() const { return m_k; }
    bool isFinished() const { return m_finished; }
    // The next digit, or 0 once the digits are used up.
    int32_t nextDigitPadded() { return m_finished ? 0 : nextDigit(); }

private:
    int32_t nextDigit();
    // Both margins are equal unless the lower neighbour is closer; then m- is kept apart.
    const BigInteger& lowerMargin() const { return m_closerBelow ? m_mMinus : m_mPlus; }

    double m_value;
    int32_t m_e;
    uint64_t m_f;
    bool m_lowInclusive;
    bool m_highInclusive;
    bool m_finished { false };
    bool m_closerBelow;
    BigInteger m_r;
    BigInteger m_s;
    BigInteger m_mPlus;
    BigInteger m_mMinus;
    int32_t m_k;
};

} // namespace pondrak
