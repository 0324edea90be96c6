#include "player/script/PlayerAvmCore.h"

#include "player/library/net/SharedObjectNatives.h"
#include "player/messages/PlayerErrors.h"
#include "player/messages/PlayerMessageText.h"
#include "player/script/NativeEvents.h"
#include "player/script/PlayerSerialization.h"
#include "player/workers/PlayerWorkers.h"

#include "api/display/EventSystem.h"
#include "api/display/MovieClipFrames.h"
#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "movie/ScriptPlayer.h"
#include "movie/ScriptThread.h"
#include "movie/display/SObject.h"
#include "player/script/PlayerCodeContext.h"
#include "player/core/PlayerTelemetry.h"
#include "player/security/PolicyFileLoads.h"
#include "player/script/PlayerDebuggerGlue.h"
#include "player/script/ScriptLoaders.h"
#include "player/security/SecurityContext.h"
#include "player/script/TimelineObjects.h"
#include "player/library/input/InputEventFields.h"

#include "abc/playerlib.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "player/globals/CTGlobals.h"
#include "player/core/PlayerPlatform.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/QualifiedName.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/execution/ExecutionManager.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/types/Traits.h"
#include "vm/core/VTable.h"
#include "vm/library/Errors/ErrorNatives.h"

#include <pthread.h>

#include <algorithm>
#include <csetjmp>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace player {

using pondrak::Atom;
using pondrak::embed::Report;
using pondrak::embed::Status;

namespace {

const char* const kPlayerStringTexts[] = {
#define GLIMT_PLAYER_STRING(index, text) text,
#include "player/script/PlayerStrings.def"
#undef GLIMT_PLAYER_STRING
};
static_assert(sizeof(kPlayerStringTexts) / sizeof(kPlayerStringTexts[0]) == PlayerAvmCore::kPlayerStringCount);

// The part of a thread's stack kept below the stack base for the player's own native work
// (sanitizer builds have large frames).
constexpr uintptr_t kStackReserve = 1u << 20;
// The headroom the overflow error is built in, and what stays open once it is thrown.
constexpr uintptr_t kOverflowBuildRoom = 8192;
constexpr uintptr_t kOverflowThrowRoom = 5120;
constexpr uint32_t kDefaultScriptTimeLimit = 15000;
// The player string "stageVideoAvailability", and the content versions from which its event
// carries a reason (20) and, above 25, the driver.
constexpr uint32_t kStageVideoAvailabilityType = 394;
constexpr int32_t kStageVideoReasonVersion = 20;
constexpr int32_t kStageVideoDriverVersion = 25;
constexpr uint32_t kMaximumMovieTimeLimit = 60000;

[[gnu::noinline]] void refuse(Report& report, const pondrak::AbcFault& fault)
{
    report.status = Status::Refused;
    report.errorNumber = fault.errorId;
    report.message = fault.describe();
}

// The string of a value, or null when converting it throws.
[[gnu::noinline]] pondrak::String* stringOrNull(pondrak::AvmCore* core, Atom value)
{
    pondrak::String* volatile converted = nullptr;
    pondrak::ExceptionFrame frame;
    frame.beginTry(core, pondrak::ExceptionFrame::CatchAllQuietly);
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
    } else {
        converted = core->atomToString(value);
        frame.endTry();
    }
    return converted;
}

pondrak::ErrorObject* errorObjectOf(Atom value)
{
    if (pondrak::atomKind(value) != pondrak::kObjectType || value == pondrak::nullObjectAtom)
        return nullptr;
    return dynamic_cast<pondrak::ErrorObject*>(static_cast<pondrak::ScriptObject*>(pondrak::atomPointer(value)));
}


} // namespace

std::string PlayerAvmCore::utf8(pondrak::String* string)
{
    pondrak::StackUTF8String copy(string);
    return std::string(copy.c_str(), size_t(copy.length()));
}

namespace {

// Makes a parsed block's environments in a toplevel, its code seeing the domain environment,
// and tells the execution manager of them.
std::optional<pondrak::AbcFault> prepareBlockEnvironments(pondrak::PoolObject* pool,
    pondrak::LibraryToplevel* toplevel, pondrak::DomainEnv* env, pondrak::CodeContext* context,
    std::unique_ptr<pondrak::AbcEnv>& abcEnv, pondrak::ScriptEnvironments& scripts)
{
    abcEnv = std::make_unique<pondrak::AbcEnv>(pool, context);
    abcEnv->setDomainEnv(env);
    if (auto fault = pondrak::prepareActionPool(abcEnv.get(), toplevel->tables().objectInstances.get(), toplevel, scripts))
        return fault;
    auto* core = static_cast<pondrak::LibraryAvmCore*>(toplevel->core());
    core->loader().domainMgr().registerScriptEnvs(abcEnv.get(), scripts.scripts);
    for (const std::unique_ptr<pondrak::VTable>& table : scripts.tables)
        toplevel->registerVTable(table.get(), table->traits());
    pondrak::ExecutionManager::of(core)->onAbcPrepared(toplevel, abcEnv.get());
    return std::nullopt;
}

} // namespace

// A block in the core: the library's, or a movie's in a domain of its own.
struct PlayerAvmCore::Block {
    std::vector<uint8_t> bytes; // Empty for the library, whose bytes are compiled in.
    std::unique_ptr<pondrak::CompiledAbcDescriptor> blankDescriptor;
    std::unique_ptr<pondrak::CompiledAbcBinder> binder;
    pondrak::Domain* domain { nullptr };
    pondrak::PoolObject* pool { nullptr };
    // A block loaded apart from any movie owns its domain's environment; a movie's blocks share
    // the movie's.
    std::unique_ptr<pondrak::DomainEnv> domainEnv;
    std::unique_ptr<pondrak::AbcEnv> abcEnv;
    pondrak::ScriptEnvironments scripts;

    std::optional<pondrak::AbcFault> parse(
        pondrak::LoaderCore& loader, const uint8_t* data, size_t length, int32_t apiVersion)
    {
        pondrak::AbcLoadResult loaded = parseAbcBlock(&loader, data, length, domain, binder.get(), apiVersion);
        if (loaded.fault)
            return loaded.fault;
        pool = loaded.pool;
        return pondrak::resolveBlockTypes(pool);
    }

    // Makes the script environments and tells the execution manager of them.
    std::optional<pondrak::AbcFault> prepare(
        pondrak::LibraryToplevel* toplevel, pondrak::DomainEnv* env, pondrak::CodeContext* context = nullptr)
    {
        return prepareBlockEnvironments(pool, toplevel, env, context, abcEnv, scripts);
    }

    void releaseEnvironments()
    {
        scripts = pondrak::ScriptEnvironments {};
        abcEnv.reset();
        domainEnv.reset();
    }
};

// The blocks of one movie: one domain under the builtin one, its environment, and the movie's
// code context.
struct PlayerAvmCore::MovieScope {
    const movie::ScriptPlayer* movie { nullptr };
    SecurityContext* securityContext { nullptr };
    pondrak::Domain* domain { nullptr };
    pondrak::DomainEnv* domainEnv { nullptr };
    std::unique_ptr<PlayerCodeContext> codeContext;
};

// A toplevel with the player library: its class table, and for a toplevel made for a security
// domain the player library's environments in it. The record is a root over its own memory, so
// the classes in its table live while the core does.
struct PlayerAvmCore::ToplevelRecord final : grumel::GCRoot {
    ToplevelRecord(grumel::GC* gc, pondrak::LibraryToplevel* made)
        : grumel::GCRoot(gc)
        , toplevel(made)
    {
    }

    void releaseEnvironments()
    {
        libraryScripts = pondrak::ScriptEnvironments {};
        libraryEnv.reset();
    }

    pondrak::LibraryToplevel* toplevel;
    pondrak::ClassClosure* playerClasses[uint32_t(PlayerClass::Count)] {};
    std::unique_ptr<pondrak::AbcEnv> libraryEnv;
    pondrak::ScriptEnvironments libraryScripts;
};

// --- Construction

PlayerAvmCore::PlayerAvmCore(CorePlayer& player, bool debuggerSupport)
    : LibraryAvmCore(player.gc(), 0)
    , m_player(player)
    , m_debuggerSupport(debuggerSupport)
    , m_console(player)
{
    m_events = new api::display::EventSystem(player.gc(), this, *this);
    m_loaders = std::make_unique<ScriptLoaders>(*this);
    m_security = std::make_unique<PlayerSecurity>();
    setConsoleStream(&m_console);
    setStackBase(threadStackBase());
    if (debuggerSupport)
        setDebugger(&m_debuggerGlue);
}

