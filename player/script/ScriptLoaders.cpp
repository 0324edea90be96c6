#include "player/script/ScriptLoaders.h"
#include "player/core/PlayerSound.h"

#include "player/script/LoadEvents.h"
#include "player/script/URLPermissions.h"
#include "player/security/PolicyFileLoads.h"

#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "bitmap/MovieBitmaps.h"
#include "foundation/net/NetworkASync.h"
#include "gc/GC.h"
#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"
#include "movie/ScriptThread.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/SObject.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/core/TaskMessage.h"
#include "player/core/URLRequestQueue.h"
#include "player/script/TimelineObjects.h"
#include "player/library/display/LegacyMovie.h"
#include "player/library/input/InputEventFields.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/loading/Domain.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <strings.h>
#include <utility>

namespace player {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::ScriptObject;

namespace {


constexpr const char* kMovieContentType = "application/x-tumbrical-glimt";
constexpr int32_t kUnknownFileType = 2124;
constexpr int32_t kURLNotFound = 2035;
constexpr int32_t kBytesRefused = 2121;
constexpr int32_t kScriptVMAttribute = 0x08;

// The kinds of data a Loader shows: movies and the images that become movies.
bool isShownKind(int32_t kind)
{
    return kind == movie::DataMovie || kind == movie::DataJpeg || kind == movie::DataPng || kind == movie::DataGif
        || kind == movie::DataJpegXr || kind == movie::DataZrp;
}

const char* imageContentType(int32_t kind)
{
    switch (kind) {
    case movie::DataJpeg:
        return "image/jpeg";
    case movie::DataPng:
        return "image/png";
    case movie::DataGif:
        return "image/gif";
    case movie::DataJpegXr:
        return "image/jpegxr";
    default:
        return "image/zrp";
    }
}

// Whether the movie's code is of the script VM rather than the older script language.
bool isScriptContent(const movie::ScriptPlayer& movie)
{
    return (movie.fileAttributes() & kScriptVMAttribute) || movie.isScriptVM();
}

} // namespace

// A movie that a Loader loads, with what it reaches outside itself: the player, the script
// core and the loader's side of the header checks.
struct LoadedMovie final : public movie::LoaderObjectSink {
    explicit LoadedMovie(PlayerAvmCore& core, bool fromBytes)
        : fromBytes(fromBytes)
    {
        context.player = &core.corePlayer();
        context.bytecode = &core;
        context.sound = &core.corePlayer().sound();
        movie = std::make_unique<movie::ScriptPlayer>(&context);
        movie->setLoaderObject(this);
    }
    ~LoadedMovie() { movie.reset(); }

    // Shows the movie's main timeline under the Loader's node: its root is placed there when
    // its first frame is shown, and its frames place into the player's display list.
    void showUnder(movie::DisplayPlayer& display, movie::SObject& loaderNode)
    {
        context.displayList = &display;
        context.actions = &display;
        movie->setRootParent(&loaderNode);
        shownBy = &display;
    }
    movie::SObject* rootNode() const { return static_cast<movie::SObject*>(movie->rootObject()); }
    // Before the movie goes: the nodes let go of its timeline, and its root is no longer its
    // to remove (the Loader's node may show other content by then).
    void leaveDisplay()
    {
        if (!shownBy)
            return;
        shownBy->forgetThread(movie.get());
        movie->setRootObject(nullptr);
        movie->setRootParent(nullptr);
        shownBy = nullptr;
    }

    bool isReload() const override { return reload; }
    bool isLoadingFromBytes() const override { return fromBytes; }
    bool isPrivilegedDomain() const override { return false; }
    void closeStream() override { }
    void failLoad(int error) override { refusal = error; }
    void throwSecurityError(int error) override { refusal = error; }
    bool isBound() const override { return bound; }
    void bindMovie(movie::ScriptPlayer&) override { bound = true; }

