#include "foundation/net/PlatformSocket.h"
#include "foundation/net/ServerSocket.h"
#include "foundation/net/SocketPlayerServices.h"
#include "foundation/tests/SocketTestPeer.h"
#include "foundation/text/GlimtString.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace foundation {

namespace {

// A server socket bound to the loopback address of a family on an ephemeral port.
class BoundServer : public ::testing::Test {
protected:
    bool bindLoopback(int family)
    {
        const addrinfo* entry = resolvePassiveAddress(
            m_holder, family == AF_INET6 ? "::1" : "127.0.0.1", 0, AI_NUMERICHOST, family, SOCK_STREAM, IPPROTO_TCP);
        return entry && m_server.bind(entry);
    }
    void TearDown() override
    {
        m_server.close();
        freeAddressList(m_holder);
    }

    ResolvedAddressList m_holder;
    PlatformServerSocket m_server;
};

// Starts a non-blocking connect; the descriptor, which the caller closes.
int startConnect(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    SocketAddress target = loopbackAddress(AF_INET, unsigned(port));
    connect(fd, static_cast<const sockaddr*>(target.storage()), socklen_t(target.length()));
    return fd;
}

bool connectCompleted(int fd, int timeoutMs)
{
    pollfd entry { fd, POLLOUT, 0 };
    int error = -1;
    socklen_t length = sizeof(error);
    return poll(&entry, 1, timeoutMs) == 1 && !getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) && !error;
}

} // namespace

TEST_F(BoundServer, ListensOnAnEphemeralPortAndReportsIt)
{
    ASSERT_TRUE(bindLoopback(AF_INET));
    ASSERT_TRUE(m_server.listen(8));
    int port = m_server.localPort();
    EXPECT_GT(port, 0);
    SocketAddressText name;
    ASSERT_TRUE(formatSocketNameText(m_server.descriptor(), name));
    EXPECT_STREQ(name.text, "127.0.0.1");
    EXPECT_EQ(name.port, unsigned(port));
    EXPECT_EQ(name.family, AF_INET);
    GlimtString text;
    ASSERT_TRUE(m_server.localAddressString(text));
    EXPECT_STREQ(text.text(), "127.0.0.1");

    PlatformSocket client;
    ASSERT_TRUE(client.connectHost("127.0.0.1", port, 0));
    PlatformSocket accepted;
    accepted.adoptDescriptor(m_server.accept());
    ASSERT_TRUE(accepted.isOpen());
    EXPECT_EQ(accepted.localPort(), port);
    EXPECT_EQ(accepted.remotePort(), client.localPort());
    unsigned remotePort = 0;
    ASSERT_TRUE(accepted.remoteAddressString(text, remotePort));
    EXPECT_STREQ(text.text(), "127.0.0.1");
    EXPECT_EQ(int(remotePort), client.localPort());
}

// Connections queue up to the backlog before any is accepted; a backlog of 0 or
// less must not mean a queue of one.
TEST_F(BoundServer, NonPositiveBacklogListensWithTheDefault)
{
    for (int backlog : { 0, -5 }) {
        PlatformServerSocket server;
        ResolvedAddressList holder;
        ASSERT_TRUE(server.bind(
            resolvePassiveAddress(holder, "127.0.0.1", 0, AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP)));
        ASSERT_TRUE(server.listen(backlog));
        int clients[4];
        for (int& fd : clients)
            fd = startConnect(server.localPort());
        for (int fd : clients) {
            EXPECT_TRUE(connectCompleted(fd, 2000)) << "backlog " << backlog;
            close(fd);
        }
        server.close();
        freeAddressList(holder);
    }
}

TEST_F(BoundServer, SecondBindFailsAndKeepsTheFirst)
{
    ASSERT_TRUE(bindLoopback(AF_INET));
    int first = m_server.descriptor();
    EXPECT_FALSE(bindLoopback(AF_INET));
    EXPECT_EQ(m_server.descriptor(), first);
    EXPECT_FALSE(m_server.bind(nullptr));
}

TEST_F(BoundServer, UnboundSocketRefusesEverything)
{
    EXPECT_FALSE(m_server.listen(1));
    EXPECT_EQ(m_server.accept(), -1);
    EXPECT_FALSE(m_server.close());
    EXPECT_EQ(m_server.localPort(), 0);
}

TEST_F(BoundServer, IPv6ListenerTakesIPv6Only)
{
    if (!hasLoopback(AF_INET6))
        GTEST_SKIP() << "no IPv6 loopback";
    ASSERT_TRUE(bindLoopback(AF_INET6));
    int v6Only = 0;
    socklen_t length = sizeof(v6Only);
    ASSERT_EQ(getsockopt(m_server.descriptor(), IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, &length), 0);
    EXPECT_EQ(v6Only, 1);
    ASSERT_TRUE(m_server.listen(1));
    SocketAddressText name;
    ASSERT_TRUE(formatSocketNameText(m_server.descriptor(), name));
    EXPECT_STREQ(name.text, "::1");
    EXPECT_EQ(name.family, AF_INET6);
}