PlayerAvmCore* PlayerAvmCore::create(CorePlayer& player, bool debuggerSupport, Report& failure,
    PlayerIsolate* workerIsolate)
{
    PlayerAvmCore* made = nullptr;
    failure = Report {};
    bool ran = player.enter([&] {
        made = new PlayerAvmCore(player, debuggerSupport);
        made->m_workerIsolate = workerIsolate;
        made->bootstrap(failure);
    });
    if (!ran) {
        failure.status = Status::OutOfMemory;
        failure.message = "the player's heap refused the script core";
        return nullptr;
    }
    if (!failure.completed()) {
        destroy(made);
        return nullptr;
    }
    player.setScriptCore(made);
    if (PlayerTelemetry* telemetry = player.telemetry()) {
        telemetry->attachCore();
        made->m_telemetryAttached = true;
    }
    if (player.mainPlayer() == &player)
        made->startWatchdog();
    std::vector<movie::DisplayPlayer*> displays = player.displayPlayers();
    if (!displays.empty())
        made->attachDisplayPlayer(displays.front());
    return made;
}

void PlayerAvmCore::destroy(PlayerAvmCore* core)
{
    if (!core)
        return;
    CorePlayer& player = core->m_player;
    if (player.scriptCore() == core)
        player.setScriptCore(nullptr);
    // The watchdog goes first: it reaches into the core.
    core->stopWatchdog();
    // Shared objects write what scripts changed and did not flush, while the core still runs.
    core->runNative([core] { pondrak::playerlib::releaseSharedObjects(core, pondrak::playerlib::SharedObjectRelease::FlushFirst); });
    auto release = [core] {
        // The loader keeps pointers into the blocks' descriptors until the core ends: the
        // blocks go after it.
        std::vector<std::unique_ptr<Block>> blocks = std::move(core->m_blocks);
        if (core->m_library)
            blocks.insert(blocks.begin(), std::move(core->m_library));
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            (*it)->releaseEnvironments();
        for (std::unique_ptr<ToplevelRecord>& record : core->m_toplevelRecords)
            record->releaseEnvironments();
        // The loaders' movies and domain memories go before the domains they use; the movies'
        // domain environments outlive their blocks' environments.
        core->m_loaders.reset();
        core->m_movieScopes.clear();
        core->m_domainEnvs.clear();
        for (std::unique_ptr<Block>& block : blocks)
            block->binder.reset();
        delete core;
    };
    if (!player.enter(release))
        release();
}

PlayerAvmCore::~PlayerAvmCore()
{
    stopWatchdog();
    detachTelemetry();
    // The debugger lets go of the core and of the objects it holds while the heap still runs.
    m_playerDebugger.reset();
    m_workers.reset();
    m_timelineObjects.reset();
    delete m_events;
    m_events = nullptr;
    for (pondrak::ScriptObject* held : { m_stage, m_nativeApplication, m_loginCredentialsStore }) {
        if (held)
            grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(held));
    }
    m_loaders.reset();
    setDebugger(nullptr);
    setConsoleStream(nullptr);
}

PlayerDebuggerGlue* PlayerAvmCore::createDebugger()
{
    if (!m_debuggerSupport)
        return nullptr;
    if (!m_playerDebugger) {
        m_playerDebugger = std::make_unique<PlayerDebuggerGlue>(*this);
        m_playerDebugger->attach();
    }
    return m_playerDebugger.get();
}

WorkerWorld& PlayerAvmCore::workers()
{
    if (!m_workers)
        m_workers = std::make_unique<WorkerWorld>(*this, m_workerIsolate);
    return *m_workers;
}

std::vector<std::pair<std::string, std::pair<const uint8_t*, size_t>>> PlayerAvmCore::compiledBlocks() const
{
    return { m_compiledBlocks.begin(), m_compiledBlocks.end() };
}

void PlayerAvmCore::adoptCompiledBlocks(
    const std::vector<std::pair<std::string, std::pair<const uint8_t*, size_t>>>& blocks)
{
    m_compiledBlocks.insert(blocks.begin(), blocks.end());
}

void PlayerAvmCore::internPlayerStrings()
{
    for (uint32_t i = 0; i < kPlayerStringCount; ++i)
        m_playerStrings[i] = internConstantStringLatin1(kPlayerStringTexts[i]);
}

void PlayerAvmCore::bootstrap(Report& report)
{
    internPlayerStrings();
    const Configuration& config = m_player.globals().configuration();
    setCacheSizes({ config.cacheSizeBindings, config.cacheSizeMetadata, config.cacheSizeMethods });
    if (config.verboseFlags)
        setVerboseFlags(config.verboseFlags);
    if (std::optional<pondrak::AbcFault> fault = initBuiltinPool())
        return refuse(report, *fault);
    // Like the core library's, the public names of the player library's packages take the
    // version marker of the API they belong to.
    addVersionedURIs(pondrak::playerlib::packageNames);
    m_library = std::make_unique<Block>();
    m_library->binder = std::make_unique<pondrak::CompiledAbcBinder>(&loader(), pondrak::playerlib::packageNames,
        &pondrak::playerlib::descriptor, pondrak::playerlib::methodCount, pondrak::playerlib::classCount);
    m_library->binder->fillNativeMethods(pondrak::playerlib::nativeMethods);
    m_library->binder->fillNativeClasses(pondrak::playerlib::nativeClasses);
    m_library->domain = loader().builtinDomain();
    if (auto fault = m_library->parse(loader(), pondrak::playerlib::descriptor.abcData,
            size_t(pondrak::playerlib::descriptor.abcLength), pondrak::kLibraryApiVersion))
        return refuse(report, *fault);
    runScript(report, [&] { prepareLibraries(report); });
    if (report.completed() && !m_toplevel) {
        report.status = Status::Refused;
        report.message = "the core library cannot be bootstrapped";
    }
}

void PlayerAvmCore::prepareLibraries(Report& report)
{
    std::optional<pondrak::AbcFault> fault;
    // Every initializer of the core library runs: each class has its one class object.
    m_toplevel = initToplevel(pondrak::BuiltinInitialization::Run, &fault);
    if (!fault && m_toplevel)
        fault = m_library->prepare(m_toplevel, m_toplevel->tables().domainEnv.get());
    if (fault)
        return refuse(report, *fault);
    addRecord(m_toplevel);
    // The library's script initializer creates its classes and records them in the core.
    m_library->scripts.entryPoint->asScriptEnv()->initGlobal();
}

uintptr_t PlayerAvmCore::threadStackBase()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* low = nullptr;
    size_t size = 0;
    int result = pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    if (result != 0 || size <= 2 * kStackReserve)
        return 0;
    return reinterpret_cast<uintptr_t>(low) + kStackReserve;
}

void PlayerAvmCore::setStackBase(uintptr_t base)
{
    m_stackBase = base;
    m_normalLimit = base ? base + kNormalLimitOffset : 0;
    setStackLimit(m_normalLimit);
}

int32_t PlayerAvmCore::getDefaultAPI()
{
    return pondrak::kLatestApiVersion;
}

// --- Running script code

template <typename Work> void PlayerAvmCore::runGuarded(Report& report, Work work)
{
    pondrak::ExceptionFrame frame;
    frame.beginTry(this, pondrak::ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
        reportUncaught(pendingException(), report);
        return;
    }
    work();
    frame.endTry();
}

template <typename Work> void PlayerAvmCore::runScript(Report& report, Work work)
{
    ScriptTimeoutScope timeout(*this);
    runGuarded(report, work);
}

PlayerAvmCore::Block* PlayerAvmCore::block(size_t id, Report& report)
{
    if (id < m_blocks.size() && m_blocks[id]->scripts.entryPoint)
        return m_blocks[id].get();
    report.status = Status::NotFound;
    report.message = "no block " + std::to_string(id) + " is loaded";
    return nullptr;
}

Report PlayerAvmCore::loadBlock(const uint8_t* bytes, size_t length, size_t& id)
{
    return loadBlockIn(nullptr, bytes, length, id);
}

