/*
 * Tests the path between the window system and the content: orientation names, the view client,
 * the closing of a window, and the SDL window host that turns system events into stage input and
 * life cycle calls. The first tests use fakes that record what they are told. The later ones open
 * a window on SDL's offscreen driver, queue events with SDL_PushEvent or postInput, and deliver
 * them with pumpInput. The recorded lists are compared whole in most places, so the order of calls
 * counts, and events left over from opening a window are pumped out before a test looks at its
 * own.
 */
#include "host_ios/app/CTAppController.h"
#include "host_ios/app/CTViewClient.h"
#include "host_ios/app/CTWindow.h"
#include "host_ios/app/WindowHost.h"
#include "host_ios/app/tests/FakeRuntime.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

using namespace hostios;
using platform::window::LayoutRect;

namespace {

// A stage view that just holds values. The view client reads and writes them through the
// interface, and the tests set or read them directly.
struct FakeStageView : StageViewSurface {
    int64_t current { kOrientationPortrait };
    // Separate from the current orientation, so a test can have the stage heading somewhere it has
    // not arrived; setOrientation leaves this field alone.
    int64_t pending { kOrientationPortrait };
    int32_t aspect { 0 };
    bool orients { false };
    bool fullScreen { false };
    int fullScreenChanges { 0 };
    // Tells an orientation set again to the same value from one not set at all, which the current
    // value alone cannot show.
    std::vector<int64_t> orientationsSet;

    int64_t orientation() const override { return current; }
    void setOrientation(int64_t o) override
    {
        orientationsSet.push_back(o);
        current = o;
    }
    int64_t pendingOrientation() const override { return pending; }
    void setAspectRatio(int32_t a) override { aspect = a; }
    bool autoOrients() const override { return orients; }
    void setAutoOrients(bool v) override { orients = v; }
    bool isFullScreen() const override { return fullScreen; }
    void setFullScreen(bool f) override
    {
        fullScreen = f;
        ++fullScreenChanges;
    }
    // The half point shows that scaling comes before the cut to whole pixels: 320.5 x 2 is 641,
    // while cutting first would give 640.
    double contentWidth() const override { return 320.5; }
    double contentHeight() const override { return 480; }
};

// A bundle whose property list holds one boolean, or an empty dictionary when the key is null,
// which leaves the descriptor to its defaults.
BundleInfo bundleWithFlag(const char* key, bool value)
{
    BundleInfo bundle;
    bundle.bundlePath = "/apps/Demo.app";
    bundle.info.kind = platform::plist::PlistKind::Dictionary;
    if (key) {
        platform::plist::PlistValue flag;
        flag.kind = platform::plist::PlistKind::Boolean;
        flag.boolean = value;
        bundle.info.dictionary.push_back({ key, flag });
    }
    return bundle;
}

} // namespace

TEST(StageOrientation, NamesBothWays)
{
    struct Case {
        int64_t value;
        const char* interface;
        const char* device;
    };
    // Just the two sideways values differ between the columns. Values outside the range, such as 5
    // and -1, read as "default", while 0 has a name of its own.
    const Case cases[] = {
        { 0, "unknown", "unknown" },
        { 1, "default", "default" },
        { 2, "upsideDown", "upsideDown" },
        { 3, "rotatedRight", "rotatedLeft" }, // the device turned left shows the interface turned right
        { 4, "rotatedLeft", "rotatedRight" },
        { 5, "default", "default" },
        { -1, "default", "default" },
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(stageOrientationForInterface(c.value), c.interface) << c.value;
        EXPECT_STREQ(stageOrientationForDevice(c.value), c.device) << c.value;
    }
    EXPECT_EQ(interfaceOrientationForStage("rotatedLeft"), kOrientationLandscapeLeft);
    EXPECT_EQ(interfaceOrientationForStage("rotatedRight"), kOrientationLandscapeRight);
    EXPECT_EQ(interfaceOrientationForStage("default"), kOrientationPortrait);
    EXPECT_EQ(interfaceOrientationForStage("unknown"), kOrientationUnknown);
    // The match is exact, capitals included, and a name that matches nothing gives the unknown
    // orientation, not portrait.
    EXPECT_EQ(interfaceOrientationForStage("Default"), kOrientationUnknown);
}