    movie::PlayerContext context {};
    std::unique_ptr<movie::ScriptPlayer> movie;
    // The movie whose code made the load: the next level of the loader chain when the Loader
    // is on no display list.
    const movie::ScriptPlayer* parentMovie { nullptr };
    // 2 for bytes, 1 for a URL load into the loading code's security domain, 0 otherwise.
    int32_t loadKind { 0 };
    std::vector<uint8_t> bytes;
    bool fromBytes;
    // The movie's URL was loaded before: a movie with script code is refused (3764).
    bool reload { false };
    bool bound { false };
    bool stepping { false };
    int refusal { 0 };
    // The display player the movie's root was placed into, while it is.
    movie::DisplayPlayer* shownBy { nullptr };
};

LoaderStream::~LoaderStream()
{
    // A question still with the policy files is no longer heard.
    silencePermission(policy);
    silencePermission(permission);
}

void LoaderStream::streamOpened(int64_t expectedLength) { loaders.streamOpened(*this, expectedLength); }

void LoaderStream::responseStatus(int status, const std::string& responseURL)
{
    URLResponse response;
    response.status = status;
    response.url = responseURL;
    loaders.responseReceived(*this, response);
}

void LoaderStream::responseReceived(const URLResponse& response) { loaders.responseReceived(*this, response); }
void LoaderStream::dataReceived(const uint8_t* bytes, size_t length) { loaders.streamData(*this, bytes, length); }
void LoaderStream::streamCompleted() { loaders.streamEnded(*this, true); }
void LoaderStream::streamFailed(int) { loaders.streamEnded(*this, false); }
bool LoaderStream::mayOpen() { return loaders.mayOpen(*this); }
void LoaderStream::redirectRequested(int, const std::string& newURL) { loaders.redirectRequested(*this, newURL); }

namespace {

// The operation that the image decodes' messages are posted for: cancelled when the loaders
// go, which drops the messages still queued.
class DecodeMessages final : public foundation::NetworkASync {
public:
    explicit DecodeMessages(CorePlayer& player)
        : foundation::NetworkASync(player.asyncHandle())
    {
    }
};

} // namespace

ScriptLoaders::ScriptLoaders(PlayerAvmCore& core)
    : grumel::GCRoot(core.gc(), Extent::ExactTracer)
    , m_core(core)
{
}

bool ScriptLoaders::gcTrace(grumel::GC* gc, size_t)
{
    auto mark = [gc](const ScriptObject* object) {
        if (object)
            gc->markPointer(object);
    };
    for (const std::unique_ptr<LoaderInfoRecord>& info : m_infos) {
        for (const ScriptObject* object : { info->loaderInfo, info->uncaughtErrorEvents, info->sharedEvents,
                 info->loader, info->applicationDomain, info->parameters, info->bytes })
            mark(object);
    }
    for (const std::unique_ptr<LoaderRecord>& loader : m_loaders) {
        for (const ScriptObject* object : { loader->loader, loader->uncaughtErrorEvents, loader->content,
                 loader->requestedParent, loader->promise, loader->promiseInput, loader->promiseListener })
            mark(object);
    }
    for (const ScriptObject* waiting : m_waiting)
        mark(waiting);
    for (const auto& [domain, array] : m_domainMemories)
        mark(array);
    for (const ScriptObject* listener : m_allCompleteListeners)
        mark(listener);
    return false;
}

ScriptLoaders::~ScriptLoaders()
{
    auto release = [](ScriptObject* object) {
        if (object)
            grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(object));
    };
    // The decodes end first: no completion runs from here on.
    if (m_decodeOperation >= 0) {
        foundation::ASyncManager* manager = m_core.corePlayer().globals().asyncManager();
        if (foundation::NetworkASync* operation = manager ? manager->findById(m_decodeOperation) : nullptr)
            operation->cancel();
    }
    m_decodeWorker.reset();
    for (ScriptObject* waiting : m_waiting)
        release(waiting);
    // The display player outlives the core (as the core's timeline objects need): its nodes
    // let go of the movies that go now.
    for (const std::unique_ptr<LoadedMovie>& retired : m_retired)
        retired->leaveDisplay();
    for (const std::unique_ptr<LoaderRecord>& loader : m_loaders) {
        detachStream(*loader);
        if (loader->loaded && loader->loaded->stepping)
            m_core.corePlayer().removeTimeline(loader->loaded->movie.get());
        if (loader->loaded)
            loader->loaded->leaveDisplay();
        release(loader->loader);
        release(loader->requestedParent);
        release(loader->promise);
        release(loader->promiseInput);
        release(loader->promiseListener);
        release(loader->uncaughtErrorEvents);
        release(loader->content);
    }
    for (ScriptObject* listener : m_allCompleteListeners)
        release(listener);
    for (const auto& [domain, array] : m_domainMemories) {
        domain->memory.install(nullptr);
        release(array);
    }
    for (const std::unique_ptr<LoaderInfoRecord>& info : m_infos) {
        for (ScriptObject* object :
            { info->loaderInfo, info->uncaughtErrorEvents, info->sharedEvents, info->applicationDomain,
                info->parameters, info->bytes })
            release(object);
    }
}

void ScriptLoaders::hold(ScriptObject*& slot, ScriptObject* value)
{
    if (value)
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(value));
    if (slot)
        grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(slot));
    slot = value;
}

LoaderInfoRecord* ScriptLoaders::newInfo(ScriptObject* loader, const pondrak::Toplevel* toplevel)
{
    if (!toplevel)
        toplevel = m_core.currentToplevel();
    pondrak::ClassClosure* loaderInfoClass = m_core.playerClass(PlayerClass::LoaderInfo, toplevel);
    pondrak::ClassClosure* dispatcherClass = m_core.playerClass(PlayerClass::UncaughtErrorEvents, toplevel);
    if (!loaderInfoClass || !dispatcherClass)
        return nullptr;
    auto info = std::make_unique<LoaderInfoRecord>();
    info->loader = loader;
    Atom argv[] = { pondrak::nullObjectAtom };
    hold(info->loaderInfo, api::display::objectOfAtom(loaderInfoClass->construct(0, argv)));
    hold(info->uncaughtErrorEvents, api::display::objectOfAtom(dispatcherClass->construct(0, argv)));
    m_infos.push_back(std::move(info));
    return m_infos.back().get();
}

ScriptObject* ScriptLoaders::loaderInfoOf(const movie::ScriptPlayer* movie)
{
    if (!movie)
        return nullptr;
    for (const std::unique_ptr<LoaderInfoRecord>& info : m_infos) {
        if (info->movie == movie)
            return info->loaderInfo;
    }
    // A main movie's LoaderInfo is of its own toplevel's classes, whoever asks first.
    LoaderInfoRecord* made = newInfo(nullptr, m_core.toplevelForMovie(movie));
    if (!made)
        return nullptr;
    made->movie = movie;
    made->url = movie->requestUrl();
    made->loaderURL = made->url;
    made->ready = true;
    made->isMovie = true;
    made->contentType = kMovieContentType;
    made->zktVersion = movie->calcVersion();
    made->scriptVersion = movie->isScriptVM() ? 3 : 2;
    made->frameRate = movie->frameRate();
    made->width = double(movie->frameRect().xmax / 20);
    made->height = double(movie->frameRect().ymax / 20);
    return made->loaderInfo;
}

LoaderInfoRecord* ScriptLoaders::infoRecord(ScriptObject* loaderInfo)
{
    for (const std::unique_ptr<LoaderInfoRecord>& info : m_infos) {
        if (info->loaderInfo == loaderInfo)
            return info.get();
    }
    return nullptr;
}

LoaderRecord* ScriptLoaders::loaderRecord(ScriptObject* loader)
{
    for (const std::unique_ptr<LoaderRecord>& record : m_loaders) {
        if (record->loader == loader)
            return record.get();
    }
    return nullptr;
}

ScriptObject* ScriptLoaders::uncaughtErrorEventsOf(ScriptObject* owner)
{
    if (LoaderInfoRecord* info = infoRecord(owner))
        return info->uncaughtErrorEvents;
    if (LoaderRecord* loader = loaderRecord(owner))
        return loader->uncaughtErrorEvents;
    return nullptr;
}

