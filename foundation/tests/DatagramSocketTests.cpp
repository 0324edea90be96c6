#include "foundation/net/PlatformSocket.h"
#include "foundation/net/ServerSocket.h"
#include "foundation/net/SocketSelector.h"
#include "foundation/tests/SocketTestPeer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace foundation {

namespace {

SocketAddress numericAddress(const char* text, unsigned port)
{
    addrinfo* list = nullptr;
    SocketAddress address;
    if (!resolveSocketAddress(text, int(port), AI_NUMERICHOST, &list, false))
        address.fromSockaddr(list->ai_addr, list->ai_addrlen);
    freeResolvedAddresses(list);
    return address;
}

// A datagram socket opened and bound to the loopback address on an ephemeral port.
bool openOnLoopback(PlatformDatagramSocket& socket, int family)
{
    return socket.open(family) && socket.bind(numericAddress(loopbackHost(family), 0)) && socket.localPort() > 0;
}

// Waits on one socket through the selector, as the socket's users do.
bool waitForDatagram(PlatformDatagramSocket& socket, unsigned timeoutMs)
{
    SocketSelectNode node;
    node.setSocket(&socket);
    SocketSelector selector(&node);
    bool failed = true;
    return selector.select(timeoutMs, failed) == 1 && !failed;
}

} // namespace

TEST(PlatformDatagramSocket, OpenMakesANonBlockingSocket)
{
    PlatformDatagramSocket socket;
    EXPECT_TRUE(socket.isBlocking());
    EXPECT_FALSE(socket.isOpen());
    EXPECT_FALSE(socket.setReuseAddress(1)) << "no descriptor yet";
    ASSERT_TRUE(socket.open(AF_INET));
    EXPECT_FALSE(socket.isBlocking());
    EXPECT_TRUE(socket.setReuseAddress(1));
    int size = 0;
    socklen_t length = sizeof(size);
    ASSERT_EQ(getsockopt(socket.descriptor(), SOL_SOCKET, SO_RCVBUF, &size, &length), 0);
    EXPECT_GE(size, PlatformDatagramSocket::kReceiveBufferSize);

    // Nothing waiting: a non-blocking receive reports an error, not the end.
    char buffer[8];
    SocketAddress from = numericAddress("127.0.0.1", 1);
    EXPECT_EQ(socket.receiveFrom(buffer, sizeof(buffer), from), -1);
    EXPECT_FALSE(from.isValid());

    int fd = socket.descriptor();
    EXPECT_TRUE(socket.open(AF_INET)) << "opening again keeps the socket";
    EXPECT_EQ(socket.descriptor(), fd);
    EXPECT_TRUE(socket.close());
    EXPECT_TRUE(socket.close());
    EXPECT_EQ(socket.localPort(), 0);
}

TEST(PlatformDatagramSocket, ExchangesWithPythonPeerOnBothFamilies)
{
    for (int family : loopbackFamilies()) {
        PythonSocketPeer peer("udp-echo", family);
        if (!peer.isRunning())
            GTEST_SKIP() << peer.problem();
        PlatformDatagramSocket socket;
        ASSERT_TRUE(openOnLoopback(socket, family));
        SocketAddress target = numericAddress(loopbackHost(family), unsigned(peer.port()));
        static const char message[] = "datagram";
        ASSERT_EQ(socket.sendTo(message, sizeof(message), target), int(sizeof(message)));
        ASSERT_TRUE(waitForDatagram(socket, 5000));
        char echoed[64] {};
        SocketAddress from;
        EXPECT_EQ(socket.receiveFrom(echoed, sizeof(echoed), from), int(sizeof(message)));
        EXPECT_STREQ(echoed, message);
        EXPECT_TRUE(from.equals(target));
        EXPECT_EQ(peer.finish(), 0);
    }
}

TEST(PlatformDatagramSocket, SendToAnInvalidAddressSendsNothing)
{
    PlatformDatagramSocket socket;
    ASSERT_TRUE(socket.open(AF_INET));
    EXPECT_EQ(socket.sendTo("x", 1, SocketAddress()), -1);
}

TEST(PlatformDatagramSocket, DiscoveryOnAnOpenSocketSendsNothing)
{
    // The discovery probe leaves its socket open, so a socket that is open already
    // has sent its probe. The first, real broadcast is not made here: it would
    // leave the loopback interface.
    PlatformDatagramSocket receiver;
    ASSERT_TRUE(openOnLoopback(receiver, AF_INET));
    PlatformDatagramSocket socket;
    ASSERT_TRUE(socket.open(AF_INET));
    EXPECT_EQ(socket.sendDiscovery("probe", 5, receiver.localPort(), AF_INET), 0);
    EXPECT_FALSE(waitForDatagram(receiver, 0));
}

