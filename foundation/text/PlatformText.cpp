/*
 * Converts text between Unicode and 8-bit code pages. Windows-1252 is handled here with one table
 * of 32 characters, while other 8-bit code pages go through the platform's converter by way of
 * fromUTF16 and toUTF16. UTF-8 is first widened to UTF-16 for the system encoding, but goes
 * straight to Windows-1252 by comparing bytes. utf8ToPlatform and systemToUTF8 answer null, empty
 * and ASCII text before they convert. A failed conversion ends in empty text or, in the two
 * code-page functions, in a UTF-8 conversion.
 */
#include "foundation/text/PlatformText.h"

#include "foundation/text/TextEncoding.h"
#include "foundation/text/TextUtils.h"
#include "foundation/text/internal/TextSupport.h"
#include "gc/SystemAlloc.h"
#include "platform/CodePages.h"

#include <cstring>
#include <string>

namespace foundation {

using grumel::systemAlloc;
using grumel::systemFree;
using textsupport::allocArray;
using textsupport::isHighSurrogate;
using textsupport::isLowSurrogate;

namespace {

// The characters that Windows-1252 assigns to the bytes 0x80 to 0x9F. The five bytes it leaves undefined
// stand for the code points of the same value, so that every byte survives a round trip.
constexpr uint16_t s_windows1252High[32] = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

// The UTF-8 form of each of those characters: a length, then up to three bytes.
struct UTF8Form {
    uint8_t length;
    uint8_t bytes[3];
};

// Two or three bytes suffice, as the table holds no value below 0x80: 0x0152 gives C5 92, and
// 0x20AC gives E2 82 AC.
constexpr UTF8Form utf8FormOf(uint16_t c)
{
    if (c < 0x800)
        return { 2, { uint8_t(0xC0 | (c >> 6)), uint8_t(0x80 | (c & 0x3F)), 0 } };
    return { 3, { uint8_t(0xE0 | (c >> 12)), uint8_t(0x80 | ((c >> 6) & 0x3F)), uint8_t(0x80 | (c & 0x3F)) } };
}

struct Windows1252Forms {
    UTF8Form forms[32];
    constexpr Windows1252Forms()
        : forms {}
    {
        for (int i = 0; i < 32; ++i)
            forms[i] = utf8FormOf(s_windows1252High[i]);
    }
};

constexpr Windows1252Forms s_windows1252Forms;

uint16_t windows1252ToUnicode(uint8_t byte)
{
    return (byte >= 0x80 && byte < 0xA0) ? s_windows1252High[byte - 0x80] : byte;
}

// The byte of a character in Windows-1252, or 0 when it has none.
uint8_t unicodeToWindows1252(uint16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<uint8_t>(c);
    // Reached for 0x80 to 0x9F and for values above 0xFF: 0x2122 is found at index 25 and gives
    // 0x99.
    for (int i = 0; i < 32; ++i) {
        if (s_windows1252High[i] == c)
            return static_cast<uint8_t>(0x80 + i);
    }
    // The NUL character gives 0 as well, so the caller has to look at the character to tell the
    // two apart.
    return 0;
}

char* newText(const std::string& text)
{
    return stringDuplicateN(text.data(), text.size());
}

uint16_t* newUnits(const std::u16string& units)
{
    // The copy leaves the extra unit as allocArray delivered it, so the terminator depends on that
    // memory being zero-filled.
    uint16_t* copy = allocArray<uint16_t>(uint64_t(units.size()) + 1);
    std::memcpy(copy, units.data(), units.size() * sizeof(uint16_t));
    return copy;
}

// False when a character has no byte in Windows-1252; it is then written as "?".
bool windows1252FromUTF16(const uint16_t* units, size_t count, std::string& out)
{
    out.clear();
    bool allMapped = true;
    for (size_t i = 0; i < count; ++i) {
        uint8_t byte = unicodeToWindows1252(units[i]);
        if (units[i] && !byte) {
            allMapped = false;
            byte = '?';
            // A surrogate pair is one character, so its low half is skipped and the pair yields
            // one "?" instead of two.
            if (isHighSurrogate(units[i]) && i + 1 < count && isLowSurrogate(units[i + 1]))
                ++i;
        }
        out.push_back(static_cast<char>(byte));
    }
    return allMapped;
}

std::u16string windows1252ToUTF16(const char* bytes, size_t count)
{
    std::u16string out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(windows1252ToUnicode(static_cast<uint8_t>(bytes[i])));
    return out;
}

// Code pages without a converter are taken as the system encoding.
int convertibleCodePage(int codePage)
{
    return platformHasCodePage(codePage) ? codePage : kCodePageMacRoman;
}

// For Windows-1252 the output is complete in both modes; unmappable only decides whether a "?" in
// it counts as failure.
bool fromUTF16(const uint16_t* units, size_t count, int codePage, std::string& out, UnmappableCharacters unmappable)
{
    if (codePage == kCodePageWindows1252)
        return windows1252FromUTF16(units, count, out) || unmappable == UnmappableCharacters::Replace;
    return platformCodePageFromUTF16(units, count, convertibleCodePage(codePage), out, unmappable);
}

bool toUTF16(const char* bytes, size_t count, int codePage, std::u16string& out)
{
    if (codePage == kCodePageWindows1252) {
        out = windows1252ToUTF16(bytes, count);
        return true;
    }
    return platformCodePageToUTF16(bytes, count, convertibleCodePage(codePage), out);
}

char* newEmptyText()
{
    return static_cast<char*>(systemAlloc(1, grumel::kSystemAllocZero));
}

// The built-in conversion from UTF-8 to Windows-1252: one byte per character, "?" for a character outside
// the code page. Never reads past the terminator, even when the last sequence is cut short.
char* utf8ToWindows1252(const char* text)
{
    size_t length = std::strlen(text);
    // Each round of the loop consumes at least one byte and writes one, so the output cannot
    // outgrow the input.
    char* out = allocArray<char>(uint64_t(length) + 1);
    size_t written = 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    while (*p) {
        uint8_t lead = *p;
        if (lead < 0xC1) {
            out[written++] = static_cast<char>(lead);
            ++p;
            continue;
        }
        if (lead <= 0xC3) {
            if (!p[1]) {
                out[written++] = '?';
                break;
            }
            // Characters up to 0xFF are written as the byte of the same value. The cast keeps the
            // low eight bits and so drops the lead's marker: C3 A9 gives 0x30E9, then 0xE9.
            out[written++] = static_cast<char>((lead << 6) | (p[1] & 0x3F));
            p += 2;
            continue;
        }
        // The table characters still possible here have the lead bytes C5, C6, CB or E2. E2 82 AC
        // matches index 0 and gives 0x80.
        int match = -1;
        for (int i = 0; i < 32 && match < 0; ++i) {
            const UTF8Form& form = s_windows1252Forms.forms[i];
            if (std::memcmp(p, form.bytes, form.length) == 0)
                match = i;
        }
        if (match >= 0) {
            out[written++] = static_cast<char>(0x80 + match);
            p += s_windows1252Forms.forms[match].length;
            continue;
        }
        out[written++] = '?';
        // Passes over the whole sequence, so that one character gives one "?". The lead may
        // announce more bytes than are left, hence the test for the terminator.
        for (int skip = utf8SequenceLength(lead); skip > 0 && *p; --skip)
            ++p;
    }
    out[written] = 0;
    return out;
}

} // namespace

// units must not be null, since both paths measure its length. For 1200 and 1201 the result holds
// 16-bit units behind a char pointer, so it can contain zero bytes and must not be measured with
// strlen.
char* codePageFromUTF16(const uint16_t* units, int codePage)
{
    if (isUTF16CodePage(codePage))
        return reinterpret_cast<char*>(copyUTF16ForCodePage(units, codePage));
    std::string converted;
    // An empty result is treated like a failed conversion, and the text is then encoded as UTF-8.
    if (fromUTF16(units, size_t(utf16Length(units)), codePage, converted, UnmappableCharacters::Replace)
        && !converted.empty())
        return newText(converted);
    return utf16ToNewUTF8(units, false);
}

uint16_t* codePageToUTF16(const char* bytes, int codePage)
{
    if (isUTF16CodePage(codePage))
        return textsupport::unitsFromBytes(bytes, codePage == kCodePageUTF16BigEndian);
    std::u16string converted;
    if (!toUTF16(bytes, std::strlen(bytes), codePage, converted))
        return utf8ToNewUTF16(bytes);
    return newUnits(converted);
}

int systemCodePage(const CharacterSetHandler*)
{
    // The system encoding is Mac Roman, which the handler's table names "macintosh": either way 10000.
    return kCodePageMacRoman;
}

char* utf8ToPlatformImpl(const char* text, int type, bool forceLatin1)
{
    if (!text)
        return newEmptyText();
    if (forceLatin1 || type == kTextWindows1252 || type == kTextWindowsLatin1)
        return utf8ToWindows1252(text);
    uint16_t* units = utf8ToNewUTF16(text);
    if (!units)
        return newEmptyText();
    std::string converted;
    // With Fail, one character without a Mac Roman form rejects the whole text. The result lies in
    // converted, so units can be freed before it is used.
    bool allMapped
        = fromUTF16(units, size_t(utf16Length(units)), kCodePageMacRoman, converted, UnmappableCharacters::Fail);
    systemFree(units);
    return allMapped ? newText(converted) : newEmptyText();
}

char* utf8ToPlatform(const char* text, bool forceLatin1)
{
    if (!text || !*text)
        return newEmptyText();
    if (isAsciiText(text))
        return stringDuplicate(text);
    return utf8ToPlatformImpl(text, kTextSystem, forceLatin1);
}

char* platformToUTF8(const char* text, int type, bool forceLatin1)
{
    if (!text || !*text)
        return newEmptyText();
    switch (type) {
    case kTextWindows1252: {
        size_t length = std::strlen(text);
        // Three bytes per input byte is the worst case: 0x80 becomes E2 82 AC, while 0xE9 needs
        // two. With that room encodeUTF8Char does not run out of space.
        char* out = allocArray<char>(uint64_t(length) * 3 + 1);
        char* end = out + length * 3;
        int written = 0;
        for (size_t i = 0; i < length; ++i)
            written += encodeUTF8Char(windows1252ToUnicode(static_cast<uint8_t>(text[i])), 0, out + written, end);
        char* trimmed = stringDuplicateN(out, size_t(written));
        systemFree(out);
        return trimmed;
    }
    // forceLatin1 is dropped for these types: kTextWindowsLatin1 selects Windows-1252 by itself,
    // and Mac Roman text must not be read as Windows-1252.
    case kTextMacRoman:
    case kTextWindowsLatin1:
        return systemToUTF8(text, type, false);
    case kTextSystem:
        return systemToUTF8(text, type, forceLatin1);
    default:
        return newEmptyText();
    }
}

char* systemToUTF8(const char* text, int type, bool forceLatin1)
{
    if (!text || !*text)
        return newEmptyText();
    if (isAsciiText(text))
        return stringDuplicate(text);
    bool latin1 = forceLatin1 || type == kTextWindows1252 || type == kTextWindowsLatin1;
    std::u16string units;
    if (!toUTF16(text, std::strlen(text), latin1 ? kCodePageWindows1252 : kCodePageMacRoman, units))
        return newEmptyText();
    // A unit takes at most three bytes, and a surrogate pair four for its two units, so the text
    // and its terminator fit. The sum is made in 64 bits and then limited, because utf16ToUTF8
    // takes an int.
    int64_t size = int64_t(units.size()) * 3 + 2;
    if (size > 0x7FFFFFFF)
        textsupport::abortTooLargeRequest();
    char* out = allocArray<char>(uint64_t(size));
    int written = utf16ToUTF8(reinterpret_cast<const uint16_t*>(units.data()), int(units.size()), out, int(size));
    out[written] = 0;
    return out;
}

} // namespace foundation
