// The content of a Loader's load: loaders waiting for their first frame, the content made and
// initialised, image decodes, the move into the requested parent and the loader chain of
// uncaught errors.
#include "player/script/ScriptLoaders.h"
#include "player/script/ScriptLoadersParts.h"
#include "player/script/TextFieldImages.h"
#include "api/display/DisplayNodes.h"
#include "api/display/EventSystem.h"
#include "movie/display/SObject.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <strings.h>
#include <utility>

namespace player {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::ScriptObject;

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
    if (timelineObjects && loaderNode && loading::isScriptContent(movie))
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
        info.contentType = loading::kMovieContentType;
        info.zktVersion = movie.calcVersion();
        info.scriptVersion = loading::isScriptContent(movie) ? 3 : 2;
        // The right and bottom edges: the frame's left and top are not subtracted.
        info.width = double(movie.frameRect().xmax / 20);
        info.height = double(movie.frameRect().ymax / 20);
    } else {
        info.contentType = loading::imageContentType(kind);
        int32_t width = 0;
        int32_t height = 0;
        movie.getPixelSize(width, height);
        info.width = width;
        info.height = height;
    }
    int32_t previous = loader.loadState;
    loader.loadState = 2;
    LoadedMovie* current = loader.loaded.get();
    // A Loader that stands for an image of a text field sizes the image.
    if (movie::SObject* loaderNode = m_core.events().displayNodes().nodeOf(loader.loader))
        ScriptFieldImage::contentArrived(*loaderNode, int32_t(info.width), int32_t(info.height));
    if (loader.loaded.get() != current)
        return;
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
    bool legacy = !loading::isScriptContent(*loader.loaded->movie);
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
        m_decodeOperation = (new loading::DecodeMessages(m_core.corePlayer()))->id();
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
