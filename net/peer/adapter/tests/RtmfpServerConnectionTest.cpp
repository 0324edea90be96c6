// An "rtmfp:" connection through a server: the adapter against the test server made of this
// system's own engine on the loopback interface.
#include "FakeTransport.h"
#include "RtmfpTestServer.h"
#include "net/connections/tests/PublishedPictureOrder.h"

#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/PublishQueue.h"
#include "net/peer/adapter/AdapterLink.h"
#include "net/peer/adapter/NetGroupCore.h"
#include "net/peer/adapter/NetGroupHandle.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/GroupSpecifierBuilder.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/SortedSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace peer {
namespace {

using testing::Amf0Scanner;
using testing::Amf0Value;
using testing::RtmfpTestServer;
using testing::RunningAdapter;

// A command of the connection: name, transaction, a null command object, then the texts.
std::vector<uint8_t> connectionCommandBytes(const std::string& name, double transaction, const std::vector<std::string>& texts = {})
{
    netconn::BigEndianBuffer bytes;
    netconn::Amf0Output out(bytes);
    out.string(name);
    out.number(transaction);
    out.null();
    for (const std::string& text : texts)
        out.string(text);
    return std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.position());
}

std::vector<uint8_t> connectCommandBytes(double objectEncoding)
{
    netconn::BigEndianBuffer bytes;
    netconn::Amf0Output out(bytes);
    out.string("connect");
    out.number(1);
    out.beginObject();
    out.name("app");
    out.string("app");
    out.name("objectEncoding");
    out.number(objectEncoding);
    out.endObject();
    return std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.position());
}

// The values of the commands the connection received from its server, in order.
std::vector<std::vector<Amf0Value>> receivedServerCommands(testing::FakeTransport& transport)
{
    std::vector<std::vector<Amf0Value>> commands;
    transport.waitFor([&] {
        commands.clear();
        for (const testing::ReceivedTag& tag : transport.received) {
            std::vector<Amf0Value> values;
            if (tag.type == 20 && !tag.owner && Amf0Scanner(tag.body.data(), tag.body.size()).readAll(&values))
                commands.push_back(values);
        }
        return true;
    });
    return commands;
}

bool waitForServerCommands(testing::FakeTransport& transport, size_t count)
{
    return transport.waitFor([&] {
        size_t commands = 0;
        for (const testing::ReceivedTag& tag : transport.received)
            commands += tag.type == 20 && !tag.owner;
        return commands >= count;
    }, 10000);
}

TEST(RtmfpServerConnection, ServerURLsNameTheirHostAndPort)
{
    struct Case {
        const char* url;
        bool named;
        const char* host;
        uint16_t port;
    };
    static const Case cases[] = {
        { "rtmfp://example.com/app", true, "example.com", 1935 },
        { "RTMFP://127.0.0.1:1024/app/instance", true, "127.0.0.1", 1024 },
        { "rtmfp://[::1]:5000/app", true, "::1", 5000 },
        { "rtmfp://[::1]/app", true, "::1", 1935 },
        { "rtmfp://host:65535", true, "host", 65535 },
        { "rtmfp://host:0/app", false, "", 0 },
        { "rtmfp://host:65536/app", false, "", 0 },
        { "rtmfp://host:/app", false, "", 0 },
        { "rtmfp://host:12a/app", false, "", 0 },
        { "rtmfp:///app", false, "", 0 },
        { "rtmfp://[::1/app", false, "", 0 },
        { "rtmfp:/app", false, "", 0 },
        { "rtmfp:", false, "", 0 },
        { "rtmp://host/app", false, "", 0 },
    };
    for (const Case& c : cases) {
        std::string host;
        uint16_t port = 0;
        EXPECT_EQ(peerServerOfURL(c.url, &host, &port), c.named) << c.url;
        if (c.named) {
            EXPECT_EQ(host, c.host) << c.url;
            EXPECT_EQ(port, c.port) << c.url;
        }
    }
}

