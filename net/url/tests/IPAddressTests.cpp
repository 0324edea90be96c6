/*
 * Checks how numeric addresses are parsed, printed and classified, how they are read from socket
 * addresses, and how the host-name helpers split off a port and turn a bare host into a URL. The
 * table-driven tests run one loop over their rows and stream the input text into the expectations,
 * so a failure names its row. The first table comes from an include file, the others sit inside
 * their tests. Two tests reuse one IPAddress for several calls, so they also rely on each call
 * replacing the earlier result.
 */
#include "net/url/security/IPAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

using namespace neturl;

namespace {

// The canonical text is compared for rows that do not parse as well, so such a row must hold
// whatever toString() gives after a failed parse.
struct AddressCase {
    const char* text;
    bool parses;
    const char* canonical;
    bool linkLocal;
};

const AddressCase kAddressCases[] = {
#include "IPAddressTable.inc"
};

} // namespace

TEST(IPAddress, ParsesAndPrintsAsPythonDoes)
{
    for (const AddressCase& c : kAddressCases) {
        IPAddress address;
        EXPECT_EQ(address.parse(c.text, false), c.parses) << c.text;
        EXPECT_EQ(address.toString(), c.canonical) << c.text;
        EXPECT_EQ(address.isLinkLocal(), c.linkLocal) << c.text;
        if (!c.parses) {
            EXPECT_EQ(address.family(), IPAddress::None) << c.text;
        }
    }
}

TEST(IPAddress, BracketsOnlyWhenAsked)
{
    IPAddress address;
    EXPECT_TRUE(address.parse("[::1]", true));
    EXPECT_FALSE(address.parse("[::1]", false));
    EXPECT_FALSE(address.parse("::1", true));
    EXPECT_TRUE(address.parse("::1", false));
    // A dotted address is IPv4 whether or not brackets were asked for.
    EXPECT_TRUE(address.parse("1.2.3.4", true));
    // The call before the dotted one left an IPv6 address in the object, so this also shows that a
    // new parse replaces the family.
    EXPECT_EQ(address.family(), IPAddress::IPv4);
}

TEST(IPAddress, Classification)
{
    struct Case {
        const char* text;
        bool loopback, unspecified, linkLocal, isPrivate;
    };
    const Case cases[] = {
        { "127.0.0.1", true, false, false, false },
        { "127.0.0.2", false, false, false, false },
        { "::1", true, false, false, false },
        { "0.0.0.0", false, true, false, false },
        { "::", false, true, false, false },
        { "169.254.0.1", false, false, true, true },
        { "fe80::1", false, false, true, true },
        { "10.1.2.3", false, false, false, true },
        { "172.16.0.1", false, false, false, true },
        { "172.31.255.255", false, false, false, true },
        { "172.32.0.0", false, false, false, false },
        { "192.168.0.1", false, false, false, true },
        { "fec0::1", false, false, false, true },
        { "8.8.8.8", false, false, false, false },
    };
    for (const Case& c : cases) {
        IPAddress address;
        ASSERT_TRUE(parseNumericHost(c.text, address)) << c.text;
        EXPECT_EQ(address.isLoopback(), c.loopback) << c.text;
        EXPECT_EQ(address.isUnspecified(), c.unspecified) << c.text;
        EXPECT_EQ(address.isLinkLocal(), c.linkLocal) << c.text;
        EXPECT_EQ(address.isPrivate(), c.isPrivate) << c.text;
    }
}

TEST(IPAddress, FromSocketAddress)
{
    sockaddr_in6 in6 {};
    in6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "2001:db8::5", &in6.sin6_addr);
    IPAddress address;
    ASSERT_TRUE(address.fromSocketAddress(reinterpret_cast<sockaddr*>(&in6)));
    // Zero groups are written out, not shortened: 2001:db8::5 names three of the eight groups, so
    // five zeros appear.
    EXPECT_EQ(address.toString(), "[2001:db8:0:0:0:0:0:5]");
    sockaddr_in in4 {};
    in4.sin_family = AF_INET;
    inet_pton(AF_INET, "192.0.2.7", &in4.sin_addr);
    ASSERT_TRUE(address.fromSocketAddress(reinterpret_cast<sockaddr*>(&in4)));
    EXPECT_EQ(address.toString(), "192.0.2.7");
    sockaddr other {};
    other.sa_family = AF_UNIX;
    EXPECT_FALSE(address.fromSocketAddress(&other));
    EXPECT_EQ(address.family(), IPAddress::None);
}

TEST(HostNames, ValidityAndSplitting)
{
    struct NameCase {
        const char* text;
        bool valid;
    };
    const NameCase names[] = {
        { "example.com", true }, { "a-b", true }, { "a..b", false }, { ".a", false }, { "a.", false },
        { "[a", false }, { "a]", false }, { "a:b", false }, { "1234", false }, { "1.2.3.4", false }, { "", false },
    };
    for (const NameCase& c : names)
        EXPECT_EQ(isValidHostName(c.text), c.valid) << c.text;

    // The port is -1 without a colon, 0 for a colon with no digits, otherwise the number. The stop
    // is the index just past what was read: in h:8080/x the host and port fill indexes 0 to 5, so
    // it is 6.
    struct SplitCase {
        const char* text;
        const char* host;
        int64_t port;
        size_t stop;
    };
    const SplitCase splits[] = {
        { "h", "h", -1, 1 },
        { "h:8080/x", "h", 8080, 6 },
        { "h:/x", "h", 0, 2 },
        { "h/x", "h", -1, 1 },
        { "[::1]:99/p", "[::1]", 99, 8 },
        { "[fe80::1]/p", "[fe80::1]", -1, 9 },
        { "h?q:5", "h?q", 5, 5 },
    };
    for (const SplitCase& c : splits) {
        std::string host;
        // Starts at 0 so that the rows expecting -1 prove the function stores it.
        int64_t port = 0;
        EXPECT_EQ(splitHostPort(c.text, 0, host, port), c.stop) << c.text;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
    std::string host;
    int64_t port;
    EXPECT_EQ(splitHostPort("[::1", 0, host, port), std::string::npos);
}

TEST(HostNames, NetworkURLs)
{
    struct Case {
        const char* text;
        const char* url;
    };
    // Leading zeros are dropped and the number stays decimal, so 010 becomes 10, not octal 8. The
    // loopback address keeps its short form while 2001:db8::1 is written in full.
    const Case cases[] = {
        { "example.com", "http://example.com" },
        { "010.0.0.1", "http://10.0.0.1" },
        { "[::1]", "http://[::1]" },
        { "http://h", "http://h" },
        { "[2001:db8::1]", "http://[2001:db8:0:0:0:0:0:1]" },
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        toNetworkURL(text);
        EXPECT_EQ(text, c.url) << c.text;
    }
    EXPECT_TRUE(hasSchemeSeparator("http://x"));
    EXPECT_FALSE(hasSchemeSeparator("[::1]:80"));
    EXPECT_FALSE(hasSchemeSeparator("host"));
}
