// The relay client against a real TURN server: coturn started with --no-auth on a free
// loopback port (skipped where coturn is not installed), the client's datagrams carried over a
// UDP socket; the exchange written as a capture file that tshark reads back as STUN.
#include "EngineTestLink.h"
#include "TurnTestServer.h"
#include "net/peer/support/TurnClient.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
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
    void deliver(TurnClient*, void*, const uint8_t* bytes, uint32_t length, const void* source, size_t, void*) override
    {
        delivered.emplace_back(bytes, bytes + length);
        sockaddr_storage from {};
        std::memcpy(&from, source, sizeof(sockaddr_in));
        deliveredFrom.push_back(from);
    }
    void send(TurnClient*, void*, const uint8_t* bytes, uint32_t length, const void* to, size_t toLength) override
    {
        sentTypes.push_back(uint16_t(bytes[0] << 8 | bytes[1]));
        exchange.push_back({ true, std::vector<uint8_t>(bytes, bytes + length) });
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
            exchange.push_back({ false, std::vector<uint8_t>(buffer, buffer + got) });
            client->receive(buffer, uint32_t(got), &from, fromLength, nullptr);
        }
    }
    int fd;
    int allocations { 0 };
    int failures { 0 };
    std::vector<std::vector<uint8_t>> delivered;
    std::vector<uint16_t> sentTypes;
    std::vector<uint16_t> receivedTypes;
    struct Datagram {
        bool fromClient;
        std::vector<uint8_t> bytes;
    };
    std::vector<Datagram> exchange;
    std::vector<sockaddr_storage> deliveredFrom;
};

