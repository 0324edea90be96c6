#include "FakeTransport.h"

#include "net/peer/adapter/FlowBarrierSet.h"
#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/tests/EngineTestLink.h"
#include "net/peer/tests/TurnTestServer.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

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
    std::atomic<bool> held { false };
    std::atomic<bool> release { false };
    std::atomic<int> order { 0 };
    std::atomic<int> workRanAt { 0 };
    std::atomic<int> closeSeenAt { 0 };
    std::thread caller([&] {
        running.adapter.callOnProtocolThread([&] {
            held = true;
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    EXPECT_TRUE(running.transport.waitFor([&] { return held.load(); }, 20000));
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

// Two serverless adapters over loopback: the player (b) plays a stream of the publisher (a) by
// a's peer ID, and a attaches the stream b opened towards it to its publishing stream.
struct AttachedPeers {
    AttachedPeers(uint64_t seedA, uint64_t seedB)
        : randomA(seedA)
        , randomB(seedB)
        , a("rtmfp:", &randomA)
        , b("rtmfp:", &randomB)
    {
    }
    void attach()
    {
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
        a.transport.streamList.push_back(&publishing);
        a.adapter.attachPeerStream(&publishing, &pending[0]);
    }

    AdapterStream playing;
    AdapterStream publishing;
    testing::SeededRandom randomA;
    testing::SeededRandom randomB;
    RunningAdapter a;
    RunningAdapter b;
};

TEST(RtmfpConnectionAdapter, APeerStreamCarriesDataAndAudioBetweenTwoAdaptersOverLoopback)
{
    // a sends data, then audio, on flows returned on b's session.
    AttachedPeers peers(11, 12);
    peers.attach();
    ASSERT_FALSE(HasFatalFailure());
    RunningAdapter& a = peers.a;
    RunningAdapter& b = peers.b;
    AdapterStream& playing = peers.playing;
    AdapterStream& publishing = peers.publishing;
    // Held until attached; then the "play" arrives on a's stream.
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
    // and were consumed by b's barriers, not delivered. The counter is a's protocol thread's.
    uint32_t synchronisations = 0;
    a.adapter.callOnProtocolThread([&] { synchronisations = a.adapter.flowSyncCounter(); });
    EXPECT_EQ(synchronisations, 2u);

    // The player closes its stream: the publisher's flows end with it and its stream is closed,
    // the peer gone.
    b.adapter.closeStreamFlows(&playing);
    bool gone = false;
    for (int i = 0; i < 1000 && !gone; ++i) {
        a.adapter.callOnProtocolThread([&] { gone = publishing.closed; });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
    a.adapter.callOnProtocolThread([&] {
        EXPECT_TRUE(publishing.peerGone);
        EXPECT_TRUE(publishing.receivingFlows.empty());
        EXPECT_EQ(a.adapter.openFlowCount(), 0u);
    });
    EXPECT_EQ(a.adapter.peerStreamCount(), 0);
    a.stop();
    b.stop();
}

// A peer's stream that this end closes (its record to be freed) no longer counts among the peers
// connected, so that a publisher whose script closes the streams it admitted admits as many
// again; its flows end, and the player hears its peer gone.
TEST(RtmfpConnectionAdapter, APeersStreamClosedHereNoLongerCountsAmongThePeers)
{
    AttachedPeers peers(13, 14);
    peers.attach();
    ASSERT_FALSE(HasFatalFailure());
    RunningAdapter& a = peers.a;
    EXPECT_EQ(a.adapter.peerStreamCount(), 1);
    a.transport.queueData(&peers.publishing, 18, { 0x02, 0x00, 0x01, 'x' });
    ASSERT_TRUE(peers.b.transport.waitFor([&] { return !peers.b.transport.received.empty(); }));

    size_t openFlows = 99;
    ASSERT_TRUE(a.adapter.callOnProtocolThread([&] {
        a.adapter.releaseStream(&peers.publishing);
        openFlows = a.adapter.openFlowCount();
    }));
    EXPECT_EQ(a.adapter.peerStreamCount(), 0);
    EXPECT_EQ(openFlows, 0u);
    bool gone = false;
    for (int i = 0; i < 1000 && !gone; ++i) {
        peers.b.adapter.callOnProtocolThread([&] { gone = peers.playing.peerGone; });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
    a.stop();
    peers.b.stop();
}

TEST(RtmfpConnectionAdapter, ReliabilityFollowsTheCodecAndTheStreamsSettings)
{
    struct Case {
        const char* what;
        int32_t messageClass;
        uint8_t firstByte;
        int32_t audio;
        uint8_t video;
        uint8_t data;
        int32_t hint;
        bool withStream;
        bool partial;
    };
    const Case cases[] = {
        { "speex, automatic, hint 0", AudioClass, 0xb2, 2, 1, 1, 0, true, true },
        { "speex, automatic, hint 1", AudioClass, 0xb2, 2, 1, 1, 1, true, false },
        { "nellymoser, partial", AudioClass, 0x62, 0, 1, 1, 1, true, true },
        { "nellymoser, full", AudioClass, 0x62, 1, 1, 1, 0, true, false },
        { "speech without a stream", AudioClass, 0x72, 1, 1, 1, 1, false, true },
        { "mp3 audio, partial", AudioClass, 0x2f, 0, 1, 1, 0, true, false },
        { "vp6 video, partial", VideoClass, 0x14, 2, 0, 1, 0, true, false },
        { "sorenson video, partial", VideoClass, 0x12, 2, 0, 1, 0, true, true },
        { "avc video, partial", VideoClass, 0x17, 2, 0, 1, 0, true, true },
        { "avc video, full", VideoClass, 0x17, 2, 1, 1, 0, true, false },
        { "avc video without a stream", VideoClass, 0x17, 2, 0, 1, 0, false, false },
        { "data, partial", DataClass, 0x02, 2, 1, 0, 1, true, true },
        { "data, full", DataClass, 0x02, 2, 1, 1, 1, true, false },
        { "type 23, partial data", Class23, 0x00, 2, 1, 0, 1, true, true },
    };
    for (const Case& c : cases) {
        AdapterStream stream;
        stream.audioReliability = c.audio;
        stream.videoReliability = c.video;
        stream.dataReliability = c.data;
        stream.reliabilityHint = c.hint;
        EXPECT_EQ(isPartiallyReliable(c.messageClass, c.firstByte, c.withStream ? &stream : nullptr), c.partial) << c.what;
    }
    // Message classes by type: audio 8 and 40, video 9 and 41, 23, everything else data.
    const std::pair<uint8_t, int32_t> classes[] = { { 8, AudioClass }, { 40, AudioClass }, { 9, VideoClass }, { 41, VideoClass },
        { 23, Class23 }, { 18, DataClass }, { 20, DataClass }, { 4, DataClass }, { 15, DataClass } };
    for (const auto& [type, expected] : classes)
        EXPECT_EQ(messageClassOf(type), expected) << int(type);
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

// The relay host names two coturn servers: the first refuses every allocation (it wants
// credentials the client never sends, and the client ignores error answers), the second grants
// one. While the connection to its server is not up, the client gives up on the first when 39 s
// of the adapter's clock pass without a success, and moves to the second, which allocates. A
// serverless connection is up at once: it stays with the first address. The test moves the
// adapter's clock on instead of waiting.
TEST(RtmfpConnectionAdapter, AFailedAllocationMovesToTheRelaysNextAddressUntilTheConnectionIsUp)
{
    testing::TurnServer refusing("127.0.0.1", testing::TurnServer::PeerChecks::Permissions, testing::TurnServer::Allocations::Refused);
    testing::TurnServer granting;
    if (!refusing.running() || !granting.running())
        GTEST_SKIP() << "coturn's turnserver is not installed";
    auto relayThroughBoth = [&](FakeTransport& transport) {
        transport.relayHost = "relay.test";
        transport.relayServers = { socketAddress("127.0.0.1", refusing.port), socketAddress("127.0.0.1", granting.port) };
    };
    auto allocated = [](RunningAdapter& running) {
        bool granted = false;
        running.adapter.callOnProtocolThread([&] { granted = running.adapter.relayAllocated(); });
        return granted;
    };
    // Whether an allocation is granted within the real time given; the adapter's loop is woken
    // each time, so that it reads its clock.
    auto allocatedWithin = [&](RunningAdapter& running, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (allocated(running))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return allocated(running);
    };

    // Nobody answers at the server's port: the connection stays down.
    uint16_t silentPort = testing::freeUdpPort();
    auto started = std::chrono::steady_clock::now();
    RunningAdapter connecting("127.0.0.1", silentPort, "rtmfp://127.0.0.1:" + std::to_string(silentPort) + "/app", relayThroughBoth);
    ASSERT_EQ(connecting.connectResult, 1);
    ASSERT_TRUE(connecting.adapter.relayConfigured());
    EXPECT_FALSE(connecting.adapter.peerEventsEnabled());
    // A call runs after the loop's first turn, which sent the first request by the steady clock.
    connecting.adapter.callOnProtocolThread([] {});
    // 30 s after the first request the first server has refused every one, and the client
    // waits on.
    auto sinceStart = [&] { return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()); };
    connecting.transport.clockAdvance = 30000 - std::min<uint64_t>(sinceStart(), 30000);
    EXPECT_FALSE(allocatedWithin(connecting, std::chrono::milliseconds(600)));
    // Past 39 s it moves to the second server, which grants the allocation at once.
    connecting.transport.clockAdvance = 40000;
    EXPECT_TRUE(allocatedWithin(connecting, std::chrono::seconds(20)));
    std::vector<uint8_t> relayed;
    connecting.adapter.callOnProtocolThread([&] { connecting.adapter.relayedAddress(&relayed); });
    EXPECT_FALSE(relayed.empty());
    EXPECT_FALSE(connecting.adapter.peerEventsEnabled());

    // Serverless, the first failure changes nothing: the second server is never asked.
    RunningAdapter serverless("", 0, "rtmfp:", relayThroughBoth);
    ASSERT_EQ(serverless.connectResult, 1);
    EXPECT_TRUE(serverless.adapter.peerEventsEnabled());
    serverless.adapter.callOnProtocolThread([] {});
    serverless.transport.clockAdvance = 40000;
    EXPECT_FALSE(allocatedWithin(serverless, std::chrono::milliseconds(600)));
    serverless.transport.clockAdvance = 80000;
    EXPECT_FALSE(allocatedWithin(serverless, std::chrono::milliseconds(600)));
}

TEST(RtmfpConnectionAdapter, PeerInformationIsDueFiveSecondsAfterTheFirstOfABurstOfAddressChanges)
{
    RunningAdapter running;
    ASSERT_EQ(running.connectResult, 1);
    // The adapter's clock is moved ahead by hand: a loaded machine delays the loop's turns but
    // never moves the clock by more than the real time the steps below take. A work item runs
    // in a turn of its own, after the turn before it ended and ran what fell due.
    auto settle = [&] {
        for (int turn = 0; turn < 2; ++turn) {
            std::atomic<bool> ran { false };
            ASSERT_TRUE(running.adapter.postWork([&] { ran = true; }));
            ASSERT_TRUE(running.transport.waitFor([&] { return ran.load(); }, 20000));
        }
    };
    running.adapter.onNetworkChange();
    settle();
    // A second change while the first one's time runs does not postpone it: it falls due five
    // seconds after the first, not after the second.
    running.transport.clockAdvance = 3000;
    running.adapter.onNetworkChange();
    settle();
    EXPECT_EQ(running.transport.peerInfoDueCount.load(), 0);
    running.transport.clockAdvance = 5000;
    settle();
    EXPECT_EQ(running.transport.peerInfoDueCount.load(), 1);
    // Nor does the second change bring a time of its own.
    running.transport.clockAdvance = 20000;
    settle();
    EXPECT_EQ(running.transport.peerInfoDueCount.load(), 1);
}

struct MulticastLog : MulticastReceiver {
    void multicastReceived(int32_t id, const uint8_t* bytes, uint32_t length, const NetAddress&) override
    {
        std::lock_guard<std::mutex> hold(lock);
        received.emplace_back(id, std::string(bytes, bytes + length));
    }
    void multicastSocketClosed(int32_t id) override { closed.push_back(id); }
    std::mutex lock;
    std::vector<std::pair<int32_t, std::string>> received;
    std::vector<int32_t> closed;
};

RefPtr<NetAddress> addressOf(const char* text, uint16_t port)
{
    RefPtr<NetAddress> address = makeRef<NetAddress>();
    std::vector<uint8_t> raw = socketAddress(text, port);
    address->setFromSockaddr(raw.data());
    return address;
}

TEST(RtmfpConnectionAdapter, MulticastSocketsJoinTheirGroupAndHandOverWhatArrives)
{
    MulticastLog log;
    RunningAdapter running;
    ASSERT_EQ(running.connectResult, 1);
    running.adapter.setMulticastReceiver(&log);
    // Joined and sent on the loopback interface: nothing leaves the machine.
    running.adapter.setMulticastInterface(if_nametoindex("lo"));
    uint16_t port = testing::freeUdpPort();
    RefPtr<NetAddress> group = addressOf("239.255.82.7", port);
    RefPtr<NetAddress> otherFamily = addressOf("2001:db8::1", 0);
    int32_t refused = 0, first = 0, second = 0;
    running.adapter.callOnProtocolThread([&] {
        refused = running.adapter.openMulticastSocket(group.get(), otherFamily.get(), 1);
        first = running.adapter.openMulticastSocket(group.get(), nullptr, 1);
        second = running.adapter.openMulticastSocket(group.get(), nullptr, 2);
    });
    EXPECT_EQ(refused, -1);
    if (first < 0)
        GTEST_SKIP() << "this host cannot join IPv4 multicast groups";
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 5);
    EXPECT_EQ(running.adapter.multicastSocketCount(), 2u);
    // Sent through the unicast socket; the host loops it back to both sockets of the group.
    running.adapter.callOnProtocolThread([&] { running.adapter.sendToMulticast(reinterpret_cast<const uint8_t*>("ann"), 3, group.get()); });
    auto count = [&] {
        std::lock_guard<std::mutex> hold(log.lock);
        return log.received.size();
    };
    for (int i = 0; i < 300 && count() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (count() == 0)
        GTEST_SKIP() << "multicast is not looped back on this host";
    ASSERT_EQ(count(), 2u);
    std::vector<int32_t> ids = { log.received[0].first, log.received[1].first };
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, std::vector<int32_t>({ 4, 5 }));
    EXPECT_EQ(log.received[0].second, "ann");

    // A closed socket hears nothing more; the rest close with the connection, the receiver told.
    running.adapter.callOnProtocolThread([&] {
        running.adapter.closeMulticastSocket(4);
        running.adapter.closeMulticastSocket(99);
    });
    EXPECT_EQ(running.adapter.multicastSocketCount(), 1u);
    running.adapter.callOnProtocolThread([&] { running.adapter.sendToMulticast(reinterpret_cast<const uint8_t*>("two"), 3, group.get()); });
    for (int i = 0; i < 300 && count() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(count(), 3u);
    EXPECT_EQ(log.received[2], std::make_pair(5, std::string("two")));
    running.stop();
    EXPECT_EQ(log.closed, std::vector<int32_t>({ 5 }));
    EXPECT_EQ(running.adapter.multicastSocketCount(), 0u);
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
