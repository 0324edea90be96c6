#pragma once

#include "foundation/net/NetworkASync.h"
#include "gc/EnterFrame.h"
#include "gc/GCEnterScope.h"
#include "gc/MemProtectScope.h"
#include "gc/MemoryStatus.h"
#include "movie/PlayerInterfaces.h"
#include "player/core/ASyncMessageQueue.h"
#include "player/core/NameTable.h"
#include "player/core/PlayerStreamMemory.h"
#include "player/core/RunningAverage.h"
#include "player/globals/LivePlayer.h"
#include "player/security/SecurityForward.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace grumel {
class GC;
}

namespace foundation {
class SocketAddress;
struct SRECT;
}

namespace legacy {
class FileReferenceHost;
class LocalConnectionHost;
class NetConnectionHost;
class URLLoadTransport;
class NetStreamMediaHost;
class XMLSocketTransport;
}

namespace movie {
class DisplayPlayer;
class LegacyMoviePlayer;
class NetStreamVisitor;
}

namespace debugger {
class PlayerDebuggerAgent;
}

namespace glimt::bitmap {
class BitmapCache;
class BitmapMemoryCounts;
class Canvas;
}

namespace player {

class CTGlobals;
class ComponentFactory;
class CorePlayer;
class ScratchSurface;
class TextureWorkers;
class CorePlayerServices;
class PlayerPlatform;
class View;
class PlayerTelemetry;
struct PlayerTelemetryConnection;
class PlayerDebuggerSession;
class PlayerSound;
class PlayerLegacySound;
class LegacyCaptureHost;
class LegacySharedObjectHost;
class LegacyFilterBands;
class LegacyEngineServices;
class PreloadMovies;
class GlimtSecurity;

// The player's view of the network interfaces: started once made, it answers whether an
// address belongs to this device. The network environment provides it (setNetworkDetectorFactory).
class NetworkDetector {
public:
    virtual ~NetworkDetector() = default;
    virtual void start() = 0;
    virtual bool isLocalAddress(const foundation::SocketAddress& address) = 0;
};
using NetworkDetectorFactory = std::unique_ptr<NetworkDetector> (*)(CorePlayer& player);

// The media streams' manager of their components, as the player tells it of display changes.
class MediaComponentManager {
public:
    virtual void renderModeChanged() = 0;
    virtual void displayChanged() = 0;

protected:
    ~MediaComponentManager() = default;
};

// A message that work on another thread posts to the player; the player delivers it on its
// own thread, inside its entry bracket, with the operation it belongs to still alive.
class ASyncMessage : public foundation::NetworkASyncMessageImpl {
public:
    virtual void deliver(foundation::NetworkASync& operation) = 0;
};

// What a tick asks of the player's script core: events into scripts and the queued frame
// scripts. The script core installs itself; a player without one plays frames without scripts.
// What the stage reports of the view's StageVideo planes.
struct StageVideoAvailability {
    bool available { false };
    // 0 no error, 1 the display mode offers none, 2 the view cannot show video.
    int32_t reason { 2 };
    // How the planes are drawn: "software", "hardware", or "unknown" without planes.
    const char* driver { "unknown" };
};

class ScriptCoreHooks {
public:
    virtual void broadcastEnterFrame() = 0;
    // The interval timers: after enterFrame in each frame, and in ticks without a frame.
    virtual void runIntervalTimers() = 0;
    virtual void runQueuedFrameScripts() = 0;
    // The render event, once per render pass of a view.
    virtual void dispatchRender() = 0;
    // The player shuts down: the script core goes with it.
    virtual void releaseScriptCore() = 0;
    // Whether the view offers StageVideo planes. The stage tells its listeners when announce
    // is set (a display was attached), when a listener asked since the last report, or when
    // the answer changed.
    virtual void reportStageVideoAvailability(const StageVideoAvailability&, bool /*announce*/) { }
    // The player shuts down: the core's sampler lets go of the player's telemetry first.
    virtual void detachTelemetry() { }
    // The idle step of the view's Stage3D: its pending context request.
    virtual void serviceStage3D() { }
    // The view's GPU display is about to be made again: Stage 3D 0's context goes first.
    virtual void renderContextRebuilding() { }
    // The idle step of the net streams that play: their media, statuses and script data.
    virtual void serviceNetStreams() { }
    // The idle step of the cameras handed out: capture follows their viewers, frames reach them.
    virtual void serviceCameras() { }
    // The idle step of the microphones handed out: their activity and sample-data events.
    virtual void serviceMicrophones() { }
    // The idle step of the sensor objects whose update listeners wait: each polls its sensor
    // at its own interval.
    virtual void serviceSensors() { }
    // The idle step of the shader jobs: finished jobs fill their targets and report.
    virtual void serviceShaderJobs() { }
    // The local connections of the legacy engine over a root movie: its sandbox and the areas
    // (null: the engine's LocalConnection raises 1001).
    virtual std::unique_ptr<legacy::LocalConnectionHost> makeLegacyLocalConnectionHost(const movie::ScriptPlayer& root);
    // The shared-object store of the legacy engine over a root movie, named from its security
    // context (null: the engine's SharedObject raises 1001).
    virtual std::unique_ptr<LegacySharedObjectHost> makeLegacySharedObjectHost(const movie::ScriptPlayer& root);
    // The net connections' side of the legacy engine over a root movie: its URL and the security
    // layer's word on servers (null: the engine's NetConnection raises 1001).
    virtual std::unique_ptr<legacy::NetConnectionHost> makeLegacyNetConnectionHost(const movie::ScriptPlayer& root);
    // The URL loading of the legacy engine over a root movie: its LoadVars, XML, clip loaders
    // and loaded sounds (null: those loads raise 1001).
    virtual std::unique_ptr<legacy::URLLoadTransport> makeLegacyURLTransport(const movie::ScriptPlayer& root);
    // What plays the media of the legacy engine's NetStream objects over a root movie (null: their
    // media goes unplayed, local files raise 1001).
    virtual std::unique_ptr<legacy::NetStreamMediaHost> makeLegacyNetStreamMedia(const movie::ScriptPlayer& root);
    // The file dialogs and transfers of the legacy engine's FileReference and FileReferenceList
    // objects over a root movie (null: those classes raise 1001).
    virtual std::unique_ptr<legacy::FileReferenceHost> makeLegacyFileReferenceHost(const movie::ScriptPlayer& root);
    // The script-timeout watchdog stops while a legacy movie waits on the platform, and goes on
    // with the time it stood still added to the allowance.
    virtual void pauseScriptTimeout(bool paused) { (void)paused; }
    // A URL of legacy content resolved against a base through the VM's URL map and the loads'
    // resolver (the URL as given without a script core).
    virtual std::string resolveLegacyURL(const std::string& url, const std::string& base)
    {
        (void)base;
        return url;
    }
    // The security layer, whose contexts the legacy engine's movies run in (null: none).
    virtual GlimtSecurity* securityLayer() { return nullptr; }
    // The sockets of the legacy engine's XMLSocket objects over a root movie, under its sandbox
    // and socket policy (null: connect raises 1001).
    virtual std::unique_ptr<legacy::XMLSocketTransport> makeLegacyXMLSocketTransport(const movie::ScriptPlayer& root);

protected:
    ~ScriptCoreHooks() = default;
};

// Rendering quality.
enum class Quality : int32_t { Low = 0, Medium = 1, High = 2, Best8x8 = 3, Best16x16 = 4 };

// The player: its frame clock and tick, its asynchronous message queue, its timelines and
// views, and the statistics of its frames and renders. One per running player (the main
// player, and one per script worker); createCTPlayer makes it inside the entry bracket.
//
// Every platform entry (a tick, a message drain, a view call) asks shouldDestroy first and
// runs inside the entry bracket. Ticks, messages, rendering and shutdown run on the player's
// thread; other threads only post messages.
class CorePlayer final : public LivePlayer, public movie::PlayerServices, public grumel::MemoryStatusListener {
public:
    static constexpr double kMinimumFrameInterval = 16.666666666666668;
    static constexpr uint32_t kSampleLimit = 30000;

