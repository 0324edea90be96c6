#include "foundation/net/NetworkBuffers.h"
#include "host_ios/net/tests/PeerProcess.h"
#include "net/urlstreams/URLStreamProvider.h"
#include "net/urlstreams/tests/URLStreamTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using namespace urlstream;

namespace {

using Queue = urlstream::testing::TestMessageQueue;

struct Recorder : URLStreamCallback {
    std::vector<std::string> events;
    std::string data;
    std::string headers;
    bool done { false };
    int zeroLengthReads { 0 };
    int dataCalls { 0 };
    std::function<void(URLStreamProvider&, const std::string&)> onRedirectCheck;

    void streamOpened(int64_t length) override { events.push_back("opened " + std::to_string(length)); }
    void setResponseHeaders(const std::string& text, int status) override
    {
        headers = text;
        events.push_back("headers " + std::to_string(status));
    }
    void dataReceived(const char* bytes, size_t length) override
    {
        if (length == 0)
            ++zeroLengthReads;
        ++dataCalls;
        data.append(bytes, length);
    }
    void streamComplete() override
    {
        events.push_back("complete");
        done = true;
    }
    void streamFailed() override
    {
        events.push_back("failed");
        done = true;
    }
    void checkRedirect(URLStreamProvider& provider, const std::string& url) override
    {
        events.push_back("check " + url.substr(url.find('/', 8)));
        if (onRedirectCheck)
            onRedirectCheck(provider, url);
        else
            provider.resumeAfterRedirectCheck(true);
    }
    bool has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

class URLLoading : public urlstream::testing::HttpPeerSuite {
protected:
    // Loads and drains the queue until the stream ends; returns the provider's status.
    struct Result {
        int status;
        int lastError;
    };
    Result load(URLStreamRequest request, Recorder& recorder)
    {
        URLStreamProvider provider(std::move(request), recorder, queue);
        EXPECT_TRUE(provider.start());
        EXPECT_TRUE(queue.drainUntil([&] { return recorder.done; })) << "the load did not end";
        return { provider.status(), provider.lastError() };
    }

    static URLStreamRequest get(const std::string& path)
    {
        URLStreamRequest request;
        request.url = url(path);
        request.requesterVersion = 9;
        return request;
    }

