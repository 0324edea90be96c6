// The web page on WebKitGTK: a WebKitWebView in an undecorated popup window placed over the
// application's window, driven from the host's frame loop through GLib's default main
// context (pumpWebPages). No thread of ours runs GTK.

#include "platform/webview/WebPage.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <functional>

namespace platform::webview {

namespace {

// Makes the page's viewport follow its width and lets the text size adjust itself, as a
// page made for small screens expects.
const char* const kViewportScript
    = "var meta = document.createElement('meta'); meta.setAttribute('name', 'viewport'); "
      "meta.setAttribute('content', 'width = device-width, initial-scale = 1.0, user-scalable = yes'); "
      "document.getElementsByTagName('head')[0].appendChild(meta);"
      "var style = document.createElement('style');style.innerHTML = 'body { -webkit-text-size-adjust:auto; }';"
      "document.getElementsByTagName('head')[0].appendChild(style);";

constexpr auto kSnapshotTimeLimit = std::chrono::seconds(10);

// Events of the pages held back while a snapshot waits in a nested main loop: the listener
// (a script) must not run inside the call that asked for the snapshot.
int s_holdDepth = 0;
std::deque<std::function<void()>>& heldEvents()
{
    static std::deque<std::function<void()>> events;
    return events;
}

void deliver(std::function<void()> event)
{
    if (s_holdDepth > 0)
        heldEvents().push_back(std::move(event));
    else
        event();
}

void deliverHeld()
{
    while (s_holdDepth == 0 && !heldEvents().empty()) {
        std::function<void()> event = std::move(heldEvents().front());
        heldEvents().pop_front();
        event();
    }
}

bool s_started = false;

class WebKitPage final : public WebPage {
public:
    explicit WebKitPage(WebPageListener& listener);
    ~WebKitPage() override;

