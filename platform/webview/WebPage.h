#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A browser engine's page, as the application host's web view drives it: loads, history,
// geometry on the screen, a snapshot of what it shows. The engine tells its listener about
// navigations (asking whether each may go ahead) and their progress. Everything runs on the
// thread that pumps the engine's main loop (pumpWebPages), which is the host's frame loop.
namespace platform::webview {

// Why a navigation happens, as far as the host's decisions care.
enum class NavigationKind {
    Other,
    BackForward,
    Reload,
};

// How a load failed: an interrupted frame load and a cancelled one are told apart from real
// failures, which carry the engine's description.
enum class LoadFailure {
    Interrupted,
    Cancelled,
    Certificate,
    Other,
};

class WebPageListener {
public:
    virtual ~WebPageListener() = default;
    // A navigation of the main frame (or of a frame that would open a new window, which the
    // page loads itself) is about to start; answers whether it may.
    virtual bool decideNavigation(const std::string& url, NavigationKind kind) = 0;
    virtual void navigationStarted() = 0;
    virtual void navigationFinished() = 0;
    virtual void navigationFailed(LoadFailure failure, const std::string& description) = 0;
    virtual void focusChanged(bool focused) = 0;
};

// A rectangle on the screen, in pixels.
struct ScreenRect {
    int32_t x { 0 };
    int32_t y { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    bool operator==(const ScreenRect&) const = default;
};

class WebPage {
public:
    virtual ~WebPage() = default;
    virtual void loadURL(const std::string& url) = 0;
    // Shows text of a MIME type as if it came from baseURL.
    virtual void loadContent(const std::string& text, const std::string& mimeType, const std::string& baseURL) = 0;
    // Runs script text in the page, without waiting for its result.
    virtual void runScript(const std::string& text) = 0;
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // The page's current URL (empty when none) and title (empty when none).
    virtual std::string url() const = 0;
    virtual std::string title() const = 0;
    // Where the page shows on the screen; an empty rectangle or hidden shows nothing.
    virtual void setFrame(const ScreenRect& frame) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void focus() = 0;
    // What the page shows, scaled to width x height, as premultiplied 0xAARRGGBB pixels of
    // rows of stride32 words. False when the engine cannot draw it.
    virtual bool snapshot(uint32_t* pixels, int32_t width, int32_t height, int32_t stride32) = 0;
    virtual void setMediaPlaybackRequiresUserAction(bool value) = 0;
    virtual bool mediaPlaybackRequiresUserAction() const = 0;
};

// The engine on this system: false when it cannot start (no display, or none built in).
bool isWebEngineAvailable();
// A new page that reports to listener, or null when the engine is not available.
std::unique_ptr<WebPage> createWebPage(WebPageListener& listener);
// Runs what the engine's main loop has ready, without waiting; nothing before the engine
// started. The host calls it from its frame loop: no other thread drives the engine.
void pumpWebPages();

} // namespace platform::webview
