#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace urlstream {

// What a script sends to a URL through a stream that reads nothing back.
struct URLSendRequest {
    std::string url;
    std::string method;
    std::string contentType;
    std::vector<uint8_t> body;
};

// The HTTP options of a script's request (URLRequest's, from URLRequestDefaults unless
// application code changed them) and the login it answers an authentication challenge with.
// The password goes only to the connection: nothing writes it to a log or a file.
struct URLRequestOptions {
    bool followRedirects { true };
    bool manageCookies { true };
    bool useCache { true };
    bool cacheResponse { true };
    bool authenticate { true };
    // Milliseconds without data before the load fails; 0 for the host's default.
    double idleTimeout { 0 };
    // Empty for the host's default user agent.
    std::string userAgent;
    std::string userName;
    std::string password;
};

// What a script reads from a URL: the request and who asks (the requester's URL goes out as
// the referrer of a network request).
struct URLReadRequest {
    std::string url;
    std::string method { "GET" };
    std::string contentType;
    std::vector<uint8_t> body;
    std::string requesterURL;
    int contentVersion { 10 };
    // Header lines the script added ("Name: value", each ended by CR LF), sent with the request.
    std::string headerText;
    // Every redirect is put to the sink (redirectRequested) before it is followed.
    bool checkRedirects { false };
    URLRequestOptions options;
    // The file behind an application URL when the player's sandbox checker named it (empty
    // when the URL names no file): the host opens it instead of resolving the URL itself.
    std::optional<std::string> applicationFile;
    // A file whose bytes follow the body, and what follows them (an upload's form): the host
    // reads the file as the request goes out, so a file of any length can be sent.
    std::string bodyFile;
    std::vector<uint8_t> bodyTail;
};

// What a read stream's response told: the status (0 for local files), the URL that answered
// (the last one of a redirected load), its header lines ("Name: value", each ended by CR LF)
// and whether the load was redirected on its way there.
struct URLResponse {
    int status { 0 };
    std::string url;
    std::string headerText;
    bool redirected { false };
};

// What a read stream hears of its load, always on the player's thread, in this order: opened
// (the expected length, -1 when unknown), the response's status (0 for local files), data
// blocks, then completed or failed (an HTTP error status, an unreadable file, a broken
// connection). Nothing is heard once the stream's operation was cancelled.
class URLReadSink {
public:
    virtual ~URLReadSink() = default;
    virtual void streamOpened(int64_t expectedLength) = 0;
    virtual void responseStatus(int status, const std::string& responseURL) = 0;
    // The whole response as it came; by default only its status and URL are heard.
    virtual void responseReceived(const URLResponse& response) { responseStatus(response.status, response.url); }
    // Asked as the stream is about to start: false holds it, and the sink enqueues it again
    // once it may go (the player's CorePlayerServices::urlStreams).
    virtual bool mayOpen() { return true; }
    // A request with checkRedirects met a redirect of the status to the URL: nothing more is
    // heard until the sink answers through the player's CorePlayerServices::resumeRedirect (a refusal leaves
    // the stream to the sink, which cancels it).
    virtual void redirectRequested(int status, const std::string& newURL) { (void)status, (void)newURL; }
    virtual void dataReceived(const uint8_t* bytes, size_t length) = 0;
    // Bytes of the request's body sent so far (uploads), now and then while it goes out.
    virtual void bytesSent(uint64_t count) { (void)count; }
    virtual void streamCompleted() = 0;
    virtual void streamFailed(int status) = 0;
};

// A script URL stream waiting for its load to begin, as the host's stream implements it.
class StartableURLStream {
public:
    virtual ~StartableURLStream() = default;
    virtual std::string url() const = 0;
    virtual void start() = 0;
    // The answer to a redirect put to the stream's sink: allowed follows it.
    virtual void resumeRedirect(bool allowed) { (void)allowed; }
};

// What the stream queue asks of the host: the stream of an operation by its id, the purge of
// finished operations, cancelling, and whether the player still takes new loads.
class URLStreamSource {
public:
    virtual ~URLStreamSource() = default;
    // False when the process has no registry of asynchronous operations.
    virtual bool available() const { return true; }
    virtual void purgeFinished() { }
    // The stream of a live operation; null when the operation is gone or has no stream.
    virtual StartableURLStream* findStream(int64_t asyncId) = 0;
    virtual void cancel(int64_t asyncId) = 0;
    // A send-only stream for the request (its data and completion ignored): its operation's id,
    // or -1 when the host opens no streams.
    virtual int64_t openSendOnly(const URLSendRequest& request)
    {
        (void)request;
        return -1;
    }
    // A read stream whose data goes to the sink: its operation's id, or -1 when the host opens
    // no streams.
    virtual int64_t openRead(const URLReadRequest& request, URLReadSink& sink)
    {
        (void)request;
        (void)sink;
        return -1;
    }
    // Set once the player quits or closes: streams enqueued then are cancelled at once.
    virtual bool refusesLoads() const { return false; }
    // A stream starts: the profiler hears when, its URL and its operation's id.
    virtual void reportRequestStart(const std::string& url, int64_t asyncId)
    {
        (void)url;
        (void)asyncId;
    }
};

// The URL streams that scripts opened during a frame, started in the order they were opened
// at the next frame's URL step; a flush drops them without starting any.
class URLStreamQueue {
public:
    explicit URLStreamQueue(URLStreamSource& source)
        : m_source(source)
    {
    }

    void enqueue(int64_t asyncId);
    void process(bool flush);
    void clear() { m_ids.clear(); }
    size_t size() const { return m_ids.size(); }

private:
    URLStreamSource& m_source;
    std::vector<int64_t> m_ids;
};

} // namespace urlstream