    void loadURL(const std::string& url) override { webkit_web_view_load_uri(m_view, url.c_str()); }
    void loadContent(const std::string& text, const std::string& mimeType, const std::string& baseURL) override;
    void runScript(const std::string& text) override
    {
        webkit_web_view_evaluate_javascript(m_view, text.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    void stop() override { webkit_web_view_stop_loading(m_view); }
    void reload() override { webkit_web_view_reload(m_view); }
    void goBack() override { webkit_web_view_go_back(m_view); }
    void goForward() override { webkit_web_view_go_forward(m_view); }
    bool canGoBack() const override { return webkit_web_view_can_go_back(m_view); }
    bool canGoForward() const override { return webkit_web_view_can_go_forward(m_view); }
    std::string url() const override { return textOf(webkit_web_view_get_uri(m_view)); }
    std::string title() const override
    {
        std::string title = textOf(webkit_web_view_get_title(m_view));
        return title.empty() ? m_finishedTitle : title;
    }
    void setFrame(const ScreenRect& frame) override;
    void setVisible(bool visible) override;
    void focus() override;
    bool snapshot(uint32_t* pixels, int32_t width, int32_t height, int32_t stride32) override;
    void setMediaPlaybackRequiresUserAction(bool value) override
    {
        webkit_settings_set_media_playback_requires_user_gesture(webkit_web_view_get_settings(m_view), value);
    }
    bool mediaPlaybackRequiresUserAction() const override
    {
        return webkit_settings_get_media_playback_requires_user_gesture(webkit_web_view_get_settings(m_view));
    }

private:
    static std::string textOf(const char* text) { return text ? text : ""; }
    void updateShown();
    // The page's events in the order the engine sent them, held while the title of a
    // finished load is read.
    void deliverInOrder(std::function<void()> event);
    void finishWithTitle();

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
    static gboolean onFocus(GtkWidget*, GdkEvent*, gpointer);

    WebPageListener& m_listener;
    GtkWidget* m_window { nullptr };
    WebKitWebView* m_view { nullptr };
    // Cleared when the page goes: held events and handlers still running check it.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    ScreenRect m_frame;
    bool m_visible { false };
    bool m_failed { false };
    // The engine tells the title after the load finished: the title the finished page's
    // document has is read first, so that a listener of the completion can read it.
    std::string m_finishedTitle;
    bool m_readingTitle { false };
    std::deque<std::function<void()>> m_waiting;
};

void WebKitPage::deliverInOrder(std::function<void()> event)
{
    if (m_readingTitle)
        m_waiting.push_back(std::move(event));
    else
        deliver(std::move(event));
}

void WebKitPage::finishWithTitle()
{
    m_readingTitle = true;
    auto* alive = new std::shared_ptr<bool>(m_alive);
    webkit_web_view_evaluate_javascript(m_view, "document.title", -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::shared_ptr<bool> alive = std::move(*static_cast<std::shared_ptr<bool>*>(data));
            delete static_cast<std::shared_ptr<bool>*>(data);
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
            std::string title;
            if (value && jsc_value_is_string(value)) {
                char* text = jsc_value_to_string(value);
                title = text ? text : "";
                g_free(text);
            }
            if (value)
                g_object_unref(value);
            if (!*alive)
                return;
            auto* page = static_cast<WebKitPage*>(g_object_get_data(G_OBJECT(view), "glimt-page"));
            page->m_finishedTitle = title;
            page->m_readingTitle = false;
            deliver([page, alive] {
                if (*alive)
                    page->m_listener.navigationFinished();
            });
            while (*alive && !page->m_readingTitle && !page->m_waiting.empty()) {
                std::function<void()> event = std::move(page->m_waiting.front());
                page->m_waiting.pop_front();
                deliver(std::move(event));
            }
        },
        alive);
}

WebKitPage::WebKitPage(WebPageListener& listener)
    : m_listener(listener)
{
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script = webkit_user_script_new(kViewportScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    webkit_settings_set_media_playback_allows_inline(settings, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, TRUE);

    m_window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_default_size(GTK_WINDOW(m_window), 1, 1);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    gtk_widget_show(GTK_WIDGET(m_view));
    gtk_widget_realize(m_window);

    g_object_set_data(G_OBJECT(m_view), "glimt-page", this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(m_view, "focus-in-event", G_CALLBACK(onFocus), this);
    g_signal_connect(m_view, "focus-out-event", G_CALLBACK(onFocus), this);
}

WebKitPage::~WebKitPage()
{
    *m_alive = false;
    g_object_set_data(G_OBJECT(m_view), "glimt-page", nullptr);
    g_signal_handlers_disconnect_by_data(m_view, this);
    webkit_web_view_stop_loading(m_view);
    // A handler of the view may be running (a listener disposed the page): the emission holds
    // its own reference, so the widgets go once it returns.
    gtk_widget_destroy(m_window);
}

void WebKitPage::loadContent(const std::string& text, const std::string& mimeType, const std::string& baseURL)
{
    const char* base = baseURL.empty() ? nullptr : baseURL.c_str();
    if (g_ascii_strcasecmp(mimeType.c_str(), "text/html") == 0
        || g_ascii_strcasecmp(mimeType.c_str(), "application/xhtml+xml") == 0) {
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        webkit_web_view_load_bytes(m_view, bytes, mimeType.c_str(), "utf-8", base);
        g_bytes_unref(bytes);
        return;
    }
    webkit_web_view_load_html(m_view, text.c_str(), base);
}

void WebKitPage::setFrame(const ScreenRect& frame)
{
    m_frame = frame;
    if (frame.width > 0 && frame.height > 0) {
        gtk_window_move(GTK_WINDOW(m_window), frame.x, frame.y);
        gtk_widget_set_size_request(GTK_WIDGET(m_view), frame.width, frame.height);
        gtk_window_resize(GTK_WINDOW(m_window), frame.width, frame.height);
    }
    updateShown();
}

void WebKitPage::setVisible(bool visible)
{
    m_visible = visible;
    updateShown();
}

void WebKitPage::updateShown()
{
    if (m_visible && m_frame.width > 0 && m_frame.height > 0)
        gtk_widget_show(m_window);
    else
        gtk_widget_hide(m_window);
}

void WebKitPage::focus()
{
    if (!gtk_widget_get_visible(m_window))
        return;
    gtk_window_present(GTK_WINDOW(m_window));
    gtk_widget_grab_focus(GTK_WIDGET(m_view));
}

bool WebKitPage::snapshot(uint32_t* pixels, int32_t width, int32_t height, int32_t stride32)
{
    struct Wait {
        cairo_surface_t* surface { nullptr };
        bool done { false };
    };
    auto wait = std::make_shared<Wait>();
    // The request outlives this call when the engine is too slow: the reply then lands in
    // the shared record and is let go there.
    auto* keep = new std::shared_ptr<Wait>(wait);
    webkit_web_view_get_snapshot(m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            auto* waiting = static_cast<std::shared_ptr<Wait>*>(data);
            (*waiting)->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
            (*waiting)->done = true;
            if (waiting->use_count() == 1 && (*waiting)->surface)
                cairo_surface_destroy((*waiting)->surface);
            delete waiting;
        },
        keep);
    ++s_holdDepth;
    auto limit = std::chrono::steady_clock::now() + kSnapshotTimeLimit;
    while (!wait->done && std::chrono::steady_clock::now() < limit) {
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
    }
    --s_holdDepth;
    if (!wait->surface)
        return false;
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, width, height, stride32 * 4);
    cairo_t* cr = cairo_create(target);
    int sourceWidth = cairo_image_surface_get_width(wait->surface);
    int sourceHeight = cairo_image_surface_get_height(wait->surface);
    if (sourceWidth > 0 && sourceHeight > 0)
        cairo_scale(cr, double(width) / sourceWidth, double(height) / sourceHeight);
    cairo_set_source_surface(cr, wait->surface, 0, 0);
    // Edges scaled up from a small page keep its colour instead of fading into nothing.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    cairo_surface_destroy(wait->surface);
    wait->surface = nullptr;
    return true;
}

gboolean WebKitPage::onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    WebKitNavigationAction* action
        = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    // A page that would open a window loads in this view instead.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        webkit_web_view_load_request(view, request);
        return TRUE;
    }
    NavigationKind kind = NavigationKind::Other;
    switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        kind = NavigationKind::BackForward;
        break;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        kind = NavigationKind::Reload;
        break;
    default:
        break;
    }
    auto* page = static_cast<WebKitPage*>(data);
    std::string url = textOf(webkit_uri_request_get_uri(request));
    g_object_ref(decision);
    page->deliverInOrder([page, alive = page->m_alive, decision, url, kind] {
        bool allowed = *alive && page->m_listener.decideNavigation(url, kind);
        if (allowed)
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        g_object_unref(decision);
    });
    return TRUE;
}

