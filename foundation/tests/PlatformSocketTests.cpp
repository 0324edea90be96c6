/*
 * Exercises socket addresses, host resolution and TCP sockets over the loopback interface, so no
 * outside network is needed. Address tests work on values alone; the socket tests connect a
 * PlatformSocket either to a LoopbackListener in the same process or to a Python peer in another
 * one. A listener takes whatever port the system hands out, and tests read that port before they
 * connect. Descriptors returned by accept belong to the test, which closes them or passes them to
 * a PlatformSocket. Tests that need Python or a second address family skip themselves when it is
 * absent.
 */
#include "foundation/net/PlatformSocket.h"
#include "foundation/net/ServerSocket.h"
#include "foundation/tests/SocketTestPeer.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace foundation {

namespace {

// Turns a numeric address into a SocketAddress without a name lookup. Text that does not parse
// yields a default-constructed address, so a caller sees a bad literal as an invalid address and
// not as a crash.
SocketAddress parsedAddress(const char* text, unsigned port)
{
    addrinfo hints {};
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    SocketAddress address;
    if (!getaddrinfo(text, nullptr, &hints, &list)) {
        address.fromSockaddr(list->ai_addr, list->ai_addrlen);
        // The lookup was given no service, so its port is 0 and the wanted one is set afterwards.
        address.setPort(port);
        freeaddrinfo(list);
    }
    return address;
}

// A listening loopback socket of one family on an ephemeral port.
class LoopbackListener {
public:
    // A failed resolve, bind or listen leaves m_port at 0. Constructors cannot report this, so
    // tests check that port() is above 0 before they rely on the listener.
    explicit LoopbackListener(int family)
    {
        ResolvedAddressList holder;
        // The entry points into the list that holder keeps, so the list may be freed only after
        // bind has used it. Port 0 asks the system for a free port, which localPort() reads back
        // once the socket is bound.
        const addrinfo* entry = resolvePassiveAddress(
            holder, family == AF_INET6 ? "::1" : "127.0.0.1", 0, AI_NUMERICHOST, family, SOCK_STREAM, IPPROTO_TCP);
        if (entry && m_server.bind(entry) && m_server.listen(4))
            m_port = m_server.localPort();
        freeAddressList(holder);
    }
    ~LoopbackListener() { m_server.close(); }

    int port() const { return m_port; }
    PlatformServerSocket& server() { return m_server; }

private:
    PlatformServerSocket m_server;
    int m_port { 0 };
};

// Returns 1 when the descriptor is ready, 0 on timeout and -1 on error, which is why callers
// compare with 1 instead of testing for non-zero. The end of a stream also counts as ready.
int waitReadable(int fd, int timeoutMs)
{
    pollfd entry { fd, POLLIN, 0 };
    return poll(&entry, 1, timeoutMs);
}

} // namespace

TEST(SocketAddress, AnyAddressOfEachFamily)
{
    struct Case {
        int family;
        bool valid;
        int length;
    };
    // The lengths are those of sockaddr_in and sockaddr_in6. A family other than these two leaves
    // the address invalid with length 0.
    static const Case cases[] = {
        { AF_INET, true, 16 },
        { AF_INET6, true, 28 },
        { AF_UNIX, false, 0 },
        { AF_UNSPEC, false, 0 },
    };
    for (const Case& c : cases) {
        SocketAddress address;
        address.setAny(c.family);
        EXPECT_EQ(address.isValid(), c.valid) << c.family;
        EXPECT_EQ(address.length(), c.length) << c.family;
        EXPECT_EQ(address.port(), 0u) << c.family;
        if (c.valid) {
            EXPECT_EQ(address.family(), c.family);
            SocketAddressText text;
            EXPECT_TRUE(formatSockaddrText(address.storage(), text));
            EXPECT_STREQ(text.text, c.family == AF_INET6 ? "::" : "0.0.0.0");
        }
    }
}

