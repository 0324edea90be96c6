/*
 * Implements a growable byte string that ends its text with a NUL and keeps length and capacity
 * beside it. Assignments go through assignChars, which reuses the block if the text fits; appends
 * go through appendChar or appendChars, which call reserveFor before they write. The formatting,
 * number and URL methods are built on those appends. Text is measured up to its first NUL, so
 * embedded NULs do not survive. A string without a buffer and one with the shared empty text both
 * have length 0, but equals tells them apart.
 */
#include "foundation/text/GlimtString.h"

#include "foundation/text/LegacyNumber.h"
#include "foundation/text/PlatformText.h"
#include "foundation/text/TextEncoding.h"
#include "foundation/text/TextUtils.h"
#include "foundation/text/internal/TextSupport.h"
#include "gc/SystemAlloc.h"

#include <climits>
#include <cstring>

namespace foundation {

using grumel::systemAlloc;
using grumel::systemFree;

namespace {

// The one NUL byte that every string assigned from empty text points to. It is never written or freed.
char s_sharedEmptyText[1] = { 0 };

// Setting bit 0x20 folds upper-case letters onto lower-case ones. The neighbours stay outside: '@'
// becomes 0x60, below 'a', and '[' becomes 0x7B, above 'z'.
bool isAsciiAlphanumeric(uint8_t c)
{
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

} // namespace

GlimtString::GlimtString(const char* text)
{
    assignChars(text, -1);
}

GlimtString::GlimtString(GlimtString&& other) noexcept
    : m_buffer(other.m_buffer)
    , m_length(other.m_length)
    , m_capacity(other.m_capacity)
{
    other.m_buffer = nullptr;
    other.m_length = 0;
    other.m_capacity = 0;
}

GlimtString& GlimtString::operator=(GlimtString&& other) noexcept
{
    if (this == &other)
        return *this;
    clear();
    m_buffer = other.m_buffer;
    m_length = other.m_length;
    m_capacity = other.m_capacity;
    other.m_buffer = nullptr;
    other.m_length = 0;
    other.m_capacity = 0;
    return *this;
}

GlimtString GlimtString::GlimtStringReserved(int32_t n)
{
    if (n < 0)
        textsupport::abortTooLargeRequest();
    GlimtString string;
    string.m_capacity = n;
    if (n > 0)
        string.m_buffer = static_cast<char*>(systemAlloc(static_cast<size_t>(n), grumel::kSystemAllocZero));
    return string;
}

bool GlimtString::hasSharedEmptyText() const
{
    return m_buffer == s_sharedEmptyText;
}

// Capacity 1 makes reserveFor and assignChars take a new block before they write any text, so the
// shared byte stays 0.
void GlimtString::setSharedEmpty()
{
    m_buffer = s_sharedEmptyText;
    m_length = 0;
    m_capacity = 1;
}

void GlimtString::clear()
{
    if (m_buffer && m_buffer != s_sharedEmptyText)
        systemFree(m_buffer);
    m_buffer = nullptr;
    m_length = 0;
    m_capacity = 0;
}

void GlimtString::assignChars(const char* text, int32_t n)
{
    size_t count = 0;
    // A negative n means the whole text; otherwise n is an upper limit and a NUL ends the text
    // sooner.
    if (text && n != 0)
        count = n < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(n));
    if (count == 0) {
        clear();
        setSharedEmpty();
        return;
    }
    if (count >= INT32_MAX)
        textsupport::abortOutOfMemory();
    if (count < static_cast<size_t>(m_capacity)) {
        // The text may lie inside this string's own block.
        std::memmove(m_buffer, text, count);
    } else {
        // Text from this string's own block is shorter than the capacity and takes the branch
        // above, so clearing here cannot free the source.
        clear();
        m_capacity = static_cast<int32_t>(count + 1);
        m_buffer = static_cast<char*>(systemAlloc(count + 1, grumel::kSystemAllocZero));
        std::memcpy(m_buffer, text, count);
    }
    m_length = static_cast<int32_t>(count);
    m_buffer[count] = 0;
}

GlimtString& GlimtString::assignCString(const char* text)
{
    assignChars(text, -1);
    return *this;
}

void GlimtString::copyFrom(const GlimtString& other)
{
    if (&other == this)
        return;
    if (!other.m_buffer) {
        clear();
        return;
    }
    assignChars(other.m_buffer, -1);
}

GlimtString& GlimtString::assign(const GlimtString& other)
{
    if (&other != this)
        copyFrom(other);
    return *this;
}

// Makes room for a text of lengthToFit bytes and its NUL. Small strings grow by 256 bytes at a time, larger
// ones by half their capacity.
void GlimtString::reserveFor(int64_t lengthToFit)
{
    // The strict comparison leaves one spare byte, which appendChar needs because it passes the
    // length before its character. At capacity 257 and length 255 there is still room; at length
    // 256 the block grows to 256 + 257 = 513.
    if (lengthToFit + 1 < m_capacity)
        return;
    // The sum is made in 64 bits, so a size beyond INT32_MAX is caught and does not wrap.
    int64_t newCapacity = m_capacity < 1024 ? lengthToFit + 257 : lengthToFit + m_capacity / 2 + 1;
    if (newCapacity > INT32_MAX)
        textsupport::abortTooLargeRequest();
    char* block = static_cast<char*>(systemAlloc(static_cast<size_t>(newCapacity), grumel::kSystemAllocZero));
    if (m_buffer) {
        std::memcpy(block, m_buffer, static_cast<size_t>(m_length) + 1);
        if (m_buffer != s_sharedEmptyText)
            systemFree(m_buffer);
    }
    m_buffer = block;
    m_capacity = static_cast<int32_t>(newCapacity);
}

void GlimtString::appendChar(char c)
{
    reserveFor(m_length);
    m_buffer[m_length++] = c;
    m_buffer[m_length] = 0;
}

void GlimtString::appendChars(const char* text, size_t n)
{
    if (!text)
        return;
    size_t count = strnlen(text, n);
    int64_t newLength = int64_t(m_length) + int64_t(count);
    if (count > size_t(INT32_MAX) || newLength + 1 > INT32_MAX)
        textsupport::abortOutOfMemory();
    // The text may lie inside this string's own block, which growth replaces.
    bool ownText = m_buffer && text >= m_buffer && text < m_buffer + m_capacity;
    size_t offset = ownText ? static_cast<size_t>(text - m_buffer) : 0;
    reserveFor(newLength);
    // reserveFor has copied the old text to the same offsets, so the offset finds the source again
    // in the new block.
    if (ownText)
        text = m_buffer + offset;
    std::memcpy(m_buffer + m_length, text, count);
    m_length = static_cast<int32_t>(newLength);
    m_buffer[m_length] = 0;
}

void GlimtString::appendCString(const char* text)
{
    if (text)
        appendChars(text, std::strlen(text));
}

// Only radix 10 writes a minus sign; other radices show the 64-bit two's complement, so -1 in
// radix 16 gives sixteen f's. Negating as unsigned also handles the smallest int64_t. The 64
// digits are enough for radix 2, and the do loop makes zero print as "0".
void GlimtString::appendInt(int64_t value, int radix)
{
    if (radix < 2 || radix > 36)
        return;
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (radix == 10 && value < 0) {
        appendChar('-');
        magnitude = 0 - magnitude;
    }
    char digits[64];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % static_cast<unsigned>(radix)];
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude);
    while (count)
        appendChar(digits[--count]);
}