ScriptObject* ScriptLoaders::sharedEventsOf(LoaderInfoRecord& info)
{
    if (!info.sharedEvents) {
        pondrak::ClassClosure* dispatcherClass = m_core.playerClass(PlayerClass::EventDispatcher);
        Atom argv[] = { pondrak::nullObjectAtom, pondrak::nullObjectAtom };
        if (dispatcherClass)
            hold(info.sharedEvents, api::display::objectOfAtom(dispatcherClass->construct(1, argv)));
    }
    return info.sharedEvents;
}

ScriptObject* ScriptLoaders::bytesOf(LoaderInfoRecord& info)
{
    if (!info.movie)
        return nullptr;
    const uint8_t* data = nullptr;
    size_t length = 0;
    LoaderRecord* loader = info.loader ? loaderRecord(info.loader) : nullptr;
    if (loader && loader->loaded) {
        data = loader->loaded->bytes.data();
        length = loader->loaded->bytes.size();
    } else if (!info.loader && info.movie->fileLength() > 0 && info.movie->movieData()) {
        // A main movie: its (decompressed) data as the movie keeps it.
        data = info.movie->movieData();
        length = size_t(info.movie->fileLength());
    }
    if (!info.bytes) {
        pondrak::ClassClosure* byteArrayClass = m_core.toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray);
        Atom argv[] = { pondrak::nullObjectAtom };
        hold(info.bytes, api::display::objectOfAtom(byteArrayClass->construct(0, argv)));
    }
    auto* bytes = dynamic_cast<pondrak::ByteArrayObject*>(info.bytes);
    if (bytes && data && bytes->get_length() != length) {
        bytes->store().setLength(uint32_t(length));
        if (bytes->get_length() == length)
            std::memcpy(bytes->store().data(), data, length);
    }
    return info.bytes;
}

void ScriptLoaders::setDomainMemory(pondrak::DomainEnv* env, ScriptObject* byteArray)
{
    auto* bytes = dynamic_cast<pondrak::ByteArrayObject*>(byteArray);
    env->memory.install(bytes);
    auto found = std::find_if(
        m_domainMemories.begin(), m_domainMemories.end(), [env](const auto& entry) { return entry.first == env; });
    if (found == m_domainMemories.end()) {
        m_domainMemories.push_back({ env, nullptr });
        found = m_domainMemories.end() - 1;
    }
    hold(found->second, bytes ? byteArray : nullptr);
}

ScriptObject* ScriptLoaders::domainMemory(pondrak::DomainEnv* env) const
{
    for (const auto& [domain, array] : m_domainMemories) {
        if (domain == env)
            return array;
    }
    return nullptr;
}

void ScriptLoaders::initLoader(ScriptObject* loader)
{
    if (loaderRecord(loader))
        return;
    auto record = std::make_unique<LoaderRecord>();
    hold(record->loader, loader);
    record->info = newInfo(loader);
    pondrak::ClassClosure* dispatcherClass = m_core.playerClass(PlayerClass::UncaughtErrorEvents);
    Atom argv[] = { pondrak::nullObjectAtom };
    if (dispatcherClass)
        hold(record->uncaughtErrorEvents, api::display::objectOfAtom(dispatcherClass->construct(0, argv)));
    m_loaders.push_back(std::move(record));
}

void ScriptLoaders::resetInfo(LoaderInfoRecord& info)
{
    info.ready = false;
    info.isMovie = false;
    info.width = info.height = 0;
    info.zktVersion = info.scriptVersion = 0;
    info.frameRate = 0;
    info.contentType.clear();
    info.movie = nullptr;
    info.loaderContext = nullptr;
    hold(info.applicationDomain, nullptr);
    hold(info.parameters, nullptr);
    hold(info.bytes, nullptr);
    info.bytesLoaded = info.bytesTotal = 0;
}

// --- Events of a load, each a guarded entry of its own

void ScriptLoaders::dispatchSimple(ScriptObject* target, const char* type)
{
    dispatchLoadEvent(m_core, target, type);
}

// A new event of the class, its constructor's arguments after the type, dispatched at the target
// inside a guarded entry: the arguments are made there, where the collector sees them.
void ScriptLoaders::dispatchNew(ScriptObject* target, ApiClass eventClass, const char* type,
    const std::function<int32_t(Atom* arguments)>& fill)
{
    dispatchNewLoadEvent(m_core, target, eventClass, type, fill);
}

void ScriptLoaders::dispatchIOError(ScriptObject* target, int32_t errorId, const std::string& text)
{
    dispatchIOErrorEvent(m_core, target, errorId, text);
}

void ScriptLoaders::dispatchSecurityError(
    ScriptObject* target, int32_t errorId, const std::vector<std::string>& arguments)
{
    dispatchSecurityErrorEvent(m_core, target, errorId, arguments);
}

void ScriptLoaders::dispatchProgress(LoaderInfoRecord& info)
{
    dispatchProgressEvent(m_core, info.loaderInfo, info.bytesLoaded, info.bytesTotal);
}

// The status, whether the load was redirected, and the URL that answered.
void ScriptLoaders::dispatchHTTPStatus(LoaderRecord& loader)
{
    dispatchHTTPStatusEvent(m_core, loader.info->loaderInfo,
        { loader.httpStatus, loader.redirected, loader.responseURL, loader.responseHeaders });
}



void ScriptLoaders::refuseBytes(LoaderInfoRecord& info)
{
    dispatchSecurityError(info.loaderInfo, kBytesRefused, { info.loaderURL, info.url, std::string() });
}


// --- Loading

