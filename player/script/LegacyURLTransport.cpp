/*
 * Carries the legacy engine's URL traffic to the player's services: loads that report back, sends
 * that do not, permission questions and security commands. A load is a Stream kept in a map under
 * its events object; it resolves the URL, passes the security check, may wait for a permission,
 * then opens a read stream and hands its news on. Completion, failure, refusal or closing clears
 * the events pointer, so a load reports at most one ending. An ended stream stays in the map until
 * its events are closed or started again, or the transport goes.
 */
#include "player/script/LegacyURLTransport.h"

#include "net/url/RequestHeaderBlock.h"
#include "net/url/security/SandboxChecks.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/URLRequestQueue.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/URLPermissions.h"
#include "player/security/PolicyFileLoads.h"
#include "player/security/SecurityContext.h"

#include <utility>
#include <vector>

namespace player {

namespace {

const char* methodName(const legacy::URLLoadRequest& request)
{
    return request.method == legacy::URLLoadRequest::Method::Post ? "POST" : "GET";
}

} // namespace

// One load: the permission it may wait for, then the host's read stream, whose news it hands to the
// legacy load until the load ends or is closed.
class LegacyURLTransport::Stream final : public URLReadSink, public std::enable_shared_from_this<Stream> {
public:
    Stream(PlayerAvmCore& core, SecurityContext& movie, legacy::URLLoadEvents& events)
        : m_core(core)
        , m_movie(movie)
        , m_events(&events)
    {
    }
    ~Stream() override { close(); }

    // False means the read stream could not be opened at once, and the caller learns it from the
    // return value alone. A refusal returns true, because it is reported through loadRefused,
    // possibly before this call returns.
    bool start(const legacy::URLLoadRequest& request)
    {
        // The resolved URL is stored once and then used for the security check, the permission
        // question and the read, so what is checked is what is fetched.
        m_read.url = m_core.resolveLoadURL(request.url, m_movie.url());
        // The profiler times the whole start of the load, under the URL loaded.
        TelemetryTextSpan span(m_core.playerTelemetry(), ".network.loadfile", m_read.url);
        // Either a loader or the contentLoad flag is enough for the content check; other loads are
        // checked as data.
        bool showsContent = request.loader != nullptr || request.contentLoad;
        auto kind = showsContent ? neturl::AccessKind::Content : neturl::AccessKind::Data;
        if (m_core.security().checkLoadURL(m_movie, m_read.url, kind) != kAccessAllowed) {
            refuse();
            return true;
        }
        m_read.method = methodName(request);
        m_read.requesterURL = m_movie.url();
        m_read.contentVersion = int(m_core.corePlayer().contentVersion());
        std::vector<neturl::RequestHeaderPair> pairs;
        for (const auto& [name, value] : request.headers)
            pairs.push_back({ name, value });
        neturl::RequestHeaderBlock block = neturl::buildRequestHeaders(request.contentType, pairs, {}, false);
        m_read.headerText = block.lines;
        // For a GET the content type and body stay empty whatever the request holds, and the
        // upload test below sees them that way.
        if (request.method == legacy::URLLoadRequest::Method::Post) {
            m_read.contentType = block.contentType;
            m_read.body.assign(request.body.begin(), request.body.end());
        }
        std::string applicationFile;
        if (m_core.applicationFileOf(m_read.url, applicationFile))
            m_read.applicationFile = std::move(applicationFile);

        URLPermissionAsk ask;
        ask.target = m_read.url;
        // Loads into an object read the target server's data: like a clip loader that asks for the
        // policy file, they need its permission (decided at once for the movie's own server).
        ask.wantsData = request.checkPolicyFile || (request.kind & legacy::URLLoadRequest::kIntoTarget);
        // The names come from the header block as built, not from the caller's list, so the
        // question covers the lines that go out.
        ask.headerNames = headerNamesOf(block.lines);
        ask.upload = isMultipartUpload(m_read.method, m_read.contentType, m_read.body);
        // With no data wanted, no header names and no multipart upload there is nothing to ask, so
        // the load opens now and start returns the result.
        if (!ask.wantsData && ask.headerNames.empty() && !ask.upload)
            return open();
        // The answer may arrive after the stream has been closed and freed; the weak pointer then
        // makes the callback do nothing. weak_from_this works here because the transport creates
        // its streams with make_shared.
        std::weak_ptr<Stream> weak = weak_from_this();
        URLPermissionAnswer answer = requestURLPermission(m_core, &m_movie, m_permission, ask, [weak](bool allowed) {
            if (std::shared_ptr<Stream> stream = weak.lock())
                stream->decided(allowed);
        });
        if (answer == URLPermissionAnswer::Allowed)
            return open();
        if (answer == URLPermissionAnswer::Refused)
            refuse();
        // After a refusal the events have been told; while the answer is pending, decided()
        // carries the load on.
        return true;
    }
    // Nothing more reaches the legacy load.
    void close()
    {
        m_events = nullptr;
        silencePermission(m_permission);
        // Taking the id out makes a second close harmless, as when the destructor follows an
        // explicit close: it finds -1 and cancels nothing.
        int64_t id = std::exchange(m_asyncId, -1);
        // m_core is a plain reference and may be gone by now, so it is touched only while the
        // lifetime token taken in open() is alive.
        if (id < 0 || m_coreLifetime.expired())
            return;
        if (CorePlayerServices* services = m_core.corePlayer().services())
            services->cancelStream(id);
    }