PlayerAvmCore::MovieScope& PlayerAvmCore::scopeOf(const movie::ScriptPlayer& movie)
{
    for (const std::unique_ptr<MovieScope>& scope : m_movieScopes) {
        if (scope->movie == &movie)
            return *scope;
    }
    // The domain waits for the first block: the movie's toplevel decides where it goes.
    auto scope = std::make_unique<MovieScope>();
    scope->movie = &movie;
    scope->codeContext = std::make_unique<PlayerCodeContext>(
        &movie, nullptr, int32_t(movie.calcVersion()), getDefaultAPI());
    m_movieScopes.push_back(std::move(scope));
    return *m_movieScopes.back();
}

pondrak::DomainEnv* PlayerAvmCore::domainEnvOf(MovieScope& scope)
{
    if (scope.domainEnv)
        return scope.domainEnv;
    pondrak::LibraryToplevel* toplevel = scope.movie ? toplevelForMovie(scope.movie) : nullptr;
    // Making the toplevel may have given the movie a domain already.
    if (scope.domainEnv)
        return scope.domainEnv;
    // The movies of one security domain share its definitions: the first one's domain, made
    // under the system domain of the security domain's toplevel, becomes the security domain's.
    SecurityDomain* securityDomain
        = scope.securityContext && toplevel ? &scope.securityContext->securityDomain() : nullptr;
    if (securityDomain && securityDomain->toplevel() != toplevel)
        securityDomain = nullptr;
    if (securityDomain && securityDomain->domainEnv()) {
        scope.domainEnv = securityDomain->domainEnv();
    } else {
        scope.domainEnv = newDomainEnv(toplevel ? toplevel->tables().domainEnv.get() : nullptr);
        if (securityDomain)
            securityDomain->setDomainEnv(scope.domainEnv);
    }
    scope.domain = scope.domainEnv->domain();
    scope.codeContext->setDomainEnv(scope.domainEnv);
    return scope.domainEnv;
}

pondrak::DomainEnv* PlayerAvmCore::systemDomainEnv() const
{
    return m_toplevel ? m_toplevel->tables().domainEnv.get() : nullptr;
}

pondrak::DomainEnv* PlayerAvmCore::newDomainEnv(pondrak::DomainEnv* parent)
{
    if (!parent)
        parent = systemDomainEnv();
    pondrak::Domain* domain = loader().newDomain(parent ? parent->domain() : loader().builtinDomain());
    // A domain is of the toplevel of its parent: its code sees that toplevel's classes.
    pondrak::Toplevel* toplevel = parent && parent->toplevel() ? parent->toplevel() : m_toplevel;
    m_domainEnvs.push_back(std::make_unique<pondrak::DomainEnv>(domain, parent, toplevel));
    return m_domainEnvs.back().get();
}

void PlayerAvmCore::setMovieDomain(const movie::ScriptPlayer& movie, pondrak::DomainEnv* env)
{
    if (!env)
        return;
    MovieScope& scope = scopeOf(movie);
    // The first domain stays: the movie's blocks may be in it already.
    if (scope.domainEnv)
        return;
    scope.domainEnv = env;
    scope.domain = env->domain();
    scope.codeContext->setDomainEnv(env);
}

pondrak::DomainEnv* PlayerAvmCore::movieDomain(const movie::ScriptPlayer& movie)
{
    return domainEnvOf(scopeOf(movie));
}

pondrak::DomainEnv* PlayerAvmCore::currentDomainEnv() const
{
    auto* context = dynamic_cast<PlayerCodeContext*>(currentCodeContext());
    return context && context->domainEnv() ? context->domainEnv() : systemDomainEnv();
}

void PlayerAvmCore::forgetMovie(const movie::ScriptPlayer& movie)
{
    for (const std::unique_ptr<MovieScope>& scope : m_movieScopes) {
        if (scope->movie == &movie) {
            scope->movie = nullptr;
            scope->codeContext->forgetMovie();
        }
    }
    std::erase_if(m_symbolClassNames, [&movie](const auto& entry) { return entry.first.first == &movie; });
    if (m_entryMovie == &movie)
        m_entryMovie = nullptr;
}

pondrak::LibraryToplevel* PlayerAvmCore::toplevelForMovie(const movie::ScriptPlayer* movie)
{
    SecurityContext* context = movie ? securityContextOf(*movie) : nullptr;
    if (!context)
        return nullptr;
    SecurityDomain& domain = context->securityDomain();
    if (domain.toplevel())
        return domain.toplevel();
    // A domain a Loader chose is of the loading code's toplevel: the movie runs there.
    MovieScope& scope = scopeOf(*movie);
    if (scope.domainEnv && scope.domainEnv->toplevel())
        return static_cast<pondrak::LibraryToplevel*>(scope.domainEnv->toplevel());
    pondrak::LibraryToplevel* toplevel = nullptr;
    if (!m_ownToplevelTaken) {
        m_ownToplevelTaken = true;
        toplevel = m_toplevel;
    } else {
        toplevel = makeDomainToplevel();
    }
    domain.setToplevel(toplevel);
    return toplevel;
}

pondrak::LibraryToplevel* PlayerAvmCore::toplevelOfMovieCode(const movie::ScriptPlayer* movie) const
{
    for (const std::unique_ptr<MovieScope>& scope : m_movieScopes) {
        if (movie && scope->movie == movie && scope->domainEnv)
            return static_cast<pondrak::LibraryToplevel*>(scope->domainEnv->toplevel());
    }
    return nullptr;
}

pondrak::LibraryToplevel* PlayerAvmCore::toplevelOfObject(pondrak::ScriptObject* object) const
{
    for (const std::unique_ptr<ToplevelRecord>& record : m_toplevelRecords) {
        if (object && record->toplevel->vtableOfTraits(object->traits()))
            return record->toplevel;
    }
    return m_toplevel;
}

pondrak::LibraryToplevel* PlayerAvmCore::currentToplevel() const
{
    pondrak::Toplevel* running = api::display::toplevelOfRunningCode(this);
    return running ? static_cast<pondrak::LibraryToplevel*>(running) : m_toplevel;
}

PlayerAvmCore::ToplevelRecord* PlayerAvmCore::recordOf(const pondrak::Toplevel* toplevel) const
{
    for (const std::unique_ptr<ToplevelRecord>& record : m_toplevelRecords) {
        if (record->toplevel == toplevel)
            return record.get();
    }
    return nullptr;
}

PlayerAvmCore::ToplevelRecord& PlayerAvmCore::addRecord(pondrak::LibraryToplevel* toplevel)
{
    // Every toplevel of the player reads and writes AMF0 objects.
    toplevel->setSerializationHost(&PlayerSerializationHost::instance());
    m_toplevelRecords.push_back(std::unique_ptr<ToplevelRecord>(new ToplevelRecord(gc(), toplevel)));
    return *m_toplevelRecords.back();
}

pondrak::ClassClosure* PlayerAvmCore::playerClass(PlayerClass id, const pondrak::Toplevel* toplevel) const
{
    if (ToplevelRecord* record = recordOf(toplevel)) {
        if (pondrak::ClassClosure* cls = record->playerClasses[uint32_t(id)])
            return cls;
    }
    return m_toplevelRecords.empty() ? nullptr : m_toplevelRecords.front()->playerClasses[uint32_t(id)];
}

void PlayerAvmCore::setPlayerClass(PlayerClass id, pondrak::ClassClosure* cls)
{
    ToplevelRecord* record = cls ? recordOf(cls->toplevel()) : nullptr;
    if (record)
        record->playerClasses[uint32_t(id)] = cls;
}

pondrak::LibraryToplevel* PlayerAvmCore::makeDomainToplevel()
{
    Report report;
    pondrak::LibraryToplevel* made = nullptr;
    bool ran = m_player.enter([&] {
        pondrak::LibraryToplevel* volatile result = nullptr;
        runScript(report, [&] {
            pondrak::LibraryToplevel* prepared = nullptr;
            prepareDomainToplevel(report, prepared);
            result = prepared;
        });
        made = result;
    });
    if (ran && made && report.completed())
        return made;
    // Without a toplevel of its own the domain's code runs in the core's.
    traceLine(("a security domain's toplevel cannot be made: " + report.message).c_str());
    return m_toplevel;
}

