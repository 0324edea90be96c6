// The stream of a Loader's load: the permission step, redirects and refusals, the response,
// the data fed to the movie or image, and the end of the data.
#include "player/script/ScriptLoaders.h"
#include "player/script/ScriptLoadersParts.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <strings.h>
#include <utility>

namespace player {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::ScriptObject;

// --- The permission step, redirects and refusals

ScriptLoaders::Permission ScriptLoaders::requestPermission(std::shared_ptr<neturl::URLPermissionRequest>& slot,
    LoaderStream& stream, const PermissionAsk& ask, std::function<void(bool)> decided)
{
    return requestURLPermission(m_core, stream.loader.info->loaderContext, slot, ask, std::move(decided));
}

bool ScriptLoaders::mayOpen(LoaderStream& stream)
{
    LoaderRecord& loader = stream.loader;
    if (loader.stream.get() != &stream)
        return false;
    if (stream.opening != LoaderStream::Opening::Unasked)
        return stream.opening == LoaderStream::Opening::Allowed;
    PermissionAsk ask;
    ask.target = stream.url;
    ask.upload = isMultipartUpload(loader.request.method, loader.request.contentType, loader.request.body);
    ask.headerNames = headerNamesOf(loader.request.headerText);
    ask.wantsData = ask.upload || stream.strict;
    if (!ask.wantsData && ask.headerNames.empty()) {
        stream.opening = LoaderStream::Opening::Allowed;
        return true;
    }
    stream.opening = LoaderStream::Opening::Waiting;
    Permission answer = askPermission(stream, ask, [this, &stream, ask](bool allowed) {
        if (stream.loader.stream.get() != &stream)
            return;
        if (!allowed) {
            refuseLoad(stream, ask);
            return;
        }
        stream.opening = LoaderStream::Opening::Allowed;
        if (CorePlayerServices* services = m_core.corePlayer().services())
            services->urlStreams().enqueue(stream.asyncId);
    });
    if (answer == Permission::Allowed)
        stream.opening = LoaderStream::Opening::Allowed;
    else if (answer == Permission::Refused)
        refuseLoad(stream, ask);
    return answer == Permission::Allowed;
}

// Same-server redirects and plain ones are followed (the response then tells where the load
// ended); a redirect to another server of a load that sends script headers needs that server's
// permission for them; a redirect away from the network fails the load.
void ScriptLoaders::redirectRequested(LoaderStream& stream, const std::string& newURL)
{
    LoaderRecord& loader = stream.loader;
    if (loader.stream.get() != &stream)
        return;
    CorePlayerServices* services = m_core.corePlayer().services();
    int64_t id = stream.asyncId;
    auto resume = [services, id] {
        if (services)
            services->resumeRedirect(id, true);
    };
    if (!isNetworkURL(newURL)) {
        streamEnded(stream, false);
        return;
    }
    PermissionAsk ask;
    ask.target = newURL;
    ask.headerNames = headerNamesOf(loader.request.headerText);
    if (ask.headerNames.empty() || isSameNetworkDomain(stream.url, newURL)) {
        resume();
        return;
    }
    Permission answer = askPermission(stream, ask, [this, &stream, ask, resume](bool allowed) {
        if (stream.loader.stream.get() != &stream)
            return;
        if (allowed)
            resume();
        else
            refuseLoad(stream, ask);
    });
    if (answer == Permission::Allowed)
        resume();
    else if (answer == Permission::Refused)
        refuseLoad(stream, ask);
}

void ScriptLoaders::refuseLoad(LoaderStream& stream, const PermissionAsk& ask)
{
    LoaderRecord& loader = stream.loader;
    LoaderInfoRecord& info = *loader.info;
    std::string requester = info.loaderContext ? info.loaderContext->url() : info.loaderURL;
    int32_t error = refusedPermissionError(ask);
    abandonLoad(loader);
    if (loader.httpStatus != -1)
        dispatchHTTPStatus(loader);
    dispatchSecurityError(info.loaderInfo, error, { requester, ask.target });
}

void ScriptLoaders::abandonLoad(LoaderRecord& loader)
{
    detachStream(loader);
    dropMovie(loader);
    loader.loadState = 0;
    hold(loader.requestedParent, nullptr);
}

void ScriptLoaders::responseReceived(LoaderStream& stream, const URLResponse& response)
{
    LoaderRecord& loader = stream.loader;
    if (loader.stream.get() != &stream || !loader.loaded)
        return;
    loader.httpStatus = response.status;
    loader.responseURL = response.url;
    loader.redirected = response.redirected;
    stream.responseOK = response.status == 0 || (response.status >= 200 && response.status <= 299);
    loader.responseHeaders = response.headerText;
    movie::ScriptPlayer& movie = *loader.loaded->movie;
    for (const std::string& name : headerNamesOf(response.headerText)) {
        std::string value;
        if (URLRequestQueue::headerValue(response.headerText, name.c_str(), &value))
            movie.setResponseHeader(name, value);
    }
    if (!response.redirected || response.url.empty() || !isNetworkURL(response.url))
        return;
    // The content is of the server that answered: its URL, its security context, and the
    // loading code's access to its bytes.
    LoaderInfoRecord& info = *loader.info;
    bool crossDomain = classifyURL(response.url).domainKey != classifyURL(stream.url).domainKey;
    info.url = response.url;
    movie.setRequestUrl(response.url);
    m_core.setMovieSecurityContext(movie, &m_core.security().contextForURL(response.url));
    info.reachedThroughRedirect = crossDomain;
    if (crossDomain)
        decideRedirectedAccess(stream);
}

void ScriptLoaders::decideRedirectedAccess(LoaderStream& stream)
{
    LoaderRecord& loader = stream.loader;
    const std::string& finalURL = loader.responseURL;
    if (!stream.checkPolicyFile) {
        loader.accessVerdict = dataAccessVerdict(finalURL);
        return;
    }
    loader.accessVerdict = 0;
    readAccessPolicy(stream, finalURL, [this](LoaderStream& decided, bool allowed) {
        LoaderRecord& owner = decided.loader;
        if (owner.stream.get() != &decided)
            return;
        owner.accessVerdict = allowed ? kAccessAllowed : 4;
        if (decided.endedUndecided)
            finishStream(decided);
    });
}

void ScriptLoaders::streamOpened(LoaderStream& stream, int64_t expectedLength)
{
    LoaderRecord& loader = stream.loader;
    if (loader.stream.get() != &stream)
        return;
    dispatchSimple(loader.info->loaderInfo, "open");
    if (loader.stream.get() != &stream || expectedLength < 0)
        return;
    loader.info->bytesTotal = int32_t(std::min<int64_t>(expectedLength, INT32_MAX));
    dispatchProgress(*loader.info);
}

void ScriptLoaders::streamData(LoaderStream& stream, const uint8_t* bytes, size_t length)
{
    LoaderRecord& loader = stream.loader;
    if (loader.stream.get() != &stream)
        return;
    if (stream.data.size() + length > size_t(movie::ScriptPlayer::defaultMaxFileLength)) {
        // More than a movie may hold: the load fails as an unreadable one.
        streamEnded(stream, false);
        return;
    }
    // A movie's code comes only where the context imports code: the load ends at its first
    // bytes.
    if (!loader.allowCodeImport && stream.data.empty() && stream.responseOK
        && movie::ScriptPlayer::isMovieSignature(bytes, length)) {
        constexpr int32_t kCodeImportRefused = 3226;
        detachStream(loader);
        dropMovie(loader);
        loader.loadState = 0;
        hold(loader.requestedParent, nullptr);
        dispatchSecurityError(loader.info->loaderInfo, kCodeImportRefused, {});
        return;
    }
    // The body of an error answer is no content: it does not begin the load.
    if (length && stream.responseOK)
        stream.progress = 1;
    stream.data.insert(stream.data.end(), bytes, bytes + length);
    LoaderInfoRecord& info = *loader.info;
    info.bytesLoaded = int32_t(stream.data.size());
    // A server that sent more than it said is believed for what came.
    if (info.bytesTotal > 0 && info.bytesLoaded > info.bytesTotal)
        info.bytesTotal = info.bytesLoaded;
    dispatchProgress(info);
}

void ScriptLoaders::streamEnded(LoaderStream& stream, bool completed)
{
    constexpr int32_t kLoadNeverCompleted = 2036;
    LoaderRecord& loader = stream.loader;
    if (loader.stream.get() != &stream)
        return;
    if (!completed) {
        int32_t error = stream.progress == 1 ? kLoadNeverCompleted : loading::kURLNotFound;
        std::string url = stream.url;
        abandonLoad(loader);
        if (loader.httpStatus > 0)
            dispatchHTTPStatus(loader);
        dispatchIOError(loader.info->loaderInfo, error, url);
        return;
    }
    stream.progress = 2;
    // A redirected load waits for its final server's policy file before its content shows.
    if (stream.policy && !stream.policy->completed()) {
        stream.endedUndecided = true;
        return;
    }
    finishStream(stream);
}

void ScriptLoaders::finishStream(LoaderStream& stream)
{
    LoaderRecord& loader = stream.loader;
    std::vector<uint8_t> data = std::move(stream.data);
    detachStream(loader);
    LoadedMovie* loaded = loader.loaded.get();
    loaded->bytes = std::move(data);
    feed(loader, loaded->bytes.data(), loaded->bytes.size());
}

bool ScriptLoaders::closeStream(LoaderRecord& loader)
{
    if (!loader.stream)
        return false;
    detachStream(loader);
    return true;
}

void ScriptLoaders::closeStreams()
{
    for (const std::unique_ptr<LoaderRecord>& loader : m_loaders)
        detachStream(*loader);
}

void ScriptLoaders::detachStream(LoaderRecord& loader)
{
    std::unique_ptr<LoaderStream> stream = std::move(loader.stream);
    if (!stream)
        return;
    if (CorePlayerServices* services = m_core.corePlayer().services()) {
        if (stream->asyncId >= 0)
            services->cancelStream(stream->asyncId);
    }
    m_endedStreams.push_back(std::move(stream));
}

void ScriptLoaders::dropMovie(LoaderRecord& loader)
{
    leaveWaiting(loader);
    cancelDecode(loader);
    if (!loader.loaded)
        return;
    m_core.forgetMovie(*loader.loaded->movie);
    m_retired.push_back(std::move(loader.loaded));
    loader.info->movie = nullptr;
}

void ScriptLoaders::feed(LoaderRecord& loader, const uint8_t* bytes, size_t length)
{
    LoaderInfoRecord& info = *loader.info;
    movie::ScriptPlayer& movie = *loader.loaded->movie;
    info.bytesTotal = int32_t(length);
    info.bytesLoaded = int32_t(length);
    movie.setContentLength(int32_t(length));
    movie.dataArrived(bytes, int32_t(length), true);
    dataEnded(loader);
}

bool ScriptLoaders::dataEnded(LoaderRecord& loader)
{
    LoaderInfoRecord& info = *loader.info;
    LoadedMovie& loaded = *loader.loaded;
    movie::ScriptPlayer& movie = *loaded.movie;
    movie.dataEnded();
    movie.streamComplete(true);
    if (movie.isAttachmentRefused()) {
        // A movie served as an attachment is for saving, never for playing.
        constexpr int32_t kAttachmentRefused = 2190;
        std::string url = info.url;
        dropMovie(loader);
        loader.loadState = 0;
        hold(loader.requestedParent, nullptr);
        dispatchSecurityError(info.loaderInfo, kAttachmentRefused, { url });
        return false;
    }
    if (!loading::isShownKind(movie.dataKind()) || movie.loadError() != movie::LoadError::None || loaded.refusal
        || !movie.frameHeaderRead()) {
        // The bytes are no movie or image this player can show: the load ends in an I/O error.
        int32_t error = loaded.refusal ? loaded.refusal : loading::kUnknownFileType;
        std::string url = info.url;
        dropMovie(loader);
        loader.loadState = 0;
        hold(loader.requestedParent, nullptr);
        dispatchIOError(info.loaderInfo, error, url);
        return false;
    }
    // The data has ended; the content's first frame is made at the player's next frame step,
    // and "complete" follows its "init".
    loader.loadState = 3;
    joinWaiting(loader);
    return true;
}

} // namespace player
