/*
 * Converts text between UTF-8 and UTF-16 and codes single UTF-8 sequences. utf16ToUtf8 joins
 * surrogate pairs and writes through utf8EncodeCodePoint; utf8ToUtf16 copies runs found by
 * asciiRunLength and hands each other sequence to scanUtf8Sequence. Both return the length
 * written, or -1 on failure, and with a null output they only count, so a caller can measure first
 * and allocate after. utf8DecodeSequence stands apart from these, with its own rules for long
 * forms.
 */
#include "vm/core/UnicodeUtils.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pondrak {

namespace {

bool isContinuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

constexpr uint32_t kReplacementCharacter = 0xFFFD;
constexpr uint32_t kLastCodePoint = 0x10FFFF;

} // namespace

// Returns the bytes used, or 0 with codePoint untouched. ASCII also gives 0, so the caller must
// handle it first. With longForms set, values above 0x10FFFF come through.
int utf8DecodeSequence(const uint8_t* bytes, int n, uint32_t& codePoint, bool longForms)
{
    static const uint32_t minimumValue[] = { 0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000 };
    if (n <= 0)
        return 0;
    uint8_t lead = bytes[0];
    int length;
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        length = 2;
    else if (lead < 0xF0)
        length = 3;
    else if (!longForms)
        return 0;
    else if (lead < 0xF8)
        length = 4;
    else if (lead < 0xFC)
        length = 5;
    else if (lead < 0xFE)
        length = 6;
    else
        return 0;
    if (n < length)
        return 0;
    // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x01 for six.
    uint32_t value = lead & (0x7F >> length);
    for (int i = 1; i < length; i++) {
        if (!isContinuation(bytes[i]))
            return 0;
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    // Refuses overlong forms: C0 80 decodes to 0, below the two-byte minimum of 0x80.
    if (value < minimumValue[length])
        return 0;
    codePoint = value;
    return length;
}

// Writes up to six bytes without a bounds check, so the caller must provide the room. Returns 0
// when the top bit is set.
int utf8EncodeCodePoint(uint32_t codePoint, uint8_t* out)
{
    if (codePoint & 0x80000000u)
        return 0;
    if (codePoint < 0x80) {
        out[0] = uint8_t(codePoint);
        return 1;
    }
    int length = codePoint < 0x800 ? 2
        : codePoint < 0x10000      ? 3
        : codePoint < 0x200000     ? 4
        : codePoint < 0x4000000    ? 5
                                   : 6;
    static const uint8_t leadMarks[] = { 0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC };
    // Fills from the end, six bits at a time, leaving the lead's bits: 0x20AC gives AC, then 82,
    // then E2.
    for (int i = length - 1; i > 0; i--) {
        out[i] = uint8_t(0x80 | (codePoint & 0x3F));
        codePoint >>= 6;
    }
    out[0] = uint8_t(leadMarks[length] | codePoint);
    return length;
}

int32_t utf16ToUtf8(const char16_t* units, int32_t count, uint8_t* out, int32_t capacity)
{
    // 64-bit, because each unit can grow to three bytes and the sum may pass INT32_MAX before the
    // check below.
    int64_t written = 0;
    for (int32_t i = 0; i < count; i++) {
        uint32_t value = units[i];
        if (isHighSurrogate(value) && i + 1 < count && isLowSurrogate(units[i + 1])) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner
            // becomes U+FFFD instead.
            value = 0x10000 + ((value - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            i++;
        } else if (isHighSurrogate(value) || isLowSurrogate(value)) {
            value = kReplacementCharacter;
        }
        int length = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
        if (out) {
            if (written + length > capacity)
                return -1;
            utf8EncodeCodePoint(value, out + written);
        }
        written += length;
        if (written > INT32_MAX)
            return -1;
    }
    return int32_t(written);
}

// Needs at least one byte. An invalid result has length 1 and the lead as its value, so a lenient
// caller can emit that byte and move on.
Utf8Sequence scanUtf8Sequence(const uint8_t* bytes, int32_t n, bool strict)
{
    uint8_t lead = bytes[0];
    if (lead < 0x80)
        return { Utf8Sequence::Ascii, 1, lead };
    Utf8Sequence invalid { Utf8Sequence::Invalid, 1, lead };
    if (lead < 0xC0)
        return invalid;
    if (lead < 0xE0) {
        if (n < 2 || !isContinuation(bytes[1]))
            return invalid;
        uint32_t value = ((lead & 0x1F) << 6) | (bytes[1] & 0x3F);
        if (value < 0x80)
            return invalid;
        // U+00FF needs 16-bit storage: its upper case lies outside Latin-1.
        return { value < 0xFF ? Utf8Sequence::Narrow : Utf8Sequence::Wide, 2, value };
    }
    if (lead < 0xF0) {
        if (n < 3 || !isContinuation(bytes[1]) || !isContinuation(bytes[2]))
            return invalid;
        // E0 followed by a byte below A0 would encode a value under 0x800, which fits in two
        // bytes.
        if (lead == 0xE0 && bytes[1] < 0xA0)
            return invalid;
        uint32_t value = ((lead & 0x0F) << 12) | ((bytes[1] & 0x3F) << 6) | (bytes[2] & 0x3F);
        return { Utf8Sequence::Wide, 3, value };
    }
    // Without strict, leads F8 to FF go on as four-byte leads by their low three bits, so F9 reads
    // like F1.
    if (strict && lead >= 0xF8)
        return invalid;
    if (n < 4 || !isContinuation(bytes[1]) || !isContinuation(bytes[2]) || !isContinuation(bytes[3]))
        return invalid;
    // When these bits are all zero the value is below 0x10000 and the form is overlong.
    if ((lead & 0x07) == 0 && !(bytes[1] & 0x30))
        return invalid;
    uint32_t value = ((lead & 0x07) << 18) | ((bytes[1] & 0x3F) << 12) | ((bytes[2] & 0x3F) << 6) | (bytes[3] & 0x3F);
    if (value > kLastCodePoint)
        return invalid;
    return { Utf8Sequence::Supplementary, 4, value };
}

int32_t asciiRunLength(const uint8_t* bytes, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        // The mask has one bit per byte, taken from its top bit, so the lowest set bit is the
        // offset of the first non-ASCII byte.
        unsigned high = unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i))));
        if (high)
            return i + __builtin_ctz(high);
    }