void PlayerAvmCore::prepareDomainToplevel(Report& report, pondrak::LibraryToplevel*& made)
{
    std::optional<pondrak::AbcFault> fault;
    pondrak::LibraryToplevel* toplevel = initToplevel(pondrak::BuiltinInitialization::Run, &fault);
    if (!toplevel)
        return refuse(report, *fault);
    ToplevelRecord& record = addRecord(toplevel);
    fault = prepareBlockEnvironments(m_library->pool, toplevel, toplevel->tables().domainEnv.get(), nullptr,
        record.libraryEnv, record.libraryScripts);
    if (fault)
        return refuse(report, *fault);
    // The library's script initializer makes this toplevel's player classes.
    record.libraryScripts.entryPoint->asScriptEnv()->initGlobal();
    // The player's Stage is there before the domain's code runs: every domain sees the one.
    stage();
    made = toplevel;
}

void PlayerAvmCore::setSecurity(std::unique_ptr<GlimtSecurity> security)
{
    for (const std::unique_ptr<MovieScope>& scope : m_movieScopes) {
        scope->securityContext = nullptr;
        scope->codeContext->setSecurityContext(nullptr);
    }
    // The policy files worked over the old layer's table.
    m_policyFiles.reset();
    m_security = std::move(security);
}

PolicyFileLoads* PlayerAvmCore::policyFiles()
{
    if (!m_policyFiles) {
        neturl::SecurityContextTable* table = m_security->contextTable();
        if (!table)
            return nullptr;
        m_policyFiles = std::make_unique<PolicyFileLoads>(m_player, *table);
    }
    return m_policyFiles.get();
}

SecurityContext* PlayerAvmCore::securityContextOf(const movie::ScriptPlayer& movie)
{
    MovieScope& scope = scopeOf(movie);
    if (!scope.securityContext) {
        setMovieSecurityContext(movie, &m_security->contextForURL(movie.requestUrl()));
    }
    return scope.securityContext;
}

void PlayerAvmCore::setMovieSecurityContext(const movie::ScriptPlayer& movie, SecurityContext* context)
{
    MovieScope& scope = scopeOf(movie);
    scope.securityContext = context;
    scope.codeContext->setSecurityContext(context);
}

SecurityContext* PlayerAvmCore::callerSecurityContext()
{
    if (auto* context = dynamic_cast<PlayerCodeContext*>(currentCodeContext())) {
        if (context->securityContext())
            return context->securityContext();
        if (context->movie())
            return securityContextOf(*context->movie());
    }
    // The player's own calls act for the movie whose entry runs, else for the root movie.
    const movie::ScriptPlayer* movie = reportedMovie();
    return movie ? securityContextOf(*movie) : nullptr;
}

SecurityContext* PlayerAvmCore::securityContextOfObject(pondrak::ScriptObject* object)
{
    pondrak::ScriptObject* info = object ? loaderInfoOfObject(object) : nullptr;
    LoaderInfoRecord* record = info && m_loaders ? m_loaders->infoRecord(info) : nullptr;
    return record && record->movie ? securityContextOf(*record->movie) : nullptr;
}

const movie::ScriptPlayer* PlayerAvmCore::movieOfRunningCode() const
{
    auto* context = dynamic_cast<PlayerCodeContext*>(currentCodeContext());
    return context ? context->movie() : nullptr;
}

Report PlayerAvmCore::loadBlockIn(
    MovieScope* scope, const uint8_t* bytes, size_t length, size_t& id, const pondrak::embed::LibraryBlock* library)
{
    Report report;
    id = m_blocks.size();
    m_blocks.push_back(std::make_unique<Block>());
    Block* loaded = m_blocks.back().get();
    // A library's bytes are compiled in and stay where they are.
    if (!library)
        loaded->bytes.assign(bytes, bytes + length);
    bool ran = m_player.enter([&] {
        if (library) {
            loaded->binder = std::make_unique<pondrak::CompiledAbcBinder>(
                &loader(), nullptr, library->descriptor, library->methodCount, library->classCount);
            if (library->nativeMethods)
                loaded->binder->fillNativeMethods(library->nativeMethods);
            if (library->nativeClasses)
                loaded->binder->fillNativeClasses(library->nativeClasses);
        } else {
            // The loader records its pools in the descriptor until the core ends.
            loaded->blankDescriptor = std::make_unique<pondrak::CompiledAbcDescriptor>();
            loaded->binder = std::make_unique<pondrak::CompiledAbcBinder>(
                &loader(), nullptr, loaded->blankDescriptor.get(), 0, 0);
        }
        pondrak::DomainEnv* scopeEnv = scope ? domainEnvOf(*scope) : nullptr;
        loaded->domain = scope ? scopeEnv->domain() : loader().newDomain(loader().builtinDomain());
        if (auto fault = loaded->parse(loader(), library ? bytes : loaded->bytes.data(),
                library ? length : loaded->bytes.size(), 0))
            return refuse(report, *fault);
        if (!scope) {
            loaded->domainEnv = std::make_unique<pondrak::DomainEnv>(
                loaded->domain, m_toplevel->tables().domainEnv.get(), m_toplevel);
        }
        pondrak::DomainEnv* env = scope ? scopeEnv : loaded->domainEnv.get();
        pondrak::CodeContext* context = scope ? scope->codeContext.get() : nullptr;
        // A movie's blocks run in the toplevel of its domain.
        auto* toplevel = static_cast<pondrak::LibraryToplevel*>(env->toplevel());
        runScript(report, [&] {
            if (auto fault = loaded->prepare(toplevel, env, context))
                refuse(report, *fault);
        });
    });
    if (!ran)
        report.status = Status::OutOfMemory;
    return report;
}

Report PlayerAvmCore::runEntryScript(size_t id)
{
    Report report;
    Block* loaded = block(id, report);
    if (!loaded)
        return report;
    m_player.enter([&] { runScript(report, [&] { loaded->scripts.entryPoint->asScriptEnv()->initGlobal(); }); });
    return report;
}

namespace {

constexpr size_t kStubLength = 24;
constexpr size_t kDigestLength = 20;

bool isStub(const uint8_t* bytes, size_t length)
{
    return length == kStubLength && (bytes[0] | bytes[1] | bytes[2] | bytes[3]) == 0;
}

} // namespace

void PlayerAvmCore::registerCompiledBlock(const uint8_t* stub, size_t stubLength, const uint8_t* bytes, size_t length)
{
    if (isStub(stub, stubLength))
        m_compiledBlocks[std::string(reinterpret_cast<const char*>(stub) + 4, kDigestLength)] = { bytes, length };
}

void PlayerAvmCore::registerCompiledLibrary(const pondrak::embed::LibraryBlock& library)
{
    if (library.descriptor)
        m_compiledLibraries[std::string(reinterpret_cast<const char*>(library.descriptor->digest), kDigestLength)]
            = library;
}

void PlayerAvmCore::handleBytecodeBlock(movie::ScriptPlayer& movie, const uint8_t* block, int32_t length, bool runNow)
{
    if (length < 0)
        return;
    auto library = isStub(block, size_t(length))
        ? m_compiledLibraries.find(std::string(reinterpret_cast<const char*>(block) + 4, kDigestLength))
        : m_compiledLibraries.end();
    if (library != m_compiledLibraries.end() && !m_extensionLibraryMovies.count(&movie)) {
        const pondrak::CompiledAbcDescriptor* descriptor = library->second.descriptor;
        size_t id = 0;
        Report loaded = loadBlockIn(&scopeOf(movie), descriptor->abcData, size_t(descriptor->abcLength), id,
            &library->second);
        if (!loaded.completed()) {
            traceLine(loaded.message.c_str());
            return;
        }
        if (runNow)
            queueScriptInit(id);
        return;
    }
    auto found = isStub(block, size_t(length))
        ? m_compiledBlocks.find(std::string(reinterpret_cast<const char*>(block) + 4, kDigestLength))
        : m_compiledBlocks.end();
    if (found == m_compiledBlocks.end()) {
        // A block that names no program compiled into the player: the movie's classes from it
        // do not exist, and the movie gets the verifier's error as uncaught.
        runNative([this] { throwFormattedError(pondrak::BuiltinClassId::VerifyError, pondrak::kCorruptAbcError, {}); });
        return;
    }
    if (m_extensionLibraryMovies.count(&movie)) {
        m_extensionLibraries.push_back({ found->second, false });
        return;
    }
    size_t id = 0;
    Report loaded = loadBlockIn(&scopeOf(movie), found->second.first, found->second.second, id);
    if (!loaded.completed()) {
        traceLine(loaded.message.c_str());
        return;
    }
    if (runNow)
        queueScriptInit(id);
}

