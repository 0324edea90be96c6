/*
 * Decodes and encodes UTF-8 and UTF-16, recognizes byte-order marks, and compares or case-folds
 * UTF-16 text. utf8ToUTF16 and utf16ToUTF8 do the core work on buffers of the caller;
 * utf8ToNewUTF16 and utf16ToNewUTF8 allocate a block, run them and terminate the result.
 * convertToUTF8 picks the route for an encoding number, such as one from detectTextEncoding, and
 * sends 8-bit text on to platformToUTF8. No state is kept between calls.
 */
#include "foundation/text/TextEncoding.h"

#include "foundation/text/PlatformText.h"
#include "foundation/text/TextUtils.h"
#include "foundation/text/UnicodeCase.h"
#include "foundation/text/internal/TextSupport.h"
#include "gc/SystemAlloc.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace foundation {

using grumel::systemAlloc;
using grumel::systemFree;
using textsupport::allocArray;
using textsupport::isHighSurrogate;
using textsupport::isLowSurrogate;

namespace {

// What decoding subtracts from the accumulated bits of a sequence of 1 to 6 bytes: the marker bits of the
// lead and continuation bytes.
constexpr uint32_t s_utf8Offsets[6] = { 0x00000000, 0x00003080, 0x000E2080, 0x03C82080, 0xFA082080, 0x82082080 };
// Indexed by the byte count of the character, 1 to 4. ASCII needs no mark, and entry 0 is not
// reached.
constexpr uint8_t s_utf8FirstByteMarks[5] = { 0x00, 0x00, 0xC0, 0xE0, 0xF0 };
constexpr uint16_t kReplacementCharacter = 0xFFFD;

uint16_t swapUnit(uint16_t u)
{
    return static_cast<uint16_t>((u >> 8) | (u << 8));
}

// Looks at one unit alone, so each half of a surrogate pair counts three bytes. D83D DE00 counts
// six but is encoded in four, which makes the total an upper bound.
int utf8LengthOfUnit(uint16_t u)
{
    return u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
}

char* newEmptyEncodedText()
{
    return static_cast<char*>(systemAlloc(1, grumel::kSystemAllocZero));
}

} // namespace

int utf8SequenceLength(uint8_t lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    if (lead < 0xFC)
        return 5;
    return 6;
}

int32_t utf16Length(const uint16_t* units)
{
    size_t length = 0;
    while (units[length])
        ++length;
    if (length >= 0x80000000u)
        textsupport::abortTooLargeRequest();
    return static_cast<int32_t>(length);
}

// The terminator is copied too, so destination needs room for the length plus one unit. The two
// texts must not overlap, as memcpy is used.
uint16_t* utf16Copy(uint16_t* destination, const uint16_t* source)
{
    std::memcpy(destination, source, (size_t(utf16Length(source)) + 1) * sizeof(uint16_t));
    return destination;
}

bool isUTF16CodePage(int codePage)
{
    return codePage == kCodePageUTF16LittleEndian || codePage == kCodePageUTF16BigEndian;
}

uint16_t* copyUTF16ForCodePage(const uint16_t* units, int codePage)
{
    int32_t length = utf16Length(units);
    uint16_t* copy = allocArray<uint16_t>(uint64_t(length) + 1);
    // Swapping is its own inverse, so this serves both directions. The loop stops before the
    // terminator, which depends on allocArray handing out zero-filled memory.
    for (int32_t i = 0; i < length; ++i)
        copy[i] = codePage == kCodePageUTF16BigEndian ? swapUnit(units[i]) : units[i];
    return copy;
}

int encodeUTF8Char(uint16_t unit, uint16_t nextUnit, char* out, const char* end)
{
    uint32_t c = unit;
    // D83D followed by DE00 gives 0xF400 + 0x200 + 0x10000 = 0x1F600. A high surrogate without a
    // low one after it becomes U+FFFD.
    if (isHighSurrogate(c))
        c = isLowSurrogate(nextUnit) ? ((c - 0xD800) << 10) + (nextUnit - 0xDC00) + 0x10000 : kReplacementCharacter;
    int length = c < 0x80 ? 1 : (c < 0x800 ? 2 : (c < 0x10000 ? 3 : 4));
    if (end - out < length)
        return 0;
    // Filled from the last byte towards the first, six bits at a time. 0x20AC writes AC, then 82,
    // and leaves 2, which joins the mark 0xE0 as E2.
    for (int i = length - 1; i > 0; --i) {
        out[i] = static_cast<char>((c & 0x3F) | 0x80);
        c >>= 6;
    }
    out[0] = static_cast<char>(c | s_utf8FirstByteMarks[length]);
    return length;
}

