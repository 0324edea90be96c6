/*
 * Prepares indentation gaps and member keys, and manages the growing output buffer behind JSON
 * text. Output starts with one byte per Latin-1 character and moves to UTF-16 units once a
 * character past 0xFF needs it. Growing and widening share one byte limit; exceeding it or failing
 * to allocate marks the output full, which both then check first.
 */
#include "vm/library/JSON/internal/JsonStringifier.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pondrak::json {

std::string gapOfCount(double count)
{
    // Written as a negated test so that NaN also gives no gap; 3.7 gives three spaces and infinity
    // ten.
    if (!(count >= 1))
        return std::string();
    return std::string(size_t(count < 10 ? std::floor(count) : 10), ' ');
}

std::u16string gapOfText(const std::u16string& text)
{
    return text.substr(0, 10);
}

namespace {

std::u16string unitsOfUtf8(std::string_view utf8)
{
    std::u16string units;
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        // A malformed sequence still moves i by one byte, so the loop ends on any input.
        if (bytes[i] < 0x80)
            units.push_back(char16_t(bytes[i++]));
        else
            i += Utf8Text::appendCharacter(units, bytes + i, utf8.size() - i);
    }
    return units;
}

bool isAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

std::string MemberKey::toString() const
{
    if (isIndex)
        return std::to_string(index);
    if (!isLatin1 || isAscii(text))
        return std::string(text);
    // Latin-1 characters from 0x80 take two bytes in UTF-8.
    std::string utf8;
    for (char c : text) {
        auto unit = static_cast<unsigned char>(c);
        if (unit < 0x80) {
            utf8.push_back(c);
            continue;
        }
        // For example 0xE9 becomes 0xC3 0xA9.
        utf8.push_back(char(0xC0 | (unit >> 6)));
        utf8.push_back(char(0x80 | (unit & 0x3F)));
    }
    return utf8;
}

// Takes ownership of data: the larger block is kept for reuse and the other freed, unless data
// exceeds the keeping limit.
void TextBuffer::giveBack(void* data, size_t bytes)
{
    if (bytes > kKeptAtMost || bytes <= m_bytes) {
        std::free(data);
        return;
    }
    std::free(m_data);
    m_data = data;
    m_bytes = bytes;
}

void TextOutput::markFull()
{
    // No room is left from now on, so that nothing more is written.
    m_full = true;
    m_capacity = m_size;
}

bool TextOutput::grow(size_t count)
{
    if (m_full)
        return false;
    size_t unitBytes = m_wide ? 2 : 1;
    size_t limitUnits = m_limitBytes / unitBytes;
    // Testing count first keeps the subtraction from wrapping below zero.
    if (count > limitUnits || m_size > limitUnits - count) {
        markFull();
        return false;
    }
    // Doubling from a size that spares the first small steps, up to the limit.
    size_t doubled = m_capacity > limitUnits / 2 ? limitUnits : 2 * m_capacity;
    // With capacity 4096, size 4090 and count 10, this gives 8192 units.
    size_t capacity = std::min(std::max({ m_size + count, doubled, size_t(4096) }), limitUnits);
    void* data = std::realloc(m_data, capacity * unitBytes);
    // A failed realloc leaves the old block intact, so m_data still owns the text written so far.
    if (!data) {
        markFull();
        return false;
    }
    m_data = data;
    m_capacity = capacity;
    m_bytes = capacity * unitBytes;
    return true;
}

void TextOutput::widen()
{
    if (m_full)
        return;
    size_t limitUnits = m_limitBytes / 2;
    if (m_size > limitUnits) {
        markFull();
        return;
    }
    size_t capacity = std::min(std::max(m_capacity, size_t(4096)), limitUnits);
    // At least one unit is requested, since malloc of zero bytes may return null and look like a
    // failure.
    auto* units = static_cast<char16_t*>(std::malloc(std::max<size_t>(capacity, 1) * 2));
    if (!units) {
        markFull();
        return;
    }
    // Each byte is a Latin-1 character: widened unsigned.
    std::copy(units8(), units8() + m_size, units);
    std::free(m_data);
    m_data = units;
    m_capacity = capacity;
    m_bytes = std::max<size_t>(capacity, 1) * 2;
    m_wide = true;
}

void TextOutput::appendUtf8(std::string_view utf8)
{
    if (isAscii(utf8)) {
        append(utf8);
        return;
    }
    std::u16string units = unitsOfUtf8(utf8);
    // Widening must come before the run is appended: 0xE9 fits the narrow form, 0x20AC does not.
    for (char16_t unit : units) {
        if (unit > 0xFF && !m_wide)
            widen();
    }
    appendRun(units.data(), units.size());
}

void TextOutput::appendQuotedUtf8(std::string_view utf8)
{
    if (isAscii(utf8)) {
        appendQuotedUnits(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
        return;
    }
    std::u16string units = unitsOfUtf8(utf8);
    appendQuoted(units.data(), units.size());
}

} // namespace pondrak::json