    // URLReadSink
    void streamOpened(int64_t expectedLength) override
    {
        if (m_events)
            m_events->loadOpened(expectedLength);
    }
    void responseStatus(int status, const std::string&) override
    {
        if (m_events)
            m_events->loadStatus(status);
    }
    void dataReceived(const uint8_t* bytes, size_t length) override
    {
        if (m_events)
            m_events->loadData(bytes, length);
    }
    void streamCompleted() override
    {
        // The stream has ended by itself, so close() must find no id to cancel.
        m_asyncId = -1;
        // The pointer is cleared before the call, and no member is used after it, because the
        // receiver may close this load from inside loadCompleted.
        if (legacy::URLLoadEvents* events = std::exchange(m_events, nullptr))
            events->loadCompleted();
    }
    void streamFailed(int status) override
    {
        m_asyncId = -1;
        if (legacy::URLLoadEvents* events = std::exchange(m_events, nullptr))
            events->loadFailed(status);
    }

private:
    bool open()
    {
        CorePlayerServices* services = m_core.corePlayer().services();
        // The token is taken before the stream opens, so a later close() can tell whether the core
        // still exists.
        m_coreLifetime = m_core.lifetime();
        m_asyncId = services ? services->openReadStream(m_read, *this) : -1;
        return m_asyncId >= 0;
    }
    void decided(bool allowed)
    {
        // An answer that comes after close() is ignored. Unlike in start(), no caller waits for a
        // return value here, so a stream that fails to open is reported as a refusal as well.
        if (!m_events)
            return;
        if (allowed && open())
            return;
        refuse();
    }
    void refuse()
    {
        if (legacy::URLLoadEvents* events = std::exchange(m_events, nullptr))
            events->loadRefused();
    }