int utf16ToUTF8(const uint16_t* units, int count, char* out, int size)
{
    if (!units || count <= 0)
        return 0;
    int written = 0;
    if (!out) {
        for (int i = 0; i < count; ++i)
            written += utf8LengthOfUnit(units[i]);
        return written;
    }
    const char* end = out + size;
    for (int i = 0; i < count; ++i) {
        uint16_t next = i + 1 < count ? units[i + 1] : 0;
        int length = encodeUTF8Char(units[i], next, out + written, end);
        if (!length) {
            if (size > 0)
                out[0] = 0;
            return 0;
        }
        // Four bytes come from a surrogate pair alone, so the low half is already used and must
        // not be encoded again.
        if (length == 4)
            ++i;
        written += length;
    }
    return written;
}

int utf8ToUTF16(const char* text, int count, uint16_t* out, int size)
{
    if (!text || count <= 0)
        return 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* end = p + count;
    int written = 0;
    while (p < end) {
        if (out && *p < 0x80) {
            // A run of ASCII bytes, copied without the general decoding.
            uint16_t* o = out + written;
            // The run is limited by the input left and by the room left in out. An ASCII byte
            // still waiting after it therefore means that the text does not fit.
            const uint8_t* runEnd = p + std::min<ptrdiff_t>(end - p, size - written);
            while (p < runEnd && *p < 0x80)
                *o++ = *p++;
            written = static_cast<int>(o - out);
            if (p < end && *p < 0x80) {
                out[0] = 0;
                return 0;
            }
            continue;
        }
        int length = utf8SequenceLength(*p);
        // The lead may announce more bytes than remain, so this is tested before they are read.
        // Counting then gives 0 for the whole text, while decoding with room for two or more units
        // keeps what it has written.
        if (end - p < length) {
            if (!out)
                return 0;
            if (size < 2) {
                if (size > 0)
                    out[0] = 0;
                return 0;
            }
            if (written < size)
                out[written++] = 0;
            return written;
        }
        uint32_t c = 0;
        // Marker bits are added in with the data and removed by one subtraction: C3 A9 gives
        // 0x3169, and less 0x3080 that is 0xE9. The arithmetic is unsigned, so a malformed
        // sequence such as C0 00 wraps to a huge value and ends as U+FFFD.
        for (int i = 0; i < length; ++i)
            c = (c << 6) + *p++;
        c -= s_utf8Offsets[length - 1];
        int needed = (c >= 0x10000 && c <= 0x10FFFF) ? 2 : 1;
        if (!out) {
            written += needed;
            continue;
        }
        if (written + needed > size) {
            if (size > 0)
                out[0] = 0;
            return 0;
        }
        if (needed == 2) {
            // U+1F600 leaves 0xF600, whose upper ten bits give D83D and whose lower ten give DE00.
            c -= 0x10000;
            out[written++] = static_cast<uint16_t>(0xD800 + (c >> 10));
            out[written++] = static_cast<uint16_t>(0xDC00 + (c & 0x3FF));
        } else if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF))
            out[written++] = kReplacementCharacter;
        else
            out[written++] = static_cast<uint16_t>(c);
    }
    return written;
}

uint16_t* utf8ToNewUTF16(const char* text)
{
    size_t byteCount = std::strlen(text);
    if (byteCount >= 0x7FFFFFFF)
        textsupport::abortTooLargeRequest();
    // One unit per byte is enough, since a sequence that gives two units has at least three bytes.
    // The extra unit is for the terminator.
    int capacity = static_cast<int>(byteCount) + 1;
    uint16_t* units = allocArray<uint16_t>(uint64_t(capacity));
    int count = 0;
    // A byte below 0xC0 is a sequence of its own with the value of its unit, so this gives what
    // utf8ToUTF16 would.
    while (text[count] && static_cast<uint8_t>(text[count]) < 0xC0) {
        units[count] = static_cast<uint8_t>(text[count]);
        ++count;
    }
    if (text[count])
        count += utf8ToUTF16(text + count, static_cast<int>(byteCount) - count, units + count, capacity - count);
    if (count == 0 && byteCount > 0) {
        systemFree(units);
        return nullptr;
    }
    units[count] = 0;
    // A block with 129 or more unused units is exchanged for an exact one. 200 three-byte
    // characters get a capacity of 601, use 201 units and are therefore copied.
    if (capacity - (count + 1) >= 129) {
        uint16_t* exact = allocArray<uint16_t>(uint64_t(count) + 1);
        std::memcpy(exact, units, (size_t(count) + 1) * sizeof(uint16_t));
        systemFree(units);
        return exact;
    }
    return units;
}

