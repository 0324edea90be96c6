#include "vm/library/JSON/internal/JsonParser.h"

#include "foundation/text/TextUtils.h"

#include <array>
#include <charconv>
#include <cstring>
#include <locale.h>
#include <stdlib.h>
#include <string>

namespace pondrak::json {
namespace {

// Appends the UTF-16 units of the UTF-8 sequence at text; a malformed sequence gives U+FFFD
// for its first byte, as the lenient decoding of script strings does.
size_t appendUtf8(std::u16string& out, const uint8_t* text, size_t left)
{
    uint8_t lead = text[0];
    size_t count = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (count == 0 || count > left) {
        out.push_back(u'\uFFFD');
        return 1;
    }
    uint32_t code = lead & (0x7F >> count);
    for (size_t i = 1; i < count; ++i) {
        if ((text[i] & 0xC0) != 0x80) {
            out.push_back(u'\uFFFD');
            return 1;
        }
        code = code << 6 | (text[i] & 0x3F);
    }
    bool overlong = (count == 3 && code < 0x800) || (count == 4 && (code < 0x10000 || code > 0x10FFFF));
    if (overlong) {
        out.push_back(u'\uFFFD');
        return 1;
    }
    if (code >= 0x10000) {
        code -= 0x10000;
        out.push_back(char16_t(0xD800 | code >> 10));
        out.push_back(char16_t(0xDC00 | (code & 0x3FF)));
    } else {
        out.push_back(char16_t(code));
    }
    return count;
}

} // namespace

size_t Utf8Text::appendCharacter(std::u16string& out, const Unit* text, size_t left)
{
    return appendUtf8(out, text, left);
}

double numberOfCheckedText(const char* text, size_t length)
{
    double value = 0;
    auto [end, fault] = std::from_chars(text, text + length, value);
    if (fault == std::errc())
        return value;
    // Out of a double's range: the C library's reading in the C locale gives the nearest double,
    // an infinity or a zero of the number's sign.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    return strtod_l(std::string(text, length).c_str(), nullptr, cLocale);
}

std::string_view quotedEscape(uint8_t c)
{
    switch (c) {
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    default: {
        // The other control characters as \u and four lowercase digits.
        static const auto kControls = [] {
            std::array<std::array<char, 6>, 32> escapes {};
            static const char kHex[] = "0123456789abcdef";
            for (size_t i = 0; i < escapes.size(); ++i)
                escapes[i] = { '\\', 'u', '0', '0', kHex[i >> 4], kHex[i & 15] };
            return escapes;
        }();
        return std::string_view(kControls[c & 31].data(), 6);
    }
    }
}

void appendQuoted(std::string& out, const uint8_t* text, size_t length)
{
    out.push_back('"');
    // Runs of characters that stand as they are go out whole.
    size_t runStart = 0;
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = text[i];
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(reinterpret_cast<const char*>(text) + runStart, i - runStart);
        runStart = i + 1;
        out += quotedEscape(c);
    }
    out.append(reinterpret_cast<const char*>(text) + runStart, length - runStart);
    out.push_back('"');
}

} // namespace pondrak::json
