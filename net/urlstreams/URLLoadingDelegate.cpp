/*
 * Runs one load as a loop of HTTP exchanges, until one gives a final response, an error or a
 * redirect that the player must decide on. A fresh Exchange stands between the HTTP client and the
 * provider on each pass: it forwards a final response as it arrives, and keeps the status, headers
 * and URL of a held-back one for run() to act on. Messages find the provider through the token,
 * directly for a synchronous load and through the player's queue otherwise. Every way out of run()
 * sets the idle flag.
 */
#include "net/urlstreams/URLLoadingDelegate.h"

#include "net/urlstreams/RequestHeaders.h"

#include <cstdlib>
#include <strings.h>

namespace urlstream {

using platform::http::HttpFailure;
using platform::http::HttpOutcome;
using platform::http::HttpResponseHandler;

namespace {

// The first match wins, whatever its letter case. The pointer goes into the given vector, so it
// lasts only while that vector is unchanged.
const HttpHeader* findHeader(const std::vector<HttpHeader>& headers, const char* name)
{
    for (const HttpHeader& header : headers) {
        if (strcasecmp(header.name.c_str(), name) == 0)
            return &header;
    }
    return nullptr;
}

// A 302 with a Location is a redirect; a 304, or a 3xx without a Location, goes to the provider as
// an ordinary response.
bool isRedirect(int status, const std::vector<HttpHeader>& headers)
{
    return status >= 300 && status < 400 && status != 304 && findHeader(headers, "Location");
}

} // namespace

// One exchange: the final response is held back while it is a redirect or an
// authentication challenge (its body is not delivered), otherwise it and its body go to
// the provider as they arrive.
class URLLoadingDelegate::Exchange final : public HttpResponseHandler {
public:
    explicit Exchange(URLLoadingDelegate& delegate)
        : m_delegate(delegate)
    {
    }

    void response(int status, const std::vector<HttpHeader>& headers, const std::string& url) override
    {
        m_status = status;
        m_headers = headers;
        m_url = url;
        // A response is held back only when the header that run() needs is present, so run() uses
        // what findHeader returns without a null test.
        m_heldBack = isRedirect(status, headers) || (status == 401 && findHeader(headers, "WWW-Authenticate"));
        if (!m_heldBack)
            m_delegate.sendResponse(status, headers, url);
    }

    bool data(const char* bytes, size_t length) override
    {
        if (m_heldBack)
            return true;
        m_delegate.sendData(bytes, length);
        return !m_delegate.m_cancelled.load();
    }

    // Told again after each further kUploadProgressStep bytes, and at the end of the body.
    void bytesSent(uint64_t count) override
    {
        // With a body of 100000 bytes, a count of 50000 is passed over, 70000 is told, and 100000
        // is told because it reaches the end, although fewer than 65536 bytes came since. A
        // repeated count is dropped.
        if (count == m_toldSent || (count < m_toldSent + kUploadProgressStep && count < m_delegate.m_bodyLength))
            return;
        m_toldSent = count;
        m_delegate.send([count](URLStreamProvider& p) { p.onBytesSent(count); });
    }