TEST(RtmfpServerConnection, ConnectsThroughTheServerWithBothEndsIdentitiesAndNonces)
{
    RtmfpTestServer server;
    RunningAdapter running("127.0.0.1", server.port(), server.url(), [](testing::FakeTransport&) { });
    ASSERT_EQ(running.connectResult, 1);
    EXPECT_FALSE(running.adapter.isServerless());
    // The connection's commands wait for the server flow, then go on it.
    running.transport.queueData(nullptr, 20, connectCommandBytes(3));
    ASSERT_TRUE(waitForServerCommands(running.transport, 1));
    std::vector<std::vector<Amf0Value>> answers = receivedServerCommands(running.transport);
    ASSERT_GE(answers[0].size(), 4u);
    EXPECT_EQ(answers[0][0].text, "_result");
    EXPECT_EQ(answers[0][1].number, 1);
    EXPECT_EQ(answers[0][3].memberText("code"), "NetConnection.Connect.Success");
    ASSERT_EQ(server.clients().size(), 1u);
    EXPECT_EQ(server.clients()[0].received[0].name, "connect");
    EXPECT_EQ(server.clients()[0].received[0].arguments[0].memberText("app"), "app");

    // The server's identity, and the session's nonces as each end holds them.
    EXPECT_EQ(running.adapter.farId(), server.peerId());
    EXPECT_EQ(server.clients()[0].peerId, running.adapter.nearId());
    std::string nearNonce = running.adapter.nearNonce();
    EXPECT_FALSE(nearNonce.empty());
    EXPECT_EQ(nearNonce, server.sessionNonce(0, false));
    EXPECT_EQ(running.adapter.farNonce(), server.sessionNonce(0, true));
    std::vector<uint8_t> raw(size_t(running.adapter.copyNearNonce(nullptr, 0)));
    EXPECT_EQ(raw.size() * 2, nearNonce.size());

    // Peer events are enabled only once the script saw the server accept.
    EXPECT_FALSE(running.adapter.peerEventsEnabled());
    running.adapter.serverAccepted();
    EXPECT_TRUE(running.transport.waitFor([&] { return running.adapter.peerEventsEnabled(); }));

    // Calls both ways: the server answers with the first argument, and calls the client.
    running.transport.queueData(nullptr, 20, connectionCommandBytes("echo", 2, { "hello" }));
    server.callClient(0, "fromServer", 7, [](netconn::Amf0Output& out) { out.string("ping"); });
    ASSERT_TRUE(waitForServerCommands(running.transport, 3));
    answers = receivedServerCommands(running.transport);
    bool echoed = false, called = false;
    for (const auto& values : answers) {
        echoed = echoed || (values.size() >= 4 && values[0].text == "_result" && values[1].number == 2 && values[3].text == "hello");
        called = called || (values.size() >= 4 && values[0].text == "fromServer" && values[1].number == 7 && values[3].text == "ping");
    }
    EXPECT_TRUE(echoed);
    EXPECT_TRUE(called);
    running.transport.queueData(nullptr, 20, connectionCommandBytes("_result", 7, { "pong" }));
    EXPECT_TRUE(server.waitForClients([](const std::vector<RtmfpTestServer::Client>& clients) {
        return !clients.empty() && clients[0].received.back().name == "_result";
    }));
    RtmfpTestServer::Command answer = server.lastCommand(0);
    ASSERT_EQ(answer.arguments.size(), 1u);
    EXPECT_EQ(answer.arguments[0].text, "pong");
    EXPECT_EQ(running.transport.serverLostCount.load(), 0);
}

// "setPeerInfo" goes to the server on the server flow with the host's addresses (loopback and
// link-local ones left out); after a change of the network the peer information falls due once
// the address-change time passed on the adapter's clock, and the next command carries the new
// addresses.
TEST(RtmfpServerConnection, PeerInfoReachesTheServerOnConnectAndAfterAnAddressChange)
{
    RtmfpTestServer server;
    RunningAdapter running("127.0.0.1", server.port(), server.url(), [](testing::FakeTransport& transport) {
        transport.hostAddresses = { { "127.0.0.1", AF_INET }, { "169.254.3.4", AF_INET }, { "192.0.2.7", AF_INET } };
    });
    ASSERT_EQ(running.connectResult, 1);
    running.transport.queueData(nullptr, 20, connectCommandBytes(3));
    ASSERT_TRUE(waitForServerCommands(running.transport, 1));
    std::string port = std::to_string(running.adapter.localPort(AF_INET));
    running.adapter.setPeerInfo();
    auto advertised = [&](const std::vector<std::string>& expected) {
        return server.waitForClients([&](const std::vector<RtmfpTestServer::Client>& clients) {
            return !clients.empty() && clients[0].peerInfo == expected;
        });
    };
    EXPECT_TRUE(advertised({ "192.0.2.7:" + port }));

    running.adapter.onNetworkChange();
    // The alarm starts when the protocol thread takes the change: the clock moves on until it
    // fired.
    for (int step = 0; step < 10 && !running.transport.peerInfoDueCount.load(); ++step) {
        running.transport.clockAdvance += 6000;
        running.adapter.kickOutput();
        running.transport.waitFor([&] { return running.transport.peerInfoDueCount.load() > 0; }, 1000);
    }
    EXPECT_EQ(running.transport.peerInfoDueCount.load(), 1);
    running.transport.hostAddresses = { { "198.51.100.9", AF_INET } };
    running.adapter.setPeerInfo();
    EXPECT_TRUE(advertised({ "198.51.100.9:" + port }));
}

