/*
 * Supplies number helpers for doubles, an integer hash and a small generator. NaN is recognised by
 * bit pattern, and equality builds on that test. The generator's state lives in the caller's
 * struct; each draw advances it and passes it through the hash.
 */
#include "foundation/numeric/NumericUtils.h"

#include "platform/PlatformTime.h"

#include <bit>
#include <cmath>
#include <limits>

namespace foundation {

namespace {

constexpr uint64_t magnitudeMask = 0x7FFFFFFFFFFFFFFFull;
constexpr uint64_t infinityBits = 0x7FF0000000000000ull;

uint64_t bitsOf(double x)
{
    return std::bit_cast<uint64_t>(x);
}

} // namespace

double numberNaN()
{
    return std::bit_cast<double>(magnitudeMask);
}

double numberPositiveInfinity()
{
    return std::numeric_limits<double>::infinity();
}

int numberInfinitySign(double x)
{
    if (x == std::numeric_limits<double>::infinity())
        return 1;
    if (x == -std::numeric_limits<double>::infinity())
        return -1;
    return 0;
}

bool numberIsNaN(double x)
{
    // Without the sign, infinity is the largest pattern that is not a NaN, so anything greater is
    // one.
    return (bitsOf(x) & magnitudeMask) > infinityBits;
}

bool numbersEqual(double a, double b)
{
    if (numberIsNaN(a) || numberIsNaN(b))
        return false;
    int signA = numberInfinitySign(a);
    int signB = numberInfinitySign(b);
    if (signA && signB && signA != signB)
        return false;
    return a == b;
}

double numberModulo(double a, double b)
{
    if (b == 0)
        return numberNaN();
    return std::fmod(a, b);
}

double numberTruncate(double x)
{
    // Flooring the magnitude drops the fraction on both sides of zero: -2.7 gives -2, where floor
    // alone gives -3.
    return x < 0 ? -std::floor(-x) : std::floor(x);
}

double numberRoundHalfUp(double x)
{
    // Halves go toward positive infinity: 2.5 gives 3, -2.5 gives -2.
    return std::floor(x + 0.5);
}

int32_t integerNoise(int32_t x)
{
    // Unsigned arithmetic wraps; the right shifts stay arithmetic on the signed value.
    auto mix = [](uint32_t v) { return (v ^ (v << 13)) - static_cast<uint32_t>(static_cast<int32_t>(v) >> 21); };
    uint32_t v = mix(static_cast<uint32_t>(x));
    v += (v * (v * v * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
    return static_cast<int32_t>(mix(v));
}

int32_t nextPowerOfTwo(int32_t n)
{
    int32_t power = 2;
    // The second bound keeps the shift from overflowing a signed int. For n = 5 power runs 2, 4,
    // 8.
    while (power < n && power < (1 << 30))
        power <<= 1;
    return power;
}

int32_t TRandomFast::random()
{
    // tapMask is set only here, so a caller that presets state must preset tapMask too.
    if (!state) {
        state = static_cast<uint32_t>(platform::platformGetTimer());
        tapMask = 0x48000000;
        range = 0x7FFFFFFF;
    }
    // The bit shifted out decides whether the taps are applied: state 1 becomes 0x48000000, then
    // 0x24000000.
    uint32_t feedback = (state & 1) ? tapMask : 0;
    state = (state >> 1) ^ feedback;
    return integerNoise(static_cast<int32_t>(state * 71u)) & 0x7FFFFFFF;
}

} // namespace foundation
