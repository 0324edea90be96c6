#include "foundation/net/ConnectionStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace foundation {

namespace {

// Records what the base tells it; sends take at most a set number of bytes per call.
class RecordingConnection : public ConnectionStream {
public:
    explicit RecordingConnection(State state = Closed)
        : ConnectionStream(nullptr, state)
    {
    }

    int32_t sendLimit { 1 << 30 };
    bool failSends { false };
    std::string sent;
    std::vector<uint32_t> sendSizes;
    std::vector<int> connectResults;
    int closedNotices { 0 };
    int closes { 0 };
    int cancels { 0 };
    std::vector<std::pair<uint32_t, uint32_t>> progress;

protected:
    void onConnectResult(int result) override { connectResults.push_back(result); }
    void onClosed() override { ++closedNotices; }
    void onProgress(uint32_t buffered, uint32_t total) override { progress.emplace_back(buffered, total); }
    int32_t send(const uint8_t* bytes, uint32_t count) override
    {
        sendSizes.push_back(count);
        if (failSends)
            return -1;
        int32_t taken = std::min<int32_t>(static_cast<int32_t>(count), sendLimit);
        sent.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(taken));
        return taken;
    }
    void close() override { ++closes; }
    void onCancel() override { ++cancels; }
};

} // namespace

TEST(ConnectionStream, WritesAreIgnoredWhileClosed)
{
    RecordingConnection connection;
    connection.writeBytes("abc", 3);
    connection.writeByte('x');
    connection.writeText("text");
    EXPECT_TRUE(connection.output().isEmpty());
    EXPECT_EQ(connection.getStreamBase(), &connection);

    RecordingConnection accepted(ConnectionStream::Connected);
    accepted.writeText("GET");
    accepted.writeByte(' ');
    accepted.writeBytes("/", 1);
    EXPECT_EQ(accepted.output().available(), 5u);
}

TEST(ConnectionStream, FlushSendsEverythingAcrossBlocks)
{
    RecordingConnection connection(ConnectionStream::Connected);
    std::string payload;
    for (int i = 0; i < 100000; ++i)
        payload.push_back(static_cast<char>('a' + i % 26));
    // Two writes put the bytes in two blocks; the flush sends block by block.
    connection.writeBytes(payload.data(), 60000);
    connection.writeBytes(payload.data() + 60000, 40000);
    connection.flush();
    EXPECT_EQ(connection.sent, payload);
    EXPECT_GE(connection.sendSizes.size(), 2u);
    EXPECT_EQ(connection.bytesSent(), 100000u);
    ASSERT_EQ(connection.progress.size(), 1u);
    EXPECT_EQ(connection.progress[0], std::make_pair(0u, 100000u));
    EXPECT_TRUE(connection.output().isEmpty());
}

TEST(ConnectionStream, ShortAndFailedSends)
{
    RecordingConnection connection(ConnectionStream::Connected);
    connection.writeText("0123456789");
    connection.sendLimit = 4;
    connection.flush();
    EXPECT_EQ(connection.sent, "0123");
    EXPECT_EQ(connection.output().available(), 6u);
    ASSERT_EQ(connection.progress.size(), 1u);
    EXPECT_EQ(connection.progress[0], std::make_pair(6u, 4u));

    // Nothing sent in a flush: no notice.
    connection.failSends = true;
    connection.flush();
    EXPECT_EQ(connection.progress.size(), 1u);
    EXPECT_EQ(connection.output().available(), 6u);

    connection.failSends = false;
    connection.sendLimit = 100;
    connection.flush();
    EXPECT_EQ(connection.sent, "0123456789");
    EXPECT_EQ(connection.progress.back(), std::make_pair(0u, 10u));

    // Not connected: nothing goes out.
    RecordingConnection connecting(ConnectionStream::ConnectingToHost);
    connecting.writeText("early");
    connecting.flush();
    EXPECT_TRUE(connecting.sendSizes.empty());
}

TEST(ConnectionStream, CancelledFlushReportsNothingBuffered)
{
    RecordingConnection connection(ConnectionStream::Connected);
    connection.writeText("0123456789");
    connection.sendLimit = 3;
    connection.cancel();
    connection.flush();
    ASSERT_EQ(connection.progress.size(), 1u);
    EXPECT_EQ(connection.progress[0], std::make_pair(0u, 3u));
}