void PlayerAvmCore::loadExtensionLibraries(movie::ScriptPlayer& movie)
{
    if (m_extensionLibraryMovies.count(&movie))
        return;
    for (ExtensionLibrary& library : m_extensionLibraries) {
        if (library.loaded)
            continue;
        library.loaded = true;
        size_t id = 0;
        Report loaded = loadBlockIn(&scopeOf(movie), library.program.first, library.program.second, id);
        if (!loaded.completed()) {
            traceLine(loaded.message.c_str());
            continue;
        }
        queueScriptInit(id);
    }
}

size_t PlayerAvmCore::pendingExtensionLibraries() const
{
    size_t pending = 0;
    for (const ExtensionLibrary& library : m_extensionLibraries)
        pending += library.loaded ? 0 : 1;
    return pending;
}

namespace {

// The characters a script class may be bound to: shapes, bitmaps, buttons, fonts, texts, sounds,
// sprites, morph shapes, edit texts, video streams, bitmap wrappers and binary data.
bool isBindable(movie::CharacterType type)
{
    int32_t value = static_cast<int32_t>(type);
    return (value >= 0 && value <= 7) || value == 9 || value == 10 || value == 12 || value == 13;
}

} // namespace

bool PlayerAvmCore::bindSymbolClass(movie::ScriptPlayer& movie, movie::SCharacter* character, const char* className)
{
    if (character && !isBindable(character->type)) {
        m_player.setTerminating();
        std::string url = movie.requestUrl();
        runNative([this, &url] {
            throwFormattedError(pondrak::BuiltinClassId::Error, player::kInvalidMovieDataError, { internStringLatin1(url.c_str()) });
        });
        return false;
    }
    // A class the movie's blocks do not define is a ReferenceError, and the symbol stays
    // unlinked. The class itself is made (its script initialised) when the first clip of its
    // symbol is constructed, and a main-timeline class is checked against Sprite then (2023).
    if (!scriptDefining(className)) {
        runNative([this, className] {
            throwFormattedError(pondrak::BuiltinClassId::ReferenceError, pondrak::kUndefinedVariableError,
                { internStringLatin1(className) });
        });
        return false;
    }
    movie.setSymbolClass(className, character);
    m_symbolClassNames[{ &movie, character }] = className;
    return true;
}

namespace {

// The domains' lookup caches keep a looked-up name as their key, so the strings of a name the
// player looks up must outlive every block: they are kept once for the process.
std::string_view lastingName(const std::string& text)
{
    static std::mutex lock;
    static std::unordered_set<std::string> names;
    std::lock_guard<std::mutex> hold(lock);
    return *names.insert(text).first;
}

// "package.Name" as its package and local name.
struct ClassName {
    std::string package;
    std::string local;

    explicit ClassName(const std::string& qualifiedName)
    {
        size_t dot = qualifiedName.rfind('.');
        package = dot == std::string::npos ? std::string() : qualifiedName.substr(0, dot);
        local = dot == std::string::npos ? qualifiedName : qualifiedName.substr(dot + 1);
    }
    pondrak::QualifiedName qualified() const
    {
        return pondrak::QualifiedName { lastingName(local),
            pondrak::NamespaceKey { pondrak::NamespaceKind::Public, lastingName(package) } };
    }
};

} // namespace

pondrak::ScriptEnv* PlayerAvmCore::scriptDefining(const std::string& qualifiedName)
{
    ClassName className(qualifiedName);
    for (const std::unique_ptr<Block>& loaded : m_blocks) {
        pondrak::MethodEnv* definer = loaded->abcEnv
            ? loader().domainMgr().findScriptEnv(loaded->abcEnv.get(), className.qualified())
            : nullptr;
        if (pondrak::ScriptEnv* script = definer ? definer->asScriptEnv() : nullptr)
            return script;
    }
    return nullptr;
}

pondrak::ClassClosure* PlayerAvmCore::findMovieClass(const std::string& qualifiedName)
{
    pondrak::ScriptEnv* script = scriptDefining(qualifiedName);
    if (!script)
        return nullptr;
    ClassName className(qualifiedName);
    pondrak::Multiname multiname(
        internNamespace(newNamespaceFromURI(internStringLatin1(className.package.c_str()), pondrak::Namespace::Public)),
        internStringLatin1(className.local.c_str()));
    return classOfScript(script, multiname);
}

// Running the defining script's initializer may throw: what it throws is reported.
pondrak::ClassClosure* PlayerAvmCore::classOfScript(pondrak::ScriptEnv* script, const pondrak::Multiname& name)
{
    Atom volatile value = pondrak::undefinedAtom;
    Report report;
    runGuarded(report, [&] {
        pondrak::ScriptObject* global = script->initGlobal();
        pondrak::Toplevel* toplevel = script->toplevel();
        value = toplevel->getProperty(global->toAtom(), name, toplevel->vtableOf(global->toAtom()));
    });
    pondrak::ScriptObject* object = api::display::objectOfAtom(value);
    return object ? dynamic_cast<pondrak::ClassClosure*>(object) : nullptr;
}

pondrak::ClassClosure* PlayerAvmCore::timelineClass(const movie::SObject& node, std::string* name)
{
    movie::SCharacter* character = node.character();
    if (!character)
        return nullptr;
    bool root = character->type == movie::CharacterType::TimelineRoot;
    const movie::ScriptPlayer* movie = root ? (node.thread() ? node.thread()->movie() : nullptr) : character->owner;
    auto linked = m_symbolClassNames.find({ movie, root ? nullptr : character });
    if (linked != m_symbolClassNames.end()) {
        if (name)
            *name = linked->second;
        if (pondrak::ClassClosure* cls = findMovieClass(linked->second))
            return cls;
    }
    api::display::ApiClass defaultClass = api::display::ApiClass::Count;
    const char* defaultName = nullptr;
    switch (character->type) {
    case movie::CharacterType::Shape:
        defaultClass = api::display::ApiClass::Shape;
        defaultName = "glimt.display.Shape";
        break;
    case movie::CharacterType::Button:
        defaultClass = api::display::ApiClass::SimpleButton;
        defaultName = "glimt.display.SimpleButton";
        break;
    case movie::CharacterType::Text:
        defaultClass = api::display::ApiClass::StaticText;
        defaultName = "glimt.text.StaticText";
        break;
    case movie::CharacterType::EditText:
        defaultClass = api::display::ApiClass::TextField;
        defaultName = "glimt.text.TextField";
        break;
    case movie::CharacterType::Sprite:
    case movie::CharacterType::MovieRoot:
    case movie::CharacterType::TimelineRoot:
        defaultClass = api::display::ApiClass::MovieClip;
        defaultName = "glimt.display.MovieClip";
        break;
    case movie::CharacterType::MorphShape:
        defaultClass = api::display::ApiClass::MorphShape;
        defaultName = "glimt.display.MorphShape";
        break;
    case movie::CharacterType::Bitmap:
    case movie::CharacterType::BitmapWrapper:
        defaultClass = api::display::ApiClass::Bitmap;
        defaultName = "glimt.display.Bitmap";
        break;
    default:
        return nullptr;
    }
    if (name)
        *name = defaultName;
    return m_events->apiClass(defaultClass, toplevelOfMovieCode(movie));
}

pondrak::ClassClosure* PlayerAvmCore::mainTimelineClass(const movie::ScriptPlayer& movie)
{
    auto linked = m_symbolClassNames.find({ &movie, nullptr });
    if (linked != m_symbolClassNames.end()) {
        if (pondrak::ClassClosure* cls = findMovieClass(linked->second))
            return cls;
    }
    return m_events->apiClass(api::display::ApiClass::MovieClip, toplevelOfMovieCode(&movie));
}

void PlayerAvmCore::attachDisplayPlayer(movie::DisplayPlayer* display)
{
    m_timelineObjects.reset();
    m_events->displayNodes().usePlayer(display);
    if (display)
        m_timelineObjects = std::make_unique<TimelineObjects>(*this, *display);
}

movie::SCharacter* PlayerAvmCore::findSymbolCharacter(movie::ScriptPlayer& movie, const char* className)
{
    return movie.symbolClassCharacter(className);
}

