/*
 * Keeps the records behind Loaders and LoaderInfos and runs their loads from a byte array, a file
 * promise or a URL. The two byte paths share newByteLoad and hand their collected bytes to feed,
 * while loadURL opens a LoaderStream whose callbacks come back here with the stream as the key to
 * its LoaderRecord. Counted script objects are stored through hold, marked by gcTrace and released
 * in the destructor, so a new object field has to be added in all three places. A Loader that
 * already has a movie needs unload before its next load, since unload is what moves the old movie
 * to m_retired.
 */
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

// Both slots can hold a request whose callback captures this stream by reference, as
// readAccessPolicy's does, so an answer that came after the deletion would reach a dead object.
LoaderStream::~LoaderStream()
{
    // A question still with the policy files is no longer heard.
    silencePermission(policy);
    silencePermission(permission);
}

void LoaderStream::streamOpened(int64_t expectedLength) { loaders.streamOpened(*this, expectedLength); }

// Wraps the bare status and URL in a URLResponse, so that both forms of the host's answer take the
// same path through responseReceived.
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
// The host's error code is dropped here: streamEnded learns just that the stream did not complete.
void LoaderStream::streamFailed(int) { loaders.streamEnded(*this, false); }
bool LoaderStream::mayOpen() { return loaders.mayOpen(*this); }
void LoaderStream::redirectRequested(int, const std::string& newURL) { loaders.redirectRequested(*this, newURL); }

ScriptLoaders::ScriptLoaders(PlayerAvmCore& core)
    : grumel::GCRoot(core.gc(), Extent::ExactTracer)
    , m_core(core)
{
}

// Marks the whole table in one call, which is why the cursor is ignored and the result is false:
// nothing is left for a further call. LoaderInfoRecord::loader is marked here although that field
// carries no count of its own; the count is the one LoaderRecord::loader holds.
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

// Ends the decodes first, then takes movies off the display, and releases the script objects along
// the way. The slots are not cleared after release, so nothing may read the records once this has
// begun.
ScriptLoaders::~ScriptLoaders()
{
    auto release = [](ScriptObject* object) {
        if (object)
            grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(object));
    };
    // The decodes end first: no completion runs from here on.
    if (m_decodeOperation >= 0) {
        // The operation is looked up by its id instead of through a kept pointer, so one that has
        // already gone is simply not found. It is cancelled before the worker is deleted.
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
        // The stream leaves before the movie and the Loader's objects are let go, so that no data
        // can arrive for a record that is half released.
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
        // The domain goes back to its own memory before the array's count is dropped; in the other
        // order its fast memory could address an array that is already gone. The DomainEnv
        // pointers kept here therefore have to stay valid until this point.
        domain->memory.install(nullptr);
        release(array);
    }
    for (const std::unique_ptr<LoaderInfoRecord>& info : m_infos) {
        // The loader field is left out on purpose: newInfo stores it without a count, so releasing
        // it here would take away a count that belongs to someone else.
        for (ScriptObject* object :
            { info->loaderInfo, info->uncaughtErrorEvents, info->sharedEvents, info->applicationDomain,
                info->parameters, info->bytes })
            release(object);
    }
}

// Replaces a counted reference. The new value is counted before the old one is released, so
// storing the object that is already in the slot cannot take its count to zero in between. Null is
// allowed on either side: a null value just empties the slot.
void ScriptLoaders::hold(ScriptObject*& slot, ScriptObject* value)
{
    if (value)
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(value));
    if (slot)
        grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(slot));
    slot = value;
}

// Makes a LoaderInfo with its own error dispatcher and files the record. It returns null, with
// nothing filed, when either class is missing. The returned pointer stays valid while m_infos
// grows, because the vector moves the unique_ptrs and not the records they own.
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
    // The first element is the receiver slot and is not counted in the argument count, hence
    // construct(0, argv) with an array of one, and construct(1, argv) with an array of two in
    // sharedEventsOf.
    Atom argv[] = { pondrak::nullObjectAtom };
    hold(info->loaderInfo, api::display::objectOfAtom(loaderInfoClass->construct(0, argv)));
    hold(info->uncaughtErrorEvents, api::display::objectOfAtom(dispatcherClass->construct(0, argv)));
    m_infos.push_back(std::move(info));
    return m_infos.back().get();
}

// A loaded movie is found through the record that its load pointed at it, so a movie without a
// match is taken for a main movie and gets a record with no Loader. That record is complete at
// once (ready is true), and later calls find it by the movie pointer.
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
    made->contentType = loading::kMovieContentType;
    made->zktVersion = movie->calcVersion();
    made->scriptVersion = movie->isScriptVM() ? 3 : 2;
    made->frameRate = movie->frameRate();
    // The size is the frame's right and bottom edge divided by 20, without subtracting the left
    // and top edge: an xmax of 11000 gives a width of 550 whatever xmin is.
    made->width = double(movie->frameRect().xmax / 20);
    made->height = double(movie->frameRect().ymax / 20);
    return made->loaderInfo;
}

