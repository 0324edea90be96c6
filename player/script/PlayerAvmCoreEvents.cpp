#include "player/script/PlayerAvmCore.h"
#include "player/script/LegacyLocalConnectionHost.h"
#include "player/script/LegacySharedObjectHost.h"
#include "player/script/LegacyNetConnectionHost.h"
#include "player/script/LegacyNetStreamMedia.h"
#include "player/script/LegacyURLTransport.h"
#include "player/script/LegacyXMLSocketTransport.h"
#include "player/library/filesystem/LegacyFileReferenceHost.h"
#include "net/url/security/SandboxChecks.h"

#include "player/library/display/ShaderJobObject.h"
#include "player/script/PlayerAllocationTracer.h"
#include "player/script/PlayerAvmCoreParts.h"

#include "player/library/display3D/Stage3DObject.h"
#include "player/library/media/CameraObject.h"
#include "player/library/media/MicrophoneObject.h"
#include "player/library/app/NativeWindowHost.h"
#include "player/library/sensors/SensorObjects.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/NetStreamObject.h"
#include "player/view/View.h"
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

// The player string "stageVideoAvailability", and the content versions from which its event
// carries a reason (20) and, above 25, the driver.
constexpr uint32_t kStageVideoAvailabilityType = 394;
constexpr int32_t kStageVideoReasonVersion = 20;
constexpr int32_t kStageVideoDriverVersion = 25;

} // namespace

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

void PlayerAvmCore::recordContextMenu(pondrak::ScriptObject* target, pondrak::ScriptObject* owner)
{
    auto replace = [](pondrak::ScriptObject*& held, pondrak::ScriptObject* value) {
        if (value)
            grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(value));
        if (held)
            grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(held));
        held = value;
    };
    replace(m_contextMenuTarget, target);
    replace(m_contextMenuOwner, owner);
}

void PlayerAvmCore::registerStage3D(pondrak::ScriptObject* stage3D)
{
    if (m_stage3D || !stage3D)
        return;
    m_stage3D = stage3D;
    grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(m_stage3D));
}

void PlayerAvmCore::serviceStage3D()
{
    if (!m_stage3D || m_player.isTerminating() || m_player.isDestroyed() || m_player.views().empty())
        return;
    View* view = m_player.views().front();
    if (!view->displayContext())
        return;
    static_cast<Stage3DObject*>(m_stage3D)->serviceStep(*view);
}

void PlayerAvmCore::renderContextRebuilding()
{
    if (!m_stage3D || m_player.isTerminating() || m_player.isDestroyed())
        return;
    static_cast<Stage3DObject*>(m_stage3D)->renderContextRebuilt();
}

void PlayerAvmCore::serviceNetStreams()
{
    if (m_player.isTerminating() || m_player.isDestroyed() || !m_toplevel)
        return;
    // The profiler times the connections' step and the streams' decoding and delivery.
    if (auto* connections = static_cast<NetConnectionClass*>(m_events->apiClass(api::display::ApiClass::NetConnection, m_toplevel))) {
        TelemetrySpan span(m_player.telemetry(), ".network");
        connections->serviceConnections();
    }
    // Remote shared objects send what changed after the frame's messages were applied.
    pondrak::playerlib::serviceSharedObjects(this);
    if (auto* streams = static_cast<NetStreamClass*>(m_events->apiClass(api::display::ApiClass::NetStream, m_toplevel))) {
        TelemetrySpan span(m_player.telemetry(), ".network.receive.media");
        streams->serviceStreams();
    }
    // The Videos of placed embedded streams hear how the pictures drawn since the last step are rendered.
    if (m_timelineObjects)
        m_timelineObjects->deliverVideoRenderStates();
}

void PlayerAvmCore::serviceCameras()
{
    if (m_player.isTerminating() || m_player.isDestroyed() || !m_toplevel)
        return;
    if (auto* cameras = static_cast<CameraClass*>(m_events->apiClass(api::display::ApiClass::Camera, m_toplevel)))
        cameras->serviceCameras();
}

