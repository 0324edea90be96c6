// The file download stream against the Python HTTP peer: bytes held back while the permission
// is pending and written once it is given, a refusal that discards them, the hold buffer's
// growth, the statuses and progress, and files that appear only when a transfer completes.

#include "net/urlstreams/FileDownloadStream.h"
#include "net/urlstreams/tests/URLStreamTestSupport.h"
#include "tests/support/LoopbackPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace urlstream;

namespace {

using DownloadTestQueue = urlstream::testing::TestMessageQueue;

// A file reference that writes down what it hears, one line each ("open", "progress 12/100",
// "complete", "error -7", "cleared", "completion step"), and the operation ids its writes were
// timed under.
class RecordingFileReference final : public FileDownloadRequester {
public:
    void reportStatus(FileTransferStatus status, int32_t detail) override
    {
        switch (status) {
        case FileTransferStatus::Open:
            events.push_back("open");
            break;
        case FileTransferStatus::Complete:
            events.push_back("complete");
            break;
        case FileTransferStatus::Error:
            events.push_back("error " + std::to_string(detail));
            break;
        }
    }
    void markProgress(uint64_t loaded, uint64_t total) override
    {
        std::string line = "progress " + std::to_string(loaded) + "/" + std::to_string(total);
        // One line for a run of progress: the last one.
        if (!events.empty() && events.back().rfind("progress ", 0) == 0)
            events.back() = line;
        else
            events.push_back(line);
    }
    void completeTransfer() override { events.push_back("completion step"); }
    void clearTransfer() override { events.push_back("cleared"); }
    std::string requesterURL() const override { return caller; }
    void timeWrite(int64_t operationId, const std::function<void()>& write) override
    {
        timedWrites.push_back(operationId);
        write();
    }
    bool ended() const
    {
        return !events.empty() && (events.back() == "complete" || events.back().rfind("error", 0) == 0);
    }

    std::string caller { "http://example.com/lab.zkt" };
    std::vector<std::string> events;
    std::vector<int64_t> timedWrites;
};

// Permission requests kept until the test answers them.
class HeldPermissions final : public DownloadPermissionChecker {
public:
    void requestPermission(const DownloadPermissionRequest& request) override { asked.push_back(request); }
    std::vector<DownloadPermissionRequest> asked;
};

// A writer whose writes fail from the given one on, as a full disk makes them.
class FailingWriterFactory final : public DownloadWriterFactory {
public:
    explicit FailingWriterFactory(int goodWrites)
        : m_goodWrites(goodWrites)
    {
    }
    std::unique_ptr<DownloadFileWriter> makeWriter() override
    {
        struct Writer final : DownloadFileWriter {
            int* left;
            bool write(const uint8_t*, size_t) override { return (*left)-- > 0; }
            bool close() override { return true; }
        };
        auto made = std::make_unique<Writer>();
        made->left = &m_goodWrites;
        return made;
    }
    bool finishSave(const std::string&, const std::string&, bool) override { return true; }
    bool cleanUp() override { return false; }
    void deletePartialFile() override { }

private:
    int m_goodWrites;
};

std::string patternBytes(size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = char((7 * i + i / 251) % 256);
    return bytes;
}

class FileDownloadStreams : public urlstream::testing::HttpPeerSuite {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/glimt-download-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    static std::string served(const std::string& path) { return url(path); }
    std::string chosen(const char* name) const { return m_folder + "/" + name; }
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::unique_ptr<FileDownloadStream> stream(
        RecordingFileReference& reference, const char* into, bool statusOnly = false, DownloadPermissionChecker* permissions = nullptr)
    {
        return std::make_unique<FileDownloadStream>(URLStreamRequest {}, queue, &reference,
            std::make_unique<TemporaryFileWriterFactory>(chosen(into)), permissions ? permissions : &held, ++s_lastOperationId, statusOnly);
    }

