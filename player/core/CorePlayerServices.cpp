/*
 * Connects one player to the services that hang off it, mostly by forwarding in both directions.
 * Platform calls go through the player's entry bracket into the lifecycle object, which calls back
 * here as its host to stop or restart timers, tell scripts and log. Once a frame's URL step runs,
 * queued policy files, script streams and legacy requests are started in that order. Settings, the
 * descriptor and the process configuration are turned into answers about render mode, cache limits
 * and cross-site storage. The listener list, parameters and queues belong to this object, while
 * the player, the listeners and the descriptor are borrowed and have to outlive their use here.
 */
#include "player/core/CorePlayerServices.h"
#include "player/core/PlayerTelemetry.h"

#include "foundation/log/PlayerLog.h"
#include "gc/GC.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/core/PlayerPlatform.h"
#include "net/url/security/SecurityContext.h"
#include "player/security/PolicyFileLoads.h"
#include "player/view/View.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace player {

// Defined here rather than beside the frame clock: only the services restart the timer with
// a period of their own.
bool CorePlayer::startFrameTimer(int32_t periodMillis, int32_t tolerance)
{
    // A refused timer leaves the count untouched, so the count covers successful starts only.
    if (!m_platform.startTimer(periodMillis, tolerance))
        return false;
    ++m_platformTimerCount;
    return true;
}

namespace {

// The player strings of the throttle states.
constexpr uint32_t kThrottleString = 502;
constexpr uint32_t kPauseString = 503;
constexpr uint32_t kResumeString = 504;

// The action thread's view of the player: its entry bracket, its destruction and the
// collector's rooted waits.
class PlayerDoActionsHost final : public DoActionsHost {
public:
    explicit PlayerDoActionsHost(CorePlayer& player)
        : m_player(player)
    {
    }
    bool shouldDestroy() override { return m_player.shouldDestroy(); }
    void destroySafely() override { m_player.destroySafely(); }
    bool enter(const std::function<void()>& body) override { return m_player.enter(body); }
    void waitRooted(const std::function<void()>& wait) override
    {
        // The collector's call takes a plain function pointer and a void pointer, so the wait
        // travels by address and the captureless lambda casts it back. The const_cast only
        // satisfies the void pointer: the lambda restores const before calling. Without a
        // collector there is nothing to root and the wait runs directly.
        grumel::GC* gc = m_player.gc();
        if (!gc)
            return wait();
        gc->callWithStackRooted([](void* data) { (*static_cast<const std::function<void()>*>(data))(); },
            const_cast<std::function<void()>*>(&wait));
    }

private:
    CorePlayer& m_player;
};

} // namespace

// Members are built in the order the header declares them, and this list relies on it: the stream
// queue takes the stream source, and the action manager dereferences its host, so both sources
// must come first. The lifecycle and the levels receive this object while later members are still
// unbuilt.
CorePlayerServices::CorePlayerServices(CorePlayer& player)
    : m_player(player)
    , m_lifecycle(*this, player.timerPeriod())
    , m_levels(*this)
    , m_urlStreamSource(player, player.globals().asyncManager())
    , m_urlStreams(m_urlStreamSource)
    , m_doActionsHost(std::make_unique<PlayerDoActionsHost>(player))
    , m_doActions(std::make_unique<DoActionsManager>(*m_doActionsHost))
{
    // The process's life-event listener hears every player's life events.
    if (PlayerEventListener* lifeEvents = player.globals().lifeEventListener())
        addEventListener(lifeEvents);
    // A runtime launched for debugging runs the queued actions on their own thread from the
    // start, so that the main thread can serve the debugger while a script stops; any other
    // player never starts it.
    if (player.globals().isDebuggingPlayer())
        m_doActions->start();
}

// The liveness check uses only the player's address and has to come first, because the second test
// already calls into the player. Comparing with this object keeps a different set of services
// installed on the player from being cleared.
CorePlayerServices::~CorePlayerServices()
{
    // A player that went first (it may destroy itself) is not touched.
    if (CTGlobals::isPlayerInstanceAlive(&m_player) && m_player.services() == this)
        m_player.setServices(nullptr);
}

// Null both when the player has no script core and when its core is of another type, so callers
// test the result before using it.
PlayerAvmCore* CorePlayerServices::scriptCore() const
{
    return dynamic_cast<PlayerAvmCore*>(m_player.scriptCore());
}