void PlayerAvmCore::serviceMicrophones()
{
    if (m_player.isTerminating() || m_player.isDestroyed() || !m_toplevel)
        return;
    if (auto* microphones = static_cast<MicrophoneClass*>(m_events->apiClass(api::display::ApiClass::Microphone, m_toplevel)))
        microphones->serviceMicrophones();
}

void PlayerAvmCore::serviceSensors()
{
    if (m_player.isTerminating() || m_player.isDestroyed() || !m_toplevel)
        return;
    int32_t now = m_player.getTimer();
    for (api::display::ApiClass kind :
        { api::display::ApiClass::Accelerometer, api::display::ApiClass::Geolocation, api::display::ApiClass::DeviceRotation }) {
        if (auto* sensors = static_cast<SensorClass*>(m_events->apiClass(kind, m_toplevel)))
            sensors->serviceSensors(now);
    }
}

std::unique_ptr<legacy::LocalConnectionHost> PlayerAvmCore::makeLegacyLocalConnectionHost(const movie::ScriptPlayer& root)
{
    SecurityContext* context = securityContextOf(root);
    if (!context)
        return nullptr;
    return std::make_unique<LegacyLocalConnectionHost>(*context);
}

std::unique_ptr<LegacySharedObjectHost> PlayerAvmCore::makeLegacySharedObjectHost(const movie::ScriptPlayer& root)
{
    SecurityContext* context = securityContextOf(root);
    if (!context)
        return nullptr;
    storage::SharedObjectContext store;
    std::string vendorDomain;
    pondrak::playerlib::sharedObjectStoreContext(*this, *context, store, vendorDomain);
    PlayerAvmCore* core = this;
    auto mayStoreLocally = [core, context] { return core->corePlayer().isLocalStorageAllowed(*context); };
    return std::make_unique<LegacySharedObjectHost>(
        std::move(store), std::move(vendorDomain), neturl::isNetworkingDisabled(*context), std::move(mayStoreLocally));
}

std::unique_ptr<legacy::NetConnectionHost> PlayerAvmCore::makeLegacyNetConnectionHost(const movie::ScriptPlayer& root)
{
    SecurityContext* context = securityContextOf(root);
    if (!context)
        return nullptr;
    return std::make_unique<LegacyNetConnectionHost>(*this, *context);
}

std::unique_ptr<legacy::URLLoadTransport> PlayerAvmCore::makeLegacyURLTransport(const movie::ScriptPlayer& root)
{
    SecurityContext* context = securityContextOf(root);
    if (!context)
        return nullptr;
    return std::make_unique<LegacyURLTransport>(*this, *context);
}

std::unique_ptr<legacy::FileReferenceHost> PlayerAvmCore::makeLegacyFileReferenceHost(const movie::ScriptPlayer& root)
{
    SecurityContext* context = securityContextOf(root);
    if (!context)
        return nullptr;
    return std::make_unique<LegacyFileReferenceHost>(*this, *context);
}

std::unique_ptr<legacy::NetStreamMediaHost> PlayerAvmCore::makeLegacyNetStreamMedia(const movie::ScriptPlayer& root)
{
    SecurityContext* context = securityContextOf(root);
    if (!context)
        return nullptr;
    return std::make_unique<LegacyNetStreamMedia>(*this, *context);
}

std::unique_ptr<legacy::XMLSocketTransport> PlayerAvmCore::makeLegacyXMLSocketTransport(const movie::ScriptPlayer& root)
{
    SecurityContext* context = securityContextOf(root);
    if (!context)
        return nullptr;
    return std::make_unique<LegacyXMLSocketTransport>(*this, *context);
}