    Queue queue;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST_F(URLLoading, SuccessfulLoadDeliversResponseDataAndCompletion)
{
    Recorder r;
    Result result = load(get("/hello"), r);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(r.data, "hello");
    EXPECT_EQ(r.events, (std::vector<std::string> { "opened 5", "headers 200", "complete" }));
    EXPECT_TRUE(contains(r.headers, "Content-Type: text/plain\r\n"));
}

TEST_F(URLLoading, ErrorStatusRules)
{
    struct Case {
        int requesterVersion;
        bool deliverErrorBodies;
        bool opened;
        bool data;
        const char* end;
    };
    const Case cases[] = {
        { 9, false, false, false, "failed" },
        { 10, false, true, true, "failed" },
        { 9, true, true, true, "complete" },
    };
    for (const Case& c : cases) {
        Recorder r;
        URLStreamRequest request = get("/status/404");
        request.requesterVersion = c.requesterVersion;
        request.deliverErrorBodies = c.deliverErrorBodies;
        EXPECT_EQ(load(request, r).status, 404);
        EXPECT_EQ(r.has("opened 10"), c.opened) << c.requesterVersion << c.deliverErrorBodies;
        EXPECT_EQ(r.data == "status 404", c.data) << c.requesterVersion << c.deliverErrorBodies;
        EXPECT_EQ(r.events.back(), c.end);
        EXPECT_TRUE(r.has("headers 404"));
    }
}

TEST_F(URLLoading, RequestHeadersFromTheHeaderText)
{
    Recorder r;
    URLStreamRequest request = get("/echo");
    request.method = "POST";
    request.body = "a=1";
    request.headerText = "text/plain\r\nX-One:   1\r\n\r\nReferer: http://script.example/\nRange: bytes=0-";
    request.hasSecurityContext = true;
    request.requesterURL = "http://movie.example/main.zkt";
    load(request, r);
    EXPECT_TRUE(contains(r.data, R"("method": "POST")"));
    EXPECT_TRUE(contains(r.data, R"(["Content-Type", "text/plain"])")) << r.data;
    EXPECT_TRUE(contains(r.data, R"(["X-One", "1"])"));
    EXPECT_TRUE(contains(r.data, R"(["Range", "bytes=0-"])"));
    EXPECT_TRUE(contains(r.data, R"(["User-Agent", "Mozilla/5.0 (iOS; U; en) AppleWebKit/533.19.4 (KHTML, like Gecko) KorvaQOR/33.1"])"));
    EXPECT_TRUE(contains(r.data, R"(["x-glimt-version", "33,1,1,345"])"));
    // The script's referrer needs the permission settings' consent; the requester's own URL
    // is sent in its place.
    EXPECT_TRUE(contains(r.data, R"(["Referer", "http://movie.example/main.zkt"])")) << r.data;
    EXPECT_TRUE(contains(r.data, R"("body": "a=1")"));

    // A local requester's URL would tell the server local paths: it is never sent.
    for (const char* local : { "app:/main.zkt", "file:///home/u/main.zkt", "app-storage:/m.zkt" }) {
        Recorder quiet;
        request.requesterURL = local;
        load(request, quiet);
        EXPECT_FALSE(contains(quiet.data, R"("Referer")")) << local << quiet.data;
    }
    request.requesterURL = "http://movie.example/main.zkt";

    Recorder allowed;
    request.scriptReferrerAllowed = true;
    request.userAgent = "TestAgent/1";
    load(request, allowed);
    EXPECT_TRUE(contains(allowed.data, R"(["Referer", "http://script.example/"])"));
    EXPECT_TRUE(contains(allowed.data, R"(["User-Agent", "TestAgent/1"])"));

    struct Case {
        const char* headerText;
        const char* body;
        bool contentTypeWithoutBody;
        const char* expected; // null: no Content-Type at all
    };
    const Case cases[] = {
        { "text/plain", "", false, nullptr },
        { "text/plain", "", true, "text/plain" },
        { "", "x=1", false, "application/x-www-form-urlencoded" },
    };
    for (const Case& c : cases) {
        Recorder e;
        URLStreamRequest plain = get("/echo");
        plain.headerText = c.headerText;
        plain.body = c.body;
        plain.method = *c.body ? "POST" : "GET";
        plain.contentTypeWithoutBody = c.contentTypeWithoutBody;
        plain.hasSecurityContext = true;
        plain.requesterURL = "https://secure.example/a.zkt"; // https to http: no referrer
        load(plain, e);
        EXPECT_EQ(contains(e.data, "Content-Type"), c.expected != nullptr) << c.headerText << e.data;
        if (c.expected) {
            EXPECT_TRUE(contains(e.data, std::string("[\"Content-Type\", \"") + c.expected + "\"]"));
        }
        EXPECT_FALSE(contains(e.data, "Referer"));
    }
}

TEST_F(URLLoading, Redirects)
{
    // Without custom headers a redirect is followed at once; POST becomes GET.
    Recorder r;
    URLStreamRequest request = get("/redirect/302?to=/echo");
    request.method = "POST";
    request.body = "x=1";
    EXPECT_EQ(load(request, r).status, 200);
    EXPECT_TRUE(contains(r.data, R"("method": "GET")"));
    EXPECT_TRUE(contains(r.data, R"("body": "")"));
    EXPECT_FALSE(r.has("check /echo"));

    // A PUT answered by 302 cannot be followed: the redirect is the final response.
    Recorder refused;
    request.url = url("/redirect/302?to=/echo");
    request.method = "PUT";
    EXPECT_EQ(load(request, refused).status, 302);
    EXPECT_EQ(refused.events, (std::vector<std::string> { "opened 5", "headers 302", "failed" }));

    // With followRedirects clear, the 302 itself ends the load.
    Recorder notFollowed;
    URLStreamRequest stay = get("/redirect/302?to=/echo");
    stay.followRedirects = false;
    EXPECT_EQ(load(stay, notFollowed).status, 302);
    EXPECT_EQ(notFollowed.events.back(), "failed");
    Recorder delivered;
    stay.deliverErrorBodies = true;
    load(stay, delivered);
    EXPECT_EQ(delivered.events.back(), "complete");

    // Custom headers make the stream core check the target first; once allowed, the
    // headers go to the new target too.
    Recorder checked;
    URLStreamRequest custom = get("/redirect/302?to=/echo");
    custom.headerText = "\r\nX-Custom: kept";
    EXPECT_EQ(load(custom, checked).status, 200);
    EXPECT_TRUE(checked.has("check /echo"));
    EXPECT_TRUE(contains(checked.data, R"(["X-Custom", "kept"])"));

    // A refused check ends the load without a completion.
    Recorder denied;
    denied.onRedirectCheck = [&](URLStreamProvider& p, const std::string&) {
        p.resumeAfterRedirectCheck(false);
        denied.done = true;
    };
    URLStreamProvider provider(custom, denied, queue);
    provider.start();
    queue.drainUntil([&] { return denied.done; });
    EXPECT_EQ(denied.events, (std::vector<std::string> { "check /echo" }));
    EXPECT_TRUE(provider.idle());

    // A redirect loop fails instead of running forever.
    Recorder loop;
    EXPECT_EQ(load(get("/loop"), loop).lastError, URLError::TooManyRedirects);
    EXPECT_EQ(loop.events.back(), "failed");
}

// A stream core that decides every redirect (checkEveryRedirect) sees plain ones too; the
// redirects it allows count toward the limit across the restarts; a PUT it allows through a
// 302 cannot be followed and fails instead of leaving the load waiting.
TEST_F(URLLoading, EveryRedirectCanGoToTheStreamCore)
{
    Recorder checked;
    URLStreamRequest request = get("/redirect/302?to=/echo");
    request.checkEveryRedirect = true;
    EXPECT_EQ(load(request, checked).status, 200);
    EXPECT_TRUE(checked.has("check /echo"));
    EXPECT_EQ(checked.events.back(), "complete");

    Recorder loop;
    URLStreamRequest looping = get("/loop");
    looping.checkEveryRedirect = true;
    EXPECT_EQ(load(looping, loop).lastError, URLError::TooManyRedirects);
    EXPECT_EQ(std::count(loop.events.begin(), loop.events.end(), "check /loop"), URLStreamProvider::kMaxRedirects);
    EXPECT_EQ(loop.events.back(), "failed");

    Recorder put;
    URLStreamRequest refused = get("/redirect/302?to=/echo");
    refused.method = "PUT";
    refused.body = "x=1";
    refused.checkEveryRedirect = true;
    EXPECT_EQ(load(refused, put).status, 302);
    EXPECT_EQ(put.events, (std::vector<std::string> { "check /echo", "failed" }));
}

// What reaches the redirect's target, followed at once or after the stream core's check: 307
// and 308 repeat the method and the body; 301, 302 and 303 turn a POST into a GET without its
// body.
TEST_F(URLLoading, RedirectsKeepOrDropTheMethodByStatus)
{
    struct Case {
        int status;
        const char* method;
        const char* sentMethod;
        const char* sentBody;
    };
    const Case cases[] = {
        { 301, "POST", "GET", "" },
        { 302, "POST", "GET", "" },
        { 303, "POST", "GET", "" },
        { 307, "POST", "POST", "x=1" },
        { 308, "POST", "POST", "x=1" },
        { 307, "PUT", "PUT", "x=1" },
        { 308, "GET", "GET", "" },
    };
    for (bool checked : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.status) + " " + c.method + (checked ? " checked" : ""));
            Recorder r;
            URLStreamRequest request = get("/redirect/" + std::to_string(c.status) + "?to=/echo");
            request.method = c.method;
            request.body = "x=1";
            request.checkEveryRedirect = checked;
            EXPECT_EQ(load(request, r).status, 200);
            EXPECT_TRUE(contains(r.data, std::string(R"("method": ")") + c.sentMethod + "\"")) << r.data;
            EXPECT_TRUE(contains(r.data, std::string(R"("body": ")") + c.sentBody + "\"")) << r.data;
        }
    }
}

TEST_F(URLLoading, BasicAuthenticationOnlyOnChallenge)
{
    auto count = [&] {
        Recorder c;
        load(get("/count"), c);
        return std::stoi(c.data);
    };
    struct Case {
        const char* user;
        const char* password;
        bool authenticate;
        int status;
        const char* end;
        int requests;
    };
    const Case cases[] = {
        { "user", "secret", true, 200, "complete", 2 }, // challenged, then answered
        { "", "", true, 401, "failed", 1 },              // nothing to answer with
        { "user", "secret", false, 401, "failed", 1 },   // answering not allowed
        { "user", "wrong", true, 401, "failed", 2 },     // answered once, refused, not again
    };
    for (const Case& c : cases) {
        int before = count();
        Recorder r;
        URLStreamRequest request = get("/auth");
        request.userName = c.user;
        request.password = c.password;
        request.authenticate = c.authenticate;
        EXPECT_EQ(load(request, r).status, c.status) << c.user << c.password << c.authenticate;
        EXPECT_EQ(r.events.back(), c.end);
        // The second count's own request is counted too.
        EXPECT_EQ(count() - before - 1, c.requests) << c.user << c.password << c.authenticate;
    }
    // No credentials go out unasked.
    Recorder echo;
    URLStreamRequest request = get("/echo");
    request.userName = "user";
    request.password = "secret";
    load(request, echo);
    EXPECT_FALSE(contains(echo.data, "Authorization"));
    // A challenge of another scheme is not answered.
    Recorder digest;
    request.url = url("/digest");
    EXPECT_EQ(load(request, digest).status, 401);
}

TEST_F(URLLoading, CookiesWhenManaged)
{
    Recorder set;
    load(get("/setcookie"), set);
    Recorder managed;
    load(get("/echo"), managed);
    EXPECT_TRUE(contains(managed.data, R"(["Cookie", "session=abc123"])")) << managed.data;
    Recorder unmanaged;
    URLStreamRequest request = get("/echo");
    request.manageCookies = false;
    load(request, unmanaged);
    EXPECT_FALSE(contains(unmanaged.data, "Cookie"));
}

TEST_F(URLLoading, ReadTimeLimit)
{
    Recorder r;
    URLStreamRequest request = get("/stall");
    request.contentVersion = 10;
    request.idleTimeoutSet = true;
    request.idleTimeoutMillis = 300;
    auto start = std::chrono::steady_clock::now();
    Result result = load(request, r);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.lastError, URLError::TimedOut);
    EXPECT_EQ(r.events.back(), "failed");
    EXPECT_EQ(r.data, "hello");
    EXPECT_LT(seconds, 5.0);
}

// A peer that says nothing, or a byte now and then, ends the load at its idle limit; a load
// without a limit of its own has the default one.
TEST_F(URLLoading, StallingAndTricklingPeersTimeOut)
{
    EXPECT_EQ(prepareRequest(get("/hello")).http.idleTimeoutSeconds, URLStreamProvider::kDefaultIdleTimeoutSeconds);
    URLStreamRequest unset = get("/hello");
    unset.contentVersion = 10;
    unset.idleTimeoutSet = true;
    unset.idleTimeoutMillis = 0;
    EXPECT_EQ(prepareRequest(unset).http.idleTimeoutSeconds, URLStreamProvider::kDefaultIdleTimeoutSeconds);
    for (const char* path : { "/stallheaders", "/trickle" }) {
        Recorder r;
        URLStreamRequest request = get(path);
        request.contentVersion = 10;
        request.idleTimeoutSet = true;
        request.idleTimeoutMillis = 400;
        auto start = std::chrono::steady_clock::now();
        Result result = load(request, r);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(result.lastError, URLError::TimedOut) << path;
        EXPECT_EQ(r.events.back(), "failed") << path;
        EXPECT_LT(r.data.size(), 20u) << path;
        EXPECT_LT(seconds, 5.0) << path;
    }
}

// An endless body is read only as fast as the player takes it: while the queue is not
// drained, the loading thread waits with a bounded amount of the body queued.
TEST_F(URLLoading, AnEndlessBodyWaitsForThePlayer)
{
    Recorder r;
    URLStreamProvider provider(get("/endless"), r, queue);
    ASSERT_TRUE(provider.start());
    ASSERT_TRUE(queue.drainUntil([&] { return !r.data.empty(); }));
    // The loading thread stops once more than the bound waits; on a busy machine that takes a
    // while, so wait for it (bounded) rather than for a fixed span.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (foundation::networkBufferBytes() <= URLStreamProvider::kMaxQueuedBytes && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    uint64_t waiting = foundation::networkBufferBytes();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // What came while nothing was taken joined one waiting message, up to the bound of queued
    // bytes and one more write of the HTTP library (16 KiB) at most.
    EXPECT_LE(queue.pending(), 1u);
    EXPECT_GT(waiting, URLStreamProvider::kMaxQueuedBytes / 2);
    EXPECT_LE(waiting, URLStreamProvider::kMaxQueuedBytes + 16384);
    EXPECT_EQ(foundation::networkBufferBytes(), waiting) << "the loading thread went on while nothing was taken";
    // Taking the queued blocks lets the load go on.
    size_t before = r.data.size();
    ASSERT_TRUE(queue.drainUntil([&] { return r.data.size() > before + 2 * URLStreamProvider::kMaxQueuedBytes; }));
    EXPECT_FALSE(r.done);
}

// The body comes as the peer coded it: a gzip body is delivered as its announced bytes, never
// decoded into a larger one.
TEST_F(URLLoading, CodedBodiesArriveAsSent)
{
    Recorder r;
    Result result = load(get("/gzip"), r);
    EXPECT_EQ(result.status, 200);
    ASSERT_GE(r.data.size(), 2u);
    EXPECT_LT(r.data.size(), 1u << 16);
    EXPECT_EQ(uint8_t(r.data[0]), 0x1F);
    EXPECT_EQ(uint8_t(r.data[1]), 0x8B);
    EXPECT_EQ(r.events.front(), "opened " + std::to_string(r.data.size()));
    EXPECT_EQ(r.events.back(), "complete");
    Recorder echo;
    load(get("/echo"), echo);
    EXPECT_FALSE(contains(echo.data, "Accept-Encoding")) << echo.data;
}

// A header block with a NUL byte and a line without a colon is no HTTP answer: the load fails,
// and never reports success with nothing in it.
TEST_F(URLLoading, AMalformedHeaderBlockFailsTheLoad)
{
    for (const char* path : { "/nul", "/nulline" }) {
        Recorder r;
        Result result = load(get(path), r);
        EXPECT_EQ(r.events, (std::vector<std::string> { "failed" })) << path;
        EXPECT_EQ(result.lastError, URLError::BadServerResponse) << path;
        EXPECT_TRUE(r.data.empty()) << path;
    }
}

TEST_F(URLLoading, LargeUploadWaitsForContinue)
{
    Recorder r;
    URLStreamRequest request = get("/upload");
    request.method = "POST";
    request.body.assign(2 << 20, 'x');
    load(request, r);
    EXPECT_EQ(r.data, std::to_string(2 << 20) + " 100-continue");
    EXPECT_EQ(r.events.back(), "complete");
}

// A body with a file goes out streamed from the file, the bytes before it and the tail around
// it, its progress told up to its whole length. A file longer than 4 GiB (sparse: only its ends
// take room on the disk) is announced with its 64-bit length; the peer answers on the announcement
// alone, before asking for the body, so none of the 4 GiB travels. A file that cannot be read
// fails the load before anything is sent.
TEST_F(URLLoading, BodiesWithAFileAreStreamedFromIt)
{
    struct SentRecorder : Recorder {
        uint64_t sent { 0 };
        void bytesSent(uint64_t count) override { sent = std::max(sent, count); }
    };
    std::string path = std::filesystem::temp_directory_path() / ("glimt-file-body-" + std::to_string(getpid()));
    auto writeFile = [&](uint64_t length) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << "HEAD";
        file.seekp(std::streamoff(length - 4));
        file << "TAIL";
    };
    URLStreamRequest request = get("/sink");
    request.method = "POST";
    request.body = "<";
    request.bodyFile = path;
    request.bodyTail = ">";

