/*
 * Builds, runs and tears down the script core of one player. Creation parses and initializes the
 * core library and the player library, and only then hands the core to the player. Loaded bytecode
 * goes through one path: a movie's scope picks a security context, that picks a toplevel, the
 * toplevel picks a domain, and the block is parsed and prepared there. Scopes, toplevel records,
 * domain environments and blocks are held by the core and point at each other with raw pointers,
 * so the order of teardown matters. Work that touches the heap is wrapped in the player's enter,
 * and script code in runScript.
 */
#include "player/script/PlayerAvmCore.h"
#include "player/library/display/ShaderJobObject.h"
#include "player/library/external/ExternalInterfaceState.h"
#include "player/script/PlayerAllocationTracer.h"
#include "vm/exec/debugger/Sampler.h"
#include "player/script/PlayerAvmCoreParts.h"

#include "player/library/net/SharedObjectNatives.h"
#include "shared/messages/PlayerErrors.h"
#include "shared/messages/PlayerMessageText.h"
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
#include "vm/core/ThreadStack.h"
#include "vm/library/Concurrent/ConcurrencySpans.h"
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
#include "vm/exec/types/TraitsResolver.h"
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

// The macro keeps the text and drops the index, so a string's position is simply its order in the
// .def file.
const char* const kPlayerStringTexts[] = {
#define GLIMT_PLAYER_STRING(index, text) text,
#include "player/script/PlayerStrings.def"
#undef GLIMT_PLAYER_STRING
};
// internPlayerStrings reads the table up to kPlayerStringCount, so a string added on one side only
// stops the build here.
static_assert(sizeof(kPlayerStringTexts) / sizeof(kPlayerStringTexts[0]) == PlayerAvmCore::kPlayerStringCount);

// The part of a thread's stack kept below the stack base for the player's own native work
// (sanitizer builds have large frames).
constexpr uintptr_t kStackReserve = 1u << 20;

// Copies a loader fault into a report. It returns void so that functions without a result can
// leave with a single return statement.
[[gnu::noinline]] void refuse(Report& report, const pondrak::AbcFault& fault)
{
    report.status = Status::Refused;
    report.errorNumber = fault.errorId;
    report.message = fault.describe();
}



} // namespace

std::string PlayerAvmCore::utf8(pondrak::String* string)
{
    // The length is passed on explicitly, so a zero byte inside the text does not cut the result
    // short.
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
    // On a fault the caller is left with an abcEnv that neither the domain manager nor the
    // execution manager has been told of; the steps below run only for a fully prepared pool.
    if (auto fault = pondrak::prepareActionPool(abcEnv.get(), toplevel->tables().objectInstances.get(), toplevel, scripts))
        return fault;
    auto* core = static_cast<pondrak::LibraryAvmCore*>(toplevel->core());
    core->loader().domainMgr().registerScriptEnvs(abcEnv.get(), scripts.scripts);
    // toplevelOfObject later asks each toplevel for the vtable of an object's traits to learn
    // where the object belongs.
    for (const std::unique_ptr<pondrak::VTable>& table : scripts.tables)
        toplevel->registerVTable(table.get(), table->traits());
    pondrak::ExecutionManager::of(core)->onAbcPrepared(toplevel, abcEnv.get());
    return std::nullopt;
}

} // namespace

namespace {

// The spans of a worker's waits on a Mutex or a Condition go to its player's telemetry.
bool openConcurrencySpan(pondrak::AvmCore* core, uint64_t& start)
{
    // A core that is not a player's, or one without active telemetry, gets false and leaves start
    // untouched.
    auto* playerCore = dynamic_cast<PlayerAvmCore*>(core);
    PlayerTelemetry* telemetry = playerCore ? playerCore->playerTelemetry() : nullptr;
    if (!telemetry || !telemetry->isActive())
        return false;
    start = telemetry->openSpan();
    return true;
}

void closeConcurrencySpan(pondrak::AvmCore* core, const char* name, uint64_t start)
{
    // The unchecked cast relies on openConcurrencySpan having accepted this core, which it does
    // only for a PlayerAvmCore. Telemetry is looked up again instead of being remembered from the
    // opening.
    if (PlayerTelemetry* telemetry = static_cast<PlayerAvmCore*>(core)->playerTelemetry())
        telemetry->closeSpan(name, start);
}

const pondrak::ConcurrencySpanHost kPlayerConcurrencySpans { openConcurrencySpan, closeConcurrencySpan };

} // namespace