    CorePlayer(CTGlobals& globals, grumel::GC* gc, CorePlayer* mainPlayer, PlayerPlatform& platform);
    ~CorePlayer() override;
    CorePlayer(const CorePlayer&) = delete;
    CorePlayer& operator=(const CorePlayer&) = delete;

    CTGlobals& globals() const { return m_globals; }
    // The player's side of the process sound mixer (the movies' sound tags reach it).
    PlayerSound& sound() const { return *m_sound; }
    grumel::GC* gc() const { return m_gc; }
    // A player made without a collector owns the one made for it; it goes with the player.
    void setOwnsCollector(bool owns) { m_ownsCollector = owns; }
    CorePlayer* mainPlayer() const { return m_mainPlayer; }
    PlayerPlatform& platform() const { return m_platform; }
    int32_t getTimer() const;

    // The entry guard: true when the heap has aborted and the thread is outside every entry,
    // or the GPU ran out of memory; false once the player is being destroyed.
    bool shouldDestroy() const;
    // Destroys the player from a platform callback, inside an entry bracket of its own.
    void destroySafely();
    bool isDestroyed() const { return m_destroyed; }
    void setGpuOutOfMemory() { m_gpuOutOfMemory = true; }

    // Runs body inside the player's entry bracket: refused when the heap refuses entries;
    // an out-of-memory abort during body ends it. Answers whether body ran to its end.
    template <typename Body> bool enter(Body body);

