#pragma once

#include <cstdint>
#include <string>

struct sockaddr;
struct sockaddr_storage;

namespace neturl {

// A numeric host address in sixteen bytes (IPv4 in the first four, network order) with its
// family. Security decisions compare hosts as text, so every numeric host is printed in one
// canonical form: dotted decimal for IPv4, and for IPv6 all eight groups in brackets without
// "::" shortening, except the unspecified, loopback, IPv4-mapped and IPv4-compatible forms.
class IPAddress {
public:
    enum Family : int32_t {
        IPv4 = 1,
        IPv6 = 2,
        None = 3,
    };

    IPAddress() = default;

    // IPv6 first, then IPv4. With bracketed the IPv6 text must stand in "[" and "]"; without
    // it the text must not begin with "[". A failure leaves the address family None.
    bool parse(const std::string& text, bool bracketed);
    // An AF_INET or AF_INET6 socket address; anything else fails.
    bool fromSocketAddress(const sockaddr* address);
    // The AF_INET or AF_INET6 socket address with the port; its length, 0 for no address.
    unsigned toSocketAddress(int32_t port, sockaddr_storage& out) const;
    std::string toString() const;

    bool isResolved() const { return m_family != None; }
    bool operator==(const IPAddress& other) const;

    Family family() const { return m_family; }
    const uint8_t* bytes() const { return m_bytes; }

    bool isLoopback() const;
    bool isUnspecified() const;
    bool isLinkLocal() const;
    bool isPrivate() const;
    // Twelve zero bytes before an IPv4 address (not "::" or "::1").
    bool isIPv4Compatible() const;
    bool isIPv4Mapped() const;

private:
    bool parseIPv6(const std::string& body);
    bool parseIPv4(const std::string& text);
    void reset();

    uint8_t m_bytes[16] {};
    Family m_family { None };
};

// Parses a bare or a bracketed numeric host.
bool parseNumericHost(const std::string& text, IPAddress& out);

// True for a name with at least one ASCII letter or "-", no empty label, no ":" and no
// brackets at its ends; all-digit text is left to the address parser.
bool isValidHostName(const std::string& text);

// The host up to the first ":", "/" or the end (a host beginning with "[" is read to its
// "]"), and after ":" the decimal digits as the port (-1 without ":", 0 without digits). The
// answer is the position after the port digits or at the stop character; npos when a "["
// has no "]".
size_t splitHostPort(const std::string& text, size_t start, std::string& host, int64_t& port);

// A ":" exists and no "[" stands at or before the first one.
bool hasSchemeSeparator(const std::string& text);

// Text without a scheme becomes "http://" and the host (a numeric one in canonical text).
void toNetworkURL(std::string& text);

} // namespace neturl