TEST(ConnectionStream, StateChangesNotifyAndClose)
{
    RecordingConnection failed;
    failed.setState(ConnectionStream::ConnectingToHost);
    EXPECT_TRUE(failed.connectResults.empty());
    failed.setState(ConnectionStream::Closed);
    EXPECT_EQ(failed.connectResults, (std::vector<int> { 1 }));
    EXPECT_EQ(failed.closedNotices, 0);
    EXPECT_EQ(failed.closes, 1);
    EXPECT_TRUE(failed.isCancelled());

    RecordingConnection open;
    open.setState(ConnectionStream::ConnectingToAddress);
    open.setState(ConnectionStream::Connected);
    EXPECT_EQ(open.connectResults, (std::vector<int> { 0 }));
    open.setState(ConnectionStream::Connected);
    EXPECT_EQ(open.connectResults.size(), 1u);
    open.setState(ConnectionStream::Closed);
    EXPECT_EQ(open.closedNotices, 1);
    EXPECT_EQ(open.closes, 1);
    EXPECT_EQ(open.cancels, 1);

    RecordingConnection quiet(ConnectionStream::Connected);
    quiet.setState(ConnectionStream::Closed, true);
    EXPECT_EQ(quiet.closedNotices, 0);
    EXPECT_EQ(quiet.closes, 1);
    EXPECT_TRUE(quiet.isCancelled());
}

TEST(ConnectionStream, LeavingClosedResetsTheSentCount)
{
    RecordingConnection connection(ConnectionStream::Connected);
    connection.writeText("abc");
    connection.flush();
    EXPECT_EQ(connection.bytesSent(), 3u);
    connection.setState(ConnectionStream::Closed, true);
    EXPECT_EQ(connection.bytesSent(), 3u);
    connection.setState(ConnectionStream::ConnectingToHost);
    EXPECT_EQ(connection.bytesSent(), 0u);
}

// The bytes waiting to be sent are the connection's share of the process's network buffer
// memory: they count as they are written, stop counting as they go out, and go back with the
// connection.
TEST(ConnectionStream, WaitingBytesCountAsNetworkMemory)
{
    uint64_t before = networkBufferBytes();
    {
        RecordingConnection connection(ConnectionStream::Connected);
        connection.writeBytes(std::string(70000, 'x').data(), 70000);
        EXPECT_EQ(networkBufferBytes() - before, 70000u);
        connection.sendLimit = 30000;
        connection.flush();
        EXPECT_EQ(networkBufferBytes() - before, 40000u);
        connection.setState(ConnectionStream::Closed);
        connection.writeText("dropped while closed");
        EXPECT_EQ(networkBufferBytes() - before, 40000u);
    }
    EXPECT_EQ(networkBufferBytes(), before);
}

// Shares of either counter from many threads at once add up exactly and come back to nothing.
TEST(NetworkBuffers, SharesFromManyThreadsAddUp)
{
    uint64_t streams = networkBufferBytes();
    uint64_t messages = netMessageBufferBytes();
    std::vector<std::thread> threads;
    std::atomic<int> ready { 0 };
    std::atomic<bool> release { false };
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            NetworkBufferShare share(i % 2 ? NetworkBufferKind::Message : NetworkBufferKind::Stream);
            for (uint64_t bytes = 0; bytes <= 1000; ++bytes)
                share.set(bytes * 3 % 1001);
            share.set(100);
            addNetworkBufferBytes(NetworkBufferKind::Stream, 7);
            addNetworkBufferBytes(NetworkBufferKind::Stream, -7);
            ++ready;
            while (!release.load())
                std::this_thread::yield();
        });
    }
    while (ready.load() < 8)
        std::this_thread::yield();
    EXPECT_EQ(networkBufferBytes() - streams, 400u);
    EXPECT_EQ(netMessageBufferBytes() - messages, 400u);
    release = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(networkBufferBytes(), streams);
    EXPECT_EQ(netMessageBufferBytes(), messages);
}

} // namespace foundation