void WebKitPage::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    auto* page = static_cast<WebKitPage*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        page->m_failed = false;
        page->m_finishedTitle.clear();
        page->deliverInOrder([page, alive = page->m_alive] {
            if (*alive)
                page->m_listener.navigationStarted();
        });
        return;
    }
    // A failed load finishes too; its failure already went to the listener.
    if (event != WEBKIT_LOAD_FINISHED || page->m_failed)
        return;
    if (page->m_readingTitle) {
        page->m_waiting.push_back([page] { page->finishWithTitle(); });
        return;
    }
    page->finishWithTitle();
}

gboolean WebKitPage::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data)
{
    auto* page = static_cast<WebKitPage*>(data);
    page->m_failed = true;
    LoadFailure failure = LoadFailure::Other;
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
        failure = LoadFailure::Cancelled;
    else if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        failure = LoadFailure::Interrupted;
    std::string description = error && error->message ? error->message : "";
    page->deliverInOrder([page, alive = page->m_alive, failure, description] {
        if (*alive)
            page->m_listener.navigationFailed(failure, description);
    });
    // The engine's own error page would start a load of its own: the application decides
    // what a failure shows.
    return TRUE;
}

gboolean WebKitPage::onFocus(GtkWidget*, GdkEvent* event, gpointer data)
{
    auto* page = static_cast<WebKitPage*>(data);
    bool focused = event->type == GDK_FOCUS_CHANGE && reinterpret_cast<GdkEventFocus*>(event)->in;
    page->deliverInOrder([page, alive = page->m_alive, focused] {
        if (*alive)
            page->m_listener.focusChanged(focused);
    });
    return FALSE;
}

} // namespace

bool isWebEngineAvailable()
{
    static const bool available = [] {
        // GTK would otherwise set the process's locale from the environment, which changes how
        // the runtime prints and parses numbers.
        gtk_disable_setlocale();
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    s_started = available;
    return available;
}

std::unique_ptr<WebPage> createWebPage(WebPageListener& listener)
{
    if (!isWebEngineAvailable())
        return nullptr;
    return std::make_unique<WebKitPage>(listener);
}

void pumpWebPages()
{
    if (!s_started)
        return;
    // Bounded: a page that keeps its loop busy must not stall the frame.
    for (int i = 0; i < 256 && g_main_context_iteration(nullptr, FALSE); ++i) { }
    deliverHeld();
}

} // namespace platform::webview
