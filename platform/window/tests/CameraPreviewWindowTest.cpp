// The camera screen's preview window: what its keys and its close button answer, the frame the
// shutter takes, and the events of other windows put back; on a private X display, the shutter
// key typed on the display's keyboard by xdotool.

#include "platform/window/CameraPreviewWindow.h"
#include "tests/support/PrivateDisplay.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using platform::window::CameraPreviewWindow;

namespace {

// Frame n: every pixel's bytes are n, 2n, 3n and 255.
void drawFrame(int n, uint8_t* pixels, int32_t width, int32_t height)
{
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        pixels[4 * i] = uint8_t(n);
        pixels[4 * i + 1] = uint8_t(2 * n);
        pixels[4 * i + 2] = uint8_t(3 * n);
        pixels[4 * i + 3] = 255;
    }
}

uint32_t previewWindowID(const std::string& title)
{
    for (uint32_t id = 1; id < 1000; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        if (window && title == SDL_GetWindowTitle(window))
            return id;
    }
    return 0;
}

SDL_Event keyEvent(uint32_t window, SDL_Keycode key)
{
    SDL_Event event {};
    event.type = SDL_KEYDOWN;
    event.key.windowID = window;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    return event;
}

// The test holds the video subsystem (and so the event queue) beyond each window's life, as an
// application's own window does.
bool holdVideo()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    bool held = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    EXPECT_TRUE(held) << SDL_GetError();
    return held;
}

// A small window on the offscreen driver, asking for frames quickly.
CameraPreviewWindow::Options offscreenOptions(const std::string& title)
{
    CameraPreviewWindow::Options options;
    options.title = title;
    options.width = 8;
    options.height = 6;
    options.offscreen = true;
    options.framesPerSecond = 100;
    return options;
}

// Pushes the keys for the window; a key 0 is a press of the window's close button.
void pushKeys(uint32_t window, const std::vector<SDL_Keycode>& keys)
{
    for (SDL_Keycode key : keys) {
        SDL_Event event = keyEvent(window, key);
        if (!key) {
            event = {};
            event.type = SDL_WINDOWEVENT;
            event.window.windowID = window;
            event.window.event = SDL_WINDOWEVENT_CLOSE;
        }
        SDL_PushEvent(&event);
    }
}

} // namespace

