#include "vm/core/MathUtils.h"

#include "gc/SystemAlloc.h"
#include "platform/VMPI.h"
#include "vm/core/BigInteger.h"
#include "vm/core/internal/DigitGenerator.h"
#include "vm/core/internal/FastNumberConversion.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace pondrak {

const double MathUtils::kNaN = std::bit_cast<double>(uint64_t(0x7FFFFFFFE0000000));

namespace {

// The doubles 10^0 to 10^22, all exact.
const double kPowersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
constexpr int32_t kMaxExactPowerOfTen = 22;

const char kDigitChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";

double vmNaNIfNaN(double value)
{
    return value != value ? MathUtils::kNaN : value;
}

bool isWhitespaceUnit(uint32_t unit)
{
    if (unit <= 0x20)
        return unit == 0x20 || (unit >= 0x09 && unit <= 0x0D);
    if (unit < 0x2000)
        return false;
    return unit <= 0x200B || unit == 0x2028 || unit == 0x2029 || unit == 0x205F || unit == 0x3000;
}

int32_t digitValue(uint32_t unit)
{
    if (unit >= '0' && unit <= '9')
        return unit - '0';
    if (unit >= 'a' && unit <= 'z')
        return unit - 'a' + 10;
    if (unit >= 'A' && unit <= 'Z')
        return unit - 'A' + 10;
    return 99;
}

bool isDecimalDigit(uint32_t unit)
{
    return unit >= '0' && unit <= '9';
}

template <typename Unit> int32_t skipWhitespaceUnits(const Unit* units, int32_t length, int32_t index)
{
    while (index < length && isWhitespaceUnit(units[index]))
        index++;
    return index;
}

// ---------------------------------------------------------------------------------
// Decimal text to double, correctly rounded.

// The significant digits of a decimal number: value = digits x 10^exponent. Digits past
// the limit only matter through whether any of them is non-zero, which a final 1 digit
// records: a double is decided by its first 768 significant digits and that fact.
struct DecimalDigits {
    static constexpr int32_t kMaxDigits = 800;
    static constexpr int32_t kMaxLeadingDigits = 19;
    char digits[kMaxDigits + 1];
    int32_t count { 0 };
    int64_t exponent { 0 };
    // The first kMaxLeadingDigits digits as an integer, for the fast conversions.
    uint64_t leading { 0 };
    bool truncatedNonZero { false };

    void append(int32_t digit)
    {
        if (count == 0 && digit == 0)
            return;
        if (count < kMaxLeadingDigits)
            leading = leading * 10 + digit;
        if (count < kMaxDigits) {
            digits[count++] = static_cast<char>(digit);
            return;
        }
        exponent++;
        if (digit)
            truncatedNonZero = true;
    }

    // Eight digits at once (their values in the bytes of digitBytes, first digit lowest);
    // only while a significant digit is in and the leading integer has room for them.
    bool canAppendEight() const { return count > 0 && count + 8 <= kMaxLeadingDigits; }
    void appendEight(uint64_t digitBytes, uint32_t value)
    {
        leading = leading * 100000000 + value;
        std::memcpy(digits + count, &digitBytes, 8);
        count += 8;
    }

