#include "host_ios/net/HttpStreamRequest.h"
#include "host_ios/net/tests/PeerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace hostios;
using platform::http::HttpHeader;

namespace {

class HttpStream : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = new PeerProcess({ GLIMT_TEST_PYTHON, testSourceFolder() + "/http_peer.py" }, "PORT ");
        ASSERT_GT(s_server->port(), 0);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    static PeerProcess* s_server;
};

PeerProcess* HttpStream::s_server = nullptr;

// Waits for the final status of a streamed send, as an upload does from its frame loop.
int finalStatus(HttpStreamRequest& request)
{
    for (int i = 0; i < 500; ++i) {
        int status = request.getStatus();
        if (status != 0 && status != 100)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

} // namespace

TEST(HttpStreamRequestHeaders, FromTheHeaderText)
{
    std::vector<HttpHeader> headers;
    ASSERT_TRUE(HttpStreamRequest::requestHeaders("Agent/1", "", 0, headers));
    std::vector<std::string> names;
    for (const HttpHeader& h : headers)
        names.push_back(h.name);
    EXPECT_EQ(names, (std::vector<std::string> { "Connection", "User-Agent", "x-glimt-version", "Accept-Types", "Content-Length" }));

    ASSERT_TRUE(HttpStreamRequest::requestHeaders("Agent/1", "text/plain", 5, headers));
    EXPECT_EQ(headers[4].name, "Content-Type");
    EXPECT_EQ(headers[4].value, "text/plain");
    ASSERT_TRUE(HttpStreamRequest::requestHeaders("Agent/1", "text/plain\r\nX-A:  two", 5, headers));
    EXPECT_EQ(headers[5].value, " two") << "one space after the colon is skipped";

    EXPECT_FALSE(HttpStreamRequest::requestHeaders("Agent/1", "text/plain\r\nX-Empty:", 0, headers));
    EXPECT_FALSE(HttpStreamRequest::requestHeaders("Agent/1", "text/plain\r\n: value", 0, headers));
    EXPECT_FALSE(HttpStreamRequest::requestHeaders("", "", 0, headers)) << "an empty user agent fails";
}

// A request set to port 0 goes to its scheme's port: a secure one never to 80.
TEST(HttpStreamRequestAddress, PortZeroIsTheSchemesOwn)
{
    EXPECT_EQ(HttpStreamRequest::urlFor("example.org", 0, true, "/up"), "https://example.org:443/up");
    EXPECT_EQ(HttpStreamRequest::urlFor("example.org", 0, false, "/up"), "http://example.org:80/up");
    EXPECT_EQ(HttpStreamRequest::urlFor("example.org", 8443, true, "/up"), "https://example.org:8443/up");
}

TEST_F(HttpStream, UploadStreamsItsBodyAndWatchesTheStatus)
{
    HttpStreamRequest request;
    EXPECT_TRUE(request.appendBody("lost", 4)) << "before openRequest nothing is copied";
    request.setServer("127.0.0.1", s_server->port(), false);
    const uint32_t length = 2 << 20;
    ASSERT_TRUE(request.openRequest("/upload", "application/octet-stream", length, "POST"));
    std::string part(length / 2, 'u');
    request.appendBody(part.data(), part.size());
    request.appendBody(part.data(), part.size());
    request.appendBody("past the end", 12);
    ASSERT_EQ(request.send(), 0);
    // A body this large waits for the interim "100 Continue"; the final status follows it.
    EXPECT_EQ(finalStatus(request), 200);
    for (int i = 0; i < 100 && request.responseBody().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(request.responseBody(), std::to_string(length) + " 100-continue");
    EXPECT_EQ(request.bytesWritten(), length);

    ASSERT_FALSE(request.openRequest("/upload", "text/plain\r\nBad:", 0, "POST"));
    EXPECT_EQ(request.send(), 1);
}

TEST_F(HttpStream, TunnelPostAndRead)
{
    HttpStreamRequest request;
    std::string body = "tunnel bytes";
    ASSERT_TRUE(request.post("127.0.0.1", "/echo", s_server->port(), body.data(), body.size(), false, "application/x-fcs"));
    EXPECT_TRUE(request.responsePending());
    std::string answer;
    char buffer[100];
    int n;
    while ((n = request.read(buffer, sizeof buffer)) > 0)
        answer.append(buffer, n);
    EXPECT_FALSE(request.responsePending());
    EXPECT_NE(answer.find(R"("body": "tunnel bytes")"), std::string::npos) << answer;
    EXPECT_NE(answer.find(R"(["Content-Type", "application/x-fcs"])"), std::string::npos);
    EXPECT_EQ(request.getStatus(), 200);
    request.close();

    EXPECT_FALSE(request.post("127.0.0.1", "/echo", 1, body.data(), body.size(), false, "")) << "refused";
    EXPECT_EQ(request.read(buffer, sizeof buffer), -1);
}

TEST_F(HttpStream, ReadGivesUpAfterItsTimeLimit)
{
    HttpStreamRequest request;
    request.setReadTimeLimit(300);
    ASSERT_TRUE(request.post("127.0.0.1", "/stall", s_server->port(), "x", 1, false, ""));
    char buffer[100];
    EXPECT_EQ(request.read(buffer, sizeof buffer), 5);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(request.read(buffer, sizeof buffer), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(request.read(buffer, sizeof buffer), -1) << "the answer was given up";
}

TEST(RequestBusyGuard, OneUserAtATime)
{
    std::mutex lock;
    bool busy = false;
    int inside = 0;
    int most = 0;
    auto use = [&] {
        for (int i = 0; i < 5; ++i) {
            RequestBusyGuard guard(lock, busy);
            int now;
            {
                std::lock_guard<std::mutex> g(lock);
                now = ++inside;
                most = std::max(most, now);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::lock_guard<std::mutex> g(lock);
            --inside;
        }
    };
    std::thread a(use), b(use);
    a.join();
    b.join();
    EXPECT_EQ(most, 1);
    EXPECT_FALSE(busy);
}
