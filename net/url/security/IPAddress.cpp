/*
 * Converts numeric hosts between text, socket addresses and sixteen stored bytes with a family,
 * and splits or completes host text for URL checks. Parsing tries IPv6 before IPv4, and toString
 * prints one canonical spelling, so differently written forms of an address compare equal as text.
 * The family is the sign of a held address: it is set last on success and is None otherwise. The
 * free functions at the end build on the class, with toNetworkURL running the parser and printer
 * in turn to normalise a numeric host.
 */
#include "net/url/security/IPAddress.h"

#include "foundation/text/TextUtils.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace neturl {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Four decimal parts below 256 joined by ".", nothing after the fourth; leading zeros count.
bool parseDottedQuad(const std::string& text, size_t start, uint8_t out[4])
{
    size_t i = start;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.')
                return false;
            ++i;
        }
        if (i >= text.size() || !isDigit(text[i]))
            return false;
        unsigned value = 0;
        while (i < text.size() && isDigit(text[i])) {
            value = value * 10 + unsigned(text[i] - '0');
            // Checking after each digit keeps value at 2559 or less, so a long run of digits
            // cannot overflow it.
            if (value > 255)
                return false;
            ++i;
        }
        out[part] = uint8_t(value);
    }
    return i == text.size();
}

bool isZero(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i])
            return false;
    }
    return true;
}

void appendDotted(std::string& out, const uint8_t* bytes)
{
    for (int i = 0; i < 4; ++i) {
        if (i)
            out += '.';
        out += std::to_string(bytes[i]);
    }
}

} // namespace

// Clearing all sixteen bytes matters for IPv4, which fills only four: operator== compares the
// whole array.
void IPAddress::reset()
{
    std::memset(m_bytes, 0, sizeof m_bytes);
    m_family = None;
}

bool IPAddress::parse(const std::string& text, bool bracketed)
{
    reset();
    if (text.empty())
        return false;
    if (bracketed) {
        // The brackets are cut off before parseIPv6 sees the text. If this fails, the IPv4 attempt
        // below still runs, so a bare dotted address parses with bracketed set, while text
        // beginning with "[" fails there at its first character.
        if (text.size() >= 2 && text.front() == '[' && text.back() == ']' && parseIPv6(text.substr(1, text.size() - 2)))
            return true;
    } else if (text.front() != '[' && parseIPv6(text)) {
        return true;
    }
    reset();
    return parseIPv4(text);
}

bool IPAddress::parseIPv4(const std::string& text)
{
    if (!parseDottedQuad(text, 0, m_bytes))
        return false;
    m_family = IPv4;
    return true;
}

