#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Where finished frames go: a real window (SDL2) when a display is present, or memory
// with PNG files when there is none. Frames are 32-bit RGBA, rows top to bottom.
namespace platform::window {

enum class DisplayMode {
    Window,
    Headless,
};

// The headless mode unless a window is asked for and a display exists; "--headless" and
// "--window" on the command line decide first.
DisplayMode chooseDisplayMode(bool askedHeadless, bool askedWindow, bool displayPresent);
// Whether the session has a display (X11 or Wayland).
bool isDisplayPresent();

struct Frame {
    int width { 0 };
    int height { 0 };
    const uint8_t* pixels { nullptr }; // RGBA
    size_t stride { 0 };               // bytes per row
};

class FramePresenter {
public:
    virtual ~FramePresenter() = default;
    virtual bool present(const Frame&) = 0;
    // Pumps the platform's events; false once the user closed the window.
    virtual bool pumpEvents() { return true; }
};

// Keeps the last frame and writes frame N as "<folder>/frame-NNNN.png" when a folder is given.
class HeadlessPresenter : public FramePresenter {
public:
    explicit HeadlessPresenter(std::string folder = {})
        : m_folder(std::move(folder))
    {
    }
    bool present(const Frame&) override;
    const std::string& lastFrame() const { return m_lastFrame; }
    int framesPresented() const { return m_frames; }

private:
    std::string m_folder;
    std::string m_lastFrame; // tightly packed RGBA
    int m_frames { 0 };
};

// A window of the frame's size, titled; null with a message when it cannot open.
std::unique_ptr<FramePresenter> createWindowPresenter(const std::string& title, int width, int height, std::string& error);

// The PNG file of a frame (8-bit RGBA, no interlacing).
std::string encodePNG(const Frame&);

} // namespace platform::window
