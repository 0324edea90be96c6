/*
 * Compiles a restrict string once into 65536 bits, one per UTF-16 unit, so that a typed character
 * costs one or two bit tests. The constructor runs a small state machine over the text and writes
 * through setCode and setAll; isCharAvailable then asks the enabled switch first, the map's
 * existence second and the bits last.
 */
#include "text/fields/RestrictMap.h"

#include <cstring>

namespace textfields {

RestrictMap::RestrictMap(const std::u16string& text, bool enabled)
    : m_enabled(enabled)
{
    if (text.empty())
        return;
    m_map = std::make_unique<uint8_t[]>(kMapSize);
    // The loop meets a leading "^" again and turns on to false, so "^a" starts from all ones and
    // clears just the bit of a.
    setAll(text.front() == u'^');
    bool on = true;
    bool rangePending = false;
    bool escaped = false;
    uint32_t previous = 0;
    for (char16_t unit : text) {
        // A terminating zero ends the text as it would a C string.
        if (unit == 0)
            break;
        if (!escaped) {
            if (unit == u'-') {
                rangePending = true;
                continue;
            }
            if (unit == u'\\') {
                escaped = true;
                continue;
            }
            if (unit == u'^') {
                on = !on;
                continue;
            }
        }
        escaped = false;
        uint32_t code = unit;
        if (rangePending) {
            // Counting in 32 bits lets a range end at U+FFFF without wrapping around.
            for (uint32_t c = previous; c <= code; ++c)
                setCode(static_cast<uint16_t>(c), on);
            rangePending = false;
            previous = 0;
        } else {
            setCode(static_cast<uint16_t>(code), on);
            previous = code;
        }
    }
}

void RestrictMap::setCode(uint16_t code, bool on)
{
    if (!m_map)
        return;
    // For 'A', 65, this is bit 65 & 7 = 1 of byte 65 >> 3 = 8, the layout bit() reads.
    uint8_t mask = static_cast<uint8_t>(1u << (code & 7));
    if (on)
        m_map[code >> 3] |= mask;
    else
        m_map[code >> 3] &= static_cast<uint8_t>(~mask);
}

void RestrictMap::setAll(bool on)
{
    if (m_map)
        std::memset(m_map.get(), on ? 0xFF : 0x00, kMapSize);
}

bool RestrictMap::isCharAvailable(uint16_t code, bool ignoreCase) const
{
    if (!m_enabled)
        return true;
    if (!m_map)
        return false;
    if (bit(code))
        return true;
    if (!ignoreCase)
        return false;
    if (code >= 'A' && code <= 'Z')
        return bit(static_cast<uint16_t>(code + 32));
    if (code >= 'a' && code <= 'z')
        return bit(static_cast<uint16_t>(code - 32));
    return false;
}

} // namespace textfields