// Matches by object identity and gives null for an object that is no LoaderInfo of this table,
// which uncaughtErrorEventsOf uses to tell a LoaderInfo from a Loader.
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

// A Loader and its contentLoaderInfo have separate dispatchers, one made in initLoader and the
// other in newInfo, so the two owners give different objects.
ScriptObject* ScriptLoaders::uncaughtErrorEventsOf(ScriptObject* owner)
{
    if (LoaderInfoRecord* info = infoRecord(owner))
        return info->uncaughtErrorEvents;
    if (LoaderRecord* loader = loaderRecord(owner))
        return loader->uncaughtErrorEvents;
    return nullptr;
}

// Made on first request. When the class is not available the slot stays null, so the next call
// tries again.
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

// Finds the movie's data first and then brings the ByteArray up to date with it. A movie whose
// data is not there yet gives an empty array, not null.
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
    // The same array is given on later calls, so script sees one object per load; resetInfo drops
    // it, and the next load gets a new one.
    if (!info.bytes) {
        pondrak::ClassClosure* byteArrayClass = m_core.toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray);
        Atom argv[] = { pondrak::nullObjectAtom };
        hold(info.bytes, api::display::objectOfAtom(byteArrayClass->construct(0, argv)));
    }
    auto* bytes = dynamic_cast<pondrak::ByteArrayObject*>(info.bytes);
    // A differing length is the sign that the data must be copied. A new array of length 0 facing
    // 5000 loaded bytes is filled; the next call finds 5000 and copies nothing, so changes script
    // made without resizing the array remain. If a file promise has brought more data since, the
    // lengths differ again and all of it is copied anew.
    if (bytes && data && bytes->get_length() != length) {
        bytes->store().setLength(uint32_t(length));
        // The length is read back because setLength may not have reached it, and the copy must not
        // run past the store.
        if (bytes->get_length() == length)
            std::memcpy(bytes->store().data(), data, length);
    }
    return info.bytes;
}

// Points the domain's memory at the array and keeps the array counted. The new array is installed
// before hold releases the old one, so the domain never addresses an array that this table has let
// go. An object that is no ByteArray counts as null.
void ScriptLoaders::setDomainMemory(pondrak::DomainEnv* env, ScriptObject* byteArray)
{
    auto* bytes = dynamic_cast<pondrak::ByteArrayObject*>(byteArray);
    env->memory.install(bytes);
    auto found = std::find_if(
        m_domainMemories.begin(), m_domainMemories.end(), [env](const auto& entry) { return entry.first == env; });
    if (found == m_domainMemories.end()) {
        m_domainMemories.push_back({ env, nullptr });
        // push_back may move the vector's storage, so the iterator is taken again.
        found = m_domainMemories.end() - 1;
    }
    hold(found->second, bytes ? byteArray : nullptr);
}

// Null means either that the domain was never given an array or that its entry was cleared; in
// both cases it runs on its own memory.
ScriptObject* ScriptLoaders::domainMemory(pondrak::DomainEnv* env) const
{
    for (const auto& [domain, array] : m_domainMemories) {
        if (domain == env)
            return array;
    }
    return nullptr;
}

// Calling this again for the same Loader changes nothing, so its records and the listeners on them
// survive.
void ScriptLoaders::initLoader(ScriptObject* loader)
{
    if (loaderRecord(loader))
        return;
    auto record = std::make_unique<LoaderRecord>();
    hold(record->loader, loader);
    // The record above already counts the Loader, which is what lets the info refer to it
    // uncounted.
    record->info = newInfo(loader);
    pondrak::ClassClosure* dispatcherClass = m_core.playerClass(PlayerClass::UncaughtErrorEvents);
    Atom argv[] = { pondrak::nullObjectAtom };
    if (dispatcherClass)
        hold(record->uncaughtErrorEvents, api::display::objectOfAtom(dispatcherClass->construct(0, argv)));
    m_loaders.push_back(std::move(record));
}

// Clears what belongs to one load and keeps what belongs to the LoaderInfo itself: the object, its
// dispatchers and its Loader, so listeners carry over to the next load. The URLs and
// reachedThroughRedirect also stay and are set by whoever needs them. With movie null, bytesOf
// gives null and loaderInfoOf no longer finds this record.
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

// Reports the record's counters as they stand, so the caller updates them before calling.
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
    dispatchSecurityError(info.loaderInfo, loading::kBytesRefused, { info.loaderURL, info.url, std::string() });
}

// --- Loading

