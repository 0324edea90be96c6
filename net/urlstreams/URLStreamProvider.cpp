/*
 * Starts a load from a URL and turns what comes back into calls on the stream's callback. Local
 * URLs are read from a file, at once when small or synchronous and on a worker thread otherwise;
 * other URLs go to a URLLoadingDelegate. Work on another thread reaches the provider only as
 * queued messages that look it up through the shared token, so clearing the token silences a load.
 * The on... methods receive those messages and use the last status and the active flag to decide
 * what the callback is told. One worker runs at a time, and it is joined before the next one
 * starts.
 */
#include "net/urlstreams/URLStreamProvider.h"

#include "foundation/net/NetworkBuffers.h"
#include "net/url/HostNames.h"
#include "net/url/UrlFunctions.h"
#include "net/urlstreams/RequestHeaders.h"
#include "net/urlstreams/URLLoadingDelegate.h"
#include "platform/FileSystem.h"
#include "platform/RegularFile.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <strings.h>
#include <utility>
#include <unistd.h>

namespace urlstream {

using platform::http::HttpFailure;

namespace {

bool equalsIgnoringCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

bool urlStartsWithIgnoringCase(const std::string& text, const char* prefix)
{
    size_t length = std::char_traits<char>::length(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// Leading and trailing blanks removed, inner spaces written as "%20".
std::string urlText(const std::string& url)
{
    // Text of blanks only gives an empty string, which startNetwork refuses.
    size_t start = url.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return {};
    size_t end = url.find_last_not_of(" \t\r\n");
    std::string text;
    for (size_t i = start; i <= end; ++i) {
        if (url[i] == ' ')
            text += "%20";
        else
            text += url[i];
    }
    return text;
}

// Decides in start() between reading a file and going to the network.
bool isLocalURL(const std::string& url)
{
    return urlStartsWithIgnoringCase(url, "file:") || urlStartsWithIgnoringCase(url, "app:/")
        || urlStartsWithIgnoringCase(url, "app-storage:/");
}

} // namespace

// The default answer allows every redirect, and gives it at once, while the provider is still
// inside onRedirectCheck.
void URLStreamCallback::checkRedirect(URLStreamProvider& provider, const std::string&)
{
    provider.resumeAfterRedirectCheck(true);
}

// Other leaves the switch and shares the Unknown code with any value that has no case here.
int urlErrorCode(HttpFailure failure)
{
    switch (failure) {
    case HttpFailure::None:
        return 0;
    case HttpFailure::Cancelled:
        return URLError::Cancelled;
    case HttpFailure::TimedOut:
        return URLError::TimedOut;
    case HttpFailure::BadURL:
        return URLError::BadURL;
    case HttpFailure::CannotFindHost:
        return URLError::CannotFindHost;
    case HttpFailure::CannotConnect:
        return URLError::CannotConnect;
    case HttpFailure::ConnectionLost:
        return URLError::ConnectionLost;
    case HttpFailure::SecureConnectionFailed:
        return URLError::SecureConnectionFailed;
    case HttpFailure::CertificateExpired:
        return URLError::CertificateBadDate;
    case HttpFailure::CertificateNotYetValid:
        return URLError::CertificateNotYetValid;
    case HttpFailure::CertificateUnknownRoot:
        return URLError::CertificateUnknownRoot;
    case HttpFailure::CertificateUntrusted:
        return URLError::CertificateUntrusted;
    case HttpFailure::BadResponse:
        return URLError::BadServerResponse;
    case HttpFailure::BodyFileUnreadable:
        return URLError::FileReadFailed;
    case HttpFailure::Other:
        break;
    }
    return URLError::Unknown;
}

// Leaves the request unchanged and builds everything anew, so it can be called again for each
// redirect with the changed request.
PreparedRequest prepareRequest(const URLStreamRequest& request)
{
    PreparedRequest prepared;
    platform::http::HttpRequest& http = prepared.http;
    // A host with non-ASCII labels goes to the network in its ASCII form.
    http.url = neturl::convertURLHostToASCII(urlText(request.url));
    http.method = request.method;
    http.body = request.body;
    http.bodyFile = request.bodyFile;
    http.bodyTail = request.bodyTail;
    http.trustedCertificatesFile = request.trustedCertificatesFile;
    http.manageCookies = request.manageCookies;
    // Content versions 6 and 7 get 3600 seconds whatever the request sets; from version 8 on the
    // request's own limit counts, when it has one.
    if (request.contentVersion == 6 || request.contentVersion == 7)
        http.idleTimeoutSeconds = 3600;
    else if (request.contentVersion >= 8 && request.idleTimeoutSet)
        http.idleTimeoutSeconds = request.idleTimeoutMillis / 1000;
    // A load without a limit of its own has the default one: a server that stalls or
    // trickles must not hold it for ever.
    if (!(http.idleTimeoutSeconds > 0))
        http.idleTimeoutSeconds = URLStreamProvider::kDefaultIdleTimeoutSeconds;

    prepared.useCache = request.useCache;
    std::optional<std::string> scriptReferrer;
    bool hasBody = !request.body.empty() || !request.bodyFile.empty() || !request.bodyTail.empty();
    if (!request.headerText.empty()) {
        HeaderText parsed;
        parseHeaderText(request.headerText, HeaderSpacing::SkipAllSpaces, HeaderValues::AllowEmpty, parsed);
        // The first line of the header text is sent as Content-Type only along with a body, unless
        // the request asks for it without one. The default types further down are for requests
        // with no header text at all.
        if (!parsed.contentType.empty() && (hasBody || request.contentTypeWithoutBody))
            http.headers.push_back({ "Content-Type", parsed.contentType });
        static const char* const kConditional[]
            = { "If-None-Match", "If-Modified-Since", "If-Match", "If-Range", "If-Unmodified-Since", "Range" };
        for (const HttpHeader& line : parsed.lines) {
            // Set aside instead of sent as it stands, because whether it may go out is decided
            // below. Of several Referer lines the last one counts.
            if (equalsIgnoringCase(line.name, "Referer")) {
                scriptReferrer = line.value;
                continue;
            }
            http.headers.push_back(line);
            // A conditional or Range header asks for an answer that depends on the copy the
            // requester already holds, so the cache is left out of it.
            for (const char* name : kConditional) {
                if (equalsIgnoringCase(line.name, name))
                    prepared.useCache = false;
            }
        }
    } else if (hasBody) {
        http.headers.push_back(
            { "Content-Type", request.remoting ? "application/x-amf" : "application/x-www-form-urlencoded" });
    }
    http.headers.push_back({ "User-Agent", request.userAgent.value_or(kDefaultUserAgent) });
    // Without a security context no Referer is sent. With one, an allowed Referer from the header
    // text wins; otherwise the requester's own URL is used, if mayCarryReferrer permits it for
    // this target.
    if (request.hasSecurityContext) {
        if (scriptReferrer && request.scriptReferrerAllowed)
            http.headers.push_back({ "Referer", *scriptReferrer });
        else if (!request.requesterURL.empty() && neturl::mayCarryReferrer(http.url, request.requesterURL))
            http.headers.push_back({ "Referer", request.requesterURL });
    }
    http.headers.push_back({ kRuntimeVersionHeader, kRuntimeVersion });
    return prepared;
}

// On false the request is unchanged. The new URL is not set here; the callers do that.
bool redirectRequest(int status, URLStreamRequest& request)
{
    // The rule is told on a stand-in body: whether it keeps one says whether the whole body, file
    // and tail included, goes along.
    std::string method = request.method;
    std::string body = "body";
    if (!rewriteMethodForRedirect(status, method, body))
        return false;
    request.method = method;
    // All three parts go together: prepareRequest takes any one that is left as a body and would
    // send a Content-Type with the GET.
    if (body.empty()) {
        request.body.clear();
        request.bodyFile.clear();
        request.bodyTail.clear();
    }
    return true;
}

// A body of 10 bytes, a file of 100 and a tail of 5 give 115. When the file's size cannot be read
// the result is 15, and no exception is thrown.
uint64_t requestBodyLength(const URLStreamRequest& request)
{
    uint64_t length = request.body.size() + request.bodyTail.size();
    if (request.bodyFile.empty())
        return length;
    std::error_code failure;
    uint64_t fileLength = std::filesystem::file_size(request.bodyFile, failure);
    return failure ? length : length + fileLength;
}

// Bytes posted to the player's queue count as network buffer memory until their message has
// run or was dropped with the queue.
struct URLStreamProvider::Token::Block {
    Block() = default;
    // A copy would subtract the same bytes from the count a second time when it is destroyed.
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    // After take() the block is empty and this subtracts 0; for a message dropped before it ran,
    // it gives back the whole amount.
    ~Block() { foundation::addNetworkBufferBytes(foundation::NetworkBufferKind::Stream, -int64_t(bytes.size())); }

    void append(const char* data, size_t length)
    {
        bytes.append(data, length);
        foundation::addNetworkBufferBytes(foundation::NetworkBufferKind::Stream, int64_t(length));
    }
    // The bytes leave the block (and the count) for delivery.
    std::string take()
    {
        foundation::addNetworkBufferBytes(foundation::NetworkBufferKind::Stream, -int64_t(bytes.size()));
        // The exchange leaves a string that is certainly empty, which a plain move does not
        // promise; the destructor counts on its size.
        return std::exchange(bytes, std::string());
    }

    std::string bytes;
};

// Only the token's reference is dropped. The queued message keeps its own, so the bytes are still
// delivered.
void URLStreamProvider::Token::closeBlock()
{
    std::lock_guard<std::mutex> lock(queuedLock);
    openBlock.reset();
}

// Called on the loading thread, while the message it posts runs on the player's thread. What the
// two share in the token is guarded by queuedLock.
void URLStreamProvider::Token::postData(const std::shared_ptr<Token>& token, PlayerMessageQueue& queue,
    const char* bytes, size_t length, const std::atomic<bool>& cancelled)
{
    std::shared_ptr<Block> block;
    {
        std::unique_lock<std::mutex> lock(token->queuedLock);
        // Polled: a cancel sets the flag without the lock.
        while (token->queuedBytes > kMaxQueuedBytes && !cancelled.load() && token->provider.load())
            token->drained.wait_for(lock, std::chrono::milliseconds(20));
        // Added after the wait, which looks only at what is already queued, so the total may pass
        // the limit by the length of one piece.
        token->queuedBytes += length;
        // The message for this block has not run yet and will carry these bytes too, so nothing
        // more is posted.
        if (token->openBlock) {
            token->openBlock->append(bytes, length);
            return;
        }
        block = std::make_shared<Block>();
        // The old contents must be cleared before the append: they were delivered already and are
        // no longer in the buffer count. Clearing normally keeps the capacity, which is the point
        // of reusing the string.
        block->bytes = std::move(token->spare);
        block->bytes.clear();
        block->append(bytes, length);
        token->openBlock = block;
    }
    // Posted after the lock is released, because the message takes the same lock.
    queue.post([token, block] {
        std::string taken;
        {
            std::lock_guard<std::mutex> lock(token->queuedLock);
            // A newer block may be open by now: with data, a response and more data queued, the
            // first block's message runs while the second block is the open one.
            if (token->openBlock == block)
                token->openBlock.reset();
            // Emptied under the same lock that appends use, so bytes cannot slip into a block
            // whose message has already taken its contents.
            taken = block->take();
            token->queuedBytes -= taken.size();
        }
        // Wakes the loading thread before the bytes are handed over, so it can fetch more while
        // the player works on these.
        token->drained.notify_all();
        // Called without the lock: the callback may cancel the load, which joins the worker, and
        // the worker may be waiting for this lock.
        if (URLStreamProvider* provider = token->provider.load())
            provider->onData(taken);
        std::lock_guard<std::mutex> lock(token->queuedLock);
        // Of the two buffers the larger is kept. The lock is taken again for this, as the loading
        // thread may be reading spare.
        if (token->spare.capacity() < taken.capacity())
            token->spare = std::move(taken);
    });
}

// The callback and the queue are kept by the provider and must outlive it. The token stores the
// provider's address, so the object has to stay where it is.
URLStreamProvider::URLStreamProvider(
    URLStreamRequest request, URLStreamCallback& callback, PlayerMessageQueue& queue, LocalPathResolver resolver)
    : m_request(std::move(request))
    , m_callback(callback)
    , m_queue(queue)
    , m_resolveLocalPath(std::move(resolver))
    , m_token(std::make_shared<Token>())
    , m_idle(std::make_shared<std::atomic<bool>>(true))
{
    m_token->provider.store(this);
    m_token->synchronous = m_request.synchronous;
}

// The token is cleared first, so messages still queued find nobody. The worker is then joined
// while the queue reference and cancel flag it uses still exist.
URLStreamProvider::~URLStreamProvider()
{
    m_token->provider.store(nullptr);
    stopWorker();
}

// Blocks until the worker has left, so it must not be called on the worker itself. The flag is
// lowered again afterwards, or the next load would start out cancelled.
void URLStreamProvider::stopWorker()
{
    m_cancelled.store(true);
    if (m_worker.joinable())
        m_worker.join();
    m_cancelled.store(false);
}

void URLStreamProvider::cancel()
{
    // The token is replaced so that messages of the cancelled load find nobody.
    m_token->provider.store(nullptr);
    stopWorker();
    m_token = std::make_shared<Token>();
    m_token->provider.store(this);
    // A new token is not synchronous by default, so the mode has to be copied from the request
    // again.
    m_token->synchronous = m_request.synchronous;
    m_active = false;
    m_idle->store(true);
}

void URLStreamProvider::deliver(std::function<void(URLStreamProvider&)> message)
{
    if (m_request.synchronous) {
        message(*this);
        return;
    }
    m_queue.post([token = m_token, message = std::move(message)] {
        if (URLStreamProvider* provider = token->provider.load())
            message(*provider);
    });
}

bool URLStreamProvider::start()
{
    if (isLocalURL(m_request.url))
        return startLocalFile();
    return startNetwork();
}

// False means that the URL was refused or led to no path. Once there is a path the result is true,
// and a file that cannot be opened or read is reported through the callback.
bool URLStreamProvider::startLocalFile()
{
    if (!m_callback.setResponseURL(m_request.url))
        return false;
    std::optional<std::string> path;
    // A "file:" URL is converted here and is never passed to the resolver, which serves only the
    // "app:/" and "app-storage:/" forms.
    if (std::string filePath; urlStartsWithIgnoringCase(m_request.url, "file:") && PlatformPathText::fileURLPath(m_request.url, filePath))
        path = std::move(filePath);
    if (!path && m_resolveLocalPath && !urlStartsWithIgnoringCase(m_request.url, "file:"))
        path = m_resolveLocalPath(m_request.url);
    if (!path)
        return false;

    // Only a regular file is read: a folder is no file, and a FIFO or a device (/dev/zero,
    // whose size reads as 0) would block or never end.
    std::string error;
    int descriptor = platform::openRegularFile(*path, error);
    std::FILE* file = descriptor >= 0 ? fdopen(descriptor, "rb") : nullptr;
    // After a successful fdopen, fclose closes the descriptor too; when fdopen fails the
    // descriptor is still open and has to be closed here.
    if (!file && descriptor >= 0)
        ::close(descriptor);
    // beginDelivery is asked only when the file is open. If it declines, the load fails in the
    // same way as for a missing file.
    if (!file || !m_callback.beginDelivery()) {
        if (file)
            std::fclose(file);
        m_callback.streamFailed();
        return true;
    }
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // An empty file is not announced with a size; it goes straight on to the reading below.
    if (size > 0)
        m_callback.streamOpened(size);

    if (size > static_cast<long>(kInlineFileLimit) && !m_request.synchronous) {
        m_active = true;
        m_idle->store(false);
        // Assigning to a std::thread that is still joinable ends the program, so an earlier worker
        // is joined first.
        stopWorker();
        // The raw this is valid because the provider joins the worker before it goes away. The
        // token is captured as it is now, so the bytes stay tied to this load.
        m_worker = std::thread([this, file, token = m_token, idle = m_idle] {
            std::string buffer(kInlineFileLimit, '\0');
            for (;;) {
                size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
                if (n > 0)
                    Token::postData(token, m_queue, buffer.data(), n, m_cancelled);
                // A short read means the end of the file or an error. A file of exactly two
                // buffers needs a third read, which gives 0 bytes and ends the loop.
                if (n < buffer.size() || m_cancelled.load()) {
                    bool failed = std::ferror(file) != 0;
                    token->closeBlock();
                    // Posted after the last block, so the player sees the end of the stream behind
                    // its data. The error state was read beforehand, since the file is closed by
                    // the time this runs.
                    m_queue.post([token, failed] {
                        if (URLStreamProvider* p = token->provider.load()) {
                            if (failed)
                                p->onError(URLError::FileReadFailed);
                            else
                                p->onFinish();
                        }
                    });
                    break;
                }
            }
            std::fclose(file);
            idle->store(true);
        });
        return true;
    }

    std::string buffer(kInlineFileLimit, '\0');
    for (;;) {
        size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
        // Checked before delivery, so the bytes of a read that failed are not passed on.
        if (std::ferror(file)) {
            std::fclose(file);
            m_callback.streamFailed();
            return true;
        }
        // The final read of 0 bytes is delivered too: it tells the stream the data ended.
        m_callback.dataReceived(buffer.data(), n);
        if (n == 0)
            break;
    }
    m_callback.streamComplete();
    std::fclose(file);
    return true;
}

// False only for a blank URL, and then nothing has been started. A synchronous request runs to its
// end in here, with its callbacks made before the return.
bool URLStreamProvider::startNetwork()
{
    if (urlText(m_request.url).empty())
        return false;
    // Comes before the idle flag is cleared: a worker that has just posted a redirect check still
    // sets idle to true as it leaves, and that would mark the new load as idle.
    stopWorker();
    m_active = true;
    m_idle->store(false);
    // The delegate works on its own copy of the request, but refers to the queue and the cancel
    // flag of this provider.
    auto delegate = std::make_shared<URLLoadingDelegate>(m_token, m_request, m_queue, m_cancelled, m_idle);
    if (m_request.synchronous) {
        delegate->run();
        return true;
    }
    m_worker = std::thread([delegate] { delegate->run(); });
    return true;
}

// A refusal only marks the provider idle; the callback is not called, since the refusal came from
// the caller.
bool URLStreamProvider::resumeAfterRedirectCheck(bool allowed)
{
    if (!allowed) {
        m_idle->store(true);
        return true;
    }
    URLStreamRequest next = m_request;
    bool accepted = redirectRequest(m_status, next);
    if (!accepted || m_pendingRedirectURL.empty()) {
        // A redirect that may not be followed (a PUT answered by 302) is the load's last
        // response: the load fails on its status instead of waiting for ever.
        m_idle->store(true);
        m_callback.streamFailed();
        return true;
    }
    // 0 stands for no HTTP status yet; otherwise the redirect's 3xx would still count as the
    // status of the new load.
    m_status = 0;
    m_request = std::move(next);
    m_request.url = m_pendingRedirectURL;
    // Carried into the new delegate, which goes on counting from here towards the redirect limit.
    ++m_request.redirectCount;
    m_pendingRedirectURL.clear();
    return startNetwork();
}

// A 404 for requester version 9 without deliverErrorBodies does not open the stream, yet its
// headers and URL are still reported. From version 10 on it does open the stream.
void URLStreamProvider::onResponse(int status, const std::string& headerText, const std::string& url, int64_t expectedLength)
{
    if (status < 400 || m_request.deliverErrorBodies || m_request.requesterVersion > 9)
        m_callback.streamOpened(expectedLength);
    if (!headerText.empty())
        m_callback.setResponseHeaders(headerText, status);
    m_status = status;
    m_responseURL = url;
    m_callback.setResponseURL(url);
}

// Status 0 covers local files, which have no HTTP status. Unlike in onResponse, a 3xx does not
// pass by itself: its stream is opened but its body is dropped.
void URLStreamProvider::onData(const std::string& bytes)
{
    bool statusOK = m_status == 0 || (m_status >= 200 && m_status <= 299);
    if (statusOK || m_request.deliverErrorBodies || m_request.requesterVersion > 9)
        m_callback.dataReceived(bytes.data(), bytes.size());
}

void URLStreamProvider::onBytesSent(uint64_t count)
{
    // Upload counts that arrive after the load has ended are dropped.
    if (m_active)
        m_callback.bytesSent(count);
}

// The active flag lets the end be told once. The requester's version plays no part here: for
// version 10 a 404 delivers its body and still ends in streamFailed, unless deliverErrorBodies is
// set.
void URLStreamProvider::onFinish()
{
    if (m_active) {
        m_active = false;
        bool statusOK = m_status == 0 || (m_status >= 200 && m_status <= 299);
        if (statusOK || m_request.deliverErrorBodies)
            m_callback.streamComplete();
        else
            m_callback.streamFailed();
    }
}

void URLStreamProvider::onError(int code)
{
    // A refused login ends like any response with status 401, so deliverErrorBodies decides
    // between complete and failed. The load must still be active here, or onFinish would do
    // nothing.
    if (code == URLError::UserCancelledAuthentication || code == URLError::UserAuthenticationRequired) {
        m_status = 401;
        onFinish();
        return;
    }
    m_active = false;
    m_lastError = code;
    m_callback.streamFailed();
}

// Everything is stored before the callback is asked, because the answer may come inside the call
// and start the next load, which reads the status and URL and sets the active flag.
void URLStreamProvider::onRedirectCheck(int status, const std::string& newURL)
{
    m_active = false;
    m_status = status;
    m_pendingRedirectURL = newURL;
    m_callback.checkRedirect(*this, newURL);
}

} // namespace urlstream