char* utf16ToNewUTF8(const uint16_t* units, bool bigEndian)
{
    if (!units || !units[0])
        return newEmptyEncodedText();
    // The copy for code page 1201 turns big-endian units into the machine's order. It is read
    // twice, to size the block and to encode, and freed after that.
    uint16_t* swapped = bigEndian ? copyUTF16ForCodePage(units, kCodePageUTF16BigEndian) : nullptr;
    const uint16_t* source = swapped ? swapped : units;
    int32_t count = utf16Length(source);
    int64_t size = int64_t(utf16ToUTF8(source, count, nullptr, 0)) + 1;
    if (size > 0x7FFFFFFF)
        textsupport::abortTooLargeRequest();
    char* text = allocArray<char>(uint64_t(size));
    int written = utf16ToUTF8(source, count, text, static_cast<int>(size));
    text[written] = 0;
    if (swapped)
        systemFree(swapped);
    return text;
}

int detectTextEncoding(const char* bytes)
{
    // Two non-zero bytes at the start mean that the third can be read, as it is at worst the
    // terminator.
    if (!bytes || !bytes[0] || !bytes[1])
        return kTextSystem;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes);
    if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return kTextUTF8;
    if (b[0] == 0xFE && b[1] == 0xFF)
        return kTextUTF16BigEndian;
    if (b[0] == 0xFF && b[1] == 0xFE)
        return kTextUTF16LittleEndian;
    return kTextSystem;
}

char* convertToUTF8(const char* bytes, int encoding, bool forceLatin1)
{
    if (!bytes || !bytes[0]) {
        // A UTF-16 text may begin with a zero byte; only a zero unit makes it empty.
        if (!bytes || (encoding != kTextUTF16BigEndian && encoding != kTextUTF16LittleEndian) || !bytes[1])
            return newEmptyEncodedText();
    }
    switch (encoding) {
    case kTextUTF8:
        return stringDuplicate(bytes);
    case kTextUTF16BigEndian:
    case kTextUTF16LittleEndian: {
        // Swapping happens in the conversion, which takes big-endian units as swapped little-endian ones.
        uint16_t* units = textsupport::unitsFromBytes(bytes, false);
        char* text = utf16ToNewUTF8(units, encoding == kTextUTF16BigEndian);
        systemFree(units);
        return text;
    }
    case kTextWindows1252:
    case kTextMacRoman:
    case kTextWindowsLatin1:
    case kTextSystem:
        return platformToUTF8(bytes, encoding, forceLatin1);
    default:
        return newEmptyEncodedText();
    }
}

// Non-ASCII bytes are converted only for a version above 5 with toCodePage set; otherwise the copy
// keeps them unchanged. kTextSystem with forceLatin1 leads to Windows-1252, so byte 0xE9 becomes
// C3 A9.
char* movieTextToUTF8(const char* text, int version, bool toCodePage)
{
    if (!text)
        return newEmptyEncodedText();
    if (isAsciiText(text) || version <= 5 || !toCodePage)
        return stringDuplicate(text);
    char* converted = convertToUTF8(text, kTextSystem, true);
    return converted ? converted : newEmptyEncodedText();
}

// Null counts as ASCII, so a caller that goes on to use the text has to handle null itself.
bool isAsciiText(const char* text)
{
    for (const char* p = text; p && *p; ++p) {
        if (static_cast<uint8_t>(*p) & 0x80)
            return false;
    }
    return true;
}

int utf16Compare(const uint16_t* a, const uint16_t* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return int(*a) - int(*b);
}

// The test for a zero unit ends the loop at a common terminator, so n may be larger than both
// texts.
int utf16CompareN(const uint16_t* a, const uint16_t* b, int n)
{
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i] || !a[i])
            return int(a[i]) - int(b[i]);
    }
    return 0;
}

int utf16CompareNoCaseN(const uint16_t* a, const uint16_t* b, int n)
{
    for (int i = 0; i < n; ++i) {
        int ua = unicodeToLowerCase(a[i]);
        int ub = unicodeToLowerCase(b[i]);
        if (ua != ub || !ua)
            return ua - ub;
    }
    return 0;
}

void utf16ToUpperInPlace(uint16_t* units)
{
    for (; *units; ++units)
        *units = unicodeToUpperCase(*units);
}

void utf16ToLowerInPlace(uint16_t* units)
{
    for (; *units; ++units)
        *units = unicodeToLowerCase(*units);
}

} // namespace foundation