    PlayerAvmCore& m_core;
    SecurityContext& m_movie;
    legacy::URLLoadEvents* m_events;
    URLReadRequest m_read;
    std::shared_ptr<neturl::URLPermissionRequest> m_permission;
    std::weak_ptr<const void> m_coreLifetime;
    // -1 stands for no open stream; 0 is a valid id.
    int64_t m_asyncId { -1 };
};

LegacyURLTransport::LegacyURLTransport(PlayerAvmCore& core, SecurityContext& movie)
    : m_core(core)
    , m_movie(movie)
{
}

LegacyURLTransport::~LegacyURLTransport()
{
    // The streams are closed explicitly, not just released with the map, since a callback in
    // progress may still hold one.
    for (auto& [events, stream] : m_streams)
        stream->close();
    for (auto& permission : m_permissions)
        silencePermission(permission);
}

bool LegacyURLTransport::start(const legacy::URLLoadRequest& request, legacy::URLLoadEvents& events)
{
    // This local reference keeps the stream alive if a refusal inside start() makes the receiver
    // close the load, which erases the map entry.
    auto stream = std::make_shared<Stream>(m_core, m_movie, events);
    // Starting again with the same events object replaces the earlier stream, which closes in its
    // destructor once nothing else holds it.
    m_streams[&events] = stream;
    if (stream->start(request))
        return true;
    stream->close();
    m_streams.erase(&events);
    return false;
}

void LegacyURLTransport::close(legacy::URLLoadEvents& events)
{
    auto found = m_streams.find(&events);
    if (found == m_streams.end())
        return;
    // Moved out and erased before closing, so a nested close for the same events finds no entry
    // and returns.
    std::shared_ptr<Stream> stream = std::move(found->second);
    m_streams.erase(found);
    stream->close();
}

// True means the request was accepted by the URL queue or by the services; no events object is
// involved, so the server's reply is not reported.
bool LegacyURLTransport::send(const legacy::URLLoadRequest& request)
{
    CorePlayerServices* services = m_core.corePlayer().services();
    std::string url = m_core.resolveLoadURL(request.url, m_movie.url());
    if (!services)
        return false;
    if (!request.window.empty()) {
        // A page opened in a window waits for the player's URL step, where a later page for the
        // same window may take its place.
        URLRequestQueue* navigation = services->urlRequests();
        if (!navigation)
            return false;
        auto page = std::make_unique<URLRequest>();
        page->url = url;
        page->target = request.window;
        page->postData = request.body;
        page->flags = int32_t(request.method);
        // The page goes out after this call, so the requester's URL, version and sandbox kind
        // travel with it.
        page->requesterURL = m_movie.url();
        page->requesterVersion = int32_t(m_movie.contentVersion());
        page->requesterLocalWithFile = m_movie.sandboxType() == SandboxType::LocalWithFile;
        return navigation->enqueue(std::move(page));
    }
    if (m_core.security().checkLoadURL(m_movie, url, neturl::AccessKind::Data) != kAccessAllowed)
        return false;
    URLSendRequest send;
    send.url = url;
    send.method = methodName(request);
    if (request.method == legacy::URLLoadRequest::Method::Post) {
        std::vector<neturl::RequestHeaderPair> none;
        // The block is built from an empty header list and only for its content type: headers set
        // on the request are not passed on by a send.
        send.contentType = neturl::buildRequestHeaders(request.contentType, none, {}, false).contentType;
        send.body.assign(request.body.begin(), request.body.end());
    }
    return services->sendToURL(send);
}

// `decided` runs inside this call when the load check fails or the answer is known at once, so
// callers must be ready for it before the function returns. Only a pending question calls it
// later.
void LegacyURLTransport::askPermission(const std::string& url, std::function<void(bool allowed)> decided)
{
    // Questions answered since the last one are let go of.
    std::erase_if(m_permissions, [](const auto& permission) { return !permission || permission->completed(); });
    std::string target = m_core.resolveLoadURL(url, m_movie.url());
    if (m_core.security().checkLoadURL(m_movie, target, neturl::AccessKind::Data) != kAccessAllowed) {
        decided(false);
        return;
    }
    URLPermissionAsk ask;
    ask.target = target;
    ask.wantsData = true;
    std::shared_ptr<neturl::URLPermissionRequest> slot;
    URLPermissionAnswer answer = requestURLPermission(m_core, &m_movie, slot, ask, decided);
    if (answer == URLPermissionAnswer::Pending) {
        // Keeping the slot lets the destructor silence a question that is still open.
        m_permissions.push_back(std::move(slot));
        return;
    }
    decided(answer == URLPermissionAnswer::Allowed);
}

bool LegacyURLTransport::securityCommand(legacy::SecurityCommand command, const std::vector<std::string>& arguments)
{
    switch (command) {
    case legacy::SecurityCommand::AllowDomain:
    case legacy::SecurityCommand::AllowInsecureDomain:
        return neturl::grantAccess(m_movie, arguments, command == legacy::SecurityCommand::AllowInsecureDomain);
    case legacy::SecurityCommand::LoadPolicyFile:
        if (arguments.empty())
            return false;
        // Only the first argument is used. True means that a URL was given, not that the policy
        // file was loaded: the result is the same when the core has no policy file loader.
        if (PolicyFileLoads* policyFiles = m_core.policyFiles())
            policyFiles->loadPolicyFileFor(arguments[0], m_movie);
        return true;
    }
    return false;
}

} // namespace player
