// The progressive reader as a net stream engine drives it: local files and downloads fed in
// pieces from another thread give the same messages as the producer alone, the status events
// come in their order (start, seek outcomes, the end, failures), a handler that lets the reader
// go ends the frame's events, and a consumer slower than the reader loses no message.

#include "Mp4TestSupport.h"

#include "foundation/tests/TestSupport.h"
#include "media/streams/MediaMessageProducer.h"
#include "media/streams/ProgressiveMediaReader.h"
#include "net/connections/rtmp/MediaTag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

// Named: the test files of the library are compiled together in one batch.
namespace reader_test {

using namespace mp4test;
using media::ProgressiveMediaReader;
using netconn::MediaTag;

// One message as text: type, time, size and a checksum of its bytes.
std::string describe(const MediaTag& message)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < message.dataSize(); ++i)
        sum = sum * 31 + message.data()[i];
    std::ostringstream text;
    text << int(message.type()) << " @" << message.timestamp() << " " << message.dataSize() << " #" << sum;
    return text.str();
}

struct FakeBuffer final : media::ReaderPlayBuffer {
    void lockBuffer() override { lock.lock(); }
    void unlockBuffer() override { lock.unlock(); }
    uint32_t bufferTimeMs() override { return target; }
    uint32_t bufferedLength(bool) override { return full ? 100000 : 0; }
    uint32_t queuedDuration(netconn::MediaKind) override { return 0; }
    bool hasQueued(netconn::MediaKind) override { return false; }
    bool isDraining() override { return draining; }
    void queue(std::unique_ptr<MediaTag> message, bool) override { messages.push_back(describe(*message)); }
    void queueData(std::unique_ptr<MediaTag> message) override { data.push_back(describe(*message)); }
    void drain() override { draining = true; }
    void testFull() override { }

    std::recursive_mutex lock;
    uint32_t target { 100 };
    // A full buffer takes no more messages.
    bool full { false };
    bool draining { false };
    std::vector<std::string> messages;
    std::vector<std::string> data;
};

struct FakeEngine final : media::ProgressiveReaderEngine {
    void reportReaderStatus(const char* code, const char* level, const std::string& details) override
    {
        std::string line = std::string(code) + " " + level;
        if (!details.empty())
            line += " " + details;
        statuses.push_back(line);
        if (onStatus)
            onStatus(code);
    }
    void closeStream() override { ++closes; }
    void wakeDataFeeder() override { ++wakes; }
    media::ReaderSource resolveSource(const std::string& url) override
    {
        media::ReaderSource source;
        source.url = url;
        if (url.rfind("file://", 0) == 0) {
            source.kind = media::ReaderSource::Kind::LocalFile;
            source.path = url.substr(7);
        } else if (url.rfind("http://", 0) == 0) {
            source.kind = media::ReaderSource::Kind::Download;
        }
        return source;
    }
    void rewindProgressive() override { ++rewinds; }
    bool hasAudioFormat() override { return false; }
    uint32_t minProgressiveBufferMs() override { return 0; }
    media::ReaderPlayBuffer& playBuffer() override { return buffer; }

    FakeBuffer buffer;
    std::vector<std::string> statuses;
    std::function<void(const std::string&)> onStatus;
    int closes { 0 };
    std::atomic<int> wakes { 0 };
    std::atomic<int> rewinds { 0 };
};

// The engine's reference, let go at the end of the test.
struct Reader {
    explicit Reader(FakeEngine& engine, int32_t contentVersion = 11)
        : reader(new ProgressiveMediaReader(engine, false, contentVersion))
    {
    }
    ~Reader()
    {
        if (reader)
            reader->release();
    }
    ProgressiveMediaReader* operator->() { return reader; }
    ProgressiveMediaReader* reader;
};