// Groups of one to four hex digits joined by ":", at most one "::" (a piece of its own that
// stands for the missing zero groups), and optionally a dotted IPv4 address as the last of at
// least two pieces; at most eight pieces in all.
bool IPAddress::parseIPv6(const std::string& body)
{
    // Groups are collected in a local buffer and copied to m_bytes only once the whole text is
    // accepted, so a refused text leaves the object unchanged.
    uint8_t bytes[16] {};
    size_t count = 0;
    int gapAt = -1;
    int pieces = 0;
    size_t i = 0;
    const size_t n = body.size();
    // A leading "::" is taken here because the loop expects a group at the start of each pass. For
    // "::" alone the loop does not run and the address is all zero.
    if (n >= 2 && body[0] == ':' && body[1] == ':') {
        gapAt = 0;
        pieces = 1;
        i = 2;
    } else if (n > 0 && body[0] == ':') {
        return false;
    }
    while (i < n) {
        size_t start = i;
        unsigned value = 0;
        // Up to five digits are read, one more than a group may have, so that an overlong group is
        // noticed by the length check below and value stays small.
        while (i < n && foundation::hexDigitValue(body[i]) >= 0 && i - start < 5) {
            value = value * 16 + unsigned(foundation::hexDigitValue(body[i]));
            ++i;
        }
        if (i < n && body[i] == '.') {
            if (pieces == 0 || count + 4 > 16 || !parseDottedQuad(body, start, bytes + count))
                return false;
            count += 4;
            ++pieces;
            // parseDottedQuad succeeds only at the end of the body, so nothing can follow the
            // dotted part.
            i = n;
            break;
        }
        size_t digits = i - start;
        if (digits == 0 || digits > 4 || count + 2 > 16)
            return false;
        bytes[count++] = uint8_t(value >> 8);
        bytes[count++] = uint8_t(value);
        ++pieces;
        if (i == n)
            break;
        if (body[i] != ':')
            return false;
        if (i + 1 < n && body[i + 1] == ':') {
            if (gapAt >= 0)
                return false;
            // The gap is remembered as a byte offset into the collected groups, not as a group
            // number. A "::" at the end of the text ends the loop normally.
            gapAt = int(count);
            ++pieces;
            i += 2;
            continue;
        }
        ++i;
        // A single ":" must be followed by another group, so "1:" is refused.
        if (i == n)
            return false;
    }
    if (pieces > 8)
        return false;
    // Without "::" all sixteen bytes must have been given; this also refuses an empty body.
    if (gapAt < 0 ? count != 16 : count > 16)
        return false;
    std::memset(m_bytes, 0, sizeof m_bytes);
    size_t head = gapAt < 0 ? count : size_t(gapAt);
    std::memcpy(m_bytes, bytes, head);
    // The groups after the gap are moved to the end and the bytes between stay zero. For "fe80::1"
    // count is 4 and the gap is at 2, so bytes 0 and 1 hold fe80 and bytes 14 and 15 hold 0001.
    std::memcpy(m_bytes + 16 - (count - head), bytes + head, count - head);
    m_family = IPv6;
    return true;
}

bool IPAddress::fromSocketAddress(const sockaddr* address)
{
    reset();
    if (!address)
        return false;
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        // Both sides use network byte order, so the bytes are copied without swapping. The port
        // and the IPv6 scope are not kept.
        std::memcpy(m_bytes, &in6->sin6_addr, 16);
        m_family = IPv6;
        return true;
    }
    if (address->sa_family == AF_INET) {
        const auto* in4 = reinterpret_cast<const sockaddr_in*>(address);
        std::memcpy(m_bytes, &in4->sin_addr, 4);
        m_family = IPv4;
        return true;
    }
    return false;
}

// The port is cut to sixteen bits, so callers must pass 0 to 65535. The whole of out is cleared
// first, even when no address is held.
unsigned IPAddress::toSocketAddress(int32_t port, sockaddr_storage& out) const
{
    std::memset(&out, 0, sizeof out);
    if (m_family == IPv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&out);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(uint16_t(port));
        std::memcpy(&in6->sin6_addr, m_bytes, 16);
        return sizeof(sockaddr_in6);
    }
    if (m_family == IPv4) {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&out);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(uint16_t(port));
        std::memcpy(&in4->sin_addr, m_bytes, 4);
        return sizeof(sockaddr_in);
    }
    return 0;
}

// An IPv4 address and its IPv4-mapped IPv6 form are different here, because the families differ.
bool IPAddress::operator==(const IPAddress& other) const
{
    return m_family == other.m_family && std::memcmp(m_bytes, other.m_bytes, sizeof m_bytes) == 0;
}

bool IPAddress::isIPv4Mapped() const
{
    return m_family == IPv6 && isZero(m_bytes, 10) && m_bytes[10] == 0xff && m_bytes[11] == 0xff;
}

bool IPAddress::isIPv4Compatible() const
{
    return m_family == IPv6 && isZero(m_bytes, 12) && !isUnspecified() && !isLoopback();
}

