#include "vm/library/JSON/internal/JsonParser.h"

#include "foundation/text/TextUtils.h"

#include <cstdlib>
#include <cstring>

namespace pondrak::json {
namespace {

bool isDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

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

Tokenizer::Token Tokenizer::next()
{
    while (m_position < m_length) {
        uint8_t c = m_text[m_position];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            break;
        ++m_position;
    }
    if (m_position >= m_length)
        return End;
    uint8_t c = m_text[m_position];
    switch (c) {
    case '"':
        return scanString() ? StringToken : Bad;
    case ',':
    case ':':
    case '[':
    case ']':
    case '{':
    case '}':
        ++m_position;
        return Token(c);
    case 't':
        return scanWord("true") ? TrueToken : Bad;
    case 'f':
        return scanWord("false") ? FalseToken : Bad;
    case 'n':
        return scanWord("null") ? NullToken : Bad;
    default:
        if (c == '-' || c == '.' || isDigit(c))
            return scanNumber() ? NumberToken : Bad;
        return Bad;
    }
}

bool Tokenizer::scanWord(const char* word)
{
    size_t size = std::strlen(word);
    if (m_length - m_position < size || std::memcmp(m_text + m_position, word, size) != 0)
        return false;
    m_position += size;
    return true;
}

bool Tokenizer::scanString()
{
    m_string.clear();
    size_t i = m_position + 1;
    while (i < m_length) {
        uint8_t c = m_text[i];
        if (c == '"') {
            m_position = i + 1;
            return true;
        }
        if (c < 0x20)
            return false;
        if (c >= 0x80) {
            i += appendUtf8(m_string, m_text + i, m_length - i);
            continue;
        }
        if (c != '\\') {
            m_string.push_back(char16_t(c));
            ++i;
            continue;
        }
        if (++i >= m_length)
            return false;
        switch (m_text[i]) {
        case '"':
            m_string.push_back(u'"');
            break;
        case '/':
            m_string.push_back(u'/');
            break;
        case '\\':
            m_string.push_back(u'\\');
            break;
        case 'b':
            m_string.push_back(u'\b');
            break;
        case 'f':
            m_string.push_back(u'\f');
            break;
        case 'n':
            m_string.push_back(u'\n');
            break;
        case 'r':
            m_string.push_back(u'\r');
            break;
        case 't':
            m_string.push_back(u'\t');
            break;
        case 'u': {
            if (m_length - i < 5)
                return false;
            uint32_t unit = 0;
            for (size_t k = 1; k <= 4; ++k) {
                int digit = foundation::hexDigitValue(m_text[i + k]);
                if (digit < 0)
                    return false;
                unit = unit << 4 | uint32_t(digit);
            }
            m_string.push_back(char16_t(unit));
            i += 4;
            break;
        }
        default:
            return false;
        }
        ++i;
    }
    return false;
}

bool Tokenizer::scanNumber()
{
    size_t start = m_position;
    size_t i = m_position;
    auto digits = [&] {
        size_t first = i;
        while (i < m_length && isDigit(m_text[i]))
            ++i;
        return i > first;
    };
    if (m_text[i] == '-')
        ++i;
    if (!digits())
        return false;
    if (i < m_length && m_text[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < m_length && (m_text[i] == 'e' || m_text[i] == 'E')) {
        ++i;
        if (i < m_length && (m_text[i] == '+' || m_text[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    // The syntax was checked above: strtod reads exactly this text.
    std::string text(reinterpret_cast<const char*>(m_text + start), i - start);
    m_number = std::strtod(text.c_str(), nullptr);
    m_position = i;
    return true;
}

void appendQuoted(std::string& out, const uint8_t* text, size_t length)
{
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    // Runs of characters that stand as they are go out whole.
    size_t runStart = 0;
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = text[i];
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(reinterpret_cast<const char*>(text) + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    out.append(reinterpret_cast<const char*>(text) + runStart, length - runStart);
    out.push_back('"');
}

} // namespace pondrak::json
