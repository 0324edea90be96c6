/*
 * Converts text between UTF-8, UTF-16 units and double-byte code-page bytes, without reporting
 * errors: malformed input still yields units or bytes. UString keeps its count apart from its
 * storage, so a trailing 0 unit can be present without being counted. The two code-page functions
 * only pack and split bytes, so they undo each other as long as the lead-byte test agrees.
 */
#include "text/fields/TextEncoding.h"

#include <cstring>

namespace textfields {

UString UString::fromUTF8(const char* text, size_t byteCount)
{
    UString out;
    if (!text || byteCount == 0)
        return out;
    // The copy supplies the NUL that the decoder stops at, since the caller's bytes need not end
    // in one.
    std::string bytes(text, byteCount);
    std::u16string units = utf8ToUnitsLenient(bytes.c_str());
    out.m_units.assign(units.begin(), units.end());
    out.m_length = units.size();
    return out;
}

UString UString::fromUnits(const uint16_t* units, size_t count)
{
    UString out;
    out.m_units.assign(units, units + count);
    // Stored but not counted, which is what hasTerminator() detects. With a count of 0, units() is
    // therefore not null although the length is 0.
    out.m_units.push_back(0);
    out.m_length = count;
    return out;
}

size_t utf16Length(const uint16_t* units)
{
    size_t n = 0;
    while (units && units[n])
        ++n;
    return n;
}

std::u16string utf8ToUnitsLenient(const char* text)
{
    std::u16string out;
    // At most a unit a byte.
    out.reserve(text ? std::strlen(text) : 0);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (p && *p) {
        unsigned char b = *p;
        int extra = b >= 0xF0 && b <= 0xF7 ? 3 : b >= 0xE0 ? (b <= 0xEF ? 2 : 0) : b >= 0xC0 ? 1 : 0;
        uint32_t code = b;
        bool complete = extra > 0;
        // The terminating NUL is no continuation byte, so a sequence cut off by the end of the
        // text stops the check there and nothing past it is read.
        for (int i = 1; complete && i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                complete = false;
        }
        if (!complete) {
            out.push_back(static_cast<char16_t>(b));
            ++p;
            continue;
        }
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three
        // continuation bytes.
        code = b & (0x3F >> extra);
        for (int i = 1; i <= extra; ++i)
            code = code << 6 | (p[i] & 0x3F);
        p += extra + 1;
        // The whole sequence has been passed by now, so F4 90 80 80 (0x110000) leaves the single
        // unit 0xF4.
        if (code > 0x10FFFF) {
            out.push_back(static_cast<char16_t>(b));
            continue;
        }
        if (code >= 0x10000) {
            // For example 0x1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

std::string unitsToUTF8(const uint16_t* units, size_t count)
{
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = units[i];
        // The bound on i + 1 leaves a high surrogate in last place unpaired; 0xD800 alone becomes
        // ED A0 80.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string codePageBytesToUnits(const uint8_t* bytes, size_t count, const std::function<bool(uint8_t)>& isLeadByte)
{
    std::u16string out;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        uint16_t unit = b;
        if (isLeadByte && isLeadByte(b)) {
            if (i + 1 >= count)
                break;
            // Bytes 82 A0 with 82 a lead byte give the unit 0x82A0. Without a lead-byte test each
            // byte is its own unit.
            unit = static_cast<uint16_t>(b << 8 | bytes[i + 1]);
            ++i;
        }
        if (unit == 0)
            break;
        out.push_back(static_cast<char16_t>(unit));
    }
    return out;
}

std::string unitsToCodePageBytes(const uint16_t* units, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (units[i] < 256) {
            out += static_cast<char>(units[i]);
        } else {
            out += static_cast<char>(units[i] >> 8);
            out += static_cast<char>(units[i] & 0xFF);
        }
    }
    return out;
}

} // namespace textfields
