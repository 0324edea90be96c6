#pragma once

#include "player/library/app/StageWebView.h"
#include "platform/webview/WebPage.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

// The stage web view of this host over a browser engine's page: which navigations the script
// is asked about, when the location, completion and error events go out, what location and
// title the script reads, and where on the screen the page shows.
namespace hostios {

class PlatformWebViewIOS final : public player::app::PlatformWebView, private platform::webview::WebPageListener {
public:
    using Post = std::function<void(std::function<void()>)>;
    // The screen rectangle of a view port (stage pixels) in the application's window.
    using StageToScreen = std::function<platform::webview::ScreenRect(const platform::window::LayoutRect&)>;
    using PageMaker = std::function<std::unique_ptr<platform::webview::WebPage>(platform::webview::WebPageListener&)>;

    // Null when the engine makes no page. Events the script's own calls cause go through post
    // (the next turn of the frame loop); the page's own events arrive as the engine runs.
    static std::unique_ptr<PlatformWebViewIOS> create(
        player::app::CoreWebViewClient& client, const PageMaker& makePage, Post post, StageToScreen stageToScreen);
    ~PlatformWebViewIOS() override;

    void loadURL(const std::string& url) override;
    void loadString(const std::string& text, const std::string& mimeType) override;
    void stop() override;
    void reload() override { navigate([this] { m_page->reload(); }); }
    void historyBack() override { navigate([this] { m_page->goBack(); }); }
    void historyForward() override { navigate([this] { m_page->goForward(); }); }
    std::string location() const override;
    std::string title() const override;
    bool isHistoryBackEnabled() const override { return !m_disposed && m_page->canGoBack(); }
    bool isHistoryForwardEnabled() const override { return !m_disposed && m_page->canGoForward(); }
    void layout(const platform::window::LayoutRect& viewPort) override;
    void addToStage() override;
    void removeFromStage() override;
    void assignFocus(int32_t direction) override;
    bool drawViewPortToBitmap(uint32_t* pixels, int32_t width, int32_t height, int32_t stride32) override;
    bool mediaPlaybackRequiresUserAction() const override { return m_page->mediaPlaybackRequiresUserAction(); }
    void setMediaPlaybackRequiresUserAction(bool value) override { m_page->setMediaPlaybackRequiresUserAction(value); }

    static const char* const kProtocolNotSupported;

private:
    PlatformWebViewIOS(player::app::CoreWebViewClient& client, Post post, StageToScreen stageToScreen);

    // WebPageListener
    bool decideNavigation(const std::string& url, platform::webview::NavigationKind kind) override;
    void navigationStarted() override;
    void navigationFinished() override;
    void navigationFailed(platform::webview::LoadFailure failure, const std::string& description) override;
    void focusChanged(bool focused) override;

    // Starts a navigation the script asked for.
    void navigate(const std::function<void()>& start);
    void beginScriptLoad();
    void loadContent(const std::string& baseURL);
    void unsupported(const std::string& url);
    void checkLocationChange();

    struct StringContent {
        std::string text;
        std::string mimeType;
    };

    player::app::CoreWebViewClient* m_client;
    std::unique_ptr<platform::webview::WebPage> m_page;
    Post m_post;
    StageToScreen m_stageToScreen;
    // Cleared when the view goes: a listener may dispose the view while one of its events
    // runs, and nothing of the view may be touched after that.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    platform::window::LayoutRect m_viewPort;
    bool m_onStage { false };
    bool m_scriptNavigation { false };
    bool m_hasFocus { false };
    bool m_loadFailed { false };
    bool m_contentFromString { false };
    bool m_disposed { false };
    bool m_locationChangeDispatched { false };
    // Navigations started and not yet finished or failed.
    int32_t m_requestsFinishedCount { 0 };
    std::string m_lastRequestedURL;
    std::string m_webViewLocation;
    // Text loaded by loadString, under the base URL it was shown with.
    std::map<std::string, StringContent> m_stringContent;
};

enum WebViewSchemeKind : int32_t {
    kWebViewSchemeFile = 2,
    kWebViewSchemeJavaScript = 4,
    kWebViewLastShownScheme = 5,
};

// The scheme kind of a URL the view is asked to load: an absolute path is a file (2); http 0,
// https 1, file 2, data 3, javascript 4, about 5, tel 6, sms 7, app 8, app-storage 9; 1000 for
// anything else. Kinds above 5 are never shown.
int32_t webViewSchemeKind(const std::string& url);

} // namespace hostios