TEST(SocketAddress, EqualityWithAndWithoutPorts)
{
    SocketAddress invalid;
    SocketAddress v4 = loopbackAddress(AF_INET, 80);
    SocketAddress v6 = loopbackAddress(AF_INET6, 80);

    // Two invalid addresses are equal to each other, yet an invalid one differs from a valid one
    // in both directions.
    EXPECT_TRUE(invalid.equals(SocketAddress()));
    EXPECT_FALSE(invalid.equals(v4));
    EXPECT_FALSE(v4.equals(invalid));
    EXPECT_TRUE(v4.equals(loopbackAddress(AF_INET, 80)));
    EXPECT_FALSE(v4.equals(v6));

    for (const SocketAddress& address : { v4, v6 }) {
        SocketAddress otherPort = address.withPort(81);
        EXPECT_EQ(otherPort.port(), 81u);
        EXPECT_EQ(address.port(), 80u) << "withPort changes only the copy";
        EXPECT_FALSE(address.equals(otherPort));
        EXPECT_TRUE(address.equalsIgnoringPort(otherPort));
    }
    // Same port, different host: ignoring the port must not make the hosts match as well.
    EXPECT_FALSE(parsedAddress("127.0.0.2", 80).equalsIgnoringPort(v4));

    // Other families never compare equal, even to themselves.
    sockaddr_storage local {};
    local.ss_family = AF_UNIX;
    SocketAddress unixAddress;
    unixAddress.fromSockaddr(&local, sizeof(local));
    EXPECT_FALSE(unixAddress.equals(unixAddress));
}

TEST(SocketAddress, TextIsAFixedMarker)
{
    GlimtString any = SocketAddress().toString();
    EXPECT_GT(any.length(), 0);
    // The IPv6 loopback address with a port prints the same text as an empty address, so the
    // string cannot be used to tell addresses apart.
    EXPECT_TRUE(loopbackAddress(AF_INET6, 1).toString().equals(any));
}

TEST(SocketAddress, SourceLongerThanStorageStaysInvalid)
{
    uint8_t bytes[SocketAddress::kStorageSize + 1] {};
    // Starts out valid, so the checks below show that a refused source clears the old address
    // instead of leaving it in place.
    SocketAddress address = loopbackAddress(AF_INET, 80);
    EXPECT_FALSE(address.fromSockaddr(bytes, sizeof(bytes)));
    EXPECT_FALSE(address.isValid());
    EXPECT_EQ(address.length(), 0);
    // Exactly kStorageSize bytes still fit; the limit is inclusive.
    EXPECT_TRUE(address.fromSockaddr(bytes, SocketAddress::kStorageSize));
    EXPECT_FALSE(address.fromSockaddr(nullptr, 16));
}

TEST(ResolveSocketAddress, BracketedHosts)
{
    struct Case {
        const char* host;
        int result;
        int family;
    };
    // Brackets around a host are stripped before the lookup. An opening bracket without its
    // partner is refused with EAI_FAIL, while "[]" is well formed but leaves an empty name, which
    // the lookup itself rejects. The family column is not read for failing rows.
    static const Case cases[] = {
        { "::1", 0, AF_INET6 },
        { "[::1]", 0, AF_INET6 },
        { "127.0.0.1", 0, AF_INET },
        { "[::1", EAI_FAIL, 0 },
        { "[", EAI_FAIL, 0 },
        { "[]", EAI_NONAME, 0 },
    };
    for (const Case& c : cases) {
        addrinfo* list = nullptr;
        int result = resolveSocketAddress(c.host, 443, AI_NUMERICHOST, &list, true);
        EXPECT_EQ(result, c.result) << c.host;
        if (!result) {
            ASSERT_NE(list, nullptr) << c.host;
            EXPECT_EQ(list->ai_family, c.family) << c.host;
            EXPECT_EQ(list->ai_socktype, SOCK_STREAM);
            SocketAddressText text;
            formatSockaddrText(list->ai_addr, text);
            EXPECT_EQ(text.port, 443u) << c.host;
        } else {
            EXPECT_EQ(list, nullptr) << c.host;
        }
        // Runs for failed lookups too, where the list is still null.
        freeResolvedAddresses(list);
    }
    // With nowhere to store the list, the call fails even though the host is valid.
    EXPECT_EQ(resolveSocketAddress("::1", 1, 0, nullptr, true), EAI_FAIL);
    freeResolvedAddresses(nullptr);
}