std::string PlayerAvmCore::symbolClassName(const pondrak::Traits* traits)
{
    if (!traits)
        return {};
    std::string name = traits->name() ? utf8(traits->name()) : std::string(traits->qualifiedName.name);
    std::string uri;
    if (traits->name())
        uri = traits->ns() && traits->ns()->uri() ? utf8(traits->ns()->uri()) : std::string();
    else
        uri = std::string(traits->qualifiedName.ns.uri);
    return uri.empty() ? name : uri + "." + name;
}

std::pair<const movie::ScriptPlayer*, movie::SCharacter*> PlayerAvmCore::symbolOfClass(const std::string& className) const
{
    // Classes are named with a dot or with "::" between package and name.
    std::string colons = className;
    size_t dot = colons.rfind('.');
    if (dot != std::string::npos)
        colons.replace(dot, 1, "::");
    for (const auto& [key, name] : m_symbolClassNames) {
        if (key.second && (name == className || name == colons))
            return { key.first, const_cast<movie::SCharacter*>(key.second) };
    }
    return { nullptr, nullptr };
}

void PlayerAvmCore::queueScriptInit(size_t id)
{
    if (id < m_blocks.size() && m_blocks[id]->scripts.entryPoint)
        m_queuedScriptInits.push_back(id);
}

void PlayerAvmCore::runQueuedScriptInits()
{
    std::vector<size_t> queued = std::move(m_queuedScriptInits);
    m_queuedScriptInits.clear();
    m_player.enter([&] {
        ScriptTimeoutScope timeout(*this);
        for (size_t id : queued) {
            pondrak::ScriptEnv* script = m_blocks[id]->scripts.entryPoint->asScriptEnv();
            if (!script->global())
                initScriptGuarded(script);
        }
    });
}

void PlayerAvmCore::initScriptGuarded(pondrak::ScriptEnv* script)
{
    auto* context = dynamic_cast<PlayerCodeContext*>(script->codeContext());
    const movie::ScriptPlayer* outer = std::exchange(m_entryMovie, context ? context->movie() : nullptr);
    Report report;
    runGuarded(report, [script] { script->initGlobal(); });
    m_entryMovie = outer;
}

pondrak::ScriptObject* PlayerAvmCore::blockGlobal(size_t id)
{
    Report report;
    Block* loaded = block(id, report);
    return loaded ? loaded->scripts.entryPoint->asScriptEnv()->initGlobal() : nullptr;
}

Report PlayerAvmCore::callFunction(size_t id, const char* packageName, const char* functionName)
{
    Report report;
    Block* loaded = block(id, report);
    if (!loaded)
        return report;
    m_player.enter([&] {
        pondrak::ScriptEnv* script = loaded->scripts.entryPoint->asScriptEnv();
        pondrak::String* volatile text = nullptr;
        bool volatile found = true;
        runScript(report, [&] {
            pondrak::Namespace* package
                = internNamespace(newNamespaceFromURI(internStringLatin1(packageName), pondrak::Namespace::Public));
            pondrak::Multiname name(package, internStringLatin1(functionName));
            pondrak::VTable* vtable = script->vtable();
            pondrak::Binding binding = m_toplevel->getBindingForCall(vtable->traits(), name);
            if (binding.kind() != pondrak::BindingKind::Method) {
                found = false;
                return;
            }
            Atom argv[] = { script->initGlobal()->toAtom() };
            text = atomToString(vtable->methodEnv(binding.index())->invoke(0, argv));
        });
        if (!found) {
            report.status = Status::NotFound;
            report.message = std::string("the block has no function ") + functionName;
        } else if (report.completed() && text) {
            report.result = utf8(text);
        }
    });
    return report;
}

// --- Error messages

pondrak::String* PlayerAvmCore::getErrorMessage(int32_t errorNumber)
{
    const char* text = debugger() ? playerMessageText(errorNumber) : nullptr;
    if (!text)
        return pondrak::AvmCore::getErrorMessage(errorNumber);
    std::string message = "Error #" + std::to_string(errorNumber) + ": " + text;
    return internStringLatin1(message.c_str());
}

pondrak::String* PlayerAvmCore::formatErrorMessage(
    int32_t errorNumber, std::initializer_list<pondrak::String*> arguments)
{
    pondrak::String* message = getErrorMessage(errorNumber);
    if (!message)
        return emptyString();
    if (!debugger())
        return message;
    pondrak::String* const* given = arguments.begin();
    pondrak::StringBuilder builder(this);
    int32_t length = message->length();
    for (int32_t i = 0; i < length; ++i) {
        uint32_t unit = message->charAt(i);
        if (unit != '%' || i + 1 == length) {
            builder.writeCodepoint(unit);
            continue;
        }
        uint32_t next = message->charAt(++i);
        size_t index = next - '1';
        if (next >= '1' && next <= '8' && index < arguments.size() && given[index])
            builder.writeString(given[index]);
    }
    return builder.toString();
}

void PlayerAvmCore::throwFormattedError(
    pondrak::BuiltinClassId errorClass, int32_t errorNumber, std::initializer_list<pondrak::String*> arguments)
{
    Atom argv[]
        = { pondrak::nullObjectAtom, formatErrorMessage(errorNumber, arguments)->toAtom(), intToAtom(errorNumber) };
    throwAtom(m_toplevel->builtinClass(errorClass)->construct(2, argv));
}

Report PlayerAvmCore::runNative(const std::function<void()>& work)
{
    Report report;
    if (!m_player.enter([&] { runScript(report, work); }))
        report.status = Status::OutOfMemory;
    return report;
}

// --- Uncaught errors and trace

void PlayerAvmCore::reportUncaught(pondrak::Exception* exception, Report& report)
{
    bool uncatchable = exception->flags & pondrak::Exception::Uncatchable;
    report.status = uncatchable ? Status::Terminated : Status::Uncaught;
    pondrak::ErrorObject* error = errorObjectOf(exception->atom);
    report.errorNumber = error ? error->errorId() : 0;
    // Timeouts, termination and unrecoverable overflows end the script silently; an error
    // raised while a report runs is dropped.
    if (uncatchable || m_reportNesting > 0)
        return;
    ++m_reportNesting;
    pondrak::String* text = stringOrNull(this, exception->atom);
    report.message = text ? utf8(text) : std::string("(a value that cannot be shown)");
    bool handled = dispatchUncaughtError(exception->atom);
    if (!handled && isVerifyError(exception->atom)) {
        m_verifyErrorSeen = true;
        if (!m_keepsRunningAfterVerifyError)
            m_player.setTerminating();
    }
    if (!handled)
        traceLine(report.message.c_str());
    if (m_workers)
        m_workers->uncaughtError(report.message);
    --m_reportNesting;
}

const movie::ScriptPlayer* PlayerAvmCore::movieOfFunction(pondrak::ScriptObject* function) const
{
    pondrak::MethodEnv* env = function ? function->callEnvironment() : nullptr;
    auto* context = env ? dynamic_cast<PlayerCodeContext*>(env->codeContext()) : nullptr;
    return context ? context->movie() : nullptr;
}

const movie::ScriptPlayer* PlayerAvmCore::reportedMovie() const
{
    // The entry's movie first: once the exception has unwound to the entry, the innermost
    // running code is whatever called into the player (a loading movie's loadBytes, say).
    if (m_entryMovie)
        return m_entryMovie;
    if (const movie::ScriptPlayer* running = movieOfRunningCode())
        return running;
    const std::vector<movie::ScriptThread*>& roots = m_player.timelines();
    return roots.empty() ? nullptr : roots.front()->movie();
}

bool PlayerAvmCore::isVerifyError(Atom thrown) const
{
    pondrak::ScriptObject* object = api::display::objectOfAtom(thrown);
    pondrak::ClassClosure* verifyError = m_toplevel->builtinClass(pondrak::BuiltinClassId::VerifyError);
    return object && verifyError && object->traits()->isSubtypeOf(verifyError->instanceTraits());
}

bool PlayerAvmCore::dispatchUncaughtError(Atom thrown)
{
    const movie::ScriptPlayer* movie = reportedMovie();
    if (!movie || !m_loaders || !m_loaders->hasUncaughtErrorListeners())
        return false;
    pondrak::String* type = internConstantStringLatin1("uncaughtError");
    bool volatile prevented = false;
    Report report;
    runGuarded(report, [&] {
        pondrak::ScriptObject* event = m_events->newEventFor(
            m_loaders->loaderInfoOf(movie), type, true, true, api::display::ApiClass::UncaughtErrorEvent);
        m_events->setField(event, api::display::Field::UncaughtError, thrown);
        prevented = !m_loaders->dispatchThroughLoaderChain(movie, event);
    });
    return prevented;
}

