/*
 * Builds a mail link whose subject and body are percent-encoded byte by byte.
 */
#include "app/Interface/model/Share.h"

namespace lab {

std::string percentEncoded(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    // The unsigned type keeps bytes above 127 positive, so both hex indexes stay within 0 to 15:
    // the UTF-8 bytes of "é" become "%C3%A9".
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += char(c);
            continue;
        }
        encoded += '%';
        encoded += kHex[c >> 4];
        encoded += kHex[c & 15];
    }
    return encoded;
}

std::string mailtoLink(const std::string& subject, const std::string& body)
{
    return "mailto:?subject=" + percentEncoded(subject) + "&body=" + percentEncoded(body);
}

} // namespace lab