TEST(RtmfpServerConnection, ServerEndingTheSessionLosesTheServer)
{
    RtmfpTestServer server;
    RunningAdapter running("127.0.0.1", server.port(), server.url(), [](testing::FakeTransport&) { });
    ASSERT_EQ(running.connectResult, 1);
    running.transport.queueData(nullptr, 20, connectCommandBytes(0));
    ASSERT_TRUE(waitForServerCommands(running.transport, 1));
    server.closeClient(0);
    EXPECT_TRUE(running.transport.waitFor([&] { return running.transport.serverLostCount.load() == 1; }, 20000));
    EXPECT_EQ(running.adapter.farId(), "");
    EXPECT_EQ(running.adapter.nearNonce(), "");
}

TEST(RtmfpServerConnection, NobodyListeningLosesTheServerOnceTheOpeningTimeIsOver)
{
    // A port that is bound and silent: hellos go nowhere.
    uint16_t port = 0;
    int silent = testing::UdpEndpoint::bindLoopback(&port);
    ASSERT_GE(silent, 0);
    RunningAdapter running("127.0.0.1", port, "rtmfp://127.0.0.1:" + std::to_string(port) + "/app", [](testing::FakeTransport&) { });
    ASSERT_EQ(running.connectResult, 1);
    running.transport.queueData(nullptr, 20, connectCommandBytes(3));
    EXPECT_EQ(running.transport.serverLostCount.load(), 0);
    // The session gives up after its opening time, read on the adapter's clock.
    running.transport.clockAdvance = 96000;
    EXPECT_TRUE(running.transport.waitFor([&] { return running.transport.serverLostCount.load() == 1; }, 20000));
    EXPECT_TRUE(running.transport.received.empty());
    ::close(silent);
}

// A link as a script engine derives it, which keeps the commands its connection receives.
class CommandKeepingLink final : public AdapterLink {
public:
    CommandKeepingLink()
        : AdapterLink(3, std::string())
    {
    }
    ~CommandKeepingLink() override { stopThread(); }
    void queueEvent(AdapterEventRecord* record) override { delete record; }
    // Keeps every message with the serial of its stream, as a script engine queues it for its
    // main thread, and the commands apart.
    void receiveMessage(netconn::MediaTag* message, FlowSlot* context, RecvFlow*) override
    {
        std::unique_ptr<netconn::MediaTag> owned(message);
        std::lock_guard<std::mutex> hold(m_lock);
        m_messages.push_back({ serialOf(context), message->type() });
        std::vector<Amf0Value> values;
        if (message->type() != 20 || !Amf0Scanner(message->data(), message->dataSize()).readAll(&values))
            return;
        m_commands.push_back(std::move(values));
    }
    // Waits (bounded) until that many commands came.
    bool waitForCommands(size_t count)
    {
        return waitFor([&] { return m_commands.size() >= count; });
    }
    // Waits (bounded) until that many messages of the stream came.
    bool waitForStreamMessages(uint64_t serial, size_t count)
    {
        return waitFor([&] {
            return size_t(std::count_if(m_messages.begin(), m_messages.end(), [&](const KeptMessage& kept) { return kept.serial == serial; }))
                >= count;
        });
    }
    struct KeptMessage {
        uint64_t serial;
        uint8_t type;
    };
    std::vector<KeptMessage> messages()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_messages;
    }

private:
    template<typename Done>
    bool waitFor(Done done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (done())
                    return true;
            }
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::mutex m_lock;
    std::vector<std::vector<Amf0Value>> m_commands;
    std::vector<KeptMessage> m_messages;
};

// The link connected to the server, whose connect it accepted and whose first stream it made
// (id 1).
void connectWithServerStream(CommandKeepingLink& link, RtmfpTestServer& server)
{
    ASSERT_TRUE(link.startThread(server.url()));
    link.sendConnectionMessage(20, 0, 0, connectCommandBytes(3));
    link.sendConnectionMessage(20, 0, 0, connectionCommandBytes("createStream", 2));
    ASSERT_TRUE(link.waitForCommands(2));
}

// Record memory that hands the last room given back out first, so that a record made right after
// another was freed takes its place.
class ReusedRecordMemory final : public StreamRecordMemory {
public:
    ~ReusedRecordMemory() override
    {
        for (void* room : m_free)
            ::operator delete(room, std::align_val_t(alignof(AdapterStream)));
    }
    void* take() override
    {
        if (m_free.empty())
            return ::operator new(sizeof(AdapterStream), std::align_val_t(alignof(AdapterStream)));
        void* room = m_free.back();
        m_free.pop_back();
        return room;
    }
    void give(void* room) override { m_free.push_back(room); }

private:
    std::vector<void*> m_free;
};