TEST(CTViewClient, AspectRatioTurnsTheStageUnlessNewerContentIsHeadingThatWay)
{
    struct Case {
        const char* aspect;
        int apiLevel;
        int64_t pending;
        int32_t expectedAspect;
        int64_t expectedOrientation; // 0: not set
    };
    // At level 20 a named aspect turns the stage in any case; at 21 it does so when the pending
    // orientation has the other shape. Landscape turns to the right even when the stage was
    // heading left at level 20. "any" and a word that is not known set the aspect and turn
    // nothing.
    const Case cases[] = {
        { "portrait", 20, kOrientationPortrait, kAspectPortrait, kOrientationPortrait },
        { "portrait", 21, kOrientationPortrait, kAspectPortrait, 0 },
        { "portrait", 21, kOrientationLandscapeLeft, kAspectPortrait, kOrientationPortrait },
        { "landscape", 20, kOrientationLandscapeLeft, kAspectLandscape, kOrientationLandscapeRight },
        { "landscape", 21, kOrientationLandscapeLeft, kAspectLandscape, 0 },
        { "landscape", 21, kOrientationPortraitUpsideDown, kAspectLandscape, kOrientationLandscapeRight },
        { "any", 10, kOrientationPortrait, kAspectAny, 0 },
        { "sideways", 30, kOrientationPortrait, kAspectAny, 0 },
    };
    CTAppDescriptor descriptor(bundleWithFlag(nullptr, false));
    for (const Case& c : cases) {
        FakeStageView view;
        CTViewClient client(view, descriptor, [&] { return c.apiLevel; }, nullptr, 1.0);
        // Cleared after construction, so what the constructor may have set does not count as the
        // work of setAspectRatio.
        view.orientationsSet.clear();
        view.pending = c.pending;
        client.setAspectRatio(c.aspect);
        EXPECT_EQ(view.aspect, c.expectedAspect) << c.aspect << " " << c.apiLevel;
        // Comparing the whole list also catches an orientation set twice.
        if (c.expectedOrientation)
            EXPECT_EQ(view.orientationsSet, std::vector<int64_t> { c.expectedOrientation }) << c.aspect << " " << c.apiLevel;
        else
            EXPECT_TRUE(view.orientationsSet.empty()) << c.aspect << " " << c.apiLevel;
    }
}

TEST(CTViewClient, DescriptorOrientationFullScreenAndStageSize)
{
    CTAppDescriptor autoOrienting(bundleWithFlag("UIAutoOrients", true));
    FakeStageView view;
    CTViewClient client(view, autoOrienting, [] { return 30; }, [] { return int64_t(3); }, 2.0);
    EXPECT_EQ(view.aspect, kAspectAny);
    // The callback gives 3, named here as a device orientation; the same value as an interface
    // orientation would be "rotatedRight".
    EXPECT_EQ(client.deviceOrientation(), "rotatedLeft");
    client.setOrientation("rotatedLeft");
    EXPECT_EQ(view.current, kOrientationLandscapeLeft);
    EXPECT_EQ(client.orientation(), "rotatedLeft");
    EXPECT_EQ(CTViewClient::supportedOrientations(),
        (std::vector<std::string> { "default", "rotatedLeft", "rotatedRight", "upsideDown" }));

    // The marker in the first field says that no source rectangle was set; the other fields do not
    // matter then.
    const LayoutRect unset { platform::window::kUnsetSourceRect, 0, 0, 0 };
    EXPECT_EQ(client.stageSize(unset), (LayoutRect { 0, 641, 0, 960 })); // 320.5 x 2, truncated
    client.setFullScreen(true, false);
    // The view is already in full screen, so this call changes nothing but the interactive flag,
    // which is kept by the client and not by the view.
    client.setFullScreen(true, true);
    EXPECT_EQ(view.fullScreenChanges, 1); // only a change reaches the view
    EXPECT_TRUE(client.isFullScreenInteractive());
    // In full screen a source rectangle that is set decides the size; without one the size comes
    // from the view's contents again.
    EXPECT_EQ(client.stageSize({ 0, 400, 0, 300 }), (LayoutRect { 0, 400, 0, 300 }));
    EXPECT_EQ(client.stageSize(unset), (LayoutRect { 0, 641, 0, 960 }));
    EXPECT_TRUE(client.firstCall());
    EXPECT_FALSE(client.firstCall());

    std::vector<std::u16string> entries { u"ab", u"c", u"", u"de" };
    // The 3 counts entries, not characters: each of the first three has its first character
    // replaced, the empty one has none to replace, and the fourth keeps its text.
    CTViewClient::maskText(entries, 3);
    EXPECT_EQ(entries, (std::vector<std::u16string> { u"\u25CFb", u"\u25CF", u"", u"de" }));
}