std::optional<pondrak::AbcFault> PlayerAvmCore::Block::parse(
    pondrak::LoaderCore& loader, const uint8_t* data, size_t length, int32_t apiVersion)
{
    // The domain and the binder must be set before this call. The pool is stored only when parsing
    // succeeds, and types are resolved as a second step that can fail on its own.
    pondrak::AbcLoadResult loaded = parseAbcBlock(&loader, data, length, domain, binder.get(), apiVersion);
    if (loaded.fault)
        return loaded.fault;
    pool = loaded.pool;
    return pondrak::resolveBlockTypes(pool);
}

std::optional<pondrak::AbcFault> PlayerAvmCore::Block::prepare(
    pondrak::LibraryToplevel* toplevel, pondrak::DomainEnv* env, pondrak::CodeContext* context)
{
    // Needs the pool that a successful parse left behind; the environments it makes are kept in
    // this block.
    return prepareBlockEnvironments(pool, toplevel, env, context, abcEnv, scripts);
}

// --- Construction

PlayerAvmCore::PlayerAvmCore(CorePlayer& player, bool debuggerSupport)
    : LibraryAvmCore(player.gc(), 0)
    , m_player(player)
    , m_debuggerSupport(debuggerSupport)
    , m_console(player)
{
    m_events = new api::display::EventSystem(player.gc(), this, *this);
    // Every core installs the same constant table, so a worker's core changes nothing for the
    // cores made before it.
    pondrak::installConcurrencySpanHost(&kPlayerConcurrencySpans);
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
        // Set before bootstrap, because workers() hands this value to the WorkerWorld at its first
        // call, and library initializers already run during bootstrap.
        made->m_workerIsolate = workerIsolate;
        made->bootstrap(failure);
    });
    if (!ran) {
        failure.status = Status::OutOfMemory;
        failure.message = "the player's heap refused the script core";
        return nullptr;
    }
    // The core exists but its libraries do not, so it goes through the full teardown. The player
    // has not been given it yet, and the caller finds the reason in failure.
    if (!failure.completed()) {
        destroy(made);
        return nullptr;
    }
    // From here on the player can hand out the core, which is why this waits for a completed
    // bootstrap.
    player.setScriptCore(made);
    if (PlayerTelemetry* telemetry = player.telemetry()) {
        if (telemetry->wantsAllocationTraces()) {
            made->m_allocationTracer = std::make_unique<PlayerAllocationTracer>(*made);
            // If another sampler holds the collector, the tracer object stays but telemetry is not
            // pointed at it.
            if (made->m_allocationTracer->isInstalled())
                telemetry->setAllocationTracer(&made->m_allocationTracer->sampler());
        }
        telemetry->attachCore();
        made->m_telemetryAttached = true;
    }
    // Only the main player's core gets a watchdog; the core of any other player runs without one.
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
    // Taken as a reference now because the player is still needed after the checks below, while
    // the core itself is deleted in the release step.
    CorePlayer& player = core->m_player;
    if (player.scriptCore() == core)
        player.setScriptCore(nullptr);
    // The watchdog goes first: it reaches into the core.
    core->stopWatchdog();
    // Shared objects write what scripts changed and did not flush, while the core still runs.
    core->runNative([core] { pondrak::playerlib::releaseSharedObjects(core, pondrak::playerlib::SharedObjectRelease::FlushFirst); });
    // Net streams stop while the process mixer they play into and their readers still run.
    core->runNative([core] { core->stopNetStreams(); });
    // Microphones stop capturing for this player's objects, which the collector frees later.
    core->stopMicrophones();
    // The teardown is kept in one callable so that it can run inside the player's enter or, when
    // that returns false, directly.
    auto release = [core] {
        // The loader keeps pointers into the blocks' descriptors until the core ends: the
        // blocks go after it.
        std::vector<std::unique_ptr<Block>> blocks = std::move(core->m_blocks);
        // The library is put in front so that the backward walk reaches it last: with blocks 0 and
        // 1 loaded the order is 1, 0, library. Later code depends on the library's classes, so its
        // environments have to outlast theirs.
        if (core->m_library)
            blocks.insert(blocks.begin(), std::move(core->m_library));
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            (*it)->releaseEnvironments();
        for (std::unique_ptr<ToplevelRecord>& record : core->m_toplevelRecords)
            record->releaseEnvironments();
        // The loaders' movies and domain memories go before the domains they use; the movies'
        // domain environments outlive their blocks' environments.
        core->m_loaders.reset();
        // Scopes hold plain pointers to domain environments owned by m_domainEnvs, so they are
        // cleared first.
        core->m_movieScopes.clear();
        core->m_domainEnvs.clear();
        // Each binder was built with a pointer to the core's loader and therefore goes while that
        // loader exists. The rest of the blocks is freed when the local vector ends, after the
        // core.
        for (std::unique_ptr<Block>& block : blocks)
            block->binder.reset();
        delete core;
    };
    if (!player.enter(release))
        release();
}