// Whether the server kept a message of the type from the client's stream.
bool serverKept(const std::vector<RtmfpTestServer::Client>& clients, uint32_t streamId, uint8_t type)
{
    if (clients.empty() || !clients[0].streams.count(streamId))
        return false;
    const std::vector<RtmfpTestServer::StreamMessage>& sent = clients[0].streams.at(streamId).sent;
    return std::any_of(sent.begin(), sent.end(), [type](const RtmfpTestServer::StreamMessage& message) { return message.type == type; });
}

// A stream made and closed again and again leaves no record behind: closed with its flows open,
// its record goes with them; closed while its messages and its publish queue wait behind another
// stream's pictures (the server acknowledging nothing), what it queued goes with it, and the
// other stream loses none of its own.
TEST(RtmfpServerConnection, AClosedStreamsRecordGoesWithWhatWasQueuedForItAndOtherStreamsLoseNothing)
{
    RtmfpTestServer server;
    CommandKeepingLink link;
    ASSERT_TRUE(link.startThread(server.url()));
    link.sendConnectionMessage(20, 0, 0, connectCommandBytes(3));
    // The server's streams 1 (kept open), 2 to 21 (closed with their flows open) and 22 to 41
    // (closed while what they queued waits).
    for (int i = 0; i < 41; ++i)
        link.sendConnectionMessage(20, 0, 0, connectionCommandBytes("createStream", 2 + i));
    ASSERT_TRUE(link.waitForCommands(42));
    AdapterStream* kept = link.newStream();
    kept->id = 1;
    for (uint32_t id = 2; id < 22; ++id) {
        AdapterStream* stream = link.newStream();
        stream->id = id;
        link.sendStreamMessage(stream, 18, 0, connectionCommandBytes("first", 0));
        ASSERT_TRUE(server.waitForClients([id](const std::vector<RtmfpTestServer::Client>& now) { return serverKept(now, id, 18); }));
        link.closeStream(stream);
        EXPECT_EQ(link.streamRecordCount(), 1u) << id;
    }
    size_t openFlows = 0;
    ASSERT_TRUE(link.adapter().callOnProtocolThread([&] { openFlows = link.adapter().openFlowCount(); }));
    EXPECT_EQ(openFlows, 1u) << "the server flow alone";

    server.setSendLoss(1);
    constexpr uint32_t kPictures = 40;
    for (uint32_t i = 0; i < kPictures; ++i) {
        netconn::MediaTag* picture = netconn::testing::publishedMedia(netconn::MessageType::Video, i * 40, 0x12, 8000);
        picture->setStreamId(1);
        link.sendStreamTag(kept, picture);
    }
    for (uint32_t id = 22; id < 42; ++id) {
        AdapterStream* stream = link.newStream();
        stream->id = id;
        link.sendStreamMessage(stream, 18, 0, connectionCommandBytes("queued", 0));
        auto queue = std::make_shared<netconn::PublishQueue>(*link.publishClock());
        queue->setStreamId(id);
        link.addPublishQueue(stream, queue);
        queue->queue(netconn::testing::publishedMedia(netconn::MessageType::Audio, 0, 0x52, 65));
        link.closeStream(stream);
        EXPECT_EQ(link.streamRecordCount(), 1u) << id;
    }
    server.setSendLoss(0);
    link.sendStreamMessage(kept, 18, 0, connectionCommandBytes("after", 0));
    // Its own flows carry the pictures and the data apart: both arrive.
    std::vector<RtmfpTestServer::Client> clients;
    std::vector<uint32_t> times;
    ASSERT_TRUE(server.waitForClients([&](const std::vector<RtmfpTestServer::Client>& now) {
        clients = now;
        times.clear();
        for (const RtmfpTestServer::StreamMessage& message : serverKept(now, 1, 18) ? now[0].streams.at(1).sent : std::vector<RtmfpTestServer::StreamMessage>()) {
            if (message.type == 9)
                times.push_back(message.timestamp);
        }
        return times.size() >= kPictures;
    }, 20000));
    ASSERT_EQ(times.size(), size_t(kPictures));
    for (uint32_t i = 0; i < kPictures; ++i)
        EXPECT_EQ(times[i], i * 40);
    for (uint32_t id = 22; id < 42; ++id)
        EXPECT_FALSE(serverKept(clients, id, 18) || serverKept(clients, id, 8)) << id;
}