namespace {

// Plays both the platform window and the listener for its events, so calls to either end up in one
// list and their order can be compared.
struct WindowHarness : PlatformWindow, WindowEvents {
    std::vector<std::string> calls;
    std::vector<std::function<void()>> posted;
    // These flags are read at the moment of the call, so a test may change them after make().
    bool systemExit { false };
    bool entryRefused { false };
    bool preventClosing { false };

    void setVisible(bool v) override { calls.push_back(v ? "visible" : "hidden"); }
    void makeKeyAndVisible() override { calls.push_back("key"); }
    bool isKey() const override { return true; }
    void setSize(int, int) override { }
    bool dispatchClosing(bool cancelable) override
    {
        calls.push_back(cancelable ? "closing cancelable" : "closing");
        // Preventing works for a cancelable closing; the other kind is answered with true whatever
        // the flag says.
        return !(cancelable && preventClosing);
    }
    void dispatchClose() override { calls.push_back("close"); }
    void collect() override { calls.push_back("collect"); }

    // The window keeps pointers back into this harness, so the harness must outlive it. It is
    // passed twice, once as the platform window and once as the listener.
    std::unique_ptr<CTWindow> make()
    {
        return std::make_unique<CTWindow>(
            *this, this, [this](std::function<void()> task) { posted.push_back(std::move(task)); },
            [this] { return systemExit; },
            [this](const std::function<void()>& body) {
                // A refused entry returns false without running the body, so the window learns
                // that its work was not done.
                if (entryRefused)
                    return false;
                body();
                return true;
            });
    }
    void runPosted()
    {
        // Moved out first, so that a task posting another one does not change the list being
        // walked; the new one waits for the next call.
        auto tasks = std::move(posted);
        posted.clear();
        for (auto& task : tasks)
            task();
    }
};

} // namespace

TEST(CTWindow, CloseRunsOnceOnTheNextTurn)
{
    WindowHarness h;
    std::unique_ptr<CTWindow> window = h.make();
    int hooked = 0;
    window->setClosedHook([&](CTWindow&) { ++hooked; });
    window->close();
    window->close();
    // The second close() finds the window closing and posts nothing. The work is still to come, so
    // no call has been recorded at this point.
    EXPECT_EQ(h.posted.size(), 1u);
    EXPECT_TRUE(window->isClosing());
    EXPECT_FALSE(window->isClosed());
    EXPECT_TRUE(h.calls.empty());
    h.runPosted();
    EXPECT_TRUE(window->isClosed());
    // The plain "closing" shows that this one could not be prevented: once close() has been
    // called, the listener is told but not asked.
    EXPECT_EQ(h.calls, (std::vector<std::string> { "closing", "close", "collect" }));
    EXPECT_EQ(hooked, 1);
    window->activate(); // a closed window stays closed
    EXPECT_EQ(h.calls.size(), 3u);
}

TEST(CTWindow, SystemExitClosesAtOnceAndAGoneWindowIsNotTouched)
{
    WindowHarness atExit;
    atExit.systemExit = true;
    std::unique_ptr<CTWindow> window = atExit.make();
    window->close();
    // At system exit there may be no next turn to wait for, so the whole close runs inside the
    // call.
    EXPECT_TRUE(atExit.posted.empty());
    EXPECT_TRUE(window->isClosed());

    WindowHarness gone;
    // Assigning destroys the previous window while its own harness is still in scope, which holds
    // for each later assignment too.
    window = gone.make();
    window->close();
    // The posted task is still in the queue and outlives the window, so it has to notice that the
    // window is gone before it touches it.
    window.reset();
    gone.runPosted();
    EXPECT_TRUE(gone.calls.empty());

    // A refused entry leaves the window closing, and a second close schedules nothing.
    WindowHarness refused;
    refused.entryRefused = true;
    window = refused.make();
    window->close();
    refused.runPosted();
    EXPECT_TRUE(window->isClosing());
    EXPECT_FALSE(window->isClosed());
    window->close();
    EXPECT_TRUE(refused.posted.empty());

    WindowHarness held;
    held.preventClosing = true;
    window = held.make();
    // Asks the listener with a cancelable closing and passes its answer on; nothing is closed by
    // asking.
    EXPECT_FALSE(window->mayClose());
    // While held, hide() does not reach the platform window and is not made up for later: the list
    // has "visible" but no "hidden".
    window->setHoldVisibility(true);
    window->hide();
    window->setHoldVisibility(false);
    window->show();
    EXPECT_EQ(held.calls, (std::vector<std::string> { "closing cancelable", "visible" }));
}