    // The tick (doPlay) and its phases.
    void doPlay(bool frameDue);
    bool enterFramePhase();
    bool idle(bool frameDue);
    // The frame phase's sound completions: finished script channels hear "soundComplete".
    void runSoundCompletions();
    bool doFrame();
    void renderIfDue();
    // Pending display work done and the display's purgeable memory given back, as a player
    // leaving the screen does: the main display list's render state is brought up to date, the
    // purgeable pixels of the player's and its displays' bitmap caches are dropped (they are
    // drawn or decoded again when next shown), and the main view's GPU display finishes its
    // work.
    void flushDisplay();
    void adaptQuality();
    void scheduleNextFrame();
    void renderGovernor();
    bool resetFrameClock();
    void stopFrameTimerOnce();

    // The root movie: its frame rate, readiness and the start of the frame clock.
    void setMovieReady(bool ready) { m_movieReady = ready; }
    bool isMovieReady() const { return m_movieReady; }
    void setFrameRateValue(double framesPerSecond) { m_frameRate = framesPerSecond; }
    double frameRate() const { return m_frameRate; }
    // 1000 / frame rate, or 1 when the rate is 0.
    double msPerFrame() const;
    // Never below 16.666666666666668.
    double frameInterval() const;
    // The message budget of the enter-frame phase: a third of the raw frame time.
    int32_t messageBudget() const { return int32_t(msPerFrame() * 0.33); }
    // The frame clock starts (once); the profiler hears of the start, of the root movie when one
    // is given.
    void startRootMovie(const movie::ScriptPlayer* root = nullptr);
    bool isPlaying() const { return m_playing; }
    void stopPlaying() { m_playing = false; }

    // movie::PlayerServices
    bool isTerminating() const override { return m_terminating; }
    // Set once shutdown began: what closes from then on tells the scripts nothing.
    bool isShutDown() const { return m_shutDown; }
    void setTerminating() override { m_terminating = true; }
    void setContentSize(int32_t width, int32_t height) override;
    void setFrameRate(int32_t rateTimesTen) override;
    void setScriptLimits(int32_t maxRecursion, int32_t timeoutMilliseconds) override;
    void reportWarning(int number) override;
    void startRootMovie(movie::ScriptPlayer& movie) override;
    int32_t nextRootNumber() override { return ++m_rootNumber; }
    // Movie loading reports to the player's telemetry.
    bool openTelemetrySpan(uint64_t& start) override;
    void closeTelemetrySpan(const char* name, uint64_t start, const int64_t* value) override;
    void writeTelemetryMetric(const char* name, uint32_t value) override;
    void writeTelemetryText(const char* name, const std::string& text) override;
    void writeTelemetryBoolean(const char* name, bool value) override;

    int32_t scriptTimeoutMillis() const { return m_scriptTimeoutMillis; }
    uint16_t maxScriptRecursion() const { return m_maxScriptRecursion; }
    // LimitFramerate, taken at construction: timers expire at most once per 16.67 ms.
    bool limitFrameRate() const { return m_limitFrameRate; }
    void setLimitFrameRate(bool limit) { m_limitFrameRate = limit; }

