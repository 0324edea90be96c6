#include "host_ios/runtime/PlayerURLStreams.h"

#include "foundation/net/NetworkASync.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/TaskMessage.h"

#include <functional>
#include <memory>
#include <utility>

namespace runtime {

namespace {

// One script stream: the registry's operation, the queue its provider posts to and the
// provider's callback, forwarding to the player's sink (a send-only stream has none). The
// profiler times the sink's work on each block and on the end, with the operation's id.
class StreamOperation final : public foundation::NetworkASync,
                              public foundation::ASyncURLStream,
                              public player::StartableURLStream,
                              public urlstream::PlayerMessageQueue,
                              public urlstream::URLStreamCallback {
public:
    StreamOperation(player::CorePlayer& player, urlstream::URLStreamRequest request, player::URLReadSink* sink,
        const urlstream::URLStreamProvider::LocalPathResolver& resolver)
        : foundation::NetworkASync(player.asyncHandle())
        , m_player(player)
        , m_sink(sink)
        , m_firstURL(request.url)
        , m_provider(std::move(request), *this, *this, resolver)
    {
    }

    foundation::ASyncURLStream* getStream() override { return this; }
    foundation::ASyncLoaderLink* loaderLink() override { return nullptr; }
    void shutdown(int) override { cancel(); }
    void onCancel() override
    {
        m_sink = nullptr;
        m_provider.cancel();
    }
    // The registry may delete a cancelled operation only once its provider's thread is done.
    bool isFinished() const override { return isCancelled() && m_provider.idle(); }

    std::string url() const override { return m_provider.request().url; }
    void start() override
    {
        // The sink may hold the start (a permission it waits for) and enqueue the stream again.
        if (m_sink && !m_sink->mayOpen())
            return;
        if (!m_provider.start())
            streamFailed();
    }
    void resumeRedirect(bool allowed) override
    {
        if (m_sink)
            m_provider.resumeAfterRedirectCheck(allowed);
    }

    // Posted from the provider's thread (or inline from start on the player's thread).
    void post(std::function<void()> task) override { postMessage(new player::TaskMessage(std::move(task)), m_player.asyncHandle()); }

    void streamOpened(int64_t expectedLength) override
    {
        if (m_sink)
            m_sink->streamOpened(expectedLength);
    }
    void setResponseHeaders(const std::string& headerText, int) override { m_responseHeaders = headerText; }
    bool setResponseURL(const std::string&) override { return true; }
    // A redirect held for the stream core: the sink decides when the request asked for it.
    void checkRedirect(urlstream::URLStreamProvider& provider, const std::string& newURL) override
    {
        if (!m_sink)
            return;
        if (provider.request().checkEveryRedirect)
            m_sink->redirectRequested(provider.status(), newURL);
        else
            provider.resumeAfterRedirectCheck(true);
    }
    void dataReceived(const char* bytes, size_t length) override
    {
        if (!m_sink)
            return;
        if (!m_statusTold)
            tellStatus();
        if (!length)
            return;
        player::TelemetryMetricSpan span(m_player.telemetry(), ".network.loader.receive", id());
        m_sink->dataReceived(reinterpret_cast<const uint8_t*>(bytes), length);
    }
    void bytesSent(uint64_t count) override
    {
        if (m_sink)
            m_sink->bytesSent(count);
    }
    void streamComplete() override
    {
        if (m_sink && !m_statusTold)
            tellStatus();
        if (player::URLReadSink* sink = finish()) {
            player::TelemetryMetricSpan span(m_player.telemetry(), ".network.loader.close", id());
            sink->streamCompleted();
        }
    }
    void streamFailed() override
    {
        if (m_sink && !m_statusTold)
            tellStatus();
        if (player::URLReadSink* sink = finish())
            sink->streamFailed(m_provider.status());
    }

private:
    void tellStatus()
    {
        m_statusTold = true;
        player::URLResponse response;
        response.status = m_provider.status();
        response.url = m_provider.responseURL();
        response.headerText = m_responseHeaders;
        response.redirected = m_provider.request().redirectCount > 0
            || (!response.url.empty() && canonicalURL(response.url) != canonicalURL(m_firstURL));
        m_sink->responseReceived(response);
    }
    static std::string canonicalURL(const std::string& url)
    {
        std::string resolved = platform::http::resolveURL(url, url);
        return resolved.empty() ? url : resolved;
    }
    // The stream is over: the operation leaves the registry at its next purge.
    player::URLReadSink* finish()
    {
        player::URLReadSink* sink = std::exchange(m_sink, nullptr);
        foundation::NetworkASync::cancel();
        return sink;
    }

    player::CorePlayer& m_player;
    player::URLReadSink* m_sink;
    bool m_statusTold { false };
    std::string m_firstURL;
    std::string m_responseHeaders;
    urlstream::URLStreamProvider m_provider;
};

// The header text of the stream core: the body's content type alone on the first line, then
// the script's header lines.
urlstream::URLStreamRequest streamRequest(const std::string& url, const std::string& method, const std::string& contentType,
    const std::vector<uint8_t>& body, const std::string& trustedCertificatesFile, const std::string& headerLines = {})
{
    urlstream::URLStreamRequest request;
    request.url = url;
    request.method = method.empty() ? "GET" : method;
    request.body.assign(body.begin(), body.end());
    if (!contentType.empty() || !headerLines.empty())
        request.headerText = contentType + "\r\n" + headerLines;
    request.trustedCertificatesFile = trustedCertificatesFile;
    return request;
}

} // namespace

int64_t PlayerURLStreams::openSendOnly(player::CorePlayer& player, const player::URLSendRequest& request)
{
    urlstream::URLStreamRequest sent
        = streamRequest(request.url, request.method, request.contentType, request.body, m_trustedCertificatesFile);
    return (new StreamOperation(player, std::move(sent), nullptr, m_resolver))->id();
}

int64_t PlayerURLStreams::openRead(player::CorePlayer& player, const player::URLReadRequest& request, player::URLReadSink& sink)
{
    urlstream::URLStreamRequest read = streamRequest(
        request.url, request.method, request.contentType, request.body, m_trustedCertificatesFile, request.headerText);
    read.contentVersion = request.contentVersion;
    read.requesterVersion = request.contentVersion;
    read.hasSecurityContext = !request.requesterURL.empty();
    read.requesterURL = request.requesterURL;
    read.checkEveryRedirect = request.checkRedirects;
    const player::URLRequestOptions& options = request.options;
    read.followRedirects = options.followRedirects;
    read.manageCookies = options.manageCookies;
    read.useCache = options.useCache;
    read.cacheResponse = options.cacheResponse;
    read.authenticate = options.authenticate;
    read.idleTimeoutMillis = options.idleTimeout;
    read.idleTimeoutSet = options.idleTimeout > 0;
    read.bodyFile = request.bodyFile;
    read.bodyTail.assign(request.bodyTail.begin(), request.bodyTail.end());
    if (!options.userAgent.empty())
        read.userAgent = options.userAgent;
    read.userName = options.userName;
    read.password = options.password;
    if (!request.applicationFile)
        return (new StreamOperation(player, std::move(read), &sink, m_resolver))->id();
    // The player's sandbox checker named the file: an empty name opens none.
    urlstream::URLStreamProvider::LocalPathResolver named
        = [file = *request.applicationFile](const std::string&) -> std::optional<std::string> {
        if (file.empty())
            return std::nullopt;
        return file;
    };
    return (new StreamOperation(player, std::move(read), &sink, named))->id();
}

} // namespace runtime
