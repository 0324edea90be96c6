/*
 * Stands in for a browser by answering loads with a posted error, or with nothing for a script
 * URL.
 */
#include "host_ios/app/UnavailableWebView.h"

#include "host_ios/app/PlatformWebViewIOS.h"

namespace hostios {

const char* const UnavailableWebView::kUnavailableMessage
    = "The web view is not available: this application host has no browser engine.";

UnavailableWebView::UnavailableWebView(CoreWebViewClient& client, Post post)
    : m_client(client)
    , m_post(std::move(post))
    , m_alive(std::make_shared<bool>(true))
{
}

UnavailableWebView::~UnavailableWebView()
{
    *m_alive = false;
}

void UnavailableWebView::fail(const std::string& text, int32_t id)
{
    // The task holds the shared flag and not the view, because it may run after the view is gone;
    // the client pointer is used only while the flag is true.
    std::shared_ptr<bool> alive = m_alive;
    CoreWebViewClient* client = &m_client;
    m_post([alive, client, text, id] {
        if (*alive)
            client->error(text, id);
    });
}

void UnavailableWebView::loadURL(const std::string& url)
{
    int32_t kind = webViewSchemeKind(url);
    // A script URL runs in the page without any navigation: with no page, nothing runs.
    if (kind == kWebViewSchemeJavaScript)
        return;
    // Relies on the scheme kinds being ordered, with those that can be shown first. A refused URL
    // leaves the location as it was.
    if (kind > kWebViewLastShownScheme) {
        fail(PlatformWebViewIOS::kProtocolNotSupported + url, player::app::kWebViewProtocolNotSupported);
        return;
    }
    // Set although the load fails, so location() names the URL last tried.
    m_location = url;
    fail(kUnavailableMessage, player::app::kWebViewLoadFailed);
}

void UnavailableWebView::loadString(const std::string&, const std::string&)
{
    m_location = "about:blank";
    fail(kUnavailableMessage, player::app::kWebViewLoadFailed);
}

} // namespace hostios