    const uint64_t streamedLength = (3 << 20) + 5;
    writeFile(streamedLength);
    SentRecorder streamed;
    EXPECT_EQ(load(request, streamed).status, 200);
    const std::string total = std::to_string(streamedLength + 2);
    EXPECT_EQ(streamed.data, total + " " + total + " 3c48454144 5441494c3e");
    EXPECT_EQ(streamed.sent, streamedLength + 2);

    const uint64_t largeLength = (uint64_t(1) << 32) + 3;
    writeFile(largeLength);
    Recorder announced;
    request.url = url("/announced");
    EXPECT_EQ(load(request, announced).status, 200);
    EXPECT_EQ(announced.data, std::to_string(largeLength + 2) + " 100-continue");

    std::filesystem::remove(path);
    Recorder missing;
    EXPECT_EQ(load(request, missing).lastError, URLError::FileReadFailed);
    EXPECT_EQ(missing.events, (std::vector<std::string> { "failed" }));
}

TEST_F(URLLoading, SynchronousRequestDeliversOnTheCallingThread)
{
    Recorder r;
    URLStreamRequest request = get("/hello");
    request.synchronous = true;
    URLStreamProvider provider(request, r, queue);
    EXPECT_TRUE(provider.start());
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.data, "hello");
    EXPECT_EQ(queue.pending(), 0u);
}

TEST_F(URLLoading, ConnectionFailures)
{
    Recorder refused;
    URLStreamRequest request;
    request.url = "http://127.0.0.1:1/";
    EXPECT_EQ(load(request, refused).lastError, URLError::CannotConnect);
    Recorder cancelled;
    URLStreamProvider provider(get("/stall"), cancelled, queue);
    provider.start();
    provider.cancel();
    EXPECT_TRUE(provider.idle());
    queue.drainUntil([] { return false; }, 0.2);
    EXPECT_FALSE(cancelled.done) << "a cancelled load reports nothing";
}

TEST(URLLoadingTLS, CertificateFaultsMapToTheirCodes)
{
    std::string folder = std::filesystem::temp_directory_path() / ("glimt-tls-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_EQ(std::system(("sh " + testSourceFolder() + "/make_certificates.sh " + folder).c_str()), 0);
    struct Case {
        const char* certificate;
        int lastError;
    };
    const Case cases[] = {
        { "good", 0 },
        { "expired", URLError::CertificateBadDate },
        { "wronghost", URLError::CertificateUntrusted },
        { "unknownca", URLError::CertificateUnknownRoot },
    };
    for (const Case& c : cases) {
        std::string name = c.certificate;
        PeerProcess server({ "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", name + ".pem", "-key",
                               name + ".key", "-www", "-naccept", "1" },
            "ACCEPT 127.0.0.1:", folder);
        ASSERT_GT(server.port(), 0);
        Recorder r;
        URLStreamRequest request;
        request.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
        request.trustedCertificatesFile = folder + "/ca.pem";
        Queue queue;
        URLStreamProvider provider(request, r, queue);
        provider.start();
        ASSERT_TRUE(queue.drainUntil([&] { return r.done; }));
        EXPECT_EQ(provider.lastError(), c.lastError) << name;
        EXPECT_EQ(r.events.back(), c.lastError ? "failed" : "complete") << name;
        if (!c.lastError) {
            EXPECT_EQ(provider.status(), 200);
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(URLLoadingFiles, LocalFilesInlineAndOnAThread)
{
    std::string folder = std::filesystem::temp_directory_path() / ("glimt-files-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto write = [&](const char* name, size_t size) {
        std::ofstream(folder + "/" + name, std::ios::binary) << std::string(size, 'z');
    };
    write("empty.bin", 0);
    write("inline.bin", 65536);
    write("thread.bin", 65537);
    auto resolver = [&](const std::string& url) -> std::optional<std::string> {
        return folder + "/" + url.substr(5);
    };
    Queue queue;

    Recorder empty;
    URLStreamRequest request;
    request.url = "app:/empty.bin";
    URLStreamProvider emptyProvider(request, empty, queue, resolver);
    EXPECT_TRUE(emptyProvider.start());
    EXPECT_EQ(empty.events, (std::vector<std::string> { "complete" }));
    EXPECT_EQ(empty.zeroLengthReads, 1);

    Recorder inlined;
    request.url = "file://" + folder + "/inline.bin";
    URLStreamProvider inlineProvider(request, inlined, queue, resolver);
    inlineProvider.start();
    EXPECT_EQ(inlined.events, (std::vector<std::string> { "opened 65536", "complete" }));
    EXPECT_EQ(inlined.data.size(), 65536u);

    Recorder threaded;
    request.url = "app:/thread.bin";
    URLStreamProvider threadProvider(request, threaded, queue, resolver);
    threadProvider.start();
    EXPECT_EQ(threaded.events, (std::vector<std::string> { "opened 65537" }));
    ASSERT_TRUE(queue.drainUntil([&] { return threaded.done; }));
    EXPECT_EQ(threaded.events.back(), "complete");
    EXPECT_EQ(threaded.data.size(), 65537u);

    Recorder missing;
    request.url = "app:/missing.bin";
    URLStreamProvider missingProvider(request, missing, queue, resolver);
    EXPECT_TRUE(missingProvider.start());
    EXPECT_EQ(missing.events, (std::vector<std::string> { "failed" }));

    Recorder folderItself;
    request.url = "file://" + folder;
    URLStreamProvider folderProvider(request, folderItself, queue, resolver);
    EXPECT_TRUE(folderProvider.start());
    EXPECT_EQ(folderItself.events, (std::vector<std::string> { "failed" })) << "a folder is not a file";

    // Devices and FIFOs would never end or never begin: they fail at once, as a folder does.
    ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder + "/zero.bin");
    for (std::string url : { std::string("file:///dev/zero"), "file://" + folder + "/fifo", std::string("app:/zero.bin") }) {
        Recorder special;
        request.url = url;
        URLStreamProvider specialProvider(request, special, queue, resolver);
        EXPECT_TRUE(specialProvider.start());
        EXPECT_EQ(special.events, (std::vector<std::string> { "failed" })) << url;
        EXPECT_TRUE(special.data.empty()) << url;
    }
    std::filesystem::remove_all(folder);
}

// Blocks read while the player takes nothing join one message: a file read on its thread in
// 64 KiB pieces arrives as one block of all its bytes, in order, before its completion; taken
// while it is read, it arrives whole all the same.
TEST(URLLoadingFiles, BlocksThatWaitTogetherArriveAsOne)
{
    std::string folder = std::filesystem::temp_directory_path() / ("glimt-blocks-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string bytes(1 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 65536);
    std::ofstream(folder + "/large.bin", std::ios::binary) << bytes;
    auto resolver = [&](const std::string& url) -> std::optional<std::string> { return folder + "/" + url.substr(5); };
    URLStreamRequest request;
    request.url = "app:/large.bin";
    Queue queue;
    uint64_t before = foundation::networkBufferBytes();

    Recorder waited;
    URLStreamProvider waitedProvider(request, waited, queue, resolver);
    ASSERT_TRUE(waitedProvider.start());
    // The reading thread is done once the completion waits behind the data.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (queue.pending() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(queue.pending(), 2u);
    EXPECT_EQ(foundation::networkBufferBytes() - before, bytes.size());
    ASSERT_TRUE(queue.drainUntil([&] { return waited.done; }));
    EXPECT_EQ(waited.dataCalls, 1);
    EXPECT_TRUE(waited.data == bytes);
    EXPECT_EQ(waited.events, (std::vector<std::string> { "opened 1048576", "complete" }));
    EXPECT_EQ(foundation::networkBufferBytes(), before);

    Recorder taken;
    URLStreamProvider takenProvider(request, taken, queue, resolver);
    ASSERT_TRUE(takenProvider.start());
    ASSERT_TRUE(queue.drainUntil([&] { return taken.done; }));
    EXPECT_TRUE(taken.data == bytes);
    EXPECT_EQ(taken.events.back(), "complete");
    std::filesystem::remove_all(folder);
}

// The host of a request goes out in its ASCII form; the path keeps its bytes.
TEST(URLRequestPreparation, SendsAnInternationalHostInASCII)
{
    URLStreamRequest request;
    request.url = " http://b\xc3\xbc" "cher.example/\xc3\xa9 x ";
    EXPECT_EQ(prepareRequest(request).http.url, "http://xn--bcher-kva.example/\xc3\xa9%20x");
}