    bool heldBack() const { return m_heldBack; }
    int status() const { return m_status; }
    const std::vector<HttpHeader>& headers() const { return m_headers; }
    const std::string& url() const { return m_url; }

private:
    URLLoadingDelegate& m_delegate;
    int m_status { 0 };
    std::vector<HttpHeader> m_headers;
    std::string m_url;
    bool m_heldBack { false };
    uint64_t m_toldSent { 0 };
    static constexpr uint64_t kUploadProgressStep = 65536;
};

URLLoadingDelegate::URLLoadingDelegate(std::shared_ptr<URLStreamProvider::Token> token, URLStreamRequest request,
    PlayerMessageQueue& queue, const std::atomic<bool>& cancelled, std::shared_ptr<std::atomic<bool>> idle)
    : m_token(std::move(token))
    , m_request(std::move(request))
    , m_queue(queue)
    , m_cancelled(cancelled)
    , m_idle(std::move(idle))
{
}

void URLLoadingDelegate::send(std::function<void(URLStreamProvider&)> message)
{
    if (m_token->synchronous) {
        if (URLStreamProvider* provider = m_token->provider.load())
            message(*provider);
        return;
    }
    m_token->closeBlock();
    // The message holds the token and not this delegate, because it may run after the load has
    // ended and the delegate is gone.
    m_queue.post([token = m_token, message = std::move(message)] {
        if (URLStreamProvider* provider = token->provider.load())
            message(*provider);
    });
}

void URLLoadingDelegate::sendData(const char* bytes, size_t length)
{
    if (m_token->synchronous) {
        if (URLStreamProvider* provider = m_token->provider.load())
            provider->onData(std::string(bytes, length));
        return;
    }
    URLStreamProvider::Token::postData(m_token, m_queue, bytes, length, m_cancelled);
}

void URLLoadingDelegate::sendResponse(int status, const std::vector<HttpHeader>& headers, const std::string& url)
{
    std::string text;
    // Stays -1 when the response has no Content-Length; of several, the last one counts.
    int64_t expectedLength = -1;
    for (const HttpHeader& header : headers) {
        text += header.name + ": " + header.value + "\r\n";
        if (strcasecmp(header.name.c_str(), "Content-Length") == 0)
            expectedLength = std::strtoll(header.value.c_str(), nullptr, 10);
    }
    send([status, text, url, expectedLength](URLStreamProvider& p) { p.onResponse(status, text, url, expectedLength); });
}

void URLLoadingDelegate::finish()
{
    send([](URLStreamProvider& p) { p.onFinish(); });
    // Set after the last message is posted: for a queued load, idle means that loading is done,
    // not that the player has handled the message yet.
    m_idle->store(true);
}

void URLLoadingDelegate::fail(int code)
{
    send([code](URLStreamProvider& p) { p.onError(code); });
    m_idle->store(true);
}

void URLLoadingDelegate::run()
{
    // The body's file is read as the request goes out (the HTTP client fails the exchange when it
    // cannot be read), so a file of any length is sent without being held in memory.
    m_bodyLength = requestBodyLength(m_request);
    PreparedRequest prepared = prepareRequest(m_request);
    platform::http::HttpRequest http = prepared.http;
    http.cancelled = &m_cancelled;
    std::unique_ptr<platform::http::HttpClient> client = platform::http::createHttpClient();
    bool credentialsSent = false;
    // Starts from the count carried in the request, so a chain of redirects that the player checks
    // one by one keeps to the same limit as a chain followed here.
    int redirects = m_request.redirectCount;

    for (;;) {
        Exchange exchange(*this);
        HttpOutcome outcome = client->perform(http, exchange);
        // Null means the provider was destroyed or cancelled this load while the exchange ran, so
        // there is nobody left to tell.
        if (!m_token->provider.load()) {
            m_idle->store(true);
            return;
        }
        if (outcome.failure != HttpFailure::None) {
            fail(urlErrorCode(outcome.failure));
            return;
        }
        if (!exchange.heldBack()) {
            finish();
            return;
        }
        int status = exchange.status();
        if (status == 401) {
            // Credentials go out only in answer to a challenge, and only once: a second
            // challenge means they were refused.
            bool basic = strncasecmp(findHeader(exchange.headers(), "WWW-Authenticate")->value.c_str(), "Basic", 5) == 0;
            if (basic && m_request.authenticate && !m_request.userName.empty() && !m_request.password.empty()
                && !credentialsSent) {
                credentialsSent = true;
                // The header is added to http and not to m_request; the next pass sends the same
                // request again with it.
                http.headers.push_back(
                    { "Authorization", "Basic " + base64(m_request.userName + ":" + m_request.password) });
                continue;
            }
            // The response goes first, so that the provider has its headers and URL when the error
            // makes it finish the load with status 401.
            sendResponse(status, exchange.headers(), exchange.url());
            fail(URLError::UserCancelledAuthentication);
            return;
        }

        // A Location may be relative, so it is resolved against the URL that answered, not the one
        // first asked for.
        std::string target = platform::http::resolveURL(exchange.url(), findHeader(exchange.headers(), "Location")->value);
        if (!m_request.followRedirects || target.empty()) {
            sendResponse(status, exchange.headers(), exchange.url());
            finish();
            return;
        }
        if (redirects >= URLStreamProvider::kMaxRedirects) {
            fail(URLError::TooManyRedirects);
            return;
        }
        // Extra header lines in the request leave the decision to the player, unless the requester
        // is the application or the runtime. With checkEveryRedirect the player decides in any
        // case.
        bool followAtOnce = !m_request.checkEveryRedirect
            && (headerLineCount(m_request.headerText) == 0 || m_request.requesterIsApplicationOrRuntime);
        if (!followAtOnce) {
            // This load ends here. An allowed redirect continues as a new load, begun by the
            // provider's resumeAfterRedirectCheck; for a synchronous request that can happen
            // inside this very call.
            send([status, target](URLStreamProvider& p) { p.onRedirectCheck(status, target); });
            m_idle->store(true);
            return;
        }
        if (++redirects > URLStreamProvider::kMaxRedirects) {
            fail(URLError::TooManyRedirects);
            return;
        }
        // Worked out on a copy, so a refusal leaves m_request as it was. A PUT answered by 302 is
        // refused, and the redirect itself becomes the final response.
        URLStreamRequest next = m_request;
        if (!redirectRequest(status, next)) {
            sendResponse(status, exchange.headers(), exchange.url());
            finish();
            return;
        }
        next.url = target;
        std::vector<HttpHeader> kept;
        for (const HttpHeader& header : http.headers) {
            if (strcasecmp(header.name.c_str(), "Authorization") == 0)
                kept.push_back(header);
        }
        m_request = next;
        http = prepareRequest(m_request).http;
        // prepareRequest returns a new HttpRequest, so the cancel flag has to be attached again
        // for the next exchange.
        http.cancelled = &m_cancelled;
        // Credentials given for one origin are not sent to another.
        if (!kept.empty() && platform::http::resolveURL(target, "/") == platform::http::resolveURL(exchange.url(), "/"))
            http.headers.insert(http.headers.end(), kept.begin(), kept.end());
    }
}

} // namespace urlstream
