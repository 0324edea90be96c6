/*
 * Runs HTTP exchanges on a thread of their own and hands the answer over through fields guarded by
 * m_lock, with m_changed waking the waiters. There are two ways in: setServer, openRequest,
 * appendBody and send, with the caller watching the status, or post followed by read until it
 * answers -1. Both end in startExchange, which joins the previous thread before it resets the
 * shared state.
 */
#include "host_ios/net/HttpStreamRequest.h"

#include "net/urlstreams/RequestHeaders.h"

#include <chrono>
#include <cstring>

namespace hostios {

using platform::http::HttpHeader;
using platform::http::HttpRequest;
using urlstream::HeaderSpacing;
using urlstream::HeaderText;
using urlstream::HeaderValues;

RequestBusyGuard::RequestBusyGuard(std::mutex& lock, bool& busy)
    : m_lock(lock)
    , m_busy(busy)
{
    // The lock is held for the test and set but not for the sleep, so the holder's destructor can
    // take it to clear the flag. A thread that already holds the flag would wait here forever.
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_busy) {
                m_busy = true;
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

RequestBusyGuard::~RequestBusyGuard()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_busy = false;
}

// The answer of one exchange, gathered on the exchange's thread.
class HttpStreamRequest::Exchange final : public platform::http::HttpResponseHandler {
public:
    explicit Exchange(HttpStreamRequest& owner)
        : m_owner(owner)
    {
    }

    void response(int status, const std::vector<HttpHeader>& headers, const std::string&) override
    {
        std::string text;
        for (const HttpHeader& header : headers)
            text += header.name + ": " + header.value + "\r\n";
        std::lock_guard<std::mutex> guard(m_owner.m_lock);
        // Stored before the waiters are woken, so post finds the status in place once
        // m_answerStarted is true.
        m_owner.m_status.store(status);
        m_owner.m_responseHeaderText = text;
        m_owner.m_answerStarted = true;
        m_owner.m_changed.notify_all();
    }

    bool data(const char* bytes, size_t length) override
    {
        std::lock_guard<std::mutex> guard(m_owner.m_lock);
        m_owner.m_responseBody.append(bytes, length);
        m_owner.m_changed.notify_all();
        // The bytes are kept either way; the result turns false once finishThread has asked for
        // the end.
        return !m_owner.m_cancelled.load();
    }

    void bytesSent(uint64_t sent) override { m_owner.m_bytesWritten.store(sent); }

private:
    HttpStreamRequest& m_owner;
};

HttpStreamRequest::HttpStreamRequest()
    : m_userAgent(urlstream::kDefaultUserAgent)
{
}

HttpStreamRequest::~HttpStreamRequest() { close(); }

bool HttpStreamRequest::setServer(const std::string& host, int port, bool secure)
{
    m_host = host;
    m_port = port;
    m_secure = secure;
    m_bodyBuffer.clear();
    m_bodyFill = 0;
    m_status.store(0);
    std::lock_guard<std::mutex> guard(m_lock);
    m_responseBody.clear();
    return true;
}

std::string HttpStreamRequest::urlFor(const std::string& host, int port, bool secure, const std::string& path)
{
    // The port is written out even when it is the scheme's own: port 0 with secure gives ":443".
    // The path follows directly, so it brings its own leading slash.
    if (port <= 0)
        port = secure ? 443 : 80;
    return std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) + path;
}

bool HttpStreamRequest::requestHeaders(
    const std::string& userAgent, const std::string& headerText, uint64_t contentLength, std::vector<HttpHeader>& out)
{
    // Cleared before any check, so a refused request leaves an empty list and not the headers of
    // an earlier one.
    out.clear();
    if (userAgent.empty())
        return false;
    HeaderText parsed;
    if (!urlstream::parseHeaderText(headerText, HeaderSpacing::SkipOneSpace, HeaderValues::RequireValues, parsed))
        return false;
    out.push_back({ "Connection", "Close" });
    out.push_back({ "User-Agent", userAgent });
    out.push_back({ urlstream::kRuntimeVersionHeader, urlstream::kRuntimeVersion });
    out.push_back({ "Accept-Types", "text/*" });
    if (!parsed.contentType.empty())
        out.push_back({ "Content-Type", parsed.contentType });
    out.insert(out.end(), parsed.lines.begin(), parsed.lines.end());
    out.push_back({ "Content-Length", std::to_string(contentLength) });
    return true;
}

bool HttpStreamRequest::openRequest(
    const std::string& path, const std::string& headerText, uint32_t contentLength, const std::string& method)
{
    // Stays false until all checks pass, so send after a refused open answers 1 and sends nothing.
    m_requestOpen = false;
    m_bodyBuffer.assign(contentLength, 0);
    m_bodyFill = 0;
    if (m_host.empty())
        return false;
    m_request = HttpRequest {};
    m_request.url = urlFor(m_host, m_port, m_secure, path);
    m_request.method = method;
    m_request.trustedCertificatesFile = m_trustedCertificates;
    m_request.manageCookies = m_sendCookies;
    if (!requestHeaders(m_userAgent, headerText, contentLength, m_request.headers))
        return false;
    m_requestOpen = true;
    return true;
}