void ScriptLoaders::unload(LoaderRecord& loader, bool stopExecution)
{
    LoaderInfoRecord& info = *loader.info;
    bool hadContent = loader.content || loader.loaded;
    detachStream(loader);
    cancelDecode(loader);
    leaveWaiting(loader);
    loader.filePromiseActive = false;
    // The promise being read is let go: its input's events are no longer heard.
    setPromise(loader, nullptr, nullptr, nullptr);
    resetInfo(info);
    if (hadContent)
        dispatchSimple(info.loaderInfo, "unload");
    // The content's tree stops before it leaves: the clips its movie placed step in the
    // display player's registry, not under the movie's own timeline.
    if (stopExecution) {
        api::display::DisplayNodes& nodes = m_core.events().displayNodes();
        stopTimelines(loader.content ? nodes.nodeOf(loader.content) : nullptr);
        if (loader.loaded && loader.loaded->shownBy)
            stopTimelines(loader.loaded->rootNode());
    }
    if (ScriptObject* content = loader.content) {
        m_core.runNative([&] {
            api::display::DisplayTree tree(m_core.events());
            if (tree.parentOf(content) == loader.loader)
                tree.removeChild(m_core.toplevel(), loader.loader, content);
        });
        hold(loader.content, nullptr);
    }
    // A root whose script object could not be made is taken out by its node.
    movie::SObject* root = loader.loaded && loader.loaded->shownBy ? loader.loaded->rootNode() : nullptr;
    if (root && root->parent() == m_core.events().displayNodes().nodeOf(loader.loader))
        loader.loaded->shownBy->removeObject(root, false);
    if (std::unique_ptr<LoadedMovie> loaded = std::move(loader.loaded)) {
        if (loaded->stepping)
            m_core.corePlayer().removeTimeline(loaded->movie.get());
        loaded->stepping = false;
        if (stopExecution) {
            loaded->movie->stop();
            // The stopped movie's code hears nothing more from the stage.
            m_core.removeListenersOfMovie(m_core.stage(), *loaded->movie);
        }
        m_core.forgetMovie(*loaded->movie);
        m_retired.push_back(std::move(loaded));
    }
    loader.loadState = 0;
}

void ScriptLoaders::stopTimelines(movie::SObject* node)
{
    if (!node)
        return;
    movie::ScriptThread* timeline = node->thread();
    if (timeline && timeline->rootObject() == static_cast<movie::DisplayNode*>(node))
        timeline->stop();
    for (movie::SObject* child = node->firstChild(); child; child = child->nextSibling())
        stopTimelines(child);
}

LoadedMovie& ScriptLoaders::newByteLoad(LoaderRecord& loader, pondrak::DomainEnv* domain, ScriptObject* domainObject,
    ScriptObject* parameters, const movie::ScriptPlayer* callerMovie)
{
    LoaderInfoRecord& info = *loader.info;
    loader.loaded = std::make_unique<LoadedMovie>(m_core, true);
    LoadedMovie& loaded = *loader.loaded;
    loaded.parentMovie = callerMovie;
    loaded.movie->setMediaLoad(true, 0, 0, nullptr);
    loaded.loadKind = 2;
    loader.httpStatus = -1;
    loader.accessVerdict = kAccessAllowed;
    loader.fromBytes = true;
    std::string callerURL = callerMovie ? callerMovie->requestUrl() : std::string();
    loaded.movie->setRequestUrl(callerURL);
    info.url = callerURL;
    info.loaderURL = callerURL;
    info.movie = loaded.movie.get();
    info.loaderContext = m_core.callerSecurityContext();
    hold(info.applicationDomain, domainObject);
    hold(info.parameters, parameters);
    m_core.setMovieDomain(*loaded.movie, domain);
    // Bytes carry no origin: the loaded movie is of its loader's security context.
    if (info.loaderContext)
        m_core.setMovieSecurityContext(*loaded.movie, info.loaderContext);
    return loaded;
}

void ScriptLoaders::loadBytes(LoaderRecord& loader, const uint8_t* bytes, size_t length, pondrak::DomainEnv* domain,
    ScriptObject* domainObject, ScriptObject* parameters, const movie::ScriptPlayer* callerMovie)
{
    LoadedMovie& loaded = newByteLoad(loader, domain, domainObject, parameters, callerMovie);
    loaded.bytes.assign(bytes, bytes + length);
    feed(loader, loaded.bytes.data(), loaded.bytes.size());
}

void ScriptLoaders::startFilePromise(LoaderRecord& loader, pondrak::DomainEnv* domain, ScriptObject* domainObject,
    ScriptObject* parameters, const movie::ScriptPlayer* callerMovie)
{
    newByteLoad(loader, domain, domainObject, parameters, callerMovie);
    loader.filePromiseActive = true;
    dispatchSimple(loader.info->loaderInfo, "open");
}

// The promise's bytes are kept as they come and given to the movie when its data ends, as a
// stream's are.
void ScriptLoaders::filePromiseData(LoaderRecord& loader, const uint8_t* bytes, size_t length)
{
    if (!loader.filePromiseActive || !loader.loaded || length == 0)
        return;
    std::vector<uint8_t>& kept = loader.loaded->bytes;
    if (kept.size() + length > size_t(movie::ScriptPlayer::defaultMaxFileLength)) {
        // More than a movie may hold: the load fails as an unreadable one.
        filePromiseFailed(loader, kURLNotFound);
        return;
    }
    kept.insert(kept.end(), bytes, bytes + length);
    LoaderInfoRecord& info = *loader.info;
    info.bytesLoaded = int32_t(kept.size());
    info.bytesTotal = std::max(info.bytesTotal, info.bytesLoaded);
    dispatchProgress(info);
}

const std::vector<uint8_t>* ScriptLoaders::filePromiseBytes(const LoaderRecord& loader) const
{
    return loader.filePromiseActive && loader.loaded ? &loader.loaded->bytes : nullptr;
}

void ScriptLoaders::filePromiseEnded(LoaderRecord& loader)
{
    if (!loader.filePromiseActive || !loader.loaded)
        return;
    loader.filePromiseActive = false;
    feed(loader, loader.loaded->bytes.data(), loader.loaded->bytes.size());
}

void ScriptLoaders::filePromiseFailed(LoaderRecord& loader, int32_t errorId)
{
    loader.filePromiseActive = false;
    std::string url = loader.info->url;
    // The bytes that came are no content: the load ends here.
    dropMovie(loader);
    loader.loadState = 0;
    hold(loader.requestedParent, nullptr);
    dispatchIOError(loader.info->loaderInfo, errorId, url);
}

