#include "FakeTransport.h"

#include "net/peer/adapter/FlowBarrierSet.h"
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/tests/EngineTestLink.h"
#include "net/peer/tests/TurnTestServer.h"

#include <ifaddrs.h>

#include <gtest/gtest.h>

namespace peer {
namespace {

using testing::FakeTransport;
using testing::RunningAdapter;

struct PeerInfoAddress {
    const char* text;
    uint16_t port;
};
struct PeerInfoCase {
    const char* name;
    const PeerInfoAddress* addresses;
    size_t count;
    uint32_t encoding;
    uint8_t messageType;
    const uint8_t* bytes;
    size_t size;
};
#include "PeerInfoTable.inc"

std::vector<uint8_t> socketAddress(const char* text, uint16_t port)
{
    std::vector<uint8_t> raw(sizeof(sockaddr_in6));
    if (std::string(text).find(':') == std::string::npos) {
        auto* address = reinterpret_cast<sockaddr_in*>(raw.data());
        address->sin_family = AF_INET;
        address->sin_port = htons(port);
        inet_pton(AF_INET, text, &address->sin_addr);
    } else {
        auto* address = reinterpret_cast<sockaddr_in6*>(raw.data());
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(port);
        inet_pton(AF_INET6, text, &address->sin6_addr);
    }
    return raw;
}

TEST(RtmfpConnectionAdapter, PeerInfoCommandSkipsLoopbackAndLinkLocalAddresses)
{
    for (const PeerInfoCase& test : kPeerInfoCases) {
        SCOPED_TRACE(test.name);
        std::vector<std::vector<uint8_t>> addresses;
        for (size_t i = 0; i < test.count; ++i)
            addresses.push_back(socketAddress(test.addresses[i].text, test.addresses[i].port));
        uint8_t type = 0;
        std::vector<uint8_t> bytes = buildPeerInfoCommand(addresses, test.encoding, &type);
        EXPECT_EQ(type, test.messageType);
        EXPECT_EQ(bytes, std::vector<uint8_t>(test.bytes, test.bytes + test.size));
    }
}

TEST(RtmfpConnectionAdapter, ServerlessConnectSucceedsAtOnceWithTheCertificatesPeerId)
{
    for (const char* url : { "rtmfp:", "RTMFP:", "RtMfP:" }) {
        SCOPED_TRACE(url);
        testing::SeededRandom random(5);
        RunningAdapter running(url, &random);
        ASSERT_EQ(running.connectResult, 1);
        EXPECT_TRUE(running.adapter.isServerless());
        EXPECT_TRUE(running.adapter.isConnected());
        EXPECT_TRUE(running.adapter.peerEventsEnabled());
        EXPECT_EQ(running.transport.statusCodes(), std::vector<std::string>({ "NetConnection.Connect.Success/status" }));
        // The peer-events record names the net connection.
        ASSERT_EQ(running.transport.events.size(), 2u);
        EXPECT_EQ(running.transport.events[0]->kind, PeerEventsReadyKind);
        EXPECT_EQ(running.transport.events[0]->target, &running.transport);
        // No server flow, and no host was contacted.
        EXPECT_EQ(running.adapter.openFlowCount(), 0u);
        testing::SeededRandom same(5);
        std::unique_ptr<CryptoAdapter> crypto(CryptoAdapter::create(CryptoAdapter::KeyMode::Static, nullptr, &same));
        EXPECT_EQ(running.adapter.nearId(), crypto->nearPeerIdText());
        EXPECT_EQ(running.adapter.farId(), "");
        EXPECT_EQ(running.adapter.nearNonce(), "");
        // A second connect changes nothing.
        EXPECT_EQ(running.adapter.connect(std::string(), 0, url), 1);
        EXPECT_EQ(running.transport.statusCodes().size(), 1u);
    }
}

TEST(RtmfpConnectionAdapter, CallsBeforeConnectAndAfterCloseRunNothing)
{
    FakeTransport transport;
    RtmfpConnectionAdapter adapter;
    transport.adapter = &adapter;
    adapter.attach(&transport);
    bool ran = false;
    EXPECT_FALSE(adapter.callOnProtocolThread([&] { ran = true; }));
    EXPECT_EQ(adapter.nearId(), "");
    EXPECT_FALSE(ran);

    RunningAdapter running;
    ASSERT_EQ(running.connectResult, 1);
    EXPECT_TRUE(running.adapter.callOnProtocolThread([&] { ran = true; }));
    EXPECT_TRUE(ran);
    running.stop();
    EXPECT_EQ(running.adapter.state(), RtmfpConnectionAdapter::Stopped);
    EXPECT_EQ(running.runResult.load(), 0);
    EXPECT_EQ(running.transport.stopCount.load(), 1);
    ran = false;
    EXPECT_FALSE(running.adapter.callOnProtocolThread([&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(running.adapter.nearId(), "");
    EXPECT_FALSE(running.adapter.postWork([&] { ran = true; }));
}

TEST(RtmfpConnectionAdapter, CloseIsServedBeforeQueuedWorkAndTheLoopStops)
{
    RunningAdapter running;
    ASSERT_EQ(running.connectResult, 1);
    // Hold the protocol thread inside a call's function while work and the close queue up.
    std::atomic<bool> release { false };
    std::atomic<int> order { 0 };
    std::atomic<int> workRanAt { 0 };
    std::atomic<int> closeSeenAt { 0 };
    std::thread caller([&] {
        running.adapter.callOnProtocolThread([&] {
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(running.adapter.postWork([&] {
        workRanAt = ++order;
        if (running.adapter.state() == RtmfpConnectionAdapter::Closing && !closeSeenAt.load())
            closeSeenAt = workRanAt.load();
    }));
    std::thread closer([&] { running.adapter.close(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release = true;
    caller.join();
    closer.join();
    EXPECT_EQ(running.adapter.state(), RtmfpConnectionAdapter::Stopped);
    EXPECT_EQ(running.transport.stopCount.load(), 1);
    // The work item, queued before the close, ran after it (the close pipe comes first) or
    // not at all once the loop had stopped; never before the close.
    if (workRanAt.load())
        EXPECT_EQ(closeSeenAt.load(), workRanAt.load());
    running.stop();
    EXPECT_EQ(running.runResult.load(), 0);
}

TEST(RtmfpConnectionAdapter, APeerStreamCarriesDataAndAudioBetweenTwoAdaptersOverLoopback)
{
    // The player (b) plays a stream of the publisher (a) by a's peer ID; a attaches the
    // incoming stream to its publishing stream and sends data, then audio, on flows returned
    // on b's session.
    AdapterStream playing;
    AdapterStream publishing;
    testing::SeededRandom randomA(11), randomB(12);
    RunningAdapter a("rtmfp:", &randomA);
    RunningAdapter b("rtmfp:", &randomB);
    ASSERT_EQ(a.connectResult, 1);
    ASSERT_EQ(b.connectResult, 1);
    std::string idA = a.adapter.nearId();
    ASSERT_EQ(idA.size(), 64u);
    b.adapter.addPeerAddressHint(idA, a.loopbackAddress());

    playing.id = 1;
    playing.target.setText(idA);
    EXPECT_TRUE(playing.target.peer);
    b.transport.streamList.push_back(&playing);
    b.transport.queueData(&playing, 20, { 0x02, 0x00, 0x04, 'p', 'l', 'a', 'y' }, 100);
    std::vector<PendingPeerStream> pending;
    for (int i = 0; i < 500 && pending.empty(); ++i) {
        pending = a.adapter.pendingPeerStreams();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].streamId, 1u);
    // Held until attached; then the "play" arrives on a's stream.
    a.transport.streamList.push_back(&publishing);
    a.adapter.attachPeerStream(&publishing, &pending[0]);
    EXPECT_EQ(publishing.id, 1u);
    EXPECT_TRUE(publishing.target.anchored);
    EXPECT_EQ(std::string(publishing.target.farIdentity.peerIdText()), b.adapter.nearId());
    EXPECT_EQ(a.adapter.pendingPeerStreams().size(), 0u);
    EXPECT_EQ(a.adapter.peerStreamCount(), 1);
    ASSERT_TRUE(a.transport.waitFor([&] { return a.transport.received.size() == 1; }));
    EXPECT_EQ(a.transport.received[0].type, 20);
    EXPECT_EQ(a.transport.received[0].timestamp, 100u);
    EXPECT_EQ(a.transport.received[0].owner, &publishing);
    // The session's nonces, seen from both ends (read on b's protocol thread).
    std::string playingFarNonce;
    b.adapter.callOnProtocolThread([&] { playingFarNonce = playing.farNonce; });
    EXPECT_EQ(publishing.nearNonce.size(), 64u);
    EXPECT_EQ(publishing.nearNonce, playingFarNonce);

    // Data, then audio: the audio opens a second flow and both flows carry a synchronisation.
    a.transport.queueData(&publishing, 18, { 0x02, 0x00, 0x04, 's', 'e', 'n', 'd' }, 5);
    a.transport.queueData(&publishing, 8, { 0x2f, 1, 2, 3 }, 6);
    a.transport.queueData(&publishing, 18, { 0x02, 0x00, 0x01, 'x' }, 7);
    ASSERT_TRUE(b.transport.waitFor([&] { return b.transport.received.size() == 3; }));
    std::vector<uint8_t> types;
    for (const auto& tag : b.transport.received) {
        types.push_back(tag.type);
        EXPECT_EQ(tag.owner, &playing);
        EXPECT_EQ(tag.streamId, 1u);
    }
    // Audio and data travel on separate flows: only the order within each class is kept.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, std::vector<uint8_t>({ 8, 18, 18 }));
    size_t receivingFlows = 0;
    b.adapter.callOnProtocolThread([&] { receivingFlows = playing.receivingFlows.size(); });
    EXPECT_EQ(receivingFlows, 2u);
    // Two synchronisations went out (audio after data, data after audio), each on both flows,
    // and were consumed by b's barriers, not delivered.
    EXPECT_EQ(a.adapter.flowSyncCounter(), 2u);
    a.stop();
    b.stop();
}

TEST(RtmfpConnectionAdapter, FlowSyncMessageBytes)
{
    // A stream with two open flows writes {type 4, timestamp 0, event 0x0022, id, count}.
    std::vector<uint8_t> expected = { 4, 0, 0, 0, 0, 0x00, 0x22, 0, 0, 0, 0, 0, 0, 0, 2 };
    EXPECT_EQ(buildFlowSyncMessage(0, 2), expected);
    expected = { 4, 0, 0, 0, 0, 0x00, 0x22, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 4 };
    EXPECT_EQ(buildFlowSyncMessage(0x12345678, 4), expected);
}

// The first IPv4 address of the host that is not loopback, empty when there is none.
std::string outsideAddress()
{
    std::string found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list))
        return found;
    for (ifaddrs* entry = list; entry && found.empty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        if (std::string(text).rfind("127.", 0) != 0 && std::string(text).rfind("169.254.", 0) != 0)
            found = text;
    }
    ::freeifaddrs(list);
    return found;
}

TEST(RtmfpConnectionAdapter, AConfiguredRelayAllocatesAtTheServerAndIsAdvertised)
{
    std::string relayIp = outsideAddress();
    if (relayIp.empty())
        GTEST_SKIP() << "no address besides loopback to relay on";
    testing::TurnServer server(relayIp);
    if (!server.running())
        GTEST_SKIP() << "coturn's turnserver is not installed";
    RunningAdapter running("rtmfp:", nullptr, "127.0.0.1", server.port);
    ASSERT_EQ(running.connectResult, 1);
    EXPECT_TRUE(running.adapter.relayConfigured());
    EXPECT_GT(running.adapter.interfaceKey(RelayInterface), 0);
    bool allocated = false;
    for (int i = 0; i < 1200 && !allocated; ++i) {
        running.adapter.callOnProtocolThread([&] { allocated = running.adapter.relayAllocated(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(allocated);
    std::vector<uint8_t> relayed;
    running.adapter.callOnProtocolThread([&] { running.adapter.relayedAddress(&relayed); });
    ASSERT_FALSE(relayed.empty());
    // The command lists the relayed address (the host's own addresses are none here).
    running.adapter.setPeerInfo();
    ASSERT_TRUE(running.transport.waitFor([&] { return running.transport.sentMessages.size() == 1; }));
    uint8_t type = 0;
    EXPECT_EQ(running.transport.sentMessages[0].body, buildPeerInfoCommand({ relayed }, 3, &type));
    std::string body(running.transport.sentMessages[0].body.begin(), running.transport.sentMessages[0].body.end());
    EXPECT_NE(body.find(relayIp + ":"), std::string::npos);
    EXPECT_EQ(running.transport.sentMessages[0].type, 17);
}

TEST(RtmfpConnectionAdapter, AnUnresolvedRelayLeavesTheConnectionWithoutOne)
{
    RunningAdapter running("rtmfp:", nullptr, "relay.invalid");
    ASSERT_EQ(running.connectResult, 1);
    EXPECT_FALSE(running.adapter.relayConfigured());
    EXPECT_EQ(running.adapter.interfaceKey(RelayInterface), -1);
    EXPECT_EQ(running.transport.statusCodes(), std::vector<std::string>({ "NetConnection.Connect.Success/status" }));
}

} // namespace
} // namespace peer