    // The root timelines of the player's movies, in the order they were added. Each frame
    // steps them and every timeline their display lists registered (sprites).
    void addTimeline(movie::ScriptThread* timeline);
    void removeTimeline(movie::ScriptThread* timeline);
    // The pool's workers that the texture characters of this player's movies parse on.
    const std::shared_ptr<TextureWorkers>& textureWorkers();
    // Gives the timeline's display list the texture workers for the bitmaps it decodes, and
    // has its bitmap cache count into the player's bitmap memory.
    void lendTextureWorkers(movie::ScriptThread* timeline);
    const std::vector<movie::ScriptThread*>& timelines() const { return m_timelines; }
    // The display players the root timelines place into, each once, in the order of the
    // timelines (CorePlayerTimelines.cpp).
    std::vector<movie::DisplayPlayer*> displayPlayers() const;
    // Steps every timeline one frame: each display player's registered timelines, newest
    // first, then the root timelines no registry holds.
    void stepTimelines();
    // The legacy script engine over the root movie of the older script language, from the
    // movie's start until the player shuts down or the movie's timeline leaves: its fields'
    // library images and bound variables, its share of each frame (CorePlayerTimelines.cpp).
    // Null while no such movie started.
    movie::LegacyMoviePlayer* legacyEngine() const { return m_legacyEngine.get(); }
    // The configuration's preload movies ("PreloadZkt"), loaded before the root movie's data
    // over a context like the root's (PreloadMovies); once only.
    void loadPreloadMovies(const movie::PlayerContext& rootContext);
    PreloadMovies* preloadMovies() const { return m_preloads.get(); }
    // The function an "asfunction:" link of a legacy field names, called on the timeline its
    // request's caller stands for (see LegacyMoviePlayer::linkCallerOf); false without the legacy
    // engine that gave the caller.
    bool callLegacyLinkFunction(uintptr_t caller, const std::string& function, const std::string* argument);
    // The movies Loaders have loaded, each listed from its load until it is unloaded or goes,
    // with the movie whose code loaded it (CorePlayerTimelines.cpp).
    void addLoadedMovie(const movie::ScriptPlayer& movie, const movie::ScriptPlayer* parent);
    void removeLoadedMovie(const movie::ScriptPlayer& movie);
    // The loaded movies the parent's code loaded, in the order they were loaded.
    std::vector<const movie::ScriptPlayer*> childMoviesOf(const movie::ScriptPlayer& parent) const;
    // Views that the tick idles and renders.
    void addView(View* view);
    void removeView(View* view);
    const std::vector<View*>& views() const { return m_views; }
    // Set while a menu item the user chose dispatches its selection.
    void setDispatchingMenuItem(bool set) { m_dispatchingMenuItem = set; }
    bool isDispatchingMenuItem() const { return m_dispatchingMenuItem; }
    void setScriptCore(ScriptCoreHooks* hooks) { m_scriptCore = hooks; }
    ScriptCoreHooks* scriptCore() const { return m_scriptCore; }
    // The telemetry the player reports to (the telemetry subsystem's, not owned); null records
    // nothing.
    void setTelemetry(PlayerTelemetry* telemetry) { m_telemetry = telemetry; }
    PlayerTelemetry* telemetry() const { return m_telemetry; }
    // The telemetry this player streams itself, when "telemetry.cfg" or the launcher's flags
    // named a profiler as it was made; null otherwise.
    PlayerTelemetryConnection* telemetryConnection() const { return m_telemetryConnection.get(); }
    // The debugging session of a main player the launcher started for debugging, or of a
    // worker of such a player; null otherwise.
    PlayerDebuggerSession* debuggerSession() const { return m_debuggerSession.get(); }
    // One line of the scripts' trace output: to the platform's trace output, to the profiler
    // (".trace") and to the debugger.
    void trace(const std::string& line);
    // A worker's player joins the debugging session of the player that made it, through the
    // process's agent, before its movie runs.
    void attachWorkerDebugger(std::shared_ptr<debugger::PlayerDebuggerAgent> agent);
    // Bitmap memory in bytes: index 0 the total, 1-17 one category each (memoryCategoryName),
    // as the player's bitmap cache and its displays' caches hold it.
    std::array<uint32_t, 18> bitmapMemory() const;
    // Where the player's bitmap caches and script bitmap data count their bytes.
    const std::shared_ptr<glimt::bitmap::BitmapMemoryCounts>& bitmapMemoryCounts() const { return m_bitmapMemory; }
    // The player's media streams and what their buffers hold; each stream lists itself.
    const std::shared_ptr<PlayerStreamMemory>& streamMemory() const { return m_streamMemory; }

    // Render mode: 0 auto, 1 cpu, 2 gpu, 3 direct. A change releases the display of every
    // view whose mode differs, so that its next update creates a display for the new mode,
    // and tells the media (notifyMediaOfRenderMode).
    uint32_t getRenderMode() const { return m_renderMode; }
    void setRenderMode(uint32_t mode);
    // Nested off-screen renderings (bitmap drawing, hit tests, a software view's presentation):
    // entering adds one, leaving takes one away while there is one, so that an unmatched
    // leave cannot wrap the count.
    void adjustOffscreenRenderDepth(bool leaving) override;
    // The process configuration turned hardware acceleration off.
    bool isGpuRenderingOff() const override;
    uint32_t offscreenRenderDepth() const { return m_offscreenRenderDepth; }
    // The stage view's size in device pixels when a view last made a display (0 x 0 before).
    int32_t lastDisplayPixelWidth() const { return m_lastDisplayPixelWidth; }
    int32_t lastDisplayPixelHeight() const { return m_lastDisplayPixelHeight; }
    void setLastDisplayPixelSize(int32_t width, int32_t height)
    {
        m_lastDisplayPixelWidth = width;
        m_lastDisplayPixelHeight = height;
    }
    // The media side of the display: the media streams install their component manager;
    // without one it is not told. A new render mode makes every net stream of the player reset
    // its video output (resetNetStreamVideo), then tells the manager; a new display (a view made
    // one) does the same and tells the manager of the display.
    void setMediaComponentManager(MediaComponentManager* manager) { m_mediaComponents = manager; }
    void notifyMediaOfRenderMode();
    void notifyMediaComponentsOfDisplay();
    // Walks over the player's net streams (its stream table, `PlayerStreamMemory`), script and
    // legacy, in the order they were made.
    void forEachNetStream(movie::NetStreamVisitor& visitor);
    // A playing stream whose decoders made pictures rebuilds them for the display.
    void resetNetStreamVideo();
    // The player goes to the background (resume false) or comes back (true): every playing
    // stream holds its clock and sound where it stands, then runs on from there.
    void pauseNetStreams(bool resume);
    void suspendNetStreams();
    void restoreNetStreams();
    // The main player's network detector, made by the installed factory on first use and
    // started; null for a worker's player, without a factory, or when none can be made.
    NetworkDetector* getNetworkDetector();
    static void setNetworkDetectorFactory(NetworkDetectorFactory factory);

