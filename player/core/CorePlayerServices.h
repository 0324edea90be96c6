#pragma once

#include "player/core/DoActionsManager.h"
#include "player/core/URLRequestQueue.h"
#include "player/core/PlayerURLStreamSource.h"
#include "player/services/Levels.h"
#include "player/services/LibraryCache.h"
#include "player/services/PlayerLifecycle.h"
#include "player/services/QueryString.h"
#include "player/services/SettingsManager.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace player {

class CorePlayer;
class PlayerAvmCore;

// The player events the platform reports, in the order of a listener's handlers.
enum class PlayerEvent { InBackground, InForeground, Offscreen, Onscreen, ForcedPause, ForcedResume, Pause, Resume };

// Told of the player's events: the tick, the platform's visibility events and click tags in
// movie parameters. The process globals' owner (the host) adds one to every player.
class PlayerEventListener {
public:
    virtual ~PlayerEventListener() = default;
    virtual void onTick(CorePlayer&) { }
    virtual void onPlayerEvent(CorePlayer&, PlayerEvent) { }
    virtual void onClickTag(CorePlayer&, const std::string& wholeText) { (void)wholeText; }
};

// An element of the native application's descriptor, as the display configuration reads it.
class DescriptorElement {
public:
    virtual ~DescriptorElement() = default;
    // The first child element with the name, or null.
    virtual const DescriptorElement* findChild(const std::string& name) const = 0;
    virtual std::string text() const = 0;
};

// What the cross-site storage decision reads of the current security context.
struct StorageContext {
    bool privileged { false };
    // The kind of the URL the content came from (2: a file URL, neturl::UrlKind::File).
    int urlResolutionKind { 0 };
    bool applicationSandbox { false };
    bool runtimePrivileges { false };
};

// The rules of local shared objects for content of other sites, in order: the context's
// privileges, the administrator's setting (1 allow, 2 deny), the user's setting; otherwise the
// platform decides.
bool allowsCrossSiteLocalStorage(
    const StorageContext& context, int administratorSetting, bool userAllows, const std::function<bool()>& platformDecides);

// A value on the legacy engine's operand stack as a broadcast hands it over.
struct LegacyValue {
    enum class Kind { Undefined, Null, Boolean, Number, String, ClipReference, Object };
    Kind kind { Kind::Undefined };
    double number { 0 };
    bool boolean { false };
    std::string text;
    // A clip reference that still resolves; an object the current context may access.
    bool resolves { true };
    bool accessible { true };
};

// What a legacy broadcast asks of the legacy script engine: its operand stack, the method call
// by name and the privilege of a listener.
class LegacyBroadcastEngine {
public:
    virtual ~LegacyBroadcastEngine() = default;
    // Whether the settings restrict privileged-only broadcasts to privileged listeners.
    virtual bool privilegedBroadcastsRestricted() const { return false; }
    virtual bool isPrivileged(uintptr_t listener) const = 0;
    virtual void push(const LegacyValue& value) = 0;
    // Calls the listener's method with count arguments from the stack; true when script ran.
    virtual bool callMethodByName(uintptr_t listener, const char* method, int32_t count) = 0;
    virtual void endScriptCall() { }
    // Pops the result; false when the stack is empty.
    virtual bool pop(LegacyValue* value) = 0;
};

