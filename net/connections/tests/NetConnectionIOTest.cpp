// The transport order of a server connection, and its I/O thread against real peers: nginx's
// RTMP module, and a Python server that rejects, pings and calls (tests/rtmp_peer.py).

#include "DiscoveryResponder.h"
#include "PublishedPictureOrder.h"
#include "RtmpServer.h"

#include "foundation/net/NetworkBuffers.h"
#include "foundation/tests/TestSupport.h"
#include "host_ios/net/tests/PeerProcess.h"
#include "net/connections/BigEndianBuffer.h"
#include "net/connections/rtmp/ChunkStreamReader.h"
#include "net/connections/rtmp/KxadDiscovery.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/NetConnectionIO.h"
#include "net/connections/rtmp/PublishQueue.h"
#include "net/connections/rtmp/RtmptTunnel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace netconn {
namespace {

using testing::DiscoveryResponder;
using testing::firstUndecodablePicture;
using testing::publishedMedia;
using testing::slowLinkPictureKind;
using testing::RtmpServer;

constexpr TransportKind S = TransportKind::Socket;
constexpr TransportKind T = TransportKind::TlsSocket;
constexpr TransportKind C = TransportKind::ConnectProxy;
constexpr TransportKind CT = TransportKind::ConnectProxyTls;
constexpr TransportKind H = TransportKind::TunnelHttp;
constexpr TransportKind HS = TransportKind::TunnelHttps;

TEST(TransportPlan, FollowsTheSchemePortAndProxyType)
{
    struct Case {
        const char* what;
        SchemeKind scheme;
        int32_t port;
        const char* proxyType;
        std::vector<TransportAttempt> plan;
    };
    const Case cases[] = {
        { "rtmp without a port: 1935, 443, 80, then the tunnel on 80", SchemeKind::Rtmp, -1, "none",
            { { S, "h", 1935 }, { S, "h", 443 }, { S, "h", 80 }, { H, "h", 80 } } },
        { "rtmp naming 1935: nothing else", SchemeKind::Rtmp, 1935, "none", { { S, "h", 1935 } } },
        { "rtmp with CONNECT: then through the proxy", SchemeKind::Rtmp, 1936, "CONNECT", { { S, "h", 1936 }, { C, "h", 1936 } } },
        { "rtmpt: the tunnel on 80", SchemeKind::Rtmpt, -1, "", { { H, "h", 80 } } },
        { "rtmpt with CONNECT: rtmp through the proxy first", SchemeKind::Rtmpt, -1, "connect", { { C, "h", 80 }, { H, "h", 80 } } },
        { "rtmps without a proxy type: the tunnel over HTTPS", SchemeKind::Rtmps, -1, "none", { { HS, "h", 443 } } },
        { "rtmps with HTTP: the same", SchemeKind::Rtmps, -1, "HTTP", { { HS, "h", 443 } } },
        { "rtmps with best: TLS, TLS through the proxy, the tunnel", SchemeKind::Rtmps, -1, "BEST",
            { { T, "h", 443 }, { CT, "h", 443 }, { HS, "h", 443 } } },
        { "CONNECTOnly in lower case: the proxy alone", SchemeKind::Rtmp, -1, "connectonly", { { C, "h", 1935 } } },
        { "rtmps CONNECTOnly: TLS through the proxy alone", SchemeKind::Rtmps, 8443, "CONNECTOnly", { { CT, "h", 8443 } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(transportPlan("h", c.port, c.scheme, proxyKindOf(c.proxyType)), c.plan) << c.what;
}

TEST(TransportPlan, TlsFailuresNameTheCertificateFault)
{
    struct Case {
        long verifyResult;
        const char* status;
    };
    // X509_V_ERR_* values: 0 ok, 10 expired, 62 host name mismatch, 18 self-signed, 20 unknown
    // issuer, 23 revoked, 7 bad signature.
    const Case cases[] = {
        { 0, "NetConnection.Connect.SSLHandshakeFailed" },
        { 10, "NetConnection.Connect.CertificateExpired" },
        { 62, "NetConnection.Connect.CertificatePrincipalMismatch" },
        { 18, "NetConnection.Connect.CertificateUntrustedSigner" },
        { 20, "NetConnection.Connect.CertificateUntrustedSigner" },
        { 23, "NetConnection.Connect.CertificateRevoked" },
        { 7, "NetConnection.Connect.CertificateInvalid" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(tlsFailureStatus(c.verifyResult), c.status) << c.verifyResult;
}

// A command message of the AMF0 bytes.
MediaTag* commandMessage(const BigEndianBuffer& bytes)
{
    auto* message = new MediaTag(uint32_t(bytes.position()));
    message->append(bytes.data(), uint32_t(bytes.position()));
    message->setType(MessageType::Amf0Command);
    return message;
}

MediaTag* connectCommand(const std::string& app, uint16_t port)
{
    BigEndianBuffer connect;
    testing::amf0::writeConnect(connect, app, "rtmp://127.0.0.1:" + std::to_string(port) + "/" + app);
    return commandMessage(connect);
}

MediaTag* command(const char* name, double transaction)
{
    BigEndianBuffer bytes;
    testing::amf0::writeCommand(bytes, name, transaction);
    return commandMessage(bytes);
}

// The next command reply's name and transaction, waiting up to five seconds; "" when none came.
std::string nextReply(NetConnectionIO& io, double& transaction, std::string* payload = nullptr)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::unique_ptr<MediaTag> message(io.takeIncoming());
        if (!message) {
            if (io.state() == NetConnectionIO::State::Closed)
                return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (message->type() != uint8_t(MessageType::Amf0Command))
            continue;
        BigEndianBuffer in(message->data(), int32_t(message->dataSize()));
        if (payload)
            payload->assign(reinterpret_cast<const char*>(message->data()), message->dataSize());
        return testing::amf0::readCommandName(in, transaction);
    }
    return {};
}

bool waitForState(NetConnectionIO& io, NetConnectionIO::State state)
{
    for (int i = 0; i < 2500 && io.state() != state; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return io.state() == state;
}

TEST(NetConnectionIO, HoldsCommandsBehindTheConnectAnswerOfNginx)
{
    if (!RtmpServer::isInstalled())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    RtmpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    NetConnectionIO io([](const TransportAttempt& attempt) { return openSocketTransport(attempt); });
    io.start({ { S, "127.0.0.1", server.port() } }, connectCommand("live", server.port()));
    // Queued before the answer: it must not leave before the connection is accepted.
    io.send(command("createStream", 2));
    double transaction = 0;
    EXPECT_EQ(nextReply(io, transaction), "_result") << server.log();
    EXPECT_EQ(transaction, 1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(io.takeIncoming(), nullptr);
    io.releaseCommands();
    EXPECT_EQ(nextReply(io, transaction), "_result");
    EXPECT_EQ(transaction, 2.0);
    EXPECT_EQ(io.transportKind(), S);
    io.close();
    EXPECT_TRUE(waitForState(io, NetConnectionIO::State::Closed));
}

// The new stream id in a createStream's "_result": after the name, transaction and null.
double streamIdOfReply(const std::string& payload)
{
    BigEndianBuffer in(reinterpret_cast<const uint8_t*>(payload.data()), int32_t(payload.size()));
    double transaction = 0;
    testing::amf0::readCommandName(in, transaction);
    in.readU8();
    return in.readU8() == testing::amf0::kNumber ? in.readDouble() : -1;
}

// Connects to nginx's "live" application, makes a stream and publishes it as name: the stream's
// id, 0 (with the failure reported) when a step was not answered.
uint32_t publishOnNginx(NetConnectionIO& io, RtmpServer& server, const char* name)
{
    io.start({ { S, "127.0.0.1", server.port() } }, connectCommand("live", server.port()));
    double transaction = 0;
    std::string payload;
    if (nextReply(io, transaction) != "_result") {
        ADD_FAILURE() << "connect was not answered\n" << server.log();
        return 0;
    }
    io.releaseCommands();
    io.send(command("createStream", 2));
    if (nextReply(io, transaction, &payload) != "_result") {
        ADD_FAILURE() << "createStream was not answered\n" << server.log();
        return 0;
    }
    auto streamId = uint32_t(streamIdOfReply(payload));
    BigEndianBuffer publish;
    testing::amf0::writeCommand(publish, "publish", 0);
    testing::amf0::writeString(publish, name);
    MediaTag* publishCommand = commandMessage(publish);
    publishCommand->setStreamId(streamId);
    io.send(publishCommand);
    if (nextReply(io, transaction, &payload) != "onStatus" || payload.find("NetStream.Publish.Start") == std::string::npos) {
        ADD_FAILURE() << "the publish did not start\n" << server.log();
        return 0;
    }
    return streamId;
}

bool playOnNginx(testing::RtmpTestClient& player, RtmpServer& server, const char* name)
{
    if (!player.connectTo("live", server.port()))
        return false;
    double playId = player.createStream();
    if (playId <= 0)
        return false;
    player.sendStreamCommand("play", name, uint32_t(playId));
    return player.awaitStatus("NetStream.Play.Start");
}

// Moves what the player received into the sounds and pictures heard so far.
void sortPlayerInbox(testing::RtmpTestClient& player, std::vector<std::unique_ptr<MediaTag>>& heard,
    std::vector<std::unique_ptr<MediaTag>>& seen)
{
    while (!player.inbox.empty()) {
        std::unique_ptr<MediaTag> got = std::move(player.inbox.front());
        player.inbox.pop_front();
        if (got->kind() == MediaKind::Audio)
            heard.push_back(std::move(got));
        else if (got->kind() == MediaKind::Video)
            seen.push_back(std::move(got));
    }
}

// A stream published through a publish queue, which the connection's thread pulls while this
// thread queues: nginx relays sound every 32 ms (equal sizes, so headers compress) and pictures
// to a player with their times as sent, and a queue removed mid-stream sends nothing more.
TEST(NetConnectionIO, PublishQueueMediaReachAPlayerThroughNginx)
{
    if (!RtmpServer::isInstalled())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    RtmpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    NetConnectionIO io([](const TransportAttempt& attempt) { return openSocketTransport(attempt); });
    uint32_t streamId = publishOnNginx(io, server, "queued");
    ASSERT_GT(streamId, 0u);
    testing::RtmpTestClient player(server.connectSocket());
    ASSERT_TRUE(playOnNginx(player, server, "queued")) << server.log();

    std::shared_ptr<ConnectionClock> clock = io.clock();
    auto queue = std::make_shared<PublishQueue>(*clock);
    queue->setBufferTime(1000);
    queue->setStreamId(streamId);
    io.addPublishQueue(queue);
    constexpr uint32_t kSounds = 40;
    std::vector<std::unique_ptr<MediaTag>> heard;
    std::vector<std::unique_ptr<MediaTag>> seen;
    uint32_t queued = 0;
    bool arrived = player.pumpUntil([&] {
        // Sound in real time, a key picture every 160 ms.
        if (queued < kSounds) {
            queue->queue(publishedMedia(MessageType::Audio, queued * 32, 0x52, 65));
            if (queued % 5 == 0)
                queue->queue(publishedMedia(MessageType::Video, queued * 32, 0x12, 300));
            ++queued;
        }
        sortPlayerInbox(player, heard, seen);
        return heard.size() == kSounds && seen.size() == kSounds / 5;
    }, std::chrono::seconds(10));
    ASSERT_TRUE(arrived) << heard.size() << " sounds, " << seen.size() << " pictures\n" << server.log();
    for (uint32_t i = 0; i < kSounds; ++i) {
        EXPECT_EQ(heard[i]->timestamp() - heard[0]->timestamp(), i * 32) << i;
        ASSERT_EQ(heard[i]->dataSize(), 65u) << i;
        EXPECT_EQ(heard[i]->data()[1], uint8_t(i * 32)) << i;
    }
    for (uint32_t i = 0; i < kSounds / 5; ++i)
        EXPECT_EQ(seen[i]->timestamp() - heard[0]->timestamp(), i * 160) << i;
    EXPECT_EQ(queue->length(), 0u);

    // Removed: what is queued afterwards stays in the queue.
    io.removePublishQueue(queue.get());
    queue->queue(publishedMedia(MessageType::Audio, kSounds * 32, 0x52, 65));
    player.pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(queue->queuedMessages(PublishQueue::Kind::Audio), 1u);
    io.close();
    EXPECT_TRUE(waitForState(io, NetConnectionIO::State::Closed));
}

// What a transport wrote, kept to be read back as the messages a server takes from it.
struct WrittenBytes {
    std::mutex lock;
    std::vector<uint8_t> bytes;
};

// The messages in what was written (after the client's handshake), as the server's chunk reader
// takes them.
std::vector<std::unique_ptr<MediaTag>> messagesWritten(WrittenBytes& written)
{
    struct Source {
        std::vector<uint8_t> bytes;
        size_t at { 0 };
    } source;
    {
        std::lock_guard<std::mutex> hold(written.lock);
        source.bytes = written.bytes;
    }
    struct StillClock final : ConnectionClock {
        int32_t getTime() override { return 0; }
    } clock;
    ChunkStreamReader reader(&clock);
    reader.setInput([](void* data, uint8_t* buffer, int32_t count, bool) {
        auto* from = static_cast<Source*>(data);
        size_t n = std::min(size_t(count), from->bytes.size() - from->at);
        std::memcpy(buffer, from->bytes.data() + from->at, n);
        from->at += n;
        return int32_t(n);
    }, &source);
    reader.setEventFunction([](void*, const ChunkEvent& event) {
        if (event.code == ChunkEventCode::AcknowledgementDue)
            delete event.message;
    }, nullptr);
    std::vector<std::unique_ptr<MediaTag>> messages;
    bool more = true;
    while (!reader.failed()) {
        MediaTag* message = reader.readMessage(more);
        if (message)
            messages.emplace_back(message);
        else if (!more || source.at == source.bytes.size())
            break;
    }
    return messages;
}

// A slow link in front of a transport: once it has a rate, writes pass at most that many bytes a
// second (counted from the first write at that rate), and a write past the allowance takes
// nothing, as a full socket does. The socket's own buffer would otherwise take a whole stream.
// What passes is kept.
class SlowLinkTransport final : public ByteTransport {
public:
    SlowLinkTransport(std::unique_ptr<ByteTransport> inner, std::shared_ptr<std::atomic<int64_t>> bytesPerSecond,
        std::shared_ptr<WrittenBytes> written)
        : m_inner(std::move(inner))
        , m_bytesPerSecond(std::move(bytesPerSecond))
        , m_written(std::move(written))
    {
    }
    int32_t read(uint8_t* buffer, int32_t length) override { return m_inner->read(buffer, length); }
    int32_t write(const uint8_t* bytes, int32_t length) override
    {
        int64_t rate = m_bytesPerSecond->load();
        if (rate > 0) {
            auto now = std::chrono::steady_clock::now();
            if (!m_throttled) {
                m_throttled = true;
                m_since = now;
            }
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_since).count();
            int64_t allowed = rate * elapsed / 1000 - m_throttledBytes;
            if (allowed <= 0)
                return 0;
            length = int32_t(std::min<int64_t>(length, allowed));
        }
        int32_t n = m_inner->write(bytes, length);
        if (n <= 0)
            return n;
        if (m_throttled)
            m_throttledBytes += n;
        std::lock_guard<std::mutex> hold(m_written->lock);
        m_written->bytes.insert(m_written->bytes.end(), bytes, bytes + n);
        return n;
    }
    void close() override { m_inner->close(); }
    std::string localAddress() const override { return m_inner->localAddress(); }

private:
    std::unique_ptr<ByteTransport> m_inner;
    std::shared_ptr<std::atomic<int64_t>> m_bytesPerSecond;
    std::shared_ptr<WrittenBytes> m_written;
    bool m_throttled { false };
    std::chrono::steady_clock::time_point m_since;
    int64_t m_throttledBytes { 0 };
};

// The numbers of the pictures among the messages, in order; a picture's second and third bytes
// carry its number.
std::vector<uint32_t> pictureNumbers(const std::vector<std::unique_ptr<MediaTag>>& messages)
{
    std::vector<uint32_t> numbers;
    for (const std::unique_ptr<MediaTag>& message : messages) {
        if (message->kind() == MediaKind::Video && message->dataSize() >= 3)
            numbers.push_back(message->data()[1] | uint32_t(message->data()[2]) << 8);
    }
    return numbers;
}

// A publisher on a link slower than its stream (about 52,000 bytes a second of sound and
// pictures in real time against 16,000): the writer pulls only what the link takes, so the lag
// builds in the publish queue, which drops disposable pictures past the buffer time and every
// picture up to the next key picture past one and a half times it, and reports its buffer full.
// Sound is not dropped while only pictures lag. What left the publisher (read back from the
// bytes written) and what reached the player through nginx decode; once the publisher stops,
// the link drains and the buffer reports empty.
TEST(NetConnectionIO, PublishQueueDropsPicturesOnASlowLink)
{
    if (!RtmpServer::isInstalled())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    RtmpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    auto rate = std::make_shared<std::atomic<int64_t>>(0);
    auto written = std::make_shared<WrittenBytes>();
    NetConnectionIO io([rate, written](const TransportAttempt& attempt) {
        OpenedTransport opened = openSocketTransport(attempt);
        if (opened.transport)
            opened.transport = std::make_unique<SlowLinkTransport>(std::move(opened.transport), rate, written);
        return opened;
    });
    uint32_t streamId = publishOnNginx(io, server, "slow");
    ASSERT_GT(streamId, 0u);
    testing::RtmpTestClient player(server.connectSocket());
    ASSERT_TRUE(playOnNginx(player, server, "slow")) << server.log();

    std::shared_ptr<ConnectionClock> clock = io.clock();
    auto queue = std::make_shared<PublishQueue>(*clock);
    queue->setBufferTime(1000);
    queue->setStreamId(streamId);
    io.addPublishQueue(queue);
    rate->store(16000);

    constexpr uint32_t kMediaMs = 4000;
    constexpr uint32_t kSoundStep = 32;
    constexpr uint32_t kPictureStep = 40;
    constexpr uint32_t kSounds = (kMediaMs + kSoundStep - 1) / kSoundStep;
    constexpr uint32_t kPictures = kMediaMs / kPictureStep;
    std::vector<std::unique_ptr<MediaTag>> heard;
    std::vector<std::unique_ptr<MediaTag>> seen;
    std::vector<std::string> statuses;
    testing::PublishedMediaSchedule media { kSoundStep, kPictureStep, 2000, kSounds, kPictures };
    uint32_t longestLag = 0;
    auto started = std::chrono::steady_clock::now();
    bool drained = player.pumpUntil([&] {
        auto elapsed = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
        media.queueDue(*queue, elapsed);
        longestLag = std::max(longestLag, queue->length());
        for (const char* status : queue->notifyStep())
            statuses.push_back(status);
        sortPlayerInbox(player, heard, seen);
        return media.finished() && heard.size() == kSounds && !statuses.empty()
            && statuses.back() == "NetStream.Buffer.Empty";
    }, std::chrono::seconds(40));
    ASSERT_TRUE(drained) << heard.size() << " of " << kSounds << " sounds, " << seen.size() << " pictures, lag "
                         << queue->length() << " ms, " << statuses.size() << " statuses\n" << server.log();

    // Every sound, in order.
    for (uint32_t i = 0; i < kSounds; ++i)
        EXPECT_EQ(heard[i]->timestamp() - heard[0]->timestamp(), i * kSoundStep) << i;
    // The queue kept the lag near the buffer time and reported its buffer full.
    EXPECT_LE(longestLag, 1500u + kPictureStep);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "NetStream.Buffer.Full"), statuses.end());
    // What left: disposable pictures went first, then whole runs up to a key picture; some
    // pictures after the first run that went.
    std::vector<uint32_t> sent = pictureNumbers(messagesWritten(*written));
    ASSERT_FALSE(sent.empty());
    EXPECT_LT(sent.size(), size_t(kPictures));
    EXPECT_EQ(firstUndecodablePicture(sent), "");
    uint32_t keyPicturesSent = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        keyPicturesSent += slowLinkPictureKind(sent[i]) == 1;
        EXPECT_TRUE(i == 0 || sent[i] > sent[i - 1]) << "picture " << sent[i] << " after " << sent[i - 1];
    }
    EXPECT_GE(keyPicturesSent, 2u);
    std::vector<uint32_t> relayed = pictureNumbers(seen);
    EXPECT_EQ(firstUndecodablePicture(relayed), "");
    EXPECT_TRUE(std::includes(sent.begin(), sent.end(), relayed.begin(), relayed.end()));
    io.close();
    EXPECT_TRUE(waitForState(io, NetConnectionIO::State::Closed));
}

TEST(NetConnectionIO, RefusedAttemptsEndClosedAfterTheWholePlan)
{
    // Ports nobody listens on: the server's probe of a free port, never started.
    int32_t free = 1;
    {
        PeerProcess peer({ GLIMT_NETCONN_PYTHON, std::string(GLIMT_NETCONN_TEST_DIR) + "/rtmp_peer.py", "silent" }, "PORT ");
        free = peer.port();
    }
    ASSERT_GT(free, 0);
    NetConnectionIO io([](const TransportAttempt& attempt) { return openSocketTransport(attempt); });
    std::vector<TransportAttempt> plan { { S, "127.0.0.1", free }, { H, "127.0.0.1", free }, { S, "127.0.0.1", free } };
    io.start(plan, command("connect", 1));
    ASSERT_TRUE(waitForState(io, NetConnectionIO::State::Closed));
    EXPECT_EQ(io.attempts(), plan);
    std::string status;
    EXPECT_FALSE(io.takeStatusCode(status)) << status;
}

// Proxy discovery before the plan: a proxy that answers carries the connection (one socket
// attempt to it, the connect command that says so, nginx accepting it); without an answer the
// plan is tried, or nothing when only a proxy may carry the connection; this machine's own
// names are never looked up.
TEST(NetConnectionIO, ADiscoveredProxyCarriesTheConnection)
{
    if (!RtmpServer::isInstalled())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    RtmpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    std::string nginx = "127.0.0.1:" + std::to_string(server.port());
    struct Case {
        const char* what;
        bool answering;
        bool only;
        const char* host;
        bool looksUp;
        std::vector<TransportAttempt> attempts;
        bool throughProxy;
    };
    const Case cases[] = {
        { "a proxy answers", true, false, "media.lan", true, { { S, "127.0.0.1", server.port() } }, true },
        { "nobody answers: the plan", false, false, "media.lan", true, { { S, "media.lan", 1935 } }, false },
        { "nobody answers, only through a proxy", false, true, "media.lan", true, {}, false },
        { "this machine is not looked up", true, false, "LocalHost", false, { { S, "LocalHost", 1935 } }, false },
    };
    for (const Case& c : cases) {
        DiscoveryResponder responder(c.answering ? nginx : "");
        // The plan's host stands for nginx on loopback; the proxy's address is nginx itself.
        NetConnectionIO io([&](const TransportAttempt& attempt) {
            TransportAttempt local = attempt;
            if (attempt.host == "media.lan" || attempt.host == "LocalHost") {
                local.host = "127.0.0.1";
                local.port = server.port();
            }
            return openSocketTransport(local);
        });
        ProxyDiscoverySettings settings;
        settings.zone = 3;
        settings.only = c.only;
        settings.waitMilliseconds = 300;
        settings.uri = "rtmp://media.lan/live";
        settings.targets = { responder.target() };
        // Only the command that says the proxy carried the connection names an application
        // nginx has.
        io.setProxyDiscovery(settings, connectCommand("live", server.port()));
        io.start({ { S, c.host, 1935 } }, connectCommand(c.throughProxy ? "none" : "live", server.port()));
        if (c.attempts.empty()) {
            ASSERT_TRUE(waitForState(io, NetConnectionIO::State::Closed)) << c.what;
        } else {
            double transaction = 0;
            std::string payload;
            ASSERT_EQ(nextReply(io, transaction, &payload), "_result") << c.what << "\n" << server.log();
            EXPECT_NE(payload.find("NetConnection.Connect.Success"), std::string::npos) << c.what;
        }
        EXPECT_EQ(io.attempts(), c.attempts) << c.what;
        EXPECT_EQ(responder.requests() > 0, c.looksUp) << c.what;
        std::optional<KxadProxyRecord> proxy = io.discoveredProxy();
        ASSERT_EQ(proxy.has_value(), c.throughProxy) << c.what;
        if (proxy) {
            EXPECT_EQ(proxy->host, "127.0.0.1");
            EXPECT_EQ(proxy->port, server.port());
            EXPECT_EQ(proxy->affinity, 1);
        }
        io.close();
        EXPECT_TRUE(waitForState(io, NetConnectionIO::State::Closed)) << c.what;
    }
    EXPECT_EQ(proxyAttemptKind(TransportKind::TlsSocket), TransportKind::TunnelHttps);
    EXPECT_EQ(proxyAttemptKind(TransportKind::TunnelHttp), TransportKind::TunnelHttp);
    EXPECT_EQ(proxyAttemptKind(TransportKind::ConnectProxy), TransportKind::Socket);
}

TEST(ConnectProxy, SettingsNameTheProxyUnlessTheHostBypassesIt)
{
    struct Case {
        const char* setting;
        const char* noProxy;
        const char* host;
        bool found;
        const char* proxyHost;
        int32_t proxyPort;
    };
    const Case cases[] = {
        { "127.0.0.1:3128", "", "media.example.org", true, "127.0.0.1", 3128 },
        { "http://proxy.lan:8080/", "", "media.example.org", true, "proxy.lan", 8080 },
        { "http://user:secret@proxy.lan:8080", "", "media.example.org", true, "proxy.lan", 8080 },
        { "http://proxy.lan", "", "media.example.org", true, "proxy.lan", 1080 },
        { "http://[::1]:3128", "", "media.example.org", true, "::1", 3128 },
        { "", "", "media.example.org", false, "", 0 },
        { "socks5://proxy.lan:1080", "", "media.example.org", false, "", 0 },
        { "proxy.lan:99999", "", "media.example.org", false, "", 0 },
        { "proxy.lan:80x", "", "media.example.org", false, "", 0 },
        { "proxy.lan:3128", "localhost,.example.org", "media.example.org", false, "", 0 },
        { "proxy.lan:3128", "example.org", "media.example.org", false, "", 0 },
        { "proxy.lan:3128", "example.org", "badexample.org", true, "proxy.lan", 3128 },
        { "proxy.lan:3128", "MEDIA.example.org", "media.example.org", false, "", 0 },
        { "proxy.lan:3128", "*", "media.example.org", false, "", 0 },
    };
    for (const Case& c : cases) {
        ProxyAddress proxy;
        EXPECT_EQ(proxyFromSettings(c.setting, c.noProxy, c.host, proxy), c.found) << c.setting << " / " << c.noProxy;
        if (c.found) {
            EXPECT_EQ(proxy.host, c.proxyHost) << c.setting;
            EXPECT_EQ(proxy.port, c.proxyPort) << c.setting;
        }
    }
}

// RTMP to nginx through a Python CONNECT proxy: a "200" opens the tunnel and the connection is
// answered through it; a proxy asking for credentials, refusing or answering short ends the
// attempt, the first with "NetConnection.Connect.ProxyAuthFailed", and the next attempt of the
// plan still runs.
TEST(NetConnectionIO, ConnectsThroughACONNECTProxyOrReportsItsRefusal)
{
    if (!RtmpServer::isInstalled())
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    RtmpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    struct Case {
        const char* mode;
        bool opens;
        const char* status;
    };
    const Case cases[] = {
        { "tunnel", true, "" },
        { "auth", false, "NetConnection.Connect.ProxyAuthFailed" },
        { "proxy", false, "NetConnection.Connect.ProxyAuthFailed" },
        { "refuse", false, "" },
        { "short", false, "" },
    };
    for (const Case& c : cases) {
        std::string log = foundation::processTempPath(std::string("connect-proxy-") + c.mode + ".log");
        std::remove(log.c_str());
        PeerProcess proxy({ GLIMT_NETCONN_PYTHON, std::string(GLIMT_NETCONN_TEST_DIR) + "/connect_proxy.py", c.mode, log }, "PORT ");
        ASSERT_GT(proxy.port(), 0);
        int32_t proxyPort = proxy.port();
        NetConnectionIO io([proxyPort](const TransportAttempt& attempt) {
            return openSocketTransport(attempt, {}, [proxyPort](const std::string&, int32_t, bool, ProxyAddress& found) {
                found = { "127.0.0.1", proxyPort };
                return true;
            });
        });
        io.start({ { C, "127.0.0.1", server.port() } }, connectCommand("live", server.port()));
        double transaction = 0;
        std::string reply = nextReply(io, transaction);
        EXPECT_EQ(reply, c.opens ? "_result" : "") << c.mode << "\n" << server.log();
        std::string status;
        EXPECT_EQ(io.takeStatusCode(status) ? status : std::string(), c.status) << c.mode;
        if (c.opens)
            EXPECT_EQ(io.transportKind(), C) << c.mode;
        io.close();
        EXPECT_TRUE(waitForState(io, NetConnectionIO::State::Closed)) << c.mode;
        // The request is the CONNECT line alone.
        std::ifstream in(log);
        std::string request;
        std::getline(in, request);
        EXPECT_EQ(request, "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1") << c.mode;
        std::remove(log.c_str());
    }
    // Without a proxy for the destination the attempt fails at once and the plan goes on.
    NetConnectionIO io([](const TransportAttempt& attempt) {
        return openSocketTransport(attempt, {}, [](const std::string&, int32_t, bool, ProxyAddress&) { return false; });
    });
    io.start({ { C, "127.0.0.1", server.port() }, { S, "127.0.0.1", server.port() } }, connectCommand("live", server.port()));
    double transaction = 0;
    EXPECT_EQ(nextReply(io, transaction), "_result") << server.log();
    EXPECT_EQ(io.transportKind(), S);
    io.close();
}

class PythonPeer : public ::testing::Test {
protected:
    std::unique_ptr<PeerProcess> peer;
    void start(const char* mode)
    {
        peer = std::make_unique<PeerProcess>(
            std::vector<std::string> { GLIMT_NETCONN_PYTHON, std::string(GLIMT_NETCONN_TEST_DIR) + "/rtmp_peer.py", mode }, "PORT ");
        ASSERT_GT(peer->port(), 0);
    }
};

TEST_F(PythonPeer, AnswersThePingAndTakesTheServersCall)
{
    start("accept");
    NetConnectionIO io([](const TransportAttempt& attempt) { return openSocketTransport(attempt); });
    io.start({ { S, "127.0.0.1", peer->port() } }, command("connect", 1));
    double transaction = 0;
    ASSERT_EQ(nextReply(io, transaction), "_result");
    io.releaseCommands();
    ASSERT_EQ(nextReply(io, transaction), "serverHello");
    io.send(command("whoami", 2));
    // The server's other calls (serverAdd, a/b) come first; this layer leaves them unanswered.
    std::string payload;
    std::string name;
    do
        name = nextReply(io, transaction, &payload);
    while (name == "serverAdd" || name == "a/b");
    ASSERT_EQ(name, "_result");
    // The ping request never reached the caller; its answer went back with its timestamp, and
    // the user control message too short to hold one got none.
    EXPECT_NE(payload.find("pong 16909060"), std::string::npos) << payload;
}

// Messages waiting to be written and messages that arrived and wait for the player count as the
// process's message buffers until they leave their queue.
TEST_F(PythonPeer, QueuedMessagesCountAsNetworkMemory)
{
    uint64_t idle = foundation::netMessageBufferBytes();
    {
        // Never started: what is sent stays queued.
        NetConnectionIO io([](const TransportAttempt&) { return OpenedTransport {}; });
        MediaTag* first = command("createStream", 2);
        MediaTag* second = command("deleteStream", 3);
        uint64_t queued = uint64_t(first->capacity()) + second->capacity();
        io.send(first);
        io.send(second);
        EXPECT_EQ(foundation::netMessageBufferBytes() - idle, queued);
    }
    EXPECT_EQ(foundation::netMessageBufferBytes(), idle);

    // The refusal waits in the closed connection until taken.
    start("reject");
    NetConnectionIO io([](const TransportAttempt& attempt) { return openSocketTransport(attempt); });
    io.start({ { S, "127.0.0.1", peer->port() } }, command("connect", 1));
    ASSERT_TRUE(waitForState(io, NetConnectionIO::State::Closed));
    uint64_t held = foundation::netMessageBufferBytes();
    std::unique_ptr<MediaTag> refusal(io.takeIncoming());
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(held - foundation::netMessageBufferBytes(), refusal->capacity());
    EXPECT_EQ(io.takeIncoming(), nullptr);
}

// The same exchange through an RTMPT tunnel (tests/rtmpt_tunnel.py, which refuses requests
// numbered out of order or of another content type): opened, carried in "/send" and "/idle"
// requests, and told when the connection closes.
TEST_F(PythonPeer, TheTunnelCarriesTheExchangeOverHTTP)
{
    start("accept");
    std::string log = std::filesystem::temp_directory_path() / ("glimt-rtmpt-" + std::to_string(getpid()) + ".log");
    std::filesystem::remove(log);
    PeerProcess tunnel({ GLIMT_NETCONN_PYTHON, std::string(GLIMT_NETCONN_TEST_DIR) + "/rtmpt_tunnel.py",
                           std::to_string(peer->port()), log },
        "PORT ");
    ASSERT_GT(tunnel.port(), 0);
    NetConnectionIO io([](const TransportAttempt& attempt) { return openSocketTransport(attempt); });
    io.start({ { H, "127.0.0.1", tunnel.port() } }, command("connect", 1));
    double transaction = 0;
    ASSERT_EQ(nextReply(io, transaction), "_result");
    EXPECT_EQ(io.transportKind(), H);
    io.releaseCommands();
    ASSERT_EQ(nextReply(io, transaction), "serverHello");
    io.send(command("whoami", 2));
    std::string payload;
    std::string name;
    do
        name = nextReply(io, transaction, &payload);
    while (name == "serverAdd" || name == "a/b");
    ASSERT_EQ(name, "_result");
    EXPECT_NE(payload.find("pong 16909060"), std::string::npos) << payload;
    io.close();
    EXPECT_TRUE(waitForState(io, NetConnectionIO::State::Closed));
    std::ifstream in(log);
    std::vector<std::string> paths;
    for (std::string line; std::getline(in, line);)
        paths.push_back(line);
    ASSERT_GE(paths.size(), 3u);
    EXPECT_EQ(paths.front(), "/open/1");
    EXPECT_EQ(paths[1].rfind("/send/", 0), 0u) << paths[1];
    EXPECT_EQ(paths[1].substr(paths[1].rfind('/')), "/0");
    EXPECT_EQ(paths.back().rfind("/close/", 0), 0u) << paths.back();
    std::filesystem::remove(log);
}

// The tunnel pipelines its requests: while answers are awaited it starts more, up to one more
// than the server's "X-RTMPT-Max-Pipelined-Requests" (1 without a usable value), and takes the
// answers in order when they come (tests/rtmpt_pipeline.py holds its answers for 0.5 s and
// counts the requests that arrived meanwhile).
TEST(RtmptTunnel, RequestsArePipelinedAsFarAsTheServerAllows)
{
    struct Case {
        const char* header;
        int32_t allowed;
        int32_t held;
    };
    static const Case cases[] = { { "4", 4, 5 }, { "-", 1, 2 }, { "0", 1, 2 }, { "many", 1, 2 } };
    for (const Case& c : cases) {
        std::string log = std::filesystem::temp_directory_path() / ("glimt-rtmpt-pipeline-" + std::to_string(getpid()) + ".log");
        std::filesystem::remove(log);
        PeerProcess server({ GLIMT_NETCONN_PYTHON, std::string(GLIMT_NETCONN_TEST_DIR) + "/rtmpt_pipeline.py", c.header, log }, "PORT ");
        ASSERT_GT(server.port(), 0);
        std::string status;
        std::unique_ptr<RtmptTunnel> tunnel = RtmptTunnel::open("127.0.0.1", server.port(), false, status);
        ASSERT_TRUE(tunnel) << c.header << " " << status;
        EXPECT_EQ(tunnel->maxPipelined(), c.allowed) << c.header;
        uint8_t byte = 7;
        uint8_t buffer[16];
        for (int i = 0; i < 8; ++i) {
            ASSERT_EQ(tunnel->write(&byte, 1), 1);
            ASSERT_EQ(tunnel->read(buffer, sizeof buffer), 0) << c.header;
        }
        // The held answers come, the rest of what was written goes, and each answer is taken.
        std::string held;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (held.empty() && std::chrono::steady_clock::now() < deadline) {
            ASSERT_GE(tunnel->read(buffer, sizeof buffer), 0) << c.header;
            std::ifstream in(log);
            std::getline(in, held);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(held, "held " + std::to_string(c.held)) << c.header;
        auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < settle)
            ASSERT_GE(tunnel->read(buffer, sizeof buffer), 0) << c.header;
        EXPECT_EQ(tunnel->pollInterval(), 32) << c.header;
        tunnel->close();
        std::filesystem::remove(log);
    }
}

TEST_F(PythonPeer, AHostilePeerEndsTheConnection)
{
    for (const char* mode : { "garbage", "silent", "reject" }) {
        start(mode);
        NetConnectionIO io([](const TransportAttempt& attempt) { return openSocketTransport(attempt); });
        io.start({ { S, "127.0.0.1", peer->port() } }, command("connect", 1));
        EXPECT_TRUE(waitForState(io, NetConnectionIO::State::Closed)) << mode;
        double transaction = 0;
        std::string name = nextReply(io, transaction);
        EXPECT_EQ(name, std::string(mode) == "reject" ? "_error" : "") << mode;
    }
}

TEST(NetConnectionIO, TlsChecksTheCertificateAndHostAgainstOpensslsServer)
{
    std::string folder = std::filesystem::temp_directory_path() / ("glimt-rtmps-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_EQ(std::system(("sh " + std::string(GLIMT_CERTIFICATE_SCRIPT) + " " + folder).c_str()), 0);
    struct Case {
        const char* certificate;
        const char* status; // "" when the connection opens
        // A server that speaks no version after TLS 1.0 (its own security level lowered so that
        // it may): the handshake is refused before any certificate is judged.
        bool tls10Only;
    };
    const Case cases[] = {
        { "good", "", false },
        { "expired", "NetConnection.Connect.CertificateExpired", false },
        { "wronghost", "NetConnection.Connect.CertificatePrincipalMismatch", false },
        { "unknownca", "NetConnection.Connect.CertificateUntrustedSigner", false },
        { "good", "NetConnection.Connect.SSLHandshakeFailed", true },
    };
    // s_server answers in its "-rev" mode, which keeps it from reading its standard input.
    for (const Case& c : cases) {
        std::vector<std::string> arguments = { "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", std::string(c.certificate) + ".pem",
            "-key", std::string(c.certificate) + ".key", "-rev", "-naccept", "1" };
        if (c.tls10Only)
            arguments.insert(arguments.end(), { "-tls1", "-cipher", "DEFAULT@SECLEVEL=0" });
        PeerProcess server(arguments, "ACCEPT 127.0.0.1:", folder);
        ASSERT_GT(server.port(), 0);
        std::string anchors = folder + "/ca.pem";
        // No proxy carries the attempt through one, whatever the environment says.
        NetConnectionIO io([&](const TransportAttempt& attempt) {
            return openSocketTransport(attempt, anchors, [](const std::string&, int32_t, bool, ProxyAddress&) { return false; });
        });
        io.start(transportPlan("127.0.0.1", server.port(), SchemeKind::Rtmps, ProxyKind::Best), command("connect", 1));
        std::string status;
        if (!*c.status) {
            // The first attempt opens the connection. The server, which echoes lines reversed
            // and speaks no RTMP, may end it at once, so the open state can pass before it is
            // seen: what shows the opening is the transport taken and no other attempt made.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (io.state() != NetConnectionIO::State::Open && io.state() != NetConnectionIO::State::Closed
                && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_EQ(io.attempts().size(), 1u) << c.certificate;
            EXPECT_EQ(io.transportKind(), T);
            EXPECT_FALSE(io.takeStatusCode(status)) << status;
            continue;
        }
        ASSERT_TRUE(waitForState(io, NetConnectionIO::State::Closed)) << c.certificate;
        ASSERT_TRUE(io.takeStatusCode(status)) << c.certificate;
        EXPECT_EQ(status, c.status) << c.certificate;
        // The proxy attempt after it has no proxy and fails without a status; the tunnel over
        // HTTPS, tried last, fails too (with a certificate status of its own while the server
        // still answers).
        EXPECT_EQ(io.attempts().size(), 3u);
        EXPECT_EQ(io.attempts().back().kind, HS);
    }
    std::filesystem::remove_all(folder);
}

// After a network change a socket on a loopback or link-local address stays without asking;
// any other stays only while the machine still has its address.
TEST(NetConnectionIO, NetworkChangesKeepLoopbackAndLinkLocalSocketsAndAskForOthers)
{
    struct Case {
        const char* address;
        bool present;
        bool asked;
        bool kept;
    };
    static const Case cases[] = {
        { "127.0.0.1", false, false, true },
        { "::1", false, false, true },
        { "169.254.9.9", false, false, true },
        { "169.254.0.0", false, false, true },
        { "fe80::1", false, false, true },
        { "febf:ffff::1", false, false, true },
        { "127.0.0.2", false, true, false },
        { "169.253.255.255", false, true, false },
        { "fec0::1", false, true, false },
        { "192.0.2.7", true, true, true },
        { "192.0.2.7", false, true, false },
        { "2001:db8::5", true, true, true },
        { "2001:db8::5", false, true, false },
        { "", false, true, false },
    };
    for (const Case& c : cases) {
        std::string asked = "(not asked)";
        bool kept = keepsConnectionAfterNetworkChange(c.address, [&](const std::string& address) {
            asked = address;
            return c.present;
        });
        EXPECT_EQ(kept, c.kept) << c.address;
        EXPECT_EQ(asked == c.address, c.asked) << c.address << ": " << asked;
    }
    EXPECT_TRUE(keepsConnectionAfterNetworkChange("192.0.2.7", {}));
}

} // namespace
} // namespace netconn