// width is a minimum: 7 with width 2 gives "07", and 123 stays "123".
void GlimtString::appendIntPadded(int64_t value, int width)
{
    GlimtString decimal;
    decimal.appendInt(value, 10);
    for (int zeros = width - decimal.length(); zeros > 0; --zeros)
        appendChar('0');
    appendCString(decimal.buffer());
}

void GlimtString::appendThreeChars(const char* p)
{
    appendChars(p, 3);
}

void GlimtString::appendNumber(double d)
{
    char* text = legacyNumberToString(d);
    if (!text)
        return;
    appendCString(text);
    systemFree(text);
}

void GlimtString::appendHexByte(uint8_t b)
{
    appendChar(hexDigitUpper(b >> 4));
    appendChar(hexDigitUpper(b));
}

// Everything but ASCII letters and digits is escaped, so "a-b c" gives "a%2Db+c", or "a%2Db%20c"
// without spaceAsPlus. If the conversion returns null, the original bytes are encoded.
void GlimtString::appendUrlEncoded(const char* text, int version, bool spaceAsPlus, bool toCodePage)
{
    if (!text)
        return;
    char* converted = (version > 5 && toCodePage) ? utf8ToPlatform(text, false) : nullptr;
    for (const char* p = converted ? converted : text; *p; ++p) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (isAsciiAlphanumeric(c))
            appendChar(static_cast<char>(c));
        else if (c == ' ' && spaceAsPlus)
            appendChar('+');
        else {
            appendChar('%');
            appendHexByte(c);
        }
    }
    if (converted)
        systemFree(converted);
}