    static int64_t s_lastOperationId;
    DownloadTestQueue queue;
    HeldPermissions held;
    std::string m_folder;
};

int64_t FileDownloadStreams::s_lastOperationId = 0;

} // namespace

// The load runs while the permission is pending: its bytes wait in the buffer, nothing is
// written and nothing completes. Once allowed they are written, ahead of those still to come,
// and the file appears under the chosen name. The answer comes after the whole transfer, or
// between its two halves.
TEST_F(FileDownloadStreams, BytesThatArriveBeforeTheAnswerAreKeptAndWritten)
{
    struct Case {
        const char* what;
        std::string path;
        size_t size;
        bool answerAfterTheEnd;
    };
    const Case cases[] = {
        { "the whole transfer first", "/bytes/200000", 200000, true },
        { "between the halves", "/halves/150000", 150000, false },
    };
    for (const Case& c : cases) {
        RecordingFileReference reference;
        std::unique_ptr<FileDownloadStream> download = stream(reference, "report.bin");
        ASSERT_TRUE(download->start(served(c.path)));
        ASSERT_EQ(held.asked.size(), 1u);
        EXPECT_EQ(held.asked[0].url, served(c.path));
        EXPECT_EQ(held.asked[0].requesterURL, "http://example.com/lab.zkt");
        EXPECT_EQ(held.asked[0].operationId, download->operationId());
        ASSERT_TRUE(download->isWaitingForPermission());
        if (c.answerAfterTheEnd) {
            // The completion that follows the last bytes waits for the answer too.
            ASSERT_TRUE(queue.drainUntil([&] { return download->bufferLength() == c.size; })) << c.what;
            queue.drainFor(std::chrono::milliseconds(300));
        } else {
            ASSERT_TRUE(queue.drainUntil([&] { return download->bufferLength() > 0; })) << c.what;
        }
        EXPECT_EQ(reference.events, std::vector<std::string> { "open" }) << c.what;
        EXPECT_EQ(download->written(), 0u) << c.what;
        EXPECT_EQ(files(), std::vector<std::string> {}) << c.what;
        uint32_t heldBytes = download->bufferLength();

        EXPECT_TRUE(FileDownloadStream::answerPermission(download->operationId(), true));
        EXPECT_EQ(download->written(), heldBytes) << c.what;
        EXPECT_EQ(download->bufferCapacity(), 0u) << c.what;
        ASSERT_TRUE(queue.drainUntil([&] { return reference.ended(); })) << c.what;
        std::string total = std::to_string(c.size);
        EXPECT_EQ(reference.events,
            (std::vector<std::string> { "open", "progress " + total + "/" + total, "completion step", "complete" }))
            << c.what;
        EXPECT_TRUE(contents(chosen("report.bin")) == patternBytes(c.size)) << c.what;
        EXPECT_EQ(files(), std::vector<std::string> { "report.bin" }) << c.what;
        EXPECT_EQ(reference.timedWrites.front(), download->operationId());
        EXPECT_TRUE(download->isFinished());
        download.reset();
        EXPECT_EQ(files(), std::vector<std::string> { "report.bin" }) << c.what;
        std::filesystem::remove(chosen("report.bin"));
        held.asked.clear();
    }
}