PlayerAvmCore::~PlayerAvmCore()
{
    // destroy has stopped the watchdog already; the call is repeated so that the destructor does
    // not depend on that.
    stopWatchdog();
    detachTelemetry();
    // The debugger lets go of the core and of the objects it holds while the heap still runs.
    m_playerDebugger.reset();
    // The registered functions and the sampler's buffer and tables go while the heap still runs.
    m_externalInterface.reset();
    m_sampler.reset();
    m_workers.reset();
    // The job threads stop and the running jobs' roots go while the heap still runs.
    m_shaderJobs.reset();
    m_timelineObjects.reset();
    delete m_events;
    m_events = nullptr;
    // The core keeps a counted reference on each of these four objects through a plain pointer, so
    // the count has to be given back by hand.
    for (pondrak::ScriptObject* held : { m_stage, m_stage3D, m_nativeApplication, m_loginCredentialsStore }) {
        if (held)
            grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(held));
    }
    m_loaders.reset();
    // The base class outlives this class's members, so it must not be left with pointers to
    // m_debuggerGlue or m_console when its own destructor runs.
    setDebugger(nullptr);
    setConsoleStream(nullptr);
}

ExternalInterfaceState& PlayerAvmCore::externalInterface()
{
    // Made at first use, so a player whose scripts never touch the external interface carries no
    // state for it.
    if (!m_externalInterface)
        m_externalInterface = std::make_unique<ExternalInterfaceState>(*this);
    return *m_externalInterface;
}

pondrak::Sampler* PlayerAvmCore::sampler()
{
    // Callers must expect null: without debugger support there is no sampler at all.
    if (!m_debuggerSupport)
        return nullptr;
    if (!m_sampler) {
        const Configuration& configuration = m_player.globals().configuration();
        m_sampler = std::make_unique<pondrak::Sampler>(this);
        m_sampler->setEnabled(configuration.sampling);
        // Automatic start needs both settings. With sampling off and autoStartSampling on, the
        // sampler is made but stays disabled and is not started.
        if (configuration.sampling && configuration.autoStartSampling)
            m_sampler->startSampling();
    }
    return m_sampler.get();
}

PlayerDebuggerGlue* PlayerAvmCore::createDebugger()
{
    if (!m_debuggerSupport)
        return nullptr;
    // attach runs once, for the newly made glue; later calls return the same object. This one is
    // separate from m_debuggerGlue, which the constructor registers with the base core.
    if (!m_playerDebugger) {
        m_playerDebugger = std::make_unique<PlayerDebuggerGlue>(*this);
        m_playerDebugger->attach();
    }
    return m_playerDebugger.get();
}

WorkerWorld& PlayerAvmCore::workers()
{
    // The isolate is read at the first call only. It is null when create was given none.
    if (!m_workers)
        m_workers = std::make_unique<WorkerWorld>(*this, m_workerIsolate);
    return *m_workers;
}