uint16_t localPort(int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// The datagrams between the client's port and the server's on loopback as a capture file of raw
// IPv4 packets (link type 101), which tshark reads.
void writeCapture(const std::string& path, const std::vector<SocketRelay::Datagram>& exchange, uint16_t clientPort, uint16_t serverPort)
{
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    put32(0xa1b2c3d4);
    put16(2);
    put16(4);
    put32(0);
    put32(0);
    put32(65535);
    put32(101);
    uint32_t second = 1;
    for (const SocketRelay::Datagram& datagram : exchange) {
        std::vector<uint8_t> packet = { 0x45, 0, 0, 0, 0, 0, 0, 0, 64, 17, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1 };
        size_t total = 20 + 8 + datagram.bytes.size();
        packet[2] = uint8_t(total >> 8);
        packet[3] = uint8_t(total);
        uint32_t sum = 0;
        for (size_t i = 0; i < 20; i += 2)
            sum += uint32_t(packet[i] << 8 | packet[i + 1]);
        sum = (sum & 0xFFFF) + (sum >> 16);
        uint16_t checksum = uint16_t(~sum);
        packet[10] = uint8_t(checksum >> 8);
        packet[11] = uint8_t(checksum);
        uint16_t from = datagram.fromClient ? clientPort : serverPort;
        uint16_t to = datagram.fromClient ? serverPort : clientPort;
        size_t udpLength = 8 + datagram.bytes.size();
        for (uint16_t v : { from, to, uint16_t(udpLength), uint16_t(0) }) {
            packet.push_back(uint8_t(v >> 8));
            packet.push_back(uint8_t(v));
        }
        packet.insert(packet.end(), datagram.bytes.begin(), datagram.bytes.end());
        put32(second++);
        put32(0);
        put32(uint32_t(packet.size()));
        put32(uint32_t(packet.size()));
        out.write(reinterpret_cast<const char*>(packet.data()), std::streamsize(packet.size()));
    }
}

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

// A server that relays without permission checks carries a peer's datagram to the client as a
// Data indication (delivered with the peer's address as its source) and the client's Send
// indication to the peer (arriving from the relayed address). tshark reads every message of the
// exchange as well-formed STUN, with the attributes the client wrote and the server answered.
TEST(TurnServer, IndicationsCarryDatagramsBetweenAPeerAndTheClientThroughCoturn)
{
    testing::TurnServer server("127.0.0.1", testing::TurnServer::PeerChecks::None);
    if (!server.running())
        GTEST_SKIP() << "coturn's turnserver is not installed";
    RefPtr<SteadyAlarms> alarms = makeRef<SteadyAlarms>();
    RefPtr<testing::SeededRandom> random = makeRef<testing::SeededRandom>(5);
    SocketRelay relay;
    RefPtr<TurnClient> client = makeRef<TurnClient>(alarms.get(), random.get(), &relay, nullptr);
    ASSERT_TRUE(client->setSoftwareText("Korva Glimt Player; test"));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(client->start(&address, AF_INET));
    relay.pump(client.get(), alarms.get(), 12000, [&] { return client->isAllocated(); });
    ASSERT_TRUE(client->isAllocated());
    sockaddr_storage relayed {};
    size_t length = sizeof relayed;
    ASSERT_TRUE(client->relayedAddress(&relayed, &length));

    int peer = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in peerAddress {};
    peerAddress.sin_family = AF_INET;
    peerAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr*>(&peerAddress), sizeof peerAddress), 0);
    peerAddress.sin_port = htons(localPort(peer));
    const std::string toClient = "from the peer";
    ::sendto(peer, toClient.data(), toClient.size(), 0, reinterpret_cast<const sockaddr*>(&relayed), socklen_t(length));
    relay.pump(client.get(), alarms.get(), 5000, [&] { return !relay.delivered.empty(); });
    ASSERT_EQ(relay.delivered.size(), 1u);
    EXPECT_EQ(std::string(relay.delivered[0].begin(), relay.delivered[0].end()), toClient);
    const auto* source = reinterpret_cast<const sockaddr_in*>(&relay.deliveredFrom[0]);
    EXPECT_EQ(source->sin_port, peerAddress.sin_port);
    EXPECT_EQ(source->sin_addr.s_addr, peerAddress.sin_addr.s_addr);

    const std::string toPeer = "from the client, padded to no multiple of four";
    ASSERT_TRUE(client->sendToPeer(reinterpret_cast<const uint8_t*>(toPeer.data()), uint32_t(toPeer.size()), &peerAddress));
    timeval wait { 5, 0 };
    ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char arrived[256] = {};
    sockaddr_in arrivedFrom {};
    socklen_t fromLength = sizeof arrivedFrom;
    ssize_t got = ::recvfrom(peer, arrived, sizeof arrived, 0, reinterpret_cast<sockaddr*>(&arrivedFrom), &fromLength);
    ::close(peer);
    ASSERT_EQ(got, ssize_t(toPeer.size()));
    EXPECT_EQ(std::string(arrived, size_t(got)), toPeer);
    EXPECT_EQ(arrivedFrom.sin_port, reinterpret_cast<const sockaddr_in*>(&relayed)->sin_port);

    client->stop();
    relay.pump(client.get(), alarms.get(), 3000, [&] { return relay.receivedTypes.back() == TurnClient::RefreshSuccess; });
    client->close();

    if (::access("/usr/bin/tshark", X_OK))
        GTEST_SKIP() << "tshark is not installed";
    std::string capture = ::testing::TempDir() + "turn_exchange_" + std::to_string(::getpid()) + ".pcap";
    writeCapture(capture, relay.exchange, localPort(relay.fd), server.port);
    std::string port = std::to_string(server.port);
    std::string command = "timeout 120 tshark -n -r " + capture + " -d udp.port==" + port
        + ",stun -T fields -E 'separator=;' -e stun.type -e stun.att.type -e _ws.malformed -e _ws.expert.severity 2>/dev/null";
    std::string output;
    FILE* tshark = ::popen(command.c_str(), "r");
    ASSERT_NE(tshark, nullptr);
    char chunk[512];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, tshark)) > 0;)
        output.append(chunk, n);
    EXPECT_EQ(::pclose(tshark), 0) << output;
    std::remove(capture.c_str());
    // One line a datagram: its type, its attribute types, and nothing malformed or warned of.
    // The client's messages carry exactly the attributes it writes; the server's (whose order
    // and extras are the server's) the types and the attributes the client reads.
    std::vector<std::string> lines;
    std::istringstream read(output);
    for (std::string line; std::getline(read, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), relay.exchange.size()) << output;
    struct Expected {
        const char* type;
        const char* attributes;
        bool exact;
    };
    const Expected expected[] = {
        { "0x0003", "0x0019,0x8022", true },
        { "0x0103", "0x0016", false },
        { "0x0017", "0x0012", false },
        { "0x0016", "0x0012,0x0013", true },
        { "0x0004", "0x000d", true },
        { "0x0104", "0x000d", false },
    };
    ASSERT_EQ(lines.size(), std::size(expected)) << output;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(relay.exchange[i].fromClient, expected[i].exact) << i;
        std::string type = lines[i].substr(0, lines[i].find(';'));
        std::string rest = lines[i].substr(type.size() + 1);
        std::string attributes = rest.substr(0, rest.find(';'));
        EXPECT_EQ(type, expected[i].type) << lines[i];
        if (expected[i].exact)
            EXPECT_EQ(attributes, expected[i].attributes) << lines[i];
        else
            EXPECT_NE(attributes.find(expected[i].attributes), std::string::npos) << lines[i];
        EXPECT_EQ(rest.substr(attributes.size()), ";;") << "malformed or warned of: " << lines[i];
    }
}

} // namespace
} // namespace peer