    // The player's bitmap cache, ticked once per frame: its shared scratch surface is accounted
    // here. FIXME: the display players' bitmaps keep caches of their own.
    glimt::bitmap::BitmapCache& bitmapCache() { return *m_bitmapCache; }
    // The shared scratch surface (ScratchSurface.h): a canvas of the rectangle's size, drawn
    // into until endScratchSurfaceUse; null while another user holds it.
    glimt::bitmap::Canvas* acquireScratchSurface(View& view, const foundation::SRECT& rect, uint32_t format);
    void endScratchSurfaceUse();
    void releaseScratchSurface();
    ScratchSurface& scratchSurface() { return *m_scratchSurface; }
    // The platform's component factory; replacing it deletes the old one. A player starts with
    // the base factory.
    ComponentFactory& componentFactory() { return *m_componentFactory; }
    void setComponentFactory(std::unique_ptr<ComponentFactory> factory);
    // Whether this player answers the process's API version probes (the first main player).
    bool isApiVersionHost() const { return s_apiVersionHost.load() == this; }

    // Pause, modal operations, the legacy call depth and the transport reset: each keeps
    // ticks from playing frames.
    void setPaused(bool paused) { m_paused = paused; }
    bool isPaused() const override { return m_paused; }
    void enterModal() { ++m_modalDepth; }
    void leaveModal();
    void setLegacyCallDepth(uint16_t depth) { m_legacyCallDepth = depth; }
    void setTransportReset(bool resetting) { m_transportReset = resetting; }
    void setQuitting(bool quitting) { m_quitting = quitting; }

    // Quality and the automatic rule.
    Quality quality() const { return m_quality; }
    void setQuality(Quality quality, bool automatic);
    bool autoQuality() const { return m_autoQuality; }
    // updateAfterEvent: a listener asks for the stage to be drawn right after the event it
    // handles. The input side takes the request after its dispatch; a tick forgets it.
    void requestUpdateAfterEvent() { m_updateAfterEvent = true; }
    bool takeUpdateAfterEvent() { return std::exchange(m_updateAfterEvent, false); }
    bool updateAfterEventRequested() const { return m_updateAfterEvent; }
    // A render comes no closer than this after the last one.
    void setMinRenderInterval(int32_t millis) { m_minRenderInterval = millis; }

    // Asynchronous messages: any thread may enqueue; only the player's thread drains.
    void enqueueASyncMessage(foundation::NetworkASyncMessageImpl* message);
    // Delivers queued messages in order until the budget (milliseconds) is spent, always at
    // least one; a drain nested in a delivery takes nothing.
    void processASyncMessages(int32_t budgetMillis);
    // The main-thread service turn: does nothing while a tick runs (the tick drains).
    void serviceASyncMessages(int32_t budgetMillis);
    // Keeps only the messages of live operations of other players.
    void filterASyncMessagesForShutdown();
    size_t queuedMessageCount();
    // The handle by which the process registry of asynchronous operations names the player.
    ::CorePlayer* asyncHandle() { return reinterpret_cast<::CorePlayer*>(this); }
    static CorePlayer* fromAsyncHandle(::CorePlayer* handle) { return reinterpret_cast<CorePlayer*>(handle); }

    // Activity counters read by the process activity level.
    int32_t videoActivityCount() const override { return m_videoActivityCount; }
    int32_t audioActivityCount() const override { return m_audioActivityCount; }
    uint32_t telemetryMemoryKB() const override;
    void setActivityCounts(int32_t video, int32_t audio);

    // grumel::MemoryStatusListener
    void memoryStatusChange(grumel::MemoryStatus oldStatus, grumel::MemoryStatus newStatus) override;
    bool isFlushPending() const { return m_flushPending; }

