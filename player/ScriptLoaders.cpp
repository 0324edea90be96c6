#include "player/ScriptLoaders.h"

#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "gc/GC.h"
#include "movie/ScriptPlayer.h"
#include "movie/ScriptThread.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/SObject.h"
#include "player/CorePlayer.h"
#include "player/CorePlayerServices.h"
#include "player/PlayerAvmCore.h"
#include "player/PolicyFile.h"
#include "player/SecurityContext.h"
#include "player/TimelineObjects.h"
#include "player/library/display/LegacyMovie.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/loading/Domain.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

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

    bool isReload() const override { return false; }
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
    std::vector<uint8_t> bytes;
    bool fromBytes;
    bool bound { false };
    bool stepping { false };
    int refusal { 0 };
    // The display player the movie's root was placed into, while it is.
    movie::DisplayPlayer* shownBy { nullptr };
};

// The stream of a Loader's URL load. Its data is kept as it comes and given to the movie when
// the stream ends; the policy file of a load that asked for one is read first, by a stream of
// its own.
struct LoaderStream final : public URLReadSink {
    // The policy file's stream: its text, then the verdict.
    struct PolicyRead final : public URLReadSink {
        explicit PolicyRead(LoaderStream& owner)
            : owner(owner)
        {
        }
        void streamOpened(int64_t) override { }
        void responseStatus(int, const std::string&) override { }
        void dataReceived(const uint8_t* bytes, size_t length) override
        {
            // A policy file is small: a server that sends more is not answering with one.
            if (text.size() + length <= kPolicyFileLimit)
                text.append(reinterpret_cast<const char*>(bytes), length);
            else
                oversized = true;
        }
        void streamCompleted() override { owner.decide(!oversized); }
        void streamFailed(int) override { owner.decide(false); }

        static constexpr size_t kPolicyFileLimit = 1 << 20;
        LoaderStream& owner;
        std::string text;
        bool oversized { false };
        int64_t asyncId { -1 };
    };

    LoaderStream(ScriptLoaders& loaders, LoaderRecord& loader)
        : loaders(loaders)
        , loader(loader)
        , policy(*this)
    {
    }

    void streamOpened(int64_t expectedLength) override { loaders.streamOpened(*this, expectedLength); }
    void responseStatus(int status, const std::string&) override { loader.httpStatus = status; }
    void dataReceived(const uint8_t* bytes, size_t length) override { loaders.streamData(*this, bytes, length); }
    void streamCompleted() override { loaders.streamEnded(*this, true); }
    void streamFailed(int) override { loaders.streamEnded(*this, false); }

    void decide(bool read)
    {
        policyAsyncDone = true;
        bool allowed = read
            && PolicyFile::parse(policy.text, fileServedSecurely).grantsAccess(requesterHost, requesterServedSecurely);
        loaders.policyDecided(*this, allowed);
    }

    ScriptLoaders& loaders;
    LoaderRecord& loader;
    PolicyRead policy;
    std::vector<uint8_t> data;
    std::string url;
    std::string requesterHost;
    bool requesterServedSecurely { false };
    bool fileServedSecurely { false };
    bool policyAsyncDone { false };
    int64_t asyncId { -1 };
};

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
        for (const ScriptObject* object :
            { loader->loader, loader->uncaughtErrorEvents, loader->content, loader->requestedParent })
            mark(object);
    }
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

LoaderInfoRecord* ScriptLoaders::newInfo(ScriptObject* loader)
{
    pondrak::ClassClosure* loaderInfoClass = m_core.playerClass(PlayerClass::LoaderInfo);
    pondrak::ClassClosure* dispatcherClass = m_core.playerClass(PlayerClass::UncaughtErrorEvents);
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
    LoaderInfoRecord* made = newInfo(nullptr);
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
    m_core.runNative([&] {
        m_core.events().dispatchSimpleEvent(target, m_core.internStringLatin1(type), false, false);
    });
}

// A new event of the class, its constructor's arguments after the type, dispatched at the target
// inside a guarded entry: the arguments are made there, where the collector sees them.
void ScriptLoaders::dispatchNew(ScriptObject* target, ApiClass eventClass, const char* type,
    const std::function<int32_t(Atom* arguments)>& fill)
{
    m_core.runNative([&] {
        api::display::EventSystem& events = m_core.events();
        pondrak::ClassClosure* cls = events.apiClass(eventClass);
        if (!cls)
            return;
        Atom argv[8] = { pondrak::nullObjectAtom, m_core.internStringLatin1(type)->toAtom(), pondrak::falseAtom,
            pondrak::falseAtom };
        int32_t argc = 3 + fill(argv + 4);
        events.dispatchEvent(target, api::display::objectOfAtom(cls->construct(argc, argv)));
    });
}