namespace {

// Records for the window tests. Touch lines give the stage and the position instead of the id,
// since where a touch lands in the movie is what these tests check.
struct RecordingSink : StageInputSink {
    std::vector<std::string> events;
    void mouse(MouseKind kind, ViewPoint p) override
    {
        events.push_back(std::string(kind == MouseDown ? "down " : kind == MouseUp ? "up " : "move ")
            + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)));
    }
    void doubleClick(ViewPoint) override { events.push_back("double"); }
    void touch(const TouchEventData& t) override
    {
        events.push_back("touch " + std::to_string(t.stage) + " " + std::to_string(int(t.x)) + " " + std::to_string(int(t.y)));
    }
    void gesture(const GestureEvent& g) override { events.push_back(g.type); }
    void key(bool down, int code, bool shift, bool, bool) override
    {
        events.push_back(std::string(down ? "keyDown " : "keyUp ") + std::to_string(code) + (shift ? " shift" : ""));
    }
    void text(const std::string& t) override { events.push_back("text " + t); }
};

// SDL copies the event into its queue, so the address of the local parameter is good enough.
void push(SDL_Event e) { SDL_PushEvent(&e); }

SDL_Event button(Uint32 type, int x, int y, Uint8 clicks = 1)
{
    // Cleared before use, so the fields that are not set here are zero rather than leftovers.
    SDL_Event e {};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    e.button.clicks = clicks;
    return e;
}

// A window of 200 x 100 on SDL's offscreen driver showing a white frame, with an application
// controller over a recording runtime; what the window posted when it opened is taken.
struct ControlledWindow {
    explicit ControlledWindow(const char* title)
    {
        window = WindowHost::open(title, 200, 100, true, sink, error);
        // A constructor cannot use the ASSERT macros, so it returns early; the test checks the
        // window and shows the error text.
        if (!window || !window->present(frame.data(), 200, 100))
            return;
        // Events from opening the window are delivered first and then wiped from both recorders.
        // Cleared before the pump, they would turn up in the test's own lists.
        window->pumpInput(controller, 0);
        sink.events.clear();
        runtime.calls.clear();
    }

    // The order matters: the window is given the sink, so the sink is built before it and
    // destroyed after it. The same holds for the controller at the end, which needs the descriptor
    // and the runtime.
    RecordingSink sink;
    std::string error;
    std::unique_ptr<WindowHost> window;
    FakeRuntime runtime;
    CTAppDescriptor descriptor { bundleWithFlag(nullptr, false) };
    // Tasks the controller posts are dropped, so the tests see just what it does at once.
    CTAppController controller { descriptor, runtime, [](std::function<void()>) { } };
    std::vector<uint8_t> frame = std::vector<uint8_t>(200 * 100 * 4, 0xFF);
};

// For changes that carry no numbers; a change of size needs its two data fields and is built by
// hand in the test.
void pushWindowEvent(SDL_WindowEventID change)
{
    SDL_Event e {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = change;
    push(e);
}

} // namespace

