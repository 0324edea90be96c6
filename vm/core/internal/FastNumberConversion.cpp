#include "vm/core/internal/FastNumberConversion.h"

#include "vm/core/internal/PowerTables.h"

#include <bit>
#include <cmath>

namespace pondrak {

namespace {

// A 64-bit significand with a binary exponent: f x 2^e.
struct DiyFp {
    uint64_t f;
    int32_t e;
};

DiyFp normalized(DiyFp value)
{
    int32_t shift = std::countl_zero(value.f);
    return { value.f << shift, value.e - shift };
}

// The product's upper 64 bits, rounded.
DiyFp multiply(DiyFp a, DiyFp b)
{
    unsigned __int128 product = static_cast<unsigned __int128>(a.f) * b.f;
    uint64_t high = static_cast<uint64_t>(product >> 64);
    uint64_t low = static_cast<uint64_t>(product);
    return { high + (low >> 63), a.e + b.e + 64 };
}

// Scaled products land with binary exponents in this range, so the integral part of the
// scaled upper bound fits 32 bits and the fraction keeps at least 32.
constexpr int32_t kMinimalTargetExponent = -60;

// Moves the last digit down while that brings it closer to the value, then checks that
// the result is certainly inside the rounding interval and certainly the closest; rest,
// the distances and the unit share one scale.
bool roundWeed(uint8_t* digits, int32_t count, uint64_t distanceTooHighW, uint64_t unsafeInterval, uint64_t rest,
    uint64_t tenKappa, uint64_t unit)
{
    uint64_t smallDistance = distanceTooHighW - unit;
    uint64_t bigDistance = distanceTooHighW + unit;
    while (rest < smallDistance && unsafeInterval - rest >= tenKappa
        && (rest + tenKappa < smallDistance || smallDistance - rest >= rest + tenKappa - smallDistance)) {
        digits[count - 1]--;
        rest += tenKappa;
    }
    if (rest < bigDistance && unsafeInterval - rest >= tenKappa
        && (rest + tenKappa < bigDistance || bigDistance - rest > rest + tenKappa - bigDistance))
        return false;
    return 2 * unit <= rest && rest <= unsafeInterval - 4 * unit;
}

// value / 10^exponent with a constant divisor in each case, which compiles to a
// multiplication instead of a hardware division.
uint32_t divideByPowerOfTen(uint32_t value, int32_t exponent)
{
    switch (exponent) {
    case 0:
        return value;
    case 1:
        return value / 10;
    case 2:
        return value / 100;
    case 3:
        return value / 1000;
    case 4:
        return value / 10000;
    case 5:
        return value / 100000;
    case 6:
        return value / 1000000;
    case 7:
        return value / 10000000;
    case 8:
        return value / 100000000;
    default:
        return value / 1000000000;
    }
}

bool generateDigits(DiyFp low, DiyFp w, DiyFp high, uint8_t* digits, int32_t& count, int32_t& kappa)
{
    // The boundaries carry an error of up to one unit each; widening them by it gives an
    // interval certain to contain every acceptable answer.
    uint64_t unit = 1;
    DiyFp tooLow { low.f - unit, low.e };
    DiyFp tooHigh { high.f + unit, high.e };
    uint64_t unsafeInterval = tooHigh.f - tooLow.f;
    int32_t shift = -w.e;
    uint64_t one = uint64_t(1) << shift;
    uint32_t integrals = static_cast<uint32_t>(tooHigh.f >> shift);
    uint64_t fractionals = tooHigh.f & (one - 1);

    static const uint32_t powersOfTen[] = { 1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000 };
    kappa = 0;
    while (kappa < 10 && integrals >= powersOfTen[kappa])
        kappa++;
    count = 0;
    while (kappa > 0) {
        uint32_t divisor = powersOfTen[kappa - 1];
        uint32_t digit = divideByPowerOfTen(integrals, kappa - 1);
        digits[count++] = static_cast<uint8_t>(digit);
        integrals -= digit * divisor;
        kappa--;
        uint64_t rest = (static_cast<uint64_t>(integrals) << shift) + fractionals;
        if (rest < unsafeInterval)
            return roundWeed(
                digits, count, tooHigh.f - w.f, unsafeInterval, rest, static_cast<uint64_t>(divisor) << shift, unit);
    }
    for (;;) {
        fractionals *= 10;
        unit *= 10;
        unsafeInterval *= 10;
        digits[count++] = static_cast<uint8_t>(fractionals >> shift);
        fractionals &= one - 1;
        kappa--;
        if (fractionals < unsafeInterval)
            return roundWeed(digits, count, (tooHigh.f - w.f) * unit, unsafeInterval, fractionals, one, unit);
        if (count >= 18)
            return false;
    }
}

} // namespace

bool fastShortestDigits(double value, uint8_t* digits, int32_t& count, int32_t& decimalExponent)
{
    uint64_t bits = std::bit_cast<uint64_t>(value);
    int32_t biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
    // Denormals and the smallest normal power of two print with margins of their own
    // (the mantissa is taken as 53 bits wide); the exact generator handles them.
    if (biased <= 1 || biased == 0x7FF)
        return false;
    uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    DiyFp v { fraction | (uint64_t(1) << 52), biased - 1075 };

    DiyFp w = normalized(v);
    DiyFp plus = normalized({ (v.f << 1) + 1, v.e - 1 });
    DiyFp minus = fraction == 0 ? DiyFp { (v.f << 2) - 1, v.e - 2 } : DiyFp { (v.f << 1) - 1, v.e - 1 };
    minus.f <<= minus.e - plus.e;
    minus.e = plus.e;

    int32_t minimalExponent = kMinimalTargetExponent - (w.e + 64);
    int32_t k = static_cast<int32_t>(std::ceil((minimalExponent + 63) * 0.30102999566398114));
    int32_t index = (-kCachedPowerFirstExponent + k - 1) / kCachedPowerStep + 1;
    const CachedPower& cached = kCachedPowers[index];
    DiyFp power { cached.significand, cached.binaryExponent };

    int32_t kappa = 0;
    if (!generateDigits(multiply(minus, power), multiply(w, power), multiply(plus, power), digits, count, kappa))
        return false;
    decimalExponent = count + kappa - cached.decimalExponent;
    return true;
}

bool fastDecimalToDouble(uint64_t digits, int64_t exponent, double& value)
{
    if (exponent < kPowerOfFiveFirst || exponent > kPowerOfFiveLast || digits == 0)
        return false;
    int32_t q = static_cast<int32_t>(exponent);
    int32_t leadingZeros = std::countl_zero(digits);
    uint64_t w = digits << leadingZeros;

    // w x 5^q to 128 bits; the second word of the power is needed only when the bits below
    // the 55 kept ones are all set, where a carry from below could still reach them.
    const PowerOfFive& power = kPowersOfFive[q - kPowerOfFiveFirst];
    unsigned __int128 product = static_cast<unsigned __int128>(w) * power.high;
    uint64_t high = static_cast<uint64_t>(product >> 64);
    uint64_t low = static_cast<uint64_t>(product);
    constexpr uint64_t kPrecisionMask = ~uint64_t(0) >> 55;
    if ((high & kPrecisionMask) == kPrecisionMask) {
        unsigned __int128 second = static_cast<unsigned __int128>(w) * power.low;
        uint64_t secondHigh = static_cast<uint64_t>(second >> 64);
        low += secondHigh;
        if (secondHigh > low)
            high++;
        // Still all ones: the truncated powers cannot settle it outside the exponents
        // where they are exact or their reciprocal is.
        if (low == ~uint64_t(0) && (q < -27 || q > 55))
            return false;
    }

    int32_t upperBit = static_cast<int32_t>(high >> 63);
    uint64_t mantissa = high >> (upperBit + 9);
    // floor(q x log2(10)) + 63, the binary exponent of the product, made a biased exponent.
    int32_t power2 = (((152170 + 65536) * q) >> 16) + 63 + upperBit - leadingZeros + 1023;
    if (power2 <= 0) {
        if (-power2 + 1 >= 64) {
            value = 0;
            return true;
        }
        mantissa >>= -power2 + 1;
        // Exact halfway cases only occur for exponents near zero, never among denormals.
        mantissa += mantissa & 1;
        mantissa >>= 1;
        power2 = mantissa < (uint64_t(1) << 52) ? 0 : 1;
        value = std::bit_cast<double>(mantissa | (static_cast<uint64_t>(power2) << 52));
        return true;
    }
    // Round half up on the 54th bit, except for an exact halfway case with an even result,
    // which only small exponents can produce.
    if (low <= 1 && q >= -4 && q <= 23 && (mantissa & 3) == 1 && (mantissa << (upperBit + 9)) == high)
        mantissa &= ~uint64_t(1);
    mantissa += mantissa & 1;
    mantissa >>= 1;
    if (mantissa >= (uint64_t(2) << 52)) {
        mantissa = uint64_t(1) << 52;
        power2++;
    }
    mantissa &= ~(uint64_t(1) << 52);
    if (power2 >= 0x7FF) {
        value = std::bit_cast<double>(uint64_t(0x7FF) << 52);
        return true;
    }
    value = std::bit_cast<double>(mantissa | (static_cast<uint64_t>(power2) << 52));
    return true;
}

} // namespace pondrak
