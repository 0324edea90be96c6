/*
 * Turns request header text into a content type and name-value pairs, decides what a redirect does
 * to a request's method and body, and encodes bytes as base64. Parsing takes two steps: the text
 * is cut into lines, then the lines after the first are split at a colon. The functions share no
 * state; results go back through return values and reference parameters.
 */
#include "net/urlstreams/RequestHeaders.h"

#include <strings.h>

namespace urlstream {

const char kDefaultUserAgent[] = "Mozilla/5.0 (iOS; U; en) AppleWebKit/533.19.4 (KHTML, like Gecko) KorvaQOR/33.1";
const char kRuntimeVersionHeader[] = "x-glimt-version";
const char kRuntimeVersion[] = "33,1,1,345";

namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// The text "\r\nA: 1\r\n\r\nB: 2" gives an empty first line, then "A: 1" and "B: 2". Empty text
// gives no lines at all.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t i = 0;
    bool first = true;
    while (i < text.size()) {
        size_t end = i;
        while (end < text.size() && !isLineEnd(text[end]))
            ++end;
        // The first line is kept even when empty: it is the content type.
        if (end > i || first)
            lines.push_back(text.substr(i, end - i));
        first = false;
        i = end;
        while (i < text.size() && isLineEnd(text[i]))
            ++i;
    }
    return lines;
}


} // namespace

// On false, out holds what was read before the refused line.
bool parseHeaderText(const std::string& text, HeaderSpacing spacing, HeaderValues values, HeaderText& out)
{
    out = {};
    std::vector<std::string> lines = splitLines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (n == 0) {
            out.contentType = line;
            continue;
        }
        // Only the first colon splits, so "X-Time: 10:30" has the value "10:30".
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            if (values == HeaderValues::RequireValues)
                return false;
            continue;
        }
        size_t value = colon + 1;
        // For "X:  1" with two spaces, SkipAllSpaces gives "1" and SkipOneSpace gives " 1".
        if (spacing == HeaderSpacing::SkipAllSpaces) {
            while (value < line.size() && line[value] == ' ')
                ++value;
        } else if (value < line.size() && line[value] == ' ') {
            ++value;
        }
        HttpHeader header { line.substr(0, colon), line.substr(value) };
        if (values == HeaderValues::RequireValues && (header.name.empty() || header.value.empty()))
            return false;
        if (header.name.empty())
            continue;
        out.lines.push_back(std::move(header));
    }
    return true;
}

size_t headerLineCount(const std::string& text)
{
    // AllowEmpty never refuses a line, so the result needs no check. Lines without a colon or
    // without a name are not counted.
    HeaderText parsed;
    parseHeaderText(text, HeaderSpacing::SkipAllSpaces, HeaderValues::AllowEmpty, parsed);
    return parsed.lines.size();
}

bool rewriteMethodForRedirect(int status, std::string& method, std::string& body)
{
    // 307 and 308 repeat the request as it was, method and body; the older redirects turn a
    // POST into a GET without its body, as browsers do.
    bool repeats = status == 307 || status == 308;
    // Tested before the status is looked at, so a GET loses its body even on 307.
    if (method == "GET" || method == "HEAD") {
        body.clear();
        return true;
    }
    if (repeats)
        return true;
    if (method != "POST")
        return false;
    method = "GET";
    body.clear();
    return true;
}

std::string base64(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to uint8_t matter: a negative char would set high bits in v and index outside
        // the alphabet.
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes are left over: "a" becomes "YQ==" and "ab" becomes "YWI=".
    if (i < bytes.size()) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= uint8_t(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace urlstream
