// The stage web view on the browser engine, under a private X display: pages served by a
// local Python http.server load, their events reach the view's client in order, navigations
// can be refused, history works, failures arrive as error events and the page's pixels come
// into a bitmap.

#include "host_ios/app/PlatformWebViewIOS.h"
#include "host_ios/app/tests/RecordingWebViewClient.h"
#include "host_ios/app/webview_tests/PageServer.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/PrivateDisplay.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace hostios;
using glimt::testing::PageServer;

// The engine's process-long allocations are no leak of these tests (see PrivateDisplay.h).
extern "C" const char* __lsan_default_suppressions()
{
    return glimt::testing::kEngineLeakSuppressions;
}

namespace {

// The title, colour and body go into the markup unescaped. With no margin and one background
// colour, a page with an empty body shows that colour right to its edges, which the pixel test
// relies on.
std::string page(const std::string& title, const std::string& colour, const std::string& body = "")
{
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body style=\"margin:0;background:" + colour
        + "\">" + body + "</body></html>";
}

// One page server serves the whole suite, while each test gets its own view, client and task list,
// and so starts with no history and no recorded events.
class WebKitStageWebView : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        s_folder = (std::filesystem::temp_directory_path() / ("glimt-pages-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(s_folder);
        // The temporary stream closes at the end of its statement, so both pages are complete on
        // disk before the server starts.
        std::ofstream(s_folder + "/a.html") << page("Page A", "#00ff00");
        std::ofstream(s_folder + "/b.html") << page("Page B", "#0000ff");
        // The constructor waits for the server's first output line, so the port is known when it
        // returns; it stays 0 when no port could be read.
        s_server = new PageServer(s_folder);
    }
    static void TearDownTestSuite()
    {
        // The server process is ended and waited for before the folder it serves is removed.
        delete s_server;
        s_server = nullptr;
        std::filesystem::remove_all(s_folder);
    }

    void SetUp() override
    {
        GLIMT_REQUIRE_DISPLAY();
        ASSERT_TRUE(platform::webview::isWebEngineAvailable()) << "the browser engine does not start on "
                                                               << glimt::testing::PrivateDisplay::instance().name();
        ASSERT_GT(s_server->port(), 0) << "the page server did not start";
        // Tasks the view posts are only collected here; they run when pumpUntil turns the loop.
        view = PlatformWebViewIOS::create(client, platform::webview::createWebPage,
            [this](std::function<void()> task) { posted.push_back(std::move(task)); },
            [](const platform::window::LayoutRect& r) {
                return platform::webview::ScreenRect { 20 + r.xmin, 20 + r.ymin, r.width(), r.height() };
            });
        ASSERT_TRUE(view);
    }

    // Turns the engine's loop (and the posted events) until done answers true; false after
    // the time limit.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            platform::webview::pumpWebPages();
            // The list is taken out before it runs, because a task may post another and grow the
            // vector being walked. Such a new task waits for the next turn.
            auto tasks = std::move(posted);
            posted.clear();
            for (auto& task : tasks)
                task();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    bool completes(size_t count)
    {
        // An error event ends the wait too, so a failed load does not use up the 30 seconds. The
        // count is a total since the events were last cleared, not a number of new loads.
        return pumpUntil([&] { return client.count("complete") >= count || client.countStarting("3228 ") > 0; });
    }
    void load(const std::string& url)
    {
        // Counting from the present total lets a test load several pages without clearing the
        // events between them.
        size_t before = client.count("complete");
        view->loadURL(url);
        ASSERT_TRUE(completes(before + 1)) << url;
    }

    static std::string s_folder;
    static PageServer* s_server;
    RecordingWebViewClient client;
    std::vector<std::function<void()>> posted;
    // Declared last and so destroyed first, while the client and the task list it was given still
    // exist.
    std::unique_ptr<PlatformWebViewIOS> view;
};

std::string WebKitStageWebView::s_folder;
PageServer* WebKitStageWebView::s_server = nullptr;

} // namespace

TEST_F(WebKitStageWebView, PageLoadsWithItsTitleAndLocationInOrder)
{
    std::string a = s_server->url("a.html");
    load(a);
    // A load asked for by the host gives no locationChanging event here, unlike the page's own
    // navigation in the next test.
    EXPECT_EQ(client.events, (std::vector<std::string> { "locationChange " + a, "complete" }));
    EXPECT_EQ(view->location(), a);
    EXPECT_EQ(view->title(), "Page A");
    EXPECT_FALSE(view->isHistoryBackEnabled());
}