bool ScriptLoaders::loadURL(LoaderRecord& loader, const std::string& url, bool checkPolicyFile,
    pondrak::DomainEnv* domain, ScriptObject* domainObject, ScriptObject* parameters,
    const movie::ScriptPlayer* callerMovie)
{
    CorePlayerServices* services = m_core.corePlayer().services();
    if (!services)
        return false;
    m_endedStreams.clear();
    LoaderInfoRecord& info = *loader.info;
    loader.stream = std::make_unique<LoaderStream>(*this, loader);
    LoaderStream& stream = *loader.stream;
    stream.url = url;
    stream.checkPolicyFile = checkPolicyFile;
    SecurityContext* caller = m_core.callerSecurityContext();
    URLReadRequest request;
    request.url = url;
    request.requesterURL = caller ? caller->url() : std::string();
    request.contentVersion = int(m_core.corePlayer().contentVersion());
    request.method = loader.request.method;
    request.contentType = loader.request.contentType;
    request.body = loader.request.body;
    request.headerText = loader.request.headerText;
    request.options = loader.request.options;
    // Redirects are decided here, where the security checks run.
    request.checkRedirects = true;
    std::string applicationFile;
    if (m_core.applicationFileOf(url, applicationFile))
        request.applicationFile = std::move(applicationFile);
    // With a policy check the data is only asked for once the check decided.
    stream.asyncId = services->openReadStream(request, stream, checkPolicyFile);
    if (stream.asyncId < 0) {
        loader.stream.reset();
        return false;
    }

    loader.loaded = std::make_unique<LoadedMovie>(m_core, false);
    LoadedMovie& loaded = *loader.loaded;
    loaded.parentMovie = callerMovie;
    loaded.reload = loader.reloadOfLoadedMovie;
    loaded.movie->setRequestUrl(url);
    // An image becomes a movie of script content that shows it.
    loaded.movie->setMediaLoad(true, 0, 0, nullptr);
    info.url = url;
    info.loaderURL = callerMovie ? callerMovie->requestUrl() : std::string();
    info.movie = loaded.movie.get();
    info.loaderContext = caller;
    info.reachedThroughRedirect = false;
    hold(info.applicationDomain, domainObject);
    hold(info.parameters, parameters);
    m_core.setMovieDomain(*loaded.movie, domain);
    if (loader.securityDomain) {
        // The content runs in the loading code's security domain.
        loaded.loadKind = 1;
        stream.strict = true;
        m_core.setMovieSecurityContext(*loaded.movie, &m_core.security().contextInDomain(url, *loader.securityDomain));
    }
    loader.loadState = 1;
    loader.httpStatus = -1;
    loader.responseURL.clear();
    loader.redirected = false;
    loader.responseHeaders.clear();
    info.bytesLoaded = info.bytesTotal = 0;
    if (!checkPolicyFile) {
        loader.accessVerdict = dataAccessVerdict(url);
        return true;
    }
    loader.accessVerdict = 0;
    readAccessPolicy(stream, url, [this](LoaderStream& decided, bool allowed) { policyDecided(decided, allowed); });
    return true;
}

void ScriptLoaders::readAccessPolicy(
    LoaderStream& stream, const std::string& url, std::function<void(LoaderStream&, bool)> decided)
{
    PermissionAsk ask;
    ask.target = url;
    ask.wantsData = true;
    Permission answer = requestPermission(stream.policy, stream, ask, [&stream, decided](bool allowed) {
        decided(stream, allowed);
    });
    if (answer != Permission::Pending)
        decided(stream, answer == Permission::Allowed);
}

int32_t ScriptLoaders::dataAccessVerdict(const std::string& url) const
{
    SecurityContext* caller = m_core.callerSecurityContext();
    if (!caller)
        return 0;
    SandboxType sandbox = caller->sandboxType();
    if (sandbox == SandboxType::Application || sandbox == SandboxType::Runtime || sandbox == SandboxType::LocalTrusted)
        return kAccessAllowed;
    return classifyURL(url).domainKey == classifyURL(caller->url()).domainKey ? kAccessAllowed : 0;
}

