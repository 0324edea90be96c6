/*
 * Drives a browser page for the script and turns the page's events into location, completion,
 * error and focus events. A script load stops the page, resets the load state and sets
 * m_scriptNavigation, which lets decideNavigation pass it without asking the client; other
 * navigations may be put to locationChanging. Starts and ends move m_requestsFinishedCount, and a
 * finish that brings it to 0 reports completion. Client callbacks may destroy the view, so code
 * that continues after one keeps a copy of m_alive and tests it first.
 */
#include "host_ios/app/PlatformWebViewIOS.h"

#include "platform/FileSystem.h"

#include <chrono>
#include <strings.h>

namespace hostios {

using platform::webview::LoadFailure;
using platform::webview::NavigationKind;

const char* const PlatformWebViewIOS::kProtocolNotSupported = "The protocol is not supported.: ";

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The URL up to and including its first '#': two URLs of one page that both carry a
// fragment compare equal, one without a fragment differs from the same with one.
std::string throughFragmentMark(const std::string& url)
{
    size_t mark = url.find('#');
    return mark == std::string::npos ? url : url.substr(0, mark + 1);
}

// A file URL of a path written as a URL or as a path: "file:" dropped, the path
// standardised and its escapes decoded.
std::string fileURLOf(const std::string& text)
{
    std::string path = text;
    if (path.size() >= 5 && strncasecmp(path.c_str(), "file:", 5) == 0)
        path.erase(0, 5);
    path = PlatformPathText::standardize(path);
    std::string decoded;
    // If decoding fails, the path is used with its escapes as written.
    return PlatformPathText::fileURLString(PlatformPathText::percentDecode(path, decoded) ? decoded : path);
}

// Keeping '%' stops double encoding: "%20" stays as it is instead of becoming "%2520".
bool isKeptInEscapedURL(unsigned char c)
{
    return PlatformPathText::isURLQueryCharacter(c) || c == '%' || c == '#';
}

// A URL the engine would refuse as written: what follows the host (from the first '/', '?'
// or '#' after the scheme) is percent-encoded, escapes and the fragment mark kept.
std::string escapedURL(const std::string& url)
{
    if (PlatformPathText::isValidURLString(url))
        return url;
    size_t schemeEnd = url.find("://");
    size_t hostStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    size_t rest = url.find_first_of("/?#", hostStart);
    if (rest == std::string::npos)
        return url;
    return url.substr(0, rest) + PlatformPathText::percentEncode(url.substr(rest), isKeptInEscapedURL);
}

} // namespace

int32_t webViewSchemeKind(const std::string& url)
{
    if (!url.empty() && url[0] == '/')
        return kWebViewSchemeFile;
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon > 31)
        return 1000;
    // The position in this table is the kind number, so the order matters: file must stay at 2,
    // javascript at 4 and about at 5, the last kind shown.
    static const char* const schemes[]
        = { "http", "https", "file", "data", "javascript", "about", "tel", "sms", "app", "app-storage" };
    std::string scheme = url.substr(0, colon);
    for (int32_t kind = 0; kind < int32_t(std::size(schemes)); ++kind) {
        if (equalsIgnoringCase(scheme, schemes[kind]))
            return kind;
    }
    return 1000;
}

std::unique_ptr<PlatformWebViewIOS> PlatformWebViewIOS::create(
    player::app::CoreWebViewClient& client, const PageMaker& makePage, Post post, StageToScreen stageToScreen)
{
    // The view is built before its page because the page maker needs it as the listener. If no
    // page comes back, the view is destroyed, which is why the destructor tests m_page.
    std::unique_ptr<PlatformWebViewIOS> view(new PlatformWebViewIOS(client, std::move(post), std::move(stageToScreen)));
    view->m_page = makePage(*view);
    if (!view->m_page)
        return nullptr;
    return view;
}

PlatformWebViewIOS::PlatformWebViewIOS(player::app::CoreWebViewClient& client, Post post, StageToScreen stageToScreen)
    : m_client(&client)
    , m_post(std::move(post))
    , m_stageToScreen(std::move(stageToScreen))
{
}

PlatformWebViewIOS::~PlatformWebViewIOS()
{
    *m_alive = false;
    // The flags change before the page is stopped, so an event raised by stopping finds the view
    // disposed and does nothing.
    m_client = nullptr;
    m_disposed = true;
    if (m_page)
        m_page->stop();
}

