/*
 * Runs the web view core over a view that cannot load pages, and checks the error codes it
 * returns, the events it sends and the view port it keeps. The view puts its events into the
 * harness's queue instead of sending them; run() delivers them to the recording client, so a test
 * can act between a call and its event.
 */
#include "host_ios/app/UnavailableWebView.h"
#include "host_ios/app/tests/RecordingWebViewClient.h"

#include <gtest/gtest.h>

#include <limits>

using namespace hostios;
using namespace player::app;

namespace {

// The client and the queue stand above the core because the view inside the core refers to both:
// they are built before it and destroyed after it.
struct WebViewHarness {
    RecordingWebViewClient client;
    std::vector<std::function<void()>> posted;
    StageWebViewCore core;

    WebViewHarness(int contentVersion = 70)
    {
        core.init(std::make_unique<UnavailableWebView>(client, [this](std::function<void()> f) { posted.push_back(std::move(f)); }),
            false, contentVersion);
    }
    void run()
    {
        // The list is emptied before the tasks run, so a task posted meanwhile waits for the next
        // run() and does not disturb the loop.
        auto tasks = std::move(posted);
        posted.clear();
        for (auto& task : tasks)
            task();
    }
};

} // namespace

TEST(StageWebView, EveryLoadEndsInTheErrorOfAnUnavailableView)
{
    WebViewHarness h;
    EXPECT_EQ(h.core.loadURL(std::nullopt), kWebViewNullArgument);
    EXPECT_EQ(h.core.loadURL("https://example.org/"), 0);
    EXPECT_EQ(h.core.loadURL("tel:5551234"), 0);
    EXPECT_EQ(h.core.loadURL("javascript:alert(1)"), 0);
    EXPECT_EQ(h.core.loadString("<p>hi</p>", std::nullopt), kWebViewNullArgument);
    EXPECT_EQ(h.core.loadString("<p>hi</p>", "text/html"), 0);
    EXPECT_TRUE(h.client.events.empty()); // events come on the next turn
    h.run();
    // Six calls give three events: the two null arguments are refused at once, and the javascript
    // address is accepted with 0 but reports nothing.
    EXPECT_EQ(h.client.events, (std::vector<std::string> { std::string("3228 ") + UnavailableWebView::kUnavailableMessage,
                                   "3229 The protocol is not supported.: tel:5551234",
                                   std::string("3228 ") + UnavailableWebView::kUnavailableMessage }));
    EXPECT_EQ(h.core.view()->location(), "about:blank");
    EXPECT_TRUE(WebViewHarness(68).core.view()->mediaPlaybackRequiresUserAction()); // older content always asks
    EXPECT_FALSE(WebViewHarness(69).core.view()->mediaPlaybackRequiresUserAction());

    // An event posted before dispose never arrives after it; every later call is error 2004.
    h.core.loadURL("https://example.org/again");
    h.core.dispose();
    h.run();
    EXPECT_EQ(h.client.events.size(), 3u);
    EXPECT_EQ(h.core.loadURL("https://example.org/"), kWebViewArgumentError);
    EXPECT_EQ(h.core.setViewPort(std::nullopt), kWebViewArgumentError);
    EXPECT_EQ(h.core.assignFocus("none"), kWebViewArgumentError);
}

TEST(StageWebView, ViewPortRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        StageWebViewCore::Rect rect;
        int32_t error;
        double width; // as stored
    };
    // Values are rounded before they are kept, so 8191.4 fits as 8191. Infinity gives the argument
    // error, not the range error, so it is not treated as just a very large size.
    const Case cases[] = {
        { { 0, 0, 8191.4, 10 }, 0, 8191 },
        { { 0, 0, 8192, 10 }, kWebViewOutOfRange, 0 },
        { { 0, 0, 10, 8192 }, kWebViewOutOfRange, 0 },
        { { -8193, 0, 10, 10 }, kWebViewOutOfRange, 0 },
        { { 0, 8192, 10, 10 }, kWebViewOutOfRange, 0 },
        { { nan, 0, 10, 10 }, kWebViewArgumentError, 0 },
        { { 0, 0, inf, 10 }, kWebViewArgumentError, 0 },
        { { 0, 0, -1, 10 }, kWebViewArgumentError, 0 },
        { { 0.5, 1.5, 2.5, 3.5 }, 0, 2 }, // ties to even: 0, 2, 2, 4
    };
    for (const Case& c : cases) {
        WebViewHarness h;
        EXPECT_EQ(h.core.setViewPort(c.rect), c.error) << c.rect.x << " " << c.rect.width;
        if (c.error == 0)
            EXPECT_EQ(h.core.viewPort()->width, c.width);
        else
            EXPECT_FALSE(h.core.viewPort());
    }
    WebViewHarness h;
    h.core.setViewPort(StageWebViewCore::Rect { 10, 20, 300, 200 });
    h.core.setViewPort(StageWebViewCore::Rect { 10, 20, 300, 200 });
    EXPECT_EQ(h.core.layouts(), 1); // the same rectangle lays nothing out again
    h.core.setViewPort(std::nullopt);
    EXPECT_FALSE(h.core.viewPort());
    // Taking the view port away counts as a layout too.
    EXPECT_EQ(h.core.layouts(), 2);
}

TEST(StageWebView, FocusAndBitmapChecks)
{
    WebViewHarness h;
    EXPECT_EQ(h.core.assignFocus("none"), 0); // not on a stage: nothing, no error
    EXPECT_EQ(h.core.assignFocus(std::nullopt), kWebViewNullArgument);
    h.core.setOnStage(true);
    EXPECT_EQ(h.core.assignFocus("sideways"), 0); // no view port yet: nothing checked
    h.core.setViewPort(StageWebViewCore::Rect { 0, 0, 4, 2 });
    EXPECT_EQ(h.core.assignFocus("sideways"), kWebViewArgumentError);
    EXPECT_EQ(h.core.assignFocus("top"), 0);
    uint32_t pixels[8] = {};
    EXPECT_EQ(h.core.drawViewPortToBitmap(nullptr, 0, 0, 0, true), kWebViewNullArgument);
    // Both bitmaps hold 8 pixels, but 2 x 4 does not match the 4 x 2 view port: the sides are
    // compared, not the area.
    EXPECT_EQ(h.core.drawViewPortToBitmap(pixels, 2, 4, 2, false), kWebViewArgumentError);
    EXPECT_EQ(h.core.drawViewPortToBitmap(pixels, 4, 2, 4, false), 0);
    // A core without init() answers with the same error as a disposed one.
    StageWebViewCore uninitialised;
    EXPECT_EQ(uninitialised.loadURL("https://example.org/"), kWebViewArgumentError);
}