// The window on SDL's offscreen driver: synthetic SDL events reach the stage in movie pixels,
// through the letterbox of a window wider than the movie, and window events reach the
// application controller as its life cycle.
TEST(WindowHost, SyntheticInputReachesTheStageInMoviePixels)
{
    ControlledWindow opened("input test");
    ASSERT_TRUE(opened.window) << opened.error;
    std::unique_ptr<WindowHost>& window = opened.window;
    RecordingSink& sink = opened.sink;
    FakeRuntime& runtime = opened.runtime;
    CTAppController& controller = opened.controller;
    std::vector<uint8_t>& frame = opened.frame;

    // 400 x 100: the movie is shown at its size between bars of 100 pixels.
    window->setSize(400, 100);
    ASSERT_TRUE(window->present(frame.data(), 200, 100));
    SDL_Event resized {};
    resized.type = SDL_WINDOWEVENT;
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resized.window.data1 = 400;
    resized.window.data2 = 100;
    push(resized);
    // The left bar is (400 - 200) / 2 = 100 wide, so 150 in the window is 50 in the movie; the
    // height has no bar and stays 40.
    push(button(SDL_MOUSEBUTTONDOWN, 150, 40));
    // Two clicks on the release, so "double" comes after "up".
    push(button(SDL_MOUSEBUTTONUP, 150, 40, 2));
    SDL_Event finger {};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 7;
    // SDL gives finger positions as fractions of the window: 0.5 x 400 = 200, less the bar of 100,
    // is 100 in the movie, and 0.5 x 100 is 50.
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.5f;
    push(finger);
    finger.type = SDL_FINGERUP;
    push(finger);
    SDL_Event key {};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_b;
    // Shift is passed on beside the key and does not change its code: 98 is the small b.
    key.key.keysym.mod = KMOD_SHIFT;
    push(key);
    SDL_Event focus {};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(focus);
    // True means go on. The lost focus leaves no line in the sink, because it goes to the
    // controller instead.
    EXPECT_TRUE(window->pumpInput(controller, 0.1));
    EXPECT_EQ(sink.events, (std::vector<std::string> { "down 50 40", "up 50 40", "double", "down 100 50",
                               "touch 3 100 50", "up 100 50", "touch 4 100 50", "keyDown 98 shift" }));
    EXPECT_TRUE(controller.inResignation());
    EXPECT_EQ(runtime.calls.back(), "inactive");

    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    push(focus);
    SDL_Event quit {};
    quit.type = SDL_QUIT;
    push(quit);
    // The quit makes the result false, but the focus event queued before it is still handled, as
    // the next check shows.
    EXPECT_FALSE(window->pumpInput(controller, 0.2));
    EXPECT_FALSE(controller.inResignation());

    // Turning the stage between tall and wide swaps the window's sides.
    window->setOrientation(kOrientationPortrait);
    // The window was 400 x 100 by now, so its sides become 100 x 400, not the 100 x 200 of its
    // opening size.
    int width, height;
    window->presenter().outputSize(width, height);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 400);
}

// The window's life on SDL's offscreen driver: minimised, the application resigns, is suspended
// and its player paused for the background; hidden, the player's view is off the screen; shown
// and restored, both come back and the application is active again.
TEST(WindowHost, MinimisingAndHidingTheWindowReachTheApplicationsLife)
{
    ControlledWindow opened("life test");
    ASSERT_TRUE(opened.window) << opened.error;
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    pushWindowEvent(SDL_WINDOWEVENT_HIDDEN);
    EXPECT_TRUE(opened.window->pumpInput(opened.controller, 0.1));
    EXPECT_EQ(opened.runtime.calls, (std::vector<std::string> { "inactive", "suspend", "pause", "offscreen" }));
    EXPECT_TRUE(opened.controller.playerWasPaused());
    // Cleared so that the second list holds the way back alone.
    opened.runtime.calls.clear();
    // Shown is pushed before restored, and the list keeps that order: the view is on the screen
    // before the application resumes and turns active.
    pushWindowEvent(SDL_WINDOWEVENT_SHOWN);
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    EXPECT_TRUE(opened.window->pumpInput(opened.controller, 0.2));
    EXPECT_EQ(opened.runtime.calls, (std::vector<std::string> { "onscreen", "resume", "active" }));
    EXPECT_FALSE(opened.controller.playerWasPaused());
}

// Pointer and touch positions come in window points; the content is drawn in window pixels. On a
// display of two pixels per point the window's centre point is the movie's centre, letterboxed or
// not (taking points for pixels would land a quarter of the way in).
TEST(WindowHost, WindowPointsBecomeMoviePixelsThroughTheDisplaysDensity)
{
    struct Case {
        ViewPoint point;
        double pixelsPerPoint;
        LayoutRect drawn;
        ViewPoint movie;
    };
    // The third row worked through: 200 points x 2 is pixel 400, less the left edge 200 is 200,
    // and 200 of the 400 drawn pixels is 100 of the movie's 200. The last row has nothing to
    // divide by, and the point comes back without even the density applied.
    const Case cases[] = {
        { { 100, 50 }, 1, { 0, 200, 0, 100 }, { 100, 50 } },
        { { 100, 50 }, 2, { 0, 400, 0, 200 }, { 100, 50 } },
        { { 200, 50 }, 2, { 200, 600, 0, 200 }, { 100, 50 } }, // 800 x 200 pixels: bars of 200
        { { 150, 40 }, 1, { 100, 300, 0, 100 }, { 50, 40 } },
        { { 10, 10 }, 2, { 0, 0, 0, 0 }, { 10, 10 } }, // nothing drawn yet: left as it is
    };
    for (const Case& c : cases) {
        ViewPoint movie = WindowHost::moviePointOf(c.point, c.pixelsPerPoint, c.drawn, 200, 100);
        EXPECT_DOUBLE_EQ(movie.x, c.movie.x) << c.point.x << " at " << c.pixelsPerPoint;
        EXPECT_DOUBLE_EQ(movie.y, c.movie.y) << c.point.y << " at " << c.pixelsPerPoint;
    }
}