void PlatformWebViewIOS::unsupported(const std::string& url)
{
    m_lastRequestedURL = url;
    m_loadFailed = true;
    std::string text = kProtocolNotSupported + url;
    // The task may run after the view is gone. It owns a share of the flag and tests it before
    // reading any member.
    m_post([alive = m_alive, this, text] {
        if (*alive && m_client)
            m_client->error(text, player::app::kWebViewProtocolNotSupported);
    });
}

void PlatformWebViewIOS::beginScriptLoad()
{
    // stop comes first because it clears m_scriptNavigation; called later, it would undo the mark
    // set below.
    stop();
    m_loadFailed = false;
    m_contentFromString = false;
    m_requestsFinishedCount = 0;
    m_scriptNavigation = true;
}

void PlatformWebViewIOS::loadURL(const std::string& url)
{
    int32_t kind = webViewSchemeKind(url);
    if (kind > kWebViewLastShownScheme) {
        unsupported(url);
        return;
    }
    if (m_disposed)
        return;
    beginScriptLoad();
    if (kind == kWebViewSchemeJavaScript) {
        // A script URL runs in the page as it stands: no navigation follows.
        m_page->runScript(url);
        // Left set, the mark would let the page's next navigation through without asking the
        // client.
        m_scriptNavigation = false;
        return;
    }
    m_page->loadURL(kind == kWebViewSchemeFile ? fileURLOf(url) : escapedURL(url));
}

void PlatformWebViewIOS::loadString(const std::string& text, const std::string& mimeType)
{
    if (m_disposed)
        return;
    stop();
    m_loadFailed = false;
    m_contentFromString = false;
    m_requestsFinishedCount = 0;
    // Unique per load: the time alone would give two loads of one second one base URL, and
    // going back to the second would show the first.
    static uint64_t serial = 0;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    std::string baseURL = "about:blank?content=" + std::to_string(seconds.count()) + "-" + std::to_string(++serial);
    // Kept after the load so that going back or reloading can find the text by its base URL.
    m_stringContent.emplace(baseURL, StringContent { text, mimeType });
    loadContent(baseURL);
}

void PlatformWebViewIOS::loadContent(const std::string& baseURL)
{
    auto found = m_stringContent.find(baseURL);
    if (found == m_stringContent.end())
        return;
    // The state is set before the page is called, since the page may ask decideNavigation during
    // the call. m_lastRequestedURL takes the text itself, which location then returns.
    m_scriptNavigation = true;
    m_contentFromString = true;
    m_lastRequestedURL = found->second.text;
    m_page->loadContent(found->second.text, found->second.mimeType, baseURL);
}

void PlatformWebViewIOS::navigate(const std::function<void()>& start)
{
    if (m_disposed)
        return;
    beginScriptLoad();
    start();
}

void PlatformWebViewIOS::stop()
{
    m_page->stop();
    m_scriptNavigation = false;
}

bool PlatformWebViewIOS::decideNavigation(const std::string& url, NavigationKind kind)
{
    if (m_disposed)
        return false;
    if (m_requestsFinishedCount == 0)
        m_locationChangeDispatched = false;
    // Going back to (or reloading) text the script loaded shows that text again.
    if (kind != NavigationKind::Other && m_stringContent.count(url)) {
        // The page's own navigation is refused and replaced by a fresh load. Without the test on
        // kind, a text load arriving here under its base URL would be refused and restarted.
        loadContent(url);
        return false;
    }
    bool sameDocument = webViewSchemeKind(url) != kWebViewSchemeFile
        && equalsIgnoringCase(throughFragmentMark(m_lastRequestedURL), throughFragmentMark(url));
    if (!m_contentFromString)
        m_lastRequestedURL = url;
    if (webViewSchemeKind(url) > kWebViewLastShownScheme) {
        unsupported(url);
        return false;
    }
    if (m_scriptNavigation) {
        // The mark covers one navigation; a later one is judged as the page's own.
        m_scriptNavigation = false;
        return true;
    }
    if (sameDocument)
        return true;
    std::shared_ptr<bool> alive = m_alive;
    bool prevented = m_client && m_client->locationChanging(url);
    if (!*alive || m_disposed)
        return false;
    if (prevented) {
        // Forgetting the refused URL makes a second try ask the client again; otherwise it would
        // pass as the same document.
        m_lastRequestedURL.clear();
        return false;
    }
    checkLocationChange();
    return *alive;
}

