#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace textfields {

// Which UTF-16 code units a restrict string lets the user enter: one bit per unit.
//
// The syntax: characters are allowed one by one, "a-z" allows a range (a range whose end
// lies below its start allows nothing), "^" switches between allowing and forbidding for
// everything after it (a leading "^" starts from everything allowed), "\" makes the next
// character literal. A "-" at the start or right after a range ranges from code 0.
class RestrictMap {
public:
    static constexpr uint32_t kMapSize = 8192;

    // A disabled map allows everything; an enabled map of an empty text allows nothing.
    RestrictMap(const std::u16string& text, bool enabled);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    bool hasMap() const { return m_map != nullptr; }
    void setCode(uint16_t code, bool on);
    void setAll(bool on);
    // With ignoreCase an ASCII letter not allowed itself is allowed when its other case is.
    bool isCharAvailable(uint16_t code, bool ignoreCase) const;

private:
    bool bit(uint16_t code) const { return m_map[code >> 3] & (1u << (code & 7)); }

    std::unique_ptr<uint8_t[]> m_map;
    bool m_enabled;
};

} // namespace textfields