    // The frame clock and statistics, for the platform and the statistics line.
    struct Statistics {
        int32_t framesPlayed { 0 };
        int32_t rendersSkipped { 0 };
        int32_t renders { 0 };
        int32_t ticks { 0 };
        int32_t startTime { 0 };
        int32_t summedRenderMillis { 0 };
        int32_t summedScriptMillis { 0 };
        uint64_t peakHeapBytes { 0 };
        int32_t lastHeapSampleTime { 0 };
        int32_t lastWriteTime { 0 };
        // Where the frames' time went, kept whether or not the log is on: stepping the
        // timelines (the display list) and the scripts run after it (enterFrame listeners,
        // timers and frame scripts), in nanoseconds of the steady clock.
        uint64_t timelineNanoseconds { 0 };
        uint64_t scriptNanoseconds { 0 };
    };
    const Statistics& statistics() const { return m_statistics; }
    // Statistics are kept only while the statistics log is on.
    void setStatisticsEnabled(bool enabled) { m_statisticsEnabled = enabled; }
    std::string statisticsLine() const;
    void writeStats(int kind);

    double nextFrameTime() const { return m_nextFrameTime; }
    double frameDueTime() const { return m_frameDueTime; }
    int32_t tickTime() const { return m_tickTime; }
    int32_t framesToAdvance() const { return m_framesToAdvance; }
    void setFramesToAdvance(int32_t frames) { m_framesToAdvance = frames; }
    // The timeline whose streaming sound set this tick's frame count, or null.
    const movie::ScriptThread* soundSyncTimeline() const { return m_soundSyncTimeline; }
    int32_t minRenderGap() const { return m_minRenderGap; }
    int16_t renderLevel() const { return m_renderLevel; }
    int32_t playDepth() const { return m_playDepth; }
    const RunningAverage& frameIntervalAverage() const { return m_frameIntervalAverage; }
    RunningAverage& scriptTimeAverage() { return m_scriptTimeAverage; }
    RunningAverage& renderTimeAverage() { return m_renderTimeAverage; }
    void setLastFrameTime(int32_t time) { m_lastFrameTime = time; }
    void setTickTime(int32_t time) { m_tickTime = time; }

    // The legacy engine's interned names, for the root movie's content version.
    const InternedName* internName(const std::u16string& text) { return m_nameTable.intern(text, m_contentVersion); }
    const InternedName* intern(const char* text);
    NameTable& nameTable() { return m_nameTable; }
    void setContentVersion(int32_t version) { m_contentVersion = version; }
    // The names interned at construction: 1 the empty name, 2 "null" ... 34 "closeStream"
    // (0 stands for undefined and has none).
    const InternedName* nameAtom(size_t index) const { return m_nameAtoms[index]; }
    // The handler name of a clip event number (0 to 25); event 17 has the empty name.
    const InternedName* clipEventName(size_t event) const { return m_clipEventNames[event]; }
    // 1 to 22 for the clip property names ("_x" ... "_ymouse"), 0 for any other name.
    int32_t propertyIndex(const InternedName* name) const;

    // The API level of the root content: it starts at the newest level and only ever goes
    // down; the level the application asked for is kept beside it.
    static constexpr int32_t kNewestApiLevel = 78;
    int32_t apiLevel() const { return m_apiLevel; }
    void lowerApiLevel(int32_t level) { m_apiLevel = level < m_apiLevel ? level : m_apiLevel; }
    int32_t requestedApiLevel() const { return m_requestedApiLevel; }
    void setRequestedApiLevel(int32_t level) { m_requestedApiLevel = level; }

    // The player's services (pause and throttle, levels, parameters, settings, player events,
    // display configuration); installed by their owner, null until then.
    void setServices(CorePlayerServices* services) { m_services = services; }
    CorePlayerServices* services() const { return m_services; }
    // Starts the platform frame timer and counts it, so that stopFrameTimerOnce stops it.
    bool startFrameTimer(int32_t periodMillis, int32_t tolerance);
    int32_t timerPeriod() const { return m_timerPeriod; }

    // Read by the views' input and the player's services.
    int32_t contentWidth() const { return m_contentWidth; }
    int32_t contentHeight() const { return m_contentHeight; }
    int32_t contentVersion() const { return m_contentVersion; }
    int32_t modalDepth() const { return m_modalDepth; }
    bool isQuitting() const { return m_quitting; }
    const std::string& movieUrl() const { return m_movieUrl; }

    // The root movie's URL as its load starts (the profiler hears it as ".network.loadmovie").
    void setMovieUrl(std::string url);
    // The part of the root movie's URL after its last "/", or "Unknown".
    std::string movieShortName() const;