// A message the protocol thread handed on for a stream, still waiting for the main thread when
// the stream closed, is not the stream's that a new record in the same memory belongs to.
TEST(RtmfpServerConnection, AMessageLeftForAClosedStreamFindsNoNewerStreamInItsPlace)
{
    ReusedRecordMemory memory;
    RtmfpTestServer server;
    server.addRecording("clip", { { 18, 0, connectionCommandBytes("onMetaData", 0) }, { 8, 0, { 0x52, 1, 2, 3 } } });
    CommandKeepingLink link;
    link.setRecordMemory(&memory);
    connectWithServerStream(link, server);
    ASSERT_FALSE(HasFatalFailure());
    AdapterStream* closing = link.newStream();
    closing->id = 1;
    uint64_t closingSerial = closing->serial;
    link.sendStreamMessage(closing, 20, 0, connectionCommandBytes("play", 0, { "clip" }));
    // The events, statuses and both messages of the recording.
    ASSERT_TRUE(link.waitForStreamMessages(closingSerial, 8));
    EXPECT_EQ(link.openStream(closingSerial), closing);
    link.closeStream(closing);

    AdapterStream* newer = link.newStream();
    ASSERT_EQ(newer, closing) << "the memory is the closed record's";
    EXPECT_NE(newer->serial, closingSerial);
    EXPECT_EQ(link.openStream(newer->serial), newer);
    for (const CommandKeepingLink::KeptMessage& message : link.messages()) {
        if (message.serial)
            EXPECT_EQ(link.openStream(message.serial), nullptr) << int(message.type);
    }
    link.closeStream(newer);
    EXPECT_EQ(link.streamRecordCount(), 0u);
}

// With a buffer time, a stream publishing to the server sends its sound and pictures through a
// publish queue that the stream's flows pull when they have room, as an RTMP connection's writer
// does. While the server acknowledges nothing the picture flow fills: the lag builds in the
// queue, which drops pictures (disposable ones, then all up to the next key picture) and reports
// its buffer full; once acknowledgements come again the queue drains and reports it empty.
// What left reaches the server in order, and its pictures still decode. A queue removed gives
// nothing more.
TEST(RtmfpServerConnection, AServerStreamsFlowsPullItsPublishQueueWhenTheyHaveRoom)
{
    RtmfpTestServer server;
    CommandKeepingLink link;
    connectWithServerStream(link, server);
    ASSERT_FALSE(HasFatalFailure());
    AdapterStream* stream = link.newStream();
    stream->id = 1;
    link.sendStreamMessage(stream, 20, 0, connectionCommandBytes("publish", 0, { "live" }));
    ASSERT_TRUE(server.waitForClients([](const std::vector<RtmfpTestServer::Client>& now) {
        return now.size() == 1 && now[0].streams.count(1) && now[0].streams.at(1).publishing == "live";
    }));
    auto queue = std::make_shared<netconn::PublishQueue>(*link.publishClock());
    queue->setBufferTime(1000);
    queue->setStreamId(1);
    link.addPublishQueue(stream, queue);
    server.setSendLoss(1);

    // Sound every 32 ms, a picture of 8000 bytes every 40 ms (200 kB a second against the 128 kB
    // a flow holds unacknowledged); the last picture is a key picture.
    constexpr uint32_t kSoundStep = 32;
    constexpr uint32_t kPictureStep = 40;
    constexpr uint32_t kPictures = 151;
    constexpr uint32_t kSounds = kPictures * kPictureStep / kSoundStep;
    netconn::testing::PublishedMediaSchedule media { kSoundStep, kPictureStep, 8000, kSounds, kPictures };
    uint32_t longestLag = 0;
    std::vector<std::string> statuses;
    bool acknowledging = false;
    auto started = std::chrono::steady_clock::now();
    auto end = started + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < end) {
        auto elapsed = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
        media.queueDue(*queue, elapsed);
        longestLag = std::max(longestLag, queue->length());
        for (const char* status : queue->notifyStep())
            statuses.push_back(status);
        bool full = std::find(statuses.begin(), statuses.end(), "NetStream.Buffer.Full") != statuses.end();
        if (full && !acknowledging) {
            server.setSendLoss(0);
            acknowledging = true;
        }
        if (acknowledging && media.finished() && queue->length() == 0 && statuses.back() == "NetStream.Buffer.Empty")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(acknowledging) << "no Buffer.Full; lag " << longestLag << " ms";
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "NetStream.Buffer.Empty") << "lag " << queue->length() << " ms";
    EXPECT_LE(longestLag, 1500u + kPictureStep);

    // The last sound and the last (key) picture reach the server.
    std::vector<RtmfpTestServer::StreamMessage> arrived;
    ASSERT_TRUE(server.waitForClients([&](const std::vector<RtmfpTestServer::Client>& now) {
        arrived = now[0].streams.at(1).sent;
        bool lastSound = false, lastPicture = false;
        for (const RtmfpTestServer::StreamMessage& message : arrived) {
            lastSound = lastSound || (message.type == 8 && message.timestamp == (kSounds - 1) * kSoundStep);
            lastPicture = lastPicture || (message.type == 9 && message.timestamp == (kPictures - 1) * kPictureStep);
        }
        return lastSound && lastPicture;
    }, 20000));
    std::vector<uint32_t> soundTimes;
    std::vector<uint32_t> sent;
    for (const RtmfpTestServer::StreamMessage& message : arrived) {
        if (message.type == 8)
            soundTimes.push_back(message.timestamp);
        if (message.type != 9)
            continue;
        ASSERT_EQ(message.body.size(), 8000u);
        sent.push_back(message.body[1] | uint32_t(message.body[2]) << 8);
    }
    EXPECT_TRUE(std::is_sorted(soundTimes.begin(), soundTimes.end()));
    EXPECT_EQ(std::adjacent_find(soundTimes.begin(), soundTimes.end()), soundTimes.end());
    EXPECT_LT(sent.size(), size_t(kPictures));
    EXPECT_EQ(netconn::testing::firstUndecodablePicture(sent), "");
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_GT(sent[i], sent[i - 1]);

    // Removed, the queue keeps what comes next, though the stream's flows go on sending.
    link.removePublishQueue(queue.get());
    queue->queue(netconn::testing::publishedMedia(netconn::MessageType::Audio, kSounds * kSoundStep, 0x52, 65));
    link.sendStreamMessage(stream, 18, 0, connectionCommandBytes("after", 0));
    ASSERT_TRUE(server.waitForClients([](const std::vector<RtmfpTestServer::Client>& now) {
        const std::vector<RtmfpTestServer::StreamMessage>& sent = now[0].streams.at(1).sent;
        return std::any_of(sent.begin(), sent.end(), [](const RtmfpTestServer::StreamMessage& message) { return message.type == 18; });
    }));
    EXPECT_EQ(queue->queuedMessages(netconn::PublishQueue::Kind::Audio), 1u);
}