std::string IPAddress::toString() const
{
    std::string out;
    if (m_family == IPv4) {
        appendDotted(out, m_bytes);
        return out;
    }
    if (m_family != IPv6)
        return out;
    out = "[";
    if (isUnspecified()) {
        out += "::";
    } else if (isLoopback()) {
        out += "::1";
    } else if (isIPv4Mapped()) {
        out += "::ffff:";
        appendDotted(out, m_bytes + 12);
    } else if (isIPv4Compatible()) {
        out += "::";
        appendDotted(out, m_bytes + 12);
    } else {
        static const char digits[] = "0123456789abcdef";
        for (int group = 0; group < 8; ++group) {
            if (group)
                out += ':';
            unsigned value = unsigned(m_bytes[group * 2]) << 8 | m_bytes[group * 2 + 1];
            char text[4];
            int length = 0;
            // Digits come out lowest first and are appended in reverse, without leading zeros:
            // 0x0db8 is stored as "8bd" and printed as "db8". Testing at the end of the loop makes
            // a zero group print as "0".
            do {
                text[length++] = digits[value & 15];
                value >>= 4;
            } while (value);
            while (length)
                out += text[--length];
        }
    }
    out += ']';
    return out;
}

bool IPAddress::isLoopback() const
{
    if (m_family == IPv4)
        return m_bytes[0] == 127 && m_bytes[1] == 0 && m_bytes[2] == 0 && m_bytes[3] == 1;
    return m_family == IPv6 && isZero(m_bytes, 15) && m_bytes[15] == 1;
}

bool IPAddress::isUnspecified() const
{
    if (m_family == IPv4)
        return isZero(m_bytes, 4);
    return m_family == IPv6 && isZero(m_bytes, 16);
}

bool IPAddress::isLinkLocal() const
{
    if (m_family == IPv4)
        return m_bytes[0] == 169 && m_bytes[1] == 254;
    return m_family == IPv6 && m_bytes[0] == 0xfe && (m_bytes[1] & 0xc0) == 0x80;
}

bool IPAddress::isPrivate() const
{
    if (isLinkLocal())
        return true;
    // The mask keeps the upper four bits of the second byte, so 172.16 to 172.31 match and 172.32
    // does not.
    if (m_family == IPv4)
        return m_bytes[0] == 10 || (m_bytes[0] == 172 && (m_bytes[1] & 0xf0) == 16)
            || (m_bytes[0] == 192 && m_bytes[1] == 168);
    return m_family == IPv6 && m_bytes[0] == 0xfe && (m_bytes[1] & 0xc0) == 0xc0;
}

bool parseNumericHost(const std::string& text, IPAddress& out)
{
    return out.parse(text, !text.empty() && text.front() == '[');
}

bool isValidHostName(const std::string& text)
{
    if (text.empty() || text.front() == '[' || text.back() == ']')
        return false;
    if (text.front() == '.' || text.back() == '.' || text.find("..") != std::string::npos)
        return false;
    if (text.find(':') != std::string::npos)
        return false;
    for (char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')
            return true;
    }
    return false;
}

// The start must not lie past the end of text, or substr throws. For "[::1]:80" the host is
// "[::1]" with its brackets, the port is 80 and the answer is 8.
size_t splitHostPort(const std::string& text, size_t start, std::string& host, int64_t& port)
{
    port = -1;
    host.clear();
    size_t i = start;
    if (i < text.size() && text[i] == '[') {
        size_t close = text.find(']', i);
        if (close == std::string::npos)
            return std::string::npos;
        // Skipping to the "]" keeps the colons inside an IPv6 address from being taken as the port
        // separator.
        i = close + 1;
    }
    while (i < text.size() && text[i] != ':' && text[i] != '/')
        ++i;
    host = text.substr(start, i - start);
    if (i < text.size() && text[i] == ':') {
        ++i;
        port = 0;
        while (i < text.size() && isDigit(text[i])) {
            // Large ports are kept saturated: the caller refuses anything at or above 65536.
            if (port < (int64_t(1) << 40))
                port = port * 10 + (text[i] - '0');
            ++i;
        }
    }
    return i;
}

bool hasSchemeSeparator(const std::string& text)
{
    size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    size_t bracket = text.find('[');
    return bracket == std::string::npos || bracket > colon;
}

void toNetworkURL(std::string& text)
{
    // Text that already has a scheme is left alone, so a second call changes nothing.
    if (hasSchemeSeparator(text))
        return;
    IPAddress address;
    if (parseNumericHost(text, address))
        text = "http://" + address.toString();
    else
        text = "http://" + text;
}

} // namespace neturl