void ScriptLoaders::policyDecided(LoaderStream& stream, bool allowed)
{
    LoaderRecord& loader = stream.loader;
    if (loader.stream.get() != &stream)
        return;
    loader.accessVerdict = allowed ? kAccessAllowed : 4;
    // The data is asked for now, whatever the verdict: a refusal only keeps the bytes from the
    // loading code.
    if (CorePlayerServices* services = m_core.corePlayer().services())
        services->urlStreams().enqueue(stream.asyncId);
}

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
        int32_t error = stream.progress == 1 ? kLoadNeverCompleted : kURLNotFound;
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
    if (!isShownKind(movie.dataKind()) || movie.loadError() != movie::LoadError::None || loaded.refusal
        || !movie.frameHeaderRead()) {
        // The bytes are no movie or image this player can show: the load ends in an I/O error.
        int32_t error = loaded.refusal ? loaded.refusal : kUnknownFileType;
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

void ScriptLoaders::joinWaiting(LoaderRecord& loader)
{
    if (std::find(m_waiting.begin(), m_waiting.end(), loader.loader) != m_waiting.end())
        return;
    ScriptObject* held = nullptr;
    hold(held, loader.loader);
    m_waiting.push_back(held);
}

void ScriptLoaders::leaveWaiting(LoaderRecord& loader)
{
    auto found = std::find(m_waiting.begin(), m_waiting.end(), loader.loader);
    if (found == m_waiting.end())
        return;
    ScriptObject* held = *found;
    m_waiting.erase(found);
    hold(held, nullptr);
}

void ScriptLoaders::initialiseWaitingLoaders()
{
    // The loads whose data ends while these initialise (a listener loading bytes) wait for the
    // next frame step.
    std::vector<ScriptObject*> waiting = std::move(m_waiting);
    m_waiting.clear();
    for (ScriptObject*& object : waiting) {
        LoaderRecord* loader = loaderRecord(object);
        // A listener of an earlier one may have unloaded this Loader or loaded it again.
        if (loader && loader->loadState == 3 && loader->loaded && !loader->loaded->stepping
            && std::find(m_waiting.begin(), m_waiting.end(), object) == m_waiting.end())
            constructFirstFrame(*loader);
        hold(object, nullptr);
    }
}

// The content's first frame: its blocks are handed to the script core and their scripts run,
// its objects are made, its frame scripts run; then the content goes to its parent and "init"
// (and "complete") go out. Image content of the "onLoad" policy is decoded first.
void ScriptLoaders::constructFirstFrame(LoaderRecord& loader)
{
    LoadedMovie& loaded = *loader.loaded;
    movie::ScriptPlayer& movie = *loaded.movie;
    // A script movie shows under the Loader's node when there is a display list to show in.
    TimelineObjects* timelineObjects = m_core.timelineObjects();
    movie::SObject* loaderNode = m_core.events().displayNodes().nodeOf(loader.loader);
    if (timelineObjects && loaderNode && isScriptContent(movie))
        loaded.showUnder(timelineObjects->display(), *loaderNode);
    movie.gotoFrame(0, true);
    m_core.runQueuedScriptInits();
    loaded.stepping = true;
    m_core.corePlayer().addTimeline(&movie);
    // With the "onLoad" policy an image's pixels are decoded in the background first: its
    // objects are made, and "init" sent, once they are there.
    if (loader.imageDecodingPolicy == 1 && movie.dataKind() != movie::DataMovie && startDecode(loader))
        return;
    makeContent(loader);
    // A constructor of the content may have unloaded it or loaded again.
    if (loader.loaded.get() != &loaded)
        return;
    // The first frame's frame scripts run once its objects are made, before "init".
    m_core.runEnteredFrameScripts();
    if (loader.loaded.get() != &loaded || loader.loadState == 4)
        return;
    moveToRequestedParent(loader);
    if (loader.loaded.get() != &loaded)
        return;
    contentInitialised(loader);
}

// The content's first frame is constructed: the LoaderInfo fills and "init" goes out; a load
// whose data already ended completes.
void ScriptLoaders::contentInitialised(LoaderRecord& loader)
{
    LoaderInfoRecord& info = *loader.info;
    const movie::ScriptPlayer& movie = *loader.loaded->movie;
    info.ready = true;
    info.frameRate = movie.frameRate();
    int32_t kind = movie.dataKind();
    info.isMovie = kind == movie::DataMovie;
    if (info.isMovie) {
        info.contentType = kMovieContentType;
        info.zktVersion = movie.calcVersion();
        info.scriptVersion = isScriptContent(movie) ? 3 : 2;
        // The right and bottom edges: the frame's left and top are not subtracted.
        info.width = double(movie.frameRect().xmax / 20);
        info.height = double(movie.frameRect().ymax / 20);
    } else {
        info.contentType = imageContentType(kind);
        int32_t width = 0;
        int32_t height = 0;
        movie.getPixelSize(width, height);
        info.width = width;
        info.height = height;
    }
    int32_t previous = loader.loadState;
    loader.loadState = 2;
    LoadedMovie* current = loader.loaded.get();
    dispatchSimple(info.loaderInfo, "init");
    // A listener of "init" may have unloaded or loaded again.
    if (loader.loaded.get() != current || loader.loadState != 2 || previous != 3)
        return;
    loadCompleted(loader);
}

void ScriptLoaders::loadCompleted(LoaderRecord& loader)
{
    loader.loadState = 0;
    hold(loader.requestedParent, nullptr);
    if (loader.httpStatus != -1)
        dispatchHTTPStatus(loader);
    if (loader.loadState != 0 || !loader.loaded)
        return;
    ScriptObject* completed = loader.info->loaderInfo;
    dispatchSimple(completed, "complete");
    broadcastAllComplete(completed);
}

void ScriptLoaders::addAllCompleteListener(ScriptObject* dispatcher)
{
    if (!m_core.debugger() || !dispatcher)
        return;
    ScriptObject* held = nullptr;
    hold(held, dispatcher);
    m_allCompleteListeners.push_back(held);
}

void ScriptLoaders::broadcastAllComplete(ScriptObject* target)
{
    if (!m_core.debugger() || m_allCompleteListeners.empty())
        return;
    api::display::EventSystem& events = m_core.events();
    constexpr uint32_t kAllComplete = 348;
    pondrak::String* type = m_core.playerString(kAllComplete);
    // Listeners may add others while they run: the list as it stands now hears this one.
    std::vector<ScriptObject*> listening;
    for (ScriptObject*& listener : m_allCompleteListeners) {
        if (events.hasListener(listener, type))
            listening.push_back(listener);
        else
            hold(listener, nullptr);
    }
    std::erase(m_allCompleteListeners, nullptr);
    for (ScriptObject* listener : listening)
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(listener));
    for (ScriptObject* listener : listening) {
        m_core.runNative([&] {
            pondrak::ClassClosure* cls = events.apiClass(ApiClass::Event);
            Atom argv[] = { pondrak::nullObjectAtom, type->toAtom(), pondrak::falseAtom, pondrak::falseAtom };
            ScriptObject* event = api::display::objectOfAtom(cls->construct(3, argv));
            events.deliverTo(listener, event, target, api::display::EventPhase::AtTarget);
        });
    }
    for (ScriptObject* listener : listening)
        grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(listener));
}