// The stage view's full screen is the window's: on the offscreen driver the window takes its
// display's size (the view client's full-screen size), the movie is letterboxed into it, input
// follows the new size, and leaving full screen gives the window back.
TEST(WindowHost, FullScreenCoversTheDisplayAndInputFollows)
{
    RecordingSink sink;
    std::string error;
    std::unique_ptr<WindowHost> window = WindowHost::open("full screen test", 200, 100, true, sink, error);
    ASSERT_TRUE(window) << error;
    platform::window::DisplayFacts facts = window->presenter().displayFacts();
    // The checks below compare with the display's size, so without one there is nothing to test.
    if (facts.display.width <= 0)
        GTEST_SKIP() << "the driver tells no display size";
    FakeRuntime runtime;
    BundleInfo bundle = bundleWithFlag(nullptr, false);
    CTAppDescriptor descriptor(bundle);
    CTAppController controller(descriptor, runtime, [](std::function<void()>) { });
    CTViewClient client(*window, descriptor, nullptr, nullptr, 1.0);
    std::vector<uint8_t> frame(200 * 100 * 4, 0xFF);
    ASSERT_TRUE(window->present(frame.data(), 200, 100));
    // Empties the queue of the opening events before the sink is cleared, so that the count of
    // three below holds.
    window->pumpInput(controller, 0);
    sink.events.clear();

    // Asked while the window is still 200 x 100: the client knows the full-screen size beforehand.
    EXPECT_EQ(client.fullScreenSize(), (LayoutRect { 0, facts.display.width, 0, facts.display.height }));
    client.setFullScreen(true, true);
    EXPECT_TRUE(client.isFullScreen());
    EXPECT_TRUE(client.isFullScreenInteractive());
    EXPECT_EQ(window->boundsWidth(), facts.display.width);
    EXPECT_EQ(window->boundsHeight(), facts.display.height);
    // The movie has to be laid out in the new size before positions are turned into movie pixels.
    ASSERT_TRUE(window->present(frame.data(), 200, 100));
    // The display's centre is the movie's centre, for the pointer and for a finger.
    platform::window::InputEvent press;
    press.kind = platform::window::InputEvent::Kind::PointerDown;
    press.button = 1;
    // Divided as a double, so an odd width keeps its half point and the position is the exact
    // centre.
    press.x = facts.display.width / 2.0;
    press.y = facts.display.height / 2.0;
    // Queues the event; the sink hears of it at the next pumpInput.
    ASSERT_TRUE(window->postInput(press));
    platform::window::InputEvent finger = press;
    finger.kind = platform::window::InputEvent::Kind::TouchDown;
    finger.finger = 3;
    ASSERT_TRUE(window->postInput(finger));
    window->pumpInput(controller, 0.1);
    // One line for the pointer and two for the finger, a press and then its touch, which is why
    // the touch is read at index 2. Stopping here on another count protects the indexing.
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[0], "down 100 50");
    EXPECT_EQ(sink.events[2], "touch 3 100 50");

    client.setFullScreen(false, false);
    EXPECT_FALSE(client.isFullScreen());
    EXPECT_EQ(window->boundsWidth(), 200);
    EXPECT_EQ(window->boundsHeight(), 100);
}

