// The stage web view's decisions over a scripted page: which navigations ask the script, when
// location, completion and error events go out, what location and title read.

#include "host_ios/app/PlatformWebViewIOS.h"
#include "host_ios/app/tests/RecordingWebViewClient.h"

#include <gtest/gtest.h>

using namespace hostios;
using platform::webview::LoadFailure;
using platform::webview::NavigationKind;
using platform::webview::ScreenRect;

namespace {

// A page whose engine the test plays: it records what the view asks of it.
struct ScriptedPage : platform::webview::WebPage {
    std::vector<std::string> calls;
    std::string currentURL;
    std::string currentTitle;
    bool back { false };
    ScreenRect frame;
    bool visible { false };

    void loadURL(const std::string& url) override { calls.push_back("load " + url); }
    void loadContent(const std::string& text, const std::string& mime, const std::string& base) override
    {
        calls.push_back("content " + text + " " + mime + " " + base);
    }
    void runScript(const std::string& text) override { calls.push_back("script " + text); }
    void stop() override { }
    void reload() override { calls.push_back("reload"); }
    void goBack() override { calls.push_back("back"); }
    void goForward() override { calls.push_back("forward"); }
    bool canGoBack() const override { return back; }
    bool canGoForward() const override { return false; }
    std::string url() const override { return currentURL; }
    std::string title() const override { return currentTitle; }
    void setFrame(const ScreenRect& rect) override { frame = rect; }
    void setVisible(bool shown) override { visible = shown; }
    void focus() override { calls.push_back("focus"); }
    bool snapshot(uint32_t*, int32_t, int32_t, int32_t) override { return false; }
    void setMediaPlaybackRequiresUserAction(bool) override { }
    bool mediaPlaybackRequiresUserAction() const override { return true; }
};

struct Harness {
    RecordingWebViewClient client;
    ScriptedPage* page { nullptr };
    platform::webview::WebPageListener* engine { nullptr };
    std::vector<std::function<void()>> posted;
    std::unique_ptr<PlatformWebViewIOS> view;

    Harness()
    {
        view = PlatformWebViewIOS::create(
            client,
            [this](platform::webview::WebPageListener& listener) {
                engine = &listener;
                auto made = std::make_unique<ScriptedPage>();
                page = made.get();
                return made;
            },
            [this](std::function<void()> task) { posted.push_back(std::move(task)); },
            [](const platform::window::LayoutRect& r) { return ScreenRect { 100 + r.xmin, 50 + r.ymin, r.width(), r.height() }; });
    }
    void runPosted()
    {
        auto tasks = std::move(posted);
        posted.clear();
        for (auto& task : tasks)
            task();
    }
    // The engine goes to url: it asks, and when allowed starts and (unless told) finishes.
    bool go(const std::string& url, NavigationKind kind = NavigationKind::Other, bool finish = true)
    {
        if (!engine->decideNavigation(url, kind))
            return false;
        page->currentURL = url;
        engine->navigationStarted();
        if (finish)
            engine->navigationFinished();
        return true;
    }
};

} // namespace