std::vector<std::pair<std::string, std::pair<const uint8_t*, size_t>>> PlayerAvmCore::compiledBlocks() const
{
    // The pairs carry addresses and lengths, not the bytes, so the bytes must stay in place for as
    // long as any core that holds the list.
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
    // The strings come first, so that native code reached by the initializers further down finds
    // them interned.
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
    // The library is a block like the others but lives outside m_blocks, so the ids that loadBlock
    // gives out start at 0.
    m_library = std::make_unique<Block>();
    m_library->binder = std::make_unique<pondrak::CompiledAbcBinder>(&loader(), pondrak::playerlib::packageNames,
        &pondrak::playerlib::descriptor, pondrak::playerlib::methodCount, pondrak::playerlib::classCount);
    // Native methods and classes are filled in before the parse below, which is handed this
    // binder.
    m_library->binder->fillNativeMethods(pondrak::playerlib::nativeMethods);
    m_library->binder->fillNativeClasses(pondrak::playerlib::nativeClasses);
    m_library->domain = loader().builtinDomain();
    if (auto fault = m_library->parse(loader(), pondrak::playerlib::descriptor.abcData,
            size_t(pondrak::playerlib::descriptor.abcLength), pondrak::kLibraryApiVersion))
        return refuse(report, *fault);
    // Initializers are script code and can throw, so they run under runScript, which gets the same
    // report.
    runScript(report, [&] { prepareLibraries(report); });
    // initToplevel can return null without setting a fault. The report would then still read as
    // completed, and create would hand out a core with no toplevel.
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
    // The record has to exist before the initializer runs: setPlayerClass finds it through the
    // class's toplevel and silently drops a class whose toplevel has none. Being added first, it
    // is also the one playerClass falls back to.
    addRecord(m_toplevel);
    // The library's script initializer creates its classes and records them in the core.
    m_library->scripts.entryPoint->asScriptEnv()->initGlobal();
}

uintptr_t PlayerAvmCore::threadStackBase()
{
    // Asks for a floor that leaves the reserve of 1 << 20, or 1,048,576, bytes.
    return pondrak::threadStackFloor(kStackReserve);
}

void PlayerAvmCore::setStackBase(uintptr_t base)
{
    m_stackBase = base;
    // An unknown base of 0 gives a limit of 0, not the bare offset, which would look like a real
    // address.
    m_normalLimit = base ? base + kNormalLimitOffset : 0;
    setStackLimit(m_normalLimit);
}

int32_t PlayerAvmCore::getDefaultAPI()
{
    return pondrak::kLatestApiVersion;
}

// --- Running script code

PlayerAvmCore::Block* PlayerAvmCore::block(size_t id, Report& report)
{
    // A block that failed to parse or prepare keeps its slot but has no entry point, so its id is
    // answered like one that was never given out.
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
    // Searches by address and makes a scope on a miss. The scopes are held through unique_ptr, so
    // a returned reference survives later growth of the vector.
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
    // This can build a whole toplevel and run its initializers, so the scope is looked at again
    // afterwards. A null result means that the core's system domain becomes the parent.
    pondrak::LibraryToplevel* toplevel = scope.movie ? toplevelForMovie(scope.movie) : nullptr;
    // Making the toplevel may have given the movie a domain already.
    if (scope.domainEnv)
        return scope.domainEnv;
    // The movies of one security domain share its definitions: the first one's domain, made
    // under the system domain of the security domain's toplevel, becomes the security domain's.
    SecurityDomain* securityDomain
        = scope.securityContext && toplevel ? &scope.securityContext->securityDomain() : nullptr;
    // Definitions are shared only when the security domain's recorded toplevel is the one this
    // movie runs in. Otherwise the movie gets a domain environment that is not stored for others.
    if (securityDomain && securityDomain->toplevel() != toplevel)
        securityDomain = nullptr;
    if (securityDomain && securityDomain->domainEnv()) {
        scope.domainEnv = securityDomain->domainEnv();
    } else {
        scope.domainEnv = newDomainEnv(toplevel ? toplevel->tables().domainEnv.get() : nullptr);
        if (securityDomain)
            securityDomain->setDomainEnv(scope.domainEnv);
    }
    // The three fields describe one choice and are set together, here and in setMovieDomain; the
    // code context is what currentDomainEnv consults while the movie's code runs.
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
    // A missing parent means the system domain. Before the first toplevel exists that is null too,
    // and the new domain then hangs directly under the builtin one.
    if (!parent)
        parent = systemDomainEnv();
    pondrak::Domain* domain = loader().newDomain(parent ? parent->domain() : loader().builtinDomain());
    // A domain is of the toplevel of its parent: its code sees that toplevel's classes.
    pondrak::Toplevel* toplevel = parent && parent->toplevel() ? parent->toplevel() : m_toplevel;
    // The core owns the environment until teardown; callers, scopes and security domains share the
    // plain pointer.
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
    // The system domain answers when no player code context is current, and also when a movie's
    // context has not been given a domain yet.
    auto* context = dynamic_cast<PlayerCodeContext*>(currentCodeContext());
    return context && context->domainEnv() ? context->domainEnv() : systemDomainEnv();
}

