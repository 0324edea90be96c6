// The relay client against a real TURN server: coturn started with --no-auth on a free
// loopback port (skipped where coturn is not installed), the client's datagrams carried over a
// UDP socket.
#include "EngineTestLink.h"
#include "TurnTestServer.h"
#include "net/peer/support/TurnClient.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace peer {
namespace {

class SteadyAlarms : public AlarmList {
public:
    uint64_t now() const override
    {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    }
};

// The client's listener over a UDP socket: sends to the server, notes what comes back.
struct SocketRelay : TurnListener {
    SocketRelay() { fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0); }
    ~SocketRelay() override { ::close(fd); }
    void allocated(TurnClient*, void*) override { ++allocations; }
    void failed(TurnClient*, void*) override { ++failures; }
    void deliver(TurnClient*, void*, const uint8_t* bytes, uint32_t length, const void*, size_t, void*) override
    {
        delivered.emplace_back(bytes, bytes + length);
    }
    void send(TurnClient*, void*, const uint8_t* bytes, uint32_t length, const void* to, size_t toLength) override
    {
        sentTypes.push_back(uint16_t(bytes[0] << 8 | bytes[1]));
        ::sendto(fd, bytes, length, 0, static_cast<const sockaddr*>(to), socklen_t(toLength));
    }
    // Reads what arrives for the time given, handing it to the client and noting each type.
    void pump(TurnClient* client, AlarmList* alarms, int ms, const std::function<bool()>& done = {})
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end && !(done && done())) {
            alarms->runDue();
            pollfd ready { fd, POLLIN, 0 };
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            uint8_t buffer[2048];
            sockaddr_storage from {};
            socklen_t fromLength = sizeof from;
            ssize_t got = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got < 20)
                continue;
            receivedTypes.push_back(uint16_t(buffer[0] << 8 | buffer[1]));
            client->receive(buffer, uint32_t(got), &from, fromLength, nullptr);
        }
    }
    int fd;
    int allocations { 0 };
    int failures { 0 };
    std::vector<std::vector<uint8_t>> delivered;
    std::vector<uint16_t> sentTypes;
    std::vector<uint16_t> receivedTypes;
};

TEST(TurnServer, AllocatesRefreshesAndReleasesAtCoturn)
{
    testing::TurnServer server;
    if (!server.running())
        GTEST_SKIP() << "coturn's turnserver is not installed";
    RefPtr<SteadyAlarms> alarms = makeRef<SteadyAlarms>();
    RefPtr<testing::SeededRandom> random = makeRef<testing::SeededRandom>(3);
    SocketRelay relay;
    RefPtr<TurnClient> client = makeRef<TurnClient>(alarms.get(), random.get(), &relay, nullptr);
    ASSERT_TRUE(client->setSoftwareText("Korva Glimt Player; test"));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(client->start(&address, AF_INET));
    // The server may take a moment to listen: the client asks again every 5 s.
    relay.pump(client.get(), alarms.get(), 12000, [&] { return client->isAllocated(); });
    ASSERT_TRUE(client->isAllocated());
    EXPECT_EQ(relay.allocations, 1);
    sockaddr_storage relayed {};
    size_t length = sizeof relayed;
    ASSERT_TRUE(client->relayedAddress(&relayed, &length));
    ASSERT_EQ(relayed.ss_family, AF_INET);
    const auto* relayedV4 = reinterpret_cast<const sockaddr_in*>(&relayed);
    EXPECT_EQ(ntohl(relayedV4->sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_GE(ntohs(relayedV4->sin_port), 40000);
    // coturn grants 600 s: the refresh is due at 7/8 of it, plus a second.
    uint64_t due = client->nextRequestDue() - alarms->now();
    EXPECT_GE(due, 525000u);
    EXPECT_LE(due, 526000u);

    // A peer on loopback sends to the relayed address: without a permission the server drops
    // it (the client asks for none), so nothing is delivered.
    int peer = ::socket(AF_INET, SOCK_DGRAM, 0);
    ::sendto(peer, "hi", 2, 0, reinterpret_cast<const sockaddr*>(&relayed), socklen_t(length));
    ::close(peer);
    // A Send indication is accepted silently (indications have no answer).
    sockaddr_in target = address;
    target.sin_port = htons(9);
    EXPECT_TRUE(client->sendToPeer(reinterpret_cast<const uint8_t*>("hello"), 5, &target));
    relay.pump(client.get(), alarms.get(), 300);
    EXPECT_TRUE(relay.delivered.empty());

    // Stopping releases the allocation: a Refresh with LIFETIME 0, which the server grants.
    relay.receivedTypes.clear();
    client->stop();
    relay.pump(client.get(), alarms.get(), 3000, [&] { return !relay.receivedTypes.empty(); });
    EXPECT_EQ(relay.receivedTypes, std::vector<uint16_t>({ TurnClient::RefreshSuccess }));
    EXPECT_EQ(relay.sentTypes.back(), TurnClient::RefreshRequest);
    EXPECT_EQ(relay.failures, 0);
    client->close();
}

} // namespace
} // namespace peer
