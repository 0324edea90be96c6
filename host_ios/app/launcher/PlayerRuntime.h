#pragma once

#include "host_ios/app/launcher/HeadlessRuntime.h"
#include "host_ios/runtime/MoviePlayback.h"
#include "host_ios/runtime/QORRuntime.h"

#include <functional>
#include <memory>

// The launcher's runtime: the runtime host and its player behind the application host's face.
// The content start launches the runtime in the application directory, admits the root movie
// at the descriptor's maximum version and namespace level, and loads it into the real player;
// the launcher then ticks it one frame interval at a time, headless, and a FramePresenter draws
// each frame. Until the player has native application objects, the life-cycle and invoke
// events are reported on the output as HeadlessRuntime reports them.
namespace hostios {

class PlayerRuntime final : public HeadlessRuntime, private runtime::ApplicationDelegate {
public:
    // exitCode receives the codes the application sets through the runtime.
    PlayerRuntime(const ApplicationPaths& paths, std::FILE* out, std::function<void(int)> exitCode);
    // Tears the runtime down: any presenter must be gone by then.
    ~PlayerRuntime() override;

    // Kept for the playback the launch makes; null presents nothing.
    void setPresenter(runtime::FramePresenter* presenter);

    void setApplicationDirectory(const std::string& directory) override;
    void setMaxMovieVersion(int version) override;
    bool admitMainMovie(const std::string& url, int namespaceLevel) override;
    void loadMainMovie(const std::string& url) override;
    int apiLevel() const override;
    double frameRate() const override;

    // One frame interval of the player; Completed while the movie plays on.
    runtime::PlayStatus runFrame();
    int framesPlayed() const;

private:
    // ApplicationDelegate
    void setExitCode(int32_t code) override { m_exitCode(code); }
    void setInSystemInitiatedExitSequence(bool) override { }

    std::function<void(int)> m_exitCode;
    runtime::QORRuntime* m_runtime { nullptr };
    std::unique_ptr<runtime::MoviePlayback> m_playback;
    runtime::FramePresenter* m_presenter { nullptr };
};

} // namespace hostios
