/*
 * Holds a block of header lines as one string and answers questions by scanning it again on each
 * call, with no parsed form kept. The constructor fixes the shape by its mode and makes sure that
 * the text ends in a line end, which getHeader needs to find the end of the last value. getHeader
 * and getHeaderNames read the block; isSimpleRequest tests each line against a short list of
 * allowed headers.
 */
#include "net/url/HttpHeaders.h"

#include "net/url/UrlResolution.h"

#include <cstring>

namespace neturl {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isTokenChar(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also finds the terminating zero of its string, so 0 has to be excluded first.
    return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

} // namespace

HttpHeaders::HttpHeaders(const char* text, int mode)
{
    if (!text || !*text)
        return;
    switch (Mode(mode)) {
    case Mode::Lines:
        m_text = text;
        break;
    case Mode::ContentType:
        m_text = std::string("Content-Type: ") + text;
        break;
    case Mode::AfterFirstLine: {
        const char* p = text;
        while (*p && *p != '\r' && *p != '\n')
            ++p;
        // Skips the whole run of line ends, blank lines included. If nothing follows, the block
        // stays empty, hence the empty test before back() below.
        while (*p == '\r' || *p == '\n')
            ++p;
        m_text = p;
        break;
    }
    default:
        return;
    }
    if (!m_text.empty() && m_text.back() != '\r' && m_text.back() != '\n')
        m_text += "\r\n";
}

bool HttpHeaders::getHeader(const char* name, std::string& out) const
{
    size_t nameLength = std::strlen(name);
    for (size_t line = 0; line < m_text.size();) {
        // The colon must follow the name directly, so asking for "Content" does not match a
        // "Content-Type:" line.
        if (startsWithNoCase(m_text, line, name) && line + nameLength < m_text.size() && m_text[line + nameLength] == ':') {
            size_t value = line + nameLength + 1;
            while (value < m_text.size() && isBlank(m_text[value]))
                ++value;
            size_t end = m_text.find_first_of("\r\n", value);
            if (end != std::string::npos) {
                // out is not cleared, so a caller can collect the values of several names in one
                // string.
                if (!out.empty())
                    out += ", ";
                out.append(m_text, value, end - value);
            }
        }
        size_t next = m_text.find('\n', line);
        if (next == std::string::npos)
            break;
        line = next + 1;
    }
    return !out.empty();
}

bool HttpHeaders::getHeaderNames(std::vector<std::string>& names) const
{
    names.clear();
    size_t position = 0;
    while (position < m_text.size()) {
        size_t colon = m_text.find(':', position);
        if (colon == std::string::npos) {
            names.clear();
            return false;
        }
        names.push_back(m_text.substr(position, colon - position));
        size_t end = m_text.find_first_of("\r\n", colon);
        if (end == std::string::npos)
            break;
        // Moves past all line ends, so blank lines between headers give no names.
        position = end;
        while (position < m_text.size() && (m_text[position] == '\r' || m_text[position] == '\n'))
            ++position;
    }
    return !names.empty();
}

// An empty block is simple. When the result is false, multipart may still be true from an earlier
// line, so it has meaning only with a true result.
bool HttpHeaders::isSimpleRequest(const HttpHeaders& block, bool& multipart)
{
    multipart = false;
    const std::string& text = block.m_text;
    // The colon is part of each entry; without it "Accept" would also let "Accept-Encoding:"
    // through.
    static const char* const anyValue[] = { "Accept:", "Accept-Language:", "Content-Language:" };
    static const char* const mediaTypes[] = { "application/x-www-form-urlencoded", "multipart/form-data", "text/plain" };
    size_t line = 0;
    while (line < text.size()) {
        bool allowed = false;
        for (const char* name : anyValue)
            allowed = allowed || startsWithNoCase(text, line, name);
        if (!allowed && startsWithNoCase(text, line, "Content-Type:")) {
            size_t value = line + 13;
            while (value < text.size() && isBlank(text[value]))
                ++value;
            for (const char* type : mediaTypes) {
                size_t length = std::strlen(type);
                if (!startsWithNoCase(text, value, type))
                    continue;
                // The type must end here: "text/plain; charset=utf-8" passes, while "text/plainer"
                // goes on to the next type and ends up refused.
                if (value + length < text.size() && isTokenChar(static_cast<unsigned char>(text[value + length])))
                    continue;
                allowed = true;
                if (std::strcmp(type, "multipart/form-data") == 0)
                    multipart = true;
            }
        }
        // One line that is not allowed decides for the whole block; a blank line counts as such.
        if (!allowed)
            return false;
        size_t next = text.find('\n', line);
        if (next == std::string::npos)
            break;
        line = next + 1;
    }
    return true;
}

} // namespace neturl
