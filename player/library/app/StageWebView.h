#pragma once

#include "platform/window/ScreenLayout.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The stage web view: a web page shown over the stage, outside the display list. The script
// side's checks live in StageWebViewCore, its events in a CoreWebViewClient; the page itself is
// the host's PlatformWebView, made by the factory the host installs.
namespace player::app {

// The script side as the platform view calls it (each call inside the player's entry bracket).
class CoreWebViewClient {
public:
    virtual ~CoreWebViewClient() = default;
    // Answers whether a listener prevented the navigation.
    virtual bool locationChanging(const std::string& url) = 0;
    virtual void locationChange(const std::string& url) = 0;
    // 3228 stands for an id of 0.
    virtual void error(const std::string& text, int32_t errorID) = 0;
    virtual void complete() = 0;
    // Direction codes: 1 "none", 2 "top", 3 "bottom".
    virtual void focusIn(int32_t direction) = 0;
    virtual void focusOut(int32_t direction) = 0;
};

// The platform's web view.
class PlatformWebView {
public:
    virtual ~PlatformWebView() = default;
    virtual void loadURL(const std::string& url) = 0;
    virtual void loadString(const std::string& text, const std::string& mimeType) = 0;
    virtual void stop() { }
    virtual void reload() { }
    virtual void historyBack() { }
    virtual void historyForward() { }
    virtual std::string location() const = 0;
    virtual std::string title() const = 0;
    virtual bool isHistoryBackEnabled() const { return false; }
    virtual bool isHistoryForwardEnabled() const { return false; }
    // Lays the view out again over the view port (stage pixels).
    virtual void layout(const platform::window::LayoutRect& viewPort) { }
    virtual void addToStage() { }
    virtual void removeFromStage() { }
    virtual void assignFocus(int32_t direction) { }
    // The view port's pixels into a bitmap of its size (premultiplied 0xAARRGGBB, rows of
    // stride32 words); false when the page cannot be drawn (the bitmap is left as it was).
    virtual bool drawViewPortToBitmap(uint32_t* pixels, int32_t width, int32_t height, int32_t stride32) { return false; }
    virtual bool mediaPlaybackRequiresUserAction() const { return true; }
    virtual void setMediaPlaybackRequiresUserAction(bool) { }
    virtual void onNativeFocusOut() { }
};

// Error numbers of the web view's script side, and of its events.
enum WebViewError : int32_t {
    kWebViewNullArgument = 2007,
    kWebViewArgumentError = 2004,
    kWebViewOutOfRange = 2006,
    kWebViewLoadFailed = 3228,
    kWebViewProtocolNotSupported = 3229,
};

// The script side's checks of a stage web view, over its platform view. Every operation but
// dispose answers an error number (0 for none); the script side throws it.
class StageWebViewCore {
public:
    // contentVersion below 69 always requires a user action for media.
    void init(std::unique_ptr<PlatformWebView> view, bool mediaPlaybackRequiresUserAction, int contentVersion);
    bool isUsable() const { return m_view && !m_disposed; }
    PlatformWebView* view() const { return m_view.get(); }

    int32_t loadURL(const std::optional<std::string>& url);
    int32_t loadString(const std::optional<std::string>& text, const std::optional<std::string>& mimeType);
    // A null rectangle (none) stores an empty view port.
    struct Rect {
        double x, y, width, height;
    };
    int32_t setViewPort(const std::optional<Rect>& rect);
    // None while the view port is empty.
    std::optional<Rect> viewPort() const;
    int32_t setOnStage(bool onStage);
    bool isOnStage() const { return m_onStage; }
    int32_t assignFocus(const std::optional<std::string>& direction);
    int32_t drawViewPortToBitmap(uint32_t* pixels, int32_t width, int32_t height, int32_t stride32, bool isNull);
    // The view leaves the stage and goes; later operations answer 2004.
    void dispose();
    bool isDisposed() const { return m_disposed; }
    int32_t layouts() const { return m_layouts; }

private:
    std::unique_ptr<PlatformWebView> m_view;
    platform::window::LayoutRect m_viewPort;
    bool m_onStage { false };
    bool m_disposed { false };
    int32_t m_layouts { 0 };
};

// The host's maker of platform views; none leaves every web view without one (error 2004).
using WebViewFactory = std::function<std::unique_ptr<PlatformWebView>(CoreWebViewClient&)>;
void setWebViewFactory(WebViewFactory factory);

} // namespace player::app
