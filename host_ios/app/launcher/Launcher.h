#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runtime {
class CanvasFramePresenter;
}

// The launcher's run of an application bundle, for the launcher's command line and for programs
// that play an application the same way (benchmarks): the bundle started, its root movie played
// frame by frame in a window or in memory, recorded input replayed, and the exit code returned.
namespace hostios {

class PlayerRuntime;

// What a run plays and how: the command line's options.
struct LaunchOptions {
    std::string bundle;
    std::optional<int> frames;
    bool headless { false };
    bool window { false };
    std::string screenshot;
    std::vector<std::string> blocks;
    std::string framesTo;
    bool realTime { false };
    std::string root;
    std::optional<int> exitCode;
    std::optional<std::string> openURL;
    std::string input;
    // Where the sound the application plays is written, as a WAV file (44.1 kHz, 16-bit stereo),
    // one frame interval of it a frame played; empty plays it on the system's output.
    std::string audioTo;
    int32_t width { 0 };
    int32_t height { 0 };
    // The height in pixels of an on-screen keyboard over the bottom of the view, as on a touch
    // screen; 0 (a desktop) has none.
    int32_t softKeyboardHeight { 0 };
    // The application's trace lines and the host's report of what it hands the application
    // (its identity, window, movie, invoke and exit events) printed on standard output: the
    // developer's view of a run, left out of a user's.
    bool trace { false };
};

// Told after each frame the run plays (numbered from 0), with the runtime and the presenter
// that drew it.
class LaunchObserver {
public:
    virtual ~LaunchObserver() = default;
    virtual void frameDone(int frame, PlayerRuntime&, runtime::CanvasFramePresenter&) = 0;
};

// Runs the bundle as the options say; arguments are the process's command line, which the
// application's invoke event reports. Gives the exit status (see glimt-app --help); failures
// are told on standard error.
int runApplication(const LaunchOptions& options, const std::vector<std::string>& arguments, LaunchObserver* observer = nullptr);

} // namespace hostios