TEST(RtmfpServerConnection, AServerThatDoesNotResolveFailsTheConnect)
{
    RunningAdapter running("host.invalid", 1935, "rtmfp://host.invalid/app", [](testing::FakeTransport&) { });
    EXPECT_EQ(running.connectResult, 0);
}

// The first message of a group's control flow to the server: 0x01, then the option 0x15 (its
// length, its type) holding the 32 bytes of the group ID; a key that is not 64 hexadecimal
// digits makes none.
TEST(GroupServerChannel, TheJoinMessageHoldsTheGroupID)
{
    std::string key;
    std::vector<uint8_t> expected = { 0x01, 0x21, 0x15 };
    for (int i = 0; i < 32; ++i) {
        static const char kDigits[] = "0123456789abcdef";
        key += kDigits[(i * 7) >> 4 & 15];
        key += kDigits[(i * 7) & 15];
        expected.push_back(uint8_t(i * 7));
    }
    EXPECT_EQ(NetGroupCore::serverJoinMessage(key), expected);
    for (const std::string& bad : { std::string(), key.substr(1), key + "00", std::string(63, 'a') + "g" })
        EXPECT_TRUE(NetGroupCore::serverJoinMessage(bad).empty()) << bad;
}


// An adapter connected to the test server whose connect command the server accepted, as the
// script sees it.
void acceptConnection(RunningAdapter& running)
{
    running.transport.queueData(nullptr, 20, connectCommandBytes(3));
    ASSERT_TRUE(waitForServerCommands(running.transport, 1));
    running.adapter.serverAccepted();
    ASSERT_TRUE(running.transport.waitFor([&] { return running.adapter.peerEventsEnabled(); }, 10000));
}

std::string groupSpecifier(const char* name, bool serverChannel, const std::string& bootstrapPeer = {})
{
    GroupSpecifierBuilder builder(name, 18);
    builder.setFlag(GroupSpecifierBuilder::Flag::Posting, true);
    builder.setFlag(GroupSpecifierBuilder::Flag::ServerChannel, serverChannel);
    if (!bootstrapPeer.empty())
        builder.addBootstrapPeer(bootstrapPeer);
    return builder.withAuthorizations();
}