// --- Pause, resume and throttle
//
// These are platform entries: each runs inside the player's entry bracket, so that the
// events they send scripts run on the player's core.

void CorePlayerServices::pauseForBackground()
{
    m_lifecycle.setTimerRunning(true);
    // A flush the player still owes is handed to the lifecycle before the pause starts, so that
    // the pause can take it into account.
    if (m_player.isFlushPending())
        m_lifecycle.setFlushPending();
    m_player.enter([this] {
        m_lifecycle.pauseForBackground();
        m_player.pauseNetStreams(false);
    });
    // Set after the bracket has closed: the events sent by the pause go out before this call marks
    // the player paused. Resuming mirrors this, clearing the flag first and then entering.
    m_player.setPaused(true);
}

void CorePlayerServices::resumeFromBackground()
{
    // A resume without a preceding pause changes nothing, neither the flag nor the streams.
    if (!m_lifecycle.paused())
        return;
    // The frame clock restarts only once the player plays again.
    m_player.setPaused(false);
    m_player.enter([this] {
        // The reverse of the pausing order: there the lifecycle went first and the streams second,
        // here the streams come before the lifecycle.
        m_player.pauseNetStreams(true);
        m_lifecycle.resumeFromBackground();
    });
}

void CorePlayerServices::flushDisplay()
{
    m_player.flushDisplay();
}

void CorePlayerServices::enterThrottle()
{
    // The lifecycle got its period when the services were made. The player's period may have
    // changed since, so it is refreshed before the throttle uses it.
    m_lifecycle.setTimerPeriod(m_player.timerPeriod());
    m_player.enter([this] { m_lifecycle.enterThrottle(); });
}

void CorePlayerServices::leaveThrottle()
{
    m_lifecycle.setTimerPeriod(m_player.timerPeriod());
    m_player.enter([this] { m_lifecycle.leaveThrottle(); });
}

void CorePlayerServices::setVideoActive(bool active)
{
    m_lifecycle.setVideoActive(active);
}

void CorePlayerServices::setAudioActive(bool active)
{
    // Activating or deactivating audio may enter or leave the throttle, which tells scripts.
    m_player.enter([this, active] { m_lifecycle.setAudioActive(active); });
}

bool CorePlayerServices::hasScriptCore() const
{
    return scriptCore() != nullptr;
}

void CorePlayerServices::broadcastThrottle(const char* state, double frameRate)
{
    PlayerAvmCore* core = scriptCore();
    if (!core)
        return;
    // Any state other than "pause" and "resume" falls through to the throttle string. The state
    // must not be null, since strcmp reads it.
    uint32_t index = std::strcmp(state, "pause") == 0 ? kPauseString
        : std::strcmp(state, "resume") == 0           ? kResumeString
                                                      : kThrottleString;
    core->broadcastThrottle(index, frameRate);
}

void CorePlayerServices::stopFrameTimer()
{
    m_player.stopFrameTimerOnce();
}

void CorePlayerServices::startFrameTimer(int period, int tolerance)
{
    m_player.startFrameTimer(period, tolerance);
}

void CorePlayerServices::resetFrameClock()
{
    m_player.resetFrameClock();
}

void CorePlayerServices::log(const std::string& line)
{
    m_logLines.push_back(line);
    // The line goes in as an argument, not as the format, so a percent sign in a URL is printed as
    // it is.
    foundation::playerLog(foundation::kPlayerLogLifeEvents, "%s", line.c_str());
}

std::string CorePlayerServices::rootURL() const
{
    return m_player.movieUrl();
}

double CorePlayerServices::rootFrameRate() const
{
    return m_player.frameRate();
}

int32_t CorePlayerServices::rootMillisecondsPerFrame() const
{
    // A fractional duration is cut toward zero: 41.67 would give 41.
    return int32_t(m_player.msPerFrame());
}

void CorePlayerServices::updateActivityLevel()
{
    m_player.setActivityCounts(m_lifecycle.videoActivity(), m_lifecycle.audioActivity());
    m_player.globals().updateActivityLevel();
}

// --- Player events