    // Called once every digit is in: drops trailing zeros, which only scale the value, and
    // makes the sticky digit of a truncated text real.
    void finish()
    {
        if (truncatedNonZero) {
            digits[count++] = 1;
            exponent--;
            return;
        }
        int32_t leadingCount = count < kMaxLeadingDigits ? count : kMaxLeadingDigits;
        while (count > 0 && digits[count - 1] == 0) {
            count--;
            exponent++;
        }
        while (leadingCount > count) {
            leading /= 10;
            leadingCount--;
        }
    }
};

struct DoubleParts {
    uint64_t mantissa;
    int32_t exponent; // value = mantissa x 2^exponent
    bool lowerGapIsNarrower; // the next double down is closer than the next one up
};

DoubleParts decompose(double value)
{
    uint64_t bits = std::bit_cast<uint64_t>(value);
    int32_t biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
    uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    if (!biased)
        return { fraction, -1074, false };
    return { fraction | (uint64_t(1) << 52), biased - 1075, fraction == 0 && biased > 1 };
}

// Compares digits x 10^exponent with halfway x 2^twoExponent, where the scaled digits
// (digits x 10^max(exponent, 0)) and the power 10^max(-exponent, 0) are given.
int compareWithMidpoint(
    const BigInteger& scaledDigits, const BigInteger& divisorPower, uint64_t halfway, int32_t twoExponent)
{
    BigInteger left = scaledDigits;
    BigInteger right = divisorPower;
    right.multiplyBy(BigInteger(halfway));
    if (twoExponent >= 0)
        right.shiftLeft(twoExponent);
    else
        left.shiftLeft(-twoExponent);
    return left.compare(right);
}

// Exact conversion: starts from a close approximation and moves it one double at a
// time until the decimal value lies between the midpoints around it, ties to even.
double decimalToDoubleExact(const DecimalDigits& decimal, double approximation)
{
    BigInteger scaledDigits;
    for (int32_t i = 0; i < decimal.count; i += 9) {
        uint32_t chunk = 0;
        uint32_t factor = 1;
        for (int32_t j = i; j < decimal.count && j < i + 9; j++) {
            chunk = chunk * 10 + decimal.digits[j];
            factor *= 10;
        }
        scaledDigits.multAndIncrementBy(factor, chunk);
    }
    int32_t exponent = static_cast<int32_t>(decimal.exponent);
    BigInteger divisorPower(1);
    if (exponent >= 0)
        scaledDigits.multiplyByPowerOfTen(exponent);
    else
        divisorPower.setPowerOfTen(-exponent);

    double value = approximation;
    if (std::isinf(value))
        value = std::numeric_limits<double>::max();
    for (;;) {
        DoubleParts parts = decompose(value);
        int above = compareWithMidpoint(scaledDigits, divisorPower, 2 * parts.mantissa + 1, parts.exponent - 1);
        if (above > 0) {
            value = std::nextafter(value, std::numeric_limits<double>::infinity());
            if (std::isinf(value))
                return value;
            continue;
        }
        if (above == 0)
            return (parts.mantissa & 1) ? std::nextafter(value, std::numeric_limits<double>::infinity()) : value;
        if (value == 0)
            return value;
        int below = parts.lowerGapIsNarrower
            ? compareWithMidpoint(scaledDigits, divisorPower, 4 * parts.mantissa - 1, parts.exponent - 2)
            : compareWithMidpoint(scaledDigits, divisorPower, 2 * parts.mantissa - 1, parts.exponent - 1);
        if (below < 0) {
            value = std::nextafter(value, 0.0);
            continue;
        }
        if (below == 0 && (parts.mantissa & 1))
            return std::nextafter(value, 0.0);
        return value;
    }
}

double decimalToDouble(DecimalDigits& decimal)
{
    decimal.finish();
    if (decimal.count == 0)
        return 0;
    int64_t exponent = decimal.exponent;
    // Beyond these the value is certainly infinite or zero; the bound also keeps the
    // exact arithmetic within the big integers' size.
    if (decimal.count + exponent > 310)
        return std::numeric_limits<double>::infinity();
    if (decimal.count + exponent < -330)
        return 0;

    int32_t leadingCount = decimal.count < 19 ? decimal.count : 19;
    uint64_t leading = decimal.leading;
    int64_t leadingExponent = exponent + decimal.count - leadingCount;

    // Up to 15 digits are exact in a double, as are powers of ten up to 10^22, so a single
    // multiplication or division rounds correctly.
    if (decimal.count <= 15) {
        double value = static_cast<double>(leading);
        if (exponent >= 0 && exponent <= kMaxExactPowerOfTen)
            return value * kPowersOfTen[exponent];
        if (exponent < 0 && exponent >= -kMaxExactPowerOfTen)
            return value / kPowersOfTen[-exponent];
    }
    double value = 0;
    bool approximated = fastDecimalToDouble(leading, leadingExponent, value);
    if (approximated && decimal.count <= 19)
        return value;
    if (approximated) {
        // The true value lies between the leading digits and the next number up at that
        // length; when both give one double, so does every value between.
        double upper = 0;
        if (fastDecimalToDouble(leading + 1, leadingExponent, upper) && value == upper)
            return value;
    } else {
        // A guess within a few units of the last place; the power is split so that
        // neither factor leaves the range of doubles on its own.
        int64_t half = leadingExponent / 2;
        value = static_cast<double>(leading) * std::pow(10.0, static_cast<double>(half))
            * std::pow(10.0, static_cast<double>(leadingExponent - half));
    }
    // The exact comparison settles the rest.
    return decimalToDoubleExact(decimal, value);
}

// Appends the run of decimal digits at index to the decimal; returns the index after it.
template <typename Unit>
int32_t appendDigitRun(const Unit* units, int32_t index, int32_t length, DecimalDigits& decimal)
{
    // Leading zeros and the first significant digit one at a time.
    while (decimal.count == 0 && index < length && isDecimalDigit(units[index]))
        decimal.append(units[index++] - '0');
    if constexpr (sizeof(Unit) == 1) {
        // Eight ASCII digits at a time: their byte values minus '0' are all below 10.
        while (decimal.canAppendEight() && length - index >= 8) {
            uint64_t chunk = 0;
            std::memcpy(&chunk, units + index, 8);
            uint64_t values = chunk - 0x3030303030303030u;
            if (((chunk & 0xF0F0F0F0F0F0F0F0u) | (((chunk + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4))
                != 0x3333333333333333u)
                break;
            // Pairs, then fours, then the eight-digit value.
            uint64_t combined = values * 10 + (values >> 8);
            combined = (((combined & 0x000000FF000000FFu) * (100 + (1000000ull << 32)))
                           + (((combined >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32))))
                >> 32;
            decimal.appendEight(values, static_cast<uint32_t>(combined));
            index += 8;
        }
    }
    // The rest one at a time, in locals: stores into the digit bytes could otherwise alias
    // the counters and force them through memory.
    uint64_t leading = decimal.leading;
    int32_t count = decimal.count;
    while (index < length && isDecimalDigit(units[index])) {
        int32_t digit = units[index++] - '0';
        if (count < DecimalDigits::kMaxLeadingDigits)
            leading = leading * 10 + digit;
        if (count < DecimalDigits::kMaxDigits) {
            decimal.digits[count++] = static_cast<char>(digit);
            continue;
        }
        decimal.exponent++;
        if (digit)
            decimal.truncatedNonZero = true;
    }
    decimal.leading = leading;
    decimal.count = count;
    return index;
}

template <typename Unit>
bool parseDecimalUnits(const Unit* units, int32_t length, double& out, bool strict, uint32_t compatibilityFlags)
{
    int32_t i = skipWhitespaceUnits(units, length, 0);
    if (i == length) {
        out = 0;
        return strict;
    }
    bool negative = false;
    if (units[i] == '+' || units[i] == '-') {
        negative = units[i] == '-';
        i++;
    }

    // The digits go straight into the decimal; a second point after the mantissa may
    // still extend it below.
    DecimalDigits decimal;
    int64_t fractionDigits = 0;
    int32_t mantissaStart = i;
    i = appendDigitRun(units, i, length, decimal);
    int32_t mantissaDigits = i - mantissaStart;
    if (i < length && units[i] == '.') {
        int32_t fractionStart = ++i;
        i = appendDigitRun(units, i, length, decimal);
        fractionDigits = i - fractionStart;
        mantissaDigits += i - fractionStart;
    }
    int32_t mantissaEnd = i;

    int64_t exponent = 0;
    if (mantissaDigits && i < length && (units[i] == 'e' || units[i] == 'E')) {
        i++;
        bool negativeExponent = false;
        if (i < length && (units[i] == '+' || units[i] == '-')) {
            negativeExponent = units[i] == '-';
            i++;
        }
        int32_t exponentStart = i;
        while (i < length && isDecimalDigit(units[i])) {
            // Saturate: an exponent too large for 32 bits only says infinite or zero.
            if (exponent < 0x100000000LL)
                exponent = exponent * 10 + (units[i] - '0');
            i++;
        }
        // e and e+ without digits mean exponent 0; e- without digits is no number.
        if (i == exponentStart && negativeExponent)
            return false;
        if (negativeExponent)
            exponent = -exponent;
    }

    int32_t j = skipWhitespaceUnits(units, length, i);
    if (!mantissaDigits) {
        static const char infinity[] = "Infinity";
        if (j + 8 > length)
            return false;
        for (int32_t n = 0; n < 8; n++) {
            if (units[j + n] != static_cast<Unit>(infinity[n]))
                return false;
        }
        if (j + 8 < length && !isWhitespaceUnit(units[j + 8]))
            return false;
        out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (strict && j < length)
        return false;

    // Older content reads on over further points and digits, each point restarting the
    // count of fraction digits, up to the end of the text; newer content stops at the end
    // of the number. They differ only when a point follows the mantissa (then no exponent
    // was read).
    if (!(compatibilityFlags & kCompatibilityParseStopsAtNumberEnd)) {
        for (int32_t n = mantissaEnd; n < length; n++) {
            uint32_t unit = units[n];
            if (unit == '.') {
                fractionDigits = 0;
                continue;
            }
            if (!isDecimalDigit(unit))
                break;
            decimal.append(unit - '0');
            fractionDigits++;
        }
    }
    decimal.exponent += exponent - fractionDigits;
    double value = decimalToDouble(decimal);
    out = negative ? -value : value;
    return true;
}

// Rounds the integer of the given digits (each below a radix of 2^bitsPerDigit) to the
// nearest double, ties to even, however many digits there are.
template <typename Unit>
double exactPowerOfTwoRadixValue(const Unit* units, int32_t start, int32_t end, int32_t bitsPerDigit)
{
    uint64_t top = 0; // the first 64 significant bits
    int32_t topBits = 0;
    int64_t bitCount = 0;
    bool sticky = false;
    for (int32_t n = start; n < end; n++) {
        uint32_t digit = static_cast<uint32_t>(digitValue(units[n]));
        for (int32_t b = bitsPerDigit - 1; b >= 0; b--) {
            uint32_t bit = (digit >> b) & 1;
            if (!bitCount && !bit)
                continue;
            bitCount++;
            if (topBits < 64) {
                top = (top << 1) | bit;
                topBits++;
            } else if (bit) {
                sticky = true;
            }
        }
    }
    if (bitCount <= 53)
        return static_cast<double>(top);
    // Align the top bits to 64, then keep 53 and round on the rest.
    top <<= 64 - topBits;
    uint64_t mantissa = top >> 11;
    bool roundBit = (top >> 10) & 1;
    sticky = sticky || (top & 0x3FF);
    int64_t scale = bitCount - 53;
    if (roundBit && (sticky || (mantissa & 1))) {
        mantissa++;
        if (mantissa >> 53) {
            mantissa >>= 1;
            scale++;
        }
    }
    if (scale > 2000)
        return std::numeric_limits<double>::infinity();
    return std::ldexp(static_cast<double>(mantissa), static_cast<int>(scale));
}

template <typename Unit> double parseIntegerUnits(const Unit* units, int32_t length, int32_t radix, bool strict)
{
    int32_t i = skipWhitespaceUnits(units, length, 0);
    bool negative = false;
    if (i < length && (units[i] == '+' || units[i] == '-')) {
        negative = units[i] == '-';
        i++;
    }
    if (length - i >= 2 && units[i] == '0' && (units[i + 1] == 'x' || units[i + 1] == 'X')
        && (radix == 0 || radix == 16)) {
        i += 2;
        radix = 16;
    } else if (radix == 0) {
        radix = 10;
    }
    if (radix < 2 || radix > 36 || i >= length)
        return MathUtils::kNaN;

    int32_t digitsStart = i;
    double value = 0;
    while (i < length) {
        int32_t digit = digitValue(units[i]);
        if (digit >= radix)
            break;
        value = value * radix + digit;
        i++;
    }
    if (i == digitsStart)
        return MathUtils::kNaN;
    if (strict && skipWhitespaceUnits(units, length, i) < length)
        return MathUtils::kNaN;

    if (value >= 9007199254740992.0) {
        // Accumulating in a double rounds at every step; recompute the large values whose
        // exact rounding is well defined: power-of-two radices bit by bit, decimal through
        // the exact decimal conversion.
        if ((radix & (radix - 1)) == 0) {
            value = exactPowerOfTwoRadixValue(units, digitsStart, i, std::countr_zero(static_cast<uint32_t>(radix)));
        } else if (radix == 10) {
            DecimalDigits decimal;
            appendDigitRun(units, digitsStart, i, decimal);
            value = decimalToDouble(decimal);
        }
    }
    return negative ? -value : value;
}

} // namespace

// Builds the text of a printed number inside a FormattedNumber: the sign slot at index
// 0, the spare carry digit at index 1, the number after it.
class NumberWriter {
public:
    static constexpr int32_t kSpare = 1;

    explicit NumberWriter(FormattedNumber& text)
        : m_text(text)
    {
        m_text.m_buffer[kSpare] = '0';
    }

    void put(char c)
    {
        // Every text within the documented precision ranges fits; going past the end
        // would corrupt memory, so it stops the process instead.
        if (m_end >= FormattedNumber::kBufferSize - 1) {
            std::fprintf(stderr, "MathUtils: formatted number exceeds its buffer\n");
            std::abort();
        }
        m_text.m_buffer[m_end++] = c;
    }
    void putDigit(int32_t digit) { put(static_cast<char>('0' + digit)); }
    void putText(const char* text)
    {
        while (*text)
            put(*text++);
    }
    void putZeros(int32_t count)
    {
        for (int32_t i = 0; i < count; i++)
            put('0');
    }
    // A decimal exponent: at most three digits, with "-" when negative.
    void putExponent(int32_t exponent)
    {
        if (exponent < 0) {
            put('-');
            exponent = -exponent;
        }
        if (exponent >= 100)
            putDigit(exponent / 100);
        if (exponent >= 10)
            putDigit(exponent / 10 % 10);
        putDigit(exponent % 10);
    }

    // Rounds the text written so far up by one unit in its last place, carrying leftwards
    // over the point; a carry out of the first digit turns the spare into 1. True when it
    // reached the spare.
    bool roundUp()
    {
        for (int32_t i = m_end - 1; i > kSpare; i--) {
            char& c = m_text.m_buffer[i];
            if (c == '.')
                continue;
            if (c != '9') {
                c++;
                return false;
            }
            c = '0';
        }
        m_text.m_buffer[kSpare] = '1';
        return true;
    }

    int32_t end() const { return m_end; }
    void truncate(int32_t end) { m_end = end; }
    char& at(int32_t index) { return m_text.m_buffer[index]; }

    // Drops the spare unless a carry used it (or it stands before the point), puts the
    // sign in front and terminates the text.
    void finish(bool negative)
    {
        int32_t start = kSpare;
        if (m_text.m_buffer[kSpare] == '0' && !(m_end > kSpare + 1 && m_text.m_buffer[kSpare + 1] == '.'))
            start++;
        if (negative)
            m_text.m_buffer[--start] = '-';
        m_text.m_buffer[m_end] = 0;
        m_text.m_start = start;
        m_text.m_length = m_end - start;
    }

private:
    FormattedNumber& m_text;
    int32_t m_end { kSpare + 1 };
};

namespace {

void setLiteral(FormattedNumber& text, const char* literal)
{
    NumberWriter writer(text);
    writer.putText(literal);
    writer.finish(false);
}

// The free-format digits of a value: the shortest that read back to it.
struct ShortestDigits {
    static constexpr int32_t kMaxDigits = 40;
    uint8_t digits[kMaxDigits];
    int32_t count { 0 };
    int32_t k { 0 };

    explicit ShortestDigits(double magnitude)
    {
        if (fastShortestDigits(magnitude, digits, count, k))
            return;
        // The generator is large (four big integers); it comes from the system allocator
        // rather than the stack and lives for this call only.
        void* memory = grumel::systemAlloc(sizeof(DigitGenerator));
        DigitGenerator* generator = new (memory) DigitGenerator(magnitude, false, 0);
        k = generator->decimalExponent();
        count = 0;
        while (!generator->isFinished() && count < kMaxDigits)
            digits[count++] = static_cast<uint8_t>(generator->nextDigitPadded());
        generator->~DigitGenerator();
        grumel::systemFree(generator);
    }

    int32_t at(int32_t index) const { return index < count ? digits[index] : 0; }
};

void formatDefault(NumberWriter& writer, const ShortestDigits& shortest, int32_t precision)
{
    int32_t k = shortest.k;
    int32_t count = shortest.count;
    if (k >= -5 && k <= 0) {
        writer.putText("0.");
        writer.putZeros(-k);
        for (int32_t i = 0; i < count; i++)
            writer.putDigit(shortest.digits[i]);
        return;
    }
    if (k >= 1 && k <= 21) {
        for (int32_t i = 0; i < k; i++)
            writer.putDigit(shortest.at(i));
        if (count > k) {
            writer.put('.');
            for (int32_t i = k; i < count; i++)
                writer.putDigit(shortest.digits[i]);
        }
        return;
    }
    writer.putDigit(shortest.digits[0]);
    if (count > 1) {
        writer.put('.');
        // Large values keep at most precision digits, cut rather than rounded; small
        // ones keep all their digits.
        int32_t last = k < 0 || count < precision ? count : precision;
        for (int32_t i = 1; i < last; i++)
            writer.putDigit(shortest.digits[i]);
    }
    if (k >= 22) {
        writer.putText("e+");
        writer.putExponent(k - 1);
    } else {
        writer.putText("e-");
        writer.putExponent(1 - k);
    }
}

void roundWithNextDigit(NumberWriter& writer, DigitGenerator& digits)
{
    if (digits.nextDigitPadded() >= 5)
        writer.roundUp();
}

void formatFixed(NumberWriter& writer, DigitGenerator* digits, int32_t fractionDigits, uint32_t compatibilityFlags)
{
    bool roundsAtLastPlace = compatibilityFlags & kCompatibilityFixedRoundsAtLastPlace;
    if (!digits) {
        writer.put('0');
        if (fractionDigits || !roundsAtLastPlace)
            writer.put('.');
        writer.putZeros(fractionDigits);
        return;
    }
    int32_t k = digits->decimalExponent();
    if (k >= 1) {
        for (int32_t i = 0; i < k; i++)
            writer.putDigit(digits->nextDigitPadded());
        if (fractionDigits > 0) {
            writer.put('.');
            for (int32_t i = 0; i < fractionDigits; i++)
                writer.putDigit(digits->nextDigitPadded());
        }
        roundWithNextDigit(writer, *digits);
        return;
    }
    writer.putText("0.");
    int32_t zeros = -k < fractionDigits ? -k : fractionDigits;
    writer.putZeros(zeros);
    for (int32_t i = zeros; i < fractionDigits; i++)
        writer.putDigit(digits->nextDigitPadded());
    if (!roundsAtLastPlace) {
        // Older content rounds with the next generated digit even when the zeros used up
        // every place, so a deeper digit may round the last place.
        roundWithNextDigit(writer, *digits);
        return;
    }
    // The value is below half a unit of the last place when its first digit lies beyond it.
    if (-k <= fractionDigits)
        roundWithNextDigit(writer, *digits);
    if (!fractionDigits)
        writer.truncate(writer.end() - 1);
}

void formatPrecision(NumberWriter& writer, DigitGenerator* digits, int32_t precision)
{
    if (!digits) {
        writer.putText("0.");
        writer.putZeros(precision);
        return;
    }
    int32_t k = digits->decimalExponent();
    if (k > precision) {
        int32_t mantissaStart = writer.end();
        writer.putDigit(digits->nextDigitPadded());
        if (precision > 1) {
            writer.put('.');
            for (int32_t i = 1; i < precision; i++)
                writer.putDigit(digits->nextDigitPadded());
        }
        if (digits->nextDigitPadded() >= 5 && writer.roundUp()) {
            // 9.99... became 10.0...: the mantissa is 1 and the exponent one more.
            writer.at(NumberWriter::kSpare) = '0';
            writer.at(mantissaStart) = '1';
            k++;
        }
        writer.putText("e+");
        writer.putExponent(k - 1);
        return;
    }
    if (k >= 1) {
        for (int32_t i = 0; i < k; i++)
            writer.putDigit(digits->nextDigitPadded());
        if (precision > k) {
            writer.put('.');
            for (int32_t i = k; i < precision; i++)
                writer.putDigit(digits->nextDigitPadded());
        }
        roundWithNextDigit(writer, *digits);
        return;
    }
    writer.putText("0.");
    writer.putZeros(-k);
    for (int32_t i = 0; i < precision; i++)
        writer.putDigit(digits->nextDigitPadded());
    roundWithNextDigit(writer, *digits);
}

void formatExponential(NumberWriter& writer, DigitGenerator* digits, int32_t fractionDigits)
{
    int32_t mantissaStart = writer.end();
    writer.putDigit(digits ? digits->nextDigitPadded() : 0);
    if (fractionDigits > 0) {
        writer.put('.');
        for (int32_t i = 0; i < fractionDigits; i++)
            writer.putDigit(digits ? digits->nextDigitPadded() : 0);
    }
    // Zero has no decimal exponent of its own; it prints with exponent 0.
    int32_t exponent = 0;
    if (digits) {
        exponent = digits->decimalExponent() - 1;
        if (digits->nextDigitPadded() >= 5 && writer.roundUp()) {
            writer.at(NumberWriter::kSpare) = '0';
            writer.at(mantissaStart) = '1';
            exponent++;
        }
    }
    writer.put('e');
    if (exponent >= 0)
        writer.put('+');
    writer.putExponent(exponent);
}

} // namespace

// ---------------------------------------------------------------------------------

int MathUtils::isInfinite(double x)
{
    if (!std::isinf(x))
        return 0;
    return x > 0 ? 1 : -1;
}

bool MathUtils::isNegZero(double x)
{
    return x == 0 && std::signbit(x);
}

double MathUtils::toInteger(double x)
{
    if (isNaN(x))
        return 0;
    if (std::isinf(x) || x == 0)
        return x;
    return std::trunc(x);
}

uint32_t MathUtils::nextPowerOfTwo(uint32_t n)
{
    if (n <= 2)
        return 2;
    if (n > 0x80000000u)
        return 0;
    return uint32_t(1) << (32 - std::countl_zero(n - 1));
}

double MathUtils::pow(double base, double exponent)
{
    if (isNaN(exponent))
        return kNaN;
    if (exponent == 0)
        return 1;
    if (std::isinf(exponent)) {
        double magnitude = std::fabs(base);
        if (isNaN(base) || magnitude == 1)
            return kNaN;
        bool grows = (magnitude > 1) == (exponent > 0);
        return grows ? std::numeric_limits<double>::infinity() : 0;
    }
    if (isNaN(base))
        return kNaN;
    bool integral = std::trunc(exponent) == exponent;
    bool oddIntegral = integral && std::fmod(exponent, 2) != 0;
    if (std::isinf(base)) {
        bool negativeResult = base < 0 && oddIntegral;
        if (exponent > 0)
            return negativeResult ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return negativeResult ? -0.0 : 0.0;
    }
    if (base < 0 && !integral)
        return kNaN;

    if (integral && exponent >= -2147483648.0 && exponent <= 2147483647.0) {
        int64_t count = static_cast<int64_t>(exponent);
        uint64_t remaining = count < 0 ? -count : count;
        double square = base;
        double result = 1;
        while (remaining) {
            if (remaining & 1) {
                double next = count < 0 ? result / square : result * square;
                // Dividing step by step underflows early; the platform function keeps
                // the precision the answer still has (2^-1074 and the like).
                if (next == 0 && count < 0 && base != 0)
                    return vmNaNIfNaN(std::pow(base, exponent));
                result = next;
            }
            remaining >>= 1;
            if (remaining)
                square *= square;
        }
        return vmNaNIfNaN(result);
    }
    if (base == 0)
        return exponent < 0 ? std::numeric_limits<double>::infinity() : 0;
    double result = std::pow(std::fabs(base), exponent);
    if (base < 0 && oddIntegral)
        result = -result;
    return vmNaNIfNaN(result);
}

int32_t MathUtils::skipWhitespace(TextUnits text, int32_t index)
{
    if (text.wide)
        return skipWhitespaceUnits(static_cast<const char16_t*>(text.units), text.length, index);
    return skipWhitespaceUnits(static_cast<const uint8_t*>(text.units), text.length, index);
}

double MathUtils::parseNumber(TextUnits text, uint32_t compatibilityFlags)
{
    if (text.length == 0)
        return 0;
    double value = 0;
    if (parseDecimal(text, value, true, compatibilityFlags))
        return value;
    return parseInteger(text, 0, true);
}

bool MathUtils::parseDecimal(TextUnits text, double& value, bool strict, uint32_t compatibilityFlags)
{
    if (text.wide)
        return parseDecimalUnits(
            static_cast<const char16_t*>(text.units), text.length, value, strict, compatibilityFlags);
    return parseDecimalUnits(static_cast<const uint8_t*>(text.units), text.length, value, strict, compatibilityFlags);
}

double MathUtils::parseInteger(TextUnits text, int32_t radix, bool strict)
{
    if (text.wide)
        return parseIntegerUnits(static_cast<const char16_t*>(text.units), text.length, radix, strict);
    return parseIntegerUnits(static_cast<const uint8_t*>(text.units), text.length, radix, strict);
}

void MathUtils::formatNumber(
    NumberFormatMode mode, int32_t precision, double x, uint32_t compatibilityFlags, FormattedNumber& text)
{
    if (isNaN(x))
        return setLiteral(text, "NaN");
    if (int infinite = isInfinite(x))
        return setLiteral(text, infinite > 0 ? "Infinity" : "-Infinity");
    if (mode == kFormatDefault && x > -2147483648.0 && x <= 2147483647.0 && x == static_cast<int32_t>(x)) {
        char digits[kIntegerBufferSize];
        int32_t length = sizeof(digits);
        const char* start = formatIntegerDigits(static_cast<int32_t>(x), digits, length, 10, false);
        NumberWriter writer(text);
        for (int32_t i = 0; i < length; i++)
            writer.put(start[i]);
        return writer.finish(false);
    }

    int32_t lowest = mode == kFormatPrecision ? 1 : 0;
    int32_t highest = mode == kFormatPrecision ? 21 : 20;
    if (mode != kFormatDefault && (precision < lowest || precision > highest)) {
        // The natives check the ranges before they get here; anything else is a defect,
        // and the text would not fit.
        std::fprintf(stderr, "MathUtils: precision %d out of range for mode %d\n", precision, mode);
        std::abort();
    }

    NumberWriter writer(text);
    double magnitude = std::fabs(x);
    if (mode == kFormatDefault) {
        formatDefault(writer, ShortestDigits(magnitude), precision);
        return writer.finish(x < 0);
    }
    // The generator is large (four big integers); it comes from the system allocator
    // rather than the stack and lives for this call only.
    DigitGenerator* digits = nullptr;
    if (magnitude != 0) {
        void* memory = grumel::systemAlloc(sizeof(DigitGenerator));
        digits = new (memory) DigitGenerator(magnitude, true, precision);
    }
    switch (mode) {
    case kFormatDefault:
        break;
    case kFormatFixed:
        formatFixed(writer, digits, precision, compatibilityFlags);
        break;
    case kFormatPrecision:
        formatPrecision(writer, digits, precision);
        break;
    case kFormatExponential:
        formatExponential(writer, digits, precision);
        break;
    }
    if (digits) {
        digits->~DigitGenerator();
        grumel::systemFree(digits);
    }
    writer.finish(x < 0);
}

const char* MathUtils::formatIntegerDigits(int64_t value, char* buffer, int32_t& length, int32_t radix, bool isUnsigned)
{
    if (radix < 2 || radix > 36)
        return nullptr;
    bool negative = !isUnsigned && value < 0;
    uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    int32_t position = length;
    // Decimal gets its own loop: a constant divisor compiles to a multiplication.
    if (radix == 10) {
        do {
            if (position == 0)
                return nullptr;
            buffer[--position] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
    } else {
        do {
            if (position == 0)
                return nullptr;
            buffer[--position] = kDigitChars[magnitude % radix];
            magnitude /= radix;
        } while (magnitude);
    }
    if (negative) {
        if (position == 0)
            return nullptr;
        buffer[--position] = '-';
    }
    length -= position;
    return buffer + position;
}

const char* MathUtils::formatRadix(int32_t radix, double x, char* buffer, int32_t& length)
{
    if (radix < 2 || radix > 36 || length < kRadixBufferSize)
        return nullptr;
    double magnitude = std::fabs(x);
    if (!(magnitude >= 1) || std::isinf(magnitude)) {
        // Below one (and NaN) the integral part is 0; the infinities have no digits.
        const char* literal = isNaN(x) ? "NaN" : !std::isinf(x) ? "0" : x > 0 ? "Infinity" : "-Infinity";
        int32_t size = static_cast<int32_t>(std::strlen(literal));
        std::memcpy(buffer + length - size, literal, size);
        const char* start = buffer + length - size;
        length = size;
        return start;
    }
    magnitude = std::floor(magnitude);
    if (magnitude < 18446744073709551616.0) {
        int64_t bits = static_cast<int64_t>(static_cast<uint64_t>(magnitude));
        int32_t size = length - 1;
        const char* start = formatIntegerDigits(bits, buffer + 1, size, radix, true);
        if (x < 0) {
            buffer[length - size - 1] = '-';
            start--;
            size++;
        }
        length = size;
        return start;
    }
    // Digits of the exact integer: dividing in double arithmetic would round away the
    // low digits of values above 2^53.
    BigInteger value;
    value.setFromDouble(magnitude);
    int32_t position = length;
    while (!value.isZero())
        buffer[--position] = kDigitChars[value.divideBySmall(static_cast<uint32_t>(radix))];
    if (x < 0)
        buffer[--position] = '-';
    length -= position;
    return buffer + position;
}

void MathUtils::seedRandom(TRandomFast* state)
{
    state->state = static_cast<uint32_t>(vmpiTicks());
    state->tapMask = 0x48000000;
    state->range = 0x7FFFFFFF;
}

int32_t MathUtils::random(TRandomFast* state)
{
    if (state->state == 0)
        seedRandom(state);
    uint32_t seed = state->state;
    uint32_t b = seed >> 1;
    if (seed & 1)
        b ^= state->tapMask;
    state->state = b;

    // Integer noise over the new state; wrapping 32-bit arithmetic, arithmetic shifts.
    int32_t x = static_cast<int32_t>(b * 71u);
    int32_t c = static_cast<int32_t>(static_cast<uint32_t>(x ^ static_cast<int32_t>(static_cast<uint32_t>(x) << 13))
        - static_cast<uint32_t>(x >> 21));
    uint32_t uc = static_cast<uint32_t>(c);
    uint32_t mixed = (uc * (uc * uc * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
    c = static_cast<int32_t>(uc + mixed);
    uint32_t result = static_cast<uint32_t>(c ^ static_cast<int32_t>(static_cast<uint32_t>(c) << 13))
        - static_cast<uint32_t>(c >> 21);
    return static_cast<int32_t>(result & 0x7FFFFFFFu);
}

int32_t MathUtils::randomInt(int32_t n, TRandomFast* state)
{
    if (n <= 0)
        return 0;
    return random(state) % n;
}

double MathUtils::randomDouble(TRandomFast* state)
{
    return random(state) * (1.0 / 2147483648.0);
}

} // namespace pondrak
