// Comparison, search and case mapping of strings. Each operation is one template over
// the unit types of both sides, so no unit is converted in an inner loop.

#include "foundation/text/UnicodeCase.h"
#include "vm/core/String.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace pondrak {

namespace {

// Calls f with the typed units of a string.
template <typename F> auto withUnits(const String* string, F f)
{
    if (string->is8Bit())
        return f(string->latin1Chars());
    return f(string->utf16Chars());
}

template <typename A, typename B> bool unitsEqual(const A* a, const B* b, int32_t count)
{
    if (count <= 0)
        return true;
    if constexpr (std::is_same_v<A, B>)
        return std::memcmp(a, b, size_t(count) * sizeof(A)) == 0;
    for (int32_t i = 0; i < count; i++) {
        if (uint32_t(a[i]) != uint32_t(b[i]))
            return false;
    }
    return true;
}

template <typename A, typename B>
int32_t findForward(const A* text, int32_t start, int32_t last, const B* pattern, int32_t count)
{
    uint32_t first = pattern[0];
    for (int32_t p = start; p <= last; p++) {
        if (text[p] == first && unitsEqual(text + p + 1, pattern + 1, count - 1))
            return p;
    }
    return -1;
}

template <typename A, typename B> int32_t findBackward(const A* text, int32_t start, const B* pattern, int32_t count)
{
    uint32_t first = pattern[0];
    for (int32_t p = start; p >= 0; p--) {
        if (text[p] == first && unitsEqual(text + p + 1, pattern + 1, count - 1))
            return p;
    }
    return -1;
}

const uint8_t* bytesOf(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

} // namespace

// Comparison.

int32_t String::compare(const String* other, int32_t start, int32_t length) const
{
    if (other == this)
        return 0;
    int32_t s = std::max(start, 0);
    int32_t window = 0;
    if (s < other->m_length) {
        bool toEnd = length <= 0 || int64_t(s) + length > other->m_length;
        window = toEnd ? other->m_length - s : length;
    }
    int32_t n = std::min(window, m_length);
    int32_t difference = withUnits(other, [&](auto* theirs) {
        return withUnits(this, [&](auto* mine) {
            for (int32_t i = 0; i < n; i++) {
                int32_t d = int32_t(theirs[s + i]) - int32_t(mine[i]);
                if (d)
                    return d;
            }
            return 0;
        });
    });
    if (difference)
        return difference;
    return window < m_length ? -1 : window > m_length ? 1 : 0;
}

bool String::equals(const String* other) const
{
    if (other == this)
        return true;
    if (other->m_length != m_length)
        return false;
    return withUnits(other,
        [&](auto* theirs) { return withUnits(this, [&](auto* mine) { return unitsEqual(mine, theirs, m_length); }); });
}

bool String::equalsNullSafe(const String* a, const String* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return a->equals(b);
}

bool String::equalsLatin1(const char* bytes, int32_t length) const
{
    if (length < 0)
        length = checkedStrlen(bytes);
    if (length != m_length)
        return false;
    return withUnits(this, [&](auto* mine) { return unitsEqual(mine, bytesOf(bytes), length); });
}

bool String::equalsUTF16(const char16_t* units, int32_t count) const
{
    if (count != m_length)
        return false;
    return withUnits(this, [&](auto* mine) { return unitsEqual(mine, units, count); });
}

// Search.

int32_t String::indexOf(const String* other, int32_t start) const
{
    if (!other)
        return -1;
    start = std::clamp(start, 0, m_length);
    if (other->isEmpty())
        return start;
    if (other->m_length > m_length)
        return -1;
    int32_t last = m_length - other->m_length;
    return withUnits(this, [&](auto* text) {
        return withUnits(
            other, [&](auto* pattern) { return findForward(text, start, last, pattern, other->m_length); });
    });
}

int32_t String::lastIndexOf(const String* other, int32_t start) const
{
    if (!other || start < 0)
        return -1;
    start = std::min(start, m_length);
    if (other->isEmpty())
        return start;
    if (other->m_length > m_length)
        return -1;
    start = std::min(start, m_length - other->m_length);
    return withUnits(this, [&](auto* text) {
        return withUnits(other, [&](auto* pattern) { return findBackward(text, start, pattern, other->m_length); });
    });
}

int32_t String::indexOfLatin1(const char* bytes, int32_t count, int32_t start, int32_t end) const
{
    if (!bytes)
        return -1;
    if (count < 0)
        count = checkedStrlen(bytes);
    start = std::max(start, 0);
    end = std::clamp(end, 0, m_length);
    if (start >= end)
        return -1;
    if (count == 0)
        return start;
    int32_t last = end - count;
    if (last < start)
        return -1;
    return withUnits(this, [&](auto* text) { return findForward(text, start, last, bytesOf(bytes), count); });
}

int32_t String::indexOfCharCode(uint32_t unit, int32_t start, int32_t end) const
{
    start = std::max(start, 0);
    end = std::clamp(end, 0, m_length);
    return withUnits(this, [&](auto* text) {
        for (int32_t i = start; i < end; i++) {
            if (text[i] == unit)
                return i;
        }
        return -1;
    });
}

namespace {

template <typename Unit> bool matchUnits(const Unit* text, const char* bytes, int32_t count, bool ignoreCase)
{
    if (!ignoreCase)
        return unitsEqual(text, bytesOf(bytes), count);
    for (int32_t i = 0; i < count; i++) {
        if (foundation::unicodeToUpperCase(uint16_t(text[i])) != foundation::unicodeToUpperCase(uint8_t(bytes[i])))
            return false;
    }
    return true;
}

} // namespace

bool String::matchesLatin1At(const char* bytes, int32_t count, int32_t start, bool ignoreCase) const
{
    if (!bytes || start >= m_length)
        return false;
    if (count < 0)
        count = checkedStrlen(bytes);
    start = std::max(start, 0);
    if (int64_t(start) + count > m_length)
        return false;
    return withUnits(this, [&](auto* text) { return matchUnits(text + start, bytes, count, ignoreCase); });
}

bool String::matchesLatin1(const char* bytes, int32_t count, int32_t start) const
{
    return matchesLatin1At(bytes, count, start, false);
}

bool String::matchesLatin1IgnoreCase(const char* bytes, int32_t count, int32_t start) const
{
    return matchesLatin1At(bytes, count, start, true);
}

bool String::isWhitespace() const
{
    return withUnits(this, [&](auto* text) {
        for (int32_t i = 0; i < m_length; i++) {
            uint32_t unit = text[i];
            if (unit != 9 && unit != 10 && unit != 13 && unit != 32)
                return false;
        }
        return true;
    });
}

// Case mapping.

String* String::toUpperCase()
{
    return changeCase(foundation::unicodeToUpperCase);
}

String* String::toLowerCase()
{
    return changeCase(foundation::unicodeToLowerCase);
}

String* String::changeCase(uint16_t (*mapping)(uint16_t))
{
    if (isEmpty())
        return this;
    // U+00FF upper-cases to U+0178, outside Latin-1.
    bool wide = is16Bit() || indexOfCharCode(0xFF, 0, m_length) >= 0;
    int32_t resultWidth = wide ? k16Bit : k8Bit;
    String* result = createDynamic(grumel::collectorOf(this), nullptr, m_length, resultWidth, false);
    void* out = const_cast<void*>(result->chars());
    bool changed = withUnits(this, [&](auto* text) {
        bool any = false;
        for (int32_t i = 0; i < m_length; i++) {
            uint16_t mapped = mapping(uint16_t(text[i]));
            any |= mapped != text[i];
            if (wide)
                static_cast<char16_t*>(out)[i] = mapped;
            else
                static_cast<uint8_t*>(out)[i] = uint8_t(mapped);
        }
        return any;
    });
    // An 8-bit string holding U+00FF that does not change still comes back as itself.
    return changed ? result : this;
}

} // namespace pondrak
