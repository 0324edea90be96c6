/*
 * Looks up strings in the sfnt name table and hands family names to a client visitor as UTF-16.
 * The header check proves that all records lie inside the window, and each string is range-checked
 * just before its pointer is given out. Those pointers lead into the TableWindow, so the two sfnt
 * functions release it only after the last use. Family names go out in a fixed order, with
 * FamilyWalk carrying what was already delivered. A separate check matches the Macintosh version
 * string against two patterns and keeps its answer in the font.
 */
#include "text/fonts/engine/NameTable.h"

#include <cstring>

namespace fontengine {

namespace {

// Big-endian and unchecked: the caller must already know that both bytes are in range.
uint32_t read16(const uint8_t* p) { return uint32_t((p[0] << 8) | p[1]); }

// Mac OS Roman from 0x80, with this engine's two differences: 0xBD is the Ohm sign and 0xF0 a
// private-use code point.
const uint16_t macRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x2126, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xE0F0, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// State shared by the steps of sfntEnumerateFamilyNames. preferred holds platform, encoding and
// language of the name tried first, so the full walk can pass over it; handedOut decides whether
// the Macintosh fallback is needed.
struct FamilyWalk {
    FamilyNameVisitor* visitor;
    EngineStatus* status;
    int32_t bold;
    int32_t italic;
    uint32_t handedOut;
    bool hasPreferred;
    uint32_t preferred[3];
};

// Returns 0 only when the visitor asks to stop. The text lives in this stack frame, so the visitor
// must copy what it wants to keep.
int32_t handOut(FamilyWalk& walk, const uint8_t* bytes, uint32_t length, bool macRoman)
{
    uint16_t buffer[512];
    uint32_t count = nameStringToUtf16(bytes, length, macRoman, buffer, 512);
    // The buffer was left unfilled, so the name is skipped and not counted, and the walk goes on.
    if (count > 512)
        return 1;
    ++walk.handedOut;
    int32_t result = walk.visitor->visit(walk.visitor, buffer, count, walk.bold, walk.italic);
    if (result == 0 || result == 1)
        return result;
    // An answer other than 0 or 1 is recorded as an error, but the enumeration continues.
    setFirstError(walk.status, 0x04FE0603);
    return 1;
}

const char* findText(const char* from, const char* end, const char* text)
{
    size_t length = std::strlen(text);
    for (const char* p = from; p + length <= end; ++p) {
        if (std::memcmp(p, text, length) == 0)
            return p;
    }
    return nullptr;
}

const char* findByte(const char* from, const char* end, char byte)
{
    for (const char* p = from; p < end; ++p) {
        if (*p == byte)
            return p;
    }
    return nullptr;
}

bool startsWith(const char* at, const char* end, const char* text)
{
    size_t length = std::strlen(text);
    return at && at + length <= end && std::memcmp(at, text, length) == 0;
}

// The version string of a font built by one version of a font-building tool (form A).
bool isFormA(const char* text, const char* end)
{
    // The length test comes first so that text[3] can be read.
    if (end - text < 4 || !startsWith(text, end, "OTF") || text[3] == ';')
        return false;
    const char* first = findByte(text + 4, end, ';');
    if (!first || !startsWith(first + 1, end, "PS") || first + 3 >= end || first[3] == ';')
        return false;
    const char* second = findByte(first + 4, end, ';');
    if (!second || !startsWith(second + 1, end, "Core 1.0.") || second + 11 >= end)
        return false;
    // For "OTF 1.0;PS 2.0;Core 1.0.29", second is the last semicolon, second[10] is '2' and
    // second[11] is '9', so the string matches; "Core 1.0.41" would fail on the '4'.
    return (second[10] == '2' || second[10] == '3') && second[11] >= '0' && second[11] <= '9';
}

// Looks only at the first semicolon after the first "Core"; the library name must follow it
// directly.
bool isFormB(const char* text, const char* end)
{
    const char* core = findText(text, end, "Core");
    if (!core || core + 4 >= end)
        return false;
    const char* separator = findByte(core + 4, end, ';');
    // The name takes separator + 1 to separator + 11, so at least one more character has to come
    // after it.
    return separator && startsWith(separator + 1, end, "toferam.lib") && separator + 12 < end;
}

} // namespace

// Accepts a table only if its 6-byte header and all 12-byte records fit: 20 records need 246
// bytes. The string storage is not covered by this check.
bool nameTableHeader(EngineStatus* status, const TableWindow& window, NameTableHeader* header)
{
    if (window.pointer && window.length > 5) {
        header->count = read16(window.pointer + 2);
        header->storageOffset = read16(window.pointer + 4);
        header->records = window.pointer + 6;
        if (window.length >= 12 * uint64_t(header->count) + 6)
            return true;
    }
    setFirstError(status, 0x00594D07);
    return false;
}

// Returns the first matching record's bytes, which point into the window and die with it. Null
// with a clear status means the name is absent; length is written only on success.
const uint8_t* nameTableFind(const TableWindow& window, EngineStatus* status, uint32_t platform, uint32_t encoding,
    uint32_t language, uint32_t nameId, uint32_t* length)
{
    if (*status)
        return nullptr;
    NameTableHeader header;
    if (!nameTableHeader(status, window, &header) || header.count == 0)
        return nullptr;
    for (uint32_t i = 0; i < header.count; ++i) {
        const uint8_t* record = header.records + 12 * i;
        if (read16(record) != platform || read16(record + 2) != encoding || read16(record + 4) != language || read16(record + 6) != nameId)
            continue;
        uint32_t stringLength = read16(record + 8);
        // The sum is 64-bit, so large offsets cannot wrap past the range check.
        uint64_t start = uint64_t(header.storageOffset) + read16(record + 10);
        if (start + stringLength > window.length) {
            *status = 7;
            return nullptr;
        }
        *length = stringLength;
        return window.pointer + start;
    }
    return nullptr;
}

// Returns 0 only if the callback returned 0; a malformed table gives 1 with an error in status. A
// filter of 0xFFFF visits every name id.
int32_t nameTableForEach(EngineStatus* status, const TableWindow& window, uint32_t nameIdFilter, NameRecordVisit visit, void* user)
{
    NameTableHeader header;
    if (!nameTableHeader(status, window, &header) || header.count == 0)
        return 1;
    for (uint32_t i = 0; i < header.count; ++i) {
        const uint8_t* record = header.records + 12 * i;
        uint32_t nameId = read16(record + 6);
        // Filtering comes before the range check, so a bad string under an unwanted id does not
        // end the walk.
        if (nameIdFilter != 0xFFFF && nameId != nameIdFilter)
            continue;
        uint32_t stringLength = read16(record + 8);
        uint64_t start = uint64_t(header.storageOffset) + read16(record + 10);
        if (start + stringLength > window.length) {
            setFirstError(status, 0x008A4D07);
            return 1;
        }
        if (!visit(read16(record), read16(record + 2), read16(record + 4), nameId, window.pointer + start, stringLength, user))
            return 0;
    }
    return 1;
}

// Returns the units the text needs and writes nothing if that exceeds capacity, so callers must
// compare the two. UTF-16 input of 7 bytes gives 3 units; the odd byte is dropped.
uint32_t nameStringToUtf16(const uint8_t* bytes, uint32_t length, bool macRoman, uint16_t* out, uint32_t capacity)
{
    if (!macRoman) {
        uint32_t count = length / 2;
        if (count <= capacity && length >= 2) {
            for (uint32_t i = 0; i < count; ++i)
                out[i] = uint16_t(read16(bytes + 2 * i));
        }
        return count;
    }
    if (length >= 1 && length <= capacity) {
        for (uint32_t i = 0; i < length; ++i)
            out[i] = bytes[i] < 0x80 ? bytes[i] : macRomanHigh[bytes[i] - 0x80];
    }
    return length;
}

// Tries the Windows US English name first, then the other Windows names, then Macintosh Roman if
// none was delivered. Returns 0 only when the visitor stopped the enumeration.
int32_t sfntEnumerateFamilyNames(EngineStatus* status, SfntFont* font, FamilyNameVisitor* visitor)
{
    if (!font->nameStream)
        return 1;
    TableWindow window;
    font->nameStream->getBytes(status, window);
    if (*status) {
        font->nameStream->releaseBytes(window);
        return 1;
    }
    FamilyWalk walk { visitor, status, int32_t(font->macStyle & 1), int32_t((font->macStyle >> 1) & 1), 0, false, { 0, 0, 0 } };
    int32_t result = 1;
    for (uint32_t encoding : { 1u, 0u }) {
        uint32_t length = 0;
        const uint8_t* bytes = nameTableFind(window, status, 3, encoding, 0x409, 1, &length);
        if (!bytes)
            continue;
        // Set before the visit, so a name too long to deliver is not tried again in the full walk.
        walk.hasPreferred = true;
        walk.preferred[0] = 3;
        walk.preferred[1] = encoding;
        walk.preferred[2] = 0x409;
        if (handOut(walk, bytes, length, false) == 0) {
            font->nameStream->releaseBytes(window);
            return 0;
        }
        break;
    }
    result = nameTableForEach(status, window, 1, [](uint32_t platform, uint32_t encoding, uint32_t language, uint32_t, const uint8_t* bytes, uint32_t length, void* user) -> int32_t {
        auto& walk = *static_cast<FamilyWalk*>(user);
        if (platform != 3 || encoding > 1)
            return 1;
        if (walk.hasPreferred && walk.preferred[0] == platform && walk.preferred[1] == encoding && walk.preferred[2] == language)
            return 1;
        return handOut(walk, bytes, length, false);
    }, &walk);
    // An error during the walk leaves status set, and nameTableFind then finds nothing here.
    if (result == 1 && walk.handedOut == 0) {
        uint32_t length = 0;
        const uint8_t* bytes = nameTableFind(window, status, 1, 0, 0, 1, &length);
        if (bytes)
            result = handOut(walk, bytes, length, true);
    }
    font->nameStream->releaseBytes(window);
    return result;
}

// Any cached value other than 0 or 1 means the check has not run. Failures, such as a missing name
// or a failed allocation, are cached as 0 too and not retried.
int32_t sfntNameCheck(SfntFont* font)
{
    if (font->nameCheck == 0 || font->nameCheck == 1)
        return font->nameCheck;
    int32_t answer = 0;
    if (font->nameStream) {
        EngineStatus status = 0;
        TableWindow window;
        font->nameStream->getBytes(&status, window);
        uint32_t length = 0;
        const uint8_t* version = status ? nullptr : nameTableFind(window, &status, 1, 0, 0, 5, &length);
        if (version && length >= 16) {
            auto* text = static_cast<char*>(font->allocator->alloc(font->allocator, size_t(length) + 1));
            if (text) {
                std::memcpy(text, version, length);
                text[length] = 0;
                // The end excludes the added terminator, so the pattern checks stay within the
                // string's own bytes.
                const char* end = text + length;
                answer = (isFormA(text, end) || isFormB(text, end)) ? 1 : 0;
                font->allocator->free(font->allocator, text);
            }
        }
        font->nameStream->releaseBytes(window);
    }
    font->nameCheck = answer;
    return answer;
}

} // namespace fontengine
