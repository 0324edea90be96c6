/*
 * Runs a modal camera screen that shows live frames until the shutter, a cancel or a failure ends
 * it. One loop, runScreen, fetches a frame, presents it and then handles events until the next
 * frame is due. The two public calls differ only in the ScreenMode callbacks they hand it, and
 * those callbacks keep their state in the caller's locals, captured by reference, which outlive
 * the loop. Events meant for others are held aside during the loop and queued again after the
 * window is gone.
 */
#include "platform/window/CameraPreviewWindow.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace platform::window {

namespace {

// What a key or a window event of the preview means.
enum class Answer { None, Shutter, Cancel };

// Keys and window events that map to None are dropped by the loop, since they belong to the
// preview itself.
Answer answerOf(const SDL_Event& event)
{
    if (event.type == SDL_KEYDOWN) {
        switch (event.key.keysym.sym) {
        case SDLK_SPACE:
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Answer::Shutter;
        case SDLK_ESCAPE:
            return Answer::Cancel;
        default:
            return Answer::None;
        }
    }
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)
        return Answer::Cancel;
    return Answer::None;
}

// The window an event belongs to (0 for events of no window).
uint32_t windowOf(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    // No window has ID 0, so these events never match the preview and are kept for the
    // application.
    default:
        return 0;
    }
}

// Swaps B and R: the window shows RGBA, the frames come as BGRA.
void toRGBA(const std::vector<uint8_t>& bgra, std::vector<uint8_t>& rgba)
{
    rgba.resize(bgra.size());
    // Whole pixels only: bytes 10 20 30 00 become 30 20 10 FF. Alpha is forced opaque whatever the
    // source wrote.
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
        rgba[i] = bgra[i + 2];
        rgba[i + 1] = bgra[i + 1];
        rgba[i + 2] = bgra[i];
        rgba[i + 3] = 0xFF;
    }
}

// The recording mark: a red square near the top left corner of the RGBA frame shown.
void drawRecordingMark(std::vector<uint8_t>& rgba, int32_t width, int32_t height)
{
    constexpr int32_t kInset = 8;
    constexpr int32_t kSide = 12;
    // Clipped to the frame: a height of 240 gives rows 8 to 19, a height of 10 only rows 8 and 9,
    // and 8 or less draws nothing.
    for (int32_t y = kInset; y < std::min(height, kInset + kSide); ++y) {
        for (int32_t x = kInset; x < std::min(width, kInset + kSide); ++x) {
            uint8_t* pixel = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            pixel[0] = 0xE0;
            pixel[1] = 0x10;
            pixel[2] = 0x10;
        }
    }
}

using Outcome = CameraPreviewWindow::Outcome;

// What a kind of screen does with the frames it shows and with the shutter; each answers the
// outcome that ends the screen, or nothing to go on.
struct ScreenMode {
    // Must be set, as the loop calls it without checking; the other two may stay empty.
    std::function<std::optional<Outcome>(const std::vector<uint8_t>& shown)> shutter;
    std::function<std::optional<Outcome>(const std::vector<uint8_t>& shown)> frameShown;
    std::function<bool()> marked;
};

