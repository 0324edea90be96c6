// The asynchronous file stream on a fake message queue: a missing file reports its error, an
// empty one completes without progress, a long one is read ahead to its end, written bytes
// all reach the file before the close is reported, appends land at the end, truncation
// follows the writes queued before it, and a cancelled stream reports nothing more.

#include "storage/files/AsyncFileStream.h"
#include "storage/files/tests/FakeMessageQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <vector>

namespace storage {
namespace {

namespace fs = std::filesystem;
using testing::FakeQueue;

class AsyncStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/glimt-async-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        stream.reset();
        fs::remove_all(folder);
    }

    std::string at(const char* name) const { return folder + "/" + name; }
    void fill(const char* name, size_t count)
    {
        std::vector<char> bytes(count);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = char(i * 13);
        std::ofstream(at(name), std::ios::binary).write(bytes.data(), std::streamsize(count));
    }
    std::vector<uint8_t> contents(const char* name)
    {
        std::ifstream in(at(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void open(const char* name, const char* mode)
    {
        stream = std::make_unique<AsyncFileStream>(at(name), *fileStreamFlags(mode), queue,
            [this](const FileStreamEvents& delivered) { events.push_back(delivered); });
        stream->start();
    }
    // Delivers messages until one reports what the predicate looks for.
    bool deliverUntil(const std::function<bool(const FileStreamEvents&)>& wanted)
    {
        for (size_t seen = 0;;) {
            for (; seen < events.size(); ++seen) {
                if (wanted(events[seen]))
                    return true;
            }
            if (!queue.deliverOne())
                return false;
        }
    }

    std::string folder;
    FakeQueue queue;
    std::vector<FileStreamEvents> events;
    std::unique_ptr<AsyncFileStream> stream;
};

TEST_F(AsyncStreams, AMissingFileReportsItsError)
{
    open("missing", "read");
    ASSERT_TRUE(deliverUntil([](const FileStreamEvents& e) { return e.ends(); }));
    EXPECT_EQ(events.back().error, 3003);
    EXPECT_FALSE(events.back().progress);
}

TEST_F(AsyncStreams, AnEmptyFileCompletesWithoutProgress)
{
    fill("empty", 0);
    open("empty", "read");
    ASSERT_TRUE(deliverUntil([](const FileStreamEvents& e) { return e.complete; }));
    for (const FileStreamEvents& e : events)
        EXPECT_FALSE(e.progress);
    EXPECT_EQ(stream->bytesAvailable(), 0u);
}

TEST_F(AsyncStreams, ALongFileIsReadAheadToItsEnd)
{
    fill("long", 100000);
    open("long", "read");
    ASSERT_TRUE(deliverUntil([](const FileStreamEvents& e) { return e.complete; }));
    uint64_t lastLoaded = 0;
    for (const FileStreamEvents& e : events) {
        if (e.progress) {
            EXPECT_GE(e.bytesLoaded, lastLoaded);
            lastLoaded = e.bytesLoaded;
            EXPECT_EQ(e.bytesTotal, 100000u);
        }
    }
    EXPECT_EQ(lastLoaded, 100000u);
    EXPECT_EQ(stream->bytesAvailable(), 100000u);
    std::vector<uint8_t> expected = contents("long");
    std::vector<uint8_t> got(100000);
    // More than is buffered is refused and nothing is taken.
    uint8_t extra[2];
    ASSERT_EQ(stream->read(got.data(), 99998), 0);
    EXPECT_EQ(stream->read(got.data(), 4), kStreamEndOfFile);
    ASSERT_EQ(stream->read(extra, 2), 0);
    got[99998] = extra[0];
    got[99999] = extra[1];
    EXPECT_EQ(got, expected);
    EXPECT_EQ(stream->position(), 100000u);
}

TEST_F(AsyncStreams, WrittenBytesReachTheFileBeforeTheCloseIsReported)
{
    open("out/written", "write");
    std::vector<uint8_t> bytes(200000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i % 251);
    for (size_t at = 0; at < bytes.size(); at += 1000)
        ASSERT_EQ(stream->write(bytes.data() + at, 1000), 0);
    ASSERT_EQ(stream->close(), 0);
    EXPECT_TRUE(stream->isClosed());
    ASSERT_TRUE(deliverUntil([](const FileStreamEvents& e) { return e.ends(); }));
    EXPECT_TRUE(events.back().close);
    EXPECT_EQ(events.back().error, 0);
    EXPECT_EQ(contents("out/written"), bytes);
    const FileStreamEvents* lastOutput = nullptr;
    for (const FileStreamEvents& e : events) {
        if (e.outputProgress)
            lastOutput = &e;
    }
    ASSERT_NE(lastOutput, nullptr);
    EXPECT_EQ(lastOutput->bytesPending, 0u);
    EXPECT_EQ(lastOutput->bytesQueued, 200000u);
}

TEST_F(AsyncStreams, AppendsLandAtTheEnd)
{
    fill("log", 10);
    open("log", "append");
    EXPECT_EQ(stream->setPosition(0), kStreamIncorrectSequence);
    const uint8_t more[3] = { 1, 2, 3 };
    ASSERT_EQ(stream->write(more, 3), 0);
    ASSERT_EQ(stream->write(more, 3), 0);
    stream->close();
    ASSERT_TRUE(deliverUntil([](const FileStreamEvents& e) { return e.ends(); }));
    std::vector<uint8_t> bytes = contents("log");
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.end()), (std::vector<uint8_t> { 1, 2, 3, 1, 2, 3 }));
}

TEST_F(AsyncStreams, TruncationFollowsTheWritesQueuedBeforeIt)
{
    fill("cut", 1000);
    open("cut", "update");
    const uint8_t bytes[5] = { 9, 9, 9, 9, 9 };
    ASSERT_EQ(stream->write(bytes, 5), 0);
    ASSERT_EQ(stream->truncate(), 0);
    stream->close();
    ASSERT_TRUE(deliverUntil([](const FileStreamEvents& e) { return e.ends(); }));
    EXPECT_EQ(contents("cut"), std::vector<uint8_t>(bytes, bytes + 5));
}

TEST_F(AsyncStreams, ACancelledStreamReportsNothingButStillWrites)
{
    open("quiet", "write");
    const uint8_t bytes[4] = { 4, 3, 2, 1 };
    ASSERT_EQ(stream->write(bytes, 4), 0);
    stream->cancel();
    // Waiting for the thread: it writes what was queued, then ends.
    stream.reset();
    size_t delivered = events.size();
    while (queue.waiting())
        queue.deliverOne();
    EXPECT_EQ(events.size(), delivered);
    EXPECT_EQ(contents("quiet"), std::vector<uint8_t>(bytes, bytes + 4));
}

// The player's shutdown, waiting in short steps: a stream still open, with time to spare,
// writes what was queued, ends and reports nothing; one with little time left stops at its
// next step. Either way the waiter answers that the thread ended within the bound, and keeps
// answering so once the stream itself is gone.
TEST_F(AsyncStreams, TheShutdownCancelsTheStreamAndStopsItWhenTimeRunsOut)
{
    struct Case {
        const char* name;
        int remainingMillis;
        size_t queued;
    };
    const Case cases[] = {
        { "spare", 60000, 4096 },
        { "late", AsyncFileStream::kStopAtShutdownMillis - 1, 64 * 1024 * 1024 },
    };
    for (const Case& c : cases) {
        events.clear();
        open(c.name, "write");
        std::vector<uint8_t> bytes(c.queued, 7);
        for (size_t at = 0; at < bytes.size(); at += 4096)
            ASSERT_EQ(stream->write(bytes.data() + at, 4096), 0);
        std::function<bool(int)> waiter = stream->shutdownWaiter();
        bool ended = false;
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ended && std::chrono::steady_clock::now() < limit)
            ended = waiter(c.remainingMillis);
        EXPECT_TRUE(ended) << c.name;
        while (queue.waiting())
            queue.deliverOne();
        EXPECT_TRUE(events.empty()) << c.name;
        if (c.remainingMillis >= AsyncFileStream::kStopAtShutdownMillis) {
            EXPECT_EQ(contents(c.name), bytes) << c.name;
        }
        EXPECT_LE(contents(c.name).size(), c.queued) << c.name;
        stream.reset();
        EXPECT_TRUE(waiter(0)) << c.name;
    }
}

} // namespace
} // namespace storage