    // System.useCodePage: text of legacy content and the multi-byte escapes are read and
    // written in the system code page instead of UTF-8.
    bool useCodePage() const { return m_useCodePage; }
    void setUseCodePage(bool use) { m_useCodePage = use; }
    // Whether the root movie comes from a host within the runtime maker's own web domain,
    // which unlocks a few diagnostic figures. The domain is a build setting; none is set by
    // default, so that no movie is taken for the maker's.
    bool isVendorDomainMovie() const { return isWithinDomain(m_movieUrl, m_vendorDomain); }
    void setVendorDomain(std::string domain) { m_vendorDomain = std::move(domain); }
    const std::string& vendorDomain() const { return m_vendorDomain; }
    // Whether the host of an http or https URL is the domain or lies within it; never for an
    // empty domain.
    static bool isWithinDomain(const std::string& url, const std::string& domain);
    // Whether content of the context may keep shared objects on the device: always for system,
    // file-URL and application content; for other sites as the administrator's
    // "ThirdPartyStorage", then the user's setting, then the platform decide.
    bool isLocalStorageAllowed(const SecurityContext& context) const;

private:
    // The movie's start as the profiler hears it.
    void reportRootMovieStart(const movie::ScriptPlayer* root);
    // Makes the legacy engine over a root movie of the older script language that started.
    void startLegacyEngine(movie::ScriptPlayer& root);
    // The legacy engine ends, then the services the player gave it.
    void endLegacyEngine();
    void shutdown();
    // The tick's audio-synchronised frame count: the frames the first playing timeline stream
    // has run ahead of its timeline, plus a catch-up for ticks that keep coming late. Empty when
    // no stream leads (the frame clock decides).
    std::optional<bool> soundSyncedFrames();
    // Whether a timeline with a playing stream other than the synchronising one steps now: only
    // once its sound has reached its frame.
    bool waitsForItsSound(const movie::ScriptThread& timeline) const;
    // The tick's telemetry: the flush under ".tlm.doplay", the ".enter" marker and the ".exit"
    // span the tick's end closes (its start; none without active telemetry).
    std::optional<uint64_t> beginTickTelemetry();
    void endTickTelemetry(std::optional<uint64_t> exitStart);
    bool hasLiveOperation();
    void deliverMessage(foundation::NetworkASyncMessageImpl* message);

    CTGlobals& m_globals;
    std::unique_ptr<PlayerSound> m_sound;
    grumel::GC* m_gc;
    CorePlayer* m_mainPlayer;
    PlayerPlatform& m_platform;
    ScriptCoreHooks* m_scriptCore { nullptr };
    bool m_dispatchingMenuItem { false };
    PlayerTelemetry* m_telemetry { nullptr };
    std::unique_ptr<PlayerTelemetryConnection> m_telemetryConnection;
    std::unique_ptr<PlayerDebuggerSession> m_debuggerSession;
    // Go after the engine, which lets go of them as it ends.
    std::unique_ptr<legacy::LocalConnectionHost> m_legacyLocalConnections;
    std::unique_ptr<PlayerLegacySound> m_legacySound;
    std::unique_ptr<LegacySharedObjectHost> m_legacySharedObjects;
    std::unique_ptr<legacy::NetConnectionHost> m_legacyNetConnections;
    // The cameras and microphones of the legacy engine's Camera and Microphone objects.
    std::unique_ptr<LegacyCaptureHost> m_legacyCapture;
    // The URL loading of the legacy engine's requests; it outlives the engine's request queue.
    std::unique_ptr<legacy::URLLoadTransport> m_legacyURLs;
    std::unique_ptr<legacy::NetStreamMediaHost> m_legacyNetStreamMedia;
    std::unique_ptr<legacy::FileReferenceHost> m_legacyFileReferences;
    std::unique_ptr<legacy::XMLSocketTransport> m_legacyXMLSockets;
    std::unique_ptr<LegacyEngineServices> m_legacyServices;
    std::unique_ptr<PreloadMovies> m_preloads;
    std::unique_ptr<LegacyFilterBands> m_legacyFilterBands;
    std::unique_ptr<movie::LegacyMoviePlayer> m_legacyEngine;
    const movie::ScriptThread* m_legacyEngineMovie { nullptr };
    std::shared_ptr<glimt::bitmap::BitmapMemoryCounts> m_bitmapMemory;
    std::shared_ptr<PlayerStreamMemory> m_streamMemory { std::make_shared<PlayerStreamMemory>() };