// An unknown letter after '%' is dropped and takes no argument. Arguments must not point into this
// string, whose block may be replaced between two appends.
void GlimtString::appendFormatV(const char* format, va_list arguments)
{
    if (!format)
        return;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            appendChar(*p);
            continue;
        }
        switch (*++p) {
        case 0:
            // A lone '%' at the end must leave here, or the loop's ++p would step past the NUL.
            return;
        case '%':
            appendChar('%');
            break;
        case '2':
            appendIntPadded(va_arg(arguments, int), 2);
            break;
        case '3':
            appendThreeChars(va_arg(arguments, const char*));
            break;
        case 'b':
            appendChar(va_arg(arguments, int) ? 't' : 'f');
            break;
        case 'c':
            appendChar(static_cast<char>(va_arg(arguments, int)));
            break;
        case 'd':
            appendInt(va_arg(arguments, int), 10);
            break;
        case 'f':
            appendNumber(va_arg(arguments, double));
            break;
        case 'p':
            appendCString("0x");
            appendInt(static_cast<int64_t>(reinterpret_cast<uintptr_t>(va_arg(arguments, void*))), 16);
            break;
        case 's':
            appendCString(va_arg(arguments, const char*));
            break;
        case 'x':
            appendInt(static_cast<int64_t>(va_arg(arguments, int)), 16);
            break;
        default:
            break;
        }
    }
}

void GlimtString::appendFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    appendFormatV(format, arguments);
    va_end(arguments);
}

void GlimtString::format(const char* format, ...)
{
    // The old text is freed before the arguments are read, so none may point into it.
    clear();
    va_list arguments;
    va_start(arguments, format);
    appendFormatV(format, arguments);
    va_end(arguments);
}

void GlimtString::truncate(int32_t n)
{
    // As unsigned, a negative n is huge and changes nothing. An empty string also returns here, so
    // the shared byte is not written.
    if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(m_length))
        return;
    m_buffer[n] = 0;
    m_length = n;
}

// last is inclusive and -1 means the final byte: 1 to 3 of "hello" gives "ell". A range outside
// the text gives a string without a buffer.
GlimtString GlimtString::substring(int32_t start, int32_t last) const
{
    if (last == -1)
        last = m_length - 1;
    GlimtString result;
    if (start < 0 || start >= m_length || last < start || last >= m_length)
        return result;
    result.assignChars(m_buffer + start, last - start + 1);
    return result;
}

double GlimtString::charCodeAt(int32_t i) const
{
    if (i < 0 || i >= m_length)
        return textsupport::legacyNaN();
    // Bytes from 0x80 up come back negative: 0xE9 gives -23.
    return static_cast<signed char>(m_buffer[i]);
}

void GlimtString::toUpperCase()
{
    for (char* p = m_buffer; p && *p; ++p)
        *p = static_cast<char>(asciiToUpper(static_cast<uint8_t>(*p)));
}

void GlimtString::toLowerCase()
{
    for (char* p = m_buffer; p && *p; ++p)
        *p = static_cast<char>(asciiToLower(static_cast<uint8_t>(*p)));
}

bool GlimtString::equals(const GlimtString& other) const
{
    if (&other == this)
        return true;
    if (m_buffer && other.m_buffer)
        return std::strcmp(m_buffer, other.m_buffer) == 0;
    return !m_buffer && !other.m_buffer;
}

bool GlimtString::equalsCString(const char* text) const
{
    if (m_buffer == text)
        return true;
    return m_buffer && text && std::strcmp(m_buffer, text) == 0;
}

bool GlimtString::lessThan(const GlimtString& other) const
{
    if (&other == this || !other.m_buffer)
        return false;
    // Here a missing buffer sorts like empty text, unlike in equals.
    if (!m_buffer)
        return other.m_buffer[0] != 0;
    return std::strcmp(m_buffer, other.m_buffer) < 0;
}

// Bytes of a multi-byte UTF-8 sequence are always escaped, so C3 A9 gives "%C3%A9". Single bytes
// are escaped only when strict, and then letters, digits, '-' and '.' stay.
char* GlimtString::percentEncodedCopy(bool strict) const
{
    if (m_length == 0)
        return nullptr;
    GlimtString encoded;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(m_buffer);
    while (*p) {
        int sequenceLength = utf8SequenceLength(*p);
        if (sequenceLength == 1) {
            if (!strict || isAsciiAlphanumeric(*p) || *p == '-' || *p == '.')
                encoded.appendChar(static_cast<char>(*p));
            else {
                encoded.appendChar('%');
                encoded.appendHexByte(*p);
            }
            ++p;
            continue;
        }
        for (int i = 0; i < sequenceLength; ++i, ++p) {
            // A sequence cut off by the end of the text stops here, before p can pass the NUL; the
            // bytes already escaped are kept.
            if (!*p)
                return stringDuplicate(encoded.text());
            encoded.appendChar('%');
            encoded.appendHexByte(*p);
        }
    }
    return stringDuplicate(encoded.text());
}

} // namespace foundation