void ScriptLoaders::unload(LoaderRecord& loader, bool stopExecution)
{
    LoaderInfoRecord& info = *loader.info;
    // Noted before anything is let go, since it decides whether "unload" is sent.
    bool hadContent = loader.content || loader.loaded;
    // Everything that could still bring data or finish the old load is cut off first, because the
    // event below runs script and the steps after it take the movie apart.
    detachStream(loader);
    cancelDecode(loader);
    leaveWaiting(loader);
    loader.filePromiseActive = false;
    // The promise being read is let go: its input's events are no longer heard.
    setPromise(loader, nullptr, nullptr, nullptr);
    // The info is emptied before the event, so an "unload" listener sees a cleared LoaderInfo
    // while the content is still in place.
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
            // Content is removed just when its parent is still this Loader. Content that was moved
            // to a requested parent, or by script to another container, stays where it is.
            if (tree.parentOf(content) == loader.loader)
                tree.removeChild(m_core.toplevel(), loader.loader, content);
        });
        hold(loader.content, nullptr);
    }
    // A root whose script object could not be made is taken out by its node.
    movie::SObject* root = loader.loaded && loader.loaded->shownBy ? loader.loaded->rootNode() : nullptr;
    // Comparing the parent makes this step harmless after a normal removal: a root that was
    // already taken out no longer has the Loader's node as its parent.
    if (root && root->parent() == m_core.events().displayNodes().nodeOf(loader.loader))
        loader.loaded->shownBy->removeObject(root, false);
    // The movie leaves the record before it is shut down and ends in m_retired instead of being
    // deleted, since display nodes may still point into it.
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
        loaded->unlist();
        m_retired.push_back(std::move(loaded));
    }
    loader.loadState = 0;
}

// Visits the node, then its children. A node's thread may be rooted at a different node, so the
// timeline is stopped only at its own root. The next sibling is read after the child's subtree was
// handled, so stopping a timeline must not unlink nodes.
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

// Sets up the movie and the info for a load without a URL of its own: the caller's URL serves as
// both the content's URL and the loader's URL, or stays empty without a calling movie. Assigning
// loader.loaded deletes a movie still held there, so unload has to come first.
LoadedMovie& ScriptLoaders::newByteLoad(LoaderRecord& loader, pondrak::DomainEnv* domain, ScriptObject* domainObject,
    ScriptObject* parameters, const movie::ScriptPlayer* callerMovie)
{
    LoaderInfoRecord& info = *loader.info;
    loader.loaded = std::make_unique<LoadedMovie>(m_core, true);
    LoadedMovie& loaded = *loader.loaded;
    loaded.listAsChildOf(callerMovie);
    loaded.movie->setMediaLoad(true, 0, 0, nullptr);
    loaded.loadKind = 2;
    // There is no server response and no origin to ask: -1 stands for no status, and the loading
    // code may read bytes it supplied itself.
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
    // The bytes are copied before feeding, so the load does not depend on the caller's buffer, and
    // bytesOf can read them later.
    loaded.bytes.assign(bytes, bytes + length);
    feed(loader, loaded.bytes.data(), loaded.bytes.size());
}

void ScriptLoaders::startFilePromise(LoaderRecord& loader, pondrak::DomainEnv* domain, ScriptObject* domainObject,
    ScriptObject* parameters, const movie::ScriptPlayer* callerMovie)
{
    newByteLoad(loader, domain, domainObject, parameters, callerMovie);
    // Set before "open" is sent, so a listener that asks for filePromiseBytes during the event
    // already gets the (empty) buffer.
    loader.filePromiseActive = true;
    dispatchSimple(loader.info->loaderInfo, "open");
}

// The promise's bytes are kept as they come and given to the movie when its data ends, as a
// stream's are.
void ScriptLoaders::filePromiseData(LoaderRecord& loader, const uint8_t* bytes, size_t length)
{
    // Data that arrives after the promise ended, failed or was unloaded is ignored, and an empty
    // block sends no progress event.
    if (!loader.filePromiseActive || !loader.loaded || length == 0)
        return;
    std::vector<uint8_t>& kept = loader.loaded->bytes;
    // The check comes before the block is added. Were the limit 1000, 800 kept bytes would accept
    // 200 more, while 900 kept and 200 new would fail the load with none of the new block stored.
    if (kept.size() + length > size_t(movie::ScriptPlayer::defaultMaxFileLength)) {
        // More than a movie may hold: the load fails as an unreadable one.
        filePromiseFailed(loader, loading::kURLNotFound);
        return;
    }
    kept.insert(kept.end(), bytes, bytes + length);
    LoaderInfoRecord& info = *loader.info;
    info.bytesLoaded = int32_t(kept.size());
    // The total never falls behind what came: with a total of 300, 250 loaded bytes leave it at
    // 300, and 400 raise it to 400.
    info.bytesTotal = std::max(info.bytesTotal, info.bytesLoaded);
    dispatchProgress(info);
}

