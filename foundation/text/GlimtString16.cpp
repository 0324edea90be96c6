/*
 * Builds, reads and compares 16-bit strings whose bodies get their unit memory from a
 * String16Host. GlimtString16 is a thin handle that forwards to a StringRep16, and appending swaps
 * in a new body instead of changing the old one, so other handles keep their text. A concatenated
 * body stays a chain through m_prefix until getBuffer flattens it, which is why code here reads
 * units through that call. The legacy flag, set for versions below 6, travels with each body and
 * decides how it compares, converts and answers out-of-range reads. StringBuffer16 is separate: it
 * owns one growable block and frees it itself.
 */
#include "foundation/text/GlimtString16.h"

#include "foundation/text/LegacyText.h"
#include "foundation/text/TextEncoding.h"
#include "foundation/text/TextUtils.h"
#include "foundation/text/internal/TextSupport.h"
#include "gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace foundation {

using grumel::systemFree;

namespace {

bool hasUnitAbove127(const uint16_t* units, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (units[i] >= 128)
            return true;
    }
    return false;
}

// The bound is tested before the unit is read, so an array without a NUL is fine when maxCount is
// its size. UINT32_MAX makes the NUL the practical end.
uint32_t unitsBefore(const uint16_t* units, uint32_t maxCount)
{
    uint32_t count = 0;
    while (count < maxCount && units[count])
        ++count;
    return count;
}

} // namespace

uint16_t* allocString16Buffer(String16Host* host, uint64_t n)
{
    // The largest n let through is 2147483647, which is the longest text create accepts
    // (0x7FFFFFFE units) plus its NUL.
    if (n > 0xFFFFFFFFull / sizeof(uint16_t))
        textsupport::abortTooLargeRequest();
    return host->allocateUnits(static_cast<size_t>(n));
}

StringRep16::StringRep16(String16Host* host, bool legacy)
    : m_legacyEncoding(legacy)
    , m_host(host)
{
}

// The unit buffer is not freed here: it came from the host, and a rope node may be sharing it.
StringRep16::~StringRep16()
{
    systemFree(m_numericValue);
    systemFree(m_utf8Cache);
}

StringRep16* StringRep16::allocate(String16Host* host, bool legacy)
{
    return new (host->allocateBody(sizeof(StringRep16))) StringRep16(host, legacy);
}

// Copies the units, so the caller keeps its array. A NUL inside the range ends the text: {'a',
// 'b', 0, 'c'} with maxCount 4 gives a body of length 2.
StringRep16* StringRep16::create(String16Host* host, const uint16_t* units, uint32_t maxCount, bool legacy)
{
    StringRep16* rep = allocate(host, legacy);
    uint32_t count = units ? unitsBefore(units, maxCount) : 0;
    if (count > 0x7FFFFFFE)
        textsupport::abortTooLargeRequest();
    rep->m_buffer = allocString16Buffer(host, uint64_t(count) + 1);
    if (count)
        std::memcpy(rep->m_buffer, units, count * sizeof(uint16_t));
    rep->m_buffer[count] = 0;
    rep->m_length = static_cast<int32_t>(count);
    return rep;
}

// Copies the range into a buffer of its own and passes on the encoding of rep. Nothing is checked
// here; GlimtString16::substring and regionEquals do that before calling.
StringRep16* StringRep16::StringRep16Substring(StringRep16* rep, int32_t index, int32_t count)
{
    const uint16_t* units = rep->getBuffer();
    StringRep16* substring = allocate(rep->m_host, rep->m_legacyEncoding);
    substring->m_buffer = allocString16Buffer(rep->m_host, uint64_t(count) + 1);
    std::memcpy(substring->m_buffer, units + index, size_t(count) * sizeof(uint16_t));
    substring->m_buffer[count] = 0;
    substring->m_length = count;
    return substring;
}

StringRep16* StringRep16::StringRep16Concat(StringRep16* a, StringRep16* b)
{
    // A text longer than 32 bits can count is refused like every other oversized allocation, rather than
    // silently becoming empty.
    int64_t length = int64_t(a->m_length) + b->m_length;
    if (length > INT32_MAX)
        textsupport::abortTooLargeRequest();
    // The result takes its encoding flag from the left part alone.
    StringRep16* node = allocate(a->m_host, a->m_legacyEncoding);
    node->m_length = static_cast<int32_t>(length);
    node->m_prefix = a;
    // Only b is flattened, while a may stay a rope. Until flatten runs, this buffer holds just the
    // units after the prefix although m_length counts the whole text, so m_buffer must not be
    // indexed directly.
    node->m_buffer = const_cast<uint16_t*>(b->getBuffer());
    return node;
}