void PlayerAvmCore::forgetMovie(const movie::ScriptPlayer& movie)
{
    // The scope is emptied but not erased, because the environments of the movie's blocks were
    // made with a pointer to its code context. With the movie pointer null, a new movie at the
    // same address gets a scope of its own.
    for (const std::unique_ptr<MovieScope>& scope : m_movieScopes) {
        if (scope->movie == &movie) {
            scope->movie = nullptr;
            scope->codeContext->forgetMovie();
        }
    }
    // These names are keyed by the movie's address, so a leftover entry could be taken for one of
    // a later movie placed there.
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
    // This choice holds for the one movie and is not recorded in the security domain, so it does
    // not decide for the domain's other movies.
    if (scope.domainEnv && scope.domainEnv->toplevel())
        return static_cast<pondrak::LibraryToplevel*>(scope.domainEnv->toplevel());
    pondrak::LibraryToplevel* toplevel = nullptr;
    // The first security domain to get here takes the core's own toplevel and each later one gets
    // a new one. With domains X, Y and Z in that order, X runs in m_toplevel while Y and Z each
    // have one made.
    if (!m_ownToplevelTaken) {
        m_ownToplevelTaken = true;
        toplevel = m_toplevel;
    } else {
        toplevel = makeDomainToplevel();
    }
    // makeDomainToplevel returns the core's toplevel when it fails, and that is recorded as well,
    // so the attempt is not repeated for every movie of the domain.
    domain.setToplevel(toplevel);
    return toplevel;
}

pondrak::LibraryToplevel* PlayerAvmCore::toplevelOfMovieCode(const movie::ScriptPlayer* movie) const
{
    // Only looks: unlike toplevelForMovie it makes no scope, domain or toplevel, and gives null
    // for a movie whose domain is still undecided.
    for (const std::unique_ptr<MovieScope>& scope : m_movieScopes) {
        if (movie && scope->movie == movie && scope->domainEnv)
            return static_cast<pondrak::LibraryToplevel*>(scope->domainEnv->toplevel());
    }
    return nullptr;
}

pondrak::LibraryToplevel* PlayerAvmCore::toplevelOfObject(pondrak::ScriptObject* object) const
{
    // The first record that knows the object's traits wins. A null object, or one no record knows,
    // falls back to the core's toplevel.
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
    // A toplevel without a record, or whose slot for this class is still empty, is answered from
    // the first record, which is that of the core's own toplevel.
    if (ToplevelRecord* record = recordOf(toplevel)) {
        if (pondrak::ClassClosure* cls = record->playerClasses[uint32_t(id)])
            return cls;
    }
    return m_toplevelRecords.empty() ? nullptr : m_toplevelRecords.front()->playerClasses[uint32_t(id)];
}

void PlayerAvmCore::setPlayerClass(PlayerClass id, pondrak::ClassClosure* cls)
{
    // The record comes from the class itself, so each toplevel fills its own table. Null is
    // ignored, which means a slot cannot be cleared through here.
    ToplevelRecord* record = cls ? recordOf(cls->toplevel()) : nullptr;
    if (record)
        record->playerClasses[uint32_t(id)] = cls;
}

pondrak::LibraryToplevel* PlayerAvmCore::makeDomainToplevel()
{
    Report report;
    pondrak::LibraryToplevel* made = nullptr;
    bool ran = m_player.enter([&] {
        // Assigned as the last step inside runScript, so it stays null when the preparation is cut
        // short; being volatile, it is read back from memory afterwards.
        pondrak::LibraryToplevel* volatile result = nullptr;
        runScript(report, [&] {
            pondrak::LibraryToplevel* prepared = nullptr;
            prepareDomainToplevel(report, prepared);
            result = prepared;
        });
        made = result;
    });
    // All three are checked because the heap can refuse the call, the preparation can stop early,
    // and the script run can report a failure of its own.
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
    // The library is not parsed again: its one pool gets a second set of environments, kept in the
    // record instead of in the library's block. The null code context means that this code acts
    // for no movie.
    fault = prepareBlockEnvironments(m_library->pool, toplevel, toplevel->tables().domainEnv.get(), nullptr,
        record.libraryEnv, record.libraryScripts);
    if (fault)
        return refuse(report, *fault);
    // The library's script initializer makes this toplevel's player classes.
    record.libraryScripts.entryPoint->asScriptEnv()->initGlobal();
    // The player's Stage is there before the domain's code runs: every domain sees the one.
    stage();
    // Set only at the very end, so a refusal above leaves the caller's pointer null.
    made = toplevel;
}

