// The native methods of the script class String.

#include "vm/core/MathUtils.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"

#include <algorithm>
#include <cmath>

namespace pondrak {

namespace {

// Compatibility flag: localeCompare with null or undefined compares their text.
constexpr uint32_t kCompatibilityLocaleCompareConverts = 0x2000;

// The start position of indexOf and charAt: -1 at or below -1, the length at or past
// the end, 0 for NaN, else truncated.
int32_t forwardPosition(double position, int32_t length)
{
    if (MathUtils::isNaN(position))
        return 0;
    if (position <= -1)
        return -1;
    if (position >= length)
        return length;
    return int32_t(position);
}

} // namespace

int32_t String::clampIndex(double index, int32_t length)
{
    if (MathUtils::isNaN(index))
        return 0;
    if (index < 0)
        return int32_t(std::max(index + length, 0.0));
    if (index > length)
        return length;
    return int32_t(index);
}

int32_t String::indexOf(const String* other, double position) const
{
    return indexOf(other, forwardPosition(position, m_length));
}

int32_t String::lastIndexOf(const String* other, double position) const
{
    int32_t start;
    if (MathUtils::isNaN(position) || position >= m_length)
        start = m_length;
    else if (position <= -1)
        start = -1;
    else
        start = int32_t(position);
    return lastIndexOf(other, start);
}

String* String::charAt(double position) const
{
    int32_t index = forwardPosition(position, m_length);
    StringCore* stringCore = core();
    if (index < 0 || index >= m_length)
        return stringCore->emptyString();
    uint32_t unit = charAt(index);
    if (unit < 0x80)
        return stringCore->cachedChar(unit);
    char16_t single = char16_t(unit);
    return stringCore->newStringUTF16(&single, 1);
}

double String::charCodeAt(double position) const
{
    if (MathUtils::isNaN(position))
        position = 0;
    if (position <= -1 || position >= m_length)
        return MathUtils::kNaN;
    return charAt(int32_t(position));
}

int32_t String::localeCompare(Atom other)
{
    StringCore* stringCore = core();
    String* text;
    if (atomKind(other) == kStringType && atomPointer(other)) {
        text = static_cast<String*>(atomPointer(other));
    } else {
        if (isNullOrUndefined(other)
            && !(stringCore->currentCompatibilityFlags() & kCompatibilityLocaleCompareConverts))
            return isEmpty() ? 1 : 0;
        text = stringCore->atomToString(other);
    }
    return text->compare(this, 0, 0);
}

String* String::slice(double start, double end)
{
    int32_t s = clampIndex(MathUtils::toInteger(start), m_length);
    int32_t e = clampIndex(MathUtils::toInteger(end), m_length);
    return substring(s, std::max(e, s));
}

String* String::_substring(int32_t start, int32_t end)
{
    int32_t e = end < 0 ? 0 : std::min(end, m_length);
    int32_t s = start < 0 ? 0 : std::min(start, m_length);
    if (e < s)
        std::swap(s, e);
    return substring(s, e);
}

String* String::substring(double start, double end)
{
    auto bound = [&](double x) {
        x = MathUtils::toInteger(x);
        return x < 0 ? 0 : int32_t(std::min(x, double(m_length)));
    };
    int32_t s = bound(start);
    int32_t e = bound(end);
    if (e < s)
        std::swap(s, e);
    return substring(s, e);
}

String* String::_substr(int32_t start, int32_t length)
{
    int32_t s = clampIndex(start, m_length);
    int32_t end;
    if (length == INT32_MAX)
        end = m_length;
    else
        end = clampIndex(double(s) + double(length), m_length);
    return substr(s, std::max(end, s) - s);
}

String* String::substr(double start, double length)
{
    int32_t s = clampIndex(MathUtils::toInteger(start), m_length);
    int32_t end = clampIndex(MathUtils::toInteger(length) + s, m_length);
    return substr(s, std::max(end, s) - s);
}

} // namespace pondrak