// The player's services joined to the running player: pause, resume and the off-screen
// throttle with activity counting, the levels and the quit request, the movie parameters
// from query strings, the settings, the player events and the display configuration
// (render mode, depth and stencil, full screen, networking mode), and the legacy broadcast.
// One per player, made after it and installed with CorePlayer::setServices.
class CorePlayerServices final : public services::LifecycleHost,
                                 public services::LevelHost,
                                 public services::ParameterSink,
                                 public services::ClickTagListener,
                                 public services::LibraryCacheHost {
public:
    explicit CorePlayerServices(CorePlayer& player);
    ~CorePlayerServices() override;
    CorePlayerServices(const CorePlayerServices&) = delete;
    CorePlayerServices& operator=(const CorePlayerServices&) = delete;

    CorePlayer& player() const { return m_player; }

    // Pause for the background, resume, the off-screen throttle and media activity. The
    // player's paused flag follows, so ticks play no frames and input is refused while paused.
    void pauseForBackground();
    void resumeFromBackground();
    void enterThrottle();
    void leaveThrottle();
    void setVideoActive(bool active);
    void setAudioActive(bool active);
    services::PlayerLifecycle& lifecycle() { return m_lifecycle; }

    // Player events: forwarded in list order to every listener.
    void addEventListener(PlayerEventListener* listener);
    void removeEventListener(PlayerEventListener* listener);
    void dispatchPlayerEvent(PlayerEvent event);
    void notifyTick();

    // Movie parameters: the host's parameters and the root URL's query, decoded with the
    // movie's version; click tags are told to the listeners first.
    void setRootParameters(const std::string& hostParameters, const std::string& rootURL, int movieVersion,
        services::QueryTarget* legacyTarget = nullptr);
    const std::map<std::string, std::string>& movieParameters() const { return m_parameters; }

    // The URL step of a frame: queued script streams start and queued legacy requests are
    // processed (both dropped with flush, at shutdown). Requests wait for a host that serves them.
    URLStreamQueue& urlStreams() { return m_urlStreams; }
    // The host's opener of script streams (none: scripts cannot open streams).
    void setURLStreamOpener(URLStreamOpener* opener) { m_urlStreamSource.setOpener(opener); }
    // Opens a send-only stream for the request and queues it for the next URL step; false when
    // the host opens no streams.
    bool sendToURL(const URLSendRequest& request);
    // Opens a read stream for the request, to start at the next URL step unless deferred
    // (then the caller queues it itself); its operation's id, or -1 when the host opens no
    // streams. cancelStream stops one and silences its sink.
    int64_t openReadStream(const URLReadRequest& request, URLReadSink& sink, bool deferStart = false);
    void cancelStream(int64_t asyncId) { m_urlStreamSource.cancel(asyncId); }
    // The sink's answer to a redirect of a live stream; a stream gone meanwhile hears nothing.
    void resumeRedirect(int64_t asyncId, bool allowed);
    // Starts a stream opened with deferStart now, outside the frame's URL step.
    void startReadStream(int64_t asyncId);
    void setURLRequestHost(URLRequestHost* host);
    URLRequestQueue* urlRequests() { return m_urlRequests.get(); }
    void processURLQueues(bool flush);

    // The action thread, started with the services of a debugging player; threadless
    // (everything on the calling thread) otherwise.
    DoActionsManager& doActions() { return *m_doActions; }

    services::LevelList& levels() { return m_levels; }
    services::SettingsManager& settings() { return m_settings; }
    // The persistent library cache under the platform's cache folder, opened on first use
    // with its limits from the configuration and the settings.
    services::LibraryCache& libraryCache(const std::filesystem::path& platformCacheDir);

    // Display configuration. The main player reads the descriptor once; another player copies
    // the main player's current mode without keeping it.
    void setDescriptor(const DescriptorElement* root) { m_descriptor = root; }
    const DescriptorElement* descriptor() const { return m_descriptor; }
    uint32_t getRenderMode();
    void readDisplayConfig();
    bool renderModeKnown() const { return m_renderModeKnown; }
    bool wantsDepthAndStencil() const { return m_depthAndStencil; }
    // The 3D context's back-buffer check: with the compatibility flag and a wish from the
    // descriptor only a matching request passes.
    bool matchesDepthAndStencilSetting(bool requested, bool compatibilityFlag) const;
    static const DescriptorElement* findDescriptorElement(const DescriptorElement* element, const std::string& name);
    static bool isDescriptorTrue(const DescriptorElement* element);
    bool isFullScreen() const { return m_fullScreen || m_fullScreenInteractive; }
    bool fullScreenInteractiveAllowed() const { return m_fullScreenInteractive; }
    void setFullScreenFlags(bool fullScreen, bool interactive);
    void setNetworkingMode(uint32_t mode) { m_networkingMode = mode; }
    uint32_t networkingMode() const { return m_networkingMode; }
    // The profiler's redraw regions: shown or not, and their colour (alpha forced to 0xFF).
    void setRedrawRegions(bool on, uint32_t color)
    {
        m_showRedrawRegions = on;
        m_redrawRegionColor = color | 0xFF000000u;
    }
    bool showsRedrawRegions() const { return m_showRedrawRegions; }
    uint32_t redrawRegionColor() const { return m_redrawRegionColor; }
    // "all", "internal" or "none".
    const char* networkingModeName() const;
    // Local shared objects of other sites: the context's privileges, then the administrator's
    // setting (1 allow, 2 deny), then the user's "allowThirdPartyLSOAccess"; otherwise the
    // platform decides (allowsCrossSiteLocalStorage with the user's setting).
    bool allowCrossSiteLocalStorage(
        const StorageContext& context, int administratorSetting, const std::function<bool()>& platformDecides);

    // The legacy broadcast: calls the listener's "broadcastMessage" with the event name and
    // the arguments; true only when it answers the boolean true.
    static bool broadcastMessage(LegacyBroadcastEngine& engine, uintptr_t listener, const std::string& eventName,
        const std::vector<LegacyValue>& arguments, bool privilegedOnly);

    // services::LifecycleHost
    bool hasScriptCore() const override;
    void broadcastThrottle(const char* state, double frameRate) override;
    void stopFrameTimer() override;
    void startFrameTimer(int period, int tolerance) override;
    void resetFrameClock() override;
    void flushDisplay() override;
    void log(const std::string& line) override;
    std::string rootURL() const override;
    double rootFrameRate() const override;
    int32_t rootMillisecondsPerFrame() const override;
    void updateActivityLevel() override;
    // services::LevelHost
    void sendHostCommand(const char* command) override;
    // A command to the host with its argument ("VQCommand:showmenu" with "false").
    void sendHostCommand(const char* command, const char* argument);
    // services::ParameterSink
    void setParameter(const std::string& name, const std::string& value) override;
    // services::ClickTagListener
    void onClickTag(const std::string& wholeText) override;
    // services::LibraryCacheHost
    bool localFileReadDisabled() const override;
    int64_t assetCacheSizeMegabytes() const override;
    int64_t secureCrossDomainCacheSize() override;
    int64_t nowMilliseconds() const override;

    // The life-event lines (pause, resume), also written to the player's life-events log.
    const std::vector<std::string>& logLines() const { return m_logLines; }
    struct HostCommand {
        std::string command;
        std::string argument;
    };
    const std::vector<HostCommand>& hostCommands() const { return m_hostCommands; }

private:
    PlayerAvmCore* scriptCore() const;

    CorePlayer& m_player;
    services::PlayerLifecycle m_lifecycle;
    services::LevelList m_levels;
    services::SettingsManager m_settings;
    std::unique_ptr<services::LibraryCache> m_libraryCache;
    RegistryURLStreamSource m_urlStreamSource;
    URLStreamQueue m_urlStreams;
    std::unique_ptr<URLRequestQueue> m_urlRequests;
    std::unique_ptr<DoActionsHost> m_doActionsHost;
    std::unique_ptr<DoActionsManager> m_doActions;
    std::vector<PlayerEventListener*> m_listeners;
    std::map<std::string, std::string> m_parameters;
    const DescriptorElement* m_descriptor { nullptr };
    bool m_renderModeKnown { false };
    bool m_depthAndStencil { false };
    bool m_depthAndStencilSet { false };
    bool m_fullScreen { true };
    bool m_fullScreenInteractive { true };
    uint32_t m_networkingMode { 0 };
    bool m_showRedrawRegions { false };
    uint32_t m_redrawRegionColor { 0xFFFF0000u };
    std::vector<std::string> m_logLines;
    std::vector<HostCommand> m_hostCommands;
};

} // namespace player