TEST(PlatformWebView, ScriptLoadSendsLocationChangeThenCompleteWithoutAsking)
{
    Harness h;
    EXPECT_EQ(h.view->location(), "about:blank");
    h.view->loadURL("http://localhost/a.html");
    EXPECT_EQ(h.page->calls.back(), "load http://localhost/a.html");
    h.page->currentTitle = "Page A";
    EXPECT_TRUE(h.go("http://localhost/a.html", NavigationKind::Other, false));
    // While loading the title reads empty and the location is the new one.
    EXPECT_EQ(h.view->title(), "");
    EXPECT_EQ(h.view->location(), "http://localhost/a.html");
    h.engine->navigationFinished();
    EXPECT_EQ(h.client.events, (std::vector<std::string> { "locationChange http://localhost/a.html", "complete" }));
    EXPECT_EQ(h.view->title(), "Page A");

    // The page's own navigation asks first; a prevented one leaves the location as it was.
    h.client.preventNext = true;
    EXPECT_FALSE(h.go("http://localhost/b.html"));
    EXPECT_EQ(h.client.events.back(), "locationChanging http://localhost/b.html");
    EXPECT_EQ(h.view->location(), "http://localhost/a.html");
    EXPECT_TRUE(h.go("http://localhost/b.html"));
    EXPECT_EQ(std::vector<std::string>(h.client.events.end() - 3, h.client.events.end()),
        (std::vector<std::string> { "locationChanging http://localhost/b.html", "locationChange http://localhost/b.html",
            "complete" }));

    // History and reload are the script's own navigations: no question asked.
    h.client.events.clear();
    h.view->historyBack();
    EXPECT_EQ(h.page->calls.back(), "back");
    EXPECT_TRUE(h.go("http://localhost/a.html", NavigationKind::BackForward));
    EXPECT_EQ(h.client.events, (std::vector<std::string> { "locationChange http://localhost/a.html", "complete" }));
}

TEST(PlatformWebView, FragmentNavigationsOfOnePageDoNotAsk)
{
    struct Case {
        const char* from;
        const char* to;
        bool asks;
    };
    const Case cases[] = {
        { "http://localhost/p.html#one", "http://localhost/p.html#two", false },
        { "http://localhost/p.html", "http://localhost/p.html#two", true },
        { "HTTP://LOCALHOST/P.html#one", "http://localhost/p.html#two", false },
        { "http://localhost/p.html#one", "http://localhost/q.html#one", true },
        { "file:///tmp/p.html#one", "file:///tmp/p.html#two", true },
    };
    for (const Case& c : cases) {
        Harness h;
        h.view->loadURL(c.from);
        h.go(c.from);
        h.client.events.clear();
        EXPECT_TRUE(h.go(c.to));
        bool asked = !h.client.events.empty() && h.client.events.front().starts_with("locationChanging");
        EXPECT_EQ(asked, c.asks) << c.from << " -> " << c.to;
    }
}

TEST(PlatformWebView, SchemesAndFilePaths)
{
    struct Case {
        const char* url;
        const char* pageCall; // what the page is asked, or null when nothing is loaded
        const char* event; // the event posted, or null
    };
    const Case cases[] = {
        { "https://localhost/x", "load https://localhost/x", nullptr },
        { "tel:5551234", nullptr, "3229 The protocol is not supported.: tel:5551234" },
        { "app:/movie.html", nullptr, "3229 The protocol is not supported.: app:/movie.html" },
        { "no scheme at all", nullptr, "3229 The protocol is not supported.: no scheme at all" },
        { "javascript:document.title='x'", "script javascript:document.title='x'", nullptr },
        { "/tmp/a b/../c.html", "load file:///tmp/c.html", nullptr },
        { "file:///tmp/x%20y.html", "load file:///tmp/x%20y.html", nullptr },
        { "FILE:/tmp/./d.html", "load file:///tmp/d.html", nullptr },
        { "http://localhost/a b?q=1 2#f", "load http://localhost/a%20b?q=1%202#f", nullptr },
    };
    for (const Case& c : cases) {
        Harness h;
        h.view->loadURL(c.url);
        h.runPosted();
        EXPECT_EQ(h.page->calls.empty() ? std::string() : h.page->calls.back(), c.pageCall ? c.pageCall : "") << c.url;
        EXPECT_EQ(h.client.events.empty() ? std::string() : h.client.events.back(), c.event ? c.event : "") << c.url;
    }
    // A script URL runs without a navigation: the next one the page starts asks the script.
    Harness h;
    h.view->loadURL("javascript:location.href='http://localhost/n'");
    h.go("http://localhost/n");
    EXPECT_EQ(h.client.events.front(), "locationChanging http://localhost/n");
}