// Runs frames until the condition holds; the guard only keeps a broken reader from hanging.
bool pump(Reader& reader, const std::function<bool()>& done)
{
    for (int frame = 0; frame < 10000; ++frame) {
        if (done())
            return true;
        if (!reader.reader)
            return false;
        reader->serviceStatus();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

bool hasStatus(const FakeEngine& engine, const std::string& line)
{
    return std::find(engine.statuses.begin(), engine.statuses.end(), line) != engine.statuses.end();
}

// The reader thread runs in an entry frame of the process heap, as every runtime thread does.
class ProgressiveReader : public foundation::HeapFixture {
protected:
    void SetUp() override { createHeap(); }
};

struct Collector : media::MediaMessageSink {
    void put(std::unique_ptr<MediaTag> message) override { messages.push_back(describe(*message)); }
    std::vector<std::string> messages;
};

// What the producer alone makes of the whole file.
std::vector<std::string> producerMessages(const std::vector<uint8_t>& bytes, int32_t contentVersion = 11)
{
    Collector sink;
    EXPECT_EQ(produceWholeFile(bytes, sink, contentVersion), media::kReaderPlayStart);
    return sink.messages;
}

TEST_F(ProgressiveReader, LocalFilePlaysToItsEnd)
{
    struct Case {
        const char* file;
        int32_t contentVersion;
        std::vector<std::string> statuses;
    };
    const std::vector<std::string> startStop = { "NetStream.Play.Start status", "NetStream.Play.Stop status" };
    const Case cases[] = {
        { "stream_avc_aac.qbz", 11, startStop },
        { "stream_spark_mp3.qbz", 11, startStop },
        { "avc_aac.mp4", 11, startStop },
        { "avc_aac_faststart.mp4", 11, startStop },
        // Older content hears the buffer flush before the stop.
        { "avc_aac.mp4", 10,
            { "NetStream.Play.Start status", "NetStream.Buffer.Flush status", "NetStream.Play.Stop status" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " version " + std::to_string(c.contentVersion));
        FakeEngine engine;
        Reader reader(engine, c.contentVersion);
        ASSERT_TRUE(reader->open("file://" + fixture(c.file)));
        ASSERT_TRUE(pump(reader, [&] { return hasStatus(engine, "NetStream.Play.Stop status"); }));
        EXPECT_EQ(engine.statuses, c.statuses);
        EXPECT_EQ(engine.buffer.messages, producerMessages(readFile(fixture(c.file)), c.contentVersion));
        EXPECT_TRUE(engine.buffer.draining);
        EXPECT_EQ(reader->totalLength(), int64_t(readFile(fixture(c.file)).size()));
    }
}

TEST_F(ProgressiveReader, DownloadInPiecesGivesTheFilesMessages)
{
    struct Case {
        const char* file;
        size_t piece;
        bool lengthAnnounced;
    };
    const Case cases[] = {
        { "avc_aac.mp4", 1000, true },
        // The movie box comes last: nothing plays before the end of the download is known.
        { "avc_aac.mp4", 65543, false },
        { "avc_aac_faststart.mp4", 777, false },
        { "stream_avc_aac.qbz", 4096, true },
        { "stream_spark_mp3.qbz", 1 << 20, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " in pieces of " + std::to_string(c.piece));
        std::vector<uint8_t> bytes = readFile(fixture(c.file));
        FakeEngine engine;
        Reader reader(engine);
        ASSERT_TRUE(reader->open("http://example.test/" + std::string(c.file)));
        std::thread download([&] {
            for (size_t at = 0; at < bytes.size(); at += c.piece) {
                reader->feed(bytes.data() + at, std::min(c.piece, bytes.size() - at),
                    c.lengthAnnounced ? int64_t(bytes.size()) : -1);
                std::this_thread::yield();
            }
            reader->feed(nullptr, 0, -1);
        });
        bool stopped = pump(reader, [&] { return hasStatus(engine, "NetStream.Play.Stop status"); });
        download.join();
        ASSERT_TRUE(stopped);
        EXPECT_EQ(engine.statuses,
            (std::vector<std::string> { "NetStream.Play.Start status", "NetStream.Play.Stop status" }));
        EXPECT_EQ(engine.buffer.messages, producerMessages(bytes));
        EXPECT_EQ(reader->storedBytes(), int64_t(bytes.size()));
        EXPECT_EQ(engine.closes, 0);
    }
}

// An MP4 file whose movie box is smaller than its own header.
std::vector<uint8_t> brokenMovieBox()
{
    return { 0, 0, 0, 16, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0, 0, 0, 0, 4, 'm', 'o', 'o', 'v' };
}

TEST_F(ProgressiveReader, FailuresEndInTheirStatus)
{
    struct Case {
        const char* what;
        std::string url;
        std::vector<uint8_t> download;
        std::string status;
    };
    const std::string text = "plain text that is no media file at all";
    const Case cases[] = {
        { "missing local file", "file:///nonexistent/glimt/none.mp4", {}, "NetStream.Play.StreamNotFound error" },
        { "download of nothing", "http://example.test/empty", {}, "NetStream.Play.StreamNotFound error" },
        { "no known container", "http://example.test/text", std::vector<uint8_t>(text.begin(), text.end()),
            "NetStream.Play.StreamNotFound error" },
        { "broken movie box", "http://example.test/broken.mp4", brokenMovieBox(),
            "NetStream.Play.FileStructureInvalid status" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEngine engine;
        Reader reader(engine);
        ASSERT_TRUE(reader->open(c.url));
        if (c.url.rfind("http", 0) == 0) {
            if (!c.download.empty())
                reader->feed(c.download.data(), c.download.size(), int64_t(c.download.size()));
            reader->feed(nullptr, 0, -1);
        }
        ASSERT_TRUE(pump(reader, [&] { return !engine.statuses.empty(); }));
        EXPECT_EQ(engine.statuses.front(), c.status);
        EXPECT_TRUE(engine.buffer.messages.empty());
    }
}

TEST_F(ProgressiveReader, ASecondDownloadStartsFromItsOwnBytes)
{
    // The first play's bytes are gone when the next play's download begins: the second file
    // plays alone, from its own start.
    std::vector<uint8_t> first = readFile(fixture("stream_spark_mp3.qbz"));
    std::vector<uint8_t> second = readFile(fixture("stream_avc_aac.qbz"));
    FakeEngine engine;
    Reader reader(engine);
    ASSERT_TRUE(reader->open("http://example.test/first.qbz"));
    reader->feed(first.data(), first.size() / 2, int64_t(first.size()));
    ASSERT_TRUE(pump(reader, [&] { return !engine.buffer.messages.empty(); }));

    ASSERT_TRUE(reader->open("http://example.test/second.qbz"));
    engine.statuses.clear();
    engine.buffer.messages.clear();
    engine.buffer.draining = false;
    reader->feed(second.data(), second.size(), int64_t(second.size()));
    reader->feed(nullptr, 0, -1);
    ASSERT_TRUE(pump(reader, [&] { return hasStatus(engine, "NetStream.Play.Stop status"); }));
    EXPECT_EQ(engine.buffer.messages, producerMessages(second));
    EXPECT_EQ(reader->storedBytes(), int64_t(second.size()));
}

TEST_F(ProgressiveReader, OpenOfAnotherSchemeDoesNothing)
{
    FakeEngine engine;
    Reader reader(engine);
    ASSERT_TRUE(reader->open("rtmp://example.test/app/stream"));
    ASSERT_TRUE(pump(reader, [&] { return reader->statusFlags() == 0; }));
    reader->serviceStatus();
    EXPECT_TRUE(engine.statuses.empty());
    EXPECT_TRUE(reader->ringEmpty());
}

TEST_F(ProgressiveReader, SeeksReportNotifyOrInvalidTime)
{
    struct Case {
        const char* file;
        int32_t target;
        std::string status;
        // The first video message after the seek.
        uint32_t firstVideoTime;
    };
    // Key frames every 480 ms: a stream file seeks on to the next, an MP4 file back to the one
    // before. Past the end the seek reports the time of the last tag marked key: the file ends
    // in an AVC end of sequence at 1960 ms.
    const Case cases[] = {
        { "stream_avc_aac.qbz", 1000, "NetStream.Seek.Notify status", 1440 },
        { "avc_aac.mp4", 1000, "NetStream.Seek.Notify status", 960 },
        { "stream_avc_aac.qbz", 60000, "NetStream.Seek.InvalidTime error 1.96", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " to " + std::to_string(c.target));
        FakeEngine engine;
        Reader reader(engine);
        ASSERT_TRUE(reader->open("file://" + fixture(c.file)));
        ASSERT_TRUE(pump(reader, [&] { return hasStatus(engine, "NetStream.Play.Stop status"); }));
        engine.statuses.clear();
        engine.buffer.messages.clear();
        engine.buffer.draining = false;
        reader->clearRing();
        reader->requestSeek(c.target);
        ASSERT_TRUE(pump(reader, [&] { return !engine.statuses.empty(); }));
        EXPECT_EQ(engine.statuses.front(), c.status);
        if (!c.firstVideoTime)
            continue;
        ASSERT_TRUE(pump(reader, [&] { return hasStatus(engine, "NetStream.Play.Stop status"); }))
            << ::testing::PrintToString(engine.statuses) << engine.buffer.messages.size();
        auto video = std::find_if(engine.buffer.messages.begin(), engine.buffer.messages.end(),
            [](const std::string& m) { return m.rfind("9 ", 0) == 0; });
        ASSERT_NE(video, engine.buffer.messages.end());
        EXPECT_EQ(video->substr(0, video->find(' ', 3)), "9 @" + std::to_string(c.firstVideoTime));
    }
}

TEST_F(ProgressiveReader, ReleaseInAHandlerEndsTheFramesEvents)
{
    FakeEngine engine;
    Reader reader(engine, 10);
    engine.onStatus = [&](const std::string& code) {
        if (code == "NetStream.Buffer.Flush") {
            reader.reader->release();
            reader.reader = nullptr;
        }
    };
    ASSERT_TRUE(reader->open("file://" + fixture("stream_spark_mp3.qbz")));
    pump(reader, [&] { return !reader.reader; });
    EXPECT_EQ(engine.statuses,
        (std::vector<std::string> { "NetStream.Play.Start status", "NetStream.Buffer.Flush status" }));
}

// A stream file of many one-byte audio tags at 1 ms apart.
std::vector<uint8_t> manyTags(uint32_t count)
{
    std::vector<uint8_t> bytes = { 'Q', 'B', 'Z', 1, 4, 0, 0, 0, 9, 0, 0, 0, 0 };
    for (uint32_t t = 0; t < count; ++t) {
        const uint8_t tag[] = { 8, 0, 0, 1, uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t), 0, 0, 0, 0, 0x2E, 0, 0, 0, 12 };
        bytes.insert(bytes.end(), std::begin(tag), std::end(tag));
    }
    return bytes;
}

TEST_F(ProgressiveReader, SlowConsumerLosesNoMessage)
{
    std::vector<uint8_t> bytes = manyTags(3000);
    FakeEngine engine;
    Reader reader(engine);
    ASSERT_TRUE(reader->open("http://example.test/many.qbz"));
    reader->feed(bytes.data(), bytes.size(), int64_t(bytes.size()));
    reader->feed(nullptr, 0, -1);
    // Every other frame the buffer is full: the reader fills its ring and must wait for room.
    bool full = false;
    ASSERT_TRUE(pump(reader, [&] {
        engine.buffer.full = full = !full;
        return hasStatus(engine, "NetStream.Play.Stop status");
    }));
    ASSERT_EQ(engine.buffer.messages.size(), 3000u);
    for (uint32_t t = 0; t < 3000; ++t)
        ASSERT_EQ(engine.buffer.messages[t].substr(0, engine.buffer.messages[t].find(' ', 2)), "8 @" + std::to_string(t));
}

} // namespace reader_test
