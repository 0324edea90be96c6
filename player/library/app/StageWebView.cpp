/*
 * Checks what a script asks of its web view and passes on to the platform view what holds,
 * answering an error number otherwise. init has to come first with a real view, since without one
 * the operations answer 2004. The last view port and the on-stage flag are kept so that a repeated
 * value does no work, and the view port also decides whether focus and drawing go through. dispose
 * ends this for good.
 */
#include "player/library/app/StageWebView.h"


namespace player::app {

void StageWebViewCore::init(std::unique_ptr<PlatformWebView> view, bool mediaPlaybackRequiresUserAction, int contentVersion)
{
    m_view = std::move(view);
    // Version 68 passes true even when the script asked for false; version 69 passes what the
    // script asked.
    if (m_view)
        m_view->setMediaPlaybackRequiresUserAction(mediaPlaybackRequiresUserAction || contentVersion < 69);
}

int32_t StageWebViewCore::loadURL(const std::optional<std::string>& url)
{
    if (!isUsable())
        return kWebViewArgumentError;
    if (!url)
        return kWebViewNullArgument;
    m_view->loadURL(*url);
    return 0;
}

int32_t StageWebViewCore::loadString(const std::optional<std::string>& text, const std::optional<std::string>& mimeType)
{
    if (!isUsable())
        return kWebViewArgumentError;
    if (!text || !mimeType)
        return kWebViewNullArgument;
    m_view->loadString(*text, *mimeType);
    return 0;
}

int32_t StageWebViewCore::setViewPort(const std::optional<Rect>& rect)
{
    if (!isUsable())
        return kWebViewArgumentError;
    platform::window::LayoutRect port;
    if (rect) {
        const Rect& r = *rect;
        for (double value : { r.x, r.y, r.width, r.height }) {
            // NaN would slip through the range test below, as each comparison with it is false,
            // and it has no integer to be cast to.
            if (!std::isfinite(value))
                return kWebViewArgumentError;
        }
        if (r.height >= 8192 || r.width >= 8192 || r.y > 8191 || r.x < -8192 || r.x > 8191 || r.y < -8192)
            return kWebViewOutOfRange;
        // Nearest integers, ties to even (the default rounding mode).
        int32_t left = static_cast<int32_t>(std::nearbyint(r.x));
        int32_t top = static_cast<int32_t>(std::nearbyint(r.y));
        int32_t width = static_cast<int32_t>(std::nearbyint(r.width));
        int32_t height = static_cast<int32_t>(std::nearbyint(r.height));
        if (left == platform::window::kUnsetSourceRect || width < 0 || height < 0)
            return kWebViewArgumentError;
        // The far edges come from the rounded parts, not from the exact sum: x 10.5 and width 20.5
        // give 10 and 20, so xmax is 30, not 31.
        port = { left, left + width, top, top + height };
    }
    if (port == m_viewPort)
        return 0;
    m_viewPort = port;
    ++m_layouts;
    m_view->layout(m_viewPort);
    return 0;
}

std::optional<StageWebViewCore::Rect> StageWebViewCore::viewPort() const
{
    if (m_viewPort == platform::window::LayoutRect {})
        return std::nullopt;
    return Rect { double(m_viewPort.xmin), double(m_viewPort.ymin), double(m_viewPort.width()),
        double(m_viewPort.height()) };
}

int32_t StageWebViewCore::setOnStage(bool onStage)
{
    if (!isUsable())
        return kWebViewArgumentError;
    if (onStage == m_onStage)
        return 0;
    m_onStage = onStage;
    if (onStage) {
        m_view->addToStage();
        ++m_layouts;
        m_view->layout(m_viewPort);
    } else {
        m_view->removeFromStage();
    }
    return 0;
}

int32_t StageWebViewCore::assignFocus(const std::optional<std::string>& direction)
{
    if (!isUsable())
        return kWebViewArgumentError;
    if (!direction)
        return kWebViewNullArgument;
    // This comes before the direction is read, so off the stage or with an empty view port even an
    // unknown direction answers 0.
    if (!m_onStage || m_viewPort.width() <= 0 || m_viewPort.height() <= 0)
        return 0;
    int32_t code = *direction == "bottom" ? 3 : *direction == "top" ? 2 : *direction == "none" ? 1 : 0;
    if (!code)
        return kWebViewArgumentError;
    m_view->assignFocus(code);
    return 0;
}

int32_t StageWebViewCore::drawViewPortToBitmap(uint32_t* pixels, int32_t width, int32_t height, int32_t stride32, bool isNull)
{
    if (!isUsable())
        return kWebViewArgumentError;
    if (isNull)
        return kWebViewNullArgument;
    if (width != m_viewPort.width() || height != m_viewPort.height())
        return kWebViewArgumentError;
    // The size is checked first, so a bitmap without pixels still fails on a wrong size.
    if (!pixels)
        return 0;
    m_view->drawViewPortToBitmap(pixels, width, height, stride32);
    return 0;
}

void StageWebViewCore::dispose()
{
    if (m_disposed)
        return;
    // Set before the view is taken down, so that WebViewState drops any event the view reports
    // while leaving.
    m_disposed = true;
    if (m_view && m_onStage)
        m_view->removeFromStage();
    m_onStage = false;
    m_view.reset();
}

} // namespace player::app
