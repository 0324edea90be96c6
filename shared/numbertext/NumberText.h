#pragma once

#include <cstdint>

namespace legacy {

// Number text of the legacy engine: at most 15 significant digits, integers without a fraction, and an
// exponent only for magnitudes from 1e15 up or below 1e-5.

// A new NUL-terminated text the caller frees with systemFree.
char* numberToString(double x);
// Writes the same text as UTF-16 units with a NUL into buffer (at least 40 units); answers the unit count.
int numberToString16(uint16_t* buffer, double x);
// Digits 0-9 then a-z; a negative value gets '-' in every radix. Null for a radix outside 2..36.
char* intToStringRadix(int64_t n, int radix);
bool intToString16Radix(int32_t n, uint16_t* buffer, int radix);

bool parseIntRadix(const char* text, int32_t* out, int radix, bool strict);
bool parseIntRadix16(const uint16_t* text, int32_t* out, int radix, bool strict);
bool parseDouble(const char* text, double* out, bool strict);

double powerOfTen(int n, double x);
int digitValue(int c);
int hexDigitValue(int c);
const char* skipSpace(const char* text);
const char* parseSign(const char* text, bool* negative);

} // namespace legacy