void CorePlayerServices::addEventListener(PlayerEventListener* listener)
{
    // Null and repeated listeners are ignored, so a listener added twice is still told once per
    // event and keeps its first place in the order.
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CorePlayerServices::removeEventListener(PlayerEventListener* listener)
{
    std::erase(m_listeners, listener);
}

void CorePlayerServices::dispatchPlayerEvent(PlayerEvent event)
{
    // A listener may remove itself: the list is copied first.
    std::vector<PlayerEventListener*> listeners = m_listeners;
    // The copy also fixes who is told in this round: a listener removed by an earlier one is still
    // called, so it must stay alive until the loop ends. One added meanwhile waits for the next
    // event.
    for (PlayerEventListener* listener : listeners)
        listener->onPlayerEvent(m_player, event);
}

void CorePlayerServices::notifyTick()
{
    std::vector<PlayerEventListener*> listeners = m_listeners;
    for (PlayerEventListener* listener : listeners)
        listener->onTick(m_player);
}

// --- Movie parameters

void CorePlayerServices::setRootParameters(const std::string& hostParameters, const std::string& rootURL,
    int movieVersion, services::QueryTarget* legacyTarget)
{
    // Without a legacy clip the pairs still reach the parameters.
    struct NoTarget final : services::QueryTarget {
        void setStringVariable(const std::string&, const std::string&) override { }
    } noTarget;
    // The parser is given a target in either case; the empty one swallows the variables while this
    // object, passed as the sink, collects the parameters.
    services::QueryTarget* target = legacyTarget ? legacyTarget : &noTarget;
    services::QueryOptions options;
    options.version = movieVersion;
    std::vector<services::ClickTagListener*> clickTags { this };
    // The host's pairs are parsed before the URL's, and storing a name overwrites its earlier
    // value. With "a=1" from the host and "?a=2" in the URL, a ends as 2. Parameters from an
    // earlier call are not cleared.
    services::parseQueryString(target, hostParameters, options, this, clickTags);
    size_t question = rootURL.find('?');
    if (question == std::string::npos)
        return;
    // Set only after the host's string was parsed, so it applies to the URL alone. For
    // "m.swf?a=1#top" the parser receives "a=1#top" and has to end before the fragment.
    options.stopAtHash = true;
    services::parseQueryString(target, rootURL.substr(question + 1), options, this, clickTags);
}

void CorePlayerServices::setParameter(const std::string& name, const std::string& value)
{
    m_parameters[name] = value;
}

void CorePlayerServices::onClickTag(const std::string& wholeText)
{
    std::vector<PlayerEventListener*> listeners = m_listeners;
    for (PlayerEventListener* listener : listeners)
        listener->onClickTag(m_player, wholeText);
}

void CorePlayerServices::sendHostCommand(const char* command)
{
    sendHostCommand(command, "");
}

void CorePlayerServices::sendHostCommand(const char* command, const char* argument)
{
    // Null becomes an empty string here because a std::string must not be built from a null
    // pointer.
    m_hostCommands.push_back({ command ? command : "", argument ? argument : "" });
}

// --- URL requests and streams

void CorePlayerServices::setURLRequestHost(URLRequestHost* host)
{
    // Requests still queued for the host before go without loading.
    if (m_urlRequests)
        m_urlRequests->process(true);
    // A null host leaves no queue at all, and the URL step then skips the legacy requests.
    m_urlRequests = host ? std::make_unique<URLRequestQueue>(*host) : nullptr;
}

bool CorePlayerServices::sendToURL(const URLSendRequest& request)
{
    // A negative id means that no stream was opened, so nothing is queued. Opening only registers
    // the stream; loading begins when the queue is processed.
    int64_t id = m_urlStreamSource.openSendOnly(request);
    if (id < 0)
        return false;
    m_urlStreams.enqueue(id);
    return true;
}

int64_t CorePlayerServices::openReadStream(const URLReadRequest& request, URLReadSink& sink, bool deferStart)
{
    int64_t id = m_urlStreamSource.openRead(request, sink);
    if (id >= 0 && !deferStart)
        m_urlStreams.enqueue(id);
    return id;
}

void CorePlayerServices::resumeRedirect(int64_t asyncId, bool allowed)
{
    if (StartableURLStream* stream = m_urlStreamSource.findStream(asyncId))
        stream->resumeRedirect(allowed);
}

void CorePlayerServices::startReadStream(int64_t asyncId)
{
    if (StartableURLStream* stream = m_urlStreamSource.findStream(asyncId))
        stream->start();
}

void CorePlayerServices::processURLQueues(bool flush)
{
    // Policy files asked for during the frame start first: the loads waiting on them follow.
    if (PlayerAvmCore* core = scriptCore()) {
        // When flushing, the policy files are passed over, since no new load should start while
        // the queues are being dropped.
        if (PolicyFileLoads* policyFiles = flush ? nullptr : core->policyFiles())
            policyFiles->onFrame();
    }
    {
        // The block bounds the span's life, so the time of the stream queue is kept apart from
        // that of the legacy requests below.
        TelemetrySpan span(m_player.telemetry(), ".network.processurls");
        m_urlStreams.process(flush);
    }
    if (m_urlRequests) {
        TelemetrySpan span(m_player.telemetry(), ".network.dourlrequests");
        m_urlRequests->process(flush);
    }
}

// --- The library cache

services::LibraryCache& CorePlayerServices::libraryCache(const std::filesystem::path& platformCacheDir)
{
    // Only the first call's folder counts: later calls return the same cache, whatever path they
    // pass.
    if (!m_libraryCache)
        m_libraryCache = std::make_unique<services::LibraryCache>(*this, platformCacheDir, "AssetCache");
    return *m_libraryCache;
}

bool CorePlayerServices::localFileReadDisabled() const
{
    return m_player.globals().configuration().localFileReadDisable;
}

int64_t CorePlayerServices::assetCacheSizeMegabytes() const
{
    const Configuration& configuration = m_player.globals().configuration();
    // -1 stands for "not given", which keeps a configured size of 0 distinct from a missing one.
    return configuration.assetCacheSizeGiven ? configuration.assetCacheSize : -1;
}

int64_t CorePlayerServices::secureCrossDomainCacheSize()
{
    services::SettingValue value = m_settings.get(nullptr, "secureCrossDomainCacheSize");
    // An undefined setting is tested before the conversion, so that it is reported as -1 and not
    // as some converted number.
    return value.isUndefined() ? -1 : services::settingToInt(value);
}

int64_t CorePlayerServices::nowMilliseconds() const
{
    using namespace std::chrono;
    // This is wall-clock time since the system clock's epoch. It can jump when the system time is
    // changed, so differences between two readings may even be negative.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// --- Display configuration

uint32_t CorePlayerServices::getRenderMode()
{
    if (m_renderModeKnown)
        return m_player.getRenderMode();
    // A player that has not read a descriptor asks the main player on each call and so follows its
    // later changes. Only the main player, or one without a main player, goes on to read the
    // descriptor itself.
    CorePlayer* main = m_player.mainPlayer();
    if (main && main != &m_player)
        return main->getRenderMode();
    readDisplayConfig();
    return m_player.getRenderMode();
}

const DescriptorElement* CorePlayerServices::findDescriptorElement(
    const DescriptorElement* element, const std::string& name)
{
    // Accepting null lets lookups be chained: without an "initialWindow" the search for
    // "renderMode" simply gives null too.
    return element ? element->findChild(name) : nullptr;
}

bool CorePlayerServices::isDescriptorTrue(const DescriptorElement* element)
{
    // Letter case is ignored but spaces are not trimmed: "TRUE" counts as true, " true" does not.
    // A missing element counts as false.
    return element && strcasecmp(element->text().c_str(), "true") == 0;
}

void CorePlayerServices::readDisplayConfig()
{
    // Returning before the known flag is set means a descriptor supplied later is still read at
    // the next request.
    if (!m_descriptor)
        return;
    const DescriptorElement* window = findDescriptorElement(m_descriptor, "initialWindow");
    if (const DescriptorElement* mode = findDescriptorElement(window, "renderMode")) {
        // The names compare exactly: "GPU" is not a render mode.
        static const char* const names[] = { "auto", "cpu", "gpu", "direct" };
        std::string text = mode->text();
        for (uint32_t i = 0; i < 4; ++i) {
            if (text != names[i])
                continue;
            // The position in the list is the mode number, so "gpu" sets 2. A name that matches
            // none leaves the player's mode as it was.
            m_player.setRenderMode(i);
            // The depth and stencil wish is read for the direct mode alone. A missing element is
            // then recorded as a wish for false, which differs from no wish at all.
            if (i == RenderDirect) {
                m_depthAndStencil = isDescriptorTrue(findDescriptorElement(window, "depthAndStencil"));
                m_depthAndStencilSet = true;
            }
        }
    }
    // Reached even when the descriptor names no mode or an unknown one, so the descriptor is not
    // searched again on each request.
    m_renderModeKnown = true;
}

bool CorePlayerServices::matchesDepthAndStencilSetting(bool requested, bool compatibilityFlag) const
{
    if (!compatibilityFlag || !m_depthAndStencilSet)
        return true;
    // With the flag set and a recorded wish of false, a request for true fails and a request for
    // false passes.
    return requested == m_depthAndStencil;
}

void CorePlayerServices::setFullScreenFlags(bool fullScreen, bool interactive)
{
    m_fullScreen = fullScreen;
    m_fullScreenInteractive = interactive;
}

const char* CorePlayerServices::networkingModeName() const
{
    static const char* const names[] = { "all", "internal", "none" };
    // A number outside the list is named like mode 0: 1 gives "internal", 7 gives "all".
    return m_networkingMode < 3 ? names[m_networkingMode] : names[0];
}

bool allowsCrossSiteLocalStorage(
    const StorageContext& context, int administratorSetting, bool userAllows, const std::function<bool()>& platformDecides)
{
    if (context.privileged || context.urlResolutionKind == 2)
        return true;
    if (context.applicationSandbox || context.runtimePrivileges)
        return true;
    if (administratorSetting == 1)
        return true;
    // With the administrator's setting at 2 the user's consent is skipped, but the platform is
    // still asked below. With 2 and a consenting user, the result is therefore the platform's
    // answer, or false when no callback was given.
    if (administratorSetting != 2 && userAllows)
        return true;
    return platformDecides ? platformDecides() : false;
}

bool CorePlayerServices::allowCrossSiteLocalStorage(
    const StorageContext& context, int administratorSetting, const std::function<bool()>& platformDecides)
{
    return allowsCrossSiteLocalStorage(context, administratorSetting, m_settings.getBool("allowThirdPartyLSOAccess"), platformDecides);
}

bool CorePlayer::isLocalStorageAllowed(const SecurityContext& context) const
{
    StorageContext storage;
    const SecurityDomain& domain = context.securityDomain();
    storage.privileged = context.isSystemContext() || domain.isPrivileged();
    // The kind is passed as a plain number because the decision compares it with 2.
    storage.urlResolutionKind = int(context.getActualUrlResolution().kind);
    storage.applicationSandbox = domain.isApplicationSandbox();
    storage.runtimePrivileges = domain.hasRuntimePrivileges();
    int administratorSetting = m_globals.configuration().thirdPartyStorage;
    // Passed as a callback so that the platform is asked only when no earlier rule has settled the
    // matter.
    auto platformDecides = [this] { return m_platform.allowsCrossSiteLocalStorage(); };
    if (m_services)
        return m_services->allowCrossSiteLocalStorage(storage, administratorSetting, platformDecides);
    // A player without its services has the user's settings as they are by default.
    return allowsCrossSiteLocalStorage(storage, administratorSetting, services::SettingsManager().getBool("allowThirdPartyLSOAccess"), platformDecides);
}

// --- Legacy broadcast

bool CorePlayerServices::broadcastMessage(LegacyBroadcastEngine& engine, uintptr_t listener,
    const std::string& eventName, const std::vector<LegacyValue>& arguments, bool privilegedOnly)
{
    // Refused before anything is pushed, so the operand stack stays as the caller left it.
    if (privilegedOnly && engine.privilegedBroadcastsRestricted() && !engine.isPrivileged(listener))
        return false;
    // The arguments go on the stack last first; what the caller may no longer reach goes as null.
    for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) {
        bool unreachable = (argument->kind == LegacyValue::Kind::ClipReference && !argument->resolves)
            || (argument->kind == LegacyValue::Kind::Object && !argument->accessible);
        if (unreachable) {
            // A fresh null replaces the value rather than the argument being dropped, so the count
            // and the positions of the others still hold.
            LegacyValue null;
            null.kind = LegacyValue::Kind::Null;
            engine.push(null);
        } else {
            engine.push(*argument);
        }
    }
    // The event name goes on last and so lies on top as the first argument. For arguments a and b
    // the pushes are b, a, name, and the call is made with a count of 3.
    LegacyValue name;
    name.kind = LegacyValue::Kind::String;
    name.text = eventName;
    engine.push(name);
    // The call is ended only if script ran, but the result is popped in both cases.
    if (engine.callMethodByName(listener, "broadcastMessage", int32_t(arguments.size()) + 1))
        engine.endScriptCall();
    LegacyValue result;
    if (!engine.pop(&result))
        return false;
    // No conversion takes place: a listener that answers the number 1 or the string "true" counts
    // as false.
    return result.kind == LegacyValue::Kind::Boolean && result.boolean;
}

} // namespace player
