#pragma once

#include "host_ios/audio/CTAudioQueueOutput.h"
#include "host_ios/runtime/BrowserNavigation.h"
#include "host_ios/runtime/CTPlayerTimerGlue.h"
#include "host_ios/runtime/HostPlatform.h"
#include "host_ios/runtime/PlayerURLStreams.h"
#include "movie/PlayerInterfaces.h"
#include "player/globals/CTGlobals.h"

#include <memory>

namespace grumel {
class GC;
}

namespace glimt::render {
struct GPUSurfaceDescription;
}

namespace player {
class CorePlayer;
class CorePlayerServices;
class PlayerMovieDebugSink;
class PlayerAvmCore;
class ViewClient;
}

namespace movie {
class DisplayPlayer;
}

namespace hostios {
class CTSoundMix;
}

namespace runtime {

class PlayerStageView;

// The process's one platform-player holder: the globals every player of the process shares,
// the player itself (on the runtime's collector), its platform, run loop and timer glue, the
// display list its movies place into, and the context the movies reach them through.
class ZKTPlayer {
public:
    // The holder, made on the first call with the runtime's collector; the debugger flag
    // makes the globals those of a debugging player. Call inside an entry bracket.
    static ZKTPlayer* instance(bool debugger, grumel::GC* gc);
    // The holder when it exists, else null.
    static ZKTPlayer* existing();
    // Where the process mixer plays: the system's output device unless a factory is set
    // before the mixer is made (the launcher writing the sound to a file sets one).
    static void setAudioQueueFactory(hostios::CTAudioQueueOutput::QueueFactory factory);
    virtual ~ZKTPlayer();
    ZKTPlayer(const ZKTPlayer&) = delete;
    ZKTPlayer& operator=(const ZKTPlayer&) = delete;

    // Null when the heap refused the player, and after shutdownPlayer.
    virtual player::CorePlayer* player() const { return m_player; }
    virtual player::CTGlobals& globals() { return m_globals; }
    // Kills the timers and destroys the player with its script core; the holder stays.
    virtual void shutdownPlayer();

    // The player's services, with the host's streams installed as its stream opener, so that
    // scripts load files, "app:" and http URLs. Null without a player.
    player::CorePlayerServices* services() const { return m_services.get(); }
    PlayerURLStreams& urlStreams() { return m_urlStreams; }

    grumel::GC* gc() const { return m_gc; }
    HostPlatform& platform() { return m_platform; }
    HeadlessRunLoop& runLoop() { return m_runLoop; }
    CTPlayerTimerGlue* timerGlue() const { return m_glue.get(); }
    movie::PlayerContext& movieContext() { return m_context; }
    movie::DisplayPlayer* display() const { return m_display.get(); }
    // The player's view of the host's stage view, with input into the script core; replaces
    // any earlier one. Null without a player. The view goes before the player does.
    PlayerStageView* attachStageView(player::PlayerAvmCore& scripts, std::unique_ptr<player::ViewClient> client);
    PlayerStageView* stageView() const { return m_stageView.get(); }
    void detachStageView();
    // The surface the GPU renderer presents into, as the stage view's View describes it
    // (View::describeGPUSurface); false without a stage view or with the view's null client.
    bool describeGPUSurface(glimt::render::GPUSurfaceDescription& out) const;

private:
    ZKTPlayer(bool debugger, grumel::GC* gc);

    // The tick's side of the sound output: its wall-clock fallback runs when no device played.
    class SoundTickHooks final : public TickHooks {
    public:
        explicit SoundTickHooks(ZKTPlayer& holder)
            : m_holder(holder)
        {
        }
        bool soundOutputFailed() override;
        void pumpSoundOutput() override;

    private:
        hostios::CTSoundMix* soundMix() const;
        ZKTPlayer& m_holder;
    };

    grumel::GC* m_gc;
    player::CTGlobals m_globals;
    SoundTickHooks m_tickHooks { *this };
    HostPlatform m_platform;
    HeadlessRunLoop m_runLoop;
    player::CorePlayer* m_player { nullptr };
    PlayerURLStreams m_urlStreams;
    // navigateToURL's pages and mail links go to the desktop's opener.
    BrowserNavigation m_browser;
    std::unique_ptr<player::CorePlayerServices> m_services;
    std::unique_ptr<player::PlayerMovieDebugSink> m_debugSink;
    std::unique_ptr<CTPlayerTimerGlue> m_glue;
    movie::PlayerContext m_context {};
    std::unique_ptr<movie::DisplayPlayer> m_display;
    std::unique_ptr<PlayerStageView> m_stageView;
};

} // namespace runtime