    std::vector<movie::ScriptThread*> m_timelines;
    struct LoadedMovieEntry {
        const movie::ScriptPlayer* movie;
        const movie::ScriptPlayer* parent;
    };
    std::vector<LoadedMovieEntry> m_loadedMovies;
    std::shared_ptr<TextureWorkers> m_textureWorkers;
    std::vector<View*> m_views;
    MediaComponentManager* m_mediaComponents { nullptr };
    std::unique_ptr<NetworkDetector> m_networkDetector;
    std::unique_ptr<glimt::bitmap::BitmapCache> m_bitmapCache;
    // Declared after the cache, which it leaves as it goes.
    std::unique_ptr<ScratchSurface> m_scratchSurface;
    std::unique_ptr<ComponentFactory> m_componentFactory;
    void becomeApiVersionHost();
    static std::atomic<CorePlayer*> s_apiVersionHost;
    bool m_networkDetectorAsked { false };
    uint32_t m_renderMode { 0 };
    uint32_t m_offscreenRenderDepth { 0 };
    int32_t m_lastDisplayPixelWidth { 0 };
    int32_t m_lastDisplayPixelHeight { 0 };

    // Frame clock.
    double m_frameRate { 0 };
    double m_nextFrameTime { 0 };
    double m_frameDueTime { 0 };
    int32_t m_tickTime { 0 };
    int32_t m_framesToAdvance { 0 };
    const movie::ScriptThread* m_soundSyncTimeline { nullptr };
    // How late the last ticks came after their frames were due (a ring of five).
    int32_t m_lateness[5] {};
    int32_t m_latenessIndex { 0 };
    RunningAverage m_frameIntervalAverage;
    RunningAverage m_scriptTimeAverage;
    RunningAverage m_renderTimeAverage;
    int32_t m_lastFrameTime { 0 };
    int32_t m_lastRenderTime { 0 };
    int16_t m_renderLevel { 8 };
    int32_t m_minRenderGap { 0 };
    int32_t m_nextGovernorCheck { 0 };
    int32_t m_minRenderInterval { 0 };
    bool m_updateAfterEvent { false };
    int32_t m_timerPeriod { 0 };
    int32_t m_platformTimerCount { 0 };
    int32_t m_playDepth { 0 };
    bool m_movieReady { false };
    bool m_playing { false };
    bool m_paused { false };
    int32_t m_modalDepth { 0 };
    uint16_t m_legacyCallDepth { 0 };
    bool m_transportReset { false };
    bool m_flushPending { false };
    bool m_terminating { false };
    bool m_quitting { false };

    // Quality.
    Quality m_quality { Quality::Medium };
    bool m_autoQuality { false };
    int32_t m_qualitySwitchTicks { 1000 };
    int32_t m_slowTicks { 0 };
    int32_t m_fastTicks { 0 };
    int32_t m_sampledTicks { 0 };

    Statistics m_statistics;
    bool m_statisticsEnabled { false };

    // Movie values.
    std::string m_movieUrl;
    std::string m_vendorDomain;
    bool m_useCodePage { false };
    int32_t m_contentWidth { 0 };
    int32_t m_contentHeight { 0 };
    int32_t m_rootNumber { 0 };
    uint16_t m_maxScriptRecursion;
    bool m_limitFrameRate { true };
    // Read by the script core's watchdog thread.
    std::atomic<int32_t> m_scriptTimeoutMillis { 15000 };
    int32_t m_warningCount { 0 };
    int32_t m_apiLevel { kNewestApiLevel };
    int32_t m_requestedApiLevel { kNewestApiLevel };

    // The legacy names.
    void internLegacyNames();
    NameTable m_nameTable;
    int32_t m_contentVersion { 10 };
    const InternedName* m_nameAtoms[35] {};
    const InternedName* m_clipEventNames[26] {};
    const InternedName* m_propertyNames[22] {};

    // Asynchronous messages: the lock guards head, tail and draining.
    ASyncMessageQueue m_messages;

    std::mutex m_activityLock;
    int32_t m_videoActivityCount { 0 };
    int32_t m_audioActivityCount { 0 };

    bool m_destroyed { false };
    bool m_gpuOutOfMemory { false };
    bool m_shutDown { false };
    bool m_ownsCollector { false };
    CorePlayerServices* m_services { nullptr };
};

template <typename Body> bool CorePlayer::enter(Body body)
{
    struct Call {
        grumel::GC* gc;
        Body* body;
    } call { m_gc, &body };
    grumel::EntryResult result = grumel::callInEnterFrame(
        [](void* data) {
            auto* call = static_cast<Call*>(data);
            // Only the stack below the entry is scanned for blocks freed meanwhile.
            char stackTop = 0;
            grumel::MemProtectScope protection(reinterpret_cast<uintptr_t>(&stackTop));
            grumel::GCEnterScope scope(call->gc);
            grumel::EnterFrame* frame = grumel::EnterFrame::current();
            grumel::GC* previous = frame ? frame->currentGC() : nullptr;
            if (frame && call->gc)
                frame->setCurrentGC(call->gc);
            (*call->body)();
            if (frame)
                frame->setCurrentGC(previous);
        },
        &call);
    return result == grumel::EntryResult::Completed;
}

} // namespace player
