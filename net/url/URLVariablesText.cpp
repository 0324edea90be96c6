#include "net/url/URLVariablesText.h"

namespace neturl {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string unescapeURLVariable(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
            continue;
        }
        int high = c == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += char(high * 16 + low);
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

std::string escapeURLVariable(const std::string& text)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

bool decodeURLVariables(const std::string& text, std::vector<URLVariable>& out)
{
    size_t start = 0;
    while (true) {
        size_t end = text.find('&', start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t equals = piece.find('=');
        if (equals == std::string::npos)
            return false;
        out.push_back({ unescapeURLVariable(piece.substr(0, equals)), unescapeURLVariable(piece.substr(equals + 1)) });
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

} // namespace neturl