void PlayerAvmCore::stopMicrophones()
{
    if (auto* microphones = static_cast<MicrophoneClass*>(m_events->apiClass(api::display::ApiClass::Microphone, m_toplevel)))
        microphones->releaseAll();
}

void PlayerAvmCore::stopNetStreams()
{
    if (auto* streams = static_cast<NetStreamClass*>(m_events->apiClass(api::display::ApiClass::NetStream, m_toplevel)))
        streams->stopAll();
}

ShaderJobQueue& PlayerAvmCore::shaderJobs()
{
    if (!m_shaderJobs)
        m_shaderJobs = std::make_unique<ShaderJobQueue>(*this);
    return *m_shaderJobs;
}

void PlayerAvmCore::serviceShaderJobs()
{
    if (!m_shaderJobs || m_player.isTerminating())
        return;
    // Completion fills script objects and dispatches events: a script entry of its own.
    runNative([this] { m_shaderJobs->poll(); });
}

void PlayerAvmCore::detachTelemetry()
{
    if (PlayerTelemetry* telemetry = m_player.telemetry(); telemetry && m_telemetryAttached) {
        setRenderTelemetry(nullptr);
        if (m_allocationTracer)
            telemetry->setAllocationTracer(nullptr);
        telemetry->detachCore();
    }
    m_allocationTracer.reset();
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

// Not while a stack overflow unwinds: the text is built in the little stack left for the throw.
bool PlayerAvmCore::recordsThrownValues() const
{
    PlayerTelemetry* telemetry = m_player.telemetry();
    return telemetry && telemetry->isActive() && m_overflowCount == 0;
}

void PlayerAvmCore::recordThrownValue(const char* text)
{
    if (PlayerTelemetry* telemetry = m_player.telemetry())
        telemetry->writeTextMetric(".as.exception", text);
}

void PlayerAvmCore::recordDomainMemoryWindow(uint32_t kibibytes)
{
    PlayerTelemetry* telemetry = m_player.telemetry();
    if (telemetry && telemetry->isActive())
        telemetry->writeUintMetric(".mem.bytearray.morvani", kibibytes);
}

bool PlayerAvmCore::openTelemetrySpan(uint64_t& start)
{
    return m_player.openTelemetrySpan(start);
}

void PlayerAvmCore::closeTelemetrySpan(const char* name, uint64_t start, pondrak::String* text)
{
    PlayerTelemetry* telemetry = m_player.telemetry();
    if (telemetry && text)
        telemetry->closeSpanWithText(name, start, utf8(text));
    else
        m_player.closeTelemetrySpan(name, start, nullptr);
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
    TelemetrySpan span(m_player.telemetry(), ".player.enterframe");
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
    if (auto* sensor = dynamic_cast<SensorObject*>(dispatcher))
        sensor->listenerAdded(type);
    app::windowListenersChanged(*this, dispatcher, type);
}

void PlayerAvmCore::listenerRemoved(pondrak::ScriptObject* dispatcher, pondrak::String* type)
{
    if (auto* sensor = dynamic_cast<SensorObject*>(dispatcher))
        sensor->listenerRemoved(type);
    app::windowListenersChanged(*this, dispatcher, type);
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
            pondrak::setPrivateField(event, "reason", internConstantStringLatin1(reason)->toAtom());
        if (version > kStageVideoDriverVersion)
            pondrak::setPrivateField(event, "driverInfo", internConstantStringLatin1(report.driver)->toAtom());
        m_events->dispatchEvent(stage, event);
    });
}

void PlayerAvmCore::dispatchRender()
{
    if (!m_events->takeRenderRequest())
        return;
    TelemetrySpan span(m_player.telemetry(), ".player.render");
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
    {
        TelemetrySpan span(m_player.telemetry(), ".player.framelabel");
        broadcastFrameLabel();
    }
    runEnteredFrameScripts();
    {
        TelemetrySpan span(m_player.telemetry(), ".player.exitframe");
        broadcast(23);
    }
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