void ScriptLoaders::dispatchIOError(ScriptObject* target, int32_t errorId, const std::string& text)
{
    dispatchNew(target, ApiClass::IOErrorEvent, "ioError", [&](Atom* arguments) {
        std::string message = PlayerAvmCore::utf8(m_core.formatErrorMessage(errorId, {})) + " URL: " + text;
        arguments[0] = m_core.internStringUTF8(reinterpret_cast<const uint8_t*>(message.c_str()), int32_t(message.size()))
                           ->toAtom();
        arguments[1] = pondrak::AvmCore::intToAtom(errorId);
        return 2;
    });
}

void ScriptLoaders::dispatchSecurityError(
    ScriptObject* target, int32_t errorId, const std::vector<std::string>& arguments)
{
    dispatchNew(target, ApiClass::SecurityErrorEvent, "securityError", [&](Atom* made) {
        pondrak::String* texts[3] = { nullptr, nullptr, nullptr };
        for (size_t i = 0; i < arguments.size() && i < 3; ++i) {
            texts[i] = m_core.internStringUTF8(
                reinterpret_cast<const uint8_t*>(arguments[i].c_str()), int32_t(arguments[i].size()));
        }
        made[0] = m_core.formatErrorMessage(errorId, { texts[0], texts[1], texts[2] })->toAtom();
        made[1] = pondrak::AvmCore::intToAtom(errorId);
        return 2;
    });
}

void ScriptLoaders::dispatchProgress(LoaderInfoRecord& info)
{
    double loaded = info.bytesLoaded;
    double total = info.bytesTotal;
    dispatchNew(info.loaderInfo, ApiClass::ProgressEvent, "progress", [&](Atom* arguments) {
        arguments[0] = m_core.doubleToAtom(loaded);
        arguments[1] = m_core.doubleToAtom(total);
        return 2;
    });
}

void ScriptLoaders::dispatchHTTPStatus(LoaderRecord& loader)
{
    int32_t status = loader.httpStatus;
    dispatchNew(loader.info->loaderInfo, ApiClass::HTTPStatusEvent, "httpStatus", [&](Atom* arguments) {
        arguments[0] = pondrak::AvmCore::intToAtom(status);
        return 1;
    });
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

void ScriptLoaders::loadBytes(LoaderRecord& loader, const uint8_t* bytes, size_t length, pondrak::DomainEnv* domain,
    ScriptObject* domainObject, ScriptObject* parameters, const movie::ScriptPlayer* callerMovie)
{
    LoaderInfoRecord& info = *loader.info;
    loader.loaded = std::make_unique<LoadedMovie>(m_core, true);
    LoadedMovie& loaded = *loader.loaded;
    loaded.parentMovie = callerMovie;
    loaded.movie->setMediaLoad(true, 0, 0, nullptr);
    loaded.bytes.assign(bytes, bytes + length);
    loader.httpStatus = -1;
    loader.accessVerdict = kAccessAllowed;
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
    feed(loader, loaded.bytes.data(), loaded.bytes.size());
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
    SecurityContext* caller = m_core.callerSecurityContext();
    URLReadRequest request;
    request.url = url;
    request.requesterURL = caller ? caller->url() : std::string();
    request.contentVersion = int(m_core.corePlayer().contentVersion());
    // With a policy check the data is only asked for once the check decided.
    stream.asyncId = services->openReadStream(request, stream, checkPolicyFile);
    if (stream.asyncId < 0) {
        loader.stream.reset();
        return false;
    }

    loader.loaded = std::make_unique<LoadedMovie>(m_core, false);
    LoadedMovie& loaded = *loader.loaded;
    loaded.parentMovie = callerMovie;
    loaded.movie->setRequestUrl(url);
    // An image becomes a movie of script content that shows it.
    loaded.movie->setMediaLoad(true, 0, 0, nullptr);
    info.url = url;
    info.loaderURL = callerMovie ? callerMovie->requestUrl() : std::string();
    info.movie = loaded.movie.get();
    info.loaderContext = caller;
    hold(info.applicationDomain, domainObject);
    hold(info.parameters, parameters);
    m_core.setMovieDomain(*loaded.movie, domain);
    loader.loadState = 1;
    loader.httpStatus = -1;
    info.bytesLoaded = info.bytesTotal = 0;
    if (!checkPolicyFile) {
        loader.accessVerdict = dataAccessVerdict(url);
        return true;
    }
    loader.accessVerdict = 0;
    std::string policyURL = policyFileURLFor(url);
    if (policyURL.empty() || !caller) {
        // Local content has no policy file: its verdict is the plain one.
        policyDecided(stream, dataAccessVerdict(url) == kAccessAllowed);
        return true;
    }
    stream.requesterHost = caller->origin().host;
    stream.requesterServedSecurely = caller->origin().scheme == "https";
    stream.fileServedSecurely = policyURL.compare(0, 6, "https:") == 0;
    URLReadRequest policyRequest;
    policyRequest.url = policyURL;
    policyRequest.requesterURL = request.requesterURL;
    policyRequest.contentVersion = request.contentVersion;
    stream.policy.asyncId = services->openReadStream(policyRequest, stream.policy);
    if (stream.policy.asyncId < 0)
        policyDecided(stream, false);
    return true;
}

int32_t ScriptLoaders::dataAccessVerdict(const std::string& url) const
{
    SecurityContext* caller = m_core.callerSecurityContext();
    if (!caller)
        return 0;
    SandboxType sandbox = caller->sandboxType();
    if (sandbox == SandboxType::Application || sandbox == SandboxType::Runtime || sandbox == SandboxType::LocalTrusted)
        return kAccessAllowed;
    return classifyURL(url).domainKey == caller->origin().domainKey ? kAccessAllowed : 0;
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
    LoaderRecord& loader = stream.loader;
    if (loader.stream.get() != &stream)
        return;
    if (!completed) {
        std::string url = stream.url;
        detachStream(loader);
        dropMovie(loader);
        loader.loadState = 0;
        hold(loader.requestedParent, nullptr);
        if (loader.httpStatus > 0)
            dispatchHTTPStatus(loader);
        dispatchIOError(loader.info->loaderInfo, kURLNotFound, url);
        return;
    }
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
        for (int64_t id : { stream->asyncId, stream->policy.asyncId }) {
            if (id >= 0)
                services->cancelStream(id);
        }
    }
    m_endedStreams.push_back(std::move(stream));
}

