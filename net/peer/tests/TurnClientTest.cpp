/*
 * Drives the TURN client without a network or real time. The fixture joins it to a clock moved by
 * hand, a predictable random source and a listener that records what the client sends and
 * delivers. A test starts the client, advances the clock so that due alarms run, feeds in server
 * answers as raw bytes, and compares the results with the datagrams in the table. Covered are the
 * request timing, the refresh delay, data in both directions, malformed answers, and the end by
 * stop, by failure or by close.
 */
#include "EngineTestLink.h"
#include "net/peer/support/TurnClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace peer {
namespace {

#include "StunTable.inc"

// Time stands still unless a test changes it, so a deadline can be checked to the millisecond.
class ClockedAlarms : public AlarmList {
public:
    uint64_t now() const override { return time; }
    uint64_t time { 1000 };
};

// A random source whose eight bytes are 01 02 .. 08: the client's first transaction counter.
class CountingRandom : public RandomSource {
public:
    bool fill(void* buffer, size_t n) override
    {
        for (size_t i = 0; i < n; ++i)
            static_cast<uint8_t*>(buffer)[i] = uint8_t(i + 1);
        return true;
    }
};

// Copies the bytes and turns addresses into text during the call, so the tests can look at them
// after the caller's buffers are gone. Sending only records; each answer comes from the test.
struct Recorder : TurnListener {
    void allocated(TurnClient*, void*) override { ++allocations; }
    void failed(TurnClient*, void*) override { ++failures; }
    void deliver(TurnClient*, void*, const uint8_t* bytes, uint32_t length, const void* source, size_t, void*) override
    {
        delivered.emplace_back(bytes, bytes + length);
        RefPtr<NetAddress> address = makeRef<NetAddress>();
        address->setFromSockaddr(source);
        char text[NetAddress::kTextSize];
        sources.emplace_back(text, address->toText(text, 0));
    }
    void send(TurnClient*, void*, const uint8_t* bytes, uint32_t length, const void*, size_t) override
    {
        sent.emplace_back(bytes, bytes + length);
    }
    int allocations { 0 };
    int failures { 0 };
    std::vector<std::vector<uint8_t>> delivered;
    std::vector<std::string> sources;
    std::vector<std::vector<uint8_t>> sent;
};

std::vector<uint8_t> bytesOf(const uint8_t* bytes, size_t n)
{
    return std::vector<uint8_t>(bytes, bytes + n);
}

sockaddr_in ipv4(const char* text, uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

// The client is built from the alarms, the random source and the listener, so those members have
// to stay declared before it.
struct TurnFixture {
    RefPtr<ClockedAlarms> alarms = makeRef<ClockedAlarms>();
    RefPtr<CountingRandom> random = makeRef<CountingRandom>();
    Recorder listener;
    RefPtr<TurnClient> client = makeRef<TurnClient>(alarms.get(), random.get(), &listener, nullptr);
    sockaddr_in server = ipv4("198.51.100.1", 3478);

    // Runs while the listener still exists, since members are destroyed after this body. A test
    // may have closed the client already, so closing twice has to be harmless.
    ~TurnFixture() { client->close(); }
    // Moves the clock first and then runs the alarms once. advance(0) runs what is due at the
    // current time.
    void advance(uint64_t ms)
    {
        alarms->time += ms;
        alarms->runDue();
    }
    void receive(const uint8_t* bytes, size_t n) { client->receive(bytes, uint32_t(n), &server, sizeof server, nullptr); }
};

TEST(TurnClient, AllocateRequestsRepeatEveryFiveSecondsWithTheirAttributes)
{
    TurnFixture turn;
    ASSERT_TRUE(turn.client->setSoftwareText("abc"));
    ASSERT_TRUE(turn.client->start(&turn.server, AF_INET));
    turn.advance(0);
    ASSERT_EQ(turn.listener.sent.size(), 1u);
    EXPECT_EQ(turn.listener.sent[0], bytesOf(kStun0, sizeof kStun0));
    // 20 bytes of header, 8 for the requested transport, and 8 for the software text: 4 of
    // attribute header, 3 of "abc" and 1 of padding.
    EXPECT_EQ(turn.listener.sent[0].size(), 36u);
    // One millisecond short of the five seconds; the next step reaches them exactly.
    turn.advance(4999);
    EXPECT_EQ(turn.listener.sent.size(), 1u);
    turn.advance(1);
    EXPECT_EQ(turn.listener.sent.size(), 2u);

    TurnFixture v6;
    // The family asked for is separate from the server's own, which is still an IPv4 address here.
    ASSERT_TRUE(v6.client->start(&v6.server, AF_INET6));
    v6.advance(0);
    ASSERT_EQ(v6.listener.sent.size(), 1u);
    EXPECT_EQ(v6.listener.sent[0], bytesOf(kStun1, sizeof kStun1));
    // A family other than IPv4 or IPv6 is refused; a long software text too.
    EXPECT_FALSE(v6.client->start(&v6.server, AF_UNIX));
    EXPECT_FALSE(v6.client->setSoftwareText(std::string(1025, 'x').c_str()));
}

TEST(TurnClient, AllocationRefreshesAtSevenEighthsOfItsLifetime)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> lifetime;
        uint64_t delay;
    };
    // The delay is 7/8 of the lifetime plus one second. 0x0258 is 600 s, giving 525 + 1 = 526 s.
    // 0x15180 is 86400 s, cut to 3600, giving 3150 + 1 = 3151 s. Without a lifetime only the one
    // second is left.
    const Case cases[] = {
        { "600 s", { 0, 0, 2, 0x58 }, 526000 },
        { "86400 s capped at 3600", { 0, 1, 0x51, 0x80 }, 3151000 },
        { "no lifetime", {}, 1000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TurnFixture turn;
        ASSERT_TRUE(turn.client->start(&turn.server, AF_INET));
        turn.advance(0);
        turn.receive(kStun4, sizeof kStun4);
        ASSERT_TRUE(turn.client->isAllocated());
        EXPECT_EQ(turn.listener.allocations, 1);
        // A Refresh success with the case's lifetime moves the next request.
        std::vector<uint8_t> refresh = { 0x01, 0x04, 0, 0, 0x21, 0x12, 0xa4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
        if (!c.lifetime.empty()) {
            // The header's length leaves out its own 20 bytes: 4 for the attribute's header and 4
            // for its value.
            refresh[3] = 8;
            std::vector<uint8_t> attribute = { 0, 0x0d, 0, 4 };
            attribute.insert(attribute.end(), c.lifetime.begin(), c.lifetime.end());
            refresh.insert(refresh.end(), attribute.begin(), attribute.end());
        }
        turn.receive(refresh.data(), refresh.size());
        // The clock has not moved since the answer arrived, so the delay counts from the current
        // time.
        EXPECT_EQ(turn.client->nextRequestDue(), turn.alarms->time + c.delay);
        // Its relayed address is the server's XOR-RELAYED-ADDRESS.
        sockaddr_storage relayed {};
        size_t length = sizeof relayed;
        ASSERT_TRUE(turn.client->relayedAddress(&relayed, &length));
        RefPtr<NetAddress> address = makeRef<NetAddress>();
        address->setFromSockaddr(&relayed);
        char text[NetAddress::kTextSize];
        EXPECT_EQ(std::string(text, address->toText(text, 0)), "203.0.113.5:49152");
    }
}

TEST(TurnClient, IndicationsCarryPeerDataBothWaysAndOtherDatagramsPassThrough)
{
    TurnFixture turn;
    sockaddr_in peer = ipv4("192.0.2.7", 1935);
    // Without an allocation there is no relay to send through, so this is refused.
    EXPECT_FALSE(turn.client->sendToPeer(reinterpret_cast<const uint8_t*>("hello"), 5, &peer));
    ASSERT_TRUE(turn.client->start(&turn.server, AF_INET));
    turn.advance(0);
    turn.receive(kStun4, sizeof kStun4);
    // Drops the Allocate request, so that the first entry below is the Send indication.
    turn.listener.sent.clear();
    ASSERT_TRUE(turn.client->sendToPeer(reinterpret_cast<const uint8_t*>("hello"), 5, &peer));
    ASSERT_EQ(turn.listener.sent.size(), 1u);
    EXPECT_EQ(turn.listener.sent[0], bytesOf(kStun2, sizeof kStun2));
    // 65536 bytes do not fit a 16-bit attribute length. The null pointer means the refusal has to
    // come before any byte is read.
    EXPECT_FALSE(turn.client->sendToPeer(nullptr, 0x10000, &peer));

    turn.receive(kStun5, sizeof kStun5);
    turn.receive(kStun6, sizeof kStun6);
    // The magic cookie is right, and the length of 1 agrees with the 21 bytes in total, so neither
    // of these checks would tell it from STUN.
    const uint8_t plain[] = { 0x0b, 0x42, 0x00, 0x01, 0x21, 0x12, 0xa4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 };
    turn.receive(plain, sizeof plain);
    ASSERT_EQ(turn.listener.delivered.size(), 3u);
    // Three bytes, although STUN pads an attribute to a multiple of four: the padding must not
    // reach the listener.
    EXPECT_EQ(turn.listener.delivered[0], std::vector<uint8_t>({ 0x0b, 0x01, 0x02 }));
    EXPECT_EQ(turn.listener.sources[0], "192.0.2.7:1935");
    EXPECT_EQ(turn.listener.delivered[1], std::vector<uint8_t>({ 'p', 'a', 'y', 'l', 'o', 'a', 'd' }));
    EXPECT_EQ(turn.listener.sources[1], "[2001:db8::7]:1935");
    // Not STUN (a length that is no multiple of 4): unchanged, from where it came.
    EXPECT_EQ(turn.listener.delivered[2], bytesOf(plain, sizeof plain));
    EXPECT_EQ(turn.listener.sources[2], "198.51.100.1:3478");

    // Stopping while allocated releases the allocation with LIFETIME 0.
    turn.listener.sent.clear();
    turn.client->stop();
    ASSERT_EQ(turn.listener.sent.size(), 1u);
    std::vector<uint8_t> release = turn.listener.sent[0];
    // Skips the 20-byte header. What remains is one LIFETIME attribute, type 0x000d, with 4 bytes
    // of zero.
    EXPECT_EQ(std::vector<uint8_t>(release.begin() + 20, release.end()), std::vector<uint8_t>({ 0, 0x0d, 0, 4, 0, 0, 0, 0 }));
    EXPECT_EQ(std::vector<uint8_t>(release.begin(), release.begin() + 4), std::vector<uint8_t>({ 0, 4, 0, 8 }));
}

TEST(TurnClient, HostileOrLateAnswersChangeNothing)
{
    TurnFixture turn;
    ASSERT_TRUE(turn.client->start(&turn.server, AF_INET));
    turn.advance(0);
    // An error code, a length past the datagram, an attribute running past its area, a short
    // XOR address: all ignored.
    turn.receive(kStun7, sizeof kStun7);
    std::vector<uint8_t> longer(kStun4, kStun4 + sizeof kStun4);
    // The header now claims four bytes more than the datagram holds.
    longer[3] += 4;
    turn.receive(longer.data(), longer.size());
    std::vector<uint8_t> overrun(kStun4, kStun4 + sizeof kStun4);
    // Offset 23 is the low byte of the first attribute's length: 20 bytes of header, 2 of type,
    // then the length. It now claims 64 bytes.
    overrun[23] = 0x40;
    turn.receive(overrun.data(), overrun.size());
    // The header and the attribute length are consistent here, but 4 bytes cover only the family
    // and the port, with no room for an address.
    std::vector<uint8_t> shortAddress = { 0x01, 0x03, 0, 8, 0x21, 0x12, 0xa4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
        0, 0x16, 0, 4, 0, 1, 0, 0 };
    turn.receive(shortAddress.data(), shortAddress.size());
    EXPECT_FALSE(turn.client->isAllocated());
    EXPECT_EQ(turn.listener.allocations, 0);

    // No answer for 39 s: the client reports failure and sends nothing more.
    for (int second = 0; second < 39; ++second)
        turn.advance(1000);
    EXPECT_EQ(turn.listener.failures, 1);
    size_t sent = turn.listener.sent.size();
    // Requests at 0, 5, 10 and so on up to 35 s make eight; the failure comes before a ninth would
    // be due at 40 s.
    EXPECT_EQ(sent, 8u);
    // Twenty more seconds would have room for several repeats if an alarm were still set.
    for (int second = 0; second < 20; ++second)
        turn.advance(1000);
    EXPECT_EQ(turn.listener.sent.size(), sent);

    // Closed: start is refused and a success changes nothing.
    turn.client->close();
    EXPECT_FALSE(turn.client->start(&turn.server, AF_INET));
    turn.receive(kStun4, sizeof kStun4);
    EXPECT_FALSE(turn.client->isAllocated());
}

} // namespace
} // namespace peer
