#include "host_ios/app/CTWindow.h"

namespace hostios {

void WindowIdleClose::close()
{
    if (m_window)
        m_window->closeNow();
}

CTWindow::CTWindow(PlatformWindow& platform, WindowEvents* events, Post post, std::function<bool()> inSystemExit,
    std::function<bool(const std::function<void()>&)> enter)
    : m_platform(platform)
    , m_events(events)
    , m_post(std::move(post))
    , m_inSystemExit(std::move(inSystemExit))
    , m_enter(std::move(enter))
    , m_idleClose(std::make_shared<WindowIdleClose>(this))
{
}

CTWindow::~CTWindow()
{
    // A close already posted finds no window.
    m_idleClose->setWindow(nullptr);
}

void CTWindow::createPlatformWindow(const NativeWindowInitOptions& options)
{
    m_options = options;
}

void CTWindow::activate()
{
    if (m_closed || m_closing)
        return;
    m_platform.setVisible(true);
    m_platform.makeKeyAndVisible();
}

void CTWindow::show()
{
    if (!m_holdVisibility)
        m_platform.setVisible(true);
}

void CTWindow::hide()
{
    if (!m_holdVisibility)
        m_platform.setVisible(false);
}

bool CTWindow::mayClose()
{
    return !m_events || m_events->dispatchClosing(true);
}

void CTWindow::close()
{
    if (m_closed || m_closing)
        return;
    m_closing = true;
    if (m_inSystemExit && m_inSystemExit()) {
        m_idleClose->close();
        return;
    }
    // The task holds the close object, not the window: a window gone by then is not touched.
    std::shared_ptr<WindowIdleClose> idleClose = m_idleClose;
    m_post([idleClose] { idleClose->close(); });
}

void CTWindow::closeNow()
{
    auto body = [this] {
        if (m_events)
            m_events->dispatchClosing(false);
        closed();
    };
    // A refused entry leaves the window closing: the close is not tried again.
    if (m_enter)
        m_enter(body);
    else
        body();
}

void CTWindow::closed()
{
    m_closed = true;
    if (m_events)
        m_events->dispatchClose();
    if (m_closedHook)
        m_closedHook(*this);
    if (m_events)
        m_events->collect();
}

} // namespace hostios