TEST(CreateSocket, UnspecifiedFamilyPrefersIPv6)
{
    int fd = createSocket(AF_UNSPEC, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(fd, -1);
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    // An unbound socket already reports its family here, which reveals what createSocket chose.
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Probes whether this machine can open IPv6 sockets at all; if not, the expected choice is
    // IPv4.
    int ipv6 = socket(AF_INET6, SOCK_STREAM, 0);
    EXPECT_EQ(address.ss_family, ipv6 != -1 ? AF_INET6 : AF_INET);
    if (ipv6 != -1)
        close(ipv6);
    close(fd);
}

// The null host resolves to the loopback addresses of both families, IPv6 first
// where the machine has it: with a listener only on the second, the first is
// refused and the connect falls back.
TEST(PlatformSocket, ConnectFallsBackToTheNextAddress)
{
    addrinfo* list = nullptr;
    ASSERT_EQ(resolveSocketAddress(nullptr, 9, 0, &list, true), 0);
    // The port in this lookup plays no part, as just the order of the families is used. AF_UNSPEC
    // stands for a missing second address.
    int families[2] = { list->ai_family, list->ai_next ? list->ai_next->ai_family : AF_UNSPEC };
    freeResolvedAddresses(list);
    // The fallback can be observed only if the two addresses differ in family and the first family
    // really has a loopback address.
    if (families[1] == AF_UNSPEC || families[0] == families[1] || !hasLoopback(families[0]))
        GTEST_SKIP() << "the loopback host has no second address of another family";

    LoopbackListener listener(families[1]);
    ASSERT_GT(listener.port(), 0);

    PlatformSocket socket;
    ASSERT_TRUE(socket.connectHost(nullptr, listener.port(), 0));
    EXPECT_EQ(socket.peer().family(), families[1]);
    EXPECT_EQ(socket.remotePort(), listener.port());
    EXPECT_EQ(socket.local().family(), families[1]);
    EXPECT_TRUE(socket.isBlocking());
    // Accepting proves that the connection reached this listener, and gives the test a descriptor
    // to close.
    int accepted = listener.server().accept();
    EXPECT_NE(accepted, -1);
    close(accepted);

    // An owner closing the socket stops the walk before the second address.
    PlatformSocket closing;
    // The listener is still up, so the failure below can come only from the closing flag and not
    // from a refused connection.
    closing.setClosing();
    EXPECT_FALSE(closing.connectHost(nullptr, listener.port(), 0));
    EXPECT_FALSE(closing.isOpen());
}

TEST(PlatformSocket, RefusedConnectFails)
{
    int port;
    {
        // Borrows a free port and gives it up again: the listener closes at the end of this block,
        // so nothing should be listening on the port when the connects below are made.
        LoopbackListener listener(AF_INET);
        port = listener.port();
    }
    PlatformSocket socket;
    EXPECT_FALSE(socket.connectHost("127.0.0.1", port, 0));
    EXPECT_FALSE(socket.isOpen());
    EXPECT_FALSE(socket.connectAddress(loopbackAddress(AF_INET, port)));
    EXPECT_FALSE(socket.connectAddress(SocketAddress()));
    EXPECT_FALSE(socket.connectHost("[::1", port, 0));
}

TEST(PlatformSocket, NagleFlagChoosesNoDelay)
{
    LoopbackListener listener(AF_INET);
    ASSERT_GT(listener.port(), 0);
    // Without flags the socket sends small packets at once (no delay on); kSocketConnectKeepNagle
    // leaves the option off.
    for (int flags : { 0, int(kSocketConnectKeepNagle) }) {
        PlatformSocket socket;
        ASSERT_TRUE(socket.connectHost("127.0.0.1", listener.port(), flags));
        int noDelay = -1;
        socklen_t length = sizeof(noDelay);
        // Must be an ASSERT: noDelay starts at -1, which would pass for "on" if the query failed.
        ASSERT_EQ(getsockopt(socket.descriptor(), IPPROTO_TCP, 1 /* TCP_NODELAY */, &noDelay, &length), 0);
        EXPECT_EQ(noDelay != 0, flags == 0);
        close(listener.server().accept());
    }
}

// A Python peer accepts and closes at once: the blocking socket reads the end of
// the stream as -1, the non-blocking one as 0.
TEST(PlatformSocket, PeerCloseReadsAsErrorWhileBlocking)
{
    for (bool nonBlocking : { false, true }) {
        PythonSocketPeer peer("tcp-close", AF_INET);
        if (!peer.isRunning())
            GTEST_SKIP() << peer.problem();
        PlatformSocket socket;
        ASSERT_TRUE(socket.connectAddress(loopbackAddress(AF_INET, peer.port())));
        EXPECT_TRUE(socket.peer().length() == 0) << "connectAddress leaves the peer to the caller";
        ASSERT_EQ(peer.finish(), 0);
        if (nonBlocking) {
            // Switched after connecting, so the two rounds differ just in how the read reports the
            // closed stream.
            EXPECT_TRUE(socket.setNonBlocking());
        }
        ASSERT_EQ(waitReadable(socket.descriptor(), 5000), 1);
        EXPECT_EQ(socket.pollReadable(), 1);
        char buffer[16];
        EXPECT_EQ(socket.receive(buffer, sizeof(buffer)), nonBlocking ? 0 : -1);
        EXPECT_EQ(socket.getSocketError(), 0);
        EXPECT_TRUE(socket.close());
        EXPECT_EQ(socket.pollReadable(), 0) << "a closed socket is never readable";
        // Here 0 means no pending error on an open socket, and -1 means there is no socket to ask.
        EXPECT_EQ(socket.getSocketError(), -1);
        EXPECT_TRUE(socket.close()) << "closing twice is harmless";
    }
}

TEST(PlatformSocket, EchoesThroughPythonPeerOnBothFamilies)
{
    for (int family : loopbackFamilies()) {
        PythonSocketPeer peer("tcp-echo", family);
        if (!peer.isRunning())
            GTEST_SKIP() << peer.problem();
        PlatformSocket socket;
        ASSERT_TRUE(socket.connectHost(loopbackHost(family, true), peer.port(), 0));
        EXPECT_EQ(socket.pollReadable(), 0);
        // The size includes the terminating zero, so the echoed bytes form a complete string once
        // they have all arrived.
        static const char message[] = "hello, loopback";
        ASSERT_EQ(socket.send(message, sizeof(message)), int(sizeof(message)));
        char echoed[sizeof(message)] {};
        size_t received = 0;
        // TCP may deliver the echo in pieces, so reads are added up until the full size is there.
        // If nothing arrives for 5 seconds the loop ends, and the comparison below fails instead
        // of the test hanging.
        while (received < sizeof(message) && waitReadable(socket.descriptor(), 5000) == 1) {
            int count = socket.receive(echoed + received, sizeof(echoed) - received);
            ASSERT_GT(count, 0);
            received += size_t(count);
        }
        EXPECT_STREQ(echoed, message);
        EXPECT_EQ(socket.remotePort(), peer.port());
        EXPECT_GT(socket.localPort(), 0);
        GlimtString text;
        unsigned port = 0;
        EXPECT_TRUE(socket.remoteAddressString(text, port));
        EXPECT_STREQ(text.text(), loopbackHost(family));
        EXPECT_EQ(int(port), peer.port());
        EXPECT_TRUE(socket.localAddressString(text, port));
        EXPECT_EQ(int(port), socket.localPort());
        socket.close();
        EXPECT_EQ(peer.finish(), 0);
    }
}

TEST(PlatformSocket, AdoptsAnAcceptedDescriptor)
{
    LoopbackListener listener(AF_INET);
    ASSERT_GT(listener.port(), 0);
    PlatformSocket client;
    ASSERT_TRUE(client.connectHost("127.0.0.1", listener.port(), 0));

    PlatformSocket accepted;
    // The accepted socket takes over the descriptor and works out both of its endpoints from it.
    // They mirror the client's: the local end of one is the peer of the other.
    accepted.adoptDescriptor(listener.server().accept());
    ASSERT_TRUE(accepted.isOpen());
    EXPECT_TRUE(accepted.local().equals(client.peer()));
    EXPECT_TRUE(accepted.peer().equals(client.local()));
    EXPECT_EQ(accepted.remotePort(), client.localPort());
}

TEST(PlatformSocket, SendAfterPeerCloseRaisesNoSignal)
{
    LoopbackListener listener(AF_INET);
    PlatformSocket client;
    ASSERT_TRUE(client.connectHost("127.0.0.1", listener.port(), 0));
    close(listener.server().accept());
    // The first send may still succeed; the reset it provokes makes a later one
    // fail. Without protection the process would die of SIGPIPE here.
    char data[1024] {};
    int result = 0;
    // Sends up to 50 times with a 2 ms pause, which gives the reset about 100 ms to arrive, and
    // stops at the first failure.
    for (int i = 0; i < 50 && result >= 0; ++i) {
        result = client.send(data, sizeof(data));
        usleep(2000);
    }
    EXPECT_EQ(result, -1);
}

} // namespace foundation
