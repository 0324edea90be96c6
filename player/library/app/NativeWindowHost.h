#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pondrak {
class ScriptObject;
class String;
}

namespace player {
class PlayerAvmCore;
}

// The host's side of glimt.display.NativeWindow: the platform window a window object drives
// (place and size, title, visibility, minimising and maximising, closing, its icon), made by
// the host's factory, and the events the host reports on the application's first window.
namespace player::app {

// How a window is made, as codes: type 0 normal, 1 lightweight, 2 utility, 3 modal; chrome
// 0 standard, 1 alternate, 2 utility, 3 none; render mode 0 auto, 1 cpu, 2 gpu, 3 direct.
struct WindowOptions {
    int32_t type { 0 };
    int32_t systemChrome { 0 };
    uint32_t renderMode { 0 };
    bool transparent { false };
    bool minimizable { true };
    bool maximizable { true };
    bool resizable { true };
};

// A window's place and size on the desktop in pixels, as its edges.
struct WindowBounds {
    int32_t xmin { 0 };
    int32_t xmax { 0 };
    int32_t ymin { 0 };
    int32_t ymax { 0 };
    int32_t width() const { return xmax - xmin; }
    int32_t height() const { return ymax - ymin; }
    bool operator==(const WindowBounds&) const = default;
};

enum class WindowDisplayState {
    Normal,
    Minimized,
    Maximized,
};

// One picture of a window's icon: straight ARGB words, rows top to bottom.
struct IconPicture {
    int32_t width { 0 };
    int32_t height { 0 };
    std::vector<uint32_t> argb;
};

// What the scripts were last told of a window: its place and size, its display state and
// whether it was the active window.
struct WindowReport {
    WindowBounds bounds;
    WindowDisplayState state { WindowDisplayState::Normal };
    bool active { false };
    // A script's minimise, maximise or restore sent "displayStateChanging" for a change the
    // window system makes later (an X server's window manager answers in its own time): the
    // change then comes with "displayStateChange" alone.
    bool stateChangeAnnounced { false };
};

// The window a NativeWindow object drives. Its close is the host's: it runs on a later turn
// of the main loop and then reports "closing" and "close" (dispatchWindowClosed).
class PlatformNativeWindow {
public:
    explicit PlatformNativeWindow(const WindowOptions& options)
        : m_options(options)
    {
    }
    virtual ~PlatformNativeWindow() = default;

    const WindowOptions& options() const { return m_options; }

    virtual WindowBounds getBounds() const = 0;
    virtual void setBounds(const WindowBounds&) = 0;
    virtual std::string title() const = 0;
    virtual void setTitle(const std::string&) = 0;
    virtual bool isVisible() const = 0;
    virtual void setVisible(bool) = 0;
    virtual WindowDisplayState displayState() const = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void restore() = 0;
    virtual void activate() = 0;
    virtual bool isActive() const = 0;
    virtual void close() = 0;
    virtual bool isClosed() const = 0;
    // The window system shows the picture nearest its own size; false when it took none.
    virtual bool setIcon(const std::vector<IconPicture>&) = 0;
    // The size of the icon shown (0 by 0 without one).
    virtual void iconSize(int32_t& width, int32_t& height) const = 0;

    // Each moves one edge and keeps the other's distance: x and y keep the size, width and
    // height keep the top-left corner.
    void setX(int32_t value);
    void setY(int32_t value);
    void setWidth(int32_t value);
    void setHeight(int32_t value);

    // The window as the scripts last heard of it; a change the window system makes shows as
    // a difference from it (dispatchWindowChanges).
    WindowReport current() const { return { getBounds(), displayState(), !isClosed() && isActive() }; }
    const WindowReport& reported() const { return m_reported; }
    void setReported(const WindowReport& report) { m_reported = report; }

    // Whether a script listens for the window's "move" or "moving": a window system that
    // follows a move as it happens need do so only then.
    virtual void setMoveListening(bool listening) { m_moveListening = listening; }
    bool isMoveListening() const { return m_moveListening; }

private:
    WindowOptions m_options;
    WindowReport m_reported;
    bool m_moveListening { false };
};

// What the NativeWindow class asks of the host.
class NativeWindowHost {
public:
    virtual ~NativeWindowHost() = default;
    // The platform window of a window object being initialised; null when none can be made.
    virtual std::unique_ptr<PlatformNativeWindow> createPlatformWindow(const WindowOptions&) = 0;
    // The options and title of the application's first window (from the descriptor).
    virtual WindowOptions initialWindowOptions() const { return {}; }
    virtual std::string initialWindowTitle() const { return {}; }
};

// The host of the process's main player; without one no window object gets a platform window
// and the stage has no native window.
void setNativeWindowHost(NativeWindowHost* host);

// The host's reports on the application's first window (Stage.nativeWindow, made on first use
// with the host's options), each a script entry of its own. "closing" (cancelable when the
// user asked, not when a script's close runs): answers whether the close goes on, true when no
// script made the window object.
bool dispatchWindowClosing(PlayerAvmCore& core, bool cancelable);
// "close": the window is gone; its object reads closed from now on.
void dispatchWindowClose(PlayerAvmCore& core);
// The window system changed the first window (the user or the window manager moved it,
// sized it, minimised, maximised or restored it, gave it the focus or took it away): what
// differs from what the scripts last heard goes to its object as "move" and "resize" (with
// the bounds before and after), "displayStateChanging" (not cancelable: the change is made)
// and "displayStateChange", and "activate" or "deactivate". The host calls it once a turn of
// its loop; nothing enters the scripts when nothing changed.
void dispatchWindowChanges(PlayerAvmCore& core);
// A listener of the type was added to or removed from the dispatcher: for a "move" or
// "moving" listener of a window object with a platform window, the window hears whether any
// listener of the two is left.
void windowListenersChanged(PlayerAvmCore& core, pondrak::ScriptObject* dispatcher, pondrak::String* type);

} // namespace player::app
