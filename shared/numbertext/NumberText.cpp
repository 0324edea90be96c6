/*
 * Converts numbers to text and back without depending on the locale. Printing a double goes
 * through formatNumber into a local buffer, which is then copied to the heap or widened to UTF-16;
 * the two integer parsers share one template. powerOfTen serves both directions: it scales a value
 * to its first digit for printing and weighs each digit in parsing. No call leaves state behind
 * for the next.
 */
#include "shared/numbertext/NumberText.h"

#include "gc/SystemAlloc.h"

#include <cmath>
#include <cstring>

namespace legacy {

namespace {

constexpr int kSignificantDigits = 15;

// Adds the NUL itself, so the text passed in needs none. The copy belongs to the caller, who frees
// it with systemFree.
char* duplicate(const char* text, size_t length)
{
    char* copy = static_cast<char*>(grumel::systemAlloc(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

bool isSpace(int c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Writes the decimal text of x into out (at least 40 bytes); answers its length.
int formatNumber(char* out, double x)
{
    if (std::isnan(x))
        return static_cast<int>(std::strlen(std::strcpy(out, "NaN")));
    if (std::isinf(x))
        return static_cast<int>(std::strlen(std::strcpy(out, x > 0 ? "Infinity" : "-Infinity")));
    // Whole numbers of 32-bit size skip the floating-point digits below. -0 also comes this way
    // and loses its sign, as n is 0. -2147483648 is left out by the strict comparison and takes
    // the long way.
    if (x == std::trunc(x) && x > -2147483648.0 && x <= 2147483647.0) {
        char* end = out;
        int32_t n = static_cast<int32_t>(x);
        uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
        if (n < 0)
            *end++ = '-';
        char digits[12];
        // The digits come out last first and are copied in reverse.
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        while (count)
            *end++ = digits[--count];
        *end = 0;
        return static_cast<int>(end - out);
    }

    char* p = out;
    if (x < 0) {
        *p++ = '-';
        x = -x;
    }
    if (x == 0) { // -0 and values the integer path refused cannot reach here except 0 itself.
        *p++ = '0';
        *p = 0;
        return static_cast<int>(p - out);
    }
    // Estimates the decimal exponent n from the binary one, as log10(2) is about 0.30103, then
    // scales x to m with one digit before the point. The estimate can be one off, which the value
    // of m reveals: 0.5 gives n = 0 and m = 0.5, corrected to -1 and 5; 1234.5 gives 3 and 1.2345
    // at once.
    int binaryExponent = 0;
    std::frexp(x, &binaryExponent);
    int n = static_cast<int>(std::round((binaryExponent - 1) * 0.301029995663981));
    double m = powerOfTen(-n, x);
    if (static_cast<int>(m) == 0) {
        --n;
        m = powerOfTen(-n, x);
    } else if (m >= 10) {
        ++n;
        m = powerOfTen(-n, x);
    }

    bool exponentForm = n >= kSignificantDigits || n < -5;
    // The guard digit takes a carry out of the first digit when rounding.
    char* digitsStart = p;
    *p++ = '0';
    int written = 0;
    // Moves the leading digit of m into the text and the next one into its place. The clamp keeps
    // a rounding error in m from yielding a character that is no digit. After 15 digits m holds
    // the 16th, which decides the rounding.
    auto emitDigit = [&]() {
        int digit = static_cast<int>(m);
        if (digit > 9)
            digit = 9;
        if (digit < 0)
            digit = 0;
        *p++ = static_cast<char>('0' + digit);
        m = (m - digit) * 10;
        ++written;
    };
    if (exponentForm) {
        emitDigit();
        *p++ = '.';
        while (written < kSignificantDigits)
            emitDigit();
    } else if (n >= 0) {
        // n is at most 14 here, so the integer part never takes more than the 15 digits.
        for (int i = 0; i <= n; ++i)
            emitDigit();
        *p++ = '.';
        while (written < kSignificantDigits)
            emitDigit();
    } else {
        *p++ = '0';
        *p++ = '.';
        // These zeros do not count as significant digits: 0.00123 has n = -3 and gets two of them,
        // then 15 digits.
        for (int i = 0; i < -n - 1; ++i)
            *p++ = '0';
        while (written < kSignificantDigits)
            emitDigit();
    }
    // Rounds up by a carry that runs left over nines and the point. The guard '0' is no nine, so
    // the walk ends there at the latest: 099.9999999999999 becomes 100.0000000000000.
    if (static_cast<int>(m) > 4) {
        char* q = p - 1;
        for (;;) {
            if (*q == '.') {
                --q;
                continue;
            }
            if (*q == '9') {
                *q-- = '0';
                continue;
            }
            ++*q;
            break;
        }
    }
    *p = 0;
    // Drops zeros at the end of the fraction, then a point with nothing behind it: 1.500 becomes
    // 1.5 and 3.000 becomes 3. Zeros of the integer part stay.
    char* dot = std::strchr(digitsStart, '.');
    if (dot) {
        while (p > dot + 1 && p[-1] == '0')
            *--p = 0;
        if (p == dot + 1)
            *--p = 0;
    }
    bool carried = digitsStart[0] != '0';
    if (exponentForm) {
        if (carried) {
            // 9.99... rounded up to 10: the mantissa is 1 and the exponent one more.
            ++n;
            p = digitsStart + 1;
            *p = 0;
        }
        *p++ = 'e';
        if (n > 0)
            *p++ = '+';
        char exponentText[16];
        char* e = exponentText;
        int magnitude = n < 0 ? -n : n;
        if (n < 0)
            *p++ = '-';
        do {
            *e++ = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        while (e > exponentText)
            *p++ = *--e;
        *p = 0;
    }
    // Without a carry the guard is cut off by moving the rest, NUL included, one place left; p
    // follows so that the length stays right. After a carry the guard is the first digit and must
    // stay.
    if (!carried && digitsStart[1] != '.') {
        std::memmove(digitsStart, digitsStart + 1, std::strlen(digitsStart + 1) + 1);
        --p;
    }
    return static_cast<int>(p - out);
}

// Lenient parsing stops at the first character that is no digit of the radix and succeeds if a
// digit came before it; strict parsing fails there. Larger values wrap modulo 2^32. A lenient text
// such as "x" fails but still sets *out to 0, while the other failures leave it untouched.
template <typename Unit>
bool parseIntUnits(const Unit* text, int32_t* out, int radix, bool strict)
{
    if (!text || radix < 2 || radix > 36)
        return false;
    while (isSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    if (!*text)
        return false;
    uint32_t value = 0;
    bool anyDigit = false;
    for (; *text; ++text) {
        int digit = *text < 128 ? digitValue(static_cast<int>(*text)) : -1;
        if (digit < 0 || digit >= radix) {
            if (strict)
                return false;
            *out = static_cast<int32_t>(negative ? 0u - value : value);
            return anyDigit;
        }
        value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit);
        anyDigit = true;
    }
    *out = static_cast<int32_t>(negative ? 0u - value : value);
    return true;
}

} // namespace

char* numberToString(double x)
{
    // The longest forms take 23 characters with sign and guard digit, such as a negative value
    // with 15 digits and a three-digit exponent.
    char text[48];
    int length = formatNumber(text, x);
    return duplicate(text, static_cast<size_t>(length));
}

int numberToString16(uint16_t* buffer, double x)
{
    char text[48];
    int length = formatNumber(text, x);
    // Runs through length itself, so the NUL is copied too.
    for (int i = 0; i <= length; ++i)
        buffer[i] = static_cast<uint8_t>(text[i]);
    return length;
}

char* intToStringRadix(int64_t n, int radix)
{
    if (radix < 2 || radix > 36)
        return nullptr;
    // Filled from the end, as the lowest digit comes first. The worst case is the smallest int64_t
    // in radix 2: 64 digits and a sign.
    char text[72];
    char* end = text + sizeof text;
    char* p = end;
    // Negated as unsigned, because the smallest int64_t has no positive counterpart.
    uint64_t magnitude = n < 0 ? 0ull - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    do {
        *--p = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % static_cast<uint64_t>(radix)];
        magnitude /= static_cast<uint64_t>(radix);
    } while (magnitude);
    if (n < 0)
        *--p = '-';
    return duplicate(p, static_cast<size_t>(end - p));
}

// The buffer must hold up to 34 units: 32 binary digits, a sign and the NUL. A refused radix
// leaves it untouched.
bool intToString16Radix(int32_t n, uint16_t* buffer, int radix)
{
    char* text = intToStringRadix(n, radix);
    if (!text)
        return false;
    size_t i = 0;
    for (; text[i]; ++i)
        buffer[i] = static_cast<uint8_t>(text[i]);
    buffer[i] = 0;
    grumel::systemFree(text);
    return true;
}

bool parseIntRadix(const char* text, int32_t* out, int radix, bool strict)
{
    // Read as unsigned, so that a byte from 128 up does not compare as a negative value.
    return parseIntUnits(reinterpret_cast<const unsigned char*>(text), out, radix, strict);
}

bool parseIntRadix16(const uint16_t* text, int32_t* out, int radix, bool strict)
{
    return parseIntUnits(text, out, radix, strict);
}

// Marks out the integer digits, the fraction and the exponent first and computes the value only
// once the text is accepted; *out is written on success alone.
bool parseDouble(const char* text, double* out, bool strict)
{
    if (!text)
        return false;
    bool negative = false;
    text = parseSign(skipSpace(text), &negative);
    const char* integerStart = text;
    while (*text >= '0' && *text <= '9')
        ++text;
    const char* integerEnd = text;
    const char* fractionStart = nullptr;
    const char* fractionEnd = nullptr;
    if (*text == '.') {
        fractionStart = ++text;
        while (*text >= '0' && *text <= '9')
            ++text;
        fractionEnd = text;
    }
    bool anyDigit = integerEnd > integerStart || fractionEnd > fractionStart;
    if (!anyDigit)
        return false;
    int exponent = 0;
    // The mark counts only when a digit follows, after an optional sign. Otherwise the number ends
    // before it: "1e" is 1 when lenient and refused when strict.
    if (*text == 'e' || *text == 'E') {
        const char* mark = text;
        bool exponentNegative = false;
        const char* digits = parseSign(text + 1, &exponentNegative);
        if (*digits >= '0' && *digits <= '9') {
            for (text = digits; *text >= '0' && *text <= '9'; ++text) {
                // Further digits are read but no longer added, which keeps the int from
                // overflowing; such an exponent is far outside the range of a double anyway.
                if (exponent < 100000)
                    exponent = exponent * 10 + (*text - '0');
            }
            if (exponentNegative)
                exponent = -exponent;
        } else {
            text = mark;
        }
    }
    if (strict && *text)
        return false;
    // Each digit contributes digit * 10^position, the position counted from the last integer digit.
    double value = 0;
    // The power of ten of the first digit; it keeps falling through both loops. For 12.5e3 it
    // starts at 2 - 1 + 3 = 4: 10000 + 2000 + 500 = 12500.
    int position = static_cast<int>(integerEnd - integerStart) - 1 + exponent;
    for (const char* d = integerStart; d < integerEnd; ++d, --position) {
        // Zeros are skipped because 0 times the infinity of a huge power would be NaN; "0e999"
        // stays 0.
        if (*d != '0')
            value += powerOfTen(position, *d - '0');
    }
    if (fractionStart) {
        for (const char* d = fractionStart; d < fractionEnd; ++d, --position) {
            if (*d != '0')
                value += powerOfTen(position, *d - '0');
        }
    }
    *out = negative ? -value : value;
    return true;
}

// Answers x * 10^n by taking one table entry for each set bit of |n|: 13 is 1101 in binary and
// uses 1e1, 1e4 and 1e8. A negative n divides, since reciprocals such as 0.1 are not exact in
// binary.
double powerOfTen(int n, double x)
{
    static const double powers[] = { 1e1, 1e2, 1e4, 1e8, 1e16, 1e32, 1e64, 1e128, 1e256 };
    bool divide = n < 0;
    unsigned bits = divide ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    for (int i = 0; bits && i < 9; ++i, bits >>= 1) {
        if (bits & 1)
            x = divide ? x / powers[i] : x * powers[i];
    }
    if (bits) // Beyond 10^511 in either direction.
        x = divide ? x * 0 : x * HUGE_VAL;
    return x;
}

// Answers up to 35 whatever the radix, so callers compare the result with their own limit.
int digitValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return -1;
}

int hexDigitValue(int c)
{
    int value = digitValue(c);
    return value < 16 ? value : -1;
}

const char* skipSpace(const char* text)
{
    while (isSpace(*text))
        ++text;
    return text;
}

// Takes one sign at most: "--5" leaves "-5", which parseDouble then refuses.
const char* parseSign(const char* text, bool* negative)
{
    *negative = false;
    if (*text == '-' || *text == '+')
        *negative = *text++ == '-';
    return text;
}

} // namespace legacy
