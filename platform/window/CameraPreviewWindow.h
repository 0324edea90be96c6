#pragma once

// The camera screen of the desktop: a small window showing a camera's frames live, with a
// shutter key. Taking a picture, Space or Return takes the frame shown; recording a video, the
// same key starts the recording (a red mark shows in the corner meanwhile) and stops it again.
// Escape or closing the window cancels. The window runs its own loop until the user is done,
// as a modal screen.

#include "platform/window/FramePresenter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::window {

class CameraPreviewWindow {
public:
    enum class Outcome { Taken, Recorded, Cancelled, Failed, RecordingFailed };

    // Writes the newest frame (width × height 32-bit pixels, B, G, R, A in memory, top row
    // first) into pixels; false while the camera has none. Called once per turn of the loop.
    using FrameSource = std::function<bool(uint8_t* pixels, int32_t width, int32_t height)>;
    // Takes each frame shown while recording (laid out as the source writes them), with its
    // time in seconds from the start of the recording; false ends the screen as failed.
    using FrameSink = std::function<bool(const uint8_t* pixels, int32_t width, int32_t height, double seconds)>;

    struct Options {
        std::string title { "Camera" };
        int32_t width { 320 };
        int32_t height { 240 };
        // Frames a second the loop asks for.
        int32_t framesPerSecond { 30 };
        // On SDL's offscreen driver (tests and sessions without a display).
        bool offscreen { false };
    };

    // Shows the window until the user takes a picture (Taken: picture holds the frame shown,
    // width × height pixels as the source writes them), cancels, or the window cannot open
    // (Failed, with error). Events of other windows that arrive meanwhile are put back for
    // their owners once the window closes.
    static Outcome run(const Options& options, const FrameSource& frames, std::vector<uint8_t>& picture, std::string& error);
    // Shows the window until the user has started and stopped a recording (Recorded: every
    // frame shown from the start to the stop went to the sink, the first being the frame shown
    // at the start, at 0 seconds), cancels (also while recording), the sink refuses a frame
    // (RecordingFailed, with error), or the window cannot open (Failed, with error).
    static Outcome record(const Options& options, const FrameSource& frames, const FrameSink& sink, std::string& error);
};

} // namespace platform::window
