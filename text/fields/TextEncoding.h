#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace textfields {

// A counted UTF-16 text with its own units: how typed text, compositions and text-input
// events travel between the host and the text fields. A text made from UTF-8 carries no
// terminating unit; one made from a script string does.
class UString {
public:
    UString() = default;
    static UString fromUTF8(const char* text, size_t byteCount);
    // A copy of the units followed by a 0 unit.
    static UString fromUnits(const uint16_t* units, size_t count);

    int32_t length() const { return static_cast<int32_t>(m_length); }
    // Null for a text without units.
    const uint16_t* units() const { return m_units.empty() ? nullptr : m_units.data(); }
    bool hasTerminator() const { return m_units.size() > m_length; }
    void clear()
    {
        m_units.clear();
        m_length = 0;
    }

private:
    std::vector<uint16_t> m_units;
    size_t m_length { 0 };
};

// Units before the first 0 unit.
size_t utf16Length(const uint16_t* units);

// UTF-8 cut at its first NUL and decoded leniently: bytes below 0xC0 and bytes that start no
// complete sequence become units of their own value; code points above 0xFFFF become
// surrogate pairs.
std::u16string utf8ToUnitsLenient(const char* text);
// UTF-8 of the units; a surrogate pair inside the range becomes one four-byte sequence, a
// lone surrogate its own three bytes.
std::string unitsToUTF8(const uint16_t* units, size_t count);

// Code-page bytes to code-page units: a lead byte of the double-byte system encoding and its
// trail byte form one unit (lead x 256 + trail), a lead byte at the very end is dropped, the
// units end at the first 0.
std::u16string codePageBytesToUnits(const uint8_t* bytes, size_t count, const std::function<bool(uint8_t)>& isLeadByte);
// Units below 256 as one byte, others as two, high byte first; nothing is translated.
std::string unitsToCodePageBytes(const uint16_t* units, size_t count);

} // namespace textfields
