#include "platform/window/CameraPreviewWindow.h"

#include <SDL2/SDL.h>

#include <memory>

namespace platform::window {

namespace {

// What a key or a window event of the preview means.
enum class Answer { None, Shutter, Cancel };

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
    default:
        return 0;
    }
}

// Swaps B and R: the window shows RGBA, the frames come as BGRA.
void toRGBA(const std::vector<uint8_t>& bgra, std::vector<uint8_t>& rgba)
{
    rgba.resize(bgra.size());
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
        rgba[i] = bgra[i + 2];
        rgba[i + 1] = bgra[i + 1];
        rgba[i + 2] = bgra[i];
        rgba[i + 3] = 0xFF;
    }
}

} // namespace

CameraPreviewWindow::Outcome CameraPreviewWindow::run(
    const Options& options, const FrameSource& frames, std::vector<uint8_t>& picture, std::string& error)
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
    const uint32_t period = uint32_t(1000 / (options.framesPerSecond > 0 ? options.framesPerSecond : 30));
    std::vector<uint8_t> shown(size_t(options.width) * size_t(options.height) * 4, 0);
    std::vector<uint8_t> fresh(shown.size());
    std::vector<uint8_t> rgba;
    bool haveFrame = false;
    std::vector<SDL_Event> others;
    Outcome outcome = Outcome::Cancelled;
    bool closedByUser = false;
    for (bool done = false; !done;) {
        if (frames(fresh.data(), options.width, options.height)) {
            shown.swap(fresh);
            haveFrame = true;
            toRGBA(shown, rgba);
            window->present({ options.width, options.height, rgba.data(), size_t(options.width) * 4 });
        }
        SDL_Event event;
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
            // The shutter takes a frame only once the camera gave one.
            if (answer == Answer::Shutter && haveFrame) {
                picture = shown;
                outcome = Outcome::Taken;
                done = true;
            } else if (answer == Answer::Cancel) {
                closedByUser = event.type == SDL_WINDOWEVENT;
                done = true;
            }
        }
    }
    window.reset();
    // Closing the last window of the process makes SDL ask the application to quit; closing
    // the camera screen only closes the screen.
    if (closedByUser) {
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_QUIT);
    }
    for (SDL_Event& event : others)
        SDL_PushEvent(&event);
    return outcome;
}

} // namespace platform::window