TEST_F(BoundServer, CloseWakesABlockedAccept)
{
    ASSERT_TRUE(bindLoopback(AF_INET));
    ASSERT_TRUE(m_server.listen(1));
    auto accepted = std::async(std::launch::async, [this] { return m_server.accept(); });
    // Give the accept time to block; the close must wake it whether or not it has.
    EXPECT_EQ(accepted.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_TRUE(m_server.close());
    ASSERT_EQ(accepted.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(accepted.get(), -1);
}

TEST(ResolvePassiveAddress, NullHostIsTheWildcard)
{
    ResolvedAddressList holder;
    struct Case {
        int family;
        const char* text;
    };
    static const Case cases[] = { { AF_INET, "0.0.0.0" }, { AF_INET6, "::" } };
    for (const Case& c : cases) {
        const addrinfo* entry = resolvePassiveAddress(holder, nullptr, 5000, 0, c.family, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry, holder.list);
        SocketAddressText text;
        ASSERT_TRUE(formatSockaddrText(entry->ai_addr, text));
        EXPECT_STREQ(text.text, c.text);
        EXPECT_EQ(text.port, 5000u);
    }
    EXPECT_EQ(resolvePassiveAddress(holder, "[::1]", 1, AI_NUMERICHOST, AF_UNSPEC, SOCK_STREAM, 0), nullptr);
    EXPECT_EQ(holder.list, nullptr);
    freeAddressList(holder);
    freeAddressList(holder);
}

TEST(FormatSockaddr, MatchesTheReferenceTable)
{
    struct Case {
        int family;
        uint8_t bytes[16];
        unsigned port;
        const char* text;
    };
    static const Case cases[] = {
#include "AddressFormatTable.inc"
    };
    for (const Case& c : cases) {
        sockaddr_storage storage {};
        if (c.family == AF_INET6) {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
            v6->sin6_family = AF_INET6;
            std::memcpy(&v6->sin6_addr, c.bytes, 16);
            v6->sin6_port = htons(uint16_t(c.port));
        } else {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
            v4->sin_family = AF_INET;
            std::memcpy(&v4->sin_addr, c.bytes, 4);
            v4->sin_port = htons(uint16_t(c.port));
        }
        SocketAddressText text;
        EXPECT_TRUE(formatSockaddrText(&storage, text)) << c.text;
        EXPECT_STREQ(text.text, c.text);
        EXPECT_EQ(text.port, c.port) << c.text;
        EXPECT_EQ(text.family, c.family) << c.text;
    }
}

TEST(FormatSockaddr, OtherFamiliesAndUnnamedSocketsGiveEmptyText)
{
    sockaddr_storage local {};
    local.ss_family = AF_UNIX;
    SocketAddressText text;
    std::strcpy(text.text, "stale");
    text.port = 9;
    EXPECT_TRUE(formatSockaddrText(&local, text));
    EXPECT_STREQ(text.text, "");
    EXPECT_EQ(text.port, 0u);
    EXPECT_EQ(text.family, 0);

    int unconnected = socket(AF_INET, SOCK_STREAM, 0);
    text.port = 9;
    EXPECT_FALSE(formatPeerNameText(unconnected, text));
    EXPECT_STREQ(text.text, "");
    EXPECT_EQ(text.port, 0u);
    EXPECT_FALSE(formatSocketNameText(-1, text));

    GlimtString name("stale");
    unsigned port = 9;
    int family = 9;
    EXPECT_FALSE(formatPeerName(unconnected, name, port, &family));
    EXPECT_STREQ(name.text(), "");
    EXPECT_EQ(port, 0u);
    EXPECT_EQ(family, 0);
    EXPECT_TRUE(formatSockaddr(&local, name, port, nullptr));
    EXPECT_STREQ(name.text(), "");
    close(unconnected);
}

TEST(ServerSocket, SupportedOnlyForContentNewerThanVersion30)
{
    EXPECT_FALSE(isServerSocketSupported(nullptr));
    TestPlayerServices services;
    EXPECT_FALSE(isServerSocketSupported(nullptr));
    struct Case {
        int lowest;
        bool supported;
    };
    static const Case cases[] = { { 0, false }, { 30, false }, { 31, true }, { 44, true } };
    for (const Case& c : cases) {
        services.lowestVersion = c.lowest;
        EXPECT_EQ(isServerSocketSupported(services.player()), c.supported) << c.lowest;
    }
}

} // namespace foundation