// What the uncaught-error listeners throw is dropped: a report is running meanwhile.
bool PlayerAvmCore::offerUnhandledErrorEvent(pondrak::ScriptObject* event)
{
    if (!event || m_reportNesting > 0)
        return true;
    ++m_reportNesting;
    bool prevented = dispatchUncaughtError(event->toAtom());
    --m_reportNesting;
    return !prevented;
}

pondrak::ScriptObject* PlayerAvmCore::loaderInfoOf(const movie::ScriptPlayer* movie)
{
    return m_loaders ? m_loaders->loaderInfoOf(movie) : nullptr;
}

pondrak::ScriptObject* PlayerAvmCore::loaderInfoOfObject(pondrak::ScriptObject* object)
{
    if (pondrak::ScriptObject* loaded = m_loaders ? m_loaders->loaderInfoOfContent(object) : nullptr)
        return loaded;
    api::display::DisplayNodes& nodes = m_events->displayNodes();
    movie::SObject* node = nodes.nodeOf(object);
    if (!node || !node->thread()) {
        pondrak::ScriptObject* root = api::display::DisplayTree(*m_events).rootOf(object);
        node = root ? nodes.nodeOf(root) : nullptr;
    }
    return node && node->thread() ? loaderInfoOf(node->thread()->movie()) : nullptr;
}

void PlayerAvmCore::removeListenersOfMovie(pondrak::ScriptObject* dispatcher, const movie::ScriptPlayer& movie)
{
    if (!dispatcher)
        return;
    m_events->removeListenersIf(
        dispatcher, [this, &movie](pondrak::ScriptObject* function) { return movieOfFunction(function) == &movie; });
}

pondrak::ScriptObject* PlayerAvmCore::uncaughtErrorEventsOf(pondrak::ScriptObject* owner)
{
    return m_loaders ? m_loaders->uncaughtErrorEventsOf(owner) : nullptr;
}

void PlayerAvmCore::traceLine(const char* text)
{
    console().writeCString(text).writeChar('\n');
}

void PlayerAvmCore::ConsoleStream::write(const char* text)
{
    writeN(text, std::strlen(text));
}

void PlayerAvmCore::ConsoleStream::writeN(const char* bytes, size_t count)
{
    for (size_t i = 0; i < count && bytes[i]; ++i) {
        if (bytes[i] != '\n') {
            m_line.push_back(bytes[i]);
            continue;
        }
        m_player.platform().platformTrace(m_line.c_str());
        m_line.clear();
    }
}

// --- Script timeout

ScriptTimeoutScope::ScriptTimeoutScope(PlayerAvmCore& core)
    : m_core(core)
    , m_armedByThisScope(core.armScriptTimeout())
{
}

ScriptTimeoutScope::~ScriptTimeoutScope()
{
    if (m_armedByThisScope)
        m_core.disarmScriptTimeout();
}

uint32_t PlayerAvmCore::scriptTimeLimitMillis() const
{
    int32_t configured = m_player.globals().configuration().scriptStuckTimeoutMillis;
    if (configured > 0)
        return uint32_t(configured);
    int32_t movie = m_player.scriptTimeoutMillis();
    if (movie > 0)
        return std::min<uint32_t>(uint32_t(movie), kMaximumMovieTimeLimit);
    return kDefaultScriptTimeLimit;
}

bool PlayerAvmCore::armScriptTimeout()
{
    return m_watchdog && m_watchdog->arm();
}

void PlayerAvmCore::disarmScriptTimeout()
{
    if (m_watchdog)
        m_watchdog->disarm();
}

void PlayerAvmCore::pauseScriptTimeout()
{
    if (m_watchdog)
        m_watchdog->pause();
}

void PlayerAvmCore::resumeScriptTimeout()
{
    if (m_watchdog)
        m_watchdog->resume();
}

bool PlayerAvmCore::isScriptTimeoutArmed()
{
    return m_watchdog && m_watchdog->isArmed();
}

int64_t PlayerAvmCore::millisToDeadline()
{
    return m_watchdog ? m_watchdog->millisToDeadline() : 0;
}

void PlayerAvmCore::startWatchdog()
{
    m_watchdog = std::make_unique<pondrak::ScriptWatchdog>(this, [this] { return scriptTimeLimitMillis(); });
}

void PlayerAvmCore::stopWatchdog()
{
    m_watchdog.reset();
}

void PlayerAvmCore::requestTermination()
{
    setInterrupt(ExternalInterrupt);
}

void PlayerAvmCore::interrupt(pondrak::Toplevel*, int32_t reason)
{
    // The first timeout of this core gives the script one more limit's length; a second one,
    // or a request to terminate, ends it whatever it catches.
    bool secondChance = reason == ScriptTimeout && (!m_watchdog || !m_watchdog->expire());
    if (reason != ScriptTimeout) {
        if (m_watchdog)
            m_watchdog->cancel();
        m_terminated = true;
    }
    if (secondChance)
        throwPlayerError(PlayerClass::ScriptTimeoutError, pondrak::kScriptTimeoutError, false);
    throwPlayerError(PlayerClass::ScriptTimeoutError, pondrak::kScriptTerminatedError, true);
}

// --- Stack overflow

void PlayerAvmCore::setStackLimitFromHost()
{
    if (m_normalLimit && m_overflowCount == 0 && m_inOverflowHandler == 0)
        setStackLimit(m_normalLimit);
}

void PlayerAvmCore::stackOverflow(pondrak::Toplevel*)
{
    // An overflow while the previous overflow's error is built: the stack cannot be trusted.
    if (m_inOverflowHandler > 0)
        grumel::GCHeap::instance()->abortOutOfMemory();
    ++m_overflowCount;
    setStackLimit(m_normalLimit - kOverflowBuildRoom);
    ++m_inOverflowHandler;
    Atom error = makePlayerError(PlayerClass::StackOverflowError, pondrak::kStackOverflowError);
    --m_inOverflowHandler;
    setStackLimit(m_normalLimit - kOverflowThrowRoom);
    throwValue(error, m_overflowCount >= 4);
}

void PlayerAvmCore::catchHook(int32_t catchAction)
{
    if (m_overflowCount == 0)
        return;
    auto position = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (position >= m_normalLimit) {
        m_overflowCount = 0;
        setStackLimit(m_normalLimit);
        return;
    }
    if (catchAction == pondrak::ExceptionFrame::Transparent || catchAction == pondrak::ExceptionFrame::ScriptHandlers)
        return;
    // A native catch deep below the limit after several overflows: the player stops.
    if (m_overflowCount > 3 || position < m_normalLimit - kOverflowBuildRoom)
        m_player.setTerminating();
}

Atom PlayerAvmCore::makePlayerError(PlayerClass cls, int32_t errorId)
{
    pondrak::ClassClosure* errorClass = playerClass(cls);
    if (!errorClass && m_toplevel)
        errorClass = m_toplevel->builtinClass(pondrak::BuiltinClassId::Error);
    if (!errorClass)
        return getErrorMessage(errorId)->toAtom();
    Atom argv[3];
    makeErrorArguments(argv, errorId);
    return errorClass->construct(2, argv);
}

void PlayerAvmCore::throwPlayerError(PlayerClass cls, int32_t errorId, bool uncatchable)
{
    throwValue(makePlayerError(cls, errorId), uncatchable);
}

void PlayerAvmCore::throwValue(Atom thrown, bool uncatchable)
{
    if (!uncatchable)
        throwAtom(thrown);
    void* memory = gc()->alloc(sizeof(pondrak::Exception), grumel::AllocZeroed | grumel::AllocPointers);
    auto* exception = new (memory) pondrak::Exception();
    exception->atom = thrown;
    exception->flags = pondrak::Exception::Uncatchable;
    throwException(exception);
}

// --- Events

pondrak::ScriptObject* PlayerAvmCore::stage()
{
    if (!m_stage) {
        // The new Stage's constructor makes it the core's.
        Atom argv[] = { pondrak::nullObjectAtom };
        adoptStage(static_cast<pondrak::ScriptObject*>(
            pondrak::atomPointer(playerClass(PlayerClass::Stage)->construct(0, argv))));
    }
    return m_stage;
}