// Each case pushes its events while the source gives frame at + 1 (at 0 the source gives no
// frame at all): the shutter takes the frame shown, Escape and the close button cancel, and a
// shutter before any frame takes nothing.
TEST(CameraPreviewWindow, KeysAndCloseButtonAnswer)
{
    ASSERT_TRUE(holdVideo());
    struct Case {
        const char* name;
        int at;
        std::vector<SDL_Keycode> keys; // 0: the window's close button
        CameraPreviewWindow::Outcome outcome;
        int pictureFrame;
    };
    const Case cases[] = {
        { "space", 3, { SDLK_SPACE }, CameraPreviewWindow::Outcome::Taken, 4 },
        { "return", 5, { SDLK_RETURN }, CameraPreviewWindow::Outcome::Taken, 6 },
        { "escape", 2, { SDLK_ESCAPE }, CameraPreviewWindow::Outcome::Cancelled, 0 },
        { "close button", 2, { 0 }, CameraPreviewWindow::Outcome::Cancelled, 0 },
        { "other keys pass", 2, { SDLK_a, SDLK_SPACE }, CameraPreviewWindow::Outcome::Taken, 3 },
        { "shutter before a frame", 0, { SDLK_SPACE, SDLK_ESCAPE }, CameraPreviewWindow::Outcome::Cancelled, 0 },
    };
    for (const Case& c : cases) {
        CameraPreviewWindow::Options options = offscreenOptions(std::string("glimt preview ") + c.name);
        int turn = 0;
        bool pushed = false;
        auto frames = [&](uint8_t* pixels, int32_t width, int32_t height) {
            ++turn;
            if (!pushed && turn > c.at) {
                pushed = true;
                uint32_t id = previewWindowID(options.title);
                EXPECT_NE(id, 0u) << c.name;
                // An event of another window, which the preview leaves for its owner.
                SDL_Event other = keyEvent(id + 100, SDLK_b);
                SDL_PushEvent(&other);
                pushKeys(id, c.keys);
            }
            if (c.at == 0 || turn > c.at + 50)
                return false;
            drawFrame(turn, pixels, width, height);
            return true;
        };
        std::vector<uint8_t> picture;
        std::string error;
        CameraPreviewWindow::Outcome outcome = CameraPreviewWindow::run(options, frames, picture, error);
        EXPECT_EQ(outcome, c.outcome) << c.name << ": " << error;
        if (c.outcome == CameraPreviewWindow::Outcome::Taken) {
            std::vector<uint8_t> expected(8 * 6 * 4);
            drawFrame(c.pictureFrame, expected.data(), 8, 6);
            EXPECT_EQ(picture, expected) << c.name << " took frame " << int(picture.empty() ? -1 : picture[0]);
        }
        // The other window's key is back in the queue (read past the sentinel SDL's polling
        // leaves there).
        SDL_PumpEvents();
        SDL_Event left;
        bool found = false;
        while (SDL_PeepEvents(&left, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN) == 1)
            found = found || left.key.keysym.sym == SDLK_b;
        EXPECT_TRUE(found) << c.name;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Recording: the keys at start are pushed while the source gives frame start + 1, those at
// stop while it gives frame stop + 1. The shutter starts the recording with the frame shown
// and stops it after the frame shown then; every frame between reaches the sink in order,
// from 0 seconds on. Escape and the close button cancel, also while recording; a sink that
// refuses a frame ends the screen as failed.
TEST(CameraPreviewWindow, RecordingKeysAnswer)
{
    ASSERT_TRUE(holdVideo());
    struct Case {
        const char* name;
        int start;
        std::vector<SDL_Keycode> startKeys;
        int stop;
        std::vector<SDL_Keycode> stopKeys;
        int refused; // the frame the sink refuses, or 0
        CameraPreviewWindow::Outcome outcome;
        std::vector<int> kept;
    };
    const Case cases[] = {
        { "space, space", 3, { SDLK_SPACE }, 8, { SDLK_SPACE }, 0, CameraPreviewWindow::Outcome::Recorded, { 4, 5, 6, 7, 8, 9 } },
        { "return, return", 2, { SDLK_RETURN }, 4, { SDLK_RETURN }, 0, CameraPreviewWindow::Outcome::Recorded, { 3, 4, 5 } },
        { "start and stop at once", 2, { SDLK_SPACE, SDLK_SPACE }, 0, {}, 0, CameraPreviewWindow::Outcome::Recorded, { 3 } },
        { "escape while recording", 2, { SDLK_SPACE }, 5, { SDLK_ESCAPE }, 0, CameraPreviewWindow::Outcome::Cancelled,
            { 3, 4, 5, 6 } },
        { "close button while recording", 2, { SDLK_SPACE }, 4, { 0 }, 0, CameraPreviewWindow::Outcome::Cancelled, { 3, 4, 5 } },
        { "escape before recording", 2, { SDLK_ESCAPE }, 0, {}, 0, CameraPreviewWindow::Outcome::Cancelled, {} },
        { "sink refuses", 2, { SDLK_SPACE }, 20, { SDLK_SPACE }, 5, CameraPreviewWindow::Outcome::RecordingFailed, { 3, 4, 5 } },
    };
    for (const Case& c : cases) {
        CameraPreviewWindow::Options options = offscreenOptions(std::string("glimt recording ") + c.name);
        int turn = 0;
        auto frames = [&](uint8_t* pixels, int32_t width, int32_t height) {
            ++turn;
            if (turn == c.start + 1 || (c.stop && turn == c.stop + 1))
                pushKeys(previewWindowID(options.title), turn == c.start + 1 ? c.startKeys : c.stopKeys);
            if (turn > 50)
                return false;
            drawFrame(turn, pixels, width, height);
            return true;
        };
        std::vector<int> kept;
        double lastTime = -1;
        auto sink = [&](const uint8_t* pixels, int32_t width, int32_t height, double seconds) {
            EXPECT_EQ(width, 8);
            EXPECT_EQ(height, 6);
            std::vector<uint8_t> expected(8 * 6 * 4);
            drawFrame(pixels[0], expected.data(), 8, 6);
            EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + expected.size()), expected) << c.name;
            EXPECT_EQ(seconds == 0, kept.empty()) << c.name << ": " << seconds;
            EXPECT_GT(seconds, lastTime) << c.name;
            lastTime = seconds;
            kept.push_back(pixels[0]);
            return pixels[0] != c.refused;
        };
        std::string error;
        CameraPreviewWindow::Outcome outcome = CameraPreviewWindow::record(options, frames, sink, error);
        EXPECT_EQ(outcome, c.outcome) << c.name << ": " << error;
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(error.empty(), c.outcome != CameraPreviewWindow::Outcome::RecordingFailed) << c.name << ": " << error;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// On a private X display the window is a real one: xdotool types Space into it after a few
// frames, and the picture is the frame shown then.
TEST(CameraPreviewOnDisplay, ShutterKeyTypedOnTheDisplay)
{
    GLIMT_REQUIRE_DISPLAY();
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    if (SDL_WasInit(SDL_INIT_VIDEO))
        GTEST_SKIP() << "the video subsystem already runs on another driver";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    CameraPreviewWindow::Options options;
    options.title = "glimt camera preview";
    options.width = 64;
    options.height = 48;
    int turn = 0;
    std::thread typist;
    auto frames = [&](uint8_t* pixels, int32_t width, int32_t height) {
        ++turn;
        // From the tenth frame on the picture stays the same, whenever the key arrives.
        drawFrame(turn < 10 ? turn : 10, pixels, width, height);
        if (turn == 10) {
            typist = std::thread([&] {
                std::string focus = "timeout -k 5 20 xdotool search --sync --name '^" + options.title + "$' windowfocus --sync";
                EXPECT_EQ(std::system(focus.c_str()), 0);
                EXPECT_EQ(std::system("timeout -k 5 20 xdotool key space"), 0);
            });
        }
        return true;
    };
    std::vector<uint8_t> picture;
    std::string error;
    CameraPreviewWindow::Outcome outcome = CameraPreviewWindow::run(options, frames, picture, error);
    if (typist.joinable())
        typist.join();
    ASSERT_EQ(outcome, CameraPreviewWindow::Outcome::Taken) << error;
    std::vector<uint8_t> expected(64 * 48 * 4);
    drawFrame(10, expected.data(), 64, 48);
    EXPECT_EQ(picture, expected);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
}
