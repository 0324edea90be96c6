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

} // namespace

// Each case pushes its events while the source gives frame at + 1 (at 0 the source gives no
// frame at all): the shutter takes the frame shown, Escape and the close button cancel, and a
// shutter before any frame takes nothing.
TEST(CameraPreviewWindow, KeysAndCloseButtonAnswer)
{
    // The test holds the video subsystem (and so the event queue) beyond each window's life,
    // as an application's own window does.
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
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
        CameraPreviewWindow::Options options;
        options.title = std::string("glimt preview ") + c.name;
        options.width = 8;
        options.height = 6;
        options.offscreen = true;
        options.framesPerSecond = 100;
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
                for (SDL_Keycode key : c.keys) {
                    SDL_Event event = keyEvent(id, key);
                    if (!key) {
                        event = {};
                        event.type = SDL_WINDOWEVENT;
                        event.window.windowID = id;
                        event.window.event = SDL_WINDOWEVENT_CLOSE;
                    }
                    SDL_PushEvent(&event);
                }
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
