#pragma once

#include "host_ios/app/ApplicationRuntime.h"

#include <functional>
#include <memory>
#include <string>

// The application's native window: its init options, its visibility and its close, which runs
// on the next turn of the main loop (at once while the system ends the application), so that
// a script closing its window from a listener finishes that listener first.
namespace hostios {

// The script side of a window: "closing" and "close" as the window object dispatches them.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    // Answers whether the default action was not prevented.
    virtual bool dispatchClosing(bool cancelable) = 0;
    virtual void dispatchClose() = 0;
    // Runs the player's full collection after the close.
    virtual void collect() { }
};

// Where the window shows: the platform window (visible, key).
class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;
    virtual void setVisible(bool) = 0;
    virtual void makeKeyAndVisible() = 0;
    virtual bool isKey() const = 0;
    virtual void setSize(int width, int height) = 0;
};

class CTWindow;

// The deferred close: it holds a plain pointer that the window clears when it goes, so a close
// that arrives afterwards does nothing.
class WindowIdleClose {
public:
    explicit WindowIdleClose(CTWindow* window)
        : m_window(window)
    {
    }
    void setWindow(CTWindow* window) { m_window = window; }
    void close();

private:
    CTWindow* m_window;
};

class CTWindow {
public:
    using Post = std::function<void(std::function<void()>)>;
    // post runs a task on the next turn of the main loop; inSystemExit tells whether the system
    // is ending the application; enter runs a body inside the player's entry bracket and
    // answers whether it ran.
    CTWindow(PlatformWindow&, WindowEvents*, Post post, std::function<bool()> inSystemExit,
        std::function<bool(const std::function<void()>&)> enter);
    ~CTWindow();

    void createPlatformWindow(const NativeWindowInitOptions&);
    const NativeWindowInitOptions& options() const { return m_options; }

    void activate();
    void show();
    void hide();
    void setHoldVisibility(bool hold) { m_holdVisibility = hold; }
    // With a script window: dispatches a cancelable "closing" and answers whether it went on.
    bool mayClose();
    void close();
    bool isClosed() const { return m_closed; }
    bool isClosing() const { return m_closing; }
    void setClosedHook(std::function<void(CTWindow&)> hook) { m_closedHook = std::move(hook); }

private:
    friend class WindowIdleClose;
    void closeNow();
    void closed();

    PlatformWindow& m_platform;
    WindowEvents* m_events;
    Post m_post;
    std::function<bool()> m_inSystemExit;
    std::function<bool(const std::function<void()>&)> m_enter;
    std::function<void(CTWindow&)> m_closedHook;
    NativeWindowInitOptions m_options;
    std::shared_ptr<WindowIdleClose> m_idleClose;
    bool m_closed { false };
    bool m_closing { false };
    bool m_holdVisibility { false };
};

} // namespace hostios