// The content of a script movie shown under the Loader is its root's script object: the root
// node and what the first frame placed are constructed now (the root's object, of the main
// timeline class, becomes the Loader's child), so that "init" finds them. Without a display
// list the content is an object of the main timeline class, made in the movie's code and added
// to the Loader; a movie of the older script language is shown through a GVM1Movie.
void ScriptLoaders::makeContent(LoaderRecord& loader)
{
    if (loader.loaded->shownBy) {
        m_core.constructPlacedObjects();
        movie::SObject* root = loader.loaded ? loader.loaded->rootNode() : nullptr;
        if (root && loader.loaded->movie->dataKind() != movie::DataMovie && root->firstChild()) {
            hold(loader.content, adoptImage(loader, *root));
            return;
        }
        hold(loader.content, root ? api::display::DisplayNodes::objectOf(root) : nullptr);
        return;
    }
    bool legacy = !isScriptContent(*loader.loaded->movie);
    pondrak::ClassClosure* cls = m_core.mainTimelineClass(*loader.loaded->movie);
    if (!cls && !legacy)
        return;
    ScriptObject* made = nullptr;
    api::display::EventSystem& events = m_core.events();
    m_core.runNative([&] {
        Atom argv[] = { pondrak::nullObjectAtom };
        ScriptObject* content = legacy ? pondrak::playerlib::newLegacyMovie(m_core, nullptr)
                                       : api::display::objectOfAtom(cls->construct(0, argv));
        if (!content || !events.isInstanceOf(content, ApiClass::DisplayObject))
            return;
        api::display::DisplayTree(events).addChild(m_core.toplevel(), loader.loader, content);
        made = content;
    });
    hold(loader.content, made);
}

bool ScriptLoaders::startDecode(LoaderRecord& loader)
{
    LoadedMovie& loaded = *loader.loaded;
    // The image movie defines its bitmap as its first character.
    movie::SCharacter* character = loaded.movie->findCharacter(1);
    foundation::ASyncManager* manager = m_core.corePlayer().globals().asyncManager();
    if (!character || character->type != movie::CharacterType::Bitmap || !loaded.shownBy || !manager)
        return false;
    if (!m_decodeWorker) {
        m_decodeWorker = std::make_unique<glimt::bitmap::BitmapDecodeWorker>();
        m_decodeOperation = (new DecodeMessages(m_core.corePlayer()))->id();
        // The worker's thread tells the player's queue; the completions run on the player's
        // thread when the message is delivered.
        int64_t operationId = m_decodeOperation;
        PlayerAvmCore* core = &m_core;
        m_decodeWorker->setFinishedNotice([manager, operationId, core] {
            if (foundation::NetworkASync* operation = manager->findById(operationId))
                operation->postMessage(new TaskMessage([core] { core->loaders().runDecodeCompletions(); }));
        });
    }
    LoaderRecord* record = &loader;
    glimt::bitmap::BitmapDecodeJob* job = loaded.shownBy->bitmaps().startDecode(
        *character, *m_decodeWorker, [this, record](glimt::bitmap::SBitmapCore&) { decodeFinished(*record); });
    if (!job)
        return false;
    loader.pendingDecode = job;
    loader.loadState = 4;
    return true;
}

bool ScriptLoaders::noteLoadedMovieURL(const pondrak::Toplevel* toplevel, const std::string& url)
{
    std::string lower = url;
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    auto found = std::find_if(m_loadedMovieURLs.begin(), m_loadedMovieURLs.end(),
        [toplevel](const auto& entry) { return entry.first == toplevel; });
    if (found == m_loadedMovieURLs.end()) {
        m_loadedMovieURLs.push_back({ toplevel, {} });
        found = m_loadedMovieURLs.end() - 1;
    }
    std::vector<std::string>& loaded = found->second;
    bool before = std::find(loaded.begin(), loaded.end(), lower) != loaded.end();
    loaded.push_back(std::move(lower));
    return before;
}

void ScriptLoaders::runDecodeCompletions()
{
    if (m_decodeWorker)
        m_decodeWorker->runCompletions();
}

void ScriptLoaders::cancelDecode(LoaderRecord& loader)
{
    glimt::bitmap::BitmapDecodeJob::cancel(loader.pendingDecode);
    loader.pendingDecode = nullptr;
}

// The image's pixels are there: its Bitmap is made with them and becomes the content, then
// "init" and "complete".
void ScriptLoaders::decodeFinished(LoaderRecord& loader)
{
    loader.pendingDecode = nullptr;
    if (loader.loadState != 4 || !loader.loaded)
        return;
    loader.loadState = 3;
    LoadedMovie* current = loader.loaded.get();
    makeContent(loader);
    if (loader.loaded.get() != current)
        return;
    moveToRequestedParent(loader);
    if (loader.loaded.get() != current)
        return;
    contentInitialised(loader);
}

// An image's content is the Bitmap its movie placed: it becomes the Loader's own child, and
// the movie's root, which only carried it, leaves the Loader.
ScriptObject* ScriptLoaders::adoptImage(LoaderRecord& loader, movie::SObject& root)
{
    ScriptObject* bitmap = api::display::DisplayNodes::objectOf(root.firstChild());
    ScriptObject* carrier = api::display::DisplayNodes::objectOf(&root);
    if (!bitmap)
        return nullptr;
    api::display::DisplayTree tree(m_core.events());
    m_core.runNative([&] {
        tree.addChild(m_core.toplevel(), loader.loader, bitmap);
        if (carrier && tree.parentOf(carrier) == loader.loader)
            tree.removeChild(m_core.toplevel(), loader.loader, carrier);
    });
    return bitmap;
}

namespace {

// Calls the container's own addChild (an override runs) with the content, refusing content of
// the older script language first (ArgumentError 2180): the thrown value, or undefined when
// the call returned.
[[gnu::noinline]] Atom addThroughScript(PlayerAvmCore& core, ScriptObject* parent, ScriptObject* content)
{
    constexpr int32_t kLegacyContentMoved = 2180;
    volatile Atom thrown = pondrak::undefinedAtom;
    pondrak::ExceptionFrame frame;
    frame.beginTry(&core, pondrak::ExceptionFrame::CatchAllQuietly);
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
        pondrak::Exception* exception = core.pendingException();
        thrown = exception ? exception->atom : pondrak::nullObjectAtom;
        return thrown;
    }
    if (core.events().isInstanceOf(content, ApiClass::GVM1Movie))
        core.throwFormattedError(pondrak::BuiltinClassId::ArgumentError, kLegacyContentMoved, {});
    pondrak::Toplevel* toplevel = core.toplevel();
    Atom method = toplevel->getPublicProperty(parent->toAtom(), core.internConstantStringLatin1("addChild"));
    Atom argv[] = { parent->toAtom(), content->toAtom() };
    toplevel->callFunction(method, 1, argv);
    frame.endTry();
    return thrown;
}

} // namespace