// Turns the chain into one buffer with a loop, so a long series of appends costs no call depth.
// Prefix nodes are only read and stay ropes themselves, since other handles may hold them.
void StringRep16::flatten()
{
    if (!m_prefix)
        return;
    uint16_t* units = allocString16Buffer(m_host, uint64_t(m_length) + 1);
    units[m_length] = 0;
    // Fills from the end to the front, each node supplying the units after its prefix. For ("ab" +
    // "cd") + "e" the lengths are 5, 4 and 2, so 1 unit goes to offset 4, 2 to offset 2 and 2 to
    // offset 0.
    for (StringRep16* node = this; node; node = node->m_prefix) {
        int32_t offset = node->m_prefix ? node->m_prefix->m_length : 0;
        std::memcpy(units + offset, node->m_buffer, size_t(node->m_length - offset) * sizeof(uint16_t));
    }
    m_buffer = units;
    m_prefix = nullptr;
}

const uint16_t* StringRep16::getBuffer()
{
    flatten();
    return m_buffer;
}

bool StringRep16::hasNonAsciiUnit()
{
    return hasUnitAbove127(getBuffer(), m_length);
}

int StringRep16::compare(StringRep16* other)
{
    if (other == this)
        return 0;
    // Returning the length makes a null body equal to an empty one.
    if (!other)
        return m_length;
    if (!m_length || !other->m_length)
        return m_length - other->m_length;
    // A unit of 128 or more stands for different characters in the two encodings, so such a mix
    // counts as unequal even when the numbers match. Pure ASCII reads the same in both and is
    // compared normally.
    if (m_legacyEncoding != other->m_legacyEncoding && (hasNonAsciiUnit() || other->hasNonAsciiUnit()))
        return 1;
    return utf16Compare(getBuffer(), other->getBuffer());
}

// Follows the rules of compare for a NUL-terminated array, except that null units are unequal even
// to an empty body.
int StringRep16::compareChars(const uint16_t* units, bool legacy)
{
    if (!units)
        return -1;
    int32_t count = utf16Length(units);
    if (!m_length || !count)
        return m_length - count;
    if (m_legacyEncoding != legacy && (hasNonAsciiUnit() || hasUnitAbove127(units, count)))
        return 1;
    return utf16Compare(getBuffer(), units);
}

// Converted once and kept until the destructor, which works because the text of a body does not
// change. The pointer belongs to the body, so newCString and newUTF8 hand out duplicates.
const char* StringRep16::utf8()
{
    if (!m_utf8Cache)
        m_utf8Cache = utf16ToNewUTF8(getBuffer(), false);
    return m_utf8Cache;
}

char* StringRep16::newCString()
{
    if (!m_length)
        return nullptr;
    // Legacy units go back to code-page bytes, one or two for each unit; other bodies give UTF-8.
    if (m_legacyEncoding)
        return legacyUnitsToBytes(getBuffer(), 0, m_length);
    return stringDuplicate(utf8());
}

char* StringRep16::newUTF8()
{
    if (!m_length)
        return nullptr;
    return stringDuplicate(utf8());
}

double StringRep16::charCodeAt(int32_t i)
{
    if (i < 0)
        return textsupport::legacyNaN();
    // Past the end a legacy body answers 0 and a UTF-16 body NaN, while a negative index gives NaN
    // for both.
    if (i >= m_length)
        return m_legacyEncoding ? 0 : textsupport::legacyNaN();
    return getBuffer()[i];
}

void StringRep16::setNumericValue(int32_t* value)
{
    systemFree(m_numericValue);
    m_numericValue = value;
}

StringRep16* StringRep16::getLowerCase()
{
    if (m_lowerCaseCache)
        return m_lowerCaseCache;
    const uint16_t* units = getBuffer();
    bool alreadyLower = true;
    // A unit of 128 or more also ends the scan, because only the full mapping can tell whether it
    // has a lower-case form.
    for (int32_t i = 0; i < m_length && alreadyLower; ++i)
        alreadyLower = units[i] < 128 && !(units[i] >= 'A' && units[i] <= 'Z');
    if (alreadyLower) {
        m_lowerCaseCache = this;
        return this;
    }
    StringRep16* interned = m_host->internName(toLowerCase());
    // The interned form points to itself, so asking it for its lower case returns at once and
    // legacyNamesEqual can match it against names that fold to it.
    interned->m_lowerCaseCache = interned;
    m_lowerCaseCache = interned;
    return interned;
}