void PlayerAvmCore::setSecurity(std::unique_ptr<GlimtSecurity> security)
{
    // Contexts found through the old layer are dropped before it is replaced, and
    // securityContextOf asks the new layer at the next use. Domains already chosen for the movies
    // stay as they are.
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
        // A layer without a context table gives null, and nothing is remembered, so a later call
        // asks again.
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
        // Looked up once from the movie's request URL and then kept in the scope, until
        // setSecurity clears it or setMovieSecurityContext replaces it.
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
    // The running code decides first: a context set on its code context, then that of its movie.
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
    // Each link may be missing: a null object, no loader info, no record, or a record without a
    // movie all give null. m_loaders is tested because destroy resets it before the core is
    // deleted.
    LoaderInfoRecord* record = info && m_loaders ? m_loaders->infoRecord(info) : nullptr;
    return record && record->movie ? securityContextOf(*record->movie) : nullptr;
}

const movie::ScriptPlayer* PlayerAvmCore::movieOfRunningCode() const
{
    auto* context = dynamic_cast<PlayerCodeContext*>(currentCodeContext());
    // Null for the player's own code and for a movie that has been forgotten, since forgetMovie
    // clears the context too.
    return context ? context->movie() : nullptr;
}

Report PlayerAvmCore::loadBlockIn(
    MovieScope* scope, const uint8_t* bytes, size_t length, size_t& id, const pondrak::embed::LibraryBlock* library)
{
    Report report;
    // The id is the slot's index, so with three blocks present the new one is 3. It is set and the
    // slot taken before anything can fail; a failed load keeps both, and block() then reports the
    // id as not found.
    id = m_blocks.size();
    m_blocks.push_back(std::make_unique<Block>());
    // The plain pointer stays good if m_blocks grows while this load is still under way, because
    // the vector holds the blocks through unique_ptr.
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
            // Bytecode that arrives at run time has no compiled methods or classes, hence the
            // blank descriptor and the zero counts.
            loaded->binder = std::make_unique<pondrak::CompiledAbcBinder>(
                &loader(), nullptr, loaded->blankDescriptor.get(), 0, 0);
        }
        // The domain has to be settled before parsing, since names are resolved in it. For a
        // movie's first block this may make the toplevel as well.
        pondrak::DomainEnv* scopeEnv = scope ? domainEnvOf(*scope) : nullptr;
        loaded->domain = scope ? scopeEnv->domain() : loader().newDomain(loader().builtinDomain());
        auto fault = [&] {
            TelemetrySpan span(m_player.telemetry(), ".player.abcdecode");
            return loaded->parse(loader(), library ? bytes : loaded->bytes.data(), library ? length : loaded->bytes.size(), 0);
        }();
        if (fault)
            return refuse(report, *fault);
        // Without a movie the block gets a domain environment of its own under the system one and
        // runs in the core's toplevel. Two blocks loaded this way sit in sibling domains.
        if (!scope) {
            loaded->domainEnv = std::make_unique<pondrak::DomainEnv>(
                loaded->domain, m_toplevel->tables().domainEnv.get(), m_toplevel);
        }
        pondrak::DomainEnv* env = scope ? scopeEnv : loaded->domainEnv.get();
        pondrak::CodeContext* context = scope ? scope->codeContext.get() : nullptr;
        // A movie's blocks run in the toplevel of its domain.
        auto* toplevel = static_cast<pondrak::LibraryToplevel*>(env->toplevel());
        // Preparing runs under runScript so that an exception raised on the way ends in the
        // report.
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
    // Loading prepares a block but does not call initGlobal, so its entry script first runs here.
    // What the script throws is left for the report given to runScript.
    m_player.enter([&] { runScript(report, [&] { loaded->scripts.entryPoint->asScriptEnv()->initGlobal(); }); });
    return report;
}

} // namespace player