// A window resized from wide to tall is the device turning: an auto-orienting stage hears the
// turn announced and done; a listener that cancels keeps the stage as it stood; a stage that
// does not turn with the device hears nothing.
TEST(WindowHost, AWindowTurnedTallTurnsAnAutoOrientingStage)
{
    // Notes just the turns. The answer to the announcement comes from a flag that the test flips
    // between resizes; true keeps the stage as it is.
    struct TurnSink final : StageInputSink {
        std::vector<std::string> turns;
        bool cancel { false };
        void mouse(MouseKind, ViewPoint) override { }
        void doubleClick(ViewPoint) override { }
        void touch(const TouchEventData&) override { }
        void gesture(const GestureEvent&) override { }
        bool orientationChanging(const std::string& before, const std::string& after) override
        {
            turns.push_back("changing " + before + " " + after);
            return cancel;
        }
        void orientationChanged(const std::string& before, const std::string& after) override
        {
            turns.push_back("changed " + before + " " + after);
        }
    } sink;
    std::string error;
    std::unique_ptr<WindowHost> window = WindowHost::open("turn test", 200, 100, true, sink, error);
    ASSERT_TRUE(window) << error;
    FakeRuntime runtime;
    BundleInfo bundle = bundleWithFlag(nullptr, false);
    CTAppDescriptor descriptor(bundle);
    CTAppController controller(descriptor, runtime, [](std::function<void()>) { });
    window->pumpInput(controller, 0);
    // Posts the news of a size, as the system would after a resize, and pumps it through at once.
    // A failed ASSERT in here leaves the lambda, not the test.
    auto resize = [&](int width, int height) {
        platform::window::InputEvent event;
        event.kind = platform::window::InputEvent::Kind::Resized;
        event.x = width;
        event.y = height;
        ASSERT_TRUE(window->postInput(event));
        window->pumpInput(controller, 0);
    };

    resize(100, 200);
    EXPECT_TRUE(sink.turns.empty());
    // The window opened wide, and the stage starts in this orientation; without auto-orienting the
    // tall size does not change it.
    EXPECT_EQ(window->orientation(), kOrientationLandscapeRight);

    window->setAutoOrients(true);
    sink.cancel = true;
    // The same size as before, and now it is heard: what counts is the window's shape against the
    // stage's orientation, not a change from the last size.
    resize(100, 200);
    // Announced but not followed by "changed", because the listener cancelled.
    EXPECT_EQ(sink.turns, (std::vector<std::string> { "changing rotatedRight default" }));
    EXPECT_EQ(window->orientation(), kOrientationLandscapeRight);

    sink.cancel = false;
    sink.turns.clear();
    resize(100, 200);
    resize(90, 210); // still tall: no turn
    EXPECT_EQ(sink.turns, (std::vector<std::string> { "changing rotatedRight default", "changed rotatedRight default" }));
    EXPECT_EQ(window->orientation(), kOrientationPortrait);
}

// The content turning the stage turns the window: between tall and wide its sides swap, and
// the stage hears the turn announced before and done after; asking for the orientation it
// stands in changes nothing.
TEST(WindowHost, TheContentTurnsTheWindowWithTheStage)
{
    // Listens to a different announcement than a device turn sends: this one returns nothing, so
    // the listener cannot cancel a turn the content asks for.
    struct TurnSink final : StageInputSink {
        std::vector<std::string> turns;
        void mouse(MouseKind, ViewPoint) override { }
        void doubleClick(ViewPoint) override { }
        void touch(const TouchEventData&) override { }
        void gesture(const GestureEvent&) override { }
        void orientationWillBeSet(const std::string& before, const std::string& after) override
        {
            turns.push_back("will " + before + " " + after);
        }
        void orientationChanged(const std::string& before, const std::string& after) override
        {
            turns.push_back("changed " + before + " " + after);
        }
    } sink;
    std::string error;
    std::unique_ptr<WindowHost> window = WindowHost::open("content turn test", 100, 200, true, sink, error);
    ASSERT_TRUE(window) << error;
    // The starting orientation follows the shape of the opened window, here tall.
    ASSERT_EQ(window->orientation(), kOrientationPortrait);
    window->setOrientation(kOrientationLandscapeRight);
    EXPECT_EQ(window->boundsWidth(), 200);
    EXPECT_EQ(window->boundsHeight(), 100);
    // The stage already stands this way, so this call adds no line to the list below.
    window->setOrientation(kOrientationLandscapeRight);
    // From one wide orientation to the other: the sides stay 200 x 100, but the stage still hears
    // both halves of the turn.
    window->setOrientation(kOrientationLandscapeLeft);
    EXPECT_EQ(window->boundsWidth(), 200);
    EXPECT_EQ(sink.turns, (std::vector<std::string> { "will default rotatedRight", "changed default rotatedRight",
                              "will rotatedRight rotatedLeft", "changed rotatedRight rotatedLeft" }));
}