bool HttpStreamRequest::appendBody(const void* bytes, size_t length)
{
    // The buffer holds what openRequest announced; bytes past it would overrun it.
    size_t room = m_bodyBuffer.size() - m_bodyFill;
    // Bytes beyond the room are dropped without an error: with 100 announced and 80 filled, a call
    // with 30 copies 20 and still returns true.
    size_t n = std::min(length, room);
    if (n > 0) {
        std::memcpy(m_bodyBuffer.data() + m_bodyFill, bytes, n);
        m_bodyFill += n;
    }
    return true;
}

void HttpStreamRequest::startExchange(HttpRequest request)
{
    // The old thread must be joined before the reset, or it could still write its answer into the
    // new one's fields. Assigning to m_thread while it is joinable would also terminate the
    // program.
    finishThread();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_responseBody.clear();
        m_responseHeaderText.clear();
        m_readOffset = 0;
        m_answerStarted = false;
        m_ended = false;
    }
    m_status.store(0);
    m_bytesWritten.store(0);
    // Has to come after finishThread, which sets the flag, and before the new thread starts, which
    // would otherwise begin cancelled.
    m_cancelled.store(false);
    // The request is moved into the thread, so the caller's copy may go away while the exchange
    // runs.
    m_thread = std::thread([this, request = std::move(request)]() mutable {
        request.cancelled = &m_cancelled;
        Exchange exchange(*this);
        platform::http::HttpOutcome outcome = platform::http::createHttpClient()->perform(request, exchange);
        std::lock_guard<std::mutex> guard(m_lock);
        // A failure replaces a status already received: an answer that began with 200 and then
        // broke off ends as -1.
        if (outcome.failure != platform::http::HttpFailure::None)
            m_status.store(-1);
        // Set after success and failure alike, since post and read rely on it to stop waiting when
        // no more bytes can come.
        m_ended = true;
        m_changed.notify_all();
    });
}

int HttpStreamRequest::send()
{
    if (!m_requestOpen) {
        close();
        return 1;
    }
    HttpRequest request = m_request;
    // Only the filled part of the buffer is sent. m_request itself is left unchanged and open, so
    // the same request can be sent again.
    request.body.assign(m_bodyBuffer.data(), m_bodyFill);
    startExchange(std::move(request));
    return 0;
}

std::string HttpStreamRequest::responseBody() const
{
    // Returns a copy taken under the lock, because the exchange's thread may be appending
    // meanwhile.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_responseBody;
}

std::string HttpStreamRequest::responseHeaderText() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_responseHeaderText;
}

bool HttpStreamRequest::post(const std::string& host, const std::string& path, int port, const void* body,
    size_t length, bool secure, const std::string& contentType)
{
    // Built apart from m_request and the server set by setServer, so a post needs neither
    // setServer nor openRequest.
    HttpRequest request;
    request.url = urlFor(host, port, secure, path);
    request.method = "POST";
    request.trustedCertificatesFile = m_trustedCertificates;
    request.manageCookies = m_sendCookies;
    if (!contentType.empty())
        request.headers.push_back({ "Content-Type", contentType });
    request.body.assign(static_cast<const char*>(body), length);
    startExchange(std::move(request));
    std::unique_lock<std::mutex> lock(m_lock);
    // Waiting for m_ended as well lets a connection that fails before any answer end the wait.
    m_changed.wait(lock, [&] { return m_answerStarted || m_ended; });
    // An answer that started but has already failed shows -1 here and counts as not open.
    bool open = m_answerStarted && m_status.load() > 0;
    lock.unlock();
    if (!open) {
        // close joins the exchange's thread, which needs m_lock to finish, so the lock has been
        // released before this.
        close();
        return false;
    }
    m_responsePending = true;
    return true;
}

int HttpStreamRequest::read(void* buffer, int capacity)
{
    m_responsePending = false;
    if (!m_thread.joinable() || capacity <= 0)
        return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_readTimeLimitMillis);
    std::unique_lock<std::mutex> lock(m_lock);
    // The time limit covers one call and not the whole answer. Bytes that arrived before the end
    // or a failure are still handed out before -1.
    bool ready = m_changed.wait_until(lock, deadline, [&] { return m_responseBody.size() > m_readOffset || m_ended; });
    if (!ready) {
        // Joining with the lock held would deadlock, as the thread takes it to deliver data and to
        // end. Afterwards m_thread is not joinable, so later reads answer -1 at once.
        lock.unlock();
        // Nothing for too long: the answer is given up and its exchange ended.
        finishThread();
        return -1;
    }
    size_t available = m_responseBody.size() - m_readOffset;
    if (available == 0)
        return -1;
    // A finished answer of 1000 bytes read with capacity 400 comes as 400, 400 and 200, then -1.
    size_t n = std::min(available, static_cast<size_t>(capacity));
    std::memcpy(buffer, m_responseBody.data() + m_readOffset, n);
    m_readOffset += n;
    return static_cast<int>(n);
}

void HttpStreamRequest::finishThread()
{
    // The flag goes up before the join so that a running exchange can stop early; it stays set
    // until startExchange clears it.
    m_cancelled.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

void HttpStreamRequest::close()
{
    // Runs before m_lock is taken, for the thread needs that lock to end. The status and the
    // header text are not cleared here.
    finishThread();
    m_responsePending = false;
    m_requestOpen = false;
    m_bodyBuffer.clear();
    m_bodyFill = 0;
    std::lock_guard<std::mutex> guard(m_lock);
    m_responseBody.clear();
}

} // namespace hostios
