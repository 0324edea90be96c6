// The body of a request streamed from its file: the bytes before the file, the file's, the tail,
// at offsets past 4 GiB (a sparse file: only its two ends take room on the disk), a rewind, and a
// file that ends before the length it had when it was opened.

#include "platform/http/RequestBody.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using platform::http::HttpRequest;
using platform::http::RequestBody;

class RequestBodies : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(path); }
    // A file of the length whose first and last four bytes are "HEAD" and "TAIL", zeros between.
    void writeFile(uint64_t length)
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << "HEAD";
        file.seekp(std::streamoff(length - 4));
        file << "TAIL";
    }
    // The body's bytes from its offset to its end.
    static std::string rest(RequestBody& body)
    {
        std::string bytes;
        char buffer[3];
        for (int64_t n; (n = body.read(buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, size_t(n));
        return bytes;
    }

    std::string path = std::filesystem::temp_directory_path() / ("glimt-request-body-" + std::to_string(getpid()));
};

TEST_F(RequestBodies, OffsetsPastFourGigabytesReachTheFilesEndAndTheTail)
{
    const uint64_t fileLength = (uint64_t(1) << 32) + 3;
    writeFile(fileLength);
    HttpRequest request;
    request.body = "<";
    request.bodyFile = path;
    request.bodyTail = ">";
    RequestBody body(request);
    ASSERT_TRUE(body.open());
    EXPECT_EQ(body.length(), fileLength + 2);
    char start[5];
    ASSERT_EQ(body.read(start, 1), 1);
    ASSERT_EQ(body.read(start + 1, 4), 4);
    EXPECT_EQ(std::string(start, 5), "<HEAD");
    struct Case {
        uint64_t offset;
        const char* rest;
    };
    const Case cases[] = {
        { fileLength - 3, "TAIL>" },
        { fileLength + 1, ">" },
        { fileLength + 2, "" },
        { 0, nullptr },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(body.seek(c.offset)) << c.offset;
        if (!c.rest)
            continue;
        EXPECT_EQ(rest(body), c.rest) << c.offset;
    }
    char again[3];
    ASSERT_EQ(body.read(again, 3), 1) << "the rewind is back before the file";
    ASSERT_EQ(body.read(again, 3), 3);
    EXPECT_EQ(std::string(again, 3), "HEA");
    EXPECT_FALSE(body.seek(fileLength + 3));
}

// A file cut short after it was opened fails the body instead of sending fewer bytes than were
// announced; one that cannot be opened is refused at once.
TEST_F(RequestBodies, AFileThatEndsEarlyFailsTheBody)
{
    writeFile(100);
    HttpRequest request;
    request.bodyFile = path;
    RequestBody body(request);
    ASSERT_TRUE(body.open());
    EXPECT_EQ(body.length(), 100u);
    std::filesystem::resize_file(path, 10);
    char buffer[64];
    EXPECT_EQ(body.read(buffer, sizeof buffer), 10);
    EXPECT_EQ(body.read(buffer, sizeof buffer), -1);

    request.bodyFile = path + ".absent";
    RequestBody absent(request);
    EXPECT_FALSE(absent.open());
    request.bodyFile = std::filesystem::temp_directory_path();
    RequestBody folder(request);
    EXPECT_FALSE(folder.open());
}

} // namespace
