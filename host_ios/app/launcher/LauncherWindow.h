#pragma once

#include "host_ios/app/InitialWindowSettings.h"
#include "player/library/app/NativeWindowHost.h"
#include "platform/window/FramePresenter.h"

#include <memory>
#include <string>
#include <vector>

// The launcher's native windows: the application's first window object drives the launcher's
// window (WindowHost), which opens with the first frame. What a script sets before it opens
// (place, size, title, visibility, icon) is kept and applied when it does.
namespace hostios {

class WindowHost;

// What the windows share with the launcher: the open window, and the close a script asked for.
// The launcher lets go of it when its run ends; a window object that outlives the run then
// drives nothing.
class LauncherWindow;

struct LauncherWindowLink {
    WindowHost* host { nullptr };
    // The first window's platform window while it exists.
    LauncherWindow* window { nullptr };
    bool closeRequested { false };
    bool closed { false };
};

class LauncherWindow final : public player::app::PlatformNativeWindow {
public:
    LauncherWindow(const player::app::WindowOptions&, const InitialWindowSettings&, const std::string& title,
        std::shared_ptr<LauncherWindowLink> link);
    ~LauncherWindow() override;

    // The window just opened: what was set before goes to it.
    void attached();

    player::app::WindowBounds getBounds() const override;
    void setBounds(const player::app::WindowBounds&) override;
    std::string title() const override;
    void setTitle(const std::string&) override;
    bool isVisible() const override;
    void setVisible(bool) override;
    player::app::WindowDisplayState displayState() const override;
    void minimize() override;
    void maximize() override;
    void restore() override;
    void activate() override;
    bool isActive() const override;
    void close() override;
    bool isClosed() const override { return m_link->closed; }
    // The window system shows the largest picture (it scales down better than up).
    bool setIcon(const std::vector<player::app::IconPicture>&) override;
    void iconSize(int32_t& width, int32_t& height) const override;

private:
    platform::window::WindowPresenter* presenter() const;
    void applyIcon();

    std::shared_ptr<LauncherWindowLink> m_link;
    player::app::WindowBounds m_bounds;
    // Whether a script placed the window before it opened.
    bool m_boundsSet { false };
    std::string m_title;
    bool m_visible { true };
    player::app::IconPicture m_icon;
};

// The launcher's window host: the first window's options and title from the descriptor, and
// its platform window over the launcher's window.
class LauncherWindows final : public player::app::NativeWindowHost {
public:
    LauncherWindows(InitialWindowSettings settings, std::string title);
    ~LauncherWindows() override;

    const InitialWindowSettings& settings() const { return m_settings; }
    // The platform options of the first window as the descriptor asks for them.
    platform::window::WindowOptions windowOptions(bool offscreen) const;
    // The launcher's window opened (or, with null, is gone).
    void attach(WindowHost* host);
    // Whether a script closed the window: the launcher then reports the close and ends.
    bool closeRequested() const { return m_link->closeRequested && !m_link->closed; }
    void markClosed() { m_link->closed = true; }

    std::unique_ptr<player::app::PlatformNativeWindow> createPlatformWindow(const player::app::WindowOptions&) override;
    player::app::WindowOptions initialWindowOptions() const override { return m_settings.options; }
    std::string initialWindowTitle() const override { return m_title; }

private:
    InitialWindowSettings m_settings;
    std::string m_title;
    std::shared_ptr<LauncherWindowLink> m_link;
};

} // namespace hostios