// Reports the page's address when it differs, ignoring case, from the last one reported. The new
// value is stored before the client is called, because the client may destroy the view.
void PlatformWebViewIOS::checkLocationChange()
{
    std::string current = m_page->url();
    if (current.empty() || equalsIgnoringCase(current, m_webViewLocation))
        return;
    m_webViewLocation = current;
    m_locationChangeDispatched = true;
    if (m_client)
        m_client->locationChange(current);
}

void PlatformWebViewIOS::navigationStarted()
{
    if (m_disposed)
        return;
    std::shared_ptr<bool> alive = m_alive;
    checkLocationChange();
    if (*alive)
        ++m_requestsFinishedCount;
}

// With two navigations running, the first finish takes the count from 2 to 1 and the second from 1
// to 0, where complete goes out.
void PlatformWebViewIOS::navigationFinished()
{
    if (m_disposed)
        return;
    std::shared_ptr<bool> alive = m_alive;
    checkLocationChange();
    if (!*alive)
        return;
    // A finish without a start (one the view did not count) never drives the count below 0.
    if (m_requestsFinishedCount > 0 && --m_requestsFinishedCount == 0 && m_client)
        m_client->complete();
}

void PlatformWebViewIOS::navigationFailed(LoadFailure failure, const std::string& description)
{
    if (m_disposed || failure == LoadFailure::Interrupted)
        return;
    // A load cancelled because another one replaced it is not a failure of the page.
    if (failure == LoadFailure::Cancelled && !equalsIgnoringCase(m_page->url(), m_lastRequestedURL))
        return;
    // The failed navigation leaves the count, but reaching 0 here sends the error and not
    // complete.
    if (m_requestsFinishedCount > 0)
        --m_requestsFinishedCount;
    m_loadFailed = true;
    if (m_client)
        m_client->error(description, player::app::kWebViewLoadFailed);
}

void PlatformWebViewIOS::focusChanged(bool focused)
{
    if (m_disposed || focused == m_hasFocus)
        return;
    // Stored before the callback, so a repeated report of the same focus is dropped.
    m_hasFocus = focused;
    if (!m_client)
        return;
    if (focused)
        m_client->focusIn(1);
    else
        m_client->focusOut(1);
}

// During a load or after a failure this gives the last reported address, or the requested one if
// none was reported yet; otherwise the page's own. A base URL made by loadString is turned back
// into its text.
std::string PlatformWebViewIOS::location() const
{
    if (m_disposed)
        return {};
    if (m_contentFromString)
        return m_lastRequestedURL;
    std::string current = m_page->url();
    std::string chosen;
    if (current.empty() && !m_loadFailed)
        chosen = "about:blank";
    else if (m_requestsFinishedCount > 0 || m_loadFailed)
        chosen = m_locationChangeDispatched || !m_webViewLocation.empty() ? m_webViewLocation : m_lastRequestedURL;
    else
        chosen = current;
    auto found = m_stringContent.find(chosen);
    return found == m_stringContent.end() ? chosen : found->second.text;
}

std::string PlatformWebViewIOS::title() const
{
    if (m_disposed || m_requestsFinishedCount > 0 || m_loadFailed)
        return {};
    return m_page->title();
}

void PlatformWebViewIOS::layout(const platform::window::LayoutRect& viewPort)
{
    // Remembered even off the stage, so that addToStage can place the page with the latest view
    // port.
    m_viewPort = viewPort;
    if (m_onStage)
        m_page->setFrame(m_stageToScreen ? m_stageToScreen(viewPort) : platform::webview::ScreenRect {});
}

void PlatformWebViewIOS::addToStage()
{
    m_onStage = true;
    m_page->setVisible(true);
    layout(m_viewPort);
}

void PlatformWebViewIOS::removeFromStage()
{
    m_onStage = false;
    m_page->setVisible(false);
}

void PlatformWebViewIOS::assignFocus(int32_t)
{
    m_page->focus();
}

bool PlatformWebViewIOS::drawViewPortToBitmap(uint32_t* pixels, int32_t width, int32_t height, int32_t stride32)
{
    if (m_disposed || width <= 0 || height <= 0)
        return false;
    return m_page->snapshot(pixels, width, height, stride32);
}

} // namespace hostios
