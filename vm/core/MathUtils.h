#pragma once

#include <cstdint>
#include <string_view>

namespace pondrak {

// The fast pseudo-random generator's state: a shift register with its tap mask.
// A state of 0 means not yet seeded.
struct TRandomFast {
    uint32_t state;
    uint32_t tapMask;
    uint32_t range;
};

// A read-only run of 8-bit (Latin-1) or 16-bit (UTF-16) code units: the characters
// of a VM string, handed to the parsers without copying. A negative count is taken as
// an empty run.
struct TextUnits {
    const void* units;
    int32_t length;
    bool wide;

    TextUnits(const char* latin1, int32_t count)
        : units(latin1)
        , length(count < 0 ? 0 : count)
        , wide(false)
    {
    }
    TextUnits(const uint8_t* latin1, int32_t count)
        : units(latin1)
        , length(count < 0 ? 0 : count)
        , wide(false)
    {
    }
    TextUnits(const char16_t* utf16, int32_t count)
        : units(utf16)
        , length(count < 0 ? 0 : count)
        , wide(true)
    {
    }
    TextUnits(std::string_view text)
        : units(text.data())
        , length(static_cast<int32_t>(text.size()))
        , wide(false)
    {
    }
    TextUnits(std::u16string_view text)
        : units(text.data())
        , length(static_cast<int32_t>(text.size()))
        , wide(true)
    {
    }

    uint32_t operator[](int32_t index) const
    {
        return wide ? static_cast<const char16_t*>(units)[index] : static_cast<const uint8_t*>(units)[index];
    }
};

// Bits of the running code's compatibility flags that change number parsing and printing.
// Parsing reads the digits of a number only up to where the number ended, so the text
// 1.2.3 reads as 1.2 (clear: the whole digit-and-point run, 12.3).
constexpr uint32_t kCompatibilityParseStopsAtNumberEnd = 0x10;
// Fixed-point printing of values below one rounds only at the last printed place and
// drops a bare point (clear: the older rounding, which may round a deeper digit).
constexpr uint32_t kCompatibilityFixedRoundsAtLastPlace = 0x20;

// The ways a number is printed: ToString, toFixed, toPrecision and toExponential.
enum NumberFormatMode : int {
    kFormatDefault = 0,
    kFormatFixed = 1,
    kFormatPrecision = 2,
    kFormatExponential = 3,
};

// The text of one printed number. The buffer keeps a spare leading unit that a carry out
// of the first digit turns into a 1, and room for a sign in front of it.
class FormattedNumber {
public:
    static constexpr int32_t kBufferSize = 380;

    const char* chars() const { return m_buffer + m_start; }
    int32_t length() const { return m_length; }
    std::string_view view() const { return std::string_view(chars(), m_length); }

private:
    friend class NumberWriter;
    char m_buffer[kBufferSize];
    int32_t m_start { 0 };
    int32_t m_length { 0 };
};

// The VM's number functions: ToNumber, parseInt and parseFloat over code-unit text;
// ToString, toFixed, toPrecision, toExponential and radix printing into character
// buffers; Math.pow, ToInteger, the NaN and infinity tests and the generator behind
// Math.random.
// FIXME: add the entry points that take the core and return a VM string (formatNumber,
// int32ToString, int64ToString and formatRadix) over these once the string class exists.
class MathUtils {
public:
    // The NaN every VM operation produces.
    static const double kNaN;

    // Room for the text of a 64-bit integer in any radix (64 binary digits and a sign).
    static constexpr int32_t kIntegerBufferSize = 65;
    // Room for the text of a double's integral part in any radix: 1024 binary digits and a sign.
    static constexpr int32_t kRadixBufferSize = 1025;

    static bool isNaN(double x) { return x != x; }
    // 1 for +Infinity, -1 for -Infinity, else 0.
    static int isInfinite(double x);
    static bool isNegZero(double x);
    // NaN gives +0; infinities, zeros and integral values stay; others are truncated toward zero.
    static double toInteger(double x);
    // The smallest power of two that is at least n and at least 2; 0 when n exceeds 2^31.
    static uint32_t nextPowerOfTwo(uint32_t n);
    // Math.pow with every special case of the script language.
    static double pow(double base, double exponent);

    // The first index at or after index whose unit is not white space.
    static int32_t skipWhitespace(TextUnits text, int32_t index);
    // ToNumber of a string.
    static double parseNumber(TextUnits text, uint32_t compatibilityFlags);
    // True, with the value, when the text is a decimal number; strict asks that nothing
    // but white space follows it.
    static bool parseDecimal(TextUnits text, double& value, bool strict, uint32_t compatibilityFlags);
    // The integer value of the text in a radix (0: automatic, with 0x for hexadecimal);
    // NaN when there are no digits or the radix is outside 2-36.
    static double parseInteger(TextUnits text, int32_t radix, bool strict);

    // Prints x in a mode with a precision (mode 0 takes 15 from every caller; fixed and
    // exponential take 0-20 fraction digits, precision 1-21 significant digits).
    static void formatNumber(
        NumberFormatMode mode, int32_t precision, double x, uint32_t compatibilityFlags, FormattedNumber& text);
    // Writes the digits of value in a radix right-aligned into buffer, with a "-" for a
    // negative signed value. length holds the buffer's size on entry and the count of
    // characters written on return. Null for a radix outside 2-36 or a buffer too small.
    static const char* formatIntegerDigits(
        int64_t value, char* buffer, int32_t& length, int32_t radix, bool isUnsigned);
    // Writes the integral part of x in a radix right-aligned into buffer, as
    // formatIntegerDigits does; values of magnitude below 1 print as 0. Null for a radix
    // outside 2-36 or a buffer smaller than kRadixBufferSize.
    static const char* formatRadix(int32_t radix, double x, char* buffer, int32_t& length);

    static void seedRandom(TRandomFast* state);
    // The next 31-bit value.
    static int32_t random(TRandomFast* state);
    // 0 to n - 1; 0 when n <= 0.
    static int32_t randomInt(int32_t n, TRandomFast* state);
    // A value in [0, 1).
    static double randomDouble(TRandomFast* state);
};

} // namespace pondrak
