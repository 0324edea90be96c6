#pragma once

#include "platform/gamepad/CTGameInput.h"
#include "host_ios/app/CTViewClient.h"
#include "host_ios/app/CTWindow.h"
#include "host_ios/app/StageInputRouter.h"
#include "host_ios/app/StageTouchInput.h"
#include "platform/window/FramePresenter.h"
#include "platform/window/InputEvents.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

// The application's window: the frames the software renderer draws shown in a window (on the
// screen, or on SDL's offscreen driver when there is no display), the window's input routed
// to the stage, and the window's stage-view face (orientation turns the window, full screen).
namespace hostios {

class CTAppController;

// Where input goes until the player's view takes input: one line per event on
// the output, in movie pixels.
class ReportingInputSink final : public StageInputSink {
public:
    explicit ReportingInputSink(std::FILE* out)
        : m_out(out)
    {
    }
    void mouse(MouseKind, ViewPoint) override;
    void doubleClick(ViewPoint) override;
    void touch(const TouchEventData&) override;
    void gesture(const GestureEvent&) override;
    void key(bool down, int code, bool shift, bool control, bool alt) override;
    void text(const std::string&) override;
    void composition(const std::string& text, int cursor, int length) override;

private:
    std::FILE* m_out;
};

// Game controllers reported the same way: devices as they come and go, control changes.
class ReportingGameInputListener final : public GameInputListener {
public:
    explicit ReportingGameInputListener(std::FILE* out)
        : m_out(out)
    {
    }
    // Devices are enabled as they come, so that their changes are reported.
    void deviceAdded(CTGameInputDevice&) override;
    void deviceRemoved(CTGameInputDevice&) override;
    void controlChanged(CTGameInputControl&) override;

private:
    std::FILE* m_out;
};

// Timers of the input recognisers on the frame loop's clock.
class LoopTimers final : public InputTimers {
public:
    int schedule(double seconds, std::function<void()> task) override;
    void cancel(int timer) override { m_timers.erase(timer); }
    void runDue(double now);
    void setNow(double now) { m_now = now; }

private:
    struct Timer {
        double due;
        std::function<void()> task;
    };
    std::map<int, Timer> m_timers;
    int m_next { 1 };
    double m_now { 0 };
};

// A game controller's event to the device of its controller: buttons, d-pad, sticks and
// triggers by their control, Start as the pause button.
void routeControllerEvent(CTGameInput&, const platform::window::InputEvent&);

class WindowHost final : public StageViewSurface, public PlatformWindow {
public:
    // Opens a window of the content size; offscreen draws into memory. Null with a message.
    static std::unique_ptr<WindowHost> open(const std::string& title, int width, int height, bool offscreen,
        StageInputSink& sink, std::string& error);
    // The same with the window's options (place, visibility, frame); their offscreen decides.
    static std::unique_ptr<WindowHost> open(const std::string& title, int width, int height,
        const platform::window::WindowOptions& options, StageInputSink& sink, std::string& error);

    // Shows one frame (straight RGBA, rows top to bottom).
    bool present(const uint8_t* rgba, int width, int height);
    // Routes the waiting input; window events reach the controller as the life cycle.
    // False once the window asked to quit.
    bool pumpInput(CTAppController& controller, double now);
    bool screenshot(const std::string& path, std::string& error) const;
    // Puts an input event (in window points) into the window's queue, as the system would:
    // the next pumpInput routes it. False when the queue does not take that kind.
    bool postInput(const platform::window::InputEvent& event) { return m_pump.post(event); }
    // Told of every input event the stage receives (the application's idle time).
    void setUserInputHook(std::function<void()> hook) { m_userInput = std::move(hook); }
    // Where the game controllers' events go; null drops them.
    void setGameInput(CTGameInput* gameInput) { m_gameInput = gameInput; }
    platform::window::WindowPresenter& presenter() { return *m_presenter; }

    // StageViewSurface: the orientation decides whether the window stands tall or wide.
    int64_t orientation() const override { return m_orientation; }
    void setOrientation(int64_t orientation) override;
    void setAspectRatio(int32_t aspectRatio) override { m_aspectRatio = aspectRatio; }
    bool autoOrients() const override { return m_autoOrients; }
    void setAutoOrients(bool value) override { m_autoOrients = value; }
    // Full screen covers the window's display; the window's size follows, and so does the
    // input's measure of it.
    bool isFullScreen() const override { return m_presenter->isFullScreen(); }
    void setFullScreen(bool fullScreen) override;
    double contentWidth() const override { return m_presenter->contentWidth(); }
    double contentHeight() const override { return m_presenter->contentHeight(); }
    double boundsWidth() const override;
    double boundsHeight() const override;
    double screenWidth() const override;
    double screenHeight() const override;
    void setCursor(platform::window::CursorKind kind, const platform::window::CursorImage* image) override
    {
        m_presenter->setCursor(kind, image);
    }

    // A position in window points as a movie pixel: points to the window's pixels (pixelsPerPoint),
    // then through the rectangle the content is drawn in (window pixels) to the content's size.
    static ViewPoint moviePointOf(ViewPoint windowPoint, double pixelsPerPoint, const platform::window::LayoutRect& drawn,
        int contentWidth, int contentHeight);

    // PlatformWindow
    void setVisible(bool visible) override { m_visible = visible; }
    void makeKeyAndVisible() override { m_visible = true; }
    bool isKey() const override { return m_visible; }
    void setSize(int width, int height) override { m_presenter->setSize(width, height); }

private:
    WindowHost(std::unique_ptr<platform::window::WindowPresenter>, StageInputSink& sink);
    ViewPoint toMovie(ViewPoint) const;
    void lifeCycle(const platform::window::InputEvent&, CTAppController&);
    void turnWithWindow(int width, int height);

    std::unique_ptr<platform::window::WindowPresenter> m_presenter;
    StageInputSink& m_sink;
    platform::window::InputPump m_pump;
    LoopTimers m_timers;
    std::function<void()> m_userInput;
    CTGameInput* m_gameInput { nullptr };
    StageTouchInput m_touches;
    StageInputRouter m_router;
    int64_t m_orientation { kOrientationPortrait };
    int32_t m_aspectRatio { kAspectAny };
    bool m_autoOrients { false };
    bool m_visible { true };
};

} // namespace hostios