// A refusal clears the file reference and gives it a security error; the held bytes are
// discarded, the load cancelled, nothing more is reported and no file is left, not even a
// temporary one. A refusal answered at once fails the start. An answer for a stream that is
// gone finds nothing.
TEST_F(FileDownloadStreams, ARefusalDiscardsTheBytesAndCancels)
{
    RecordingFileReference reference;
    std::unique_ptr<FileDownloadStream> download = stream(reference, "report.bin");
    ASSERT_TRUE(download->start(served("/halves/150000")));
    ASSERT_TRUE(queue.drainUntil([&] { return download->bufferLength() > 0; }));
    EXPECT_TRUE(FileDownloadStream::answerPermission(download->operationId(), false));
    EXPECT_EQ(reference.events, (std::vector<std::string> { "open", "cleared", "error -6" }));
    EXPECT_EQ(download->bufferLength(), 0u);
    EXPECT_TRUE(download->isFinished());
    // The rest of the transfer never reaches anyone.
    queue.drainFor(std::chrono::milliseconds(700));
    EXPECT_EQ(reference.events.size(), 3u);
    EXPECT_TRUE(files().empty());
    int64_t gone = download->operationId();
    download.reset();
    EXPECT_FALSE(FileDownloadStream::answerPermission(gone, true));

    struct RefuseAtOnce final : DownloadPermissionChecker {
        void requestPermission(const DownloadPermissionRequest& request) override
        {
            FileDownloadStream::answerPermission(request.operationId, false);
        }
    } refuser;
    RecordingFileReference refused;
    std::unique_ptr<FileDownloadStream> early = stream(refused, "report.bin", false, &refuser);
    EXPECT_FALSE(early->start(served("/bytes/100")));
    EXPECT_EQ(refused.events, (std::vector<std::string> { "cleared", "error -6" }));
    EXPECT_EQ(queue.drainFor(std::chrono::milliseconds(300)), 0u);
    EXPECT_TRUE(files().empty());
}

// The hold buffer starts at 64 KiB and grows by five quarters until what arrived fits, keeping
// the bytes it held; every byte reaches the file once allowed.
TEST_F(FileDownloadStreams, TheHoldBufferGrowsByFiveQuarters)
{
    struct Case {
        size_t arriving;
        uint32_t capacity;
    };
    // After each arrival, the capacity: 65536, then 81920, 102400, 128000, 160000, 200000, 250000.
    const Case cases[] = {
        { 10, 65536 },
        { 65526, 65536 },
        { 1, 81920 },
        { 100000, 200000 },
        { 34463, 200000 },
        { 1, 250000 },
    };
    RecordingFileReference reference;
    std::unique_ptr<FileDownloadStream> download = stream(reference, "held.bin");
    glimt::testing::RefusingLoopbackPort refusing;
    ASSERT_TRUE(download->start("http://127.0.0.1:" + std::to_string(refusing.port()) + "/x"));
    std::string sent;
    std::string all = patternBytes(200001);
    for (const Case& c : cases) {
        download->dataReceived(all.data() + sent.size(), c.arriving);
        sent.append(all, sent.size(), c.arriving);
        EXPECT_EQ(download->bufferLength(), sent.size());
        EXPECT_EQ(download->bufferCapacity(), c.capacity) << sent.size();
    }
    download->streamComplete();
    EXPECT_FALSE(download->isFinished());
    EXPECT_TRUE(FileDownloadStream::answerPermission(download->operationId(), true));
    EXPECT_EQ(reference.events.back(), "complete");
    EXPECT_TRUE(contents(chosen("held.bin")) == sent);
}

