/*
 * Drives the chunk reader and writer against a live nginx on the loopback, first through handshake
 * and connect, then with one client publishing to another. The fixture starts the server before a
 * test body runs and stops it after the body's clients have closed their sockets. It all happens
 * on the test's own thread, so a client sends and receives only while it is pumped.
 */
#include "RtmpServer.h"
#include "ChunkPipe.h"

#include "net/connections/BigEndianBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace netconn {
namespace {

using testing::RtmpServer;
using testing::RtmpTestClient;

// Googletest builds a new fixture for each test, so each one gets its own nginx process, port and
// folder, which the member's destructor removes.
class RtmpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed assertion returns from SetUp and keeps the test body from running, so
        // the bodies can count on a listening server.
        if (!RtmpServer::isInstalled())
            GTEST_SKIP() << "nginx with its RTMP module is not installed (scripts/deps/netconn.txt lists the packages)";
        ASSERT_TRUE(server.start()) << server.error();
    }

    RtmpServer server;
};

TEST_F(RtmpServerTest, HandshakeAndConnectThroughTheChunkLayer)
{
    int socket = server.connectSocket();
    ASSERT_GE(socket, 0);
    RtmpTestClient client(socket);
    ASSERT_TRUE(client.pumpUntil([&] {
        return client.reader().handshakeDone() && client.writer().handshakeState() == 3;
    })) << server.log();
    EXPECT_EQ(client.reader().version(), 3);
    EXPECT_TRUE(client.writer().handshakeSent());

    // The command is written out here because connectTo() takes the reply off the inbox, and the
    // checks below have to look into it.
    BigEndianBuffer connect;
    testing::amf0::writeConnect(connect, "live", "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live");
    ASSERT_FALSE(connect.overrun());
    client.sendCommand(connect.data(), connect.position());
    ASSERT_TRUE(client.pumpUntil([&] { return !client.inbox.empty(); })) << server.log();

    // The server's control messages came first and were handled by the chunk layer itself.
    EXPECT_EQ(client.reader().chunkSize(), 4096);
    // The configured acknowledgement window, and the peer bandwidth the server announces as a
    // dynamic limit, which the writer applies since no soft limit came before it.
    EXPECT_EQ(client.writer().peerWindow(), 3000000);
    EXPECT_EQ(client.reader().ackWindow(), 3000000u);
    EXPECT_EQ(client.writer().window(), 3000000u);

    const MediaTag& reply = *client.inbox.front();
    ASSERT_EQ(reply.type(), uint8_t(MessageType::Amf0Command));
    BigEndianBuffer in(reply.data(), int32_t(reply.dataSize()));
    double transaction = 0;
    EXPECT_EQ(testing::amf0::readCommandName(in, transaction), "_result");
    EXPECT_EQ(transaction, 1.0);
    // The status code lies in an object behind the transaction id, so the raw bytes are searched
    // rather than parsed.
    std::string payload(reinterpret_cast<const char*>(reply.data()), reply.dataSize());
    EXPECT_NE(payload.find("NetConnection.Connect.Success"), std::string::npos);
    EXPECT_FALSE(client.reader().failed());
}

// Media published by one client reach another through the server's relay: the writer's chunks,
// header forms and extended timestamps as nginx reads them, and nginx's chunks as the reader
// reassembles them, large messages included.
TEST_F(RtmpServerTest, PublishedMediaArriveWholeAtAPlayer)
{
    RtmpTestClient publisher(server.connectSocket());
    RtmpTestClient player(server.connectSocket());
    ASSERT_TRUE(publisher.connectTo("live", server.port())) << server.log();
    ASSERT_TRUE(player.connectTo("live", server.port())) << server.log();
    double publishId = publisher.createStream();
    double playId = player.createStream();
    ASSERT_GT(publishId, 0);
    ASSERT_GT(playId, 0);
    publisher.sendStreamCommand("publish", "relay", uint32_t(publishId));
    ASSERT_TRUE(publisher.awaitStatus("NetStream.Publish.Start")) << server.log();
    // Playing starts only once the name is being published, and media go out only once the player
    // is told it plays, so that the relay has a subscriber from the first message on.
    player.sendStreamCommand("play", "relay", uint32_t(playId));
    ASSERT_TRUE(player.awaitStatus("NetStream.Play.Start")) << server.log();

    struct Sent {
        uint8_t type;
        uint32_t timestamp;
        uint32_t length;
    };
    // At the server's chunk size of 4096 the 70000 bytes take 18 chunks, while 300 fit in one.
    // 0xFFFFF0 is still 15 below 0xFFFFFF, the mark for an extended timestamp; 0x1000030 comes 64
    // ms later and no longer fits in 24 bits.
    const Sent sent[] = {
        { 9, 0, 300 },
        { 8, 10, 40 },
        { 9, 40, 70000 },
        { 8, 50, 40 },
        { 9, 80, 300 },
        { 9, 120, 300 },
        { 9, 0xFFFFF0, 5000 },
        { 9, 0x1000030, 5000 },
        { 8, 0x1000040, 40 },
    };
    for (const Sent& m : sent) {
        // The last argument is the length cut to a byte, 136 for 5000; the expected payload below
        // is built with the same value.
        MediaTag* message = testing::makeMessage(m.type, uint32_t(publishId), m.timestamp, m.length, uint8_t(m.length));
        // Sorenson key frames and AAC-free sound: nothing the server treats as a codec header.
        message->data()[0] = m.type == 9 ? 0x12 : 0x2F;
        publisher.sendMedia(message);
    }
    std::vector<std::unique_ptr<MediaTag>> media;
    // The publisher is pumped inside the player's condition, without waiting, as nothing else
    // would send its queue; the player's own pump does the waiting.
    bool arrived = player.pumpUntil([&] {
        publisher.pump(0);
        publisher.inbox.clear();
        while (!player.inbox.empty()) {
            std::unique_ptr<MediaTag> message = std::move(player.inbox.front());
            player.inbox.pop_front();
            if (message->kind() == MediaKind::Audio || message->kind() == MediaKind::Video)
                media.push_back(std::move(message));
        }
        // The count must match exactly: surplus messages in the same pass would let the wait run
        // out.
        return media.size() == std::size(sent);
    });
    ASSERT_TRUE(arrived) << media.size() << " of " << std::size(sent) << "\n" << server.log();
    EXPECT_FALSE(publisher.reader().failed());
    EXPECT_FALSE(player.reader().failed());
    for (size_t i = 0; i < media.size(); ++i) {
        const Sent& m = sent[i];
        EXPECT_EQ(media[i]->type(), m.type) << i;
        // Times are taken relative to the first message, sent at 0, so an offset common to the
        // whole stream does not matter.
        EXPECT_EQ(media[i]->timestamp() - media[0]->timestamp(), m.timestamp) << i;
        // A wrong length has to end the test here, since the comparison below reads that many
        // bytes.
        ASSERT_EQ(media[i]->dataSize(), m.length) << i;
        std::unique_ptr<MediaTag> expected(testing::makeMessage(m.type, 0, 0, m.length, uint8_t(m.length)));
        expected->data()[0] = m.type == 9 ? 0x12 : 0x2F;
        EXPECT_EQ(std::memcmp(media[i]->data(), expected->data(), m.length), 0) << i;
    }
}

} // namespace
} // namespace netconn
