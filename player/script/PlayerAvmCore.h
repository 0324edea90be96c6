#pragma once

#include "player/security/SecurityForward.h"

#include "api/display/EventHost.h"
#include "gc/GCRoot.h"
#include "player/core/CorePlayer.h"
#include "vm/core/Atom.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/ScriptWatchdog.h"
#include "vm/embed/Embedding.h"
#include "vm/library/CoreLibrary.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

namespace pondrak {
class AbcEnv;
class ClassClosure;
class DomainEnv;
class Domain;
class Multiname;
struct Exception;
class Sampler;
class ScriptEnv;
class ScriptObject;
class String;
}

namespace api::display {
class EventSystem;
}

namespace movie {
class DisplayPlayer;
class SObject;
}

namespace glimt::render {
class RenderTelemetry;
}

namespace player {

class PolicyFileLoads;

class GlimtSecurity;
class PlayerAllocationTracer;
class PlayerAvmCore;
class ExternalInterfaceState;
class PlayerInput;
class PlayerTelemetry;
class PlayerIsolate;
class ScriptLoaders;
class PlayerDebuggerGlue;
class WorkerWorld;
class ShaderJobQueue;
class SandboxPermissionChecker;
class TimelineObjects;

// The classes of the player library that the player makes objects of.
enum class PlayerClass : uint32_t {
    Event,
    EventDispatcher,
    DisplayObject,
    Stage,
    StackOverflowError,
    ScriptTimeoutError,
    Worker,
    WorkerDomain,
    MessageChannel,
    LoaderInfo,
    UncaughtErrorEvents,
    ApplicationDomain,
    Loader,
    LoaderContext,
    SetIntervalTimer,
    SamplerClassFactory,
    SampleIterator,
    MemberIterator,
    ProductManager,
    Count,
};

// Placed around every entry from the player into script code. The outermost scope arms the
// script time limit when none is armed and disarms it when it leaves; a timeout that the
// script did not reach is dropped then.
class ScriptTimeoutScope {
public:
    explicit ScriptTimeoutScope(PlayerAvmCore& core);
    ~ScriptTimeoutScope();
    ScriptTimeoutScope(const ScriptTimeoutScope&) = delete;
    ScriptTimeoutScope& operator=(const ScriptTimeoutScope&) = delete;

private:
    PlayerAvmCore& m_core;
    bool m_armedByThisScope;
};

// The player's script core: the core library and the player library loaded into one VM core,
// the player's table of interned constant strings, its toplevel and the blocks of its movies,
// the script-timeout watchdog, the stack-overflow scheme, the uncaught-error policy, trace
// output, and the events the player dispatches into scripts.
//
// It lives in the collector's fixed memory as a root over its own allocation: the class
// objects, strings and stage it holds in members are kept alive by that. Every call runs on
// the player's thread inside the player's entry bracket; only the watchdog runs beside it.
class PlayerAvmCore final : public pondrak::LibraryAvmCore,
                            public ScriptCoreHooks,
                            public movie::BytecodeSink,
                            public api::display::EventHost {
public:
    static constexpr uint32_t kPlayerStringCount = 571;
    // Deep recursion ends in error 1023 this far above the stack base.
    static constexpr uintptr_t kNormalLimitOffset = 32768;

    // Makes the core of the player inside its entry bracket, loads both libraries and makes
    // the toplevel; null with the failure reported when that cannot be done. The core
    // installs itself as the player's script core.
    // A background worker's core runs the worker's isolate.
    static PlayerAvmCore* create(CorePlayer& player, bool debuggerSupport, pondrak::embed::Report& failure,
        PlayerIsolate* workerIsolate = nullptr);
    // Ends the core inside the player's entry bracket.
    static void destroy(PlayerAvmCore* core);
    ~PlayerAvmCore() override;

    CorePlayer& corePlayer() const { return m_player; }
    // Expires when the core ends: what may outlive it (a load finalised with the heap) asks
    // before reaching into it.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }
    static std::string utf8(pondrak::String* string);
    // The core's own toplevel: the player's work outside any movie's code runs in it, and the
    // first security domain whose movie runs scripts takes it.
    pondrak::LibraryToplevel* toplevel() const { return m_toplevel; }
    // The toplevel of the running script code; the core's own when none runs.
    pondrak::LibraryToplevel* currentToplevel() const;
    // Entry N of the player string table; callers pass constants below kPlayerStringCount.
    pondrak::String* playerString(uint32_t index) const { return m_playerStrings[index]; }
    // Each toplevel has the player library's class objects of its own. The class of the
    // running code's toplevel, or of the given one; the core's own toplevel's when that
    // toplevel has none.
    pondrak::ClassClosure* playerClass(PlayerClass id) const { return playerClass(id, currentToplevel()); }
    pondrak::ClassClosure* playerClass(PlayerClass id, const pondrak::Toplevel* toplevel) const;
    // Records the class in the table of the toplevel that made it.
    void setPlayerClass(PlayerClass id, pondrak::ClassClosure* cls);
    // The toplevels with the player library: the core's own first, then one per security
    // domain that did not get the core's own.
    size_t toplevelCount() const { return m_toplevelRecords.size(); }
    // The core's script workers, made on first use.
    WorkerWorld& workers();
    // The core of a background worker runs that worker's isolate (set before its first use).
    void setWorkerIsolate(PlayerIsolate* isolate) { m_workerIsolate = isolate; }
    bool isWorkerCore() const { return m_workerIsolate != nullptr; }
    bool debuggerSupport() const { return m_debuggerSupport; }
    // The player's debugger object of a core made with debugger support: made and attached to
    // the VM on the first call (the core's debugger from then on); null without debugger support.
    PlayerDebuggerGlue* createDebugger();
    PlayerDebuggerGlue* playerDebugger() const { return m_playerDebugger.get(); }
    // The registrations of ExternalInterface and the container, if the host gave one (made on
    // first use).
    ExternalInterfaceState& externalInterface();
    // The VM's sampler of a core made with debugger support, made on first use with the
    // configuration's GS3Sampling and GS3AutoStartSampling; null for any other core.
    pondrak::Sampler* sampler();
    // The level of the call tracing that goes to the trace listener (Trace.LISTENER): kept
    // while no listener is set.
    int32_t traceListenerLevel() const { return m_traceListenerLevel; }
    void setTraceListenerLevel(int32_t level) { m_traceListenerLevel = level; }
    // The programs compiled into the player that movies may name, by digest.
    std::vector<std::pair<std::string, std::pair<const uint8_t*, size_t>>> compiledBlocks() const;
    void adoptCompiledBlocks(const std::vector<std::pair<std::string, std::pair<const uint8_t*, size_t>>>& blocks);

    // A block apart from any movie, in a domain of its own under the builtin one. A movie's
    // blocks (handleBytecodeBlock) share the movie's domain and code context.
    pondrak::embed::Report loadBlock(const uint8_t* bytes, size_t length, size_t& block);
    // The toplevel a movie's scripts run in: its security domain's, null for a movie without
    // a security context. The first domain that asks takes the core's own toplevel; each later
    // one gets a new toplevel with the core and player libraries of its own (its own globals
    // and class objects), made with the player's Stage in place, so that every domain sees the
    // one Stage. A movie whose domain a Loader chose runs in the toplevel of that domain.
    pondrak::LibraryToplevel* toplevelForMovie(const movie::ScriptPlayer* movie);
    // The toplevel that knows the object's type: the one whose code made its class (the core's
    // own for the libraries' types, which every toplevel knows); for late binding on objects
    // that may come from any domain's code.
    pondrak::LibraryToplevel* toplevelOfObject(pondrak::ScriptObject* object) const;
    // The toplevel a movie's blocks were prepared in, null before its first block.
    pondrak::LibraryToplevel* toplevelOfMovieCode(const movie::ScriptPlayer* movie) const;

    // Security contexts (SecurityContext.h). The core's layer classifies origins itself until
    // a host installs another; contexts and domains live as long as the layer.
    GlimtSecurity& security() const { return *m_security; }
    void setSecurity(std::unique_ptr<GlimtSecurity> security);
    // The player's policy files over the layer's context table (made on first use; null for a
    // layer without one): Loader and URL stream permissions and Security.loadPolicyFile.
    PolicyFileLoads* policyFiles();
    // A movie's context: the one given to it (a byte load takes its loader's), else its URL's.
    SecurityContext* securityContextOf(const movie::ScriptPlayer& movie);
    void setMovieSecurityContext(const movie::ScriptPlayer& movie, SecurityContext* context);
    // The context of the calling code: the innermost running movie code's, else that of the
    // movie whose script entry runs, else the root movie's; null without movies.
    SecurityContext* callerSecurityContext();
    // The context of the movie a display object belongs to (as loaderInfoOfObject finds it).
    SecurityContext* securityContextOfObject(pondrak::ScriptObject* object);
    // The login-credentials store that the URL request defaults read: a plain object of the
    // toplevel's Object class, made once at start-up (and in each worker core) and held until
    // the core goes. A second call answers the store already made; null when it cannot be made.
    pondrak::ScriptObject* createLoginCredentialsStore();
    pondrak::ScriptObject* loginCredentialsStore() const { return m_loginCredentialsStore; }
    // The native application's first host flag: an uncaught VerifyError does not stop the
    // player when it is set.
    void setKeepsRunningAfterVerifyError(bool keep) { m_keepsRunningAfterVerifyError = keep; }
    bool keepsRunningAfterVerifyError() const { return m_keepsRunningAfterVerifyError; }
    // The movie whose block the innermost running script code came from, or null.
    const movie::ScriptPlayer* movieOfRunningCode() const;

    // Application domains. The system domain holds the core and player libraries; a movie's
    // blocks go into the domain chosen for it before its first block (a Loader's choice),
    // else into a new child of the system domain. Domains live as long as the core.
    pondrak::DomainEnv* systemDomainEnv() const;
    // A new, empty domain under the parent (the system domain when null).
    pondrak::DomainEnv* newDomainEnv(pondrak::DomainEnv* parent);
    void setMovieDomain(const movie::ScriptPlayer& movie, pondrak::DomainEnv* env);
    pondrak::DomainEnv* movieDomain(const movie::ScriptPlayer& movie);
    // The domain of the innermost running code: its movie's, else the system domain.
    pondrak::DomainEnv* currentDomainEnv() const;
    // Forgets a movie that goes away before the core: its code context stays for the code
    // that may still run, but no longer names the movie.
    void forgetMovie(const movie::ScriptPlayer& movie);
    pondrak::embed::Report runEntryScript(size_t block);
    // A block compiled into the program, found by the stub that movies carry in its place: a
    // version word of 0 and the block's 20-byte digest.
    void registerCompiledBlock(const uint8_t* stub, size_t stubLength, const uint8_t* bytes, size_t length);
    // A block compiled into the program with its compiled methods and native tables (an
    // application's classes), found the same way by its descriptor's digest. The block's
    // records are static and outlive the core.
    void registerCompiledLibrary(const pondrak::embed::LibraryBlock& library);

    // movie::BytecodeSink: a movie's stubs load their blocks, queued for initialisation unless
    // lazy; the frame's scripts then run.
    void handleBytecodeBlock(movie::ScriptPlayer& movie, const uint8_t* block, int32_t length, bool runNow) override;
    // The programs of the extension libraries not loaded yet go into the movie's domain, ahead
    // of the movie's own blocks, their scripts queued for initialisation.
    void loadExtensionLibraries(movie::ScriptPlayer& movie) override;
    // A native extension's library movie: its blocks are kept, not loaded, until a movie of the
    // application loads the extension libraries. The movie stays the caller's; it must go
    // (removeExtensionLibraryMovie) before the core does.
    void addExtensionLibraryMovie(const movie::ScriptPlayer* movie) { m_extensionLibraryMovies.insert(movie); }
    void removeExtensionLibraryMovie(const movie::ScriptPlayer* movie) { m_extensionLibraryMovies.erase(movie); }
    size_t pendingExtensionLibraries() const;
    bool bindSymbolClass(movie::ScriptPlayer& movie, movie::SCharacter* character, const char* className) override;
    void runPendingScripts() override { runQueuedScriptInits(); }
    movie::SCharacter* findSymbolCharacter(movie::ScriptPlayer& movie, const char* className) override;
    // The movie and character a script class ("package.Name") is bound to, nulls when none.
    std::pair<const movie::ScriptPlayer*, movie::SCharacter*> symbolOfClass(const std::string& className) const;
    // "package.Name" of a type, as a movie's symbols name the classes bound to them (a type of a
    // compiled block may carry its name only as the loader's qualified name).
    static std::string symbolClassName(const pondrak::Traits* traits);

    // Queues the block's entry script for initialisation by runQueuedScriptInits.
    void queueScriptInit(size_t block);
    // Initialises the queued scripts in order, each in an exception frame of its own: one that
    // throws is reported and the next still runs; scripts already initialised are skipped.
    void runQueuedScriptInits();
    // The global object of the block's entry script once it has run; null otherwise.
    pondrak::ScriptObject* blockGlobal(size_t block);
    // Calls a package function of the block's entry script with no arguments.
    pondrak::embed::Report callFunction(size_t block, const char* packageName, const char* functionName);

    // The script time limit: ScriptStuckTimeout when configured, else the movie's limit
    // (at most 60 s), else 15 s.
    uint32_t scriptTimeLimitMillis() const;
    bool armScriptTimeout();
    void disarmScriptTimeout();
    // Stops and restarts the timeout clock around the player's blocking states; resuming
    // moves the deadline later by the paused time.
    void pauseScriptTimeout();
    void resumeScriptTimeout();
    bool isScriptTimeoutArmed();
    // Milliseconds from now to the deadline (negative when past); 0 when not armed.
    int64_t millisToDeadline();
    bool hasWatchdog() const { return m_watchdog != nullptr; }
    bool isTerminated() const { return m_terminated; }
    // The worker termination request: ends the running script with the uncatchable 1503.
    void requestTermination();

    // The display player whose nodes the script display objects take: the placed clips' script
    // objects are made for its nodes, and nodes made by scripts live in it. create() attaches
    // the display player of the player's root timelines; null detaches. Its renderer reports
    // the regions it redraws to the player's telemetry.
    void attachDisplayPlayer(movie::DisplayPlayer* display);
    TimelineObjects* timelineObjects() const { return m_timelineObjects.get(); }
    // The class of a placed node's script object: the class linked to its symbol (for a
    // movie's root, to the main timeline), else the class of its character's type (MovieClip,
    // Shape, SimpleButton, StaticText, MorphShape, Bitmap); null for nodes without one.
    // The linked class's name goes to name when given.
    pondrak::ClassClosure* timelineClass(const movie::SObject& node, std::string* name = nullptr);
    // The class of a movie's main timeline: the one linked to it, else MovieClip.
    pondrak::ClassClosure* mainTimelineClass(const movie::ScriptPlayer& movie);
    // A class of the movies' blocks by its qualified name ("package.Name"), or null.
    pondrak::ClassClosure* findMovieClass(const std::string& qualifiedName);
    // The script of the movies' blocks that defines the class, or null; nothing runs.
    pondrak::ScriptEnv* scriptDefining(const std::string& qualifiedName);

    // The Loaders and LoaderInfos of the core's movies (ScriptLoaders.h).
    ScriptLoaders& loaders() const { return *m_loaders; }
    // The LoaderInfo of a movie: a loaded movie's Loader's, a main movie's made on first use
    // and kept while the core lives; null without the classes.
    pondrak::ScriptObject* loaderInfoOf(const movie::ScriptPlayer* movie);
    // The LoaderInfo of the movie a display object belongs to: its node's timeline's movie,
    // else its root's; null off the stage for an object made by script.
    pondrak::ScriptObject* loaderInfoOfObject(pondrak::ScriptObject* object);
    // The uncaughtErrorEvents of a LoaderInfo or a Loader.
    pondrak::ScriptObject* uncaughtErrorEventsOf(pondrak::ScriptObject* owner);
    // Drops the dispatcher's listeners that the movie's code added (its functions' movie).
    void removeListenersOfMovie(pondrak::ScriptObject* dispatcher, const movie::ScriptPlayer& movie);

    // The host's sandbox (PlayerSandbox.cpp): the checker is not owned. Without one nothing
    // is refused and the application has no identity.
    void setSandboxPermissionChecker(SandboxPermissionChecker* checker) { m_sandboxChecker = checker; }
    SandboxPermissionChecker* sandboxPermissionChecker() const { return m_sandboxChecker; }
    // Returns when the running code may use the permission; otherwise throws the checker's
    // refusal as a SecurityError. The checker is told the SecurityDomain object of the running
    // code (of the movie whose entry runs when no movie code does). Called from natives, inside
    // script code.
    void checkSandboxPermission(pondrak::String* permission);
    // The security domain the running code acts for, or null without movies.
    SecurityDomain* callerSecurityDomain();
    // Its script object (SecurityDomain.currentDomain), made on first use by the SecurityDomain
    // class of the calling movie's toplevel; null without movies.
    pondrak::ScriptObject* callerSecurityDomainObject();

    // The application objects, set once at start-up by the host. The native application is one
    // object for the whole core, whatever toplevel asks: made on first use through the core's
    // own toplevel, or by createNativeApplication with the runtime's version and patch level.
    pondrak::ScriptObject* nativeApplication();
    pondrak::ScriptObject* createNativeApplication(const char* runtimeVersion, int32_t patchLevel,
        bool keepsRunningAfterVerifyError, bool secondHostFlag);
    // The runtime version the native application reports; "1.0" until the host sets one.
    const std::string& runtimeVersion() const { return m_runtimeVersion; }
    int32_t runtimePatchLevel() const { return m_runtimePatchLevel; }
    bool secondHostFlag() const { return m_secondHostFlag; }
    // The application's and the publisher's ids, replacing earlier values; empty until set.
    void setApplicationID(const std::string& id) { m_applicationID = id; }
    void setPublisherID(const std::string& id) { m_publisherID = id; }
    const std::string& applicationID() const { return m_applicationID; }
    const std::string& publisherID() const { return m_publisherID; }
    // The checker's answers as script strings (the empty string without a checker).
    pondrak::String* sandboxApplicationID();
    pondrak::String* sandboxPublisherID(pondrak::String* argument);
    pondrak::String* sandboxVerifiedPublisher(pondrak::String* argument);
    pondrak::String* sandboxApplicationHash();
    bool sandboxPublisherIDDeprecated();
    // Null when the host has no such directory.
    pondrak::String* sandboxAppResourceDir();
    pondrak::String* sandboxStorageDir();
    bool sandboxStartAtLogin();
    bool sandboxSetStartAtLogin(bool start);
    // The file path behind an application URL, and an application URL resolved against a
    // base: false when the checker names none, true with the answer in result.
    bool pathForAppURL(pondrak::String* url, std::string& result);
    bool resolveAppURL(pondrak::String* relative, pondrak::String* base, std::string& result);
    // The URL a load of a reference opens: a relative reference against an application base
    // is resolved by the installed checker; any other, or one the checker does not resolve, is
    // read against the base by the rules of URL references. Absolute URLs come back as they are.
    std::string resolveLoadURL(const std::string& url, const std::string& base);
    // The file an application URL names, when the installed checker decides it: its path.
    // False when no checker is installed or the URL is no application URL: the host's own
    // resolver decides then. True with an empty path when the URL names no file (the checker
    // refuses it, or its ".." steps leave the application's folder).
    bool applicationFileOf(const std::string& url, std::string& path);

    // The listener tables and the event flow of the player's dispatchers.
    api::display::EventSystem& events() const { return *m_events; }
    // api::display::EventHost
    void callListener(pondrak::ScriptObject* listener, pondrak::ScriptObject* event,
        pondrak::ScriptObject* dispatcher) override;
    bool callFunction(pondrak::ScriptObject* function) override;
    void constructPlacedObjects() override;
    bool canDispatchEvents() override;
    uint32_t dispatchRecursionLimit() override { return m_player.maxScriptRecursion(); }
    uint32_t collectionCount() override;
    [[noreturn]] void throwError(int32_t errorNumber) override;
    void traceLine(pondrak::String* line) override;
    pondrak::String* errorMessage(int32_t errorNumber, pondrak::String* argument) override;
    // The unhandled error event goes through the loader chain as an uncaught error first.
    bool offerUnhandledErrorEvent(pondrak::ScriptObject* event) override;
    // Thrown values go to the profiler as ".as.exception" while its session records.
    bool recordsThrownValues() const override;
    void recordThrownValue(const char* text) override;
    // Domain-memory windows go to the profiler as ".mem.bytearray.morvani" (KiB).
    void recordDomainMemoryWindow(uint32_t kibibytes) override;
    // Event work is timed through the player's telemetry.
    bool openTelemetrySpan(uint64_t& start) override;
    void closeTelemetrySpan(const char* name, uint64_t start, pondrak::String* text) override;
    // The player's Stage: the first one constructed, made on first use when none was.
    pondrak::ScriptObject* stage();
    // The Stage when one was made, without making one.
    pondrak::ScriptObject* stageIfMade() const { return m_stage; }
    // The context menu opened last: the display object under the pointer and the interactive
    // object whose menu it is, both counted until the next one replaces them. Its items'
    // "menuItemSelect" events name them.
    void recordContextMenu(pondrak::ScriptObject* target, pondrak::ScriptObject* owner);
    pondrak::ScriptObject* contextMenuTarget() const { return m_contextMenuTarget; }
    pondrak::ScriptObject* contextMenuOwner() const { return m_contextMenuOwner; }
    // The view's Stage3D 0, kept with a count once the stage makes it; the idle step serves
    // its context requests while the view has a display.
    void registerStage3D(pondrak::ScriptObject* stage3D);
    void serviceStage3D() override;
    void renderContextRebuilding() override;
    void serviceNetStreams() override;
    void serviceCameras() override;
    void serviceMicrophones() override;
    void serviceSensors() override;
    std::unique_ptr<legacy::LocalConnectionHost> makeLegacyLocalConnectionHost(const movie::ScriptPlayer& root) override;
    std::unique_ptr<LegacySharedObjectHost> makeLegacySharedObjectHost(const movie::ScriptPlayer& root) override;
    std::unique_ptr<legacy::NetConnectionHost> makeLegacyNetConnectionHost(const movie::ScriptPlayer& root) override;
    std::unique_ptr<legacy::URLLoadTransport> makeLegacyURLTransport(const movie::ScriptPlayer& root) override;
    std::unique_ptr<legacy::NetStreamMediaHost> makeLegacyNetStreamMedia(const movie::ScriptPlayer& root) override;
    std::unique_ptr<legacy::FileReferenceHost> makeLegacyFileReferenceHost(const movie::ScriptPlayer& root) override;
    std::unique_ptr<legacy::XMLSocketTransport> makeLegacyXMLSocketTransport(const movie::ScriptPlayer& root) override;
    GlimtSecurity* securityLayer() override { return m_security.get(); }
    void pauseScriptTimeout(bool paused) override;
    std::string resolveLegacyURL(const std::string& url, const std::string& base) override { return resolveLoadURL(url, base); }
    // Closes every stream that plays, as the core goes.
    void stopNetStreams();
    // Every microphone object lets go of its capture (the player goes away).
    void stopMicrophones();
    // The running shader jobs (made with the first started job): the idle step hands finished
    // ones back.
    ShaderJobQueue& shaderJobs();
    void serviceShaderJobs() override;
    // Called by the Stage constructor: the first Stage becomes the core's, later ones do not
    // replace it.
    void adoptStage(pondrak::ScriptObject* stage);

    // Broadcasts of the player string's event type to every dispatcher with a listener for
    // it, in registration order. Each receiver gets its own event; a listener that throws is
    // reported and the next receiver still gets its event.
    void broadcast(uint32_t typeIndex);
    void broadcastEnterFrame() override;
    // "frameLabel" to each FrameLabel with a listener whose frame its clip's playhead entered.
    void broadcastFrameLabel();
    // Every Timer expiry due by the player's clock, in due order.
    void runIntervalTimers() override;
    void runQueuedFrameScripts() override;
    // The frame scripts of clips whose timelines entered a frame since the frame step (a
    // loaded movie's first frame, shown outside a frame step), then the clips they placed.
    void runEnteredFrameScripts();
    // The "render" broadcast goes out only after Stage.invalidate asked for it.
    void dispatchRender() override;
    void releaseScriptCore() override { destroy(this); }
    // The player's telemetry (the 3D interface records its calls there); the core samples
    // through it from its creation until the player's shutdown detaches it.
    PlayerTelemetry* playerTelemetry() const { return m_player.telemetry(); }
    void detachTelemetry() override;
    // The display player the objects are bound to reports its regions there (null: it no
    // longer reports to this player's telemetry).
    void setRenderTelemetry(glimt::render::RenderTelemetry* telemetry);
    // "stageVideoAvailability" on the stage, with the reason from content version 20 on and
    // the driver above 25.
    void reportStageVideoAvailability(const StageVideoAvailability& report, bool announce) override;
    // A "stageVideoAvailability" listener on the stage asks for one report at the next frame.
    // Sensor objects hear of their listeners: they listen to their sensor while they have some.
    void listenerAdded(pondrak::ScriptObject* dispatcher, pondrak::String* type) override;
    void listenerRemoved(pondrak::ScriptObject* dispatcher, pondrak::String* type) override;
    void broadcastActivation(bool activate) { broadcast(activate ? 1 : 20); }
    // The input side of the view that shows the stage (the pointer, the drag, focus and the
    // stage transform), null while no view shows it. The input side registers itself.
    void setInput(PlayerInput* input) { m_input = input; }
    PlayerInput* input() const { return m_input; }
    // A number no other core of the process has had: what outlives a core in a process-wide
    // table tells its own core from a later one made at the same address.
    uint64_t serial() const { return m_serial; }
    // A ThrottleEvent of type "throttle" with the state "throttle", "pause" or "resume" (a
    // player string) and the frame rate the player now aims at, to each listener's own
    // dispatcher: a "resume" goes out only after a throttle or a pause, and once at the start.
    void broadcastThrottle(uint32_t stateIndex, double targetFrameRate = 0);
    bool isThrottled() const { return m_throttled; }

    // The uncaught-error policy: an "uncaughtError" event travels the loader chain of the
    // movie whose code threw (ScriptLoaders::dispatchThroughLoaderChain) when anyone listens;
    // unless a listener prevented its default, the value's string and a newline go to the
    // console. Nothing happens while a report is running already or for an uncatchable
    // exception. An uncaught VerifyError (one not handled by a listener) stops the player:
    // its movie's classes cannot be trusted.
    void reportUncaught(pondrak::Exception* exception, pondrak::embed::Report& report);
    // Set by the first uncaught VerifyError; no frame script runs afterwards.
    bool hasSeenVerifyError() const { return m_verifyErrorSeen; }
    // One line of trace output, through the console.
    void traceLine(const char* text);

    // Error messages: while a debugger is attached the player's own texts come first, then the
    // VM's; without one every message is "Error #" and the number.
    pondrak::String* getErrorMessage(int32_t errorNumber) override;
    using pondrak::AvmCore::formatErrorMessage;
    // With a debugger, "%1" to "%8" become the arguments (nothing for a null one), "%" before
    // any other character drops both, and a "%" at the end stays; without one the message
    // is returned as it is.
    pondrak::String* formatErrorMessage(int32_t errorNumber, std::initializer_list<pondrak::String*> arguments);
    // Constructs the error class with the formatted message and the number, and throws it.
    [[noreturn]] void throwFormattedError(
        pondrak::BuiltinClassId errorClass, int32_t errorNumber, std::initializer_list<pondrak::String*> arguments);
    // Runs native work as a script entry from the player: inside the entry bracket, under the
    // time limit, with what it throws reported. Work must keep objects with destructors out of
    // its frames.
    pondrak::embed::Report runNative(const std::function<void()>& work);

    // pondrak::AvmCore
    int32_t getDefaultAPI() override;
    void setStackLimitFromHost() override;
    void catchHook(int32_t catchAction) override;
    void interrupt(pondrak::Toplevel* toplevel, int32_t reason) override;
    void stackOverflow(pondrak::Toplevel* toplevel) override;
    int32_t determineLanguage() override { return 0; }

    uintptr_t normalStackLimit() const { return m_normalLimit; }
    int32_t overflowCount() const { return m_overflowCount; }
    // Moves the stack base (tests give a shallow stack to overflow quickly).
    void setStackBase(uintptr_t base);

private:
    struct Block;
    struct MovieScope;
    struct ToplevelRecord;
    std::vector<std::unique_ptr<pondrak::DomainEnv>> m_domainEnvs;
    MovieScope& scopeOf(const movie::ScriptPlayer& movie);
    // The movie's domain, made on first use under the system domain of its toplevel.
    pondrak::DomainEnv* domainEnvOf(MovieScope& scope);
    ToplevelRecord* recordOf(const pondrak::Toplevel* toplevel) const;
    ToplevelRecord& addRecord(pondrak::LibraryToplevel* toplevel);
    // A new toplevel with both libraries and the player's Stage; null when it cannot be made
    // (the failure is traced).
    pondrak::LibraryToplevel* makeDomainToplevel();
    [[gnu::noinline]] void prepareDomainToplevel(pondrak::embed::Report& report, pondrak::LibraryToplevel*& made);
    // Loads bytecode into the movie's scope (a domain of its own without one); a library's
    // bytecode is its descriptor's, bound to its compiled methods and natives.
    pondrak::embed::Report loadBlockIn(MovieScope* scope, const uint8_t* bytes, size_t length, size_t& block,
        const pondrak::embed::LibraryBlock* library = nullptr);
    // Splits console output into lines for the player's trace output.
    class ConsoleStream final : public pondrak::OutputStream {
    public:
        explicit ConsoleStream(CorePlayer& player)
            : m_player(player)
        {
        }
        void write(const char* text) override;
        void writeN(const char* bytes, size_t count) override;

    private:
        CorePlayer& m_player;
        std::string m_line;
    };

    // The debugger glue of a core made with debugger support: error messages carry their
    // texts and the interpreter keeps the call stack that errors capture.
    class DebuggerGlue final : public pondrak::Debugger {
    public:
        bool filterException(pondrak::Exception*, bool) override { return false; }
    };

    PlayerAvmCore(CorePlayer& player, bool debuggerSupport);
    void bootstrap(pondrak::embed::Report& report);
    [[gnu::noinline]] void prepareLibraries(pondrak::embed::Report& report);
    void internPlayerStrings();
    void startWatchdog();
    void stopWatchdog();
    // Runs work inside an exception frame that reports what it throws; runScript also arms the
    // time limit.
    template <typename Work> void runGuarded(pondrak::embed::Report& report, Work work);
    template <typename Work> void runScript(pondrak::embed::Report& report, Work work);
    [[gnu::noinline]] void callListenerGuarded(pondrak::ScriptObject* listener, pondrak::ScriptObject* event);
    [[gnu::noinline]] void initScriptGuarded(pondrak::ScriptEnv* script);
    [[gnu::noinline]] pondrak::ClassClosure* classOfScript(pondrak::ScriptEnv* script, const pondrak::Multiname& name);
    // True when a listener on the loader chain of the movie whose code threw prevented the
    // default.
    [[gnu::noinline]] bool dispatchUncaughtError(pondrak::Atom thrown);
    // The movie whose code a script entry runs: the one a function or script came from.
    const movie::ScriptPlayer* movieOfFunction(pondrak::ScriptObject* function) const;
    // The movie a report names: the entry's, else the running code's, else the root movie.
    const movie::ScriptPlayer* reportedMovie() const;
    bool isVerifyError(pondrak::Atom thrown) const;
    // The message of the checker's refusal, or null.
    [[gnu::noinline]] pondrak::String* sandboxRefusal(pondrak::String* permission, pondrak::ScriptObject* domainObject);
    [[noreturn]] void throwPlayerError(PlayerClass cls, int32_t errorId, bool uncatchable);
    // An instance of the player's error class (Error when it is missing) for the number.
    pondrak::Atom makePlayerError(PlayerClass cls, int32_t errorId);
    // Uncatchable values pass every script handler and end the script.
    [[noreturn]] void throwValue(pondrak::Atom thrown, bool uncatchable);
    Block* block(size_t id, pondrak::embed::Report& report);
    static uintptr_t threadStackBase();

    CorePlayer& m_player;
    std::shared_ptr<const void> m_lifetime { std::make_shared<int>(0) };
    bool m_debuggerSupport;
    pondrak::LibraryToplevel* m_toplevel { nullptr };
    pondrak::String* m_playerStrings[kPlayerStringCount] {};
    // The core's own toplevel's record first. Each record is a root over its class table.
    std::vector<std::unique_ptr<ToplevelRecord>> m_toplevelRecords;
    // Whether a security domain took the core's own toplevel.
    bool m_ownToplevelTaken { false };
    pondrak::ScriptObject* m_nativeApplication { nullptr };
    pondrak::ScriptObject* m_loginCredentialsStore { nullptr };
    std::string m_runtimeVersion { "1.0" };
    int32_t m_runtimePatchLevel { 0 };
    bool m_secondHostFlag { false };
    std::string m_applicationID;
    std::string m_publisherID;
    std::unique_ptr<WorkerWorld> m_workers;
    std::unique_ptr<ShaderJobQueue> m_shaderJobs;
    PlayerIsolate* m_workerIsolate { nullptr };
    pondrak::ScriptObject* m_stage { nullptr };
    pondrak::ScriptObject* m_stage3D { nullptr };
    pondrak::ScriptObject* m_contextMenuTarget { nullptr };
    pondrak::ScriptObject* m_contextMenuOwner { nullptr };
    PlayerInput* m_input { nullptr };
    static inline std::atomic<uint64_t> s_serials { 0 };
    uint64_t m_serial { ++s_serials };
    std::unique_ptr<Block> m_library;
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::vector<std::unique_ptr<MovieScope>> m_movieScopes;
    std::vector<size_t> m_queuedScriptInits;
    // Compiled-in blocks by digest.
    std::map<std::string, std::pair<const uint8_t*, size_t>> m_compiledBlocks;
    // Compiled-in libraries by digest.
    std::map<std::string, pondrak::embed::LibraryBlock> m_compiledLibraries;
    // Extension library movies, and their programs in the order they arrived (loaded: true
    // once a movie's domain has them).
    struct ExtensionLibrary {
        std::pair<const uint8_t*, size_t> program;
        bool loaded { false };
    };
    std::set<const movie::ScriptPlayer*> m_extensionLibraryMovies;
    std::vector<ExtensionLibrary> m_extensionLibraries;
    ConsoleStream m_console;
    DebuggerGlue m_debuggerGlue;
    std::unique_ptr<PlayerDebuggerGlue> m_playerDebugger;
    std::unique_ptr<ExternalInterfaceState> m_externalInterface;
    std::unique_ptr<pondrak::Sampler> m_sampler;
    int32_t m_traceListenerLevel { 0 };

    api::display::EventSystem* m_events { nullptr };
    std::unique_ptr<TimelineObjects> m_timelineObjects;
    SandboxPermissionChecker* m_sandboxChecker { nullptr };
    std::unique_ptr<GlimtSecurity> m_security;
    bool m_keepsRunningAfterVerifyError { false };
    std::unique_ptr<ScriptLoaders> m_loaders;
    std::unique_ptr<PolicyFileLoads> m_policyFiles;
    // The movie whose code the innermost script entry from the player runs, for reports.
    const movie::ScriptPlayer* m_entryMovie { nullptr };
    // The class names linked to symbols, by movie and character (null for the main timeline).
    std::map<std::pair<const movie::ScriptPlayer*, const movie::SCharacter*>, std::string> m_symbolClassNames;

    // Stack-overflow scheme.
    uintptr_t m_stackBase { 0 };
    uintptr_t m_normalLimit { 0 };
    int32_t m_inOverflowHandler { 0 };
    int32_t m_overflowCount { 0 };

    int32_t m_reportNesting { 0 };
    bool m_verifyErrorSeen { false };
    // Stage video availability: a listener asked for a report; the answer last reported.
    bool m_stageVideoRequested { false };
    bool m_stageVideoReported { false };
    bool m_terminated { false };
    bool m_throttled { true };
    bool m_telemetryAttached { false };
    // Made with the core when the player's telemetry may trace allocations; gone with the
    // telemetry.
    std::unique_ptr<PlayerAllocationTracer> m_allocationTracer;

    // The main player's core watches its script time; a worker's core has no watchdog.
    std::unique_ptr<pondrak::ScriptWatchdog> m_watchdog;
};

} // namespace player