TEST(PlatformDatagramSocket, MembershipRefusesMismatchedFamilies)
{
    PlatformDatagramSocket v4;
    PlatformDatagramSocket v6;
    SocketAddress group4 = numericAddress("239.1.2.3", 0);
    SocketAddress group6 = numericAddress("ff01::4242", 0);
    SocketAddress source4 = numericAddress("127.0.0.1", 0);
    SocketAddress source6 = numericAddress("::1", 0);

    EXPECT_FALSE(v4.setMembership(true, group4)) << "no descriptor yet";
    EXPECT_FALSE(v4.joinSourceGroup(group4, source4)) << "no descriptor yet";
    ASSERT_TRUE(v4.open(AF_INET));
    EXPECT_FALSE(v4.setMembership(true, group6));
    EXPECT_FALSE(v4.setMembership(true, SocketAddress()));
    EXPECT_FALSE(v4.joinSourceGroup(group4, source6));
    EXPECT_FALSE(v4.joinSourceGroup(group4, SocketAddress()));
    if (v6.open(AF_INET6)) {
        EXPECT_FALSE(v6.setMembership(true, group4));
        EXPECT_FALSE(v6.joinSourceGroup(group6, source4));
    }
}

// Interface-local IPv6 multicast (ff01::/16) never leaves the machine, so a join
// and a delivery through it stay within the loopback rule. Machines without IPv6
// multicast skip.
TEST(PlatformDatagramSocket, InterfaceLocalMulticastRoundTrip)
{
    PlatformDatagramSocket receiver;
    if (!receiver.open(AF_INET6) || !receiver.setReuseAddress(1))
        GTEST_SKIP() << "no IPv6 datagram sockets";
    SocketAddress any;
    any.setAny(AF_INET6);
    ASSERT_TRUE(receiver.bind(any));
    unsigned port = unsigned(receiver.localPort());
    SocketAddress group = numericAddress("ff01::4242", port);
    if (!receiver.setMembership(true, group))
        GTEST_SKIP() << "this machine does not join IPv6 multicast groups";

    PlatformDatagramSocket sender;
    ASSERT_TRUE(sender.open(AF_INET6));
    static const char message[] = "to the group";
    if (sender.sendTo(message, sizeof(message), group) != int(sizeof(message)))
        GTEST_SKIP() << "this machine does not send interface-local multicast";
    if (!waitForDatagram(receiver, 2000))
        GTEST_SKIP() << "this machine does not loop multicast back";
    char received[64] {};
    SocketAddress from;
    EXPECT_EQ(receiver.receiveFrom(received, sizeof(received), from), int(sizeof(message)));
    EXPECT_STREQ(received, message);
    EXPECT_EQ(from.port(), unsigned(sender.localPort()));
    EXPECT_TRUE(receiver.setMembership(false, group));
}

TEST(SocketSelector, ReportsTheReadyNodeByPosition)
{
    PlatformDatagramSocket quiet;
    PlatformDatagramSocket busy;
    ASSERT_TRUE(openOnLoopback(quiet, AF_INET));
    ASSERT_TRUE(openOnLoopback(busy, AF_INET));
    SocketWaker waker;
    ASSERT_TRUE(waker.isCreated());

    SocketSelectNode unset; // no socket: skipped but still numbered
    SocketSelectNode quietNode;
    SocketSelectNode busyNode;
    quietNode.setSocket(&quiet);
    busyNode.setSocket(&busy);
    unset.next = &quietNode;
    quietNode.next = &waker;
    waker.next = &busyNode;
    SocketSelector selector(&unset);

    bool failed = true;
    EXPECT_EQ(selector.select(0, failed), 0);
    EXPECT_FALSE(failed);
    EXPECT_EQ(busyNode.index, 4);

    ASSERT_TRUE(waker.wake());
    EXPECT_EQ(selector.select(1000, failed), 3);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(waker.drain()) << "the select drained the one wake";

    PlatformDatagramSocket sender;
    ASSERT_TRUE(sender.open(AF_INET));
    ASSERT_EQ(sender.sendTo("x", 1, numericAddress("127.0.0.1", unsigned(busy.localPort()))), 1);
    EXPECT_EQ(selector.select(2000, failed), 4);
    EXPECT_FALSE(failed);
}

TEST(SocketSelector, ReadyWakerWithNothingToDrainFails)
{
    // Another thread draining between the select and the acknowledgement is what
    // this stands for: the selector reports the failure instead of the node.
    class EmptyWaker : public SocketWaker {
    public:
        bool acknowledge() override
        {
            drain();
            return drain();
        }
    };
    EmptyWaker waker;
    ASSERT_TRUE(waker.wake());
    SocketSelector selector(&waker);
    bool failed = false;
    EXPECT_EQ(selector.select(1000, failed), 0);
    EXPECT_TRUE(failed);
}

TEST(SocketSelector, ClosedDescriptorFailsTheSelect)
{
    PlatformDatagramSocket socket;
    ASSERT_TRUE(socket.open(AF_INET));
    int fd = socket.descriptor();
    // A descriptor number that is surely not open.
    class StaleNode : public SocketSelectorNode {
    public:
        explicit StaleNode(int fd)
            : m_fd(fd)
        {
        }
        bool acknowledge() override { return true; }
        int selectDescriptor() const override { return m_fd; }

    private:
        int m_fd;
    };
    socket.close();
    StaleNode stale(fd);
    SocketSelector selector(&stale);
    bool failed = false;
    EXPECT_EQ(selector.select(0, failed), 0);
    EXPECT_TRUE(failed);
}

} // namespace foundation
