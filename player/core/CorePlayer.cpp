/*
 * Runs one player: sets up and tears down its services and turns the platform's ticks into movie
 * frames and renders. doPlay is the tick's entry. It lets enterFramePhase deliver messages and
 * decide whether frame work may happen, idle settle how many frames to advance, doFrame step
 * timelines and scripts, and renderIfDue draw. These steps communicate through shared members,
 * mainly m_tickTime, m_framesToAdvance, the frame deadlines and the time averages behind
 * m_minRenderGap. startRootMovie has to mark the movie ready before ticks do frame work, and
 * shutdown takes the services down in a fixed order.
 */
#include "player/core/CorePlayer.h"
#include "player/core/PlayerLegacySound.h"
#include "player/script/LegacyCaptureHost.h"
#include "player/script/LegacySharedObjectHost.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/FileReferenceHost.h"
#include "legacy/runtime/NetStream.h"
#include "legacy/runtime/URLLoadQueue.h"
#include "legacy/runtime/XMLSocket.h"

#include "movie/NetStreamVisitor.h"
#include "player/core/ComponentFactory.h"
#include "player/core/CorePlayerServices.h"
#include "player/core/FilterBandWorkers.h"
#include "player/core/LegacyEngineServices.h"
#include "player/core/PreloadMovies.h"
#include "player/core/ScratchSurface.h"

#include "bitmap/BitmapCache.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "movie/CorePlayerSupport.h"
#include "movie/ScriptPlayer.h"
#include "movie/ScriptThread.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "render/software/DisplayRenderer.h"
#include "legacy/runtime/LocalConnection.h"
#include "player/globals/CTGlobals.h"
#include "player/core/PlayerPlatform.h"
#include "player/core/PlayerSound.h"
#include "media/sound/SoundMix.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/PlayerDebuggerSession.h"
#include "player/core/PlayerTelemetrySession.h"
#include "player/view/View.h"
#include "text/fields/distance/DistanceFieldContext.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

