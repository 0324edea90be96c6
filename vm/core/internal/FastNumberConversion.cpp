#include "vm/core/internal/FastNumberConversion.h"

#include "vm/core/internal/PowerTables.h"

#include <bit>
#include <cmath>

namespace pondrak {

namespace {

// ceil(log2(5^e)) for e >= 1, and 1 for e = 0.
int32_t pow5Bits(int32_t e)
{
    return static_cast<int32_t>((static_cast<uint32_t>(e) * 1217359) >> 19) + 1;
}
// floor(log10(2^e)) and floor(log10(5^e)) for e >= 0.
int32_t log10Pow2(int32_t e)
{
    return static_cast<int32_t>((static_cast<uint32_t>(e) * 78913) >> 18);
}
int32_t log10Pow5(int32_t e)
{
    return static_cast<int32_t>((static_cast<uint32_t>(e) * 732923) >> 20);
}

bool isMultipleOfPowerOf5(uint64_t value, int32_t p)
{
    int32_t count = 0;
    while (value % 5 == 0) {
        value /= 5;
        count++;
    }
    return count >= p;
}

bool isMultipleOfPowerOf2(uint64_t value, int32_t p)
{
    return (value & ((uint64_t(1) << p) - 1)) == 0;
}

// (m x multiplier) >> shift, the multiplier a 125-bit scaled power; shift is above 64.
uint64_t multiplyShift(uint64_t m, const ScaledPower& multiplier, int32_t shift)
{
    unsigned __int128 low = static_cast<unsigned __int128>(m) * multiplier.low;
    unsigned __int128 high = static_cast<unsigned __int128>(m) * multiplier.high;
    return static_cast<uint64_t>(((low >> 64) + high) >> (shift - 64));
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

    // The value and its rounding interval, scaled by 4 so that the bounds are integers:
    // mv = 4m, upper 4m + 2, lower 4m - 2 (4m - 1 when the lower neighbour is closer).
    int32_t e2 = biased - 1075 - 2;
    uint64_t m2 = fraction | (uint64_t(1) << 52);
    bool acceptBounds = (m2 & 1) == 0;
    uint64_t mv = 4 * m2;
    uint32_t mmShift = fraction != 0 ? 1 : 0;

    // Scale the three by a power of ten so that they become integers of about 17 digits,
    // noting where the scaled lower bound or the value itself is exact.
    uint64_t vr, vp, vm;
    int32_t e10;
    bool vmIsTrailingZeros = false;
    bool vrIsTrailingZeros = false;
    if (e2 >= 0) {
        int32_t q = log10Pow2(e2) - (e2 > 3);
        e10 = q;
        int32_t k = kScaledPowerBits + pow5Bits(q) - 1;
        int32_t shift = -e2 + q + k;
        const ScaledPower& multiplier = kInversePowersOfFiveSplit[q];
        vr = multiplyShift(4 * m2, multiplier, shift);
        vp = multiplyShift(4 * m2 + 2, multiplier, shift);
        vm = multiplyShift(4 * m2 - 1 - mmShift, multiplier, shift);
        if (q <= 21) {
            if (mv % 5 == 0)
                vrIsTrailingZeros = isMultipleOfPowerOf5(mv, q);
            else if (acceptBounds)
                vmIsTrailingZeros = isMultipleOfPowerOf5(mv - 1 - mmShift, q);
            else
                vp -= isMultipleOfPowerOf5(mv + 2, q);
        }
    } else {
        int32_t q = log10Pow5(-e2) - (-e2 > 1);
        e10 = q + e2;
        int32_t i = -e2 - q;
        int32_t k = pow5Bits(i) - kScaledPowerBits;
        int32_t shift = q - k;
        const ScaledPower& multiplier = kPowersOfFiveSplit[i];
        vr = multiplyShift(4 * m2, multiplier, shift);
        vp = multiplyShift(4 * m2 + 2, multiplier, shift);
        vm = multiplyShift(4 * m2 - 1 - mmShift, multiplier, shift);
        if (q <= 1) {
            vrIsTrailingZeros = true;
            if (acceptBounds)
                vmIsTrailingZeros = mmShift == 1;
            else
                vp--;
        } else if (q < 63) {
            vrIsTrailingZeros = isMultipleOfPowerOf2(mv, q);
        }
    }

    // Drop digits while the interval still holds a shorter number; the last digit then
    // rounds half up (an exact half included) unless that leaves the interval.
    int32_t removed = 0;
    uint32_t lastRemovedDigit = 0;
    uint64_t output;
    if (vmIsTrailingZeros || vrIsTrailingZeros) {
        while (vp / 10 > vm / 10) {
            vmIsTrailingZeros &= vm % 10 == 0;
            lastRemovedDigit = static_cast<uint32_t>(vr % 10);
            vr /= 10;
            vp /= 10;
            vm /= 10;
            removed++;
        }
        if (vmIsTrailingZeros) {
            while (vm % 10 == 0) {
                lastRemovedDigit = static_cast<uint32_t>(vr % 10);
                vr /= 10;
                vp /= 10;
                vm /= 10;
                removed++;
            }
        }
        output = vr + ((vr == vm && (!acceptBounds || !vmIsTrailingZeros)) || lastRemovedDigit >= 5);
    } else {
        bool roundUp = false;
        if (vp / 100 > vm / 100) {
            roundUp = vr % 100 >= 50;
            vr /= 100;
            vp /= 100;
            vm /= 100;
            removed += 2;
        }
        while (vp / 10 > vm / 10) {
            roundUp = vr % 10 >= 5;
            vr /= 10;
            vp /= 10;
            vm /= 10;
            removed++;
        }
        output = vr + (vr == vm || roundUp);
    }

    uint8_t reversed[20];
    int32_t length = 0;
    do {
        reversed[length++] = static_cast<uint8_t>(output % 10);
        output /= 10;
    } while (output);
    for (int32_t i = 0; i < length; i++)
        digits[i] = reversed[length - 1 - i];
    count = length;
    decimalExponent = length + e10 + removed;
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
