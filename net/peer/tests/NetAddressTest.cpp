/*
 * Tests network addresses across their three forms: compact wire bytes, text, and the platform's
 * socket structures. A generated table drives the main round trip, where an address decoded from
 * the wire is printed, encoded again and compared with one parsed from its text. The other tests
 * cover empty addresses, short input, changes of family and what counts as equal. The wire form is
 * one byte for family and origin, then the address, then the port with its high byte first, so
 * IPv4 takes 7 bytes and IPv6 takes 19.
 */
#include "net/peer/support/IndexList.h"
#include "net/peer/support/NetAddress.h"

#include "PeerTestSupport.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>

namespace peer {
namespace {

using testing::fromHex;
using testing::toHex;

struct TextCase {
    const char* wire;
    const char* text;
    const char* bare;
};

const TextCase kTextCases[] = {
#include "NetAddressTable.inc"
};

std::string textOf(const NetAddress& address, int flags)
{
    char text[NetAddress::kTextSize];
    // toText returns the length without the terminating zero, and the caller's buffer must have
    // room for kTextSize.
    size_t n = address.toText(text, flags);
    EXPECT_EQ(std::strlen(text), n);
    return text;
}

RefPtr<NetAddress> addressOf(const char* text, uint16_t port)
{
    sockaddr_in6 raw6 {};
    sockaddr_in raw4 {};
    RefPtr<NetAddress> address = makeRef<NetAddress>();
    // IPv4 is tried first; text that does not parse as such must be IPv6, or the expectation in
    // the other branch fails.
    if (inet_pton(AF_INET, text, &raw4.sin_addr) == 1) {
        raw4.sin_family = AF_INET;
        raw4.sin_port = htons(port);
        EXPECT_TRUE(address->setFromSockaddr(&raw4));
    } else {
        EXPECT_EQ(inet_pton(AF_INET6, text, &raw6.sin6_addr), 1) << text;
        raw6.sin6_family = AF_INET6;
        raw6.sin6_port = htons(port);
        // Scope and flow values have no place in the wire form. Setting them here makes the later
        // comparisons with decoded addresses prove that equality and hash ignore them.
        raw6.sin6_scope_id = 3;
        raw6.sin6_flowinfo = 9;
        EXPECT_TRUE(address->setFromSockaddr(&raw6));
    }
    return address;
}

// Wire forms and their text as Python's ipaddress writes them (make_net_address_table.py).
TEST(NetAddress, WireFormAndTextMatchTheReference)
{
    for (const TextCase& c : kTextCases) {
        std::vector<uint8_t> wire = fromHex(c.wire);
        NetAddress address;
        ASSERT_EQ(address.decode(wire.data(), wire.data() + wire.size()), wire.size()) << c.wire;
        EXPECT_EQ(address.origin(), wire[0] & 3) << c.wire;
        EXPECT_EQ(textOf(address, 0), c.text);
        EXPECT_EQ(textOf(address, NetAddress::kTextBare), c.bare);
        uint8_t out[NetAddress::kWireSizeIPv6];
        EXPECT_EQ(address.encode(out), wire.size());
        EXPECT_EQ(toHex(out, wire.size()), c.wire);
        // Decode returns the bytes consumed, or 0 when refused. The address is still used below,
        // so a refused decode has to leave its earlier content in place.
        EXPECT_EQ(address.decode(wire.data(), wire.data() + wire.size() - 1), 0u) << "one byte short: " << c.wire;
        RefPtr<NetAddress> parsed = addressOf(c.bare, address.port());
        EXPECT_TRUE(parsed->equals(&address)) << c.bare;
        EXPECT_EQ(parsed->hash(), address.hash()) << c.bare;
    }
}

TEST(NetAddress, EncodesWithOriginAndRefusesShortInput)
{
    RefPtr<NetAddress> address = addressOf("192.0.2.1", 1935);
    address->setOrigin(NetAddress::Remote);
    uint8_t out[NetAddress::kWireSizeIPv6];
    ASSERT_EQ(address->encode(out), 7u);
    EXPECT_EQ(toHex(out, 7), "02c0000201078f");

    NetAddress empty;
    // With no family set, the address still encodes as an all-zero IPv4 form, yet it has no text
    // or address bytes and refuses a port.
    EXPECT_EQ(empty.encode(out), 7u);
    EXPECT_EQ(toHex(out, 7), "00000000000000");
    EXPECT_EQ(empty.port(), 0);
    EXPECT_FALSE(empty.setPort(5));
    EXPECT_EQ(empty.hash(), 0u);
    EXPECT_EQ(empty.addressBytes(), nullptr);
    char text[NetAddress::kTextSize];
    EXPECT_EQ(empty.toText(text, 0), 0u);
    EXPECT_FALSE(empty.equals(nullptr));

    NetAddress decoded;
    const uint8_t v4[] = { 0x02, 1, 2, 3, 4, 0, 80 };
    EXPECT_EQ(decoded.decode(v4, v4 + 6), 0u);
    EXPECT_EQ(decoded.decode(v4, v4), 0u);
    EXPECT_EQ(decoded.decode(nullptr, nullptr), 0u);
    std::vector<uint8_t> v6(19, 0);
    // The top bit marks IPv6 and the low two bits hold the origin, here 3 for Relay.
    v6[0] = 0x83;
    EXPECT_EQ(decoded.decode(v6.data(), v6.data() + 18), 0u);
    EXPECT_EQ(decoded.decode(v6.data(), v6.data() + 19), 19u);
    EXPECT_EQ(decoded.family(), AF_INET6);
    EXPECT_EQ(decoded.origin(), NetAddress::Relay);
}

TEST(NetAddress, FamilyConversions)
{
    struct Case {
        const char* address;
        int to;
        bool keep;
        bool accepted;
        const char* text;
    };
    static const Case cases[] = {
        { "10.0.0.1", AF_INET6, true, true, "[::ffff:10.0.0.1]:1935" },
        { "::ffff:10.0.0.1", AF_INET, true, true, "10.0.0.1:1935" },
        { "2001:db8::1", AF_INET, true, false, "[2001:db8::1]:1935" },
        { "2001:db8::1", AF_INET, false, true, "0.0.0.0:1935" },
        { "10.0.0.1", AF_INET, true, true, "10.0.0.1:1935" },
        { "10.0.0.1", 99, false, false, "10.0.0.1:1935" },
    };
    for (const Case& c : cases) {
        RefPtr<NetAddress> address = addressOf(c.address, 1935);
        address->setOrigin(NetAddress::Local);
        EXPECT_EQ(address->setFamily(c.to, c.keep), c.accepted) << c.address << " to " << c.to;
        EXPECT_EQ(textOf(*address, 0), c.text) << c.address << " to " << c.to;
        EXPECT_EQ(address->origin(), NetAddress::Local);
    }
}

TEST(NetAddress, EqualityIgnoresScopeAndPlatformFormsRoundTrip)
{
    RefPtr<NetAddress> a = addressOf("fe80::1", 5);
    sockaddr_in6 raw {};
    size_t length = sizeof raw;
    ASSERT_TRUE(a->copyToSockaddr(&raw, &length));
    EXPECT_EQ(length, sizeof(sockaddr_in6));
    raw.sin6_scope_id = 77;
    NetAddress b;
    ASSERT_TRUE(b.setFromSockaddr(&raw));
    EXPECT_TRUE(a->equals(&b));
    EXPECT_EQ(a->hash(), b.hash());
    b.setPort(6);
    EXPECT_FALSE(a->equals(&b));
    // The length passes in the buffer's capacity, and 16 bytes cannot hold a sockaddr_in6.
    size_t tooSmall = 16;
    EXPECT_FALSE(a->copyToSockaddr(&raw, &tooSmall));

    NetAddress copy;
    EXPECT_TRUE(copy.copyFrom(a.get()));
    EXPECT_TRUE(copy.equals(a.get()));
    EXPECT_EQ(copy.sockaddrLength(), sizeof(sockaddr_in6));
    sockaddr unknown {};
    unknown.sa_family = AF_UNIX;
    EXPECT_FALSE(copy.setFromSockaddr(&unknown));
    EXPECT_FALSE(copy.setFromSockaddr(nullptr));

    sockaddr_in v4 {};
    v4.sin_family = AF_INET;
    // Null and unsupported entries are skipped without failing the whole list, so two of the four
    // remain. The zero IPv4 address counts as a valid entry.
    const void* raws[] = { &v4, nullptr, &unknown, &raw };
    IndexList* list = NetAddress::makeAddressList(raws, 4);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 2);
    // The caller owns the returned list and gives up its reference here.
    RefCounted::release(list);
    EXPECT_EQ(NetAddress::makeAddressList(nullptr, 2), nullptr);
}

} // namespace
} // namespace peer