// Without a security context nothing is asked and the bytes go straight to the file. A 404
// writes its bytes and ends with an I/O error, leaving no file; a server nobody listens on
// fails alike. Ten bytes never report progress but complete; with statusOnly the progress
// comes with a status of 200 whatever the count. An empty answer makes an empty file.
TEST_F(FileDownloadStreams, StatusesAndProgress)
{
    struct Case {
        const char* what;
        std::string url;
        bool statusOnly;
        std::vector<std::string> events;
        const char* file;
    };
    glimt::testing::RefusingLoopbackPort refusing;
    const std::string missing = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/bytes/10";
    const Case cases[] = {
        { "a 404", served("/bytes/5000/404"), false, { "open", "progress 5000/5000", "error -7" }, nullptr },
        { "nobody listening", missing, false, { "error -7" }, nullptr },
        { "ten bytes", served("/bytes/10"), false, { "open", "completion step", "complete" }, "got.bin" },
        { "ten bytes, progress on status", served("/bytes/10"), true, { "open", "progress 10/10", "completion step", "complete" }, "got.bin" },
        { "twelve bytes", served("/bytes/12"), false, { "open", "progress 12/12", "completion step", "complete" }, "got.bin" },
        { "a 404, progress on status", served("/bytes/5000/404"), true, { "open", "error -7" }, nullptr },
        { "nothing", served("/bytes/0"), false, { "open", "completion step", "complete" }, "got.bin" },
    };
    for (const Case& c : cases) {
        RecordingFileReference reference;
        reference.caller.clear();
        std::unique_ptr<FileDownloadStream> download = stream(reference, "got.bin", c.statusOnly);
        download->start(c.url);
        EXPECT_TRUE(held.asked.empty()) << c.what;
        ASSERT_TRUE(queue.drainUntil([&] { return reference.ended(); })) << c.what;
        download.reset();
        EXPECT_EQ(reference.events, c.events) << c.what;
        EXPECT_EQ(files(), c.file ? std::vector<std::string> { c.file } : std::vector<std::string> {}) << c.what;
        if (c.file) {
            EXPECT_TRUE(contents(chosen(c.file)) == patternBytes(std::stoul(c.url.substr(c.url.rfind('/') + 1)))) << c.what;
            std::filesystem::remove(chosen(c.file));
        }
    }
}

// A write that fails ends the transfer with one I/O error and cancels the load: it never
// completes without the bytes it lost.
TEST_F(FileDownloadStreams, AFailedWriteEndsTheTransferOnce)
{
    RecordingFileReference reference;
    reference.caller.clear();
    auto download = std::make_unique<FileDownloadStream>(
        URLStreamRequest {}, queue, &reference, std::make_unique<FailingWriterFactory>(1), &held, ++s_lastOperationId);
    ASSERT_TRUE(download->start(served("/halves/150000")));
    ASSERT_TRUE(queue.drainUntil([&] { return reference.ended(); }));
    queue.drainFor(std::chrono::milliseconds(700));
    EXPECT_EQ(reference.events.back(), "error -7");
    EXPECT_EQ(std::count(reference.events.begin(), reference.events.end(), "error -7"), 1);
    EXPECT_EQ(std::count(reference.events.begin(), reference.events.end(), "complete"), 0);
}

// The URL loaded: a query of the request's URL replaces the one of the text; a leading
// "mhtml:" goes with everything from the first "!" on.
TEST_F(FileDownloadStreams, TheURLLoaded)
{
    struct Case {
        const char* requestURL;
        const char* text;
        const char* loaded;
    };
    // Nobody listens there: the loads fail at once.
    glimt::testing::RefusingLoopbackPort refusing;
    const std::string host = "http://127.0.0.1:" + std::to_string(refusing.port());
    const Case cases[] = {
        { "", "/a.bin?x=1", "/a.bin?x=1" },
        { "/a.bin?v=2", "/a.bin?x=1", "/a.bin?v=2" },
        { "/a.bin?v=2", "/a.bin", "/a.bin?v=2" },
        { "/a.bin?v=2", "/a.bin?x=1#end", "/a.bin?v=2#end" },
        { "", "mhtml:HOST/page.mht!part.bin", "/page.mht" },
        { "", "MHTML:HOST/page.mht", "/page.mht" },
    };
    for (const Case& c : cases) {
        RecordingFileReference reference;
        URLStreamRequest request;
        request.url = *c.requestURL ? host + c.requestURL : std::string();
        FileDownloadStream download(request, queue, &reference, std::make_unique<TemporaryFileWriterFactory>(chosen("u.bin")), &held,
            ++s_lastOperationId);
        // "HOST" in a text stands for the host; a text without it is a path on the host.
        std::string text = c.text;
        size_t mark = text.find("HOST");
        text = mark == std::string::npos ? host + text : text.replace(mark, 4, host);
        download.start(text);
        EXPECT_EQ(download.resolved().url, host + c.loaded) << text;
        download.cancel();
    }
}
