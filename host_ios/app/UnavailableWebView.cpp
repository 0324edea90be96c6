#include "host_ios/app/UnavailableWebView.h"

#include <algorithm>
#include <cctype>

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

namespace {

std::string schemeOf(const std::string& url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    std::string scheme = url.substr(0, colon);
    for (char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
    }
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

} // namespace

void UnavailableWebView::fail(const std::string& text, int32_t id)
{
    std::shared_ptr<bool> alive = m_alive;
    CoreWebViewClient* client = &m_client;
    m_post([alive, client, text, id] {
        if (*alive)
            client->error(text, id);
    });
}

void UnavailableWebView::loadURL(const std::string& url)
{
    std::string scheme = schemeOf(url);
    // A script URL runs in the page without any navigation: with no page, nothing runs.
    if (scheme == "javascript")
        return;
    // The protocols a page could be loaded from; others (telephone, mail...) are never shown.
    static const char* const pageSchemes[] = { "http", "https", "file", "app", "app-storage", "about", "data" };
    bool page = std::any_of(std::begin(pageSchemes), std::end(pageSchemes), [&](const char* s) { return scheme == s; });
    if (!page) {
        fail("The protocol is not supported.: " + url, player::app::kWebViewProtocolNotSupported);
        return;
    }
    m_location = url;
    fail(kUnavailableMessage, player::app::kWebViewLoadFailed);
}

void UnavailableWebView::loadString(const std::string&, const std::string&)
{
    m_location = "about:blank";
    fail(kUnavailableMessage, player::app::kWebViewLoadFailed);
}

} // namespace hostios