// The pointer is to the live buffer, which grows with filePromiseData and goes with the movie, so
// it must not be kept across either.
const std::vector<uint8_t>* ScriptLoaders::filePromiseBytes(const LoaderRecord& loader) const
{
    return loader.filePromiseActive && loader.loaded ? &loader.loaded->bytes : nullptr;
}

void ScriptLoaders::filePromiseEnded(LoaderRecord& loader)
{
    if (!loader.filePromiseActive || !loader.loaded)
        return;
    // Cleared before feeding, so a second end or late data finds no active promise and cannot feed
    // the movie twice.
    loader.filePromiseActive = false;
    feed(loader, loader.loaded->bytes.data(), loader.loaded->bytes.size());
}

// The URL is copied before the movie is dropped because the error event names it. That event goes
// last: a listener that starts another load finds the Loader idle and without the old requested
// parent.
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

// Opens the stream first and builds the movie after it. False comes back, with no new movie made
// and the info untouched, when there are no services or the stream is not accepted.
bool ScriptLoaders::loadURL(LoaderRecord& loader, const std::string& url, bool checkPolicyFile,
    pondrak::DomainEnv* domain, ScriptObject* domainObject, ScriptObject* parameters,
    const movie::ScriptPlayer* callerMovie)
{
    CorePlayerServices* services = m_core.corePlayer().services();
    if (!services)
        return false;
    m_endedStreams.clear();
    LoaderInfoRecord& info = *loader.info;
    // The Loader owns the stream before the host is given a reference to it, so the sink outlives
    // the call.
    loader.stream = std::make_unique<LoaderStream>(*this, loader);
    LoaderStream& stream = *loader.stream;
    stream.url = url;
    stream.checkPolicyFile = checkPolicyFile;
    // The calling code's context is read once and used both as the requester of the URL and as the
    // info's loading side, so the two agree.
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
    loaded.listAsChildOf(callerMovie);
    loaded.reload = loader.reloadOfLoadedMovie;
    loaded.movie->setRequestUrl(url);
    // An image becomes a movie of script content that shows it.
    loaded.movie->setMediaLoad(true, 0, 0, nullptr);
    info.url = url;
    info.loaderURL = callerMovie ? callerMovie->requestUrl() : std::string();
    info.movie = loaded.movie.get();
    info.loaderContext = caller;
    // resetInfo leaves this flag alone, so a redirect of an earlier load would otherwise still
    // count for this one.
    info.reachedThroughRedirect = false;
    hold(info.applicationDomain, domainObject);
    hold(info.parameters, parameters);
    m_core.setMovieDomain(*loaded.movie, domain);
    // Only this case gives the movie a security context here; strict then makes the stream ask the
    // target's server for permission before it opens.
    if (loader.securityDomain) {
        // The content runs in the loading code's security domain.
        loaded.loadKind = 1;
        stream.strict = true;
        m_core.setMovieSecurityContext(*loaded.movie, &m_core.security().contextInDomain(url, *loader.securityDomain));
    }
    loader.loadState = 1;
    // The response fields are wiped so that an "httpStatus" event cannot report the answer to an
    // earlier load.
    loader.httpStatus = -1;
    loader.responseURL.clear();
    loader.redirected = false;
    loader.responseHeaders.clear();
    info.bytesLoaded = info.bytesTotal = 0;
    // Without a policy check the stream is not held back, so the verdict is settled at once: 1
    // when the loading code may read the data, else 0.
    if (!checkPolicyFile) {
        loader.accessVerdict = dataAccessVerdict(url);
        return true;
    }
    loader.accessVerdict = 0;
    // This comes last because the answer may be known at once, and policyDecided then runs inside
    // this call: it needs the stream's id and must not have its verdict overwritten afterwards.
    readAccessPolicy(stream, url, [this](LoaderStream& decided, bool allowed) { policyDecided(decided, allowed); });
    return true;
}

// Brings the two ways an answer arrives down to one callback. An immediate answer is passed on
// below; a pending one leaves through the lambda, which refers to the stream and so relies on the
// stream's destructor to silence it.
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
    // The context is that of the code running now, so this has to be called while the loading code
    // is still the caller, as loadURL does.
    return player::dataAccessVerdict(m_core.callerSecurityContext(), url);
}

void ScriptLoaders::policyDecided(LoaderStream& stream, bool allowed)
{
    LoaderRecord& loader = stream.loader;
    // A stream that has left its Loader may still get its answer; it must neither change the
    // verdict of a newer load nor start reading.
    if (loader.stream.get() != &stream)
        return;
    loader.accessVerdict = allowed ? kAccessAllowed : 4;
    // The data is asked for now, whatever the verdict: a refusal only keeps the bytes from the
    // loading code.
    if (CorePlayerServices* services = m_core.corePlayer().services())
        services->urlStreams().enqueue(stream.asyncId);
}

} // namespace player