// Every group joined through the connection keeps member records 360 s and, joined while the
// server's session is open (before or after the server accepted the connection), lists the
// server's address among its own (origin relay), with or without the server channel.
TEST(GroupServerChannel, TheServerIsAmongTheGroupsAddressesAndMembersAreForgottenSooner)
{
    RtmfpTestServer server;
    RunningAdapter running("127.0.0.1", server.port(), server.url(), [](testing::FakeTransport&) { });
    ASSERT_EQ(running.connectResult, 1);
    struct Case {
        const char* name;
        bool serverChannel;
        bool beforeAccept;
        uint32_t lifetime;
        NetGroupHandle* handle;
    };
    int owners[3] = {};
    Case cases[] = {
        { "joined before the server accepted", true, true, NetGroupCore::kJoinedMemberLifetime, nullptr },
        { "joined after the server accepted", true, false, NetGroupCore::kJoinedMemberLifetime, nullptr },
        { "without the server channel", false, false, NetGroupCore::kJoinedMemberLifetime, nullptr },
    };
    for (size_t i = 0; i < 3; ++i) {
        if (cases[i].beforeAccept)
            cases[i].handle = running.adapter.connectGroup(groupSpecifier(cases[i].name, cases[i].serverChannel), &owners[i]);
    }
    acceptConnection(running);
    for (size_t i = 0; i < 3; ++i) {
        if (!cases[i].beforeAccept)
            cases[i].handle = running.adapter.connectGroup(groupSpecifier(cases[i].name, cases[i].serverChannel), &owners[i]);
    }
    ASSERT_TRUE(server.waitForClients([](const std::vector<RtmfpTestServer::Client>& now) {
        return now.size() == 1 && now[0].groups.size() == 2;
    }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.handle);
        uint32_t lifetime = 0;
        std::vector<std::string> relayed;
        ASSERT_TRUE(running.adapter.callOnProtocolThread([&] {
            Group* group = c.handle->core()->group();
            lifetime = group->memberLifetime();
            RefPtr<UniqueSortedSet> own = makeRef<UniqueSortedSet>(NetAddress::lessByHash, NetAddress::equalAddresses);
            if (!group->ownAddresses(own.get()))
                return;
            for (const RefPtr<NetAddress>& address : snapshotOf<NetAddress>(*own)) {
                char text[NetAddress::kTextSize] = {};
                if (address->origin() == NetAddress::Relay && address->toText(text, 0))
                    relayed.emplace_back(text);
            }
        }));
        EXPECT_EQ(lifetime, c.lifetime);
        EXPECT_EQ(relayed, std::vector<std::string> { "127.0.0.1:" + std::to_string(server.port()) });
    }
}


// A group with the server channel left with its last handle: its core goes at once, the flows
// with the server it closed (the channel, the server's answer, a relay it refused) end without
// reaching it, and a join of the same specifier afterwards tells the server again and gets its
// status.
TEST(GroupServerChannel, AGroupLeftWithItsLastHandleLeavesNoFlowReportingToItsCore)
{
    RtmfpTestServer server;
    RunningAdapter running("127.0.0.1", server.port(), server.url(), [](testing::FakeTransport&) { });
    ASSERT_EQ(running.connectResult, 1);
    acceptConnection(running);
    std::string specifier = groupSpecifier("a room left and joined again", true);
    auto cores = [&running] {
        size_t count = 0;
        running.adapter.callOnProtocolThread([&] { count = running.adapter.groupCoreCount(); });
        return count;
    };
    int first = 0;
    NetGroupHandle* handle = running.adapter.connectGroup(specifier, &first);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(server.waitForClients([](const std::vector<RtmfpTestServer::Client>& now) {
        return now.size() == 1 && now[0].groups.size() == 1;
    }));
    // A message of no known type opens the server's answer; a relay whose first message is no
    // stream descriptor is refused.
    server.tellGroupMember(0, { 0x63 });
    server.relayToMember(0, { 0x01, 0x02 });
    ASSERT_TRUE(running.transport.waitFor([&] { return !server.relayOpen(0, 0); }, 10000));
    EXPECT_EQ(cores(), 1u);
    running.adapter.closeGroup(handle);
    EXPECT_EQ(cores(), 0u);
    EXPECT_TRUE(running.transport.waitFor([&] { return !server.groupFlowsOpen(0, 0); }, 10000));

    int second = 0;
    ASSERT_TRUE(running.adapter.connectGroup(specifier, &second));
    EXPECT_TRUE(server.waitForClients([](const std::vector<RtmfpTestServer::Client>& now) {
        return now.size() == 1 && now[0].groups.size() == 2 && now[0].groups[0].id == now[0].groups[1].id;
    }));
    EXPECT_TRUE(running.transport.waitFor([&] {
        for (const auto& event : running.transport.events) {
            if (event->target == &second && event->code == "NetGroup.Connect.Success")
                return true;
        }
        return false;
    }));
    EXPECT_EQ(cores(), 1u);
}