namespace player {

// This hook and its neighbours below make nothing, so whoever asks for a legacy host has to accept
// null as having none.
std::unique_ptr<legacy::LocalConnectionHost> ScriptCoreHooks::makeLegacyLocalConnectionHost(const movie::ScriptPlayer&)
{
    return nullptr;
}

std::unique_ptr<LegacySharedObjectHost> ScriptCoreHooks::makeLegacySharedObjectHost(const movie::ScriptPlayer&)
{
    return nullptr;
}

std::unique_ptr<legacy::NetConnectionHost> ScriptCoreHooks::makeLegacyNetConnectionHost(const movie::ScriptPlayer&)
{
    return nullptr;
}

std::unique_ptr<legacy::URLLoadTransport> ScriptCoreHooks::makeLegacyURLTransport(const movie::ScriptPlayer&)
{
    return nullptr;
}

std::unique_ptr<legacy::NetStreamMediaHost> ScriptCoreHooks::makeLegacyNetStreamMedia(const movie::ScriptPlayer&)
{
    return nullptr;
}

std::unique_ptr<legacy::FileReferenceHost> ScriptCoreHooks::makeLegacyFileReferenceHost(const movie::ScriptPlayer&)
{
    return nullptr;
}

std::unique_ptr<legacy::XMLSocketTransport> ScriptCoreHooks::makeLegacyXMLSocketTransport(const movie::ScriptPlayer&)
{
    return nullptr;
}

namespace {

// The registry of asynchronous operations names players by an opaque handle; this bridge
// turns the handle back into the player and answers for it.
class PlayerASyncServices final : public foundation::ASyncPlayerServices {
public:
    void enqueueASyncMessage(::CorePlayer* handle, foundation::NetworkASyncMessageImpl* message) override
    {
        CorePlayer::fromAsyncHandle(handle)->enqueueASyncMessage(message);
    }
    void flushASyncMessages(::CorePlayer* handle) override
    {
        CorePlayer::fromAsyncHandle(handle)->filterASyncMessagesForShutdown();
    }
    bool isBeingDestroyed(::CorePlayer* handle) override { return CorePlayer::fromAsyncHandle(handle)->isDestroyed(); }
    bool isTerminating(::CorePlayer* handle) override { return CorePlayer::fromAsyncHandle(handle)->isTerminating(); }
    double clockMillis(::CorePlayer* handle) override { return CorePlayer::fromAsyncHandle(handle)->getTimer(); }
    foundation::ASyncManager* asyncManager(::CorePlayer* handle) override
    {
        return CorePlayer::fromAsyncHandle(handle)->globals().asyncManager();
    }
};

// The names the legacy engine asks for by number; index 0 of the name atoms is undefined.
const char* const kNameAtomTexts[] = { nullptr, "", "null", "undefined", "boolean", "string", "object", "movieclip",
    "function", "number", "false", "true", "callee", "caller", "prototype", "this", "super", "Object", "constructor",
    "__proto__", "arguments", "__constructor__", "Function", "__resolve", "length", "scroll", "$version", "_global",
    "_parent", "hitArea", "_root", "maxscroll", "_listeners", "deleteStream", "closeStream" };
// An entry's position is its number, because internLegacyNames copies by index. Inserting or
// moving an entry would renumber the ones after it; the same holds for the tables around it.
const char* const kClipEventNames[] = { "onLoad", "onEnterFrame", "onUnload", "onMouseMove", "onMouseDown", "onMouseUp",
    "onKeyDown", "onKeyUp", "onData", "onInitialize", "onPress", "onRelease", "onReleaseOutside", "onRollOver",
    "onRollOut", "onDragOver", "onDragOut", "", "onConstruct", "onChanged", "onScroller", "onLoadStart",
    "onLoadComplete", "onLoadError", "onLoadProgress", "onLoadInit" };
const char* const kPropertyNames[] = { "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha",
    "_visible", "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse" };

void installASyncServices()
{
    // One static object serves every player in the process. Each player's constructor calls this,
    // and the comparison makes the repeated calls do nothing.
    static PlayerASyncServices services;
    if (foundation::ASyncPlayerServices::installed() != &services)
        foundation::ASyncPlayerServices::install(&services);
}

} // namespace

CorePlayer::CorePlayer(CTGlobals& globals, grumel::GC* gc, CorePlayer* mainPlayer, PlayerPlatform& platform)
    : m_globals(globals)
    , m_gc(gc)
    , m_mainPlayer(mainPlayer ? mainPlayer : this)
    , m_platform(platform)
    , m_maxScriptRecursion(mainPlayer ? 175 : 256)
{
    // The globals are held until the last statement of the destructor, because the teardown in
    // between still uses them.
    m_globals.acquire();
    m_bitmapMemory = std::make_shared<glimt::bitmap::BitmapMemoryCounts>();
    m_bitmapCache = std::make_unique<glimt::bitmap::BitmapCache>();
    m_bitmapCache->setMemoryCounts(m_bitmapMemory);
    // The scratch surface takes the bitmap cache by reference, so the cache has to be made first.
    m_scratchSurface = std::make_unique<ScratchSurface>(*m_bitmapCache);
    // A base factory is in place from the start, and setComponentFactory replaces a null one by
    // another, so the member is not null after this point.
    m_componentFactory = std::make_unique<ComponentFactory>();
    if (m_mainPlayer == this)
        becomeApiVersionHost();
    m_sound = std::make_unique<PlayerSound>(*this);
    installASyncServices();
    internLegacyNames();
    if (grumel::GCHeap* heap = grumel::GCHeap::instance())
        heap->addStatusListener(this);
    CTGlobals::addPlayerInstance(this);
    m_globals.updateActivityLevel();
    m_limitFrameRate = m_globals.configuration().limitFrameRate;
    m_telemetryConnection = startPlayerTelemetry(*this);
    // m_telemetry is a borrowed pointer into the connection and stays null without one, which is
    // why its uses test it first.
    if (m_telemetryConnection)
        m_telemetry = m_telemetryConnection->player.get();
    // A worker's player gets its debugger session through attachWorkerDebugger instead.
    if (m_mainPlayer == this)
        m_debuggerSession = startPlayerDebugger(*this);
}

CorePlayer::~CorePlayer()
{
    m_playDepth = 0;
    // The heap must stop reporting to this player before its members start to go.
    if (grumel::GCHeap* heap = grumel::GCHeap::instance())
        heap->removeStatusListener(this);
    if (!m_shutDown)
        shutdown();
    // Messages left are dropped while the globals they may refer to are still held.
    m_messages.filter([](foundation::NetworkASyncMessageImpl&) { return false; });
    m_sound.reset();
    // Only the player that holds the role gives it up. With the pointer null again, a main player
    // constructed later can take it in becomeApiVersionHost.
    if (s_apiVersionHost == this) {
        movie::setApiVersionIndexQuery(nullptr);
        s_apiVersionHost = nullptr;
    }
    m_globals.release();
}

void CorePlayer::shutdown()
{
    // Set first: memoryStatusChange ignores the heap from now on, and the destructor does not shut
    // down a second time.
    m_shutDown = true;
    if (m_scriptCore)
        m_scriptCore->detachTelemetry();
    // The debugger hears that the player ends; its connection goes before the network
    // operations are purged.
    m_debuggerSession.reset();
    // The legacy engine lets go of the display list's nodes while the root movie still exists.
    endLegacyEngine();
    m_preloads.reset();
    // The telemetry connection goes before the network operations are purged: the registry
    // frees the connection it lets go.
    if (m_telemetryConnection) {
        // The borrowed pointer is cleared before its owner is reset, so later telemetry calls see
        // null and not a freed object.
        if (m_telemetry == m_telemetryConnection->player.get())
            m_telemetry = nullptr;
        m_telemetryConnection.reset();
    }
    // Requests still queued are flushed: dropped with their refusals, never left waiting.
    if (m_services)
        m_services->processURLQueues(true);
    // doPlay asks the registry whether its player is still alive after the frame work; leaving the
    // registry here is what tells a tick further up the stack to keep its hands off the members.
    CTGlobals::removePlayerInstance(this);
    if (foundation::ASyncManager* manager = m_globals.asyncManager())
        manager->shutdownPlayer(asyncHandle());
    m_timelines.clear();
    m_scratchSurface->releaseScratchSurface();
    m_views.clear();
    // The channels of this player stop while their script objects still exist.
    m_sound->stopAll();
    // The completions are run with a callback that does nothing, so finished channels are worked
    // off without telling any script.
    m_sound->runCompletions([](glimt::sound::CSoundChannel&) { });
    // The member is cleared before the release, so code reached from releaseScriptCore finds no
    // script core to call into.
    if (ScriptCoreHooks* scripts = m_scriptCore) {
        m_scriptCore = nullptr;
        scripts->releaseScriptCore();
    }
    // The counts go to zero before the activity level is worked out again, so this player no
    // longer adds to it.
    setActivityCounts(0, 0);
    m_globals.updateActivityLevel();
}

std::array<uint32_t, 18> CorePlayer::bitmapMemory() const
{
    return m_bitmapMemory->bytes();
}

uint32_t CorePlayer::telemetryMemoryKB() const
{
    // Everything is brought to kilobytes: byte counts are divided by 1024, and each block the
    // collector owns counts as 4, so 256 blocks add 1024. A player without a collector reports
    // bitmaps and streams alone.
    uint32_t kilobytes = uint32_t(m_bitmapMemory->bytes()[0] / 1024) + m_streamMemory->kilobytes();
    if (m_gc)
        kilobytes += uint32_t(m_gc->policy().blocksOwned * 4 + m_gc->dependentBytes(0) / 1024);
    return kilobytes;
}

const InternedName* CorePlayer::intern(const char* text)
{
    // Each char becomes one UTF-16 unit without decoding, which suits the plain ASCII names in the
    // tables.
    std::u16string units(text, text + std::strlen(text));
    return internName(units);
}

void CorePlayer::internLegacyNames()
{
    // Starts at 1 because entry 0 is a null pointer, which strlen in intern() could not read.
    for (size_t i = 1; i < std::size(kNameAtomTexts); ++i)
        m_nameAtoms[i] = intern(kNameAtomTexts[i]);
    for (size_t i = 0; i < std::size(kClipEventNames); ++i)
        m_clipEventNames[i] = intern(kClipEventNames[i]);
    for (size_t i = 0; i < std::size(kPropertyNames); ++i)
        m_propertyNames[i] = intern(kPropertyNames[i]);
}

int32_t CorePlayer::propertyIndex(const InternedName* name) const
{
    // Interned names are compared by pointer, so a text has to be interned before it is looked up.
    // The result counts from 1 to leave 0 for "not found": "_alpha" stands at position 6 and
    // answers 7.
    auto found = std::find(std::begin(m_propertyNames), std::end(m_propertyNames), name);
    return found == std::end(m_propertyNames) ? 0 : int32_t(found - std::begin(m_propertyNames)) + 1;
}

int32_t CorePlayer::getTimer() const
{
    return m_platform.getTimer();
}

bool CorePlayer::shouldDestroy() const
{
    // A player already being destroyed answers false, so a tick that arrives during the
    // destruction does not start it again.
    if (m_destroyed)
        return false;
    grumel::GCHeap* heap = grumel::GCHeap::instance();
    // After a heap abort the player waits until no EnterFrame is on the stack, so it is not
    // deleted beneath a call that is still running in it.
    if (heap && heap->memoryStatus() == grumel::MemoryStatus::Abort && !grumel::EnterFrame::current())
        return true;
    return m_gpuOutOfMemory;
}

namespace {

void deletePlayer(CorePlayer* player, grumel::GC* gc)
{
    grumel::EnterFrame* frame = grumel::EnterFrame::current();
    {
        grumel::MemProtectScope protection;
        grumel::GCEnterScope scope(gc);
        if (frame && gc)
            frame->setCurrentGC(gc);
        delete player;
    }
    // Runs after the inner block has closed its scopes. The frame must not go on naming a
    // collector that destroySafely may delete next.
    if (frame)
        frame->setCurrentGC(nullptr);
}

} // namespace

// An entry of its own that an abort earlier does not refuse: a player is destroyed after a
// heap abort too. A second abort while destroying leaves the rest where it is.
void CorePlayer::destroySafely()
{
    m_destroyed = true;
    // Both collector pointers are copied now, because members cannot be read once the player is
    // deleted. The owned copy stays null when the collector belongs to someone else, and deleting
    // null does nothing.
    grumel::GC* ownedCollector = m_ownsCollector ? m_gc : nullptr;
    grumel::GC* collector = m_gc;
    grumel::SpinLock& enterLock = grumel::GCHeap::enterLock();
    enterLock.lock();
    grumel::EnterFrame frame;
    enterLock.unlock();
    // setjmp answers 0 on the first pass; a nonzero answer means that an abort has jumped back
    // here.
    if (setjmp(frame.jumpBuffer()) != 0)
        return;
    // The player goes before its collector, since its destructor still works with collected
    // objects.
    deletePlayer(this, collector);
    delete ownedCollector;
}

double CorePlayer::msPerFrame() const
{
    // 25 frames per second give 40 ms. A rate of zero or less gives 1 ms, which avoids the
    // division and keeps the result positive for the callers that divide by it or take a
    // remainder.
    return m_frameRate > 0 ? 1000.0 / m_frameRate : 1.0;
}

double CorePlayer::frameInterval() const
{
    return std::max(msPerFrame(), kMinimumFrameInterval);
}

// --- The tick

void CorePlayer::doPlay(bool frameDue)
{
    if (shouldDestroy()) {
        destroySafely();
        return;
    }
    CorePlayer* self = this;
    enter([self, frameDue] {
        if (self->m_quitting)
            return;
        std::optional<uint64_t> exitStart = self->beginTickTelemetry();
        ++self->m_playDepth;
        ++self->m_statistics.ticks;
        bool mayRun = self->m_platform.isTickAllowed() || self->m_platform.canRunInBackground();
        // While the debugger holds the player suspended, the tick does no frame work.
        debugger::PlayerDebugger* debugger = self->m_debuggerSession ? &self->m_debuggerSession->debugger() : nullptr;
        // The debugger is polled even when the platform has already refused the tick, so a
        // suspended player can still be served.
        if (debugger && debugger->pollFrame())
            mayRun = false;
        if (mayRun && self->enterFramePhase()) {
            bool due = self->idle(frameDue);
            if (due)
                self->doFrame();
            // Drawing is tried on ticks without a frame too; renderIfDue applies its own gap
            // between renders.
            self->renderIfDue();
            // Comes after the render, so the time it measures since the tick's start includes the
            // drawing.
            if (due)
                self->adaptQuality();
            if (debugger)
                debugger->endFrame();
        }
        // A tick may destroy its player; a dead one is not touched again.
        if (CTGlobals::isPlayerInstanceAlive(self)) {
            // The tick's own render has drawn whatever a timer's listener asked for.
            self->m_updateAfterEvent = false;
            if (self->m_services)
                self->m_services->notifyTick();
            --self->m_playDepth;
            self->endTickTelemetry(exitStart);
        }
    });
}

std::optional<uint64_t> CorePlayer::beginTickTelemetry()
{
    if (!m_telemetry || !m_telemetry->isActive())
        return std::nullopt;
    {
        // The braces end the flush's span before the span of the tick itself is opened.
        TelemetrySpan flush(m_telemetry, ".tlm.doplay");
        m_telemetry->tick();
    }
    if (!m_telemetry->hasOpenSpan())
        m_telemetry->writeMarker(".enter");
    return m_telemetry->openSpan();
}

void CorePlayer::endTickTelemetry(std::optional<uint64_t> exitStart)
{
    // Only a span the tick opened is closed: telemetry that became active meanwhile has none.
    if (m_telemetry && exitStart)
        m_telemetry->closeSpan(".exit", *exitStart);
}

bool CorePlayer::enterFramePhase()
{
    if (m_paused || m_modalDepth > 0 || m_transportReset)
        return false;
    // Messages are delivered before the movie is asked for, so they also arrive while there is no
    // movie ready; only the frame work below waits for one.
    processASyncMessages(messageBudget());
    if (foundation::ASyncManager* manager = m_globals.asyncManager())
        manager->purge(asyncHandle());
    if (!m_movieReady)
        return false;
    // A legacy call is still running further up the stack. The player's services get their turn
    // through idle, but the false answer keeps timelines from stepping and views from drawing
    // underneath it. The pause is tested again because the messages handled above may have set it.
    if (m_legacyCallDepth) {
        if (!m_paused)
            idle(true);
        return false;
    }
    if (m_flushPending)
        flushDisplay();
    return true;
}

void CorePlayer::flushDisplay()
{
    std::vector<movie::DisplayPlayer*> displays = displayPlayers();
    if (!displays.empty()) {
        if (glimt::render::DisplayRenderer* renderer = displays.front()->renderer())
            renderer->calc();
    }
    // Every item that can be rebuilt: nothing is in the middle of a draw between ticks.
    constexpr uint32_t kEverything = 0xFFFFFFFF;
    m_bitmapCache->purgeOlderThan(kEverything);
    for (movie::DisplayPlayer* display : displays)
        display->bitmaps().cache().purgeOlderThan(kEverything);
    if (!m_views.empty())
        m_views.front()->synchronizeDisplay();
    // Any flush answers a memory warning still waiting for the next tick (a pause for the
    // background flushes first), and then gives the freed pages back too.
    if (std::exchange(m_flushPending, false)) {
        if (grumel::GCHeap* heap = grumel::GCHeap::instance())
            heap->decommit();
    }
}

bool CorePlayer::idle(bool frameDue)
{
    if (m_quitting)
        return false;
    // The one clock reading that the rest of the tick measures against: deadlines, the governor
    // and the statistics compare with it.
    m_tickTime = getTimer();
    // One frame is the normal step; soundSyncedFrames may replace it with the distance to the
    // sound.
    m_framesToAdvance = m_paused ? 0 : 1;
    m_soundSyncTimeline = nullptr;
    for (View* view : m_views)
        view->idle();
    if (m_scriptCore) {
        m_scriptCore->serviceStage3D();
        m_scriptCore->serviceNetStreams();
        m_scriptCore->serviceCameras();
        m_scriptCore->serviceMicrophones();
        m_scriptCore->serviceSensors();
        m_scriptCore->serviceShaderJobs();
    }
    if (m_legacyCapture)
        m_legacyCapture->serviceCameras();
    if (m_legacySound)
        m_legacySound->serviceAttachedAudio();
    // Channels waiting for their sound's data start, generated sounds ask for more samples,
    // timeline streams read ahead.
    if (glimt::sound::SoundMix* mix = m_globals.existingSoundMix())
        mix->startDeferred(m_sound.get());
    m_sound->serviceStreams();
    m_sound->refreshTimelineTransforms();
    // When a sounding timeline stream answers, its answer overrides both frameDue and the clock.
    if (std::optional<bool> synced = soundSyncedFrames())
        return *synced;
    // With frameDue false the frame runs without a look at the clock. With it true the tick has to
    // reach the deadline, rounded to whole milliseconds: a deadline of 1040.4 lets a tick at 1040
    // through and holds back one at 1039.
    if (!frameDue || m_tickTime >= std::lround(m_frameDueTime))
        return true;
    // No frame is due: the timers that are run now, between frames.
    if (m_scriptCore)
        m_scriptCore->runIntervalTimers();
    if (m_legacyEngine)
        m_legacyEngine->runFastIntervalTimers();
    // doFrame runs the completions on the other path; this tick skips doFrame, so they are run
    // here.
    runSoundCompletions();
    return false;
}

std::optional<bool> CorePlayer::soundSyncedFrames()
{
    glimt::sound::SoundMix* mix = m_globals.existingSoundMix();
    // An empty answer means that no sound sets the pace and idle goes on to ask the clock.
    if (!mix || !mix->isOpen() || !mix->hasChannels() || m_paused)
        return std::nullopt;
    for (movie::ScriptThread* timeline : m_sound->streamTimelines()) {
        movie::ScriptPlayer* movie = timeline->movie();
        if (!timeline->rootObject() || !movie || movie->isMuted())
            continue;
        std::optional<int32_t> reached = m_sound->streamFrame(*timeline);
        if (!reached)
            continue;
        // The sound at frame 12 and the timeline at 10 give two frames to advance. A timeline that
        // is level with the sound or ahead of it gets zero or less, and the answer below is then
        // false.
        m_framesToAdvance = *reached - timeline->currentFrame();
        if (m_contentVersion >= 6) {
            // Ticks that keep coming late lose frames against the sound: the four smallest
            // latenesses decide how many blocks' worth of frames to add.
            m_lateness[m_latenessIndex] = m_tickTime - int32_t(std::lround(m_frameDueTime));
            m_latenessIndex = (m_latenessIndex + 1) % 5;
            int32_t largest = 0;
            int32_t sum = 0;
            for (int32_t late : m_lateness) {
                largest = std::max(largest, late);
                sum += late;
            }
            // Five latenesses are kept in turn and the largest is left out, so a single hiccup
            // does not count. Latenesses of 10, 12, 11, 15 and 90 sum to 138, and without the 90
            // the remaining 48 pass the threshold of 44.
            sum -= largest;
            if (sum >= 44 && sum < 4000) {
                // Converts samples at 44.1 kHz to whole milliseconds: 2048 samples give 20480 /
                // 441, which is 46.
                int32_t blockMillis = m_sound->streamBlockSamples44(*timeline) * 10 / 441;
                double perFrame = msPerFrame();
                // Adds one frame length, the mean of the four latenesses and half a frame, divided
                // by the block's length. At 24 frames per second, a sum of 48 and 46 ms blocks
                // that is (41 + 12 + 21) / 46, one extra frame. A block length of 0 would divide
                // by zero, so it adds nothing.
                if (blockMillis != 0)
                    m_framesToAdvance += (int32_t(perFrame) + ((sum / 4) & 0x3fff) + int32_t(std::lround(perFrame * 0.5)))
                        / blockMillis;
            } else if (largest >= 1) {
                // The sum is outside the range that counts as steady lateness, so the window
                // starts again from zeros.
                std::fill(std::begin(m_lateness), std::end(m_lateness), 0);
            }
        }
        m_soundSyncTimeline = timeline;
        return m_framesToAdvance > 0;
    }
    return std::nullopt;
}

bool CorePlayer::waitsForItsSound(const movie::ScriptThread& timeline) const
{
    // Asked of every timeline every frame: without streams the timeline's memory is not read.
    if (!m_sound->hasStreams() || &timeline == m_soundSyncTimeline || !timeline.rootObject() || !timeline.movie() || timeline.movie()->isMuted())
        return false;
    std::optional<int32_t> reached = m_sound->streamFrame(timeline);
    if (!reached)
        return false;
    // A timeline at frame 12 waits while its sound has reached only 10. The timeline that sets the
    // pace was excluded above, since soundSyncedFrames has already decided its step.
    return m_sound->streamBlockSamples44(timeline) == 0 || *reached < timeline.currentFrame();
}

void CorePlayer::runSoundCompletions()
{
    TelemetrySpan span(m_telemetry, ".player.soundcompletioncallback");
    m_sound->runCompletions([](glimt::sound::CSoundChannel& channel) {
        channel.notifyLegacySound();
        if (glimt::sound::SoundChannelScript* script = channel.script())
            script->soundCompleted();
    });
}

void CorePlayer::scheduleNextFrame()
{
    double interval = frameInterval();
    // The deadline moves on from the previous deadline and not from the current time, so small
    // delays do not add up.
    m_nextFrameTime += interval * m_framesToAdvance;
    if (m_nextFrameTime + 2 * interval < m_tickTime || m_nextFrameTime - 2 * interval > m_tickTime) {
        // Reached when the deadline is more than two intervals away from the tick in either
        // direction. The new deadline is the next one on the old grid: with an interval of 40, a
        // deadline of 1040 and a tick at 1250, fmod gives -10, which becomes 30, and the frame is
        // due at 1280. Without this step, a long stall would be followed by a burst of overdue
        // frames.
        double remainder = std::fmod(m_nextFrameTime - m_tickTime, interval);
        if (remainder < 0)
            remainder += interval;
        m_nextFrameTime = m_tickTime + remainder;
    }
    m_frameDueTime = m_nextFrameTime;
}

bool CorePlayer::doFrame()
{
    if (m_telemetry && m_telemetry->isActive() && !m_timelines.empty())
        m_telemetry->writeIntMetric(".zkt.frame", m_timelines.front()->currentFrame());
    // Has to run before m_lastFrameTime is overwritten below, because it samples the distance
    // between the two frames.
    renderGovernor();
    // Bitmaps not drawn for the cache's age limit are released once per frame.
    m_bitmapCache->tick();
    // Distance-field glyphs not drawn for the keeping time are dropped once per frame.
    if (textfields::distance::DistanceFieldContext* glyphs = textfields::distance::DistanceFieldContext::existingProcess())
        glyphs->ageCaches(m_tickTime);
    m_lastFrameTime = m_tickTime;
    scheduleNextFrame();
    m_statistics.framesPlayed += m_framesToAdvance;
    // The frames advanced in one go share a single render, so advancing 3 counts 2 renders as
    // skipped.
    if (m_framesToAdvance >= 2)
        m_statistics.rendersSkipped += m_framesToAdvance - 1;
    using Clock = std::chrono::steady_clock;
    auto nanosecondsSince = [](Clock::time_point start) {
        return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
    };
    if (m_legacyEngine)
        m_legacyEngine->beginFrame();
    // When catching up, each frame still steps its timelines and runs its scripts; only the
    // drawing in between is left out.
    while (m_framesToAdvance > 0) {
        --m_framesToAdvance;
        Clock::time_point start = Clock::now();
        stepTimelines();
        m_statistics.timelineNanoseconds += nanosecondsSince(start);
        start = Clock::now();
        if (m_scriptCore) {
            m_scriptCore->broadcastEnterFrame();
            m_scriptCore->runIntervalTimers();
        }
        if (m_legacyEngine)
            m_legacyEngine->runIntervalTimers();
        runSoundCompletions();
        // Termination ends the frame at once: queued frame scripts, the remaining frames, the URL
        // step and the legacy engine's endFrame are all passed over.
        if (m_terminating)
            return true;
        // Frame scripts run last in the step, after the enterFrame broadcast, the timers and the
        // sound completions.
        if (m_scriptCore)
            m_scriptCore->runQueuedFrameScripts();
        m_statistics.scriptNanoseconds += nanosecondsSince(start);
    }
    // The frame's URL step: script streams start and legacy requests run in their order.
    if (m_services)
        m_services->processURLQueues(false);
    if (m_legacyEngine)
        m_legacyEngine->endFrame();
    return true;
}

// Decides how far apart renders must lie when scripts and drawing together take too long for the
// frame rate. The result is m_minRenderGap in milliseconds, which renderIfDue obeys; 0 sets no
// gap.
void CorePlayer::renderGovernor()
{
    const Configuration& config = m_globals.configuration();
    if (!config.adaptRateEnable) {
        m_minRenderGap = 0;
        return;
    }
    m_frameIntervalAverage.add(m_tickTime - m_lastFrameTime, kSampleLimit);
    // Frames are being caught up, which already saves renders, so no gap is added on top.
    if (m_framesToAdvance >= 2) {
        m_minRenderGap = 0;
        m_renderLevel = 8;
        return;
    }
    // The interval is sampled on each frame, but the decision below is made at most about twice a
    // second.
    if (m_tickTime <= m_nextGovernorCheck)
        return;
    m_nextGovernorCheck = m_tickTime + 500;
    int32_t frameSum = int32_t(m_frameIntervalAverage.sum);
    int32_t frameAverage = frameSum / 8;
    int32_t limit = std::max<int32_t>(config.adaptRateMax, int32_t(std::lround(msPerFrame())));
    // Nothing is held back and the frames come quickly enough, so there is nothing to work out.
    if (m_minRenderGap == 0 && frameAverage <= config.adaptRateTrigger)
        return;
    // The sum is rounded down to a multiple of 8 and kept at 8 or more, so the script's share is
    // not zero in the divisions by 8 below.
    int32_t script = std::max<int32_t>(int32_t(m_scriptTimeAverage.sum) & ~7, 8);
    int32_t render = int32_t(m_renderTimeAverage.sum) & ~7;
    int32_t renderAverage = int32_t(m_renderTimeAverage.sum) / 8;
    int32_t level = 8;
    int32_t m = 0;
    int32_t total = 0;
    // Looks for the number of renders per eight frames that fits the limit, taking one average
    // render off the total at each step down. With a script sum of 160, a render sum of 320, a
    // limit of 42 and adaptRateMinRender at 100, levels 8, 7 and 6 give 55, 50 and 45; level 5
    // gives 40 and ends the search with a total of 360. Level 1 ends it in any case, so the
    // division by level is valid.
    while (true) {
        total = script + render + m;
        if (total / level >= config.adaptRateMinRender || level == 1)
            break;
        if ((script + 7 * renderAverage + m) / 8 < limit)
            break;
        --level;
        m -= renderAverage;
    }
    // The gap is the remaining total spread over the renders left: 360 over level 5 gives 72 ms.
    // It is set when renders were dropped and the measured frames exceed the total by more than
    // two average frames, or when the level has risen since the last check; level 8 then lifts the
    // gap. Otherwise the old gap stays.
    if (m < 0 && (frameSum & ~7) - total > 2 * frameAverage)
        m_minRenderGap = total / level;
    else if (m_renderLevel < level)
        m_minRenderGap = level == 8 ? 0 : total / level;
    m_renderLevel = int16_t(level);
}

void CorePlayer::renderIfDue()
{
    int32_t renderStart = getTimer();
    int32_t elapsed = renderStart - m_lastRenderTime;
    if (elapsed < m_minRenderInterval)
        return;
    // Held back by the governor. This counts as a skipped render, and the script time below is
    // still sampled, so the governor goes on seeing fresh values.
    if (elapsed < m_minRenderGap) {
        ++m_statistics.rendersSkipped;
    } else {
        // The start of the drawing is remembered, not its end, so the gap runs from start to start
        // and includes the drawing time.
        m_lastRenderTime = renderStart;
        for (View* view : m_views) {
            if (!view->isHidden())
                view->render();
        }
        ++m_statistics.renders;
        m_renderTimeAverage.add(getTimer() - renderStart, kSampleLimit);
    }
    // The time from the tick's start to this point counts as script time, since timelines and
    // scripts run in between.
    m_scriptTimeAverage.add(renderStart - m_tickTime, kSampleLimit);
    if (!m_statisticsEnabled)
        return;
    if (m_statistics.startTime == 0)
        m_statistics.startTime = getTimer();
    m_statistics.summedRenderMillis += getTimer() - renderStart;
    m_statistics.summedScriptMillis += renderStart - m_tickTime;
    // The heap is sampled at most once a second of tick time. The figure counts pages of 4096
    // bytes, so 1000 pages are 4096000 bytes.
    if (m_tickTime - m_statistics.lastHeapSampleTime > 1000) {
        if (grumel::GCHeap* heap = grumel::GCHeap::instance())
            m_statistics.peakHeapBytes
                = std::max<uint64_t>(m_statistics.peakHeapBytes, heap->pageFigures().allocated * 4096);
        m_statistics.lastHeapSampleTime = m_tickTime;
    }
    if (m_tickTime - m_statistics.lastWriteTime > 10000) {
        writeStats(2);
        m_statistics.lastWriteTime = m_tickTime;
    }
}

void CorePlayer::adaptQuality()
{
    if (!m_autoQuality)
        return;
    int32_t elapsed = getTimer() - m_tickTime;
    double ms = msPerFrame();
    // At 25 frames per second a tick above 40 ms is slow and one below 10 ms is fast; a tick in
    // between counts only as sampled.
    if (elapsed > ms || m_framesToAdvance >= 2)
        ++m_slowTicks;
    else if (elapsed < std::lround(ms * 0.25))
        ++m_fastTicks;
    int32_t sampled = m_sampledTicks++;
    // No switch before a few ticks have been counted, nor within about ten ticks of the last one,
    // so that the quality does not flicker.
    if (sampled > 3 && m_qualitySwitchTicks > 10) {
        bool switched = false;
        // More than a third of the ticks must have been slow, this one included: of 12 ticks, 5
        // slow ones lower the quality (15 > 12) and 4 do not. The way up asks the same of the fast
        // ticks and ends at Medium; High is not reached from here.
        if (m_quality == Quality::High && 3 * m_slowTicks > sampled + 1) {
            m_quality = Quality::Low;
            switched = true;
        } else if (m_quality != Quality::High && 3 * m_fastTicks > sampled + 1 && m_quality != Quality::Medium) {
            m_quality = Quality::Medium;
            switched = true;
        }
        if (switched)
            m_qualitySwitchTicks = 0;
    }
    ++m_qualitySwitchTicks;
}

void CorePlayer::setQuality(Quality quality, bool automatic)
{
    m_quality = quality;
    m_autoQuality = automatic;
}

void CorePlayer::startRootMovie(const movie::ScriptPlayer* root)
{
    // resetFrameClock refuses while the movie is not ready or no platform timer runs. m_playing
    // then stays false, so a later call can try again.
    if (m_playing || !resetFrameClock())
        return;
    m_playing = true;
    int32_t now = getTimer();
    m_tickTime = now;
    m_nextFrameTime = m_frameDueTime = now;
    m_lastRenderTime = now;
    m_lastFrameTime = int32_t(std::lround(m_nextFrameTime));
    m_nextGovernorCheck = m_lastFrameTime + 500;
    m_renderLevel = 8;
    m_minRenderGap = 0;
    // Set to one frame just for scheduleNextFrame, which puts the first deadline one interval
    // ahead: with 40 ms, a start at 1000 is due at 1040. It returns to 0 because no frame is being
    // advanced yet.
    m_framesToAdvance = 1;
    scheduleNextFrame();
    m_framesToAdvance = 0;
    reportRootMovieStart(root);
}

// The profiler hears which movie starts: its name, rate, script engine, size, content version
// and, for the main player, the application's name from its descriptor. The player's
// announcement to the profiler is made before any movie exists, so the root movie's content
// version and the platform's capabilities for it are told here.
void CorePlayer::reportRootMovieStart(const movie::ScriptPlayer* root)
{
    if (!m_telemetry || !m_telemetry->isActive())
        return;
    m_telemetry->writeMarker(".zkt.start");
    m_telemetry->writeTextMetric(".zkt.name", movieShortName());
    // Written as the length of a frame in microseconds and not as frames per second: 25 frames per
    // second give 40000.
    m_telemetry->writeUintMetric(".zkt.rate", uint32_t(std::lround(msPerFrame() * 1000)));
    m_telemetry->writeIntMetric(".zkt.vm", m_scriptCore ? 3 : 2);
    m_telemetry->writeIntMetric(".zkt.width", m_contentWidth);
    m_telemetry->writeIntMetric(".zkt.height", m_contentHeight);
    m_telemetry->writeIntMetric(".zkt.playerversion", m_contentVersion);
    std::string displayName;
    if (m_mainPlayer == this && m_services) {
        const DescriptorElement* name = m_services->descriptor() ? m_services->descriptor()->findChild("name") : nullptr;
        if (name)
            displayName = name->text();
    }
    m_telemetry->writeTextMetric(".zkt.displayname", displayName);
    // Without a root movie there is no content version, so the two values that depend on it are
    // left out.
    if (!root)
        return;
    int32_t version = int32_t(root->calcVersion());
    m_telemetry->writeIntMetric(".player.scriptplayerversion", version);
    m_telemetry->writeTextMetric(".platform.capabilities", describePlatformCapabilities(m_platform.deviceFacts(), version));
}

bool CorePlayer::resetFrameClock()
{
    if (!m_movieReady)
        return false;
    // At 25 frames per second, 40 ms times 200 gives 8000. A frame rate so high that the product
    // rounds to 0 falls back to 100.
    int32_t period = int32_t(std::lround(msPerFrame() * 200.0));
    if (period < 1)
        period = 100;
    if (m_telemetry && m_telemetry->isActive())
        m_telemetry->writeUintMetric(".starttimer", uint32_t(period));
    m_timerPeriod = period;
    m_lastRenderTime = 0;
    m_nextFrameTime = m_frameDueTime = 0;
    // A timer that is already counted is kept, so calling this again does not start a second one,
    // and the running timer keeps the period it was started with.
    if (m_platformTimerCount <= 0 && m_platform.startTimer(period, 400))
        m_platformTimerCount = 1;
    bool running = m_platformTimerCount > 0;
    // The clock is read again after the timer has started, so the deadlines begin at the present
    // moment.
    m_nextFrameTime = m_frameDueTime = getTimer();
    return running;
}

void CorePlayer::stopFrameTimerOnce()
{
    // Stops at zero, so an extra call does not stop a timer that was never started here.
    if (m_platformTimerCount <= 0)
        return;
    m_platform.stopTimer();
    --m_platformTimerCount;
}

void CorePlayer::leaveModal()
{
    // Only the outermost leave restarts the clock. Frames stand still while a modal state lasts,
    // and the reset keeps that time from being caught up as lateness. A leave without an enter is
    // ignored.
    if (m_modalDepth > 0 && --m_modalDepth == 0)
        resetFrameClock();
}

// --- Movie values

void CorePlayer::setContentSize(int32_t width, int32_t height)
{
    m_contentWidth = width;
    m_contentHeight = height;
}

void CorePlayer::setFrameRate(int32_t rateTimesTen)
{
    // The rate arrives in tenths: 295 means 29.5 frames per second.
    m_frameRate = rateTimesTen / 10.0;
}

void CorePlayer::setScriptLimits(int32_t maxRecursion, int32_t timeoutMilliseconds)
{
    // The limit is stored in 16 bits, so it is clamped and does not wrap: 70000 becomes 65535 and
    // -1 becomes 0.
    m_maxScriptRecursion = uint16_t(std::clamp(maxRecursion, 0, 0xffff));
    m_scriptTimeoutMillis = timeoutMilliseconds;
}

void CorePlayer::reportWarning(int number)
{
    // Suppressed warnings are counted too; with maxWarnings at 3 the first three are printed.
    if (m_warningCount++ < m_globals.configuration().maxWarnings)
        std::fprintf(stderr, "player warning %d\n", number);
}

void CorePlayer::attachWorkerDebugger(std::shared_ptr<debugger::PlayerDebuggerAgent> agent)
{
    // Taken only by a worker's player without a session. In the other cases the agent is simply
    // let go.
    if (agent && m_mainPlayer != this && !m_debuggerSession)
        m_debuggerSession = std::make_unique<PlayerDebuggerSession>(*this, std::move(agent));
}

void CorePlayer::setMovieUrl(std::string url)
{
    m_movieUrl = std::move(url);
    if (!m_movieUrl.empty() && m_telemetry && m_telemetry->isActive())
        m_telemetry->writeTextMetric(".network.loadmovie", m_movieUrl);
}

bool CorePlayer::openTelemetrySpan(uint64_t& start)
{
    if (!m_telemetry || !m_telemetry->isActive())
        return false;
    // start is written only when the answer is true, so a caller may close a span only after a
    // true answer.
    start = m_telemetry->openSpan();
    return true;
}

void CorePlayer::closeTelemetrySpan(const char* name, uint64_t start, const int64_t* value)
{
    // Only the presence of telemetry is tested, not whether it is active, so a span opened earlier
    // is closed even if recording has stopped since.
    if (!m_telemetry)
        return;
    if (value)
        m_telemetry->closeSpanWithValue(name, start, *value);
    else
        m_telemetry->closeSpan(name, start);
}

void CorePlayer::writeTelemetryMetric(const char* name, uint32_t value)
{
    if (m_telemetry && m_telemetry->isActive())
        m_telemetry->writeUintMetric(name, value);
}

void CorePlayer::writeTelemetryText(const char* name, const std::string& text)
{
    if (m_telemetry && m_telemetry->isActive())
        m_telemetry->writeTextMetric(name, text);
}

void CorePlayer::writeTelemetryBoolean(const char* name, bool value)
{
    if (m_telemetry && m_telemetry->isActive())
        m_telemetry->writeBooleanMetric(name, value);
}

void CorePlayer::trace(const std::string& line)
{
    m_platform.platformTrace(line.c_str());
    if (m_telemetry && m_telemetry->isActive())
        m_telemetry->writeTextMetric(".trace", line);
    if (m_debuggerSession)
        m_debuggerSession->debugger().sendTrace(line);
}

void CorePlayer::startRootMovie(movie::ScriptPlayer& root)
{
    // Has to come first, because resetFrameClock inside the call below refuses to start the clock
    // while the flag is false.
    m_movieReady = true;
    startRootMovie(&root);
    startLegacyEngine(root);
    if (m_debuggerSession)
        m_debuggerSession->connect(&root);
    // Loading has shown the first frame: its clips get their script objects and frame scripts.
    if (ScriptCoreHooks* scripts = m_scriptCore)
        enter([scripts] { scripts->runQueuedFrameScripts(); });
}

void CorePlayer::addTimeline(movie::ScriptThread* timeline)
{
    // The list holds plain pointers and owns nothing, so a timeline must be removed before it is
    // destroyed. The first one is the movie whose frame number doFrame reports to telemetry.
    m_timelines.push_back(timeline);
    lendTextureWorkers(timeline);
}

void CorePlayer::removeTimeline(movie::ScriptThread* timeline)
{
    m_timelines.erase(std::remove(m_timelines.begin(), m_timelines.end(), timeline), m_timelines.end());
    // The legacy engine works on this timeline's movie, so it ends together with it.
    if (timeline && timeline == m_legacyEngineMovie)
        endLegacyEngine();
}

void CorePlayer::addView(View* view)
{
    m_views.push_back(view);
}

void CorePlayer::removeView(View* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CorePlayer::setRenderMode(uint32_t mode)
{
    bool changed = mode != m_renderMode;
    m_renderMode = mode;
    for (View* view : m_views) {
        // Each view is compared on its own, so a view that was added later catches up even when
        // the player's mode stays the same. Media is told only when the player's own mode changes.
        if (view->renderMode() == mode)
            continue;
        view->storeRenderMode(mode);
        view->releaseDisplay();
    }
    if (changed)
        notifyMediaOfRenderMode();
}

bool CorePlayer::isGpuRenderingOff() const
{
    return m_globals.configuration().disableHardwareAcceleration;
}

void CorePlayer::adjustOffscreenRenderDepth(bool leaving)
{
    if (!leaving)
        ++m_offscreenRenderDepth;
    else if (m_offscreenRenderDepth)
        --m_offscreenRenderDepth;
}

void CorePlayer::notifyMediaOfRenderMode()
{
    resetNetStreamVideo();
    if (m_mediaComponents)
        m_mediaComponents->renderModeChanged();
}

void CorePlayer::notifyMediaComponentsOfDisplay()
{
    resetNetStreamVideo();
    if (m_mediaComponents)
        m_mediaComponents->displayChanged();
}

void CorePlayer::forEachNetStream(movie::NetStreamVisitor& visitor)
{
    // The player's streams are reached through m_streamMemory. Reset, pause, suspend and restore
    // below differ only in the visitor they send along this walk.
    movie::forEachNetStream(*m_streamMemory, visitor);
}

void CorePlayer::resetNetStreamVideo()
{
    movie::NetStreamVideoResetVisitor reset;
    forEachNetStream(reset);
}

void CorePlayer::pauseNetStreams(bool resume)
{
    movie::NetStreamPauseVisitor pause(resume);
    forEachNetStream(pause);
}

void CorePlayer::suspendNetStreams()
{
    movie::NetStreamSuspendVisitor suspend;
    forEachNetStream(suspend);
}

void CorePlayer::restoreNetStreams()
{
    movie::NetStreamRestoreVisitor restore;
    forEachNetStream(restore);
}

namespace {

NetworkDetectorFactory s_networkDetectorFactory = nullptr;

} // namespace

std::atomic<CorePlayer*> CorePlayer::s_apiVersionHost { nullptr };

void CorePlayer::becomeApiVersionHost()
{
    // The first main player is the host's: the probes of the process ask for its content's
    // API version index.
    CorePlayer* none = nullptr;
    // The exchange succeeds only while there is no host, so of several main players, even on
    // different threads, just one takes the role and installs the query.
    if (!s_apiVersionHost.compare_exchange_strong(none, this))
        return;
    // The lambda captures nothing and reads the host at each call. It therefore holds no pointer
    // to a destroyed player, and it answers 0 once the role is vacant.
    movie::setApiVersionIndexQuery([]() -> int32_t {
        CorePlayer* host = s_apiVersionHost.load();
        return host ? host->apiLevel() : 0;
    });
}

glimt::bitmap::Canvas* CorePlayer::acquireScratchSurface(View& view, const foundation::SRECT& rect, uint32_t format)
{
    return m_scratchSurface->acquire(view, rect, format);
}

void CorePlayer::endScratchSurfaceUse() { m_scratchSurface->endUse(); }

void CorePlayer::releaseScratchSurface() { m_scratchSurface->releaseScratchSurface(); }

void CorePlayer::setComponentFactory(std::unique_ptr<ComponentFactory> factory)
{
    // Passing null restores the base factory, so users of the member need no null check.
    m_componentFactory = factory ? std::move(factory) : std::make_unique<ComponentFactory>();
}

void CorePlayer::setNetworkDetectorFactory(NetworkDetectorFactory factory)
{
    s_networkDetectorFactory = factory;
}

NetworkDetector* CorePlayer::getNetworkDetector()
{
    // Asked once: a factory that made nothing is not asked again.
    if (!m_networkDetectorAsked && m_mainPlayer == this && s_networkDetectorFactory) {
        // Set before the factory is called, so a call that comes back here from inside the factory
        // does not ask it again. While no factory is installed the flag stays false, and one
        // installed later is still asked; a worker's player gets null.
        m_networkDetectorAsked = true;
        m_networkDetector = s_networkDetectorFactory(*this);
        if (m_networkDetector)
            m_networkDetector->start();
    }
    return m_networkDetector.get();
}

void CorePlayer::setActivityCounts(int32_t video, int32_t audio)
{
    // Both counts change under one lock, so a reader that takes it does not see a new video count
    // beside an old audio count.
    std::lock_guard<std::mutex> guard(m_activityLock);
    m_videoActivityCount = video;
    m_audioActivityCount = audio;
}

void CorePlayer::memoryStatusChange(grumel::MemoryStatus, grumel::MemoryStatus newStatus)
{
    if (m_shutDown)
        return;
    // Only a flag is set here, because the heap calls this in the midst of its own work;
    // enterFramePhase does the flushing on a later tick.
    if (newStatus == grumel::MemoryStatus::None && m_playing && !m_paused)
        m_flushPending = true;
    if (newStatus == grumel::MemoryStatus::Abort) {
        m_globals.setOutOfMemory(true);
        // doFrame stops at its next check of this flag. The player itself is destroyed only when
        // shouldDestroy finds no entry left on the stack.
        m_terminating = true;
    }
}

// --- Statistics

std::string CorePlayer::movieShortName() const
{
    // "movies/intro.swf" gives "intro.swf", a URL without a slash is returned whole, and an empty
    // URL or one ending in a slash gives "Unknown".
    size_t slash = m_movieUrl.rfind('/');
    if (slash == std::string::npos)
        return m_movieUrl.empty() ? "Unknown" : m_movieUrl;
    std::string name = m_movieUrl.substr(slash + 1);
    return name.empty() ? "Unknown" : name;
}

bool CorePlayer::isWithinDomain(const std::string& url, const std::string& domain)
{
    // An empty domain would be a suffix of every host, so it matches nothing.
    if (domain.empty())
        return false;
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return false;
    std::string scheme = url.substr(0, schemeEnd);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https")
        return false;
    size_t hostStart = schemeEnd + 3;
    // The host ends at a port, path, query or fragment; without any of these it runs to the end of
    // the URL.
    size_t hostEnd = url.find_first_of(":/?#", hostStart);
    std::string host = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    // User information before an "@" is not the host.
    if (size_t at = host.rfind('@'); at != std::string::npos)
        host.erase(0, at + 1);
    // Only the host is put into lower case, so the domain has to be passed in lower case already.
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    // Also protects the subtraction below, which would wrap around for a host shorter than the
    // domain.
    if (host.size() < domain.size())
        return false;
    if (host.compare(host.size() - domain.size(), domain.size(), domain) != 0)
        return false;
    // "evilmaker.com" does not lie within "maker.com": the match starts at a label.
    return host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.';
}

std::string CorePlayer::statisticsLine() const
{
    int32_t time = m_tickTime - m_statistics.startTime;
    // Rounds to two decimals: 300 frames in 12345 ms are 24.3013, which becomes 24.3. Before any
    // time has passed the average is 0, which avoids a division by zero.
    double average = time > 0 ? std::floor((m_statistics.framesPlayed * 1000.0 / time + 0.005) * 100) / 100 : 0;
    char line[1024];
    // snprintf stops at the size of the buffer, so a very long movie URL is cut short and the line
    // still ends in a terminator.
    std::snprintf(line, sizeof line,
        "ver=%d,mode=%s,vm=%d,w=%d,h=%d,expfps=%f,avgfps=%f,time=%d,frames=%d,skips=%d,heap=%d,script=%d,render=%d,"
        "url=\"%s\"\r\n",
        m_contentVersion, "cpu", m_scriptCore ? 3 : 2, m_contentWidth, m_contentHeight, m_frameRate, average, time,
        m_statistics.framesPlayed, m_statistics.rendersSkipped, int32_t(m_statistics.peakHeapBytes >> 10),
        m_statistics.summedScriptMillis, m_statistics.summedRenderMillis, m_movieUrl.c_str());
    return line;
}

void CorePlayer::writeStats(int kind)
{
    m_platform.writeStatsLine(statisticsLine().c_str());
}

} // namespace player