StringRep16* StringRep16::toLowerCase()
{
    return changeCase(Case::Lower);
}
StringRep16* StringRep16::toUpperCase()
{
    return changeCase(Case::Upper);
}

// ASCII units go through the byte tables up to the first unit of 128 or more; from there on every unit
// takes the Unicode mapping.
StringRep16* StringRep16::changeCase(Case target)
{
    if (m_length <= 0)
        return this;
    // The case change writes in place, so it needs a private copy; the buffer of this body may be
    // shared with rope nodes.
    StringRep16* changed = create(m_host, getBuffer(), uint32_t(m_length), m_legacyEncoding);
    uint16_t* units = changed->m_buffer;
    int32_t i = 0;
    for (; i < m_length && units[i] < 128; ++i)
        units[i] = static_cast<uint16_t>(target == Case::Lower ? asciiToLower(units[i]) : asciiToUpper(units[i]));
    // The length set by create is not updated afterwards, so these mappings must keep the number
    // of units. In "AbÉC" the loop above stops at index 2 and "ÉC" is converted here.
    if (i < m_length) {
        if (target == Case::Lower)
            utf16ToLowerInPlace(units + i);
        else
            utf16ToUpperInPlace(units + i);
    }
    return changed;
}

uint16_t* GlimtString16::unitsOfChars(const char* text, int version, uint16_t* scratch, uint32_t scratchSize, uint32_t* count)
{
    if (version < 6) {
        // A legacy conversion always allocates and leaves scratch untouched.
        uint16_t* units = codePageToLegacyUnits(text, 0, -1);
        *count = units ? unitsBefore(units, UINT32_MAX) : 0;
        return units;
    }
    size_t byteCount = std::strlen(text);
    // Keeps the int casts below and the extra unit for the NUL within range.
    if (byteCount >= 0x7FFFFFFF)
        textsupport::abortTooLargeRequest();
    // Strictly less, to leave a unit for the NUL: with a scratch of 256, 255 bytes fit and 256
    // bytes take a new block of 257 units.
    bool fits = byteCount < scratchSize;
    uint16_t* units = fits ? scratch : textsupport::allocArray<uint16_t>(uint64_t(byteCount) + 1);
    int capacity = fits ? static_cast<int>(scratchSize) : static_cast<int>(byteCount) + 1;
    int converted = utf8ToUTF16(text, static_cast<int>(byteCount), units, capacity);
    // A terminator counted by the conversion is not part of the text. A result of zero or less
    // becomes an empty text.
    if (converted > 0 && !units[converted - 1])
        --converted;
    *count = converted > 0 ? uint32_t(converted) : 0;
    units[*count] = 0; // room is there: a UTF-8 text has at least as many bytes as units
    return units;
}

GlimtString16 GlimtString16::GlimtString16FromChars(String16Host* host, const char* text, int version)
{
    if (!text || !*text)
        return GlimtString16(host);
    uint16_t scratch[256];
    uint32_t count = 0;
    uint16_t* units = unitsOfChars(text, version, scratch, 256, &count);
    // The version test must match the one in unitsOfChars, or the flag would not describe the
    // units.
    StringRep16* rep = StringRep16::create(host, units, count, version < 6);
    // create has copied the units by now, and a pointer other than scratch means the block is ours
    // to free.
    if (units != scratch)
        systemFree(units);
    return GlimtString16(rep);
}

GlimtString16 GlimtString16::GlimtString16FromUTF16(String16Host* host, const uint16_t* units, int version)
{
    return GlimtString16FromUTF16N(host, units, UINT32_MAX, version);
}

GlimtString16 GlimtString16::GlimtString16FromUTF16N(
    String16Host* host, const uint16_t* units, uint32_t count, int version)
{
    return GlimtString16(StringRep16::create(host, units, count, version < 6));
}

// An empty string takes over the other body, including its encoding; otherwise the left encoding
// stays. No units of the left part are copied until the result is read.
void GlimtString16::append(const GlimtString16& other)
{
    if (other.isEmpty())
        return;
    m_rep = isEmpty() ? other.m_rep : StringRep16::StringRep16Concat(m_rep, other.m_rep);
}

GlimtString16 GlimtString16::toUpperCase() const
{
    return GlimtString16(m_rep->toUpperCase());
}