void PlayerAvmCore::adoptStage(pondrak::ScriptObject* stage)
{
    if (m_stage || !stage)
        return;
    m_stage = stage;
    grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(m_stage));
}

void PlayerAvmCore::detachTelemetry()
{
    if (PlayerTelemetry* telemetry = m_player.telemetry(); telemetry && m_telemetryAttached)
        telemetry->detachCore();
    m_telemetryAttached = false;
}

pondrak::ScriptObject* PlayerAvmCore::createLoginCredentialsStore()
{
    if (m_loginCredentialsStore)
        return m_loginCredentialsStore;
    runNative([this] {
        Atom argv[] = { pondrak::nullObjectAtom };
        pondrak::ScriptObject* store
            = api::display::objectOfAtom(m_toplevel->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, argv));
        // Counted before the entry ends, so that the end of the entry does not reclaim it.
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(store));
        m_loginCredentialsStore = store;
    });
    return m_loginCredentialsStore;
}

bool PlayerAvmCore::canDispatchEvents()
{
    return !m_terminated && !m_player.isTerminating() && !m_player.isDestroyed() && m_player.scriptCore() == this;
}

uint32_t PlayerAvmCore::collectionCount()
{
    return gc()->collectionCount();
}

void PlayerAvmCore::throwError(int32_t errorNumber)
{
    throwFormattedError(pondrak::BuiltinClassId::Error, errorNumber, {});
}

void PlayerAvmCore::traceLine(pondrak::String* line)
{
    console().writeString(line).writeChar('\n');
}

pondrak::String* PlayerAvmCore::errorMessage(int32_t errorNumber, pondrak::String* argument)
{
    return formatErrorMessage(errorNumber, { argument });
}

void PlayerAvmCore::callListener(
    pondrak::ScriptObject* listener, pondrak::ScriptObject* event, pondrak::ScriptObject*)
{
    ScriptTimeoutScope timeout(*this);
    const movie::ScriptPlayer* outer = std::exchange(m_entryMovie, movieOfFunction(listener));
    callListenerGuarded(listener, event);
    m_entryMovie = outer;
}

// A listener's exception is reported here and goes no further: the next listener runs.
void PlayerAvmCore::callListenerGuarded(pondrak::ScriptObject* listener, pondrak::ScriptObject* event)
{
    Report report;
    runGuarded(report, [&] {
        Atom argv[] = { pondrak::nullObjectAtom, event->toAtom() };
        listener->call(1, argv);
    });
}

void PlayerAvmCore::broadcastEnterFrame()
{
    broadcast(22);
}

// With LimitFramerate a timer expires at most once per shortest frame interval.
void PlayerAvmCore::runIntervalTimers()
{
    if (m_player.isTerminating() || m_player.isDestroyed())
        return;
    ScriptTimeoutScope timeout(*this);
    m_events->runDueTimers(
        m_player.getTimer(), m_player.limitFrameRate() ? CorePlayer::kMinimumFrameInterval : 0);
}

void PlayerAvmCore::listenerAdded(pondrak::ScriptObject* dispatcher, pondrak::String* type)
{
    if (dispatcher == m_stage && type == playerString(kStageVideoAvailabilityType))
        m_stageVideoRequested = true;
}

void PlayerAvmCore::reportStageVideoAvailability(const StageVideoAvailability& report, bool announce)
{
    if (!m_stage || !canDispatchEvents())
        return;
    if (!announce && !m_stageVideoRequested && report.available == m_stageVideoReported)
        return;
    m_stageVideoRequested = false;
    m_stageVideoReported = report.available;
    static const char* const reasons[] = { "noError", "wModeIncompatible", "userDisabled", "oldDriver" };
    const char* reason = report.reason >= 0 && report.reason < 4 ? reasons[report.reason] : "unavailable";
    int32_t version = m_player.contentVersion();
    pondrak::ScriptObject* stage = m_stage;
    runNative([&] {
        Atom values[] = { internConstantStringLatin1(report.available ? "available" : "unavailable")->toAtom() };
        pondrak::ScriptObject* event = constructNativeEvent(*this, NativeEventKind::StageVideoAvailability,
            playerString(kStageVideoAvailabilityType), false, false, values);
        if (version >= kStageVideoReasonVersion)
            setEventVariable(event, "reason", internConstantStringLatin1(reason)->toAtom());
        if (version > kStageVideoDriverVersion)
            setEventVariable(event, "driverInfo", internConstantStringLatin1(report.driver)->toAtom());
        m_events->dispatchEvent(stage, event);
    });
}

void PlayerAvmCore::dispatchRender()
{
    if (m_events->takeRenderRequest())
        broadcast(95);
}

bool PlayerAvmCore::callFunction(pondrak::ScriptObject* function)
{
    ScriptTimeoutScope timeout(*this);
    const movie::ScriptPlayer* outer = std::exchange(m_entryMovie, movieOfFunction(function));
    Report report;
    runGuarded(report, [&] {
        Atom argv[] = { pondrak::nullObjectAtom };
        function->call(0, argv);
    });
    m_entryMovie = outer;
    return report.completed();
}

void PlayerAvmCore::broadcast(uint32_t typeIndex)
{
    if (m_player.isTerminating() || m_player.isDestroyed())
        return;
    ScriptTimeoutScope timeout(*this);
    m_events->broadcast(playerString(typeIndex));
}

void PlayerAvmCore::broadcastFrameLabel()
{
    if (m_player.isTerminating() || m_player.isDestroyed())
        return;
    ScriptTimeoutScope timeout(*this);
    api::display::MovieClipFrames frames(*m_events);
    m_events->broadcast(playerString(28), api::display::ApiClass::Event, nullptr, 0,
        [&frames](pondrak::ScriptObject* label) { return frames.isLabelEntered(label); });
}

void PlayerAvmCore::broadcastThrottle(uint32_t stateIndex, double targetFrameRate)
{
    bool resume = playerString(stateIndex) == playerString(504);
    if (resume && !m_throttled)
        return;
    m_throttled = !resume;
    if (m_player.isTerminating() || m_player.isDestroyed())
        return;
    ScriptTimeoutScope timeout(*this);
    // The frame rate is collector memory on this frame, which the stack scan keeps.
    pondrak::Atom values[] = { playerString(stateIndex)->toAtom(), doubleToAtom(targetFrameRate) };
    const NativeEventKindInfo& throttle = nativeEventKindInfo(NativeEventKind::Throttle);
    m_events->broadcast(playerString(502), throttle.eventClass, values, nativeEventArgumentCount(NativeEventKind::Throttle));
}

void PlayerAvmCore::constructPlacedObjects()
{
    if (m_timelineObjects)
        m_timelineObjects->constructQueued();
}

// The placed clips are constructed, frameConstructed goes out, the frame scripts run (those of
// clips whose timelines entered a new frame, and those addFrameScript queued), the clips they
// placed are constructed, and exitFrame goes out; then the Loaders whose data ended initialise
// their content ("init", and "complete" after it).
void PlayerAvmCore::runQueuedFrameScripts()
{
    if (m_player.isTerminating() || m_player.isDestroyed())
        return;
    TelemetrySpan actions(m_player.telemetry(), ".as.actions");
    if (m_verifyErrorSeen && !m_keepsRunningAfterVerifyError)
        return;
    if (m_timelineObjects) {
        ScriptTimeoutScope timeout(*this);
        m_timelineObjects->constructQueued();
    }
    broadcast(27);
    broadcastFrameLabel();
    runEnteredFrameScripts();
    broadcast(23);
    // Loads whose data ended since the last frame make their content's first frame now.
    if (m_loaders)
        m_loaders->initialiseWaitingLoaders();
}

void PlayerAvmCore::runEnteredFrameScripts()
{
    if (m_player.isTerminating() || m_player.isDestroyed() || (m_verifyErrorSeen && !m_keepsRunningAfterVerifyError))
        return;
    ScriptTimeoutScope timeout(*this);
    if (m_timelineObjects)
        m_timelineObjects->queueFrameScripts();
    api::display::MovieClipFrames(*m_events).runQueuedFrameScripts();
    if (m_timelineObjects)
        m_timelineObjects->constructQueued();
}

} // namespace player
