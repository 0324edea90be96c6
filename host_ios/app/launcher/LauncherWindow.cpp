/*
 * Keeps the window object that scripts hold in step with the launcher's one real window.
 * LauncherWindow stores place, title, visibility and icon, and passes changes on to the presenter
 * it reaches through the shared link; while there is no presenter, the stored values answer
 * instead. LauncherWindows::attach() puts the host into the link and has a window object made
 * earlier replay what it stored. A close travels the other way: close() only raises a flag in the
 * link, which closeRequested() reports until the run is marked closed.
 */
#include "host_ios/app/launcher/LauncherWindow.h"

#include "host_ios/app/WindowHost.h"

#include <algorithm>
#include <cstdint>

namespace hostios {

using player::app::IconPicture;
using player::app::WindowBounds;
using player::app::WindowDisplayState;

LauncherWindow::LauncherWindow(const player::app::WindowOptions& options, const InitialWindowSettings& settings,
    const std::string& title, std::shared_ptr<LauncherWindowLink> link)
    : PlatformNativeWindow(options)
    , m_link(std::move(link))
    , m_title(title)
    , m_visible(settings.visible)
{
    // Bounds are kept as edges, with unset values as 0: x 100 and width 320 give xmin 100 and xmax
    // 420. m_boundsSet stays false, so attached() does not push these defaults onto the window.
    int x = settings.x.value_or(0), y = settings.y.value_or(0);
    m_bounds = { x, x + settings.width.value_or(0), y, y + settings.height.value_or(0) };
    m_link->window = this;
}

LauncherWindow::~LauncherWindow()
{
    // Only this object's own registration is cleared. After that createPlatformWindow() can make a
    // window again.
    if (m_link->window == this)
        m_link->window = nullptr;
}

platform::window::WindowPresenter* LauncherWindow::presenter() const
{
    // Asked afresh at each use and not stored, because attach(nullptr) or the end of the run takes
    // the presenter away.
    return m_link->host && !m_link->closed ? &m_link->host->presenter() : nullptr;
}

void LauncherWindow::attached()
{
    platform::window::WindowPresenter* shown = presenter();
    if (!shown)
        return;
    shown->setTitle(m_title);
    // Only bounds given through setBounds() are replayed; the constructor's may have no width or
    // height.
    if (m_boundsSet)
        shown->setBounds({ m_bounds.xmin, m_bounds.ymin, m_bounds.width(), m_bounds.height() });
    // Shown after title and bounds are in place, so a window that appears here already has both.
    shown->setVisible(m_visible);
    applyIcon();
}

WindowBounds LauncherWindow::getBounds() const
{
    platform::window::WindowPresenter* shown = presenter();
    if (!shown)
        return m_bounds;
    platform::window::DisplayRect r = shown->bounds();
    return { r.x, r.x + r.width, r.y, r.y + r.height };
}

// A window is at least one pixel a side and at most the largest side the launcher draws.
void LauncherWindow::setBounds(const WindowBounds& bounds)
{
    constexpr int32_t kLargestSide = 4096;
    int32_t width = std::clamp(bounds.width(), 1, kLargestSide);
    int32_t height = std::clamp(bounds.height(), 1, kLargestSide);
    // The clamped size is stored too, so getBounds() agrees before the window opens. The top left
    // corner stays: xmin 10 with a width of 5000 gives xmax 4106, and a width of 0 becomes 1.
    m_bounds = { bounds.xmin, bounds.xmin + width, bounds.ymin, bounds.ymin + height };
    m_boundsSet = true;
    if (platform::window::WindowPresenter* shown = presenter())
        shown->setBounds({ bounds.xmin, bounds.ymin, width, height });
}

std::string LauncherWindow::title() const
{
    platform::window::WindowPresenter* shown = presenter();
    return shown ? shown->title() : m_title;
}

void LauncherWindow::setTitle(const std::string& title)
{
    // Stored even while the window is open, since title() falls back on it once the presenter is
    // gone.
    m_title = title;
    if (platform::window::WindowPresenter* shown = presenter())
        shown->setTitle(title);
}

bool LauncherWindow::isVisible() const
{
    platform::window::WindowPresenter* shown = presenter();
    return shown ? shown->isVisible() : m_visible;
}

void LauncherWindow::setVisible(bool visible)
{
    m_visible = visible;
    if (platform::window::WindowPresenter* shown = presenter())
        shown->setVisible(visible);
}

WindowDisplayState LauncherWindow::displayState() const
{
    platform::window::WindowPresenter* shown = presenter();
    // Without a presenter the state reads as Normal: minimize(), maximize() and restore() store
    // nothing to replay.
    switch (shown ? shown->state() : platform::window::WindowState::Normal) {
    case platform::window::WindowState::Minimized:
        return WindowDisplayState::Minimized;
    case platform::window::WindowState::Maximized:
        return WindowDisplayState::Maximized;
    default:
        return WindowDisplayState::Normal;
    }
}

void LauncherWindow::minimize()
{
    if (platform::window::WindowPresenter* shown = presenter())
        shown->minimize();
}

void LauncherWindow::maximize()
{
    if (platform::window::WindowPresenter* shown = presenter())
        shown->maximize();
}

void LauncherWindow::restore()
{
    if (platform::window::WindowPresenter* shown = presenter())
        shown->restore();
}

void LauncherWindow::activate()
{
    // setVisible() also stores the wish, so a window activated before it opens is visible when it
    // does.
    setVisible(true);
    if (platform::window::WindowPresenter* shown = presenter())
        shown->raise();
}

// The window the user types into. A window drawn in memory has no keyboard: it is active
// while it is shown and not minimised.
bool LauncherWindow::isActive() const
{
    platform::window::WindowPresenter* shown = presenter();
    if (!shown || !isVisible() || displayState() == WindowDisplayState::Minimized)
        return false;
    return shown->isOffscreen() || shown->hasInputFocus();
}

void LauncherWindow::close()
{
    // Only a request: isClosed() stays false until markClosed() is called, and a request after
    // that is ignored.
    if (!m_link->closed)
        m_link->closeRequested = true;
}

bool LauncherWindow::setIcon(const std::vector<IconPicture>& pictures)
{
    // Compared by area in 64 bits, as the product of two sides may not fit in 32. Pictures without
    // a positive width and height are passed over, and of equal areas the first wins.
    const IconPicture* largest = nullptr;
    for (const IconPicture& picture : pictures) {
        if (picture.width > 0 && picture.height > 0
            && (!largest || int64_t(picture.width) * picture.height > int64_t(largest->width) * largest->height))
            largest = &picture;
    }
    m_icon = largest ? *largest : IconPicture();
    applyIcon();
    return largest != nullptr;
}

void LauncherWindow::iconSize(int32_t& width, int32_t& height) const
{
    width = m_icon.width;
    height = m_icon.height;
}

// The window system takes RGBA bytes; the pictures are ARGB words.
void LauncherWindow::applyIcon()
{
    platform::window::WindowPresenter* shown = presenter();
    if (!shown || m_icon.argb.empty())
        return;
    // Shifts make the byte order the same on every machine: the word 0x80FF4020 becomes the bytes
    // FF 40 20 80, with alpha last.
    std::vector<uint8_t> rgba(m_icon.argb.size() * 4);
    for (size_t i = 0; i < m_icon.argb.size(); ++i) {
        uint32_t pixel = m_icon.argb[i];
        rgba[i * 4] = uint8_t(pixel >> 16);
        rgba[i * 4 + 1] = uint8_t(pixel >> 8);
        rgba[i * 4 + 2] = uint8_t(pixel);
        rgba[i * 4 + 3] = uint8_t(pixel >> 24);
    }
    shown->setIcon(rgba.data(), m_icon.width, m_icon.height);
}

// The title is chosen from m_settings and not from the parameter, which has been moved from by
// then. This relies on m_settings being declared before m_title.
LauncherWindows::LauncherWindows(InitialWindowSettings settings, std::string title)
    : m_settings(std::move(settings))
    , m_title(m_settings.title.empty() ? std::move(title) : m_settings.title)
    , m_link(std::make_shared<LauncherWindowLink>())
{
}

LauncherWindows::~LauncherWindows()
{
    // Window objects share the link and may outlive this host; from here their presenter() is null
    // and isClosed() is true.
    m_link->host = nullptr;
    m_link->closed = true;
}

platform::window::WindowOptions LauncherWindows::windowOptions(bool offscreen) const
{
    platform::window::WindowOptions options;
    options.offscreen = offscreen;
    options.resizable = m_settings.options.resizable;
    options.visible = m_settings.visible;
    options.borderless = m_settings.options.systemChrome == 3;
    options.x = m_settings.x;
    options.y = m_settings.y;
    return options;
}

void LauncherWindows::attach(WindowHost* host)
{
    m_link->host = host;
    // A window object made before the host opened gets its stored state applied here; one made
    // later finds the host through the link.
    if (host && m_link->window)
        m_link->window->attached();
}

std::unique_ptr<player::app::PlatformNativeWindow> LauncherWindows::createPlatformWindow(
    const player::app::WindowOptions& options)
{
    // This desktop shows one window: only the first gets the launcher's.
    if (m_link->window)
        return nullptr;
    // The constructor registers the new window in the link, which is what makes the next call
    // return null.
    return std::make_unique<LauncherWindow>(options, m_settings, m_title, m_link);
}

} // namespace hostios
