#include "RtmpServer.h"

#include "net/connections/BigEndianBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace netconn {
namespace {

using testing::RtmpServer;
using testing::RtmpTestClient;

class RtmpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
    std::string payload(reinterpret_cast<const char*>(reply.data()), reply.dataSize());
    EXPECT_NE(payload.find("NetConnection.Connect.Success"), std::string::npos);
    EXPECT_FALSE(client.reader().failed());
}

} // namespace
} // namespace netconn