void ScriptLoaders::dropMovie(LoaderRecord& loader)
{
    if (!loader.loaded)
        return;
    m_core.forgetMovie(*loader.loaded->movie);
    m_retired.push_back(std::move(loader.loaded));
    loader.info->movie = nullptr;
}


void ScriptLoaders::feed(LoaderRecord& loader, const uint8_t* bytes, size_t length)
{
    LoaderInfoRecord& info = *loader.info;
    LoadedMovie& loaded = *loader.loaded;
    movie::ScriptPlayer& movie = *loaded.movie;
    info.bytesTotal = int32_t(length);
    info.bytesLoaded = int32_t(length);
    movie.setContentLength(int32_t(length));
    movie.dataArrived(bytes, int32_t(length), true);
    movie.dataEnded();
    movie.streamComplete(true);
    if (!isShownKind(movie.dataKind()) || movie.loadError() != movie::LoadError::None || loaded.refusal
        || !movie.frameHeaderRead()) {
        // The bytes are no movie or image this player can show: the load ends in an I/O error.
        int32_t error = loaded.refusal ? loaded.refusal : kUnknownFileType;
        std::string url = info.url;
        dropMovie(loader);
        loader.loadState = 0;
        dispatchIOError(info.loaderInfo, error, url);
        return;
    }
    // The data has ended; "complete" waits for the content's first frame.
    loader.loadState = 3;
    // A script movie shows under the Loader's node when there is a display list to show in.
    TimelineObjects* timelineObjects = m_core.timelineObjects();
    movie::SObject* loaderNode = m_core.events().displayNodes().nodeOf(loader.loader);
    if (timelineObjects && loaderNode && isScriptContent(movie))
        loaded.showUnder(timelineObjects->display(), *loaderNode);
    // The first frame: its blocks are handed to the script core and their scripts run.
    movie.gotoFrame(0, true);
    m_core.runQueuedScriptInits();
    loaded.stepping = true;
    m_core.corePlayer().addTimeline(&movie);
    makeContent(loader);
    // A constructor of the content may have unloaded it or loaded again.
    if (loader.loaded.get() != &loaded)
        return;
    // The first frame's frame scripts run once its objects are made, before "init"; the data
    // may end outside a frame step, whose frame scripts have run by then.
    m_core.runEnteredFrameScripts();
    if (loader.loaded.get() != &loaded)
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