void ScriptLoaders::moveToRequestedParent(LoaderRecord& loader)
{
    constexpr int32_t kContentOutOfReach = 2047;
    constexpr int32_t kThrownWhileAdding = 2195;
    ScriptObject* parent = loader.requestedParent;
    ScriptObject* content = loader.content;
    if (!parent || !content || !loader.loaded)
        return;
    LoaderInfoRecord& info = *loader.info;
    SecurityContext* parentContext = m_core.securityContextOfObject(parent);
    SecurityContext* contentContext = m_core.securityContextOf(*loader.loaded->movie);
    if (parentContext && contentContext && parentContext != contentContext
        && m_core.security().checkContentAccess(*parentContext, *contentContext) != kAccessAllowed) {
        dispatchSecurityError(info.loaderInfo, kContentOutOfReach,
            { "LoaderContext.requestedContentParent", parentContext->url(), contentContext->url() });
        return;
    }
    Atom thrown = pondrak::undefinedAtom;
    m_core.runNative([&] { thrown = addThroughScript(m_core, parent, content); });
    if (thrown == pondrak::undefinedAtom)
        return;
    // The content goes back to the Loader, and the error is told to the loading code.
    m_core.runNative([&] {
        api::display::EventSystem& events = m_core.events();
        api::display::DisplayTree tree(events);
        if (tree.parentOf(content) != loader.loader)
            tree.addChild(m_core.toplevel(), loader.loader, content);
        pondrak::ClassClosure* cls = events.apiClass(ApiClass::AsyncErrorEvent);
        if (!cls)
            return;
        Atom argv[] = { pondrak::nullObjectAtom, m_core.internStringLatin1("asyncError")->toAtom(), pondrak::falseAtom,
            pondrak::falseAtom,
            m_core.formatErrorMessage(kThrownWhileAdding, { m_core.internConstantStringLatin1("addChild") })->toAtom(),
            api::display::objectOfAtom(thrown) ? thrown : pondrak::nullObjectAtom };
        ScriptObject* event = api::display::objectOfAtom(cls->construct(5, argv));
        events.setField(event, api::display::Field::ErrorEventId, pondrak::AvmCore::intToAtom(kThrownWhileAdding));
        events.dispatchEvent(info.loaderInfo, event);
    });
}

ScriptObject* ScriptLoaders::loaderInfoOfContent(ScriptObject* object)
{
    api::display::DisplayTree tree(m_core.events());
    // The display list is a tree: its depth bounds the walk.
    for (size_t depth = 0; object && depth < 4096; ++depth, object = tree.parentOf(object)) {
        for (const std::unique_ptr<LoaderRecord>& loader : m_loaders) {
            if (loader->content == object)
                return loader->info->loaderInfo;
        }
    }
    return nullptr;
}

// --- The loader chain of uncaught errors

std::vector<ScriptLoaders::ChainLevel> ScriptLoaders::loaderChain(const movie::ScriptPlayer* movie)
{
    std::vector<ChainLevel> levels;
    // A movie loaded twice in the chain would loop: no chain is deeper than the loaders.
    for (size_t depth = 0; movie && depth <= m_loaders.size(); ++depth) {
        LoaderRecord* owner = nullptr;
        for (const std::unique_ptr<LoaderRecord>& loader : m_loaders) {
            if (loader->loaded && loader->loaded->movie.get() == movie)
                owner = loader.get();
        }
        ScriptObject* info = depth == 0 ? nullptr : loaderInfoOf(movie);
        levels.push_back({ info, owner ? owner->loader : nullptr });
        if (!owner)
            break;
        // The next level is the movie the Loader is shown in, else the one whose code made it.
        ScriptObject* outerInfo = m_core.loaderInfoOfObject(owner->loader);
        LoaderInfoRecord* outer = outerInfo ? infoRecord(outerInfo) : nullptr;
        movie = outer && outer->movie ? outer->movie : owner->loaded->parentMovie;
    }
    return levels;
}

bool ScriptLoaders::hasUncaughtErrorListeners()
{
    pondrak::String* type = m_core.internConstantStringLatin1("uncaughtError");
    api::display::EventSystem& events = m_core.events();
    for (const std::unique_ptr<LoaderInfoRecord>& info : m_infos) {
        if (events.hasListener(info->uncaughtErrorEvents, type))
            return true;
    }
    for (const std::unique_ptr<LoaderRecord>& loader : m_loaders) {
        if (events.hasListener(loader->uncaughtErrorEvents, type))
            return true;
    }
    return false;
}

bool ScriptLoaders::dispatchThroughLoaderChain(const movie::ScriptPlayer* movie, ScriptObject* event)
{
    ScriptObject* targetInfo = loaderInfoOf(movie);
    if (!targetInfo || !event)
        return false;
    std::vector<ChainLevel> levels = loaderChain(movie);
    api::display::EventSystem& events = m_core.events();
    using api::display::EventPhase;
    auto visit = [&](ScriptObject* owner, EventPhase phase) {
        if (!owner)
            return true;
        return events.deliverTo(uncaughtErrorEventsOf(owner), event, targetInfo, phase);
    };
    bool going = true;
    for (size_t i = levels.size(); going && i-- > 0;) {
        going = visit(levels[i].loaderInfo, EventPhase::Capturing) && visit(levels[i].loader, EventPhase::Capturing);
    }
    if (going)
        going = visit(targetInfo, EventPhase::AtTarget);
    for (size_t i = 0; going && i < levels.size(); ++i)
        going = visit(levels[i].loaderInfo, EventPhase::Bubbling) && visit(levels[i].loader, EventPhase::Bubbling);
    return !(events.eventFlags(event) & api::display::DefaultPrevented);
}

} // namespace player