Outcome runScreen(const CameraPreviewWindow::Options& options, const CameraPreviewWindow::FrameSource& frames,
    const ScreenMode& mode, std::string& error)
{
    if (options.width <= 0 || options.height <= 0 || !frames) {
        error = "no frame size or source";
        return Outcome::Failed;
    }
    WindowOptions windowOptions;
    windowOptions.resizable = false;
    windowOptions.offscreen = options.offscreen;
    std::unique_ptr<WindowPresenter> window = createWindowPresenter(options.title, options.width, options.height, windowOptions, error);
    if (!window)
        return Outcome::Failed;
    window->raise();
    const uint32_t id = window->windowID();
    // Whole milliseconds per turn: 30 frames a second gives 33. Zero or a negative rate falls back
    // to 30.
    const uint32_t period = uint32_t(1000 / (options.framesPerSecond > 0 ? options.framesPerSecond : 30));
    std::vector<uint8_t> shown(size_t(options.width) * size_t(options.height) * 4, 0);
    std::vector<uint8_t> fresh(shown.size());
    std::vector<uint8_t> rgba;
    bool haveFrame = false;
    // Events for others wait here until the loop ends; pushed back at once, they would be taken
    // out again by the same loop.
    std::vector<SDL_Event> others;
    // Escape, closing the window and a quit request all leave this value as it is.
    Outcome outcome = Outcome::Cancelled;
    bool closedByUser = false;
    for (bool done = false; !done;) {
        // The source writes into fresh, so a turn without a new frame leaves shown, the frame the
        // shutter would take, untouched.
        if (frames(fresh.data(), options.width, options.height)) {
            shown.swap(fresh);
            haveFrame = true;
            toRGBA(shown, rgba);
            // The mark goes on the RGBA copy only; the callbacks receive shown, which stays
            // unmarked.
            if (mode.marked && mode.marked())
                drawRecordingMark(rgba, options.width, options.height);
            window->present({ options.width, options.height, rgba.data(), size_t(options.width) * 4 });
            if (std::optional<Outcome> ended = mode.frameShown ? mode.frameShown(shown) : std::nullopt) {
                outcome = *ended;
                break;
            }
        }
        SDL_Event event;
        // The deadline is fixed once per turn, so a stream of events cannot keep extending the
        // wait: with 33 ms, an event after 20 ms leaves 13. Past the deadline the timeout is 0,
        // which still drains events already queued.
        uint32_t until = SDL_GetTicks() + period;
        while (!done && SDL_WaitEventTimeout(&event, int(until > SDL_GetTicks() ? until - SDL_GetTicks() : 0))) {
            if (event.type == SDL_QUIT) {
                // The application is asked to quit: the screen closes, and the request stays
                // for the application.
                others.push_back(event);
                done = true;
                break;
            }
            if (windowOf(event) != id) {
                others.push_back(event);
                continue;
            }
            Answer answer = answerOf(event);
            // The shutter acts only once the camera gave a frame.
            if (answer == Answer::Shutter && haveFrame) {
                if (std::optional<Outcome> ended = mode.shutter(shown)) {
                    outcome = *ended;
                    done = true;
                }
            } else if (answer == Answer::Cancel) {
                // Only a close request can make SDL add a quit of its own; Escape does not.
                closedByUser = event.type == SDL_WINDOWEVENT;
                done = true;
            }
        }
    }
    window.reset();
    // Closing the last window of the process makes SDL ask the application to quit; closing
    // the camera screen only closes the screen.
    if (closedByUser) {
        // Pumping first brings pending events into the queue, where the flush can remove the quit.
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_QUIT);
    }
    for (SDL_Event& event : others)
        SDL_PushEvent(&event);
    return outcome;
}

} // namespace

CameraPreviewWindow::Outcome CameraPreviewWindow::run(
    const Options& options, const FrameSource& frames, std::vector<uint8_t>& picture, std::string& error)
{
    ScreenMode mode;
    // The picture is written only here, so on any other outcome the caller's vector is unchanged.
    mode.shutter = [&](const std::vector<uint8_t>& shown) -> std::optional<Outcome> {
        picture = shown;
        return Outcome::Taken;
    };
    return runScreen(options, frames, mode, error);
}

CameraPreviewWindow::Outcome CameraPreviewWindow::record(
    const Options& options, const FrameSource& frames, const FrameSink& sink, std::string& error)
{
    if (!sink) {
        error = "no frame sink";
        return Outcome::Failed;
    }
    bool recording = false;
    std::chrono::steady_clock::time_point start;
    // Hands one frame to the sink; nothing returned means the screen goes on.
    auto keep = [&](const std::vector<uint8_t>& shown, double seconds) -> std::optional<Outcome> {
        if (sink(shown.data(), options.width, options.height, seconds))
            return std::nullopt;
        error = "the recording could not keep a frame";
        return Outcome::RecordingFailed;
    };
    ScreenMode mode;
    mode.shutter = [&](const std::vector<uint8_t>& shown) -> std::optional<Outcome> {
        // The second press adds no frame: the one on show already reached the sink, through
        // frameShown or as the first frame.
        if (recording)
            return Outcome::Recorded;
        recording = true;
        // A steady clock keeps the times from jumping when the system time is changed.
        start = std::chrono::steady_clock::now();
        return keep(shown, 0);
    };
    mode.frameShown = [&](const std::vector<uint8_t>& shown) -> std::optional<Outcome> {
        if (!recording)
            return std::nullopt;
        // The time is measured, not counted in periods, so a slow camera leaves longer gaps
        // between frames instead of speeding up the recording.
        return keep(shown, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    mode.marked = [&] { return recording; };
    return runScreen(options, frames, mode, error);
}

} // namespace platform::window
