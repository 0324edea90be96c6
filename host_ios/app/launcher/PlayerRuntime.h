#pragma once

#include "host_ios/app/launcher/HeadlessRuntime.h"
#include "host_ios/app/launcher/ScriptSandboxChecker.h"
#include "host_ios/runtime/MoviePlayback.h"
#include "host_ios/runtime/QORRuntime.h"
#include "player/extensions/NativeExtensions.h"
#include "player/library/app/NativeApplicationHost.h"

#include <chrono>
#include <functional>
#include <memory>

namespace player {
class ViewClient;
}
namespace runtime {
class PlayerStageView;
}

// The launcher's runtime: the runtime host and its player behind the application host's face.
// The content start launches the runtime in the application directory, admits the root movie
// at the descriptor's maximum version and namespace level, and loads it into the real player;
// the launcher then ticks it one frame interval at a time, headless, and a FramePresenter draws
// each frame. The identity, the descriptor and the life-cycle and invoke events go to the
// script world's native application object (and are reported on the output as HeadlessRuntime
// reports them). The scripts of the root movie start with its first frame: invoke events sent
// before it wait for it.
namespace hostios {

class PlayerRuntime final : public HeadlessRuntime,
                            private runtime::ApplicationDelegate,
                            private player::app::NativeApplicationHost {
public:
    // exitCode receives the codes the application sets through the runtime.
    PlayerRuntime(const ApplicationPaths& paths, std::FILE* out, std::function<void(int)> exitCode);
    // Tears the runtime down: any presenter must be gone by then.
    ~PlayerRuntime() override;

    // A block compiled into this run (a movie's stub finds it): the .abc file and its .stub
    // beside it, registered when the runtime starts. False when either cannot be read.
    bool addCompiledBlock(const std::string& abcPath);
    // Whether a script asked the application to exit (NativeApplication.exit).
    bool exitRequested() const { return m_exitRequested; }
    void recordUserInput();

    // Kept for the playback the launch makes; null presents nothing.
    void setPresenter(runtime::FramePresenter* presenter);

    void setApplicationDirectory(const std::string& directory) override;
    void setMaxMovieVersion(int version) override;
    void setApplicationIdentity(const std::string& appID, const std::string& publisherID) override;
    void setApplicationVersion(const std::string& version) override;
    void setApplicationDescriptorXML(const std::string& xml) override { m_identity.descriptorXML = xml; }
    // Loads each extension's native library from the bundle; one that cannot be loaded is
    // named on the error output and left out.
    void registerExtensions(const std::vector<std::string>& ids, const std::string& extensionsDirectory) override;
    player::extensions::ExtensionRegistry* extensions() const { return m_extensions.get(); }
    bool dispatchInvoke(const InvokeEvent&) override;
    bool hasSuspendListener() const override;
    void dispatchSuspend() override;
    void dispatchExiting() override;
    void setActive(bool active) override;
    // The application's life events reach the player as its life events: minimised, the window
    // is in the background; hidden, off the screen.
    void pauseForBackground() override;
    void resumeFromBackground() override;
    void setOnscreen(bool onscreen) override;
    bool admitMainMovie(const std::string& url, int namespaceLevel) override;
    void loadMainMovie(const std::string& url) override;
    int apiLevel() const override;
    double frameRate() const override;
    // The stage's size in pixels (the root movie's frame, as the canvas draws it); false
    // before the root movie exists.
    bool stageSize(int& width, int& height) const;

    // One frame interval of the player; Completed while the movie plays on.
    runtime::PlayStatus runFrame();
    // Seconds a real-time run waits from one frame to the next: one frame interval of the
    // movie's rate, or the throttle's period while the player is throttled off screen.
    double tickInterval() const;
    // Waits until the deadline, delivering the player's messages as the player asks for them
    // (a plain wait before the movie loads).
    void deliverMessagesUntil(std::chrono::steady_clock::time_point deadline);
    // Shows the root movie's first frame, as its load left it, without a tick.
    runtime::PlayStatus presentFirstFrame();
    int framesPlayed() const;
    // The root movie's script core; null before it loads or when it failed.
    player::PlayerAvmCore* scriptWorld() const;
    // The player's view of the stage view, its input going to the script world's stage; null
    // without a script world. The view goes with the player.
    runtime::PlayerStageView* attachStageView(std::unique_ptr<player::ViewClient> client);
    runtime::PlayerStageView* stageView() const;
    void detachStageView();

private:
    // Hands the invoke events that waited for the frame to the application; answers status.
    runtime::PlayStatus deliverPendingInvokes(runtime::PlayStatus status);
    // ApplicationDelegate
    void setExitCode(int32_t code) override { m_exitCode(code); }
    void setInSystemInitiatedExitSequence(bool) override { }
    // NativeApplicationHost
    void exit(int code) override;
    int timeSinceLastUserInput() const override;
    const player::app::ApplicationIdentity& identity() const override { return m_identity; }

    // Answers whether a listener prevented the default.
    bool deliver(const InvokeEvent&);

    std::function<void(int)> m_exitCode;
    runtime::QORRuntime* m_runtime { nullptr };
    std::unique_ptr<runtime::MoviePlayback> m_playback;
    runtime::FramePresenter* m_presenter { nullptr };
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> m_blocks; // stub, block
    player::app::ApplicationIdentity m_identity;
    std::vector<InvokeEvent> m_pendingInvokes;
    std::unique_ptr<player::extensions::ExtensionRegistry> m_extensions;
    // Installed in the script core at launch; outlives the runtime's teardown.
    ScriptSandboxChecker m_sandboxChecker;
    bool m_exitRequested { false };
    double m_lastUserInput { 0 };
};

} // namespace hostios