TEST_F(WebKitStageWebView, PageNavigationAsksAndCanBeRefused)
{
    std::string a = s_server->url("a.html");
    std::string b = s_server->url("b.html");
    load(a);
    client.events.clear();
    client.refuse = b;
    // The page goes to b by itself: the listener is asked and refuses.
    view->loadURL("javascript:location.href='b.html'");
    ASSERT_TRUE(pumpUntil([&] { return client.count("locationChanging " + b) == 1; }));
    // The condition is never true, so the loop turns for a full second: a navigation that went on
    // despite the refusal has that time to add its events.
    pumpUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(client.events, (std::vector<std::string> { "locationChanging " + b }));
    EXPECT_EQ(view->location(), a);
    EXPECT_EQ(view->title(), "Page A");

    client.refuse.clear();
    client.events.clear();
    view->loadURL("javascript:location.href='b.html'");
    ASSERT_TRUE(completes(1));
    EXPECT_EQ(client.events, (std::vector<std::string> { "locationChanging " + b, "locationChange " + b, "complete" }));
    EXPECT_EQ(view->title(), "Page B");
}

TEST_F(WebKitStageWebView, HistoryGoesBackAndForward)
{
    std::string a = s_server->url("a.html");
    std::string b = s_server->url("b.html");
    load(a);
    load(b);
    EXPECT_TRUE(view->isHistoryBackEnabled());
    EXPECT_FALSE(view->isHistoryForwardEnabled());
    client.events.clear();
    view->historyBack();
    ASSERT_TRUE(completes(1));
    EXPECT_EQ(client.events, (std::vector<std::string> { "locationChange " + a, "complete" }));
    EXPECT_EQ(view->title(), "Page A");
    EXPECT_TRUE(view->isHistoryForwardEnabled());
    view->historyForward();
    // The events were not cleared after going back, so the second complete is the one from going
    // forward.
    ASSERT_TRUE(completes(2));
    EXPECT_EQ(view->location(), b);
    EXPECT_FALSE(view->isHistoryForwardEnabled());
}

TEST_F(WebKitStageWebView, UnreachableHostGivesTheErrorEvent)
{
    glimt::testing::RefusingLoopbackPort refusing;
    uint16_t port = refusing.port();
    ASSERT_NE(port, 0);
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    view->loadURL(url);
    ASSERT_TRUE(pumpUntil([&] { return client.countStarting("3228 ") == 1; })) << ::testing::PrintToString(client.events);
    EXPECT_EQ(client.count("complete"), 0u);
    EXPECT_EQ(view->title(), "");
    // The address that failed still becomes the location, although no page gave it a title.
    EXPECT_EQ(view->location(), url);

    // A protocol no page comes from is refused before the engine sees it.
    client.events.clear();
    view->loadURL("sms:5551234");
    ASSERT_TRUE(pumpUntil([&] { return !client.events.empty(); }));
    EXPECT_EQ(client.events, (std::vector<std::string> { "3229 The protocol is not supported.: sms:5551234" }));
}

TEST_F(WebKitStageWebView, ViewPortPixelsComeIntoTheBitmap)
{
    view->layout({ 0, 64, 0, 48 });
    view->addToStage();
    view->loadString(page("Solid", "#ff8000"), "text/html");
    ASSERT_TRUE(completes(1));
    // For a page given as a string, the location is the string itself.
    EXPECT_EQ(view->location(), page("Solid", "#ff8000"));
    // The filler differs from the expected colour, so a pixel that the drawing leaves untouched
    // fails the check.
    std::vector<uint32_t> pixels(64 * 48, 0x12345678);
    ASSERT_TRUE(view->drawViewPortToBitmap(pixels.data(), 64, 48, 64));
    // Corners, edge middles and centre: the last point is 47 * 64 + 63 = 3071, the final one of
    // 3072 pixels.
    for (int y : { 0, 24, 47 }) {
        for (int x : { 0, 32, 63 })
            EXPECT_EQ(pixels[y * 64 + x], 0xFFFF8000u) << x << "," << y;
    }

    // The page's own size does not matter: its pixels are scaled to the bitmap.
    std::vector<uint32_t> small(8 * 6, 0);
    ASSERT_TRUE(view->drawViewPortToBitmap(small.data(), 8, 6, 8));
    EXPECT_EQ(small[3 * 8 + 4], 0xFFFF8000u);
}