TEST(PlatformWebView, FailuresAndTheCountOfOpenNavigations)
{
    Harness h;
    h.view->loadURL("http://localhost/a");
    h.go("http://localhost/a", NavigationKind::Other, false);
    // A second navigation the page starts: no completion until both have ended.
    h.go("http://localhost/frame", NavigationKind::Other, false);
    h.engine->navigationFinished();
    EXPECT_EQ(std::count(h.client.events.begin(), h.client.events.end(), "complete"), 0);
    // An interrupted load, or one cancelled while another replaced it, is no failure.
    h.engine->navigationFailed(LoadFailure::Interrupted, "interrupted");
    h.page->currentURL = "http://localhost/a";
    h.engine->navigationFailed(LoadFailure::Cancelled, "cancelled");
    EXPECT_EQ(h.client.events.back(), "locationChange http://localhost/frame");
    // Cancelled while the page shows what was asked for (the script stopped it): a failure.
    h.page->currentURL = "http://localhost/frame";
    h.engine->navigationFailed(LoadFailure::Cancelled, "cancelled");
    EXPECT_EQ(h.client.events.back(), "3228 cancelled");
    h.engine->navigationFailed(LoadFailure::Other, "Could not connect");
    EXPECT_EQ(h.client.events.back(), "3228 Could not connect");
    EXPECT_EQ(h.view->title(), "");
    EXPECT_EQ(std::count(h.client.events.begin(), h.client.events.end(), "complete"), 0);
}

TEST(PlatformWebView, StringContentReadsAsItsTextAndComesBackOnReload)
{
    Harness h;
    h.view->loadString("<p>one</p>", "text/html");
    std::string call = h.page->calls.back();
    ASSERT_TRUE(call.starts_with("content <p>one</p> text/html "));
    std::string base = call.substr(std::string("content <p>one</p> text/html ").size());
    EXPECT_TRUE(h.go(base));
    EXPECT_EQ(h.view->location(), "<p>one</p>");

    // A second text in the same second has a base of its own, so going back shows the first.
    h.view->loadString("<p>two</p>", "text/html");
    std::string second = h.page->calls.back().substr(std::string("content <p>two</p> text/html ").size());
    EXPECT_NE(second, base);
    h.go(second);
    h.view->historyBack();
    EXPECT_FALSE(h.engine->decideNavigation(base, NavigationKind::BackForward));
    EXPECT_EQ(h.page->calls.back(), "content <p>one</p> text/html " + base);
    EXPECT_TRUE(h.go(base));
    EXPECT_EQ(h.view->location(), "<p>one</p>");
}

TEST(PlatformWebView, ListenerThatDisposesTheViewEndsItsNavigation)
{
    Harness h;
    h.view->loadURL("http://localhost/a");
    h.go("http://localhost/a");
    h.client.onChanging = [&] { h.view.reset(); };
    auto* engine = h.engine;
    EXPECT_FALSE(engine->decideNavigation("http://localhost/b", NavigationKind::Other));
    EXPECT_EQ(h.view, nullptr);
}

TEST(PlatformWebView, PlacedOverTheWindowWhileOnStage)
{
    Harness h;
    h.view->layout({ 10, 74, 20, 68 });
    EXPECT_FALSE(h.page->visible);
    EXPECT_EQ(h.page->frame, ScreenRect {});
    h.view->addToStage();
    EXPECT_TRUE(h.page->visible);
    EXPECT_EQ(h.page->frame, (ScreenRect { 110, 70, 64, 48 }));
    h.view->removeFromStage();
    EXPECT_FALSE(h.page->visible);

    // Focus follows the page's widget; the script hears of each change once.
    h.engine->focusChanged(true);
    h.engine->focusChanged(true);
    h.engine->focusChanged(false);
    EXPECT_EQ(h.client.events, (std::vector<std::string> { "focusIn 1", "focusOut 1" }));
}
