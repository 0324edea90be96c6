#pragma once

#include <cstdint>

namespace foundation {

// Double-precision helpers with the legacy script engine's semantics.

// A quiet NaN whose bits are 0x7FFFFFFFFFFFFFFF.
double numberNaN();
double numberPositiveInfinity();
// 1 for +Infinity, -1 for -Infinity, 0 for every other value.
int numberInfinitySign(double x);
bool numberIsNaN(double x);
// False when either is NaN or when they are infinities of different sign; +0 equals -0.
bool numbersEqual(double a, double b);
// The remainder of a / b with the sign of a; NaN when b is 0.
double numberModulo(double a, double b);
// x rounded toward zero.
double numberTruncate(double x);
// floor(x + 0.5).
double numberRoundHalfUp(double x);

// A 32-bit integer hash with good avalanche, used to whiten the fast generator's state.
int32_t integerNoise(int32_t x);

// The smallest power of two that is at least n, and at least 2. n must not exceed 2^30.
int32_t nextPowerOfTwo(int32_t n);

// The player's fast pseudo-random generator: a shift register whitened by integerNoise.
struct TRandomFast {
    uint32_t state; // 0 means not yet seeded
    uint32_t tapMask;
    uint32_t range; // kept for the record's layout; random() does not read it

    // The next number in 0..0x7FFFFFFF. An unseeded generator seeds itself from the
    // millisecond timer first.
    int32_t random();
};

} // namespace foundation
