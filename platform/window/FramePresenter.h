#pragma once

#include "platform/window/Cursor.h"
#include "platform/window/ScreenLayout.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;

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

// The display a window stands on: its density (dots an inch), the window's size in pixels as
// drawn into, and how many touch devices the system has.
// A rectangle of the desktop, top-down, in pixels.
struct DisplayRect {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };
};

struct DisplayFacts {
    double dpi { 72 };
    int width { 0 };
    int height { 0 };
    int touchDevices { 0 };
    // The window's display and the part of it windows may use (without panels and docks);
    // empty when the display does not tell.
    DisplayRect display;
    DisplayRect usable;
};

// What a window's frame shows of its state: minimised to the task bar or dock, maximised over
// the usable part of its display, or neither.
enum class WindowState {
    Normal,
    Minimized,
    Maximized,
};

struct WindowOptions {
    bool resizable { true };
    // Hidden until shown (setVisible); a window opened hidden is not mapped on the display.
    bool visible { true };
    // Without the system's frame and title bar.
    bool borderless { false };
    // Where the window's top-left corner goes on the desktop, in points; none: centred.
    std::optional<int> x;
    std::optional<int> y;
    // Opens the window on SDL's offscreen video driver: the same window code, drawing into
    // memory, for a session without a display and for tests.
    bool offscreen { false };
    // Presents through a GL ES context that SDL makes for the window (its GL ES 2 renderer),
    // for the "gpu" and "direct" render modes on a display; where the display offers no GL ES
    // the window presents through the renderer SDL picks, as without it. Not on the
    // offscreen driver, which draws into memory.
    bool glesContext { false };
};

// A window showing frames of a content size, scaled to the window keeping their aspect and
// centred (black bars beside or above and below). The content size follows the frames: a
// frame of another size (after a rotation) makes a new texture.
class WindowPresenter : public FramePresenter {
public:
    ~WindowPresenter() override;

    bool present(const Frame&) override;
    // Only for a window whose events nobody else reads: the input pump takes them otherwise.
    bool pumpEvents() override;

    // The window's size in pixels as drawn into.
    void outputSize(int& width, int& height) const;
    // The window's size with its display's density (72 when the display does not tell).
    DisplayFacts displayFacts() const;
    void setSize(int width, int height);
    void setTitle(const std::string& title);
    std::string title() const;
    // The window's place and size on the desktop in points, without the system's frame.
    DisplayRect bounds() const;
    // Moves and sizes the window; a size below 1 point keeps that side as it is.
    void setBounds(const DisplayRect& bounds);
    // Maps the window on the display, or takes it off.
    void setVisible(bool visible);
    bool isVisible() const;
    void minimize();
    void maximize();
    // Back from minimised or maximised to the size and place the window had before.
    void restore();
    // The state as the window system last reported it (a desktop without a window manager
    // keeps windows as they are).
    WindowState state() const;
    // Brings the window above the others and asks for the keyboard's focus.
    void raise();
    // Whether the window has the keyboard's focus, as the window system last reported it.
    bool hasInputFocus() const;
    // The picture the window system shows for the window (its title bar, the task bar): RGBA,
    // rows top to bottom, width * height pixels; false when the size is not positive or the
    // platform refused the picture.
    bool setIcon(const uint8_t* rgba, int width, int height);
    // The rectangle of the window the content is drawn in (window pixels).
    void contentRect(int& x, int& y, int& width, int& height) const;
    // Where a rectangle of the content (frame pixels) shows on the desktop, in pixels.
    DisplayRect desktopRectOf(const LayoutRect& content) const;
    // Where a rectangle of the content (frame pixels) shows in the window, in window points:
    // the measure of the window's own pointer positions and of its input method's caret.
    DisplayRect windowRectOf(const LayoutRect& content) const;
    // The content size of the last frame.
    int contentWidth() const { return m_contentWidth; }
    int contentHeight() const { return m_contentHeight; }
    // Reads what the window shows (RGBA, rows top to bottom); false with a message.
    bool readPixels(std::string& rgba, int& width, int& height, std::string& error) const;
    bool isOffscreen() const { return m_offscreen; }
    // The window's number in SDL's events (0 without a window).
    uint32_t windowID() const;
    // Whether frames go through the window's GL ES context.
    bool presentsThroughGLES() const { return m_throughGLES; }
    // Window pixels per window point: above 1 on a high-density display, where pointer and
    // touch positions come in points and the window draws in pixels.
    double pixelsPerPoint() const;
    // The window's size in points, as its pointer and touch positions measure it.
    void pointSize(int& width, int& height) const;

    // Full screen covers the window's display (on the offscreen driver the window takes the
    // display's size) and leaving it gives the window back its size; false when the platform
    // refused the change.
    bool setFullScreen(bool fullScreen);
    bool isFullScreen() const { return m_fullScreen; }
    // A full screen the window system entered or left by itself (the user asked its window
    // manager): the state it now shows, once for each such change; none when the window
    // manager's state did not change, or changed to what the window already is (its own
    // change, which the window manager applies in its own time).
    std::optional<bool> takeDesktopFullScreenChange();

    // Shows the pointer as the kind says (None hides it; Image draws the image); a platform
    // without cursors keeps the choice all the same. Answers whether the platform took it.
    bool setCursor(CursorKind kind, const CursorImage* image = nullptr);
    CursorKind cursorKind() const { return m_cursorKind; }
    bool isCursorShown() const { return m_cursorKind != CursorKind::None; }

private:
    friend std::unique_ptr<WindowPresenter> createWindowPresenter(
        const std::string&, int, int, const WindowOptions&, std::string&);
    WindowPresenter() = default;
    bool open(const std::string& title, int width, int height, const WindowOptions&, std::string& error);
    bool makeTexture(int width, int height);
    // Makes the window's GL ES context current before SDL draws through it: the player's GL
    // contexts are made current on the same thread behind SDL's back, and SDL's renderer only
    // makes its own current when SDL's record says another one is.
    void activateGLES() const;

    bool m_initialized { false };
    bool m_offscreen { false };
    bool m_throughGLES { false };
    void* m_glContext { nullptr };
    SDL_Window* m_window { nullptr };
    SDL_Renderer* m_renderer { nullptr };
    SDL_Texture* m_texture { nullptr };
    int m_contentWidth { 0 };
    int m_contentHeight { 0 };
    bool m_fullScreen { false };
    // The window manager's full screen as last read (none off an X display).
    std::optional<bool> m_desktopFullScreen;
    // The window's size (points) before it went full screen.
    int m_windowedWidth { 0 };
    int m_windowedHeight { 0 };
    SDL_Cursor* m_cursor { nullptr };
    CursorKind m_cursorKind { CursorKind::Arrow };
};

// A window of the content size, titled; null with a message when it cannot open.
std::unique_ptr<WindowPresenter> createWindowPresenter(
    const std::string& title, int width, int height, const WindowOptions&, std::string& error);
inline std::unique_ptr<WindowPresenter> createWindowPresenter(
    const std::string& title, int width, int height, std::string& error)
{
    return createWindowPresenter(title, width, height, WindowOptions(), error);
}

// The PNG file of a frame (8-bit RGBA, no interlacing).
std::string encodePNG(const Frame&);

} // namespace platform::window
