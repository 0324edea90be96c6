#pragma once

#include "net/urlstreams/PlayerMessageQueue.h"
#include "platform/http/HttpClient.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

// The platform half of a player URL stream: local URLs ("file:", "app:/", "app-storage:/")
// are read from files, every other URL is loaded over HTTP by a loading delegate on a
// thread of its own. Results reach the stream only as messages on the player's queue (or,
// for a synchronous request, on the requesting thread), never inside a loader callback.
namespace urlstream {

class URLStreamProvider;

// What the provider calls on its stream.
class URLStreamCallback {
public:
    virtual ~URLStreamCallback() = default;
    virtual bool beginDelivery() { return true; }
    virtual void streamOpened(int64_t expectedLength) = 0;
    virtual void setResponseHeaders(const std::string& headerText, int status) = 0;
    virtual bool setResponseURL(const std::string&) { return true; }
    virtual void dataReceived(const char* bytes, size_t length) = 0;
    // Bytes of the request's body sent so far, now and then while it goes out.
    virtual void bytesSent(uint64_t count) { (void)count; }
    virtual void streamComplete() = 0;
    virtual void streamFailed() = 0;
    // The stream core's permission check of a redirect target that was not followed at
    // once; it answers through URLStreamProvider::resumeAfterRedirectCheck, now or later.
    virtual void checkRedirect(URLStreamProvider& provider, const std::string& newURL);
};

// The request as the URL stream core fills it.
struct URLStreamRequest {
    std::string url;
    std::string method { "GET" };
    std::string body;
    // A file whose bytes follow the body, then the tail: read on the loading thread as the
    // request goes out, never held whole (a file that cannot be read fails the load with
    // FileReadFailed).
    std::string bodyFile;
    std::string bodyTail;
    std::string headerText;
    bool remoting { false }; // body in AMF
    std::optional<std::string> userAgent;
    bool manageCookies { true };
    bool followRedirects { true };
    bool useCache { true };
    bool cacheResponse { true };
    double idleTimeoutMillis { 0 };
    bool idleTimeoutSet { false };
    bool synchronous { false };
    bool authenticate { true };
    std::string userName;
    std::string password;
    bool deliverErrorBodies { false };
    bool contentTypeWithoutBody { false };
    int requesterVersion { 0 };
    int contentVersion { 10 };
    // The requester's security: present when it has a security context.
    bool hasSecurityContext { false };
    bool scriptReferrerAllowed { false };
    std::string requesterURL;
    bool requesterIsApplicationOrRuntime { false };
    std::string trustedCertificatesFile; // tests: the only trusted roots
    // Every redirect goes to the stream core's check (checkRedirect), not only those of
    // requests with header lines.
    bool checkEveryRedirect { false };
    // Redirects followed so far in this load, counted across the restarts of the checks.
    int redirectCount { 0 };
};

// Loading failure codes, in the system's URL-error numbering.
namespace URLError {
constexpr int Cancelled = -999;
constexpr int BadURL = -1000;
constexpr int TimedOut = -1001;
constexpr int CannotFindHost = -1003;
constexpr int CannotConnect = -1004;
constexpr int ConnectionLost = -1005;
constexpr int TooManyRedirects = -1007;
constexpr int BadServerResponse = -1011;
constexpr int UserCancelledAuthentication = -1012;
constexpr int UserAuthenticationRequired = -1013;
constexpr int SecureConnectionFailed = -1200;
constexpr int CertificateBadDate = -1201;
constexpr int CertificateUntrusted = -1202;
constexpr int CertificateUnknownRoot = -1203;
constexpr int CertificateNotYetValid = -1204;
constexpr int Unknown = -1;
constexpr int FileReadFailed = -36;
constexpr int OutOfMemory = -108;
} // namespace URLError

int urlErrorCode(platform::http::HttpFailure);

// The request headers the platform sends for a stream request, and the cache decision.
struct PreparedRequest {
    platform::http::HttpRequest http;
    bool useCache { true };
};
PreparedRequest prepareRequest(const URLStreamRequest&);

// The request to send after a redirect with this status (rewriteMethodForRedirect's rule): a body
// that is dropped takes its file and tail along. False when the redirect may not be followed.
bool redirectRequest(int status, URLStreamRequest&);

// The length of the request's body: the body, the file's bytes and the tail (0 for a file that
// cannot be read).
uint64_t requestBodyLength(const URLStreamRequest&);

class URLLoadingDelegate;

class URLStreamProvider {
public:
    // Local URLs become file paths through the resolver (the sandbox's application
    // URLs); null refuses the URL.
    using LocalPathResolver = std::function<std::optional<std::string>(const std::string& url)>;

    URLStreamProvider(URLStreamRequest, URLStreamCallback&, PlayerMessageQueue&, LocalPathResolver = {});
    ~URLStreamProvider();
    URLStreamProvider(const URLStreamProvider&) = delete;
    URLStreamProvider& operator=(const URLStreamProvider&) = delete;

    bool start();
    bool resumeAfterRedirectCheck(bool allowed);
    void cancel();

    int status() const { return m_status; }
    int lastError() const { return m_lastError; }
    bool idle() const { return m_idle->load(); }
    const std::string& responseURL() const { return m_responseURL; }
    const URLStreamRequest& request() const { return m_request; }

    // Message handlers (on the stream's thread).
    void onResponse(int status, const std::string& headerText, const std::string& url, int64_t expectedLength);
    void onData(const std::string& bytes);
    void onBytesSent(uint64_t count);
    void onFinish();
    void onError(int code);
    void onRedirectCheck(int status, const std::string& newURL);

    // Redirects followed in one load, as browsers allow; one more fails the load.
    static constexpr int kMaxRedirects = 20;
    // Files larger than this are read on a thread unless the request is synchronous.
    static constexpr size_t kInlineFileLimit = 65536;
    // The idle limit of loads that set none.
    static constexpr double kDefaultIdleTimeoutSeconds = 60;
    // The most bytes of one load posted to the player's queue and not yet delivered: past it
    // the loading thread waits, and the peer with it.
    static constexpr size_t kMaxQueuedBytes = size_t(4) << 20;

private:
    friend class URLLoadingDelegate;
    struct Token;

    bool startLocalFile();
    bool startNetwork();
    void stopWorker();
    // Runs a message now (synchronous requests) or posts it to the player's queue.
    void deliver(std::function<void(URLStreamProvider&)>);

    URLStreamRequest m_request;
    URLStreamCallback& m_callback;
    PlayerMessageQueue& m_queue;
    LocalPathResolver m_resolveLocalPath;
    std::shared_ptr<Token> m_token;
    std::shared_ptr<std::atomic<bool>> m_idle;
    std::atomic<bool> m_cancelled { false };
    std::thread m_worker;
    bool m_active { false };
    int m_status { 0 };
    int m_lastError { 0 };
    std::string m_responseURL;
    std::string m_pendingRedirectURL;
};

} // namespace urlstream