// Connections that join a group with the server channel and close, round after round: each time
// the group's core goes as the connection's loop ends, while the flows with the server it closed
// (the channel, the server's answer, a relay it refused) are still ending in the aborted
// instance, and the handle, closed with the connection, goes when the script closes it
// afterwards.
TEST(GroupServerChannel, AGroupClosedWithItsConnectionFreesItsCoreAndThenItsHandle)
{
    std::string specifier = groupSpecifier("a room of connections made again and again", true);
    for (size_t round = 0; round < 3; ++round) {
        RtmfpTestServer server;
        auto running = std::make_unique<RunningAdapter>("127.0.0.1", server.port(), server.url(), [](testing::FakeTransport&) { });
        ASSERT_EQ(running->connectResult, 1) << round;
        acceptConnection(*running);
        ASSERT_FALSE(HasFatalFailure()) << round;
        int owner = 0;
        NetGroupHandle* handle = running->adapter.connectGroup(specifier, &owner);
        ASSERT_TRUE(handle) << round;
        ASSERT_TRUE(server.waitForClients([](const std::vector<RtmfpTestServer::Client>& now) {
            return now.size() == 1 && now[0].groups.size() == 1;
        })) << round;
        server.tellGroupMember(0, { 0x63 });
        server.relayToMember(0, { 0x01, 0x02 });
        ASSERT_TRUE(running->transport.waitFor([&] { return !server.relayOpen(0, 0); }, 10000)) << round;

        running->stop();
        // The loop has ended: what it held is read here.
        EXPECT_EQ(running->adapter.groupCoreCount(), 0u) << round;
        EXPECT_EQ(running->adapter.groupHandleCount(), 1u) << round << ": the script's, closed";
        running->adapter.closeGroup(handle);
        EXPECT_EQ(running->adapter.groupHandleCount(), 0u) << round;
        running.reset();
    }
}

// A connection without a server closed while a stream over a group and a NetGroup are open:
// the cores go with the loop, and what the script closes afterwards (the stream, whose record
// holds the stream's group handle, and the NetGroup) goes as it closes, no longer waiting for
// the link to go. A stream closed while no thread ever ran goes with the link, whole.
TEST(RtmfpConnectionAdapter, WhatTheScriptClosesAfterTheConnectionEndedGoesAtOnce)
{
    std::string specifier = groupSpecifier("a room closed with its connection", false);
    CommandKeepingLink link;
    ASSERT_TRUE(link.startThread("rtmfp:"));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (link.adapter().state() != RtmfpConnectionAdapter::Connected && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(link.adapter().state(), RtmfpConnectionAdapter::Connected);
    AdapterStream* stream = link.newStream();
    stream->id = 1;
    int owner = 0;
    ASSERT_TRUE(link.adapter().connectGroup(specifier, stream, stream));
    NetGroupHandle* group = link.adapter().connectGroup(specifier, &owner);
    ASSERT_TRUE(group);
    AdapterStream* kept = link.newStream();
    kept->id = 2;

    link.stopThread();
    EXPECT_EQ(link.adapter().groupCoreCount(), 0u);
    EXPECT_EQ(link.adapter().groupHandleCount(), 2u);
    EXPECT_EQ(link.streamRecordCount(), 2u);
    link.closeStream(stream);
    EXPECT_EQ(link.streamRecordCount(), 1u);
    EXPECT_EQ(link.adapter().groupHandleCount(), 1u) << "the stream's handle went with its record";
    link.adapter().closeGroup(group);
    EXPECT_EQ(link.adapter().groupHandleCount(), 0u);
    link.closeStream(kept);
    EXPECT_EQ(link.streamRecordCount(), 0u);

    CommandKeepingLink unstarted;
    unstarted.closeStream(unstarted.newStream());
    EXPECT_EQ(unstarted.streamRecordCount(), 1u) << "no thread has run to take it";
}

// A group joined before the server accepted the connection, whose specifier names a bootstrap
// peer, contacts that peer (through the server's introduction) once the server accepts, and
// they become neighbours.
TEST(GroupServerChannel, BootstrapPeersOfAGroupJoinedBeforeTheServerAcceptedAreContactedOnceItAccepts)
{
    RtmfpTestServer server;
    RunningAdapter known("127.0.0.1", server.port(), server.url(), [](testing::FakeTransport&) { });
    ASSERT_EQ(known.connectResult, 1);
    acceptConnection(known);
    std::string specifier = groupSpecifier("a group with a bootstrap peer", false, known.adapter.nearId());
    int knownOwner = 0, joiningOwner = 0;
    NetGroupHandle* knownGroup = known.adapter.connectGroup(specifier, &knownOwner);
    ASSERT_TRUE(knownGroup);

    RunningAdapter joining("127.0.0.1", server.port(), server.url(), [](testing::FakeTransport&) { });
    ASSERT_EQ(joining.connectResult, 1);
    NetGroupHandle* joiningGroup = joining.adapter.connectGroup(specifier, &joiningOwner);
    ASSERT_TRUE(joiningGroup);
    acceptConnection(joining);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (joining.adapter.groupNeighborCount(joiningGroup) < 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(joining.adapter.groupNeighborCount(joiningGroup), 1);
    EXPECT_GE(server.introductions(), 1);
}

} // namespace
} // namespace peer
