#include "platform/http/HttpClient.h"
#include "platform/http/RequestBody.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace platform::http {

namespace {

using Clock = std::chrono::steady_clock;

// The body handler's largest block (the library's default is 16 KiB).
constexpr long kReceiveBufferBytes = 256 * 1024;
// The largest block of a request body read at once (the library's default is 64 KiB): a body
// streamed from a large file goes out in few reads.
constexpr long kSendBufferBytes = 1024 * 1024;

struct Exchange {
    const HttpRequest* request;
    HttpResponseHandler* handler;
    std::vector<HttpHeader> headers;
    int status { 0 };
    bool responseReported { false };
    bool handlerRefused { false };
    bool timedOut { false };
    bool malformed { false };
    // The blank line that ends the final header block has come.
    bool headerBlockEnded { false };
    Clock::time_point lastActivity;
    // The idle window's start and the bytes (headers and body) received by then: a window
    // that ends with fewer than kTrickleBytes more is no progress.
    Clock::time_point windowStart;
    uint64_t windowBytes { 0 };
    uint64_t receivedBytes { 0 };
    curl_off_t lastDownloaded { 0 };
    curl_off_t lastUploaded { 0 };
    std::string effectiveURL;
    CURL* curl { nullptr };
    // A body streamed from its file, and whether that file failed it.
    RequestBody* body { nullptr };
    bool bodyUnreadable { false };
};

// The library's read of a streamed body; a file that ends early or cannot be read aborts the
// exchange (seen afterwards as BodyFileUnreadable).
size_t onReadBody(char* buffer, size_t size, size_t count, void* context)
{
    auto& exchange = *static_cast<Exchange*>(context);
    int64_t n = exchange.body->read(buffer, size * count);
    if (n < 0) {
        exchange.bodyUnreadable = true;
        return CURL_READFUNC_ABORT;
    }
    return static_cast<size_t>(n);
}

int onSeekBody(void* context, curl_off_t offset, int origin)
{
    auto& exchange = *static_cast<Exchange*>(context);
    if (origin != SEEK_SET || offset < 0 || !exchange.body->seek(static_cast<uint64_t>(offset)))
        return CURL_SEEKFUNC_CANTSEEK;
    return CURL_SEEKFUNC_OK;
}

std::string trimmed(const char* begin, const char* end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
        --end;
    return std::string(begin, end);
}

void reportResponse(Exchange& exchange)
{
    if (exchange.responseReported || exchange.status < 200)
        return;
    exchange.responseReported = true;
    char* url = nullptr;
    curl_easy_getinfo(exchange.curl, CURLINFO_EFFECTIVE_URL, &url);
    exchange.handler->response(exchange.status, exchange.headers, url ? url : exchange.request->url);
}

// Bytes received (headers and body) and sent so far.
uint64_t progressBytes(const Exchange& exchange)
{
    return exchange.receivedBytes + static_cast<uint64_t>(exchange.lastUploaded);
}

// Activity now: the idle time counts from here, and a new window starts.
void restartIdleWindow(Exchange& exchange)
{
    exchange.lastActivity = Clock::now();
    exchange.windowStart = exchange.lastActivity;
    exchange.windowBytes = progressBytes(exchange);
}

size_t onHeader(char* buffer, size_t size, size_t count, void* context)
{
    Exchange& exchange = *static_cast<Exchange*>(context);
    size_t length = size * count;
    exchange.lastActivity = Clock::now();
    exchange.receivedBytes += length;
    const char* end = buffer + length;
    // The library takes a line that begins with a NUL byte for the end of the header block and
    // reports a success with nothing in it: a NUL anywhere makes the answer no HTTP response.
    if (memchr(buffer, '\0', length)) {
        exchange.malformed = true;
        return 0;
    }
    if (length >= 5 && strncasecmp(buffer, "HTTP/", 5) == 0) {
        // A status line starts a new header block: interim answers (100 Continue) are
        // followed by the final one.
        exchange.headers.clear();
        exchange.headerBlockEnded = false;
        const char* space = static_cast<const char*>(memchr(buffer, ' ', length));
        exchange.status = space ? std::atoi(space + 1) : 0;
        return length;
    }
    std::string line = trimmed(buffer, end);
    if (line.empty()) {
        exchange.headerBlockEnded = true;
        reportResponse(exchange);
        return length;
    }
    size_t colon = line.find(':');
    // A line that folds the one before it starts with a space or a tab: only those may lack a
    // colon.
    if (colon == std::string::npos) {
        if (buffer[0] == ' ' || buffer[0] == '\t')
            return length;
        exchange.malformed = true;
        return 0;
    }
    if (exchange.status >= 200) {
        exchange.headers.push_back(
            { line.substr(0, colon), trimmed(line.data() + colon + 1, line.data() + line.size()) });
    }
    return length;
}

size_t onBody(char* buffer, size_t size, size_t count, void* context)
{
    Exchange& exchange = *static_cast<Exchange*>(context);
    size_t length = size * count;
    exchange.receivedBytes += length;
    exchange.lastActivity = Clock::now();
    reportResponse(exchange);
    Clock::time_point handed = Clock::now();
    if (!exchange.handler->data(buffer, length)) {
        exchange.handlerRefused = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // The handler may have held the peer back: its wait is not the peer's idleness, and the
    // window moves on by it.
    Clock::time_point now = Clock::now();
    exchange.windowStart += now - handed;
    exchange.lastActivity = now;
    return length;
}

int onProgress(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    Exchange& exchange = *static_cast<Exchange*>(context);
    const HttpRequest& request = *exchange.request;
    if (request.cancelled && request.cancelled->load())
        return 1;
    Clock::time_point now = Clock::now();
    if (downloaded != exchange.lastDownloaded || uploaded != exchange.lastUploaded) {
        if (uploaded != exchange.lastUploaded)
            exchange.handler->bytesSent(static_cast<uint64_t>(uploaded));
        exchange.lastDownloaded = downloaded;
        exchange.lastUploaded = uploaded;
        exchange.lastActivity = now;
    }
    if (request.idleTimeoutSeconds <= 0)
        return 0;
    if (std::chrono::duration<double>(now - exchange.lastActivity).count() > request.idleTimeoutSeconds) {
        exchange.timedOut = true;
        return 1;
    }
    if (std::chrono::duration<double>(now - exchange.windowStart).count() > request.idleTimeoutSeconds) {
        if (progressBytes(exchange) - exchange.windowBytes < kTrickleBytes) {
            exchange.timedOut = true;
            return 1;
        }
        exchange.windowStart = now;
        exchange.windowBytes = progressBytes(exchange);
    }
    return 0;
}

HttpFailure certificateFailure(long verifyResult)
{
    switch (verifyResult) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return HttpFailure::CertificateExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return HttpFailure::CertificateNotYetValid;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return HttpFailure::CertificateUnknownRoot;
    default:
        return HttpFailure::CertificateUntrusted;
    }
}

HttpFailure failureOf(CURLcode code, const Exchange& exchange)
{
    if (exchange.malformed)
        return HttpFailure::BadResponse;
    switch (code) {
    case CURLE_OK:
        // The library may end a block at a line it cannot read without handing over the
        // blank line: an answer whose header block never ended is no answer.
        return exchange.headerBlockEnded ? HttpFailure::None : HttpFailure::BadResponse;
    case CURLE_WEIRD_SERVER_REPLY:
        return HttpFailure::BadResponse;
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
        return exchange.timedOut ? HttpFailure::TimedOut : HttpFailure::Cancelled;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailure::TimedOut;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return HttpFailure::BadURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpFailure::CannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return HttpFailure::CannotConnect;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return HttpFailure::ConnectionLost;
    case CURLE_PEER_FAILED_VERIFICATION: {
        long verifyResult = 0;
        curl_easy_getinfo(exchange.curl, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        return certificateFailure(verifyResult);
    }
    case CURLE_SSL_CONNECT_ERROR:
        return HttpFailure::SecureConnectionFailed;
    default:
        return HttpFailure::Other;
    }
}

// The process's cookie jar, shared by every exchange that manages cookies; the library
// calls the lock functions around each use.
class CookieJar {
public:
    static CURLSH* share()
    {
        static CookieJar jar;
        return jar.m_share;
    }

private:
    CookieJar()
        : m_share(curl_share_init())
    {
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, unlock);
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, &m_lock);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    static void lock(CURL*, curl_lock_data, curl_lock_access, void* mutex) { static_cast<std::mutex*>(mutex)->lock(); }
    static void unlock(CURL*, curl_lock_data, void* mutex) { static_cast<std::mutex*>(mutex)->unlock(); }

    std::mutex m_lock;
    CURLSH* m_share;
};

class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient()
    {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    HttpOutcome perform(const HttpRequest& request, HttpResponseHandler& handler) override
    {
        CURL* curl = curl_easy_init();
        if (!curl)
            return { HttpFailure::Other, "cannot create a transfer" };
        Exchange exchange;
        exchange.request = &request;
        exchange.handler = &handler;
        exchange.curl = curl;
        restartIdleWindow(exchange);

        curl_slist* headers = nullptr;
        for (const HttpHeader& header : request.headers)
            headers = curl_slist_append(headers, (header.name + ": " + header.value).c_str());
        // The headers given go out as they are; the library's own Accept line is removed. No
        // content coding is asked for or undone: the body comes as the peer sends it, so
        // that the bytes delivered are the bytes the response announced (a small gzip body
        // cannot become gigabytes). Large bodies wait for an interim "100 Continue" answer,
        // whose status line the header parser skips.
        headers = curl_slist_append(headers, "Accept:");

        curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
        // Large reads: each block the body handler gets becomes one message to the player (and
        // one progress event for a script), so a fast peer is read in few, large blocks.
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
        if (request.idleTimeoutSeconds > 0) {
            long millis = static_cast<long>(std::ceil(request.idleTimeoutSeconds * 1000));
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, millis > 0 ? millis : 1L);
        }
        if (!request.trustedCertificatesFile.empty()) {
            curl_easy_setopt(curl, CURLOPT_CAINFO, request.trustedCertificatesFile.c_str());
            curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
        }
        RequestBody body(request);
        if (!body.open()) {
            curl_slist_free_all(headers);
            curl_easy_cleanup(curl);
            return { HttpFailure::BodyFileUnreadable, "the body's file cannot be read" };
        }
        if (request.method == "HEAD") {
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        } else if (!request.bodyFile.empty() || !request.bodyTail.empty()) {
            exchange.body = &body;
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, onReadBody);
            curl_easy_setopt(curl, CURLOPT_READDATA, &exchange);
            curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, onSeekBody);
            curl_easy_setopt(curl, CURLOPT_SEEKDATA, &exchange);
            curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, kSendBufferBytes);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.length()));
            if (request.method != "POST")
                curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        } else if (request.method == "GET" && request.body.empty()) {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            if (request.method != "POST")
                curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (request.manageCookies) {
            curl_easy_setopt(curl, CURLOPT_SHARE, CookieJar::share());
            curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
        }

        CURLcode code = curl_easy_perform(curl);
        HttpOutcome outcome;
        outcome.failure = exchange.bodyUnreadable ? HttpFailure::BodyFileUnreadable : failureOf(code, exchange);
        if (outcome.failure == HttpFailure::None)
            reportResponse(exchange);
        else if (outcome.failure == HttpFailure::BadResponse)
            outcome.message = "the answer is no HTTP response: its header block is malformed";
        else if (outcome.failure == HttpFailure::BodyFileUnreadable)
            outcome.message = "the body's file ended before its length or could not be read";
        else
            outcome.message = curl_easy_strerror(code);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return outcome;
    }
};

} // namespace

std::unique_ptr<HttpClient> createHttpClient() { return std::make_unique<CurlHttpClient>(); }

std::string resolveURL(const std::string& base, const std::string& reference)
{
    CURLU* url = curl_url();
    if (!url)
        return {};
    std::string result;
    char* text = nullptr;
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK
        && curl_url_set(url, CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK
        && curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) {
        result = text;
    }
    curl_free(text);
    curl_url_cleanup(url);
    return result;
}

} // namespace platform::http