GlimtString16 GlimtString16::substring(int32_t start, int32_t end) const
{
    int32_t length = m_rep->length();
    if (end == -1 || end > length)
        end = length;
    // The range is clamped rather than refused: on "hello", (-2, 3) gives "hel", (1, -1) gives
    // "ello" and (3, 2) gives the empty string.
    start = std::max(start, 0);
    if (start >= length || start == end || length == 0 || end - start <= 0)
        return emptyString();
    return GlimtString16(StringRep16::StringRep16Substring(m_rep, start, end - start));
}

bool GlimtString16::regionEquals(int32_t start, int32_t end, const GlimtString16& other) const
{
    int32_t length = m_rep->length();
    if (start >= length || start == end || length == 0)
        return other.isEmpty();
    if (end == -1)
        end = length;
    // Unlike substring, a range that sticks out of the text is not clamped but simply does not
    // match.
    if (start < 0 || end > length || end - start != other.length())
        return false;
    // With a legacy side the region becomes a body of its own, so that compare can apply its
    // encoding rule. Two UTF-16 strings are compared in place without an allocation.
    if (m_rep->isLegacyEncoding() || other.m_rep->isLegacyEncoding())
        return StringRep16::StringRep16Substring(m_rep, start, end - start)->compare(other.m_rep) == 0;
    return utf16CompareN(m_rep->getBuffer() + start, other.m_rep->getBuffer(), end - start) == 0;
}

bool GlimtString16::matchesAsciiPrefix(const char* text) const
{
    const uint16_t* units = m_rep->getBuffer();
    for (; *units && *text; ++units, ++text) {
        // A byte of 128 or more is negative here and can match no unit: 0xE9 reads as -23, not
        // 233.
        if (*units != static_cast<signed char>(*text))
            return false;
    }
    return true;
}

int32_t GlimtString16::indexOfChar(uint16_t unit, int32_t start) const
{
    const uint16_t* units = m_rep->getBuffer();
    int32_t length = m_rep->length();
    // With "abcd", looking for 'c' from 1 finds index 2 and returns 1.
    for (int32_t i = std::max(start, 0); i < length - 1; ++i) {
        if (units[i] == unit)
            return i - start;
    }
    return -1;
}

bool legacyNamesEqual(const StringRep16* a, const StringRep16* b, bool caseSensitive)
{
    if (a == b)
        return true;
    if (caseSensitive || !a || !b)
        return false;
    // Nothing is computed here: both bodies must have been through getLowerCase before, and a
    // missing cached form means unequal.
    return a->lowerCaseCache() && a->lowerCaseCache() == b->lowerCaseCache();
}

StringBuffer16::StringBuffer16(uint32_t capacity)
    : m_units(textsupport::allocArray<uint16_t>(capacity))
    , m_capacity(capacity)
{
}

StringBuffer16::~StringBuffer16()
{
    systemFree(m_units);
}

// Replaces the block, so a pointer taken earlier from units() is no longer valid. The contents and
// the count are kept.
void StringBuffer16::reserve(uint64_t n)
{
    if (n > 0x7FFFFFFF)
        textsupport::abortTooLargeRequest();
    if (n <= m_count)
        return;
    uint16_t* units = textsupport::allocArray<uint16_t>(n);
    std::memcpy(units, m_units, size_t(m_count) * sizeof(uint16_t));
    systemFree(m_units);
    m_units = units;
    m_capacity = static_cast<uint32_t>(n);
}

void StringBuffer16::appendChar(uint16_t unit)
{
    // Grows while one unit would still be free, which keeps room for the NUL. At capacity 4 and
    // count 3 the new capacity is 8; from capacity 0 it is 2, where doubling alone would stay at
    // 0.
    if (m_count + 1 >= m_capacity)
        reserve(std::max<uint64_t>(uint64_t(m_capacity) * 2, uint64_t(m_count) + 2));
    m_units[m_count++] = unit;
}

// units must not point into this buffer, since growing frees the old block before the copy.
void StringBuffer16::appendUnits(const uint16_t* units, uint32_t n)
{
    if (uint64_t(m_count) + n >= m_capacity)
        reserve(uint64_t(n) + uint64_t(m_capacity) * 2 + (m_capacity ? 0 : 1));
    std::memcpy(m_units + m_count, units, size_t(n) * sizeof(uint16_t));
    m_count += n;
}

void StringBuffer16::appendString16(const GlimtString16& string)
{
    appendUnits(string.rep()->getBuffer(), uint32_t(string.length()));
}

} // namespace foundation