#endif
    // Finishes the last 0 to 15 bytes, or does the whole scan without SSE2.
    while (i < n && bytes[i] < 0x80)
        ++i;
    return i;
}

int32_t utf8ToUtf16(const uint8_t* bytes, int32_t length, char16_t* out, int32_t capacity, bool strict)
{
    // Cannot overflow: no sequence yields more units than it has bytes.
    int32_t written = 0;
    auto put = [&](uint32_t unit) {
        if (out) {
            if (written >= capacity)
                return false;
            out[written] = char16_t(unit);
        }
        written++;
        return true;
    };
    for (int32_t i = 0; i < length;) {
        int32_t run = asciiRunLength(bytes + i, length - i);
        if (out && run > capacity - written)
            return -1;
        for (int32_t k = 0; out && k < run; ++k)
            out[written + k] = char16_t(bytes[i + k]);
        written += run;
        i += run;
        if (i >= length)
            break;
        // The run above stopped before the end, so at least one byte is left and it is not ASCII.
        Utf8Sequence sequence = scanUtf8Sequence(bytes + i, length - i, strict);
        if (sequence.kind == Utf8Sequence::Invalid && strict)
            return -1;
        if (sequence.kind == Utf8Sequence::Supplementary) {
            uint32_t value = sequence.value - 0x10000;
            // 0x1F600 less 0x10000 is 0xF600, which splits into D83D and DE00. If only the first
            // fits, it stays in the buffer and the call returns -1.
            if (!put(0xD800 + (value >> 10)) || !put(0xDC00 + (value & 0x3FF)))
                return -1;
        } else if (!put(sequence.value)) {
            return -1;
        }
        i += sequence.length;
    }
    return written;
}

} // namespace pondrak
